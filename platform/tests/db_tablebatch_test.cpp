// Row after row as one write per file: statements and cursors inside
// UpdateTables reach the file once, a failing statement takes back only its
// own rows, and a failure of the whole leaves the file as it was.
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablebatch.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/testsupport/scoped.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kv;

namespace {

const QList<DbfField> kTypes = {{"MATERIAL", 'C', 35, 0}, {"CODE", 'N', 6, 0}};

class TableBatch : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name = QStringLiteral("Types.dbf")) const { return dir.filePath(name); }
    QString q(const QString &name = QStringLiteral("Types.dbf")) const { return Query::QuotePath(path(name)); }
    void make(const QList<QVariantList> &rows, const QString &name = QStringLiteral("Types.dbf"),
              const QList<DbfField> &fields = kTypes)
    {
        DbfFile t;
        t.fields = fields;
        for (const QVariantList &r : rows) t.rows << DbfRow{false, r};
        t.write(path(name));
        TableStore::clearRegistry();
    }
    QByteArray bytes(const QString &name = QStringLiteral("Types.dbf")) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The rows on disk, read afresh, as "name:code".
    QStringList onDisk(const QString &name = QStringLiteral("Types.dbf")) const
    {
        QStringList out;
        for (const DbfRow &r : DbfFile::read(path(name)).rows)
            if (!r.deleted) out << r.values[0].toString() + QLatin1Char(':') + QString::number(r.values[1].toInt());
        return out;
    }
    QStringList inStore(const QString &name = QStringLiteral("Types.dbf")) const
    {
        QStringList out;
        auto s = TableStore::get(path(name));
        for (int i = 0; i < s->count(); ++i)
            out << s->valuesAt(i)[0].toString() + QLatin1Char(':') + QString::number(s->valuesAt(i)[1].toInt());
        return out;
    }
    QString insert() const { return QStringLiteral("Insert into %1 Values(?, ?)").arg(q()); }
};

// Counts the writes that reach a file (each is a whole atomic rewrite or a
// record written in place), and fails the n-th when asked to.
struct WriteCounter
{
    QString target;
    int writes = 0;
    int failAt = 0;
    int operator()(const QString &p)
    {
        if (QFileInfo(p).fileName() != QFileInfo(target).fileName()) return 0;
        return ++writes == failAt ? EIO : 0;
    }
};

TEST_F(TableBatch, RowAfterRowReachesTheFileOnce)
{
    make({{"Дуб", 1}});
    WriteCounter count{path()};
    {
        const auto hook = test::ScopedHook(&SetWriteErrorHook, [&](const QString &p) { return count(p); });
        UpdateTables({path()}, [&] {
            for (int i = 2; i <= 200; ++i) Query::Exec(insert(), {QStringLiteral("Бук %1").arg(i), i});
            // A cursor on the same table joins the batch, and sees its rows.
            Table t;
            t.SetFile(path());
            t.Open();
            EXPECT_EQ(t.RecordCount(), 200);
            t.Append();
            t.FieldByName(QStringLiteral("Material"))->SetAsString(QStringLiteral("Ясень"));
            t.FieldByName(QStringLiteral("Code"))->SetAsInteger(201);
            t.Post();
            Query::Exec(QStringLiteral("Update %1 a Set a.\"Code\"=a.\"Code\"+1000 Where a.\"Code\"=1").arg(q()));
        });
    }
    EXPECT_EQ(count.writes, 1);
    const QStringList rows = onDisk();
    ASSERT_EQ(rows.size(), 201);
    EXPECT_EQ(rows.first(), QStringLiteral("Дуб:1001"));
    EXPECT_EQ(rows.last(), QStringLiteral("Ясень:201"));
}

// Code 1000000 does not fit N(6): that statement fails and is taken back
// alone, whether it failed on its first row or after some rows of its own.
TEST_F(TableBatch, AFailingStatementInsideTakesBackOnlyItsOwnRows)
{
    make({{"А", 10}, {"Б", 20}, {"В", 1000000}}, QStringLiteral("Src.dbf"),
         {{"MATERIAL", 'C', 35, 0}, {"CODE", 'N', 10, 0}});
    make({{"Дуб", 1}, {"Бук", 2}});
    QStringList failures;
    UpdateTables({path()}, [&] {
        Query::Exec(insert(), {QStringLiteral("Клён"), 3});
        Query::Exec(QStringLiteral("Delete from %1 a Where a.\"Code\"=1").arg(q()));
        const struct { const char *what; std::function<void()> run; } failing[] = {
            {"value that does not fit", [&] { Query::Exec(insert(), {QStringLiteral("Липа"), 1000000}); }},
            {"third row of an insert-select",
             [&] { Query::Exec(QStringLiteral("Insert into %1\r\nSelect * from %2").arg(q(), q(QStringLiteral("Src.dbf")))); }},
            {"update of every row, one too large",
             [&] { Query::Exec(QStringLiteral("Update %1 a Set a.\"Code\"=a.\"Code\"*400000").arg(q())); }},
        };
        for (const auto &f : failing) {
            try {
                f.run();
                ADD_FAILURE() << f.what << ": no failure";
            } catch (const Error &) {
                failures << QString::fromLatin1(f.what);
            }
            EXPECT_EQ(inStore(), QStringList({"Бук:2", "Клён:3"})) << f.what;
        }
        Query::Exec(insert(), {QStringLiteral("Ольха"), 4});
    });
    EXPECT_EQ(failures.size(), 3);
    EXPECT_EQ(onDisk(), QStringList({"Бук:2", "Клён:3", "Ольха:4"}));
}

TEST_F(TableBatch, AThrowOrAFailedWriteLeavesTheFileAndTheRowsAsTheyWere)
{
    make({{"Дуб", 1}, {"Бук", 2}});
    const QByteArray before = bytes();
    const QStringList rows = inStore();
    EXPECT_THROW(UpdateTables({path()},
                              [&] {
                                  for (int i = 3; i < 50; ++i) Query::Exec(insert(), {QStringLiteral("Клён"), i});
                                  Query::Exec(QStringLiteral("Delete from %1").arg(q()));
                                  throw Error(QStringLiteral("отказ"));
                              }),
                 Error);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(inStore(), rows);

    WriteCounter failing{path(), 0, 1};
    {
        const auto hook = test::ScopedHook(&SetWriteErrorHook, [&](const QString &p) { return failing(p); });
        EXPECT_THROW(UpdateTables({path()},
                                  [&] {
                                      for (int i = 3; i < 50; ++i) Query::Exec(insert(), {QStringLiteral("Клён"), i});
                                  }),
                     Error);
    }
    EXPECT_EQ(failing.writes, 1);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(inStore(), rows);
    // The table works on afterwards, one write a change again.
    Query::Exec(insert(), {QStringLiteral("Ольха"), 3});
    EXPECT_EQ(onDisk(), QStringList({"Дуб:1", "Бук:2", "Ольха:3"}));
}

// Two tables: each reaches its file once; a table whose write fails goes
// back, one written before it stays written (each file old or new, whole).
TEST_F(TableBatch, EachTableOfABatchIsWrittenOnceAndWhole)
{
    make({{"Дуб", 1}});
    make({{"Лист", 1}}, QStringLiteral("Other.dbf"));
    const QByteArray otherBefore = bytes(QStringLiteral("Other.dbf"));
    WriteCounter first{path()}, second{path(QStringLiteral("Other.dbf")), 0, 1};
    auto run = [&] {
        UpdateTables({path(), path(QStringLiteral("Other.dbf"))}, [&] {
            for (int i = 2; i < 20; ++i) {
                Query::Exec(insert(), {QStringLiteral("Бук"), i});
                Query::Exec(QStringLiteral("Insert into %1 Values(?, ?)").arg(q(QStringLiteral("Other.dbf"))),
                            {QStringLiteral("Лист"), i});
            }
        });
    };
    {
        const auto hook =
            test::ScopedHook(&SetWriteErrorHook, [&](const QString &p) { return first(p) | second(p); });
        EXPECT_THROW(run(), Error);
    }
    EXPECT_EQ(first.writes, 1);
    EXPECT_EQ(onDisk().size(), 19);
    EXPECT_EQ(bytes(QStringLiteral("Other.dbf")), otherBefore);
    EXPECT_EQ(inStore(QStringLiteral("Other.dbf")), QStringList({"Лист:1"}));
}

// Nested batches in the store itself: an inner rollback puts back removed,
// edited and appended rows at their places and keeps the outer changes.
TEST_F(TableBatch, AnInnerRollbackRestoresItsOwnChangesInPlace)
{
    make({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
    auto s = TableStore::get(path());
    s->beginBatch();
    s->remove(0);                       // outer: B C D
    s->beginBatch();
    s->update(1, {QStringLiteral("X"), 9});   // B X D
    s->remove(0);                             // X D
    s->append({QStringLiteral("E"), 5});      // X D E
    s->remove(1);                             // X E
    s->update(0, {QStringLiteral("Y"), 8});   // Y E
    s->rollbackBatch();
    EXPECT_EQ(inStore(), QStringList({"B:2", "C:3", "D:4"}));
    s->beginBatch();
    s->append({QStringLiteral("F"), 6});
    s->commitBatch();                   // joins the outer level
    s->beginBatch();
    s->remove(0);
    s->rollbackBatch();
    // A statement's deletions leave together, and come back together.
    s->beginBatch();
    s->removeLater(3);
    s->removeLater(0);
    s->removeLater(3);
    EXPECT_EQ(inStore(), QStringList({"B:2", "C:3", "D:4", "F:6"}));
    s->removeMarked();
    EXPECT_EQ(inStore(), QStringList({"C:3", "D:4"}));
    s->rollbackBatch();
    EXPECT_EQ(inStore(), QStringList({"B:2", "C:3", "D:4", "F:6"}));
    s->commitBatch();
    EXPECT_EQ(onDisk(), QStringList({"B:2", "C:3", "D:4", "F:6"}));
    // A delete of most rows of a table leaves the others in their order.
    Query::Exec(QStringLiteral("Delete from %1 a Where a.\"Code\"<>3").arg(q()));
    EXPECT_EQ(onDisk(), QStringList({"C:3"}));
}

} // namespace
