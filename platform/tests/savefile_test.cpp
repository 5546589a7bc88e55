// Whole-file writes on a disk that refuses them: the old file stays, nothing
// is left beside it, and the reason is the program's own words.
#include "platform/db/dbffile.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/testsupport/errors.h"
#include "platform/testsupport/killedwrite.h"
#include "platform/testsupport/scoped.h"
#include "platform/testsupport/scopedmount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace kv;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A real full disk: a file system of 64 KiB.
TEST(SaveFile, FullDiskKeepsTheOldFileAndSaysSo)
{
    QTemporaryDir dir;
    test::ScopedTmpfs disk(dir.path(), "64k");
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    const QString path = dir.filePath("Sheets.dbf");
    const QByteArray old(20000, 'a');
    ASSERT_TRUE(SaveFileAtomically(path, old));

    QString reason;
    EXPECT_FALSE(SaveFileAtomically(path, QByteArray(100000, 'b'), &reason));
    EXPECT_EQ(reason, "Недостаточно места на диске.");
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Sheets.dbf"});

    // The writers built on it tell the user the same.
    EXPECT_EQ(test::ErrorOf([&] { writeFileAtomically(path, QByteArray(100000, 'c')); }),
              "Ошибка записи файла \"" + QDir::toNativeSeparators(path).toStdString() +
                  "\".\rНедостаточно места на диске.");
    TIniFile ini(dir.filePath("Korvalt.ini"));
    EXPECT_EQ(test::ErrorOf([&] { ini.WriteString("Remarks", "Длинная", QString(100000, QChar('x'))); }),
              "Ошибка записи в файл \"" + QDir::toNativeSeparators(dir.filePath("Korvalt.ini")).toStdString() +
                  "\".\rНедостаточно места на диске.");
    // Written piece by piece (an export): the first piece refused says why.
    {
        SaveFileStream stream(path);
        ASSERT_TRUE(stream.isOpen());
        for (int i = 0; i < 10 && stream.write(QByteArray(10000, 'd')) > 0; ++i) {}
        EXPECT_TRUE(stream.Failed());
        EXPECT_FALSE(stream.Commit());
        EXPECT_EQ(stream.Reason(), "Недостаточно места на диске.");
    }
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Sheets.dbf"});
}

// A folder under the name is told before anything is written, on each way
// of writing; the folder stays.
TEST(SaveFile, AFolderUnderTheNameIsToldFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Остатки.txt");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Остатки.txt"));
    QString reason;
    EXPECT_FALSE(SaveFileAtomically(path, "new", &reason));
    EXPECT_EQ(reason, "Под этим именем находится папка.");
    SaveFileStream stream(path);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.Reason(), "Под этим именем находится папка.");
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The injected failure takes the road of a real one: after the data went to
// the temporary file, which then goes.
TEST(SaveFile, InjectedErrorsLeaveWhatARealOneLeaves)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.map");
    ASSERT_TRUE(SaveFileAtomically(path, "old"));
    const struct { int err; const char *reason; } cases[] = {
        {ENOSPC, "Недостаточно места на диске."},
        {EROFS, "Диск доступен только для чтения."},
        {EIO, "Ошибка ввода-вывода: диск неисправен или отключён."},
    };
    for (const auto &c : cases) {
        const auto fail = test::ScopedHook(&SetWriteErrorHook, [&](const QString &) { return c.err; });
        QString reason;
        EXPECT_FALSE(SaveFileAtomically(path, "new", &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(bytesOf(path), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.map"});
    }
}

// A link keeps pointing at the file it names; the file keeps its permissions.
TEST(SaveFile, LinksAndPermissionsStay)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.ini"), link = dir.filePath("link.ini");
    ASSERT_TRUE(SaveFileAtomically(real, "1"));
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(SaveFileAtomically(link, "2"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(real), "2");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

namespace {

// What a write killed half-way leaves (its temporary file, the staging
// folder of a library's scratch files) goes at the next write of that file,
// and of other files at start-up; a file of the user's is never taken for
// one, whatever its name ("Korvalt.ini~backup", or six letters after "~").
TEST(SaveFile, OnlyLeftoversOfKilledWritesGo)
{
    QTemporaryDir dir;
    auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's");
    };
    // A write killed half-way: the road's objects are never destroyed.
    auto killedWrite = [&](const QString &name, bool staging) {
        SaveFileBeside *w = kv::test::KilledWrite(dir.filePath(name));
        w->Write("half", 4);
        if (staging) {
            const QString folder = w->StagingFolder();
            QFile part(QDir(folder).filePath("part"));
            EXPECT_TRUE(part.open(QIODevice::WriteOnly));
        }
        return QFileInfo(w->TempPath()).fileName();
    };
    const QStringList users{"Korvalt.ini~backup", "Korvalt.ini~a1B2c3", "Other.ini~QQQQQQ", "Korvalt.~ini",
                            "список.txt~backup"};
    for (const QString &n : users) touch(n);
    QStringList mine{killedWrite("Korvalt.ini", false)};
    const QStringList others{killedWrite("Other.ini", true), killedWrite("список.txt", false)};
    const QStringList beforeStaging = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(beforeStaging.size(), 1);
    for (const QString &n : mine + others) {
        EXPECT_TRUE(IsSaveLeftover(dir.filePath(n))) << n.toStdString();
        EXPECT_FALSE(IsSaveLeftover(dir.filePath(n), "Кухня.ini")) << n.toStdString();
    }
    for (const QString &n : users) EXPECT_FALSE(IsSaveLeftover(dir.filePath(n))) << n.toStdString();

    ASSERT_TRUE(SaveFileAtomically(dir.filePath("Korvalt.ini"), "[A]\r\n"));
    for (const QString &n : mine) EXPECT_FALSE(QFile::exists(dir.filePath(n))) << n.toStdString();
    for (const QString &n : others + users) EXPECT_TRUE(QFile::exists(dir.filePath(n))) << n.toStdString();
    // The finished file is not one, though it was made as one.
    EXPECT_FALSE(IsSaveLeftover(dir.filePath("Korvalt.ini")));

    EXPECT_EQ(RemoveSaveLeftoversIn(dir.path()), int(others.size()) + 1);
    for (const QString &n : others) EXPECT_FALSE(QFile::exists(dir.filePath(n))) << n.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    for (const QString &n : users) EXPECT_EQ(bytesOf(dir.filePath(n)), "the user's") << n.toStdString();
    EXPECT_EQ(bytesOf(dir.filePath("Korvalt.ini")), "[A]\r\n");
    EXPECT_EQ(RemoveSaveLeftoversIn(dir.path()), 0);

    // A leftover the user renamed is the user's now, whatever its new name.
    const QString kept = killedWrite("Korvalt.ini", false);
    ASSERT_TRUE(QFile::rename(dir.filePath(kept), dir.filePath("Korvalt.ini~zZ9zZ9")));
    EXPECT_EQ(RemoveSaveLeftoversIn(dir.path()), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("Korvalt.ini~zZ9zZ9")));
}

// A pipe or a device under the name (or behind a link) is never replaced by
// a file, and a copy never reads one.
TEST(SaveFile, APipeUnderTheNameIsToldAndStays)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("Остатки.txt"), link = dir.filePath("link.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(pipe, link));
    for (const QString &path : {pipe, link}) {
        QString reason;
        EXPECT_FALSE(SaveFileAtomically(path, "new", &reason)) << path.toStdString();
        EXPECT_EQ(reason, "Под этим именем находится не файл.");
        EXPECT_FALSE(CopyFileWhole(pipe, dir.filePath("copy.txt"), &reason));
    }
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 2);
}

} // namespace
