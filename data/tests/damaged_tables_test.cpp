// Every table the program opens, damaged in every shape anyone can give it:
// the road that opens it says which file and why, in the program's own
// words, and leaves the file byte for byte; nothing is opened short.
#include "data/imports/partlists.h"
#include "data/materials/borders.h"
#include "data/materials/materials.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/partbase/partbasedoc.h"
#include "data/stock/minsheets.h"
#include "data/stock/stock.h"
#include "data/tests/programfolder.h"
#include "data/testsupport/stockfiles.h"
#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/testsupport/errors.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace kv;

namespace {

QByteArray bytesOf(const QString &file)
{
    QFile in(file);
    return QFileInfo(file).isFile() && in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A table of the template's layout with these rows.
QByteArray tableOf(const QString &templateFile, const QList<QVariantList> &rows)
{
    DbfFile t = DbfFile::read(templateFile);
    t.rows.clear();
    for (const QVariantList &r : rows) t.rows << DbfRow{false, r};
    return t.serialize(QDate(2024, 3, 5));
}

class DamagedTables : public ProgramFolderTest
{
protected:
    struct Road
    {
        const char *what;
        QString file;        // the table the road opens
        QByteArray good;     // its good bytes (two records or more)
        QByteArray other;    // another table's file (empty: the road holds no kind)
        std::function<void()> open;
        const char *number;   // a number field of the table
        const char *code;     // the field that holds a record's code
        // Its records are named by their code (materials, edge banding):
        // one without a code names nothing. In the others a blank code
        // reads as none.
        bool namedByCode = false;
        // Cut, zeroed, short and end-marked shapes too (the stock's start
        // opens some of them short on purpose, and has its own test).
        bool structure = true;
        // What a save after the refusal must not write over the file.
        std::function<void()> save = {};
    };

    QString pattern(const char *name) const { return Paths::FileIn(paths->PatternFolder(), QString::fromLatin1(name)); }

    std::vector<Road> roads()
    {
        const QByteArray materials = tableOf(pattern("Types.dbf"), {{QStringLiteral("ЛДСП Бук"), 1}, {QStringLiteral("МДФ"), 2}});
        const QByteArray borders =
            tableOf(pattern("Borders.dbf"), {{1, QStringLiteral("ПВХ 2"), 255.0, 20.0}, {2, QStringLiteral("ПВХ 0,4"), 0.0, 5.0}});
        const QByteArray parts = tableOf(pattern("Group.dbf"), {{QStringLiteral("Бок"), 720, 560, 2, 0, 1, 0, 0, 0, 1},
                                                                {QStringLiteral("Полка"), 564, 540, 3, 0, 0, 0, 1, 0, 1}});
        const QByteArray sheets =
            tableOf(pattern("Sheets.dbf"), {{2750.0, 1830.0, 5.0, 1.0}, {2800.0, 2070.0, 3.0, 1.0}});
        const QByteArray scraps =
            tableOf(pattern("Scraps.dbf"), {{QStringLiteral("О-1"), 900.0, 400.0, 1.0, 1.0, QDate(2024, 3, 1)},
                                            {QString(), 600.0, 300.0, 2.0, 1.0, QDate(2024, 3, 2)}});
        const QString model = ModelTablePath(*paths, QStringLiteral("mdl1"));
        const QString baseTable = paths->GroupsFolder() + QStringLiteral("Кухня.dbf");
        const QString header = paths->GroupsFolder() + QStringLiteral("Кухня.kdx");
        PartBaseDocument::WriteHeader(header, QFileInfo(baseTable).fileName(), {});
        const QString listTable = paths->DetalsFolder() + QStringLiteral("Шкаф.dbf");
        const QString list = paths->DetalsFolder() + QStringLiteral("Шкаф.det");
        {
            TIniFile det(list);
            det.WriteString(QStringLiteral("Header"), QStringLiteral("FName"), QFileInfo(listTable).fileName());
            det.WriteInteger(QStringLiteral("Header"), QStringLiteral("VersionLo"), 1);
        }
        const QString exported = paths->ExportFolder() + QStringLiteral("Шкаф.ini");
        const QString stateSheets = paths->WarehouseFolder() + QStringLiteral("1.wh");
        const QString stateScraps = paths->WarehouseFolder() + QStringLiteral("1_.wh");
        EXPECT_TRUE(test::PutBack(stateScraps, scraps));
        auto fromModels = [this] {
            TmdlModelSectionList list;
            TmdlModelInfo &m = list.Add().Models.Add();
            m.Name = QStringLiteral("Шкаф");
            m.Quantity = 2;
            m.PartsTable = QStringLiteral("mdl1");
            QStringList names, counts;
            PartsFromModels(*paths, list, names, counts);
        };
        const auto live = [this](bool scraps) { return scraps ? paths->ScrapsTable() : paths->SheetsTable(); };
        return {
            {"materials: the lists", paths->OwnMaterialsTable(), materials, borders,
             [this] { (void)materialsService().MaterialItems(true); }, "CODE", "CODE", true},
            {"materials: the window", paths->OwnMaterialsTable(), materials, borders,
             [this] { materialsService().OpenWorkingCopy(); }, "CODE", "CODE", true, true,
             [this] { materialsService().SaveWorkingCopy(); }},
            {"materials: the minimum of standard sheets", paths->OwnMaterialsTable(), materials, borders,
             [this] { (void)MakeMinSheetsTable(*paths, materialsService(), *settings); }, "CODE", "CODE", true},
            {"edge banding: the lists", paths->BordersTable(), borders, materials,
             [this] { BordersService(*paths, *settings).LoadBorders(); }, "PRIPUSK", "CODE", true},
            {"edge banding: the list of codes and names", paths->BordersTable(), borders, materials,
             [this] { (void)BordersService(*paths, *settings).GetBordersList(); }, "COLOR", "CODE", true},
            {"model parts: a part base made of models", model, parts, borders, fromModels, "MANY", "MATERIAL"},
            {"model parts: the model opened", model, parts, borders,
             [this] {
                 PartBaseDocument(*paths, settings.get()).OpenModel(QStringLiteral("Шкаф"), QStringLiteral("mdl1"));
             },
             "LENGTH", "MATERIAL"},
            {"model parts: exported to an INI file", model, parts, borders,
             [model, exported] {
                 try {
                     ExportModelParts(model, exported, {});
                 } catch (const Error &) {
                     // Refused whole: no file half written.
                     EXPECT_FALSE(QFileInfo::exists(exported));
                     throw;
                 }
             },
             "WIDTH", "MATERIAL"},
            {"part base: its file opened", baseTable, parts, borders,
             [this, header] { PartBaseDocument(*paths, settings.get()).LoadFromFile(header); }, "MANY", "LBORDER"},
            {"part base: merged into another", baseTable, parts, borders,
             [this, header, parts] {
                 const QString ownTable = paths->GroupsFolder() + QStringLiteral("Своя.dbf");
                 const QString ownHeader = paths->GroupsFolder() + QStringLiteral("Своя.kdx");
                 QFile f(ownTable);
                 if (!f.open(QIODevice::WriteOnly) || f.write(parts) != parts.size())
                     throw Error(QStringLiteral("no own base"));
                 f.close();
                 PartBaseDocument::WriteHeader(ownHeader, QFileInfo(ownTable).fileName(), {});
                 PartBaseDocument own(*paths, settings.get());
                 own.LoadFromFile(ownHeader);
                 try {
                     own.Merge(header, 1);
                 } catch (const Error &) {
                     // Refused whole: the own base keeps every part.
                     EXPECT_EQ(bytesOf(ownTable), parts);
                     EXPECT_EQ(own.table().RecordCount(), 2);
                     throw;
                 }
             },
             "MANY", "MATERIAL"},
            {"part list of version 2.x imported",
             listTable,
             parts,
             {},
             [list] { (void)ReadDetTable(ReadDetHeader(list), 1, 0); },
             "LENGTH",
             "TBORDER"},
            {"stock: standard sheets at the start", live(false), sheets, scraps, [this] { module->OpenSheetsCopy(); },
             "MANY", "CODE", false, false, [this] { module->SaveSheets(); }},
            {"stock: off-cuts at the start", live(true), scraps, sheets, [this] { module->OpenScrapsCopy(); }, "WIDTH",
             "CODE", false, false, [this] { module->SaveScraps(); }},
            {"stock: a saved state restored", stateSheets, sheets, scraps,
             [this, stateSheets, stateScraps] {
                 StockService(*module, *settings).RestoreFrom(stateSheets, stateScraps);
             },
             "LENGTH", "CODE", false, false},
        };
    }

    MaterialsService &materialsService()
    {
        if (!m_materials) m_materials = std::make_unique<MaterialsService>(*paths, *settings, ui, module.get());
        return *m_materials;
    }

private:
    std::unique_ptr<MaterialsService> m_materials;
};

// Header counts short and long, cut, zeroed or garbled records, an end mark
// inside them, no table at all, a folder in its place, another table's file:
// refused with the file and the reason, the file as it was, and the same
// road with the good file opens it whole.
TEST_F(DamagedTables, EveryRoadRefusesEveryDamagedShapeAndKeepsTheFile)
{
    for (const Road &road : roads()) {
        if (!road.structure) continue;
        for (const test::StockFileShape &shape : test::AnyTableShapes()) {
            SCOPED_TRACE(std::string(road.what) + ", " + shape.what);
            ASSERT_TRUE(test::PutShape(shape, road.file, road.good, road.other));
            const QByteArray damaged = bytesOf(road.file);
            TableStore::clearRegistry();
            const QString told = QString::fromStdString(test::ErrorOf(road.open));
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(road.file))) << told.toStdString();
            EXPECT_TRUE(told.contains(QString::fromUtf8(shape.reasonSheets))) << told.toStdString();
            EXPECT_TRUE(test::InOwnWords(told)) << told.toStdString();
            EXPECT_EQ(QFileInfo(road.file).isDir(), shape.folder);
            EXPECT_EQ(bytesOf(road.file), damaged);
            // A road opened on nothing saves nothing over the file.
            if (road.save) {
                EXPECT_THROW(road.save(), Error);
                EXPECT_EQ(bytesOf(road.file), damaged);
            }
        }
        if (!road.other.isEmpty()) {
            // Another table's file in its place: no table of its kind.
            SCOPED_TRACE(std::string(road.what) + ", the other table's file");
            ASSERT_TRUE(test::PutBack(road.file, road.other));
            TableStore::clearRegistry();
            const QString told = QString::fromStdString(test::ErrorOf(road.open));
            EXPECT_TRUE(told.contains(QStringLiteral("\"%1\" не является таблицей ").arg(QDir::toNativeSeparators(road.file))))
                << told.toStdString();
            EXPECT_TRUE(test::InOwnWords(told)) << told.toStdString();
            EXPECT_EQ(bytesOf(road.file), road.other);
        }
        ASSERT_TRUE(test::PutBack(road.file, road.good));
        TableStore::clearRegistry();
        EXPECT_NO_THROW(road.open()) << road.what;
        EXPECT_EQ(bytesOf(road.file), road.good) << road.what;
    }
}

// A record whose field holds no value ("xx", "5O1", "3,2", a code "2x9"),
// or a code left blank in a table whose records are named by their code: the
// stock's check at every road of every table. Refused with the file the user
// knows, the record and the field; the file byte for byte, nothing saved
// over it. A blank code elsewhere (a part's material, a sheet's) reads as none.
TEST_F(DamagedTables, EveryRoadHoldsEveryRecordToTheStocksValues)
{
    for (const Road &road : roads()) {
        for (const test::ValueShape &shape : test::ValueShapes()) {
            SCOPED_TRACE(std::string(road.what) + ", " + shape.what);
            const QString field = QString::fromLatin1(shape.inCode ? road.code : road.number);
            const QByteArray damaged = test::WithFieldText(road.good, field, 1, shape.text);
            ASSERT_TRUE(test::PutBack(road.file, damaged));
            TableStore::clearRegistry();
            if (shape.text.isEmpty() && !road.namedByCode) {
                EXPECT_NO_THROW(road.open());
                EXPECT_EQ(bytesOf(road.file), damaged);
                continue;
            }
            const QString told = QString::fromStdString(test::ErrorOf(road.open));
            const QString reason = QStringLiteral("Таблица \"%1\" повреждена: %2.")
                                       .arg(QDir::toNativeSeparators(road.file), test::ValueReason(shape, field));
            EXPECT_TRUE(told.contains(reason)) << told.toStdString() << "\n" << reason.toStdString();
            EXPECT_TRUE(test::InOwnWords(told)) << told.toStdString();
            EXPECT_EQ(bytesOf(road.file), damaged);
            if (road.save) {
                EXPECT_THROW(road.save(), Error);
                EXPECT_EQ(bytesOf(road.file), damaged);
            }
        }
        ASSERT_TRUE(test::PutBack(road.file, road.good));
        TableStore::clearRegistry();
        EXPECT_NO_THROW(road.open()) << road.what;
    }
}

// The stock tables opened short on purpose (the start keeps the records it
// can and the file beside itself) are the only tables opened short: a
// statement on the live file still refuses it.
TEST_F(DamagedTables, AStockTableOpenedShortIsNoOpenTableForAStatement)
{
    const QByteArray good = tableOf(pattern("Sheets.dbf"), {{2750.0, 1830.0, 5.0, 1.0}, {2800.0, 2070.0, 3.0, 1.0}});
    const QString live = paths->SheetsTable();
    ASSERT_TRUE(test::PutShape(test::StockFileShapeNamed("a count short of the records"), live, good, {}));
    TableStore::clearRegistry();
    module->OpenSheetsCopy();
    EXPECT_EQ(module->tblSheets->RecordCount(), 1);
    EXPECT_FALSE(module->TakeNotice(false).isEmpty());
    Table t;
    t.SetFile(live);
    EXPECT_THROW(t.Open(), Error);
}

}   // namespace
