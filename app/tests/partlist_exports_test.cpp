// The part-base lists as the user prints them and saves them from the
// preview: at every page margin from 0/0 to 50/50 mm, by every export the
// engine has with every one of its options, the figures, the names and the
// column titles read back from each file equal the data; and the exports'
// options dialogs, filled from the keyboard and closed with the mouse in the
// program's Russian texts.
#include "app/partbase/raskroygroup.h"
#include "app/tests/appfixture.h"
#include "app/tests/fakemainwindow.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "report/building/report.h"
#include "report/output/textexports.h"
#include "report/testsupport/exportread.h"
#include "report/windows/enginectl.h"
#include "report/windows/preview.h"
#include "resources/reports.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;

namespace {

struct Part
{
    const char *name;
    int length, width, many, material, edge;
};

// Figures of one to five digits, a name with guillemets, names that wrap in
// their column, parts of a material the base does not know; enough rows for
// a second page.
QList<Part> parts()
{
    QList<Part> out = {
        {"Дверь", 716, 396, 1, 1, 0},    {"Задняя стенка шкафа", 2800, 2070, 12, 1, 3},
        {"Полка", 600, 300, 2, 1, 4},    {"«Фасад» верхний", 1234, 97, 3, 2, 3},
        {"Цоколь", 32767, 100, 4, 2, 0}, {"Крышка", 9, 8, 11, 7, 0},
    };
    static const char *drawers[] = {
        "Ящик 1",  "Ящик 2",  "Ящик 3",  "Ящик 4",  "Ящик 5",  "Ящик 6",  "Ящик 7",  "Ящик 8",  "Ящик 9",  "Ящик 10",
        "Ящик 11", "Ящик 12", "Ящик 13", "Ящик 14", "Ящик 15", "Ящик 16", "Ящик 17", "Ящик 18", "Ящик 19", "Ящик 20",
        "Ящик 21", "Ящик 22", "Ящик 23", "Ящик 24", "Ящик 25", "Ящик 26", "Ящик 27", "Ящик 28", "Ящик 29", "Ящик 30",
        "Ящик 31", "Ящик 32", "Ящик 33", "Ящик 34", "Ящик 35", "Ящик 36", "Ящик 37", "Ящик 38", "Ящик 39", "Ящик 40"};
    for (int i = 0; i < 40; ++i) out.append({drawers[i], 450 + i, 380 + i, 1 + i % 4, 1 + i % 2, i % 3 == 0 ? 4 : 0});
    return out;
}

// Every text line the prepared pages show, as the preview draws it.
class Shown : public TrpExportFilter
{
public:
    void ExportText(const TrpRect &, int, int, const TrpExportObject &, int, const QString &text) override
    {
        texts << text;
    }
    QStringList texts;
};

// How many times each word stands in a file: words split at blanks.
QHash<QString, int> wordsOf(const QStringList &lines)
{
    QHash<QString, int> out;
    for (const QString &l : lines)
        for (const QString &w : l.split(QLatin1Char(' '), Qt::SkipEmptyParts)) ++out[w];
    return out;
}

// An export and how a user reads its file back.
struct Way
{
    QString what;
    std::function<void(TrpTextExport &)> set;   // the options, on a filter of `kind`
    int kind;                                   // 0 text, 1 CSV, 2 HTML, 3 RTF
    bool dos = false;
    bool frames = false;
    bool pseudo = false;
    QChar delimiter = QLatin1Char(';');
};

QList<Way> ways()
{
    QList<Way> out;
    const struct
    {
        double x, y;
    } scales[] = {{1, 1}, {0.65, 1}, {2.5, 2}, {1, 0.5}};
    // plain text: frames off, on, and in DOS box characters, each with and
    // without "Convert to DOS", at four scales, with the other two options on
    // and off
    for (int frames = 0; frames < 3; ++frames)
        for (bool dos : {false, true})
            for (const auto &s : scales)
                for (bool flags : {true, false}) {
                    Way w;
                    w.what = QStringLiteral("text, frames %1, dos %2, scale %3/%4, kill empty lines and page breaks %5")
                                 .arg(frames)
                                 .arg(dos)
                                 .arg(s.x)
                                 .arg(s.y)
                                 .arg(flags);
                    w.kind = 0;
                    w.dos = dos;
                    w.frames = frames > 0;
                    w.pseudo = frames == 2;
                    w.set = [=](TrpTextExport &f) {
                        f.ExportFrames = frames > 0;
                        f.UsePseudographic = frames == 2;
                        f.ConvertToOEM = dos;
                        f.KillEmptyLines = flags;
                        f.PageBreaks = flags;
                        f.SetScaleX(s.x);
                        f.SetScaleY(s.y);
                    };
                    out << w;
                }
    for (QChar delimiter : {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')})
        for (bool dos : {false, true})
            for (const auto &s : scales) {
                Way w;
                w.what = QStringLiteral("CSV, delimiter %1, dos %2, scale %3/%4")
                             .arg(delimiter.unicode())
                             .arg(dos)
                             .arg(s.x)
                             .arg(s.y);
                w.kind = 1;
                w.dos = dos;
                w.delimiter = delimiter;
                w.set = [=](TrpTextExport &f) {
                    static_cast<TrpCSVExport &>(f).Delimiter = delimiter;
                    f.ConvertToOEM = dos;
                    f.KillEmptyLines = !dos;
                    f.SetScaleX(s.x);
                    f.SetScaleY(s.y);
                };
                out << w;
            }
    for (double y : {1.0, 0.5, 2.0})
        for (bool flags : {true, false}) {
            Way w;
            w.what = QStringLiteral("HTML, scale %1, kill empty lines and pictures %2").arg(y).arg(flags);
            w.kind = 2;
            w.set = [=](TrpTextExport &f) {
                static_cast<TrpHTMExport &>(f).ExportPictures = flags;
                f.KillEmptyLines = flags;
                f.SetScaleY(y);
            };
            out << w;
        }
    for (bool table : {false, true})
        for (const auto &s : scales)
            for (bool flags : {true, false}) {
                Way w;
                w.what = QStringLiteral("RTF, table %1, scale %2/%3, kill empty lines, bitmaps and page breaks %4")
                             .arg(table)
                             .arg(s.x * 1.3)
                             .arg(s.y)
                             .arg(flags);
                w.kind = 3;
                w.set = [=](TrpTextExport &f) {
                    auto &rtf = static_cast<TrpRTFExport &>(f);
                    rtf.ConvertToTable = table;
                    rtf.ExportBitmaps = flags;
                    f.KillEmptyLines = flags;
                    f.PageBreaks = flags;
                    f.SetScaleX(s.x * 1.3);
                    f.SetScaleY(s.y);
                };
                out << w;
            }
    return out;
}

std::unique_ptr<TrpTextExport> filterOf(int kind)
{
    switch (kind) {
    case 1: return std::make_unique<TrpCSVExport>();
    case 2: return std::make_unique<TrpHTMExport>();
    case 3: return std::make_unique<TrpRTFExport>();
    default: return std::make_unique<TrpTextExport>();
    }
}

QByteArray exported(TrpReport &report, const Way &way, bool boxes, const QString &file)
{
    std::unique_ptr<TrpTextExport> f = filterOf(way.kind);
    f->ShowDialog = false;
    way.set(*f);
    f->UsePseudographic = boxes;
    if (!report.ExportPrepared(*f, file)) return {};
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The file of `way` read back as lines of words.
QStringList readBack(TrpReport &report, const Way &way, const QString &file)
{
    const QByteArray bytes = exported(report, way, way.pseudo, file);
    switch (way.kind) {
    case 1: return kvtest::csvLines(bytes, way.delimiter, way.dos);
    case 2: return kvtest::htmlLines(bytes);
    case 3: return kvtest::rtfLines(bytes);
    default: break;
    }
    if (!way.pseudo || way.dos) return kvtest::textLines(bytes, {way.dos, way.frames});
    // DOS box characters in a Windows code page stand where letters do: the
    // same page with frames of "+", "-" and "|" shows which bytes are frames.
    const QByteArray plain = exported(report, way, false, file);
    if (plain.size() != bytes.size()) return {QStringLiteral("the frames in box characters lay the page out anew")};
    QByteArray blanked = bytes;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] != plain[i]) blanked[i] = ' ';
    return kvtest::textLines(blanked, {false, true});
}

class PartListExports : public ::testing::Test
{
protected:
    AppFixture app;
    std::unique_ptr<FakeMainWindow> frame;
    TfrmRaskroyGroup *window = nullptr;

    void SetUp() override
    {
        const QString types = Query::QuotePath(app.paths.OwnMaterialsTable());
        Query::Exec("Insert into " + types + " Values(?, ?)", {QStringLiteral("ЛДСП Бук"), 1});
        Query::Exec("Insert into " + types + " Values(?, ?)", {QStringLiteral("МДФ белый"), 2});
        const QString borders = Query::QuotePath(app.paths.BordersTable());
        Query::Exec("Insert into " + borders + " Values(?, ?, ?, ?)", {3, QStringLiteral("ПВХ 2 мм"), 255, 20});
        Query::Exec("Insert into " + borders + " Values(?, ?, ?, ?)", {4, QStringLiteral("ПВХ 0.4 мм"), 65280, 0});
        app.borders->LoadBorders();
        WriteMissingReports(app.paths.ReportsFolder());
        frame = std::make_unique<FakeMainWindow>(app.ctx);
        frame->area.show();
        window = new TfrmRaskroyGroup(app.ctx);
        ASSERT_TRUE(window->NewGroup());
        window->ShowChild();
        Table &t = window->Document().table();
        for (const Part &p : parts()) {
            t.Append();
            t.FieldByName("NAME")->SetAsString(QString::fromUtf8(p.name));
            t.FieldByName("LENGTH")->SetAsInteger(p.length);
            t.FieldByName("WIDTH")->SetAsInteger(p.width);
            t.FieldByName("MANY")->SetAsInteger(p.many);
            t.FieldByName("MATERIAL")->SetAsInteger(p.material);
            t.FieldByName("LBORDER")->SetAsInteger(p.edge);
            t.FieldByName("TBORDER")->SetAsInteger(p.edge);
            t.Post();
        }
    }
    void TearDown() override
    {
        app.ui.onReport = nullptr;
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
        const auto real = kv::test::ScopedSet(app.ui.realReports, true);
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

TEST_F(PartListExports, EveryExportOfThePartListsReadsBackTheFiguresNamesAndTitles)
{
    const QList<Way> all = ways();
    // Thousands of files, each saved whole: in a folder in memory where the
    // system has one, the sweep does not wait for the disk after each.
    const bool memory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir out(memory ? QStringLiteral("/dev/shm/kv-export-sweep-XXXXXX")
                             : QDir::tempPath() + "/kv-export-sweep-XXXXXX");
    ASSERT_TRUE(out.isValid());
    const QString file = out.filePath(QStringLiteral("export"));
    struct Print
    {
        const char *what;
        MainCommand command;
        bool borders;
        QStringList titles;
    };
    const QStringList titles = {"Шифр", "Длина", "Ширина", "Кол-во", "Поворот"};
    const Print prints[] = {
        {"list", MainCommand::PrintList, false, titles + QStringList{"Материал"}},
        {"list with edge banding", MainCommand::PrintList, true,
         titles + QStringList{"Материал", "Кромки", "по", "длине", "ширине"}},
        {"grouped", MainCommand::PrintGrouped, false, titles},
        {"grouped with edge banding", MainCommand::PrintGrouped, true,
         titles + QStringList{"Кромки", "по", "длине", "ширине"}},
    };
    for (const Print &print : prints) {
        app.settings->Set(key::PrintDetalBorders, print.borders);
        for (int mm = 0; mm <= 50; mm += 5) {
            const std::string where =
                std::string(print.what) + " at " + std::to_string(mm) + "/" + std::to_string(mm) + " mm";
            app.settings->SetPageMargins(mm, mm, 10, 10);
            int pages = 0;
            app.ui.onReports<TrpReport>([&](TrpReport &report) {
                ASSERT_TRUE(report.Prepare()) << where << ": " << report.LastBuildError.toStdString();
                pages = report.EMFPages().Count();
                Shown shown;
                shown.ShowDialog = false;
                ASSERT_TRUE(report.ExportPrepared(shown, file));
                for (const Way &way : all) {
                    // The figures and titles of the data, and every word the
                    // pages show (names as the columns wrap them), as the
                    // file writes them: DOS has no guillemets.
                    QHash<QString, int> expected = wordsOf(shown.texts);
                    if (way.dos) {
                        QHash<QString, int> dos;
                        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                            dos[QString(it.key())
                                    .replace(QChar(0xAB), QLatin1Char('"'))
                                    .replace(QChar(0xBB), QLatin1Char('"'))] += it.value();
                        expected = dos;
                    }
                    QHash<QString, int> figures;
                    for (const Part &p : parts())
                        for (int figure : {p.length, p.width, p.many}) ++figures[QString::number(figure)];
                    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
                        expected[it.key()] = std::max(expected.value(it.key()), it.value());
                    for (const QString &t : print.titles) expected[t] = std::max(expected.value(t), 1);
                    const QHash<QString, int> got = wordsOf(readBack(report, way, file));
                    QStringList wrong;
                    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                        if (got.value(it.key()) < it.value())
                            wrong << QStringLiteral("\"%1\" %2 times of %3")
                                         .arg(it.key())
                                         .arg(got.value(it.key()))
                                         .arg(it.value());
                    EXPECT_TRUE(wrong.isEmpty()) << where << ", " << way.what.toStdString() << ":\n"
                                                 << wrong.join(QLatin1Char('\n')).toStdString();
                }
            });
            window->ExecuteCommand(print.command);
            app.ui.onReport = nullptr;
            EXPECT_GE(pages, 2) << where;
        }
    }
}

// Every options dialog the part list's save offers: each scale field says
// in Russian which axis it scales and holds what is typed, never a key
// dropped ("100000" once became 10); OK tells of a scale the export cannot
// take, with the axis named, and the dialog stays; the scales put right are
// taken and the file is written with the figures whole.
TEST_F(PartListExports, EveryScaleFieldNamesItsAxisAndHoldsWhatTheExportTakes)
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
        bool stayed = false;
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
            QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("OkButton")), Qt::LeftButton);
            stayed = d.isVisible();
            for (const QString &name : c.fields)
                typeInto(d.findChild<QLineEdit *>(name),
                         name == QLatin1String("E1") ? QStringLiteral("10") : QStringLiteral("2"));
        });
        QStringList expectedLabels, expectedHeld;
        for (const QString &name : c.fields) {
            const bool x = name == QLatin1String("E1");
            expectedLabels << (x ? QStringLiteral("Масштабный множитель по X")
                                 : QStringLiteral("Масштабный множитель по Y"));
            expectedHeld << (x ? QStringLiteral("100000") : QStringLiteral("2000"));
        }
        EXPECT_EQ(labels, expectedLabels);
        EXPECT_EQ(held, expectedHeld);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(answers.shown().size(), 1u);
        EXPECT_EQ(answers.shown()[0].text, expectedLabels[0] + QStringLiteral("\rВведите число от 0.1 до 10."));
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
TEST_F(PartListExports, ConvertToDosWritesGuillemetsAsDoubleQuotes)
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
