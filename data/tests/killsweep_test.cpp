// Every save road of the program killed where a user's machine can kill it: a
// real SIGKILL of a child process (this test program run again) at each step
// the road takes on the disk, in turn (each new file half written, each
// rename, each removal), then the program started again on that folder. What
// the start and every road to the data then find: each file whole and as it
// was before the save or as the save left it, all of a save's files on the
// same side, the stock and its list of accepted variants agreeing, the
// user's part bases and models reachable, and nothing of the save left
// behind.
#include "data/datamodule.h"
#include "data/maps/mapfiles.h"
#include "data/materials/materials.h"
#include "data/matoptions.h"
#include "data/models/catalogimport.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/models/modelsview.h"
#include "data/imports/partlists.h"
#include "data/partbase/pairsave.h"
#include "data/partbase/partbasedoc.h"
#include "data/partbase/partbaseexport.h"
#include "data/paths.h"
#include "data/recovery.h"
#include "data/settings.h"
#include "data/stock/accept.h"
#include "data/stock/acceptedmaps.h"
#include "data/stock/minsheets.h"
#include "data/stock/stock.h"
#include "data/stock/whstates.h"
#include "platform/db/copytable.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablebatch.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/spreadsheet.h"
#include "platform/text.h"
#include "platform/testsupport/fakeui.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace kv;

namespace {

const char *const kRoadVar = "KV_SWEEP_ROAD";
const char *const kStepVar = "KV_SWEEP_STEP";
const char *const kHomeVar = "KV_SWEEP_HOME";

const QDate kDay(2025, 6, 2);

// The program on a folder as its start makes it: the saves a kill
// interrupted are finished or dropped first, then the tables open.
struct Program
{
    explicit Program(const QString &home)
        : home(home), root(home + QStringLiteral("/program")), docs(home + QStringLiteral("/docs")), paths(root)
    {
        paths.CreateFolders();
        QDir().mkpath(docs);
        told = RecoverProgramFolder(paths);
        settings = std::make_unique<Settings>(paths.SettingsFile());
        module = std::make_unique<TModule>(&paths, settings.get());
        module->EnsureTables();
        stock = std::make_unique<StockService>(*module, *settings);
        opened = stock->OpenCopies();
    }
    ~Program()
    {
        CloseModelsBase();
        stock.reset();
        module.reset();
        settings.reset();
        TableStore::clearRegistry();
        TIniFile::ClearCache();
    }
    QString doc(const QString &name) const { return docs + QLatin1Char('/') + name; }

    QString home, root, docs;
    Paths paths;
    QStringList told, opened;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<StockService> stock;
};

// ---- what the roads work on

void addSheets(Program &p, int length, int width, int many)
{
    p.module->tblSheets->AppendRecord({double(length), double(width), double(many), 7.0});
    p.stock->PostSheets();
}

void addScrap(Program &p, const QString &name, int length, int width)
{
    p.module->tblScraps->AppendRecord({name, double(length), double(width), 1.0, 7.0, kDay});
    p.stock->PostScraps();
}

// A variant that takes two of the five standard sheets and leaves an off-cut.
MapDocument variant()
{
    MapDocument doc;
    MapTab t;
    t.MaterialCode = 7;
    t.RealWidth = 2800, t.RealHeight = 2070;
    t.Quantity = 2;
    MapScrap s;
    s.RealWidth = 900, s.RealHeight = 400;
    s.ScrapType = stNormalScrap;
    t.Scraps.push_back(s);
    doc.Tabs.push_back(t);
    doc.UsingSheets.Add(7, 2800, 2070, 3, 5);
    doc.RunId = QStringLiteral("run-1");
    return doc;
}

void accept(Program &p)
{
    MapDocument doc = variant();
    AcceptVariant(*p.stock, *p.settings, doc, kDay);
    p.stock->NoteAcceptance(doc, QStringLiteral("Вариант.map"), QDateTime(kDay, QTime(10, 0)));
}

int sheetsInStock(Program &p)
{
    Table t;
    t.SetFile(p.paths.SheetsTable());
    t.Open();
    int many = 0;
    for (t.First(); !t.Eof(); t.Next()) many += t.FieldByName(QStringLiteral("MANY"))->AsInteger();
    return many;
}

// The list of accepted variants says what the stock holds: the variant is
// noted exactly when its sheets are out of the stock.
void stockAndRecordAgree(Program &p)
{
    const int sheets = sheetsInStock(p);
    EXPECT_TRUE(sheets == 5 || sheets == 3) << sheets;
    EXPECT_EQ(p.stock->FindAcceptance(variant()).has_value(), sheets == 3);
}

struct Part
{
    QString name;
    int length, width, many;
};

std::unique_ptr<PartBaseDocument> partBase(Program &p)
{
    return std::make_unique<PartBaseDocument>(p.paths, p.settings.get());
}

void addPart(PartBaseDocument &d, const Part &part)
{
    d.table().AppendRecord({part.name, double(part.length), double(part.width), double(part.many), 0.0, 0.0, 0.0,
                            0.0, 0.0, 7.0});
}

void savePartBase(Program &p, const QString &header, const QList<Part> &parts)
{
    auto d = partBase(p);
    d->NewGroup();
    for (const Part &part : parts) addPart(*d, part);
    d->Models = {{QStringLiteral("Шкаф"), QStringLiteral("%1").arg(parts.size())}};
    d->SaveToFile(header);
}

// Every road to a part base finds it, with the table its header names: the
// open dialog lists it, the recent entry and the command line find it, it
// opens and merges.
void partBaseReachable(Program &p, const QString &header)
{
    EXPECT_TRUE(PartBaseExists(header));
    EXPECT_TRUE(IsCommandLineGroupFile(header));
    RecoverPartBasesIn(QFileInfo(header).absolutePath());
    EXPECT_TRUE(QDir(QFileInfo(header).absolutePath()).entryList({QStringLiteral("*.kdx")}, QDir::Files)
                    .contains(QFileInfo(header).fileName()));
    auto d = partBase(p);
    ASSERT_NO_THROW(d->LoadFromFile(header));
    const int rows = d->table().RecordCount();
    // The header and the table of one save: the models list counts the parts.
    ASSERT_EQ(d->Models.size(), 1);
    EXPECT_EQ(d->Models[0].count.toInt(), rows);
    auto into = partBase(p);
    into->NewGroup();
    ASSERT_NO_THROW(into->Merge(header, 1));
    EXPECT_EQ(into->table().RecordCount(), rows);
}

void prepareModels(Program &p)
{
    CopyModelsBaseIfMissing(p.paths);
    OpenModelsBase(p.paths.ModelsBaseFile());
    ModelsBaseView view(p.paths);
    view.Load();
    for (const QString &name : {QStringLiteral("Кухни"), QStringLiteral("Спальни")}) view.AddSection(name);
    TmdlModelSectionList list;
    LoadSections(list, ModelsRootStorage(), true);
    auto d = partBase(p);
    d->NewGroup();
    addPart(*d, {QStringLiteral("Бок"), 700, 500, 2});
    for (int i = 0; i < 2; ++i)
        for (int m = 0; m < 2; ++m)
            AddModelWithParts(p.paths, list[i], QStringLiteral("Модель %1-%2").arg(i).arg(m),
                              PartBaseDocument::PartsTableImage(d->table(), p.paths));
    CloseModelsBase();
}

// Every model of the base has its parts table, and every table of the
// catalog folder belongs to a model of the base or of the older catalog.
void modelsWhole(Program &p)
{
    ASSERT_NO_THROW(OpenModelsBase(p.paths.ModelsBaseFile()));
    TmdlModelSectionList list;
    LoadSections(list, ModelsRootStorage(), true);
    QSet<QString> tables;
    for (int s = 0; s < list.Count(); ++s)
        for (int m = 0; m < list[s].Models.Count(); ++m) {
            const QString table = ModelTablePath(p.paths, list[s].Models[m].PartsTable);
            EXPECT_TRUE(QFileInfo::exists(table)) << list[s].Models[m].Name.toStdString();
            tables << QFileInfo(table).fileName().toLower();
        }
    const TIniFile catalog(p.paths.CatalogIniFile());
    for (const QString &sec : catalog.ReadSection(QStringLiteral("Sections")))
        for (const QString &key : catalog.ReadSection(sec + QLatin1Char('_')))
            tables << (catalog.ReadString(sec + QLatin1Char('_'), key, QString()) + QStringLiteral(".dbf")).toLower();
    for (const QString &f : QDir(p.paths.CatalogFolder()).entryList({QStringLiteral("*.dbf")}, QDir::Files))
        EXPECT_TRUE(tables.contains(f.toLower())) << "a table no model names: " << f.toStdString();
    CloseModelsBase();
}

void writeCatalog(Program &p)
{
    // The older catalog names the tables the base has (mdl0, mdl1) and one of its own.
    QFile f(p.paths.CatalogIniFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toCp1251(QStringLiteral("[Sections]\r\n1=Прихожие\r\n2=Детские\r\n[1]\r\n1=Вешалка\r\n[1_]\r\n1=mdl0\r\n"
                                    "[2]\r\n1=Кроватка\r\n[2_]\r\n1=old9\r\n")));
    f.close();
    CopyTableFile(p.paths.GroupTemplateFile(), ModelTablePath(p.paths, QStringLiteral("old9")));
}

// ---- the roads

struct Road
{
    const char *name;
    // Fills the folder before the save (in this process, once).
    std::function<void(Program &)> prepare;
    // In the child: the program brought to the save (what it writes is not
    // counted), then `arm`, then the save itself.
    std::function<void(Program &, const std::function<void()> &arm)> save;
    // After a kill and a new start: the roads to the data and what must agree.
    std::function<void(Program &)> check;
};

QList<Road> roads()
{
    const auto none = [](Program &) {};
    const auto stockSaved = [](Program &p) {
        addSheets(p, 2800, 2070, 5);
        p.stock->SaveSheets();
        addScrap(p, QStringLiteral("О-1"), 1000, 600);
        p.stock->SaveScraps();
    };
    return {
        {"acceptance saved with the standard sheets", stockSaved,
         [](Program &p, const std::function<void()> &arm) {
             accept(p);
             arm();
             p.stock->SaveSheets();
         },
         stockAndRecordAgree},
        {"warehouse off-cuts saved", stockSaved,
         [](Program &p, const std::function<void()> &arm) {
             addScrap(p, QStringLiteral("О-2"), 800, 500);
             arm();
             p.stock->SaveScraps();
         },
         none},
        {"\"Восстановить\" a state saved before an acceptance",
         [stockSaved](Program &p) {
             stockSaved(p);
             WareHouseStates(p.paths).Save(QStringLiteral("утро"), QDateTime(kDay, QTime(9, 0)));
             accept(p);
             p.stock->SaveSheets();
             p.stock->SaveScraps();
         },
         [](Program &p, const std::function<void()> &arm) {
             WareHouseStates states(p.paths);
             arm();
             ASSERT_TRUE(RestoreWareHouseState(*p.stock, states, 1, [](const QString &) { return StockAnswer::No; },
                                               [] { return std::optional<QString>(); }));
         },
         stockAndRecordAgree},
        {"warehouse state saved", stockSaved,
         [](Program &p, const std::function<void()> &arm) {
             WareHouseStates states(p.paths);
             arm();
             states.Save(QStringLiteral("вечер"), QDateTime(kDay, QTime(18, 0)));
         },
         [](Program &p) {
             // A state is listed only whole, and whole it restores.
             WareHouseStates states(p.paths);
             for (const WareHouseState &s : states.List())
                 EXPECT_TRUE(
                     p.stock->RestoreDamage(states.SheetsFile(s.number), states.ScrapsFile(s.number)).isEmpty());
         }},
        {"warehouse state deleted",
         [stockSaved](Program &p) {
             stockSaved(p);
             WareHouseStates states(p.paths);
             states.Save(QStringLiteral("один"));
             states.Save(QStringLiteral("два"));
         },
         [](Program &p, const std::function<void()> &arm) {
             WareHouseStates states(p.paths);
             arm();
             states.Delete(1);
         },
         [](Program &p) {
             WareHouseStates states(p.paths);
             for (int n : {1, 2})
                 EXPECT_EQ(states.Sections().contains(n), QFileInfo::exists(states.SheetsFile(n))) << n;
         }},
        {"warehouse state remark changed",
         [stockSaved](Program &p) {
             stockSaved(p);
             WareHouseStates(p.paths).Save(QStringLiteral("один"));
         },
         [](Program &p, const std::function<void()> &arm) {
             arm();
             WareHouseStates(p.paths).SetRemark(1, QStringLiteral("итог"));
         },
         none},
        {"minimum sheets", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             SetMinSheets(*p.settings, 7, 4);
         },
         none},
        {"settings", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             p.settings->Ini().WriteString(QStringLiteral("Remarks"), QStringLiteral("1"), QStringLiteral("Кромка"));
         },
         none},
        {"materials", none,
         [](Program &p, const std::function<void()> &arm) {
             test::FakeUi ui;
             MaterialsService materials(p.paths, *p.settings, ui, p.module.get());
             materials.OpenWorkingCopy();
             Query::Exec(QStringLiteral("Insert into %1 Values(?, ?)").arg(Query::QuotePath(p.paths.TempTypesTable())),
                         {QStringLiteral("ДСП 16"), 7});
             arm();
             materials.SaveWorkingCopy();
             materials.CloseWorkingCopy();
         },
         none},
        {"edge banding", none,
         [](Program &p, const std::function<void()> &arm) {
             Table t;
             t.SetFile(p.paths.BordersTable());
             t.SetCachedUpdates(true);
             t.Open();
             QVariantList row;
             for (int i = 0; i < t.FieldCount(); ++i) row << QVariant();
             row[0] = 3.0;
             t.AppendRecord(row);
             arm();
             UpdateTables({t.FullPath()}, [&] {
                 t.ApplyUpdates();
                 t.CommitUpdates();
             });
         },
         none},
        {"part base saved", [](Program &p) { savePartBase(p, p.doc(QStringLiteral("Кухня.kdx")), {{"Бок", 700, 500, 2}}); },
         [](Program &p, const std::function<void()> &arm) {
             auto d = partBase(p);
             d->LoadFromFile(p.doc(QStringLiteral("Кухня.kdx")));
             addPart(*d, {QStringLiteral("Полка"), 600, 300, 4});
             d->Models = {{QStringLiteral("Шкаф"), QStringLiteral("2")}};
             arm();
             d->SaveToFile();
         },
         [](Program &p) { partBaseReachable(p, p.doc(QStringLiteral("Кухня.kdx"))); }},
        {"part base saved as over another",
         [](Program &p) {
             savePartBase(p, p.doc(QStringLiteral("Кухня.kdx")), {{"Бок", 700, 500, 2}});
             savePartBase(p, p.doc(QStringLiteral("Прихожая.kdx")), {{"Дверь", 2000, 400, 1}, {"Бок", 700, 500, 2}});
         },
         [](Program &p, const std::function<void()> &arm) {
             auto d = partBase(p);
             d->LoadFromFile(p.doc(QStringLiteral("Кухня.kdx")));
             addPart(*d, {QStringLiteral("Полка"), 600, 300, 4});
             addPart(*d, {QStringLiteral("Дно"), 600, 500, 1});
             d->Models = {{QStringLiteral("Шкаф"), QStringLiteral("3")}};
             arm();
             d->SaveToFile(p.doc(QStringLiteral("Прихожая.kdx")));
         },
         [](Program &p) {
             partBaseReachable(p, p.doc(QStringLiteral("Кухня.kdx")));
             partBaseReachable(p, p.doc(QStringLiteral("Прихожая.kdx")));
         }},
        {"part base merged", [](Program &p) {
             savePartBase(p, p.doc(QStringLiteral("Кухня.kdx")), {{"Бок", 700, 500, 2}});
             savePartBase(p, p.doc(QStringLiteral("Дети.kdx")), {{"Дверь", 2000, 400, 1}});
         },
         [](Program &p, const std::function<void()> &arm) {
             auto d = partBase(p);
             d->LoadFromFile(p.doc(QStringLiteral("Кухня.kdx")));
             arm();
             d->Merge(p.doc(QStringLiteral("Дети.kdx")), 1);
         },
         // A merge writes the models list with the table: "Шкаф" counts the parts.
         [](Program &p) { partBaseReachable(p, p.doc(QStringLiteral("Кухня.kdx"))); }},
        {"map file", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             SaveMapsToFile(variant(), p.paths.MapsFolder() + QStringLiteral("Вариант.map"));
         },
         [](Program &p) {
             const QString path = p.paths.MapsFolder() + QStringLiteral("Вариант.map");
             if (!QFileInfo::exists(path)) return;
             MapDocument doc;
             EXPECT_EQ(LoadMapsFromFile(path, doc), mlrLoaded);
         }},
        {"model added", prepareModels,
         [](Program &p, const std::function<void()> &arm) {
             OpenModelsBase(p.paths.ModelsBaseFile());
             TmdlModelSectionList list;
             LoadSections(list, ModelsRootStorage(), false);
             auto d = partBase(p);
             d->NewGroup();
             addPart(*d, {QStringLiteral("Фасад"), 716, 396, 2});
             const QByteArray parts = PartBaseDocument::PartsTableImage(d->table(), p.paths);
             arm();
             AddModelWithParts(p.paths, list[0], QStringLiteral("Новая"), parts);
         },
         modelsWhole},
        {"model deleted", prepareModels,
         [](Program &p, const std::function<void()> &arm) {
             OpenModelsBase(p.paths.ModelsBaseFile());
             ModelsBaseView view(p.paths);
             view.Load();
             TmdlModelInfo *m = view.ModelsOf(2).value(0);
             ASSERT_NE(m, nullptr);
             arm();
             view.DeleteModel(m, {});
         },
         modelsWhole},
        {"models section deleted", prepareModels,
         [](Program &p, const std::function<void()> &arm) {
             OpenModelsBase(p.paths.ModelsBaseFile());
             ModelsBaseView view(p.paths);
             view.Load();
             arm();
             view.DeleteSection(2);
         },
         modelsWhole},
        {"models catalog imported",
         [](Program &p) {
             prepareModels(p);
             writeCatalog(p);
         },
         [](Program &p, const std::function<void()> &arm) {
             arm();
             ReplaceModelsBaseFromCatalog(p.paths);
         },
         [](Program &p) {
             // The user's base or the imported one, never an empty one.
             ASSERT_NO_THROW(OpenModelsBase(p.paths.ModelsBaseFile()));
             TmdlModelSectionList list;
             LoadSections(list, ModelsRootStorage(), true);
             EXPECT_EQ(list.Count(), 2);
             CloseModelsBase();
         }},
        {"older catalog's sections saved",
         [](Program &p) {
             prepareModels(p);
             writeCatalog(p);
         },
         [](Program &p, const std::function<void()> &arm) {
             CatalogSectionsEdit edit(p.paths);
             edit.Delete(QStringLiteral("2"));
             edit.Add(QStringLiteral("Офис"));
             arm();
             edit.Save();
         },
         modelsWhole},
        {"part list exported", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             WriteTextFile(p.paths.ExportFolder() + QStringLiteral("Кухня.txt"),
                           {ImportedPart{QStringLiteral("Бок"), 700, 500, 2, 0, 0, 0, 0, 0, 7}});
         },
         none},
        {"maps exported to an INI file", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             ExportMapsToIni(variant(), p.paths.ExportFolder() + QStringLiteral("Карты.ini"), {});
         },
         none},
        {"model exported", prepareModels,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             ExportModelParts(ModelTablePath(p.paths, QStringLiteral("mdl0")),
                              p.paths.ExportFolder() + QStringLiteral("Модель.ini"), {});
         },
         none},
        {"part base exported to a spreadsheet", none,
         [](Program &p, const std::function<void()> &arm) {
             auto d = partBase(p);
             d->NewGroup();
             addPart(*d, {QStringLiteral("Бок"), 700, 500, 2});
             XlsxSpreadsheet sheet(p.paths.ExportFolder() + QStringLiteral("Кухня.xlsx"));
             ExportPartBase(sheet, QStringLiteral("Кухня"), {}, {{QStringLiteral("Шифр"), QStringLiteral("NAME")}},
                            d->table());
             arm();
             sheet.Close();
         },
         none},
    };
}

// ---- the sweep

using Snapshot = QMap<QString, QByteArray>;

Snapshot snapshot(const QString &home)
{
    Snapshot out;
    QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out[QDir(home).relativeFilePath(path)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

void copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (QFileInfo(path).isDir()) QDir().mkpath(target);
        else QFile::copy(path, target);
    }
}

// Scratch files of "Temp\": working copies remade at every start.
bool scratch(const QString &relative)
{
    return relative.startsWith(QLatin1String("program/Temp/"));
}

struct Outcome
{
    bool killed = false;
    bool failed = false;   // the child's road raised or its checks failed
};

Outcome runChild(const char *road, int step, const QString &home)
{
    const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
    QList<QByteArray> args = {exe, "--gtest_filter=KillSweep.DISABLED_Child", "--gtest_also_run_disabled_tests"};
    QList<QByteArray> env = {QByteArray(kRoadVar) + '=' + road, QByteArray(kStepVar) + '=' + QByteArray::number(step),
                             QByteArray(kHomeVar) + '=' + QFile::encodeName(home)};
    for (char **e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("KV_SWEEP_")) env << QByteArray(*e);
    std::vector<char *> argv, envp;
    for (QByteArray &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {false, true};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) return {WTERMSIG(status) == SIGKILL, WTERMSIG(status) != SIGKILL};
    return {false, !WIFEXITED(status) || WEXITSTATUS(status) != 0};
}

// The child: the road up to its save, then the save killed at its step.
TEST(KillSweep, DISABLED_Child)
{
    const char *name = std::getenv(kRoadVar);
    if (!name) GTEST_SKIP();
    const int killAt = std::atoi(std::getenv(kStepVar));
    for (const Road &road : roads()) {
        if (QString::fromUtf8(road.name) != QString::fromUtf8(name)) continue;
        Program p(QString::fromLocal8Bit(std::getenv(kHomeVar)));
        int steps = 0;
        SaveStepHook hook = [&](const char *, const QString &) {
            if (++steps == killAt) ::kill(::getpid(), SIGKILL);
        };
        const auto arm = [&] { SetSaveStepHook(hook); };
        road.save(p, arm);
        SetSaveStepHook({});
        return;
    }
    FAIL() << "no road " << name;
}

void sweep(const Road &road)
{
    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before"));
    {
        Program p(before);
        road.prepare(p);
    }
    const Snapshot old = snapshot(before);
    // Saved whole: what the save leaves.
    const QString whole = dir.filePath(QStringLiteral("whole"));
    copyFolder(before, whole);
    const Outcome done = runChild(road.name, 0, whole);
    ASSERT_FALSE(done.killed || done.failed) << "the save does not go through unkilled";
    const Snapshot saved = snapshot(whole);
    QStringList changed;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        if (!scratch(it.key()) && old.value(it.key(), "(none)") != it.value()) changed << it.key();
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        if (!scratch(it.key()) && !saved.contains(it.key())) changed << it.key();
    ASSERT_FALSE(changed.isEmpty()) << "the save changes nothing";

    bool sawOld = false, sawNew = false;
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 200) << "a save of two hundred steps";
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        const QString home = dir.filePath(QStringLiteral("k%1").arg(step));
        copyFolder(before, home);
        const Outcome out = runChild(road.name, step, home);
        ASSERT_FALSE(out.failed);
        if (!out.killed) break;
        {
            // Started again: the start's recovery, the tables, then every road to the data.
            Program p(home);
            EXPECT_TRUE(p.told.isEmpty()) << p.told.join('\n').toStdString();
            road.check(p);
        }
        const Snapshot now = snapshot(home);
        int asOld = 0, asNew = 0;
        for (const QString &f : changed) {
            const QByteArray was = old.value(f, "(none)"), after = saved.value(f, "(none)"), is = now.value(f, "(none)");
            if (is == was) ++asOld;
            else if (is == after) ++asNew;
            else ADD_FAILURE() << f.toStdString() << " is neither as it was nor as the save leaves it";
        }
        EXPECT_TRUE(asOld == changed.size() || asNew == changed.size())
            << asOld << " of the save's files as they were, " << asNew << " as it leaves them: "
            << changed.join(' ').toStdString();
        sawOld = sawOld || asOld == changed.size();
        sawNew = sawNew || asNew == changed.size();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!old.contains(it.key()) && !saved.contains(it.key()))
                ADD_FAILURE() << "left behind: " << it.key().toStdString();
            else if (!scratch(it.key()) && !changed.contains(it.key()) && old.value(it.key()) != it.value())
                ADD_FAILURE() << it.key().toStdString() << " changed by a save that does not write it";
        }
    }
    EXPECT_TRUE(sawOld) << "no kill left the files as they were";
}

TEST(KillSweep, EverySaveRoadRecoversFromAKillAtEachStep)
{
    for (const Road &road : roads()) {
        SCOPED_TRACE(road.name);
        sweep(road);
    }
}

} // namespace
