// One file is one file by whatever path: the home of the rule and the
// decisions of the platform that rest on it (a settings file and a table
// held once, a table copied onto itself), each fed every spelling of one file.
#include "platform/samefile.h"

#include "platform/db/copytable.h"
#include "platform/db/dbffile.h"
#include "platform/db/tablestore.h"
#include "platform/ini.h"
#include "platform/testsupport/spellings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace kv;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class SameFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("real/sub")));
        file = root + QStringLiteral("/real/sub/Base.kdx");
        writeFile(file, "[Header]\r\nFName=Base.dbf\r\n");
    }
    QTemporaryDir dir;
    QString root, file;
};

TEST_F(SameFileTest, EverySpellingOfOneFileOrFolderIsTheSame)
{
    const struct { const char *what; QString path; } cases[] = {
        {"a file", file},
        {"a folder", root + QStringLiteral("/real/sub")},
        {"a file not yet made, in a folder that is", root + QStringLiteral("/real/sub/New.kdx")},
        {"a file in a folder not yet made", root + QStringLiteral("/real/sub/none/New.kdx")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList spellings = test::SpellingsOf(root, c.path);
        ASSERT_GE(spellings.size(), 6);
        for (const QString &a : spellings) {
            EXPECT_EQ(CanonicalPath(a), CanonicalPath(c.path)) << a.toStdString();
            for (const QString &b : spellings) EXPECT_TRUE(SameFile(a, b)) << a.toStdString() << " " << b.toStdString();
        }
        EXPECT_FALSE(CanonicalPath(c.path).contains(QStringLiteral("via~")));
    }
}

TEST_F(SameFileTest, OtherFilesAreOtherWhateverTheirSpelling)
{
    const QString other = root + QStringLiteral("/real/sub/base.kdx");   // a name of other case is another file here
    writeFile(other, "x");
    const QString missing = root + QStringLiteral("/real/sub/Base.dbf");
    // "via~/.." is the folder above the link's target, not the link's own folder.
    const QString up = root + QStringLiteral("/via~/real/sub/../../real/sub/Base.kdx");
    test::SpellingsOf(root, file);
    for (const auto &[a, b] : std::initializer_list<std::pair<QString, QString>>{
             {file, other}, {file, missing}, {file, root + QStringLiteral("/real/sub")}, {file, QString()},
             {QString(), QString()}, {root + QStringLiteral("/via~/real/sub/Base.kdx"), other}}) {
        EXPECT_FALSE(SameFile(a, b)) << a.toStdString() << " " << b.toStdString();
    }
    EXPECT_TRUE(SameFile(up, file));
    // A hard link is the same file by another name.
    const QString hard = root + QStringLiteral("/real/Hard.kdx");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    EXPECT_TRUE(SameFile(hard, file));
}

// A settings file opened by any spelling is the one file: what is written
// through one object is read through every other at once.
TEST_F(SameFileTest, ASettingsFileIsHeldOnceByEverySpelling)
{
    const QString ini = root + QStringLiteral("/real/sub/Korvalt.ini");
    writeFile(ini, "[A]\r\nk=0\r\n");
    const QStringList spellings = test::SpellingsOf(root, ini);
    std::vector<std::unique_ptr<TIniFile>> objects;
    for (const QString &s : spellings) objects.push_back(std::make_unique<TIniFile>(s));
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->Update([&] { objects[i]->WriteInteger(QStringLiteral("A"), QStringLiteral("k"), int(i) + 1); });
        for (const auto &o : objects) EXPECT_EQ(o->ReadInteger(QStringLiteral("A"), QStringLiteral("k"), -1), int(i) + 1);
    }
    // Written through the link, the file behind it is written and the link stays one.
    EXPECT_TRUE(QFileInfo(spellings.last()).isSymLink());
}

// A table is held once by every spelling, and copying it onto itself by
// another spelling leaves it as it is.
TEST_F(SameFileTest, ATableIsHeldOnceAndNeverCopiedOntoItself)
{
    const QString table = root + QStringLiteral("/real/sub/Base.dbf");
    DbfFile::create(table, {DbfField{QStringLiteral("NAME"), 'C', 10, 0}});
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QStringList spellings = test::SpellingsOf(root, table);
    const auto store = TableStore::get(table);
    for (const QString &s : spellings) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(TableStore::canonicalPath(s), TableStore::canonicalPath(table));
        EXPECT_EQ(TableStore::get(s), store);
        CopyTableFile(table, s);
        CopyTableFile(s, table);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        f.close();
    }
    EXPECT_TRUE(QFileInfo(spellings.last()).isSymLink());
    TableStore::clearRegistry();
}

} // namespace
