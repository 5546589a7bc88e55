// Every save road of the program's data killed where a user's machine can
// kill it (platform/testsupport/killsweep.h: a real SIGKILL of a child at each
// step the save takes on the disk, in turn), then the program started again
// on that folder. What the start and every road to the data then find: each
// file whole and as it was before the save or as the save left it, all of a
// save's files on the same side, the stock and its list of accepted variants
// agreeing, the user's part bases and models reachable, and nothing of the
// save left behind. The save roads are found by walking the sources: every
// file that writes, renames or removes files names the roads here that take
// it (SaveRoadsWalk below).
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
#include "platform/testsupport/killsweep.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

// One fixed day for every dated record the roads write (off-cuts, the acceptance, warehouse
// states), so the prepare, save and restart processes all build the same values.
const QDate kDay(2025, 6, 2);

// The program on a folder as its start makes it: the saves a kill
// interrupted are finished or dropped first, then the tables open.
struct Program
{
    // Each of prepare, save and restart builds its own Program on the same home folder, so the
    // disk is all they share. The order here matters: folders first, then recovery, then settings,
    // tables and stock. Anything read before RecoverProgramFolder could see a save a kill left
    // half-done.
    explicit Program(const QString &home)
        : home(home), root(home + QStringLiteral("/program")), docs(home + QStringLiteral("/docs")), paths(root)
    {
        paths.CreateFolders();
        QDir().mkpath(docs);
        // told keeps what recovery reported; the restart step expects it empty, so any report
        // fails the road.
        told = RecoverProgramFolder(paths);
        settings = std::make_unique<Settings>(paths.SettingsFile());
        module = std::make_unique<TModule>(&paths, settings.get());
        module->EnsureTables();
        stock = std::make_unique<StockService>(*module, *settings);
        opened = stock->OpenCopies();
    }
    // StockService was built from references to the module and settings, so it is released before
    // them. The table registry and the ini cache are cleared last, so a later Program in the same
    // process reads the disk afresh.
    ~Program()
    {
        CloseModelsBase();
        stock.reset();
        module.reset();
        settings.reset();
        TableStore::clearRegistry();
        TIniFile::ClearCache();
    }
    // Part bases live here, in the user's document folder beside the program folder rather than
    // inside it.
    QString doc(const QString &name) const { return docs + QLatin1Char('/') + name; }

    QString home, root, docs;
    Paths paths;
    // opened keeps what the stock's OpenCopies returned at the start.
    QStringList told, opened;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TModule> module;
    std::unique_ptr<StockService> stock;
};

// ---- what the roads work on

void addSheets(Program &p, int length, int width, int many)
{
    // The field order is length, width, many, then material 7, the same code the variant() tab and
    // UsingSheets use. Only PostSheets runs here; writing to disk is left to the SaveSheets the
    // roads call.
    p.module->tblSheets->AppendRecord({double(length), double(width), double(many), 7.0});
    p.stock->PostSheets();
}

// One off-cut of material 7, quantity 1, dated kDay; as with sheets, only SaveScraps writes it.
void addScrap(Program &p, const QString &name, int length, int width)
{
    p.module->tblScraps->AppendRecord({name, double(length), double(width), 1.0, 7.0, kDay});
    p.stock->PostScraps();
}

// A variant that takes two of the five standard sheets and leaves an off-cut.
MapDocument variant()
{
    // It is built afresh on each call with every field fixed, so the restart's FindAcceptance
    // looks up the same variant the save step noted.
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
    // Both steps change the stock and its record in memory. In the acceptance road they run before
    // arm, so what is swept is the SaveSheets that follows.
    MapDocument doc = variant();
    AcceptVariant(*p.stock, *p.settings, doc, kDay);
    p.stock->NoteAcceptance(doc, QStringLiteral("Вариант.map"), QDateTime(kDay, QTime(10, 0)));
}

int sheetsInStock(Program &p)
{
    // Opens the sheets table straight from its file rather than through the stock service, so the
    // count is what the disk holds after the restart. MANY is summed over all rows: 5 after
    // stockSaved, 3 once the acceptance takes two.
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
    // Any count but these two means the sheets file holds part of the acceptance.
    EXPECT_TRUE(sheets == 5 || sheets == 3) << sheets;
    // Worked case: a kill after the sheets are written but before the acceptance is noted would
    // give 3 sheets and no acceptance, and this fails.
    EXPECT_EQ(p.stock->FindAcceptance(variant()).has_value(), sheets == 3);
}

struct Part
{
    QString name;
    int length, width, many;
};

std::unique_ptr<PartBaseDocument> partBase(Program &p)
{
    // A fresh document on each call, so each load, save or merge starts from nothing left by
    // another.
    return std::make_unique<PartBaseDocument>(p.paths, p.settings.get());
}

void addPart(PartBaseDocument &d, const Part &part)
{
    // The field order is name, length, width, many, five zero fields, then material 7.
    d.table().AppendRecord(
        {part.name, double(part.length), double(part.width), double(part.many), 0.0, 0.0, 0.0, 0.0, 0.0, 7.0});
}

void savePartBase(Program &p, const QString &header, const QList<Part> &parts)
{
    auto d = partBase(p);
    d->NewGroup();
    for (const Part &part : parts) addPart(*d, part);
    // The one model entry counts the parts, e.g. "2" for two parts. partBaseReachable checks that
    // count against the table, so a header from one save with the table of another shows up.
    d->Models = {{QStringLiteral("Шкаф"), QStringLiteral("%1").arg(parts.size())}};
    d->SaveToFile(header);
}

// Every road to a part base finds it, with the table its header names: the
// open dialog lists it, the recent entry and the command line find it, it
// opens and merges.
void partBaseReachable(Program &p, const QString &header)
{
    // These four checks follow the roads named above: the exists check, the command-line test, a
    // folder recovery as the listing does it, then the listing itself.
    EXPECT_TRUE(PartBaseExists(header));
    EXPECT_TRUE(IsCommandLineGroupFile(header));
    // Runs before the listing, so whatever it finishes or drops in that folder is settled before
    // the header is looked for.
    RecoverPartBasesIn(QFileInfo(header).absolutePath());
    EXPECT_TRUE(QDir(QFileInfo(header).absolutePath())
                    .entryList({QStringLiteral("*.kdx")}, QDir::Files)
                    .contains(QFileInfo(header).fileName()));
    auto d = partBase(p);
    ASSERT_NO_THROW(d->LoadFromFile(header));
    const int rows = d->table().RecordCount();
    // The header and the table of one save: the models list counts the parts.
    ASSERT_EQ(d->Models.size(), 1);
    // Worked case: after the "part base saved" road, Кухня holds Бок and Полка, so there are 2
    // rows and the header says "2". A saved header with the old one-row table would give 1 against
    // 2.
    EXPECT_EQ(d->Models[0].count.toInt(), rows);
    auto into = partBase(p);
    // Merging into an empty new group must bring in exactly the rows the load saw, neither more
    // nor fewer.
    into->NewGroup();
    ASSERT_NO_THROW(into->Merge(header, 1));
    EXPECT_EQ(into->table().RecordCount(), rows);
}

void prepareModels(Program &p)
{
    // The base is copied into place only if missing, opened, and given two new sections through
    // the view.
    CopyModelsBaseIfMissing(p.paths);
    OpenModelsBase(p.paths.ModelsBaseFile());
    ModelsBaseView view(p.paths);
    view.Load();
    for (const QString &name : {QStringLiteral("Кухни"), QStringLiteral("Спальни")}) view.AddSection(name);
    TmdlModelSectionList list;
    // The sections are read back after the view added them. The four models go to the first two
    // entries of this list, each with a one-part table image.
    LoadSections(list, ModelsRootStorage(), true);
    auto d = partBase(p);
    d->NewGroup();
    addPart(*d, {QStringLiteral("Бок"), 700, 500, 2});
    for (int i = 0; i < 2; ++i)
        for (int m = 0; m < 2; ++m)
            AddModelWithParts(p.paths, list[i], QStringLiteral("Модель %1-%2").arg(i).arg(m),
                              PartBaseDocument::PartsTableImage(d->table(), p.paths));
    // Closed so the save step, in its own process, opens the base again itself.
    CloseModelsBase();
}

// Every model of the base has its parts table, and every table of the
// catalog folder belongs to a model of the base or of the older catalog.
void modelsWhole(Program &p)
{
    // The check runs both ways: every model's table file exists, and every .dbf in the catalog
    // folder is named somewhere. Names are compared in lower case.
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
    // The older catalog's [Sections] keys each name an ini section "<key>_" whose values are table
    // names without extension. In writeCatalog, key "1" leads to [1_] 1=mdl0, giving mdl0.dbf, and
    // key "2" gives old9.dbf.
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
    // The ini is written in cp1251 with CRLF line ends.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toCp1251(QStringLiteral("[Sections]\r\n1=Прихожие\r\n2=Детские\r\n[1]\r\n1=Вешалка\r\n[1_]\r\n1=mdl0\r\n"
                                    "[2]\r\n1=Кроватка\r\n[2_]\r\n1=old9\r\n")));
    f.close();
    // The catalog's own model gets a real table copied from the group template, so old9.dbf is on
    // disk and modelsWhole finds it named by the catalog.
    CopyTableFile(p.paths.GroupTemplateFile(), ModelTablePath(p.paths, QStringLiteral("old9")));
}

// ---- the roads

struct Road
{
    // Each road's name is also the key the source walk at the end of this file checks its table
    // against.
    const char *name;
    std::function<void(Program &)> prepare;
    // Each save does its in-memory setup, calls arm, and only then makes the call the road is
    // about.
    std::function<void(Program &, const std::function<void()> &arm)> save;
    // Runs in the restarted Program, after the empty recovery report is checked.
    std::function<void(Program &)> check;
};

QList<Road> roads()
{
    // For roads whose only check is that the restart's recovery reports nothing.
    const auto none = [](Program &) {};
    // Leaves five 2800x2070 sheets and one off-cut on disk: the 5 that stockAndRecordAgree accepts
    // for "before".
    const auto stockSaved = [](Program &p) {
        addSheets(p, 2800, 2070, 5);
        p.stock->SaveSheets();
        addScrap(p, QStringLiteral("О-1"), 1000, 600);
        p.stock->SaveScraps();
    };
    return {
        {"acceptance saved with the standard sheets", stockSaved,
         [](Program &p, const std::function<void()> &arm) {
             // After the restart the stock must show either 5 sheets with no acceptance or 3 with
             // it.
             accept(p);
             arm();
             p.stock->SaveSheets();
         },
         stockAndRecordAgree},
        {"warehouse off-cuts saved", stockSaved,
         [](Program &p, const std::function<void()> &arm) {
             // A second off-cut added in memory; only SaveScraps runs after arm.
             addScrap(p, QStringLiteral("О-2"), 800, 500);
             arm();
             p.stock->SaveScraps();
         },
         none},
        {"\"Восстановить\" a state saved before an acceptance",
         [stockSaved](Program &p) {
             // State "утро" is saved with 5 sheets. The acceptance then takes two and is saved, so
             // the disk holds 3 sheets and a noted acceptance.
             stockSaved(p);
             WareHouseStates(p.paths).Save(QStringLiteral("утро"), QDateTime(kDay, QTime(9, 0)));
             accept(p);
             p.stock->SaveSheets();
             p.stock->SaveScraps();
         },
         [](Program &p, const std::function<void()> &arm) {
             WareHouseStates states(p.paths);
             arm();
             // Restoring state 1, the only one saved in prepare, brings back 5 sheets, so the
             // acceptance note must go with them. The question callback answers No and the second
             // callback returns no text.
             ASSERT_TRUE(RestoreWareHouseState(
                 *p.stock, states, 1, [](const QString &) { return StockAnswer::No; },
                 [] { return std::optional<QString>(); }));
         },
         stockAndRecordAgree},
        {"warehouse state saved", stockSaved,
         [](Program &p, const std::function<void()> &arm) {
             WareHouseStates states(p.paths);
             arm();
             // The state number, its files and its listing are all made inside this one call.
             states.Save(QStringLiteral("вечер"), QDateTime(kDay, QTime(18, 0)));
         },
         [](Program &p) {
             // A state is listed only whole, and whole it restores.
             WareHouseStates states(p.paths);
             // RestoreDamage returns an empty list when the state's sheet and scrap files are
             // sound, so each listed state must restore cleanly.
             for (const WareHouseState &s : states.List())
                 EXPECT_TRUE(
                     p.stock->RestoreDamage(states.SheetsFile(s.number), states.ScrapsFile(s.number)).isEmpty());
         }},
        {"warehouse state deleted",
         [stockSaved](Program &p) {
             stockSaved(p);
             WareHouseStates states(p.paths);
             // Two states, numbered 1 and 2 by the check below, so the delete of 1 runs beside a
             // state that must stay.
             states.Save(QStringLiteral("один"));
             states.Save(QStringLiteral("два"));
         },
         [](Program &p, const std::function<void()> &arm) {
             WareHouseStates states(p.paths);
             arm();
             states.Delete(1);
         },
         [](Program &p) {
             // A listed state without its sheets file fails, and so does a sheets file left with
             // no listing.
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
             // The remark is written into the states' own file of sections, so the road sweeps
             // that write alone.
             WareHouseStates(p.paths).SetRemark(1, QStringLiteral("итог"));
         },
         none},
        {"minimum sheets", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             // Material 7 with 4 sheets; the write goes through the settings file.
             SetMinSheets(*p.settings, 7, 4);
         },
         none},
        {"settings", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             // A plain ini write through the settings object, swept on its own.
             p.settings->Ini().WriteString(QStringLiteral("Remarks"), QStringLiteral("1"), QStringLiteral("Кромка"));
         },
         none},
        {"materials", none,
         [](Program &p, const std::function<void()> &arm) {
             // The materials service takes a UI object; the fake one answers for it here.
             test::FakeUi ui;
             MaterialsService materials(p.paths, *p.settings, ui, p.module.get());
             materials.OpenWorkingCopy();
             // The row goes into the types table in Temp. SaveWorkingCopy, after arm, is the step
             // that carries it to the program's table.
             Query::Exec(QStringLiteral("Insert into %1 Values(?, ?)").arg(Query::QuotePath(p.paths.TempTypesTable())),
                         {QStringLiteral("ДСП 16"), 7});
             arm();
             materials.SaveWorkingCopy();
             materials.CloseWorkingCopy();
         },
         none},
        {"edge banding", none,
         [](Program &p, const std::function<void()> &arm) {
             // With cached updates the appended row stays in the table object until ApplyUpdates,
             // so nothing reaches the file before arm.
             Table t;
             t.SetFile(p.paths.BordersTable());
             t.SetCachedUpdates(true);
             t.Open();
             QVariantList row;
             // One null per field with the first set to 3.0, so the row matches whatever field
             // count the borders table has.
             for (int i = 0; i < t.FieldCount(); ++i) row << QVariant();
             row[0] = 3.0;
             t.AppendRecord(row);
             arm();
             // Apply and commit run inside UpdateTables for this table's full path, so the file
             // changes only through that call.
             UpdateTables({t.FullPath()}, [&] {
                 t.ApplyUpdates();
                 t.CommitUpdates();
             });
         },
         none},
        {"part base saved",
         [](Program &p) {
             savePartBase(p, p.doc(QStringLiteral("Кухня.kdx")), {{"Бок", 700, 500, 2}});
         },
         [](Program &p, const std::function<void()> &arm) {
             auto d = partBase(p);
             // Loads Кухня (one part, "1"), adds Полка and sets "2", then saves back to the same
             // file with no path argument.
             d->LoadFromFile(p.doc(QStringLiteral("Кухня.kdx")));
             addPart(*d, {QStringLiteral("Полка"), 600, 300, 4});
             d->Models = {{QStringLiteral("Шкаф"), QStringLiteral("2")}};
             arm();
             d->SaveToFile();
         },
         [](Program &p) { partBaseReachable(p, p.doc(QStringLiteral("Кухня.kdx"))); }},
        {"untitled part base saved the first time", none,
         [](Program &p, const std::function<void()> &arm) {
             auto d = partBase(p);
             d->NewGroup();
             addPart(*d, {QStringLiteral("Бок"), 700, 500, 2});
             d->Models = {{QStringLiteral("Шкаф"), QStringLiteral("1")}};
             arm();
             d->SaveToFile(p.doc(QStringLiteral("Новая.kdx")));
         },
         [](Program &p) {
             // Saved, it is whole by every road; not saved, no table of it is there.
             if (PartBaseExists(p.doc(QStringLiteral("Новая.kdx"))))
                 partBaseReachable(p, p.doc(QStringLiteral("Новая.kdx")));
             else EXPECT_FALSE(QFileInfo::exists(p.doc(QStringLiteral("Новая.dbf"))));
         }},
        {"part base saved as over another",
         [](Program &p) {
             savePartBase(p, p.doc(QStringLiteral("Кухня.kdx")), {{"Бок", 700, 500, 2}});
             // Прихожая starts with two parts and "2"; the save gives it Кухня's rows plus two,
             // three parts and "3".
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
             // Кухня was only the source of the save-as and must come back untouched, one part
             // with "1". Прихожая must be either its old two-part self or the new three-part one.
             partBaseReachable(p, p.doc(QStringLiteral("Кухня.kdx")));
             partBaseReachable(p, p.doc(QStringLiteral("Прихожая.kdx")));
         }},
        {"part base merged",
         [](Program &p) {
             savePartBase(p, p.doc(QStringLiteral("Кухня.kdx")), {{"Бок", 700, 500, 2}});
             savePartBase(p, p.doc(QStringLiteral("Дети.kdx")), {{"Дверь", 2000, 400, 1}});
         },
         [](Program &p, const std::function<void()> &arm) {
             auto d = partBase(p);
             // Кухня is loaded before arm, so only the merge of Дети and the writes it makes are
             // swept.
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
             // No file is allowed, since a kill before it is made leaves none. A file that is
             // present must load fully.
             if (!QFileInfo::exists(path)) return;
             MapDocument doc;
             EXPECT_EQ(LoadMapsFromFile(path, doc), mlrLoaded);
         }},
        {"model added", prepareModels,
         [](Program &p, const std::function<void()> &arm) {
             OpenModelsBase(p.paths.ModelsBaseFile());
             TmdlModelSectionList list;
             // Read with false here, unlike the true of prepareModels and modelsWhole.
             LoadSections(list, ModelsRootStorage(), false);
             auto d = partBase(p);
             d->NewGroup();
             addPart(*d, {QStringLiteral("Фасад"), 716, 396, 2});
             // The parts image is built before arm, so the swept step is AddModelWithParts alone.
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
             // value(0) gives nullptr when the section has no models, so the assert stops the road
             // before arm instead of deleting nothing.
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
             // Deletes a whole section with its models; modelsWhole then demands that no table of
             // those models is left unnamed.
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
             // writeCatalog names two sections and prepareModels adds two, so a whole base of
             // either kind counts 2. Any other count means a part-built base.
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
             // Removing key "2" drops the section that names old9. After the restart, modelsWhole
             // needs old9.dbf gone together with it, or both still there.
             edit.Delete(QStringLiteral("2"));
             edit.Add(QStringLiteral("Офис"));
             arm();
             // Delete and Add only change the edit object; Save, after arm, writes them.
             edit.Save();
         },
         modelsWhole},
        {"part list exported", none,
         [](Program &p, const std::function<void()> &arm) {
             arm();
             // The export's only check is the restart's empty recovery report.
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
             // Exports the parts of mdl0, one of the tables prepareModels left in the catalog
             // folder.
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
             // The sheet is filled before arm; only Close runs after it.
             ExportPartBase(sheet, QStringLiteral("Кухня"), {}, {{QStringLiteral("Шифр"), QStringLiteral("NAME")}},
                            d->table());
             arm();
             sheet.Close();
         },
         none},
    };
}

// ---- the sweep

QList<test::KillRoad> killRoads()
{
    // Each Road becomes a KillRoad whose lambdas copy it and build their own Program on the given
    // home. The three steps therefore meet only through the folder on disk.
    QList<test::KillRoad> out;
    for (const Road &r : roads()) {
        test::KillRoad k;
        k.name = r.name;
        k.prepare = [r](const QString &home) {
            Program p(home);
            r.prepare(p);
        };
        k.save = [r](const QString &home, const std::function<void()> &arm) {
            Program p(home);
            r.save(p, arm);
        };
        // Started again: the start's recovery, the tables, then every road to the data.
        k.restart = [r](const QString &home) {
            Program p(home);
            EXPECT_TRUE(p.told.isEmpty()) << p.told.join('\n').toStdString();
            r.check(p);
        };
        // The working copies in "Temp\" are made again at every start.
        k.remade = [](const QString &relative) { return relative.startsWith(QLatin1String("program/Temp/")); };
        out << k;
    }
    return out;
}

// The DISABLED_ prefix keeps gtest from running it in an ordinary run. It hands RunKillChild the
// same list the sweep uses, so both sides find a road by the same name.
TEST(KillSweep, DISABLED_Child) { test::RunKillChild(killRoads()); }

TEST(KillSweep, EverySaveRoadOfTheDataRecoversFromAKillAtEachStep)
{
    // The roads are swept one after another, in the order roads() lists them.
    for (const test::KillRoad &road : killRoads()) test::SweepKills(road);
}

// The save roads found by walking the sources: every file of the program
// that writes a file whole, renames or removes one names the roads of a
// sweep that take it (these, or those of the report engine's and the
// in-memory tables' own sweeps, "report:" and "memdata:" before their names),
// or says why it saves nothing a kill could leave half-done. A new file that writes fails here until a sweep takes it.
TEST(KillSweep, EveryFileThatChangesTheDiskIsTakenByASweptRoad)
{
    // KV_SOURCE_DIR is defined by the build; the walk below reads the sources under it.
    const QString source = QStringLiteral(KV_SOURCE_DIR);
    struct Taken
    {
        const char *file;
        QStringList roads;   // "report:" before a road of the report engine's sweep
        const char *why;     // when it is no save road: why a kill leaves nothing half-done
    };
    // Each file path is relative to the source folder and compared exactly with the paths the walk
    // finds.
    const QList<Taken> table = {
        // The mechanisms every road goes through.
        {"platform/savefile.cpp", {"settings", "map file"}, nullptr},
        {"platform/filejournal.cpp", {"acceptance saved with the standard sheets", "part base saved"}, nullptr},
        {"platform/ini.cpp", {"settings", "warehouse state remark changed"}, nullptr},
        {"platform/db/dbffile.cpp", {"warehouse off-cuts saved", "materials"}, nullptr},
        {"platform/db/copytable.cpp", {"materials", "part base exported to a spreadsheet"}, nullptr},
        {"platform/db/tablestore.cpp", {"edge banding"}, nullptr},
        {"platform/storage.cpp", {"model added", "models catalog imported"}, nullptr},
        {"platform/spreadsheet.cpp", {"part base exported to a spreadsheet"}, nullptr},
        {"data/recovery.cpp", {"acceptance saved with the standard sheets"}, nullptr},
        // The roads.
        {"data/datamodule.cpp", {"acceptance saved with the standard sheets", "warehouse off-cuts saved"}, nullptr},
        {"data/stock/stock.cpp",
         {"\"Восстановить\" a state saved before an acceptance", "acceptance saved with the standard sheets"},
         nullptr},
        {"data/stock/filereplace.cpp", {"\"Восстановить\" a state saved before an acceptance"}, nullptr},
        {"data/stock/whstates.cpp",
         {"warehouse state saved", "warehouse state deleted", "\"Восстановить\" a state saved before an acceptance"},
         nullptr},
        {"data/settings.cpp", {"settings"}, nullptr},
        {"data/matoptions.cpp", {"settings"}, nullptr},
        {"data/materials/materials.cpp", {"materials"}, nullptr},
        {"data/imports/partlists.cpp", {"part list exported"}, nullptr},
        {"data/maps/mapfiles.cpp", {"map file", "maps exported to an INI file"}, nullptr},
        {"data/partbase/pairsave.cpp",
         {"part base saved", "part base saved as over another", "untitled part base saved the first time",
          "part base merged"},
         nullptr},
        {"data/partbase/partbasedoc.cpp", {"part base saved", "part base merged"}, nullptr},
        {"data/models/modelbase.cpp", {"model added", "models catalog imported"}, nullptr},
        {"data/models/modelfiles.cpp", {"model added", "model exported", "older catalog's sections saved"}, nullptr},
        {"data/models/modelsview.cpp", {"model deleted", "models section deleted"}, nullptr},
        {"memdata/memdata.cpp", {"memdata:in-memory table saved"}, nullptr},
        {"report/model/template.cpp", {"report:report template saved"}, nullptr},
        {"report/building/report.cpp", {"report:HTML export with pictures", "report:text export"}, nullptr},
        {"report/output/printer.cpp", {"report:PDF file of the virtual printer"}, nullptr},
        // No save: what a kill leaves there is made again or removed at the next start.
        {"app/stock/warehouse.cpp", {}, "removes the working copies in \"Temp\", made again at every start"},
        {"app/stock/minsheets.cpp", {}, "removes its scratch table in \"Temp\", cleared at the start"},
        {"app/partbase/groupprint.cpp", {}, "removes its print copy in \"Temp\", cleared at the start"},
        {"app/cutting/raskroyjob.cpp", {}, "removes the per-job options file, made again for every job"},
        {"app/cutting/raskroyoptions.cpp", {}, "removes the per-job options file before it is made again"},
        {"app/models/imports.cpp", {}, "removes a file of \"AutoRun\" once imported; a kill before imports it again"},
        {"controls/instance.cpp", {}, "removes its probe, a leftover the start removes"},
    };
    // The names of this file's roads, which the unprefixed entries of the table must match
    // exactly.
    QStringList dataRoads;
    for (const Road &r : roads()) dataRoads << QString::fromUtf8(r.name);
    // The sweeps of the other libraries, by the text of their roads' names.
    const auto sweepText = [&](const QString &library) {
        // A missing file gives empty text, so every road with that library's prefix then fails its
        // check.
        QFile f(source + QLatin1Char('/') + library + QStringLiteral("/tests/killsweep_test.cpp"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QMap<QString, QString> others{{QStringLiteral("report"), sweepText(QStringLiteral("report"))},
                                        {QStringLiteral("memdata"), sweepText(QStringLiteral("memdata"))}};
    QMap<QString, const Taken *> byFile;
    // Every entry needs roads or a reason. A file listed twice keeps only its last entry in
    // byFile.
    for (const Taken &t : table) {
        byFile[QString::fromLatin1(t.file)] = &t;
        EXPECT_TRUE(!t.roads.isEmpty() || t.why) << t.file;
        for (const QString &r : t.roads) {
            const qsizetype colon = r.indexOf(QLatin1Char(':'));
            // Worked case: "report:text export" has the known prefix "report", so the report
            // sweep's source must hold "\"text export\"" with its quotes. A name with no colon, or
            // with an unknown prefix, must be one of this file's roads.
            if (colon > 0 && others.contains(r.left(colon)))
                EXPECT_TRUE(others[r.left(colon)].contains(QLatin1Char('"') + r.mid(colon + 1) + QLatin1Char('"')))
                    << r.toStdString();
            else EXPECT_TRUE(dataRoads.contains(r)) << "no road \"" << r.toStdString() << "\" for " << t.file;
        }
    }
    // What changes the disk: the save road's own calls, and every rename and removal.
    const QRegularExpression changes(QStringLiteral(
        R"(\b(SaveFileAtomically|SaveFileBeside|SaveFileStream|writeFileAtomically|copyFileAtomically|WriteTableFile|)"
        R"(DeleteTableFile|RenameTableFile|SaveFilesTogether|WriteFilesTogether|SavePair|ChangeModelsBase|)"
        R"(QFile::rename|QFile::remove|std::rename|unlink|removeRecursively)\b)"));
    QStringList found;
    QDirIterator it(source, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(source).relativeFilePath(path);
        // Skips build output, tests, test support, tools, bench, fuzz and dot folders, so this
        // file and the kill sweep itself are not walked.
        if (rel.startsWith(QLatin1String("build")) || rel.contains(QLatin1String("/tests/"))
            || rel.contains(QLatin1String("/testsupport/")) || rel.contains(QLatin1String("/tools/"))
            || rel.startsWith(QLatin1String("bench/")) || rel.startsWith(QLatin1String("fuzz/"))
            || rel.startsWith(QLatin1String(".")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Any whole-word occurrence of one of these names anywhere in the file's text counts as
        // changing the disk.
        if (changes.match(QString::fromUtf8(f.readAll())).hasMatch()) found << rel;
    }
    // An empty result means the walk saw no sources, and the loops below would then pass without
    // checking anything.
    ASSERT_FALSE(found.isEmpty());
    // One direction: each file found changing the disk must have an entry.
    for (const QString &rel : found)
        EXPECT_TRUE(byFile.contains(rel)) << rel.toStdString() << " changes the disk and no sweep takes it";
    // The other direction: each entry must still match, so an entry outlives its file's last write
    // only until this fails.
    for (auto i = byFile.cbegin(); i != byFile.cend(); ++i)
        EXPECT_TRUE(found.contains(i.key())) << i.key().toStdString() << " no longer changes the disk";
}

}   // namespace
