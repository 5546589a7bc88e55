// The report engine's own dialogs on a real desktop (scripts/desktop-test.sh:
// an X display with a window manager): what the window manager shows of
// them. On any other platform the test is skipped.
#include "app/tests/xinput.h"
#include "app/tests/xwm.h"
#include "platform/testsupport/fakeui.h"
#include "platform/ui.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/prepared.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "report/output/printer.h"
#include "report/windows/progress.h"
#include "report/windows/reportui.h"
#include "report/script/scriptengine.h"

#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QPrinter>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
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

// "Открыть" in the preview on a prepared report of zero bytes: the real box
// the user meets is in Russian and names the file; Enter closes it, the pages
// shown stay, and "Открыть" then opens a good file.
TEST_F(DesktopReports, ARefusedPreparedReportIsToldInARussianBoxAndOpenStillWorks)
{
    QTemporaryDir dir;
    TrpReport report;
    for (int i = 0; i < 2; ++i) {
        if (i > 0) report.Pages().Add(std::make_unique<TrpPage>());
        auto memo = std::make_unique<TrpMemoView>();
        memo->Name = QStringLiteral("Memo%1").arg(i + 1);
        memo->SetBounds(40, 40, 400, 24);
        memo->Memo = {QStringLiteral("Деталь %1").arg(i + 1)};
        report.Pages().GetPage(i)->AddView(std::move(memo));
    }
    ASSERT_TRUE(report.Prepare()) << report.LastBuildError.toStdString();
    const QString good = dir.filePath(QStringLiteral("хороший.rpp"));
    report.SavePrepared(good);
    const QString empty = dir.filePath(QStringLiteral("пустой.rpp"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    kv::test::FakeUi ui;
    ui.realMessages = true;
    TrpPreviewForm form;
    kv::AttachUi(&form, &ui);
    form.resize(800, 600);
    form.Connect(report);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.PageCount(), 2);

    QString boxText, boxTitle;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !boxText.isNull()) return;
        boxText = box->text();
        boxTitle = windowProperty(box, "_NET_WM_NAME");
        shot(QStringLiteral("refused-prepared"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    watch.start(50);
    ui.onFile = [&](kv::FileChoice &) { return empty; };
    QTest::keyClick(form.PBox, Qt::Key_O, Qt::ControlModifier);
    watch.stop();
    EXPECT_TRUE(boxText.contains(QStringLiteral("пустой.rpp"))) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains(QStringLiteral("пуст"))) << boxText.toStdString();
    // (the file's path in quotes aside)
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"")), latin(QStringLiteral("[A-Za-z]{2,}"));
    EXPECT_FALSE(QString(boxText).remove(quoted).contains(latin)) << boxText.toStdString();
    EXPECT_EQ(boxTitle, QStringLiteral("Ошибка"));
    EXPECT_EQ(form.PageCount(), 2);

    ui.realMessages = false;
    ui.onFile = [&](kv::FileChoice &) { return good; };
    QTest::keyClick(form.PBox, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(ui.shown.size() == 1) << ui.shown.size();
    EXPECT_EQ(form.PageCount(), 2);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Стр. 1/2"));
    shot(QStringLiteral("reopened-prepared"));
}

// Every way out of the progress window during a long build and a long print
// (its Cancel, Esc, Alt+F4 and the close the window manager sends) stops the
// work, and the window stays up until it has: a click meanwhile on another
// window of the program reaches nothing.
TEST_F(DesktopReports, EveryWayOutOfTheProgressWindowStopsTheWork)
{
    kv::test::XInput input;
    kv::test::XWindowManager wm;
    ASSERT_TRUE(input.ready() && wm.ready());
    QTemporaryDir dir;
    constexpr int kPages = 20000;
    TrpReport report;
    report.Title = QStringLiteral("Ведомость");
    auto memo = std::make_unique<TrpMemoView>();
    memo->Name = QStringLiteral("Memo1");
    memo->SetBounds(40, 40, 400, 24);
    memo->Memo = {QStringLiteral("Лист")};
    report.Pages().GetPage(0)->AddView(std::move(memo));
    TrpUserDataset records(&report);
    int record = 0;
    records.OnFirst = [&](TrpDataset &) { record = 0; };
    records.OnNext = [&](TrpDataset &) { ++record; };
    records.OnCheckEOF = [&](TrpDataset &, bool &eof) { eof = record >= kPages; };
    report.ReportType = rtMultiple;
    report.SetDataset(&records);

    // Another window of the program, with a button a user might press.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Окно программы"));
    auto *exitButton = new QPushButton(QStringLiteral("Выход"), &other);
    int exits = 0;
    QObject::connect(exitButton, &QPushButton::clicked, [&] { ++exits; });
    other.setGeometry(100, 100, 800, 600);
    exitButton->setGeometry(20, 20, 200, 40);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    struct Way
    {
        const char *what;
        std::function<void(TrpProgressForm &)> leave;
    };
    const Way ways[] = {
        {"Cancel", [&](TrpProgressForm &f) { input.click(f.Button1->mapToGlobal(f.Button1->rect().center())); }},
        {"Esc", [&](TrpProgressForm &) { input.key(0xff1b); }},
        {"Alt+F4", [&](TrpProgressForm &) { input.chord(0xffe9, 0xffc1); }},
        {"the window manager's close", [&](TrpProgressForm &f) { wm.close(f.winId()); }},
    };
    for (bool print : {false, true}) {
        if (print) {
            ASSERT_TRUE(report.Prepare());
            ASSERT_EQ(report.EMFPages().Count(), kPages);
        }
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(print ? "print, " : "build, ") + way.what);
            bool left = false, downAfter = false;
            int checks = 0;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                TrpProgressForm *f = rpCurrentProgressForm();
                if (!f) return;
                if (!left) {
                    if (!f->isVisible() || !f->isActiveWindow()) return;
                    left = true;
                    way.leave(*f);
                    // A user clicks another window while the work winds down.
                    input.click(exitButton->mapToGlobal(exitButton->rect().center()));
                }
                ++checks;
                if (!f->isVisible() || QApplication::activeModalWidget() != f) downAfter = true;
            });
            watch.start(20);
            const QString pdf = dir.filePath(QStringLiteral("печать.pdf"));
            int sheets = -1;
            bool built = true;
            if (print) {
                QPrinter printer(QPrinter::HighResolution);
                rpTargetPrinter(printer, pdf);
                sheets = rpPrintWithProgress(report, printer, TrpPrintOptions());
            } else {
                built = rpPrepareWithProgress(report);
            }
            watch.stop();
            EXPECT_TRUE(left);
            EXPECT_FALSE(downAfter) << checks;
            EXPECT_EQ(exits, 0);
            if (print) {
                EXPECT_LT(sheets, kPages);
                EXPECT_FALSE(QFile::exists(pdf));
            } else {
                EXPECT_FALSE(built);
            }
            EXPECT_EQ(rpCurrentProgressForm(), nullptr);
            if (!print) {
                // The stopped build leaves the report without pages; the
                // next way out is tried on a build again.
                EXPECT_EQ(report.EMFPages().Count(), 0);
            }
        }
    }
}
