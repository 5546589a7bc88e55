// Every table the program opens, damaged in every shape anyone can give it:
// the road that opens it says which file and why, in the program's own
// words, and leaves the file byte for byte; nothing is opened short.
#include "data/materials/borders.h"
#include "data/materials/materials.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/partbase/partbasedoc.h"
#include "data/tests/programfolder.h"
#include "data/testsupport/stockfiles.h"
#include "platform/db/dbffile.h"
#include "platform/db/table.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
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
        QByteArray other;    // another table's file
        std::function<void()> open;
    };

    QString pattern(const char *name) const { return Paths::FileIn(paths->PatternFolder(), QString::fromLatin1(name)); }

    std::vector<Road> roads()
    {
        const QByteArray materials = tableOf(pattern("Types.dbf"), {{QStringLiteral("ЛДСП Бук"), 1}, {QStringLiteral("МДФ"), 2}});
        const QByteArray borders =
            tableOf(pattern("Borders.dbf"), {{1, QStringLiteral("ПВХ 2"), 255.0, 20.0}, {2, QStringLiteral("ПВХ 0,4"), 0.0, 5.0}});
        const QByteArray parts = tableOf(pattern("Group.dbf"), {{QStringLiteral("Бок"), 720, 560, 2, 0, 1, 0, 0, 0, 1},
                                                                {QStringLiteral("Полка"), 564, 540, 3, 0, 0, 0, 1, 0, 1}});
        const QString model = ModelTablePath(*paths, QStringLiteral("mdl1"));
        const QString baseTable = paths->GroupsFolder() + QStringLiteral("Кухня.dbf");
        const QString header = paths->GroupsFolder() + QStringLiteral("Кухня.kdx");
        PartBaseDocument::WriteHeader(header, QFileInfo(baseTable).fileName(), {});
        auto fromModels = [this] {
            TmdlModelSectionList list;
            TmdlModelInfo &m = list.Add().Models.Add();
            m.Name = QStringLiteral("Шкаф");
            m.Quantity = 2;
            m.PartsTable = QStringLiteral("mdl1");
            QStringList names, counts;
            PartsFromModels(*paths, list, names, counts);
        };
        return {
            {"materials: the lists", paths->OwnMaterialsTable(), materials, borders,
             [this] { (void)materialsService().MaterialItems(true); }},
            {"materials: the window", paths->OwnMaterialsTable(), materials, borders,
             [this] { materialsService().OpenWorkingCopy(); }},
            {"edge banding: the lists", paths->BordersTable(), borders, materials,
             [this] { BordersService(*paths, *settings).LoadBorders(); }},
            {"model parts: a part base made of models", model, parts, borders, fromModels},
            {"model parts: the model opened", model, parts, borders,
             [this] { PartBaseDocument(*paths, settings.get()).OpenModel(QStringLiteral("Шкаф"), QStringLiteral("mdl1")); }},
            {"part base: its file opened", baseTable, parts, borders,
             [this, header] { PartBaseDocument(*paths, settings.get()).LoadFromFile(header); }},
            {"part base: merged into another", baseTable, parts, borders,
             [this, header, parts] {
                 const QString ownTable = paths->GroupsFolder() + QStringLiteral("Своя.dbf");
                 const QString ownHeader = paths->GroupsFolder() + QStringLiteral("Своя.kdx");
                 QFile f(ownTable);
                 if (!f.open(QIODevice::WriteOnly) || f.write(parts) != parts.size()) throw Error(QStringLiteral("no own base"));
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
             }},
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
// refused with the
// file and the reason, the file as it was, and the same road with the good
// file opens it whole.
TEST_F(DamagedTables, EveryRoadRefusesEveryDamagedShapeAndKeepsTheFile)
{
    for (const Road &road : roads()) {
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
            // The materials window opened on nothing saves nothing over the base.
            if (QString::fromLatin1(road.what).contains(QLatin1String("window"))) {
                EXPECT_THROW(materialsService().SaveWorkingCopy(), Error);
                EXPECT_EQ(bytesOf(road.file), damaged);
            }
        }
        {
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
