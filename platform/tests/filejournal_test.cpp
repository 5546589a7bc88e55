// Several files saved as one step through a journal: what each state of the
// journal a kill can leave becomes at the next recovery, which names a journal
// may act on, and that no file of another kind is ever renamed over. The
// whole roads are swept with real kills in the data and report suites.
#include "platform/error.h"
#include "platform/filejournal.h"
#include "platform/savefile.h"
#include "platform/testsupport/scoped.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kv;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void put(const QString &path, const QByteArray &bytes) { ASSERT_TRUE(SaveFileAtomically(path, bytes)); }

QStringList filesIn(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Each state a kill can leave: a journal still staging drops what was staged,
// one switching finishes the switch (whichever files it had placed already),
// and a file the change removes goes.
TEST(FileJournal, EachStateAKillLeavesEndsAllOldOrAllNew)
{
    struct Case
    {
        const char *what;
        QByteArray journal;
        QStringList staged;   // names with a staged file beside them
        bool isNew;
    };
    const QList<Case> cases = {
        {"staging, nothing staged yet", "staging\na.txt\nsub/b.txt\n-\tc.txt\n", {}, false},
        {"staging, one staged", "staging\na.txt\nsub/b.txt\n-\tc.txt\n", {"a.txt"}, false},
        {"staging, both staged", "staging\na.txt\nsub/b.txt\n-\tc.txt\n", {"a.txt", "sub/b.txt"}, false},
        {"switching, none placed", "switch\na.txt\nsub/b.txt\n-\tc.txt\n", {"a.txt", "sub/b.txt"}, true},
        {"switching, one placed", "switch\na.txt\nsub/b.txt\n-\tc.txt\n", {"sub/b.txt"}, true},
        {"switching, all placed", "switch\na.txt\nsub/b.txt\n-\tc.txt\n", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("sub"));
        put(dir.filePath("a.txt"), c.isNew && !c.staged.contains("a.txt") ? "new a" : "old a");
        put(dir.filePath("sub/b.txt"), c.isNew && !c.staged.contains("sub/b.txt") ? "new b" : "old b");
        put(dir.filePath("c.txt"), "old c");
        for (const QString &s : c.staged) put(dir.filePath(s + ".new~"), s == "a.txt" ? "new a" : "new b");
        put(dir.filePath("j.sav~"), c.journal);
        EXPECT_TRUE(RecoverJournal(dir.filePath("j.sav~")));
        EXPECT_EQ(bytesOf(dir.filePath("a.txt")), c.isNew ? "new a" : "old a");
        EXPECT_EQ(bytesOf(dir.filePath("sub/b.txt")), c.isNew ? "new b" : "old b");
        EXPECT_EQ(QFileInfo::exists(dir.filePath("c.txt")), !c.isNew);
        EXPECT_EQ(filesIn(dir.path()),
                  c.isNew ? QStringList({"a.txt", "sub/b.txt"}) : QStringList({"a.txt", "c.txt", "sub/b.txt"}));
        // Once more: nothing left to do.
        EXPECT_TRUE(RecoverJournal(dir.filePath("j.sav~")));
    }
}

// The header an earlier version had set aside while its new one was staged:
// the switch is finished and the set-aside copies go.
TEST(FileJournal, ASwitchOfAnEarlierVersionIsFinished)
{
    QTemporaryDir dir;
    put(dir.filePath("a.dbf"), "new table");
    put(dir.filePath("a.dbf.old~"), "old table");
    put(dir.filePath("a.kdx.old~"), "old header");
    put(dir.filePath("a.kdx.new~"), "new header");
    put(dir.filePath("a.kdx.sav~"), "switch\na.dbf\na.kdx\n");
    EXPECT_TRUE(RecoverJournal(dir.filePath("a.kdx.sav~"), JournalNames::Bare));
    EXPECT_EQ(bytesOf(dir.filePath("a.kdx")), "new header");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"a.dbf", "a.kdx"}));
}

// A journal is acted on only when every name stays in its folder (beneath
// it, or in it alone for a journal of bare names) and its first line is the
// program's own; otherwise nothing is renamed or removed and it stays.
TEST(FileJournal, AJournalThatLeadsElsewhereIsLeftAlone)
{
    struct Case
    {
        const char *what;
        QByteArray journal;
        bool bareToo;   // foreign also when only bare names are taken
        bool beneath;   // foreign when names beneath the folder are taken
    };
    const QList<Case> cases = {
        {"relative way out", "switch\n../out/v.txt\n", true, true},
        {"absolute", "switch\n/tmp/v.txt\n", true, true},
        {"backslashes", "switch\n..\\out\\v.txt\n", true, true},
        {"dot-dot alone", "switch\n..\n", true, true},
        {"a removal out", "switch\n-\t../out/v.txt\n", true, true},
        {"a folder beneath", "switch\nsub/v.txt\n", true, false},
        {"an unknown first line", "go\nv.txt\n", true, true},
    };
    for (const Case &c : cases) {
        for (const JournalNames names : {JournalNames::Bare, JournalNames::Beneath}) {
            const bool foreign = names == JournalNames::Bare ? c.bareToo : c.beneath;
            if (!foreign) continue;
            SCOPED_TRACE(std::string(c.what) + (names == JournalNames::Bare ? ", bare" : ", beneath"));
            QTemporaryDir dir;
            QDir().mkpath(dir.filePath("in/sub"));
            QDir().mkpath(dir.filePath("out"));
            for (const QString f :
                 {"out/v.txt", "out/v.txt.new~", "in/sub/v.txt", "in/sub/v.txt.new~", "in/v.txt", "in/v.txt.new~"})
                put(dir.filePath(f), "user's " + f.toUtf8());
            put(dir.filePath("in/j.sav~"), c.journal);
            const QStringList before = filesIn(dir.path());
            EXPECT_FALSE(RecoverJournal(dir.filePath("in/j.sav~"), names));
            EXPECT_EQ(filesIn(dir.path()), before);
            for (const QString &f : before) {
                if (f.endsWith("j.sav~")) continue;
                EXPECT_EQ(bytesOf(dir.filePath(f)), "user's " + f.toUtf8());
            }
            EXPECT_EQ(RecoverJournalsIn(dir.filePath("in"), names), QStringList{dir.filePath("in/j.sav~")});
        }
    }
}

// A save writes every file, keeps the modes of those it replaces, removes
// those it drops, and leaves nothing beside them; a full disk while staging
// leaves every file as it was and nothing beside them.
TEST(FileJournal, ASaveReplacesAllOrNone)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("sub"));
    put(dir.filePath("a.txt"), "old a");
    ::chmod(QFile::encodeName(dir.filePath("a.txt")).constData(), 0640);
    put(dir.filePath("gone.txt"), "old");
    const QString journal = dir.filePath("j.sav~");
    {
        const auto full = test::ScopedHook(
            &SetWriteErrorHook, [](const QString &path) { return path.endsWith("b.txt.new~") ? ENOSPC : 0; });
        try {
            SaveFilesTogether(journal, {{dir.filePath("a.txt"), QByteArray("new a")},
                                        {dir.filePath("sub/b.txt"), QByteArray("new b")},
                                        {dir.filePath("gone.txt"), std::nullopt}});
            ADD_FAILURE();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), WriteErrorText(dir.filePath("sub/b.txt"), "Недостаточно места на диске."));
        }
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList({"a.txt", "gone.txt"}));
    EXPECT_EQ(bytesOf(dir.filePath("a.txt")), "old a");
    SaveFilesTogether(journal, {{dir.filePath("a.txt"), QByteArray("new a")},
                                {dir.filePath("sub/b.txt"), QByteArray("new b")},
                                {dir.filePath("gone.txt"), std::nullopt}});
    EXPECT_EQ(filesIn(dir.path()), QStringList({"a.txt", "sub/b.txt"}));
    EXPECT_EQ(bytesOf(dir.filePath("a.txt")), "new a");
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("a.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A link to a device, a pipe or a folder in a file's place is never renamed
// over nor removed: the save is refused before anything is written, and a
// journal meeting one stops there.
TEST(FileJournal, NothingButAFileIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);
    ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("device")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
    for (const char *name : {"pipe", "device", "folder"}) {
        SCOPED_TRACE(name);
        const QString target = dir.filePath(name);
        EXPECT_THROW(SaveFilesTogether(dir.filePath("j.sav~"), {{target, QByteArray("x")}}), Error);
        EXPECT_THROW(SaveFilesTogether(dir.filePath("j.sav~"), {{target, std::nullopt}}), Error);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("j.sav~")));
        // (a device's staged name would be beside the device: none is made there)
        if (QFileInfo(target).isSymLink()) continue;
        put(target + ".new~", "staged");
        put(dir.filePath("j.sav~"), "switch\n" + QByteArray(name) + "\n");
        EXPECT_THROW(RecoverJournal(dir.filePath("j.sav~")), Error);
        QFile::remove(dir.filePath("j.sav~"));
        QFile::remove(target + ".new~");
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("device")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
    struct stat st
    {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// One home for a change of several files: no file of the program renames a
// file but the save road of one file and the journal of several.
TEST(FileJournal, OnlyTheSaveRoadsRenameFiles)
{
    const QString source = QStringLiteral(KV_SOURCE_DIR);
    const QRegularExpression rename(QStringLiteral(R"((std::rename|QFile::rename|\brename\s*\(|renameat))"));
    const QStringList homes = {"platform/savefile.cpp", "platform/filejournal.cpp", "platform/db/copytable.cpp"};
    QStringList found;
    QDirIterator it(source, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(source).relativeFilePath(path);
        if (rel.startsWith(QLatin1String("build")) || rel.contains(QLatin1String("/tests/"))
            || rel.contains(QLatin1String("/testsupport/")) || rel.startsWith(QLatin1String(".")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        if (rename.match(QString::fromUtf8(f.readAll())).hasMatch()) found << rel;
    }
    for (const QString &rel : found) EXPECT_TRUE(homes.contains(rel)) << rel.toStdString() << " renames files itself";
    EXPECT_TRUE(found.contains("platform/filejournal.cpp"));
}

}   // namespace
