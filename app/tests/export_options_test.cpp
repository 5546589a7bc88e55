// The options of the part list's exports as the user sets them: "Сохранить"
// in the preview, the file chosen, the export's options dialog filled from
// the keyboard and closed with the mouse, in the program's Russian texts.
#include "app/partbase/raskroygroup.h"
#include "app/tests/appfixture.h"
#include "app/tests/fakemainwindow.h"
#include "app/tests/shelfpartbase.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "report/testsupport/exportread.h"
#include "report/windows/enginectl.h"
#include "report/windows/exportdialogs.h"
#include "report/windows/preview.h"
#include "resources/reports.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

class ExportOptions : public ::testing::Test
{
protected:
    AppFixture app;
    std::unique_ptr<FakeMainWindow> frame;
    TfrmRaskroyGroup *window = nullptr;

    void SetUp() override
    {
        Query::Exec("Insert into " + Query::QuotePath(app.paths.OwnMaterialsTable()) + " Values(?, ?)",
                    {QStringLiteral("ЛДСП Бук"), 1});
        WriteMissingReports(app.paths.ReportsFolder());
        frame = std::make_unique<FakeMainWindow>(app.ctx);
        frame->area.show();
        app.ui.realReports = true;
        window = OpenShelfPartBase(app.ctx);
        Table &t = window->Document().table();
        const struct
        {
            const char *name;
            int length, width, many;
        } rows[] = {{"«Фасад» верхний", 716, 396, 1}, {"Задняя стенка", 2800, 2070, 12}};
        for (const auto &r : rows) {
            t.Append();
            t.FieldByName("NAME")->SetAsString(QString::fromUtf8(r.name));
            t.FieldByName("LENGTH")->SetAsInteger(r.length);
            t.FieldByName("WIDTH")->SetAsInteger(r.width);
            t.FieldByName("MANY")->SetAsInteger(r.many);
            t.FieldByName("MATERIAL")->SetAsInteger(1);
            t.Post();
        }
    }
    void TearDown() override
    {
        app.ui.onModal = nullptr;
        app.ui.onFile = nullptr;
        for (TMdiChild *c : frame->Children()) c->SetShuttingDown();
        frame->area.closeAllSubWindows();
    }

    // Prints the list and saves it from its preview as `file` with the
    // export at `filterIndex` of the save list; `fill` gets the export's
    // options dialog, shown, before it is closed with a click on "ОК".
    void saveThroughPreview(int filterIndex, const QString &file, const std::function<void(QDialog &)> &fill)
    {
        const auto answer = kv::test::ScopedSet(app.ui.onFile, [&](FileChoice &c) {
            c.filterIndex = filterIndex;
            return file;
        });
        bool saved = false;
        auto inPreview = [&](TrpPreviewForm *preview) {
            preview->setProperty("seen", true);
            QTest::mouseClick(preview->SaveBtn, Qt::LeftButton);
            saved = true;
            preview->ExitBtnClick();
        };
        const auto modal = kv::test::ScopedSet(app.ui.onModal, [&](QDialog &d) {
            if (auto *preview = qobject_cast<TrpPreviewForm *>(&d)) {
                d.show();
                inPreview(preview);
                return d.result();
            }
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            fill(d);
            auto *ok = d.findChild<QPushButton *>(QStringLiteral("OkButton"));
            EXPECT_NE(ok, nullptr);
            if (ok) QTest::mouseClick(ok, Qt::LeftButton);
            return d.result();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *preview = qobject_cast<TrpPreviewForm *>(w);
                if (preview && preview->isVisible() && !preview->property("seen").toBool()) inPreview(preview);
            }
        });
        poll.start(5);
        window->ExecuteCommand(MainCommand::PrintList);
        for (int i = 0; i < 200 && !saved; ++i) QTest::qWait(5);
        poll.stop();
        EXPECT_TRUE(saved);
    }
};

QLabel *labelOf(QDialog &d, QWidget *field)
{
    for (QLabel *l : d.findChildren<QLabel *>())
        if (l->buddy() == field) return l;
    return nullptr;
}

// Types over a field's text from the keyboard.
void typeInto(QLineEdit *field, const QString &typed)
{
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
}

}   // namespace

// Every options dialog the part list's save offers: each scale field says
// in Russian which axis it scales and holds only a scale the export takes,
// however large the number typed; the file is written with the figures
// whole and without a message.
TEST_F(ExportOptions, EveryScaleFieldNamesItsAxisAndHoldsWhatTheExportTakes)
{
    struct Case
    {
        const char *what;
        int filterIndex;   // in the save list: report file, RTF, CSV, text, HTML
        const char *extension;
        QStringList fields;   // object names, X before Y
        std::function<QStringList(const QByteArray &)> read;
    };
    const Case cases[] = {
        {"CSV", 3, ".csv", {"E1", "E2"}, [](const QByteArray &b) { return kvtest::csvLines(b); }},
        {"text", 4, ".txt", {"E1", "E2"}, [](const QByteArray &b) { return kvtest::textLines(b); }},
        {"HTML", 5, ".htm", {"E2"}, [](const QByteArray &b) { return kvtest::htmlLines(b); }},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kv::test::ScopedAnswers answers(app.ui);
        QStringList labels, held;
        const QString file = dir.filePath(QStringLiteral("list") + QLatin1String(c.extension));
        saveThroughPreview(c.filterIndex, file, [&](QDialog &d) {
            for (const QString &name : c.fields) {
                auto *field = d.findChild<QLineEdit *>(name);
                ASSERT_NE(field, nullptr) << name.toStdString();
                QLabel *label = labelOf(d, field);
                ASSERT_NE(label, nullptr) << name.toStdString();
                labels << label->text().remove(QLatin1Char('&'));
                typeInto(field, name == QLatin1String("E1") ? QStringLiteral("100000") : QStringLiteral("2000"));
                held << field->text();
            }
        });
        QStringList expectedLabels, expectedHeld;
        for (const QString &name : c.fields) {
            const bool x = name == QLatin1String("E1");
            expectedLabels << (x ? QStringLiteral("Масштабный множитель по X")
                                 : QStringLiteral("Масштабный множитель по Y"));
            expectedHeld << (x ? QStringLiteral("10") : QStringLiteral("2"));
        }
        EXPECT_EQ(labels, expectedLabels);
        EXPECT_EQ(held, expectedHeld);
        for (const ShownMessage &m : answers.shown()) ADD_FAILURE() << m.text.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_LT(f.size(), 1 << 20);
        const QStringList words = c.read(f.readAll()).join(QLatin1Char(' ')).split(QLatin1Char(' '));
        for (const char *figure : {"600", "300", "716", "396", "2800", "2070", "12"})
            EXPECT_TRUE(words.contains(QLatin1String(figure))) << figure;
    }
}

// "Перевести в DOS" ticked with the mouse in the text and CSV exports: the
// names are in code page 866 and their guillemets are DOS double quotes.
TEST_F(ExportOptions, ConvertToDosWritesGuillemetsAsDoubleQuotes)
{
    QTemporaryDir dir;
    for (const int filterIndex : {3, 4}) {
        SCOPED_TRACE(filterIndex);
        const QString file = dir.filePath(QStringLiteral("dos%1").arg(filterIndex));
        saveThroughPreview(filterIndex, file, [&](QDialog &d) {
            auto *dos = d.findChild<QCheckBox *>(QStringLiteral("CB2"));
            ASSERT_NE(dos, nullptr);
            EXPECT_EQ(dos->text().remove(QLatin1Char('&')), QStringLiteral("Перевести в DOS"));
            QTest::mouseClick(dos, Qt::LeftButton, {}, QPoint(4, dos->height() / 2));
            EXPECT_TRUE(dos->isChecked());
        });
        QFile f(file + (filterIndex == 3 ? ".csv" : ".txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QString text = kvtest::fromCp866(bytes);
        // the text file as written; the delimited one quotes the cell that holds the quotes
        EXPECT_TRUE(text.contains(filterIndex == 3 ? QStringLiteral("\"\"\"Фасад\"\" верхний\"")
                                                   : QStringLiteral("\"Фасад\" верхний")))
            << text.toStdString();
        EXPECT_FALSE(bytes.contains('?'));
    }
}
