// Every template the program ships, damaged one byte at a time at positions
// of a fixed seed: each load is refused with a message, or the report builds
// over a few records and ends within a bounded number of pages. A build that
// runs away is stopped at a page cap (and fails the test); one that hangs
// without making pages is ended by a watchdog that names it.
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/memdataset.h"
#include "print/flows/maproad.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/script/scriptengine.h"
#include "resources/maps_reports.h"
#include "resources/partbase_reports.h"
#include "resources/reports.h"
#include "resources/stock_reports.h"
#include "resources/tests/mapjob.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

using namespace kv;

namespace {

constexpr int kRecords = 5;
// Pages a build over the fixture may take: five records of one line each in
// the largest font and spacing a template can hold fit in far fewer.
constexpr int kMostPages = 60;
constexpr int kPositions = 400;   // damaged places per template
constexpr unsigned kSeed = 20261212;

// Ends the process, naming the case, when one build takes longer than any
// build of a few records can: the test fails instead of hanging.
class Watchdog
{
public:
    Watchdog() : m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    void start(const std::string &what)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_what = what;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        m_armed = true;
    }
    void stop()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_armed = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        while (!m_done) {
            m_cv.wait_for(l, std::chrono::milliseconds(200));
            if (m_armed && std::chrono::steady_clock::now() > m_deadline) {
                std::fprintf(stderr, "A build never ended: %s\n", m_what.c_str());
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::string m_what;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false, m_done = false;
    std::thread m_thread;
};

QByteArray save(TrpReportBase &r)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    r.SaveToStream(b);
    return b.data();
}

bool load(TrpReportBase &r, QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    return r.LoadFromStream(b, true);
}

// What became of one damaged template.
struct Outcome
{
    bool refused = false;      // not loaded, or not built, with a message
    bool silent = false;       // refused without a word
    int pages = 0;
    bool capped = false;       // stopped at the page cap
    QString message;           // what the user was told
};

// The names the engine answers itself, which the fixture leaves to it.
bool engineName(TrpReport &r, const QString &name)
{
    static const QStringList own = {"PAGE#", "DATE", "TIME", "LINE#", "LINETHROUGH#", "COLUMN#", "CURRENT#",
                                    "TOTALPAGES", "CALCWIDTH", "VALUE", "CURY", "FREESPACE", "PAGEHEIGHT",
                                    "PAGEWIDTH", "FINALPASS"};
    return own.contains(name.toUpper()) || name.contains(QLatin1Char('.')) || r.Dictionary().HasVariable(name)
           || rpEngine().Variables().IndexOf(name) >= 0;
}

// A report over a few records in every data source the shipped templates
// name; every value a window's handler would give is a short text.
struct Fixture
{
    QObject window;
    TrpReport report{&window};
    int pos = 0;

    Fixture()
    {
        window.setObjectName(QStringLiteral("FormFixture"));
        report.Host().Owner = &window;
        report.ShowProgress = false;
        report.Now = [] { return 46000.0; };
        QList<QVariantList> rows;
        for (int i = 0; i < kRecords; ++i)
            rows << QVariantList{QStringLiteral("Деталь %1").arg(i), 700 + i, 300 + i, i + 1, i % 3,
                                 QStringLiteral("ЛДСП %1").arg(i % 2), QDate(2026, 1, 1 + i),
                                 QStringLiteral("МДФ %1").arg(i), 10.5 * i, 2.25 * i, i, 1.5 * i, 0.5 * i};
        auto *table = new test::MemDataSet({{QStringLiteral("Name"), FieldType::String, 30},
                                            {QStringLiteral("Length"), FieldType::Integer},
                                            {QStringLiteral("Width"), FieldType::Integer},
                                            {QStringLiteral("Many"), FieldType::Integer},
                                            {QStringLiteral("Rotate"), FieldType::Integer},
                                            {QStringLiteral("MatName"), FieldType::String, 40},
                                            {QStringLiteral("Date"), FieldType::Date},
                                            {QStringLiteral("Material"), FieldType::String, 40},
                                            {QStringLiteral("ShSquare"), FieldType::Float},
                                            {QStringLiteral("ScSquare"), FieldType::Float},
                                            {QStringLiteral("Code"), FieldType::Integer},
                                            {QStringLiteral("Scraps"), FieldType::Float},
                                            {QStringLiteral("LostScraps"), FieldType::Float}},
                                           rows, &window);
        table->Open();
        for (const QString &name : {kPartBaseSource, kStockSource, kWareHouseInfoSource, QStringLiteral("rpdsScrapsInfo")}) {
            auto *s = new TrpDBDataSet(&window);
            s->SetName(name);
            s->SetDataSet(table);
            if (!report.Dataset()) report.SetDataset(s);   // as the windows bind their print query
        }
        for (const QString &name : {kModelsSource, QStringLiteral("rpsrcStatistic"), QStringLiteral("rpsrcLabels")}) {
            auto *s = new TrpUserDataset(&window);
            s->SetName(name);
            s->OnFirst = [this](TrpDataset &) { pos = 0; };
            s->OnNext = [this](TrpDataset &) { ++pos; };
            s->OnCheckEOF = [this](TrpDataset &, bool &eof) { eof = pos >= kRecords; };
        }
        report.OnGetValue = [this, table](const QString &name, TrpValue &value) {
            if (engineName(report, name) || table->FindField(name)) return false;
            value = TrpValue(QStringLiteral("%1 %2").arg(name.left(6)).arg(pos));
            return true;
        };
    }
};

void capPages(TrpReport &r, Outcome &o)
{
    r.OnProgress = [&r, &o](int pages) {
        o.pages = std::max(o.pages, pages);
        if (pages > kMostPages) {
            o.capped = true;
            r.Stop();
        }
    };
}

Outcome buildGeneric(const QByteArray &bytes)
{
    Outcome o;
    Fixture f;
    QStringList errors;
    f.report.ErrorHook = [&](const QString &t) { errors << t; };
    if (!load(f.report, bytes)) {
        o.refused = true;
        o.silent = errors.isEmpty();
        o.message = errors.join(QLatin1Char('\n'));
        return o;
    }
    capPages(f.report, o);
    const bool built = f.report.Prepare();
    o.pages = std::max(o.pages, f.report.EMFPages().Count());
    if (!built && !o.capped) {
        o.refused = true;
        o.silent = f.report.LastBuildError.isEmpty() && errors.isEmpty() && f.report.EMFPages().Count() == 0;
        o.message = f.report.LastBuildError + errors.join(QLatin1Char('\n'));
    }
    return o;
}

// The maps report goes the road the results window takes, from the file in
// the program folder to the report built in place of its preview.
Outcome buildMaps(kvtest::MapJob &job, const QByteArray &bytes)
{
    Outcome o;
    const QString file = job.paths.ReportsFolder() + QStringLiteral("RskMaps.rpf");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << file.toStdString();
        return o;
    }
    f.close();
    job.ui.shown.clear();
    job.ui.unanswered.clear();
    bool built = false, shown = false;
    QString buildError;
    job.ui.onReports<TrpReport>([&](TrpReport &r) {
        shown = true;
        r.ShowProgress = false;
        capPages(r, o);
        built = r.Prepare();
        buildError = r.LastBuildError;
        o.pages = std::max(o.pages, r.EMFPages().Count());
    });
    TMapsPrinter printer(job.doc, kvtest::MapJobLookups());
    printer.Options = job.options;
    printer.Options.Position = 2;
    printer.Options.MapQuantity = 1;
    MapPrintRequest rq;
    rq.doc = &job.doc;
    rq.settings = job.settings.get();
    rq.reportsFolder = job.paths.ReportsFolder();
    rq.lookups = kvtest::MapJobLookups();
    rq.ui = &job.ui;
    bool thrown = false;
    try {
        PrintMapsReport(printer, rq);
    } catch (const Error &) {
        thrown = true;
    }
    job.ui.onReport = nullptr;
    if (!shown || (!built && !o.capped)) {
        o.refused = true;
        // a damaged flag asks for a password: the prompt is what the user is told
        o.silent = !thrown && job.ui.shown.empty() && job.ui.unanswered.isEmpty() && buildError.isEmpty() && o.pages == 0;
        o.message = buildError;
        for (const auto &m : job.ui.shown) o.message += m.text;
    }
    return o;
}

QByteArray written(const ReportTemplate &t)
{
    TrpReport r;
    t.describe(r);
    return save(r);
}

} // namespace

TEST(TemplateDamageSweep, EveryShippedTemplateDamagedByOneByteLoadsAndEndsOrIsRefused)
{
    rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
    kvtest::MapJob job;
    Watchdog watchdog;
    std::mt19937 rng(kSeed);
    int loads = 0, refused = 0, built = 0;
    for (const ReportTemplate &t : reportTemplates()) {
        const QByteArray whole = written(t);
        const bool maps = t.fileName == QLatin1String("RskMaps.rpf");
        // The template as written builds.
        {
            watchdog.start(t.fileName.toStdString() + " as written");
            const Outcome o = maps ? buildMaps(job, whole) : buildGeneric(whole);
            watchdog.stop();
            EXPECT_FALSE(o.refused) << t.fileName.toStdString() << ": " << o.message.toStdString();
            EXPECT_FALSE(o.capped) << t.fileName.toStdString();
        }
        std::uniform_int_distribution<qsizetype> position(0, whole.size() - 1);
        for (int i = 0; i < kPositions; ++i) {
            const qsizetype at = position(rng);
            const quint8 was = quint8(whole[at]);
            quint8 random = quint8(rng() & 0xFF);
            if (random == was) random = quint8(~was);
            for (const quint8 value : {quint8(was == 0xFF ? 0x00 : 0xFF), random}) {
                QByteArray b = whole;
                b[at] = char(value);
                const std::string what = QStringLiteral("%1, byte %2: %3 -> %4")
                                             .arg(t.fileName).arg(at).arg(was, 2, 16, QLatin1Char('0'))
                                             .arg(value, 2, 16, QLatin1Char('0')).toStdString();
                watchdog.start(what);
                const Outcome o = maps ? buildMaps(job, b) : buildGeneric(b);
                watchdog.stop();
                ++loads;
                if (o.refused) ++refused;
                else ++built;
                EXPECT_FALSE(o.silent) << what << ": refused without a message";
                EXPECT_FALSE(o.capped) << what << ": more than " << kMostPages << " pages";
                EXPECT_LE(o.pages, kMostPages) << what;
            }
        }
    }
    rpMeasuringCanvas().SetMeasurer(nullptr);
    // Most damage leaves a template that still builds.
    EXPECT_GT(built, refused) << loads << " loads";
}

// Every text of every shipped template at once at the most the reader lets
// through (line spacing, font, gaps, frame): each still builds to an end.
TEST(TemplateDamageSweep, ShippedTemplatesWithTextsAtTheReadersBoundsEnd)
{
    rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
    kvtest::MapJob job;
    Watchdog watchdog;
    for (const ReportTemplate &t : reportTemplates()) {
        TrpReport r;
        t.describe(r);
        int memos = 0;
        for (int p = 0; p < r.Pages().Count(); ++p)
            for (const auto &v : r.Pages().GetPage(p)->Views())
                if (auto *m = dynamic_cast<TrpMemoView *>(v.get())) {
                    m->LineSpacing = 100000;   // each held by the reader
                    m->Font.size = 100000;
                    m->GapX = m->GapY = 100000;
                    m->FrameWidth = 100000;
                    m->FrameTyp = 15;
                    ++memos;
                }
        ASSERT_GT(memos, 0) << t.fileName.toStdString();
        const std::string what = t.fileName.toStdString();
        watchdog.start(what);
        const Outcome o = t.fileName == QLatin1String("RskMaps.rpf") ? buildMaps(job, save(r)) : buildGeneric(save(r));
        watchdog.stop();
        EXPECT_FALSE(o.capped) << what << ": more than " << kMostPages << " pages";
        EXPECT_FALSE(o.silent) << what;
        EXPECT_FALSE(o.refused) << what << ": " << o.message.toStdString();
    }
    rpMeasuringCanvas().SetMeasurer(nullptr);
}
