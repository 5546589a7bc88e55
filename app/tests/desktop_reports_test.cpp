// The report engine's own dialogs on a real desktop (scripts/desktop-test.sh:
// an X display with a window manager): what the window manager shows of
// them. On any other platform the test is skipped.
#include "platform/testsupport/fakeui.h"
#include "platform/ui.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/prepared.h"
#include "report/windows/printdialog.h"
#include "report/windows/reportui.h"
#include "report/script/scriptengine.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A text property of a window as the window manager reads it (xprop), the
// text between its quotes; null when the window has none.
QString windowProperty(QWidget *w, const char *name)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->window()->winId()), QString::fromLatin1(name)});
    if (!p.waitForFinished(5000)) return QString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const qsizetype first = out.indexOf(QLatin1Char('"')), last = out.lastIndexOf(QLatin1Char('"'));
    if (first < 0 || last <= first) return QString();
    return out.mid(first + 1, last - first - 1);
}

class DesktopReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display with a window manager: scripts/desktop-test.sh";
        out = qEnvironmentVariable("KV_DESKTOP_OUT");
    }
    void TearDown() override { rpEngine().SetDialogs(nullptr); }

    // The screen as the user sees it, for a person to look at.
    void shot(const QString &name)
    {
        if (out.isEmpty()) return;
        QTest::qWait(250);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(out).filePath(QStringLiteral("reports-%1.png").arg(name)));
    }

    QString out;
};

} // namespace

// A script's INPUT asks in a box whose title bar is blank, as the platform's
// input box with an empty caption is: not the program's name that the window
// manager puts on a window without a title.
TEST_F(DesktopReports, TheInputBoxOfAScriptHasABlankTitle)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Раскрой листового материала"));
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *report = new TrpReport(&window);
    kv::test::FakeUi ui;
    rpConnectUi(*report, ui, &window);
    auto memo = std::make_unique<TrpMemoView>();
    memo->Name = QStringLiteral("Memo1");
    memo->SetBounds(40, 40, 400, 24);
    memo->Memo = {QStringLiteral("[X]")};
    memo->PrintScript = {QStringLiteral("X := INPUT('Длина детали', '720')")};
    report->Pages().GetPage(0)->AddView(std::move(memo));

    QString netName = QStringLiteral("<not asked>"), wmName = QStringLiteral("<not asked>"), prompt;
    ui.onModal = [&](QDialog &d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        // Until the window manager has framed it.
        for (int i = 0; i < 200 && d.frameGeometry().width() <= d.geometry().width(); ++i) QTest::qWait(25);
        netName = windowProperty(&d, "_NET_WM_NAME");
        wmName = windowProperty(&d, "WM_NAME");
        if (auto *l = d.findChild<QLabel *>(QStringLiteral("Label1"))) prompt = l->text();
        shot(QStringLiteral("input"));
        d.findChild<QLineEdit *>(QStringLiteral("E1"))->setText(QStringLiteral("560"));
        d.hide();
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(report->Prepare()) << report->LastBuildError.toStdString();
    EXPECT_EQ(prompt, QStringLiteral("Длина детали"));
    for (const QString &title : {netName, wmName}) {
        EXPECT_FALSE(title.isNull()) << "the window has no title the window manager can read";
        EXPECT_TRUE(title.trimmed().isEmpty()) << "title shown: \"" << title.toStdString() << "\"";
    }
    TrpPage *page = report->EMFPages().UnpackPage(0);
    ASSERT_TRUE(page && page->ViewCount() > 0);
    EXPECT_EQ(page->View(0)->Memo.join(QString()), QStringLiteral("560"));
}

// The print dialog as the window manager shows it, its printer list drawn
// with the printer picture beside each name.
TEST_F(DesktopReports, ThePrintDialogShowsItsPrinterList)
{
    TrpPrintForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(windowProperty(&form, "_NET_WM_NAME"), QStringLiteral("Печать"));   // in the program's language
    EXPECT_GT(form.CB1->count(), 0);
    shot(QStringLiteral("print-dialog"));
    form.CB1->showPopup();
    shot(QStringLiteral("print-dialog-list"));
    form.CB1->hidePopup();
    form.reject();
}
