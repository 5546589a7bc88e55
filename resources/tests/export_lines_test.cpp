// Every template of the program exported to text, CSV, HTML and RTF: each
// line the preview shows is one line of the export, in the same order, and
// lines the preview keeps apart are never joined.
#include "data/paths.h"
#include "platform/text.h"
#include "print/flows/printflow.h"
#include "print/objects/registration.h"
#include "report/building/band.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/script/scriptengine.h"
#include "report/core/canvas.h"
#include "report/model/page.h"
#include "report/output/exportfilter.h"
#include "report/output/textexports.h"
#include "report/testsupport/exportread.h"
#include "resources/reports.h"
#include "resources/tests/mapjob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace kv;
using namespace kvtest;

namespace {

// The program's templates as it writes them into a fresh folder, laid out
// with the text measurer of the exports.
struct ShippedReports
{
    QTemporaryDir dir;
    Paths paths{dir.path()};
    ShippedReports()
    {
        RegisterPrintObjects();
        rpMeasuringCanvas().SetMeasurer(nullptr);
        paths.CreateFolders();
        WriteMissingReports(paths.ReportsFolder());
    }
};

// The lines of the pages as they are laid out for the screen and paper.
class LineRecorder : public TrpExportFilter
{
public:
    struct Item { int page, y, x, height; QString text; };
    std::vector<Item> items;

    void BeginPage() override { ++m_page; }
    void ExportText(const TrpRect &, int x, int y, const TrpExportObject &object, int, const QString &text) override
    {
        // A line of n points stands about 1.3 n units high.
        items.push_back({m_page, y, x, std::max(1, int(object.Font.size * 1.3)), text});
    }

private:
    int m_page = 0;
};

// The visible lines: texts that stand side by side (tops less than half a
// line apart) are one line, read left to right.
QStringList previewLines(std::vector<LineRecorder::Item> items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return a.page != b.page ? a.page < b.page : a.y < b.y;
    });
    QStringList out;
    for (size_t i = 0; i < items.size();) {
        size_t j = i + 1;
        while (j < items.size() && items[j].page == items[i].page && (items[j].y - items[i].y) * 2 < items[i].height)
            ++j;
        std::vector<LineRecorder::Item> line(items.begin() + qsizetype(i), items.begin() + qsizetype(j));
        std::stable_sort(line.begin(), line.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
        QStringList texts;
        for (const auto &it : line) texts << it.text;
        const QString text = collapsed(texts.join(QLatin1Char(' ')));
        if (!text.isEmpty()) out << text;
        i = j;
    }
    return out;
}

QByteArray exportWith(TrpReport &report, TrpExportFilter &filter)
{
    filter.ShowDialog = false;
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("out"));
    if (!report.ExportPrepared(filter, file)) return {};
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Values as the program hands them to the templates: short texts and
// numbers in the cells, texts of several lines where the program gives them
// (statistics, banding, sticker and map texts).
QString valueOf(const QString &name, int record)
{
    const QString n = name.toUpper();
    const QString r = QString::number(record + 1);
    if (n == "BORDERSLIST" || n == "TOTALDATA")
        return QStringLiteral("Полный отход: 1,25 кв м (10.40%)\rПолезный отход: 0,50 кв м (4.16%)\r"
                              "Длина резов: 2.70 м\rКоличество резов: 4\r\rРасход кромки %1:\rПВХ 2 мм: 4.16 м")
            .arg(r);
    if (n == "BORDERS") return QStringLiteral("\rКромки: \rПВХ 2 мм: 4.16 м\rПВХ 0.4 мм: 1.20 м");
    if (n == "DATA") return QStringLiteral("Полка %1\r560 x 280\rДСП 16 мм").arg(r);
    if (n == "MAPPARAMS") return QStringLiteral("Лист %1\r2800 x 2070\rКол-во: 2").arg(r);
    if (n.contains("DATE")) return QStringLiteral("0%1.12.2026").arg(r);
    if (n == "LENGTH" || n == "WIDTH" || n == "MANY" || n == "ROTATE" || n == "CODE" || n == "NUMBER" ||
        n == "LINE#" || n == "MODELCOUNT")
        return QString::number(record % 3);
    return n.left(4).toLower() + r;
}

// A template built over three records of every data source it names, each
// variable answering a text of its own.
struct Generic
{
    QObject window;
    std::vector<std::unique_ptr<TrpUserDataset>> sources;
    std::vector<int> positions;
    int current = 0;

    void Prepare(TrpReport &report)
    {
        TrpPage *page = report.Pages().GetPage(0);
        ASSERT_NE(page, nullptr);
        for (const auto &v : page->Views()) {
            auto *band = dynamic_cast<TrpBandView *>(v.get());
            if (!band || band->DisplayFormatText.isEmpty() || band->DisplayFormatText.startsWith(QLatin1Char('[')))
                continue;
            auto s = std::make_unique<TrpUserDataset>(&window);
            s->SetName(band->DisplayFormatText);
            const size_t i = sources.size();
            positions.push_back(0);
            s->OnFirst = [this, i](TrpDataset &) { positions[i] = 0; current = 0; };
            s->OnNext = [this, i](TrpDataset &) { current = ++positions[i]; };
            s->OnCheckEOF = [this, i](TrpDataset &, bool &eof) { eof = positions[i] >= 3; };
            sources.push_back(std::move(s));
        }
        report.OnGetValue = [this, &report](const QString &name, TrpValue &value) {
            // Properties of the report's objects and the variables the
            // templates' scripts keep are the engine's.
            const QString object = name.section(QLatin1Char('.'), 0, 0);
            const bool property = name.contains(QLatin1Char('.'))
                                  && (report.FindObject(object) || object.startsWith(QLatin1String("Page"), Qt::CaseInsensitive));
            if (name.startsWith(QLatin1String("Arr_"), Qt::CaseInsensitive) || property
                || rpEngine().Variables().IndexOf(name) >= 0)
                return false;
            value = TrpValue(valueOf(name, current));
            return true;
        };
    }
};

struct Format
{
    const char *name;
    std::function<std::unique_ptr<TrpExportFilter>()> make;
    std::function<QStringList(const QByteArray &)> lines;
};

} // namespace

TEST(ExportLines, EveryTemplateExportsEachPreviewLineAsALineOfItsOwn)
{
    const ShippedReports shipped;
    const Paths &paths = shipped.paths;
    const QList<Format> formats = {
        {"text", [] { return std::make_unique<TrpTextExport>(); }, [](const QByteArray &b) { return textLines(b); }},
        {"CSV", [] { return std::make_unique<TrpCSVExport>(); }, [](const QByteArray &b) { return csvLines(b); }},
        {"HTML", [] { return std::make_unique<TrpHTMExport>(); }, htmlLines},
        {"RTF", [] { return std::make_unique<TrpRTFExport>(); }, rtfLines},
    };
    for (const ReportTemplate &t : reportTemplates()) {
        SCOPED_TRACE(t.fileName.toStdString());
        // The maps come from a real job; the other templates from answers of their own.
        if (t.fileName == QLatin1String("RskMaps.rpf")) {
            kvtest::MapJob job;
            // The built report lives only inside the preview call: read it there.
            QList<QPair<QStringList, QStringList>> got;
            job.PrintMaps(2, [&](TrpReport &r) {
                LineRecorder rec;
                rec.ShowDialog = false;
                QTemporaryDir out;
                ASSERT_TRUE(r.ExportPrepared(rec, out.filePath("rec")));
                const QStringList expected = previewLines(rec.items);
                for (const Format &f : formats) {
                    auto filter = f.make();
                    got.append({expected, f.lines(exportWith(r, *filter))});
                }
            });
            ASSERT_EQ(got.size(), formats.size());
            for (int i = 0; i < formats.size(); ++i)
                EXPECT_EQ(got[i].second, got[i].first) << formats[i].name;
            continue;
        }
        auto generic = std::make_unique<Generic>();
        auto own = std::make_unique<TrpReport>(&generic->window);
        TrpReport *report = own.get();
        report->Now = [] { return 46000.0; };
        report->ShowProgress = false;
        ASSERT_TRUE(report->LoadFromFile(paths.ReportsFolder() + t.fileName));
        generic->Prepare(*report);
        if (!generic->sources.empty()) report->SetDataset(generic->sources.front().get());
        ASSERT_TRUE(report->Prepare()) << report->LastBuildError.toStdString();
        LineRecorder rec;
        rec.ShowDialog = false;
        QTemporaryDir out;
        ASSERT_TRUE(report->ExportPrepared(rec, out.filePath("rec")));
        const QStringList expected = previewLines(rec.items);
        ASSERT_FALSE(expected.isEmpty());
        for (const Format &f : formats) {
            auto filter = f.make();
            EXPECT_EQ(f.lines(exportWith(*report, *filter)), expected) << f.name;
        }
    }
}

namespace {

// How many times each word stands in the lines: words split at blanks.
QHash<QString, int> wordsOf(const QStringList &lines)
{
    QHash<QString, int> out;
    for (const QString &l : lines)
        for (const QString &w : l.split(QLatin1Char(' '), Qt::SkipEmptyParts)) ++out[w];
    return out;
}

// A word as a DOS text writes it: code page 866 has no typographic quotes
// or dashes.
QString inDos(QString word)
{
    for (QChar &c : word) {
        const ushort u = c.unicode();
        if (u == 0xAB || u == 0xBB || (u >= 0x201C && u <= 0x201E)) c = QLatin1Char('"');
        else if (u == 0x2039 || u == 0x203A || (u >= 0x2018 && u <= 0x201A)) c = QLatin1Char('\'');
        else if (u == 0x2013 || u == 0x2014) c = QLatin1Char('-');
    }
    return word;
}

// One export with its options, and how its file reads back.
struct Way
{
    QString what;
    std::function<std::unique_ptr<TrpTextExport>()> make;
    std::function<QStringList(const QByteArray &)> read;
    bool dos = false;
};

QList<Way> everyWay()
{
    QList<Way> out;
    const double scales[] = {TrpTextExport::MinScale, 0.65, 1, 2.5, TrpTextExport::MaxScale};
    for (const double x : scales)
        for (const double y : scales) {
            const QString at = QStringLiteral(" at %1/%2").arg(x).arg(y);
            // plain text: frames off, in "+-|" and in DOS box characters, in
            // the Windows and the DOS code page, empty lines and page breaks
            // kept or not
            for (int frames = 0; frames < 3; ++frames)
                for (const bool dos : {false, true})
                    for (const bool flags : {false, true}) {
                        // (DOS box characters read back only from a DOS text)
                        if (frames == 2 && !dos) continue;
                        out << Way{QStringLiteral("text, frames %1, DOS %2, kill and breaks %3").arg(frames).arg(dos).arg(flags) + at,
                                   [=] {
                                       auto f = std::make_unique<TrpTextExport>();
                                       f->ExportFrames = frames > 0;
                                       f->UsePseudographic = frames == 2;
                                       f->ConvertToOEM = dos;
                                       f->KillEmptyLines = flags;
                                       f->PageBreaks = flags;
                                       f->SetScaleX(x);
                                       f->SetScaleY(y);
                                       return f;
                                   },
                                   [=](const QByteArray &b) { return textLines(b, {dos, frames > 0}); }, dos};
                    }
            for (const bool dos : {false, true})
                out << Way{QStringLiteral("CSV, DOS %1").arg(dos) + at,
                           [=] {
                               auto f = std::make_unique<TrpCSVExport>();
                               f->ConvertToOEM = dos;
                               f->KillEmptyLines = !dos;
                               f->SetScaleX(x);
                               f->SetScaleY(y);
                               return f;
                           },
                           [=](const QByteArray &b) { return csvLines(b, QLatin1Char(';'), dos); }, dos};
            for (const bool table : {false, true})
                out << Way{QStringLiteral("RTF, table %1").arg(table) + at,
                           [=] {
                               auto f = std::make_unique<TrpRTFExport>();
                               f->ConvertToTable = table;
                               f->KillEmptyLines = table;
                               f->PageBreaks = !table;
                               f->SetScaleX(x);
                               f->SetScaleY(y);
                               return f;
                           },
                           rtfLines};
            if (x == 1)
                out << Way{QStringLiteral("HTML") + at,
                           [=] {
                               auto f = std::make_unique<TrpHTMExport>();
                               f->SetScaleY(y);
                               return f;
                           },
                           htmlLines};
        }
    return out;
}

// Every word of every text line the pages show stands in the file of every
// way as often.
void expectEveryWayReadsBack(TrpReport &report, const QString &folder, const std::string &where)
{
    class Shown : public TrpExportFilter
    {
    public:
        void ExportText(const TrpRect &, int, int, const TrpExportObject &, int, const QString &text) override
        {
            texts << text;
        }
        QStringList texts;
    } shown;
    shown.ShowDialog = false;
    const QString file = folder + QStringLiteral("/export");
    ASSERT_TRUE(report.ExportPrepared(shown, file));
    ASSERT_FALSE(shown.texts.isEmpty()) << where;
    QStringList dosTexts;
    for (const QString &t : shown.texts) dosTexts << inDos(t);
    const QHash<QString, int> expected = wordsOf(shown.texts), expectedDos = wordsOf(dosTexts);
    for (const Way &way : everyWay()) {
        const std::unique_ptr<TrpTextExport> f = way.make();
        f->ShowDialog = false;
        ASSERT_TRUE(report.ExportPrepared(*f, file)) << where << ", " << way.what.toStdString();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QHash<QString, int> got = wordsOf(way.read(in.readAll()));
        QStringList wrong;
        const QHash<QString, int> &want = way.dos ? expectedDos : expected;
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            // (a lone "-" of a text reads as a frame line)
            if (got.value(it.key()) < it.value() && it.key() != QLatin1String("-"))
                wrong << QStringLiteral("\"%1\" %2 times of %3").arg(it.key()).arg(got.value(it.key())).arg(it.value());
        EXPECT_TRUE(wrong.isEmpty()) << where << ", " << way.what.toStdString() << ":\n"
                                     << wrong.mid(0, 10).join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace

// Every template of the program, at page margins from none to 50 mm on
// either side, saved by every export with every option and every scale the
// options dialogs take: every word the pages show, figures and titles among
// them, reads back from each file whole and as often (frames never take a
// character).
TEST(ExportLines, EveryTemplateSavedByEveryExportWithEveryOptionReadsBackEveryWord)
{
    const ShippedReports shipped;
    const Paths &paths = shipped.paths;
    // Thousands of files: in a folder in memory where the system has one.
    const bool memory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir out(memory ? QStringLiteral("/dev/shm/kv-export-ways-XXXXXX") : QDir::tempPath() + "/kv-export-ways-XXXXXX");
    ASSERT_TRUE(out.isValid());
    for (const ReportTemplate &t : reportTemplates()) {
        // every left edge from none to 50 mm, against a right edge of the rest
        for (int mm = 0; mm <= 50; mm += 5) {
            const int other = 50 - mm;
            const std::string where = t.fileName.toStdString() + " at " + std::to_string(mm) + "/" + std::to_string(other) + " mm";
            if (t.fileName == QLatin1String("RskMaps.rpf")) {
                kvtest::MapJob job;
                job.settings->SetPageMargins(mm, other, mm, other);
                job.PrintMaps(2, [&](TrpReport &r) { expectEveryWayReadsBack(r, out.path(), where); });
                continue;
            }
            auto generic = std::make_unique<Generic>();
            auto own = std::make_unique<TrpReport>(&generic->window);
            TrpReport *report = own.get();
            report->Now = [] { return 46000.0; };
            report->ShowProgress = false;
            ASSERT_TRUE(report->LoadFromFile(paths.ReportsFolder() + t.fileName));
            const int margins[4] = {mm, other, mm, other};
            SetPageMargins(*report->Pages().GetPage(0), margins);
            generic->Prepare(*report);
            if (!generic->sources.empty()) report->SetDataset(generic->sources.front().get());
            ASSERT_TRUE(report->Prepare()) << where << ": " << report->LastBuildError.toStdString();
            expectEveryWayReadsBack(*report, out.path(), where);
        }
    }
}
