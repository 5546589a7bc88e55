// What the start does with what a killed session left in the program's
// folders, before anything reads them.
#include "data/models/modelbase.h"
#include "data/paths.h"
#include "data/recovery.h"
#include "platform/savefile.h"
#include "platform/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A models base with `sections` sections.
QByteArray modelsBase(const QString &path, int sections)
{
    QFile::remove(path);
    {
        auto file = CompoundFile::Replace(path, QString());
        CompoundFile::Update update(*file);
        const StorageRef models = file->Root().CreateStorage(QStringLiteral("MODELS"));
        for (int i = 1; i <= sections; ++i) models.CreateStorage(QStringLiteral("ModelSection%1").arg(i));
        update.Commit();
    }
    return bytesOf(path);
}

// An import of the models catalog of an earlier version, killed at each of
// its moments, left the user's base in "Temp\Models.dat": it comes back when
// "Models.dat" lost it, and goes when "Models.dat" holds a base of its own.
TEST(Recovery, TheBaseAnEarlierImportSetAsideComesBackWhenItWasLost)
{
    enum Base { Missing, CutShort, Empty, Imported };
    struct Case
    {
        const char *moment;
        Base base;
        bool keptWhole;
        bool restored;
    };
    const Case cases[] = {
        {"killed while the base was copied aside", Imported, false, false},
        {"killed after the base was deleted", Missing, true, true},
        {"killed while the template was copied", CutShort, true, true},
        {"killed before the import was written", Empty, true, true},
        {"killed after the import was written", Imported, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moment);
        QTemporaryDir dir;
        const Paths paths(dir.path());
        paths.CreateFolders();
        const QByteArray users = modelsBase(paths.ModelsBackupFile(), 3);
        if (!c.keptWhole) {
            ASSERT_TRUE(SaveFileAtomically(paths.ModelsBackupFile(), users.left(600)));
        }
        QByteArray base;
        switch (c.base) {
        case Missing: break;
        case CutShort: ASSERT_TRUE(SaveFileAtomically(paths.ModelsBaseFile(), users.left(300))); break;
        case Empty: base = modelsBase(paths.ModelsBaseFile(), 0); break;
        case Imported: base = modelsBase(paths.ModelsBaseFile(), 2); break;
        }
        EXPECT_TRUE(RecoverProgramFolder(paths).isEmpty());
        EXPECT_EQ(bytesOf(paths.ModelsBaseFile()), c.restored ? users : base);
        EXPECT_FALSE(QFileInfo::exists(paths.ModelsBackupFile()));
    }
}

// A journal in the program's folders that leads out of them is told and
// left as it is; what a killed session kept in "Temp\" goes; the files of
// the other folders stay.
TEST(Recovery, AForeignJournalIsToldAndTheSessionsScratchGoes)
{
    QTemporaryDir dir;
    const Paths paths(dir.path());
    paths.CreateFolders();
    ASSERT_TRUE(SaveFileAtomically(paths.SaveJournal(), "switch\n../elsewhere.txt\n"));
    ASSERT_TRUE(SaveFileAtomically(paths.TempSheetsTable(), "working copy"));
    ASSERT_TRUE(SaveFileAtomically(paths.TempFolder() + QStringLiteral("1$Gr.dbf"), "untitled"));
    ASSERT_TRUE(SaveFileAtomically(paths.SheetsTable(), "stock"));
    const QStringList told = RecoverProgramFolder(paths);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], QStringLiteral("Журнал сохранения \"%1\" ссылается на файлы вне своей папки и не выполнен.\r"
                                      "Файл журнала оставлен без изменений.")
                           .arg(QDir::toNativeSeparators(paths.SaveJournal())));
    EXPECT_EQ(bytesOf(paths.SaveJournal()), "switch\n../elsewhere.txt\n");
    EXPECT_TRUE(QDir(paths.TempFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(bytesOf(paths.SheetsTable()), "stock");
}

}   // namespace
