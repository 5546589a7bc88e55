// The materials base: look-ups, the external base and its import, the
// materials window's working copy and the find dialog's prefix rule.
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/testsupport/samestamp.h"
#include "platform/text.h"
#include "platform/ui.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/tests/programfolder.h"

using namespace kv;

namespace {

// Each test gets a fresh MaterialsService built over the program folder set up by the base
// fixture. Helpers fill the own table directly and point the settings at an external base folder.
class Materials : public ProgramFolderTest
{
protected:
    // Held through unique_ptr so QSignalSpy can watch the same object through get().
    std::unique_ptr<MaterialsService> mats;

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The base SetUp runs first because the service is built from the paths, settings, ui and
        // module that the base fixture holds.
        mats = std::make_unique<MaterialsService>(*paths, *settings, ui, module.get());
    }
    void addOwn(int code, const QString &name)
    {
        // Writes straight into the own table with SQL, bypassing the service. The bound values go
        // name first, then code, to follow the column order the plain Values(?, ?) relies on.
        // QuotePath lets the file path stand as the table name.
        Query::Exec("Insert into " + Query::QuotePath(paths->OwnMaterialsTable()) + " Values(?, ?)", {name, code});
    }
    // A "ListMat.ini" in cp1251 with CRLF, as the sibling product writes it.
    QString writeListMat(const QString &folder, const QStringList &lines)
    {
        // Creates the folder, including fresh subfolders such as ext0 or Inbase, so that the file
        // can be opened.
        QDir().mkpath(folder);
        QFile f(folder + "/ListMat.ini");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The lines are joined with CRLF and a final CRLF is added. An empty list gives just the
        // section header followed by one blank line.
        f.write(toCp1251("[Materials]\r\n" + lines.join("\r\n") + "\r\n"));
        // Returns the full path, which ReadListMat takes directly.
        return f.fileName();
    }
    void useExternal(const QString &folder)
    {
        // Type 1 is what makes UsesExternalBase true after a connect; step "own base again" below
        // switches back with 0.
        settings->Set(key::BaseType, 1);
        settings->Set(key::BasePath, folder);
    }
};

} // namespace

// Three rows are inserted out of order (codes 2, 1, 7) and come back sorted by name, with the
// codes list kept parallel: "ДВП" pairs with "1", "ЛДСП Белый" with "2" and "МДФ" with "7". With
// the flag set, one extra entry is placed first with code "999", so the list grows to 4.
TEST_F(Materials, ListsAreOrderedByNameWithTheAllEntryFirst)
{
    addOwn(2, "ЛДСП Белый");
    addOwn(1, "ДВП");
    addOwn(7, "МДФ");
    QStringList names, codes;
    mats->LoadMaterialsLists(names, codes, false);
    EXPECT_EQ(names, QStringList({"ДВП", "ЛДСП Белый", "МДФ"}));
    EXPECT_EQ(codes, QStringList({"1", "2", "7"}));
    mats->LoadMaterialsLists(names, codes, true);
    EXPECT_EQ(names.first(), "<все материалы>");
    EXPECT_EQ(codes.first(), "999");
    EXPECT_EQ(names.size(), 4);

    EXPECT_EQ(mats->GetMaterialName(2), "ЛДСП Белый");
    // An unknown code gives an empty name, not an error.
    EXPECT_EQ(mats->GetMaterialName(3), "");
    // The static form searches the parallel lists from LoadMaterialsLists, so it also sees the all
    // entry's code.
    EXPECT_EQ(MaterialsService::FindNameByCode(7, codes, names), "МДФ");
    EXPECT_EQ(MaterialsService::FindNameByCode(5, codes, names), "");
    EXPECT_EQ(mats->MaterialItems(false).first(), (MaterialItem{1, "ДВП"}));
}

// Only keys that are whole decimal numbers of zero or more are kept, in file order. "abc", "-1",
// "1.5", an empty key and "$10" are all skipped, while 0 and 12 are kept.
TEST_F(Materials, ListMatTakesOnlyKeysThatAreWholeNumbersFromZero)
{
    struct Case { QStringList lines; QList<MaterialItem> expected; };
    const Case cases[] = {
        {{"5=Фанера", "abc=Не материал", "-1=Тоже нет"}, {{5, "Фанера"}}},
        {{"0=Ноль", "12=Двенадцать", "1.5=Дробь", "=Пусто", "$10=Шестнадцать"}, {{0, "Ноль"}, {12, "Двенадцать"}}},
        {{}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own folder (ext0, ext1, ext2) because writeListMat always writes a
        // file named ListMat.ini.
        const QString file = writeListMat(dir.path() + QString("/ext%1").arg(n++), c.lines);
        EXPECT_EQ(MaterialsService::ReadListMat(file), c.expected) << c.lines.join(";").toStdString();
    }
}

TEST_F(Materials, ExternalBaseIsImportedAndNamesWithQuotesAndCommasStayIntact)
{
    const QString folder = dir.path() + "/Inbase";
    // Quotes, a comma and an apostrophe in the names check that the import carries values through
    // without splitting or escaping them.
    writeListMat(folder, {"5=Фанера \"Люкс\", 18 мм", "abc=x", "-1=y", "8=Плита d'Or"});
    useExternal(folder);
    // Records every message the service shows; an empty record means the connect ran without any
    // dialog.
    test::ScopedAnswers answers(ui);
    QSignalSpy changed(mats.get(), &MaterialsService::MaterialsChanged);
    EXPECT_TRUE(mats->ConnectMaterialsBase());
    EXPECT_TRUE(answers.shown().empty());
    // A successful connect emits MaterialsChanged exactly once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(mats->UsesExternalBase());
    EXPECT_EQ(mats->MaterialsTable(), paths->ExternalMaterialsCopy());
    QStringList names, codes;
    mats->LoadMaterialsLists(names, codes, false);
    // Sorting by name puts "Плита d'Or" (code 8) before "Фанера ..." (code 5), because П precedes
    // Ф.
    EXPECT_EQ(codes, QStringList({"8", "5"}));
    EXPECT_EQ(mats->GetMaterialName(5), "Фанера \"Люкс\", 18 мм");
    EXPECT_EQ(mats->GetMaterialName(8), "Плита d'Or");

    // Connecting again rebuilds the copy instead of adding to it.
    EXPECT_TRUE(mats->ConnectMaterialsBase());
    // Two names again, not four, so the second import replaced the earlier rows.
    mats->LoadMaterialsLists(names, codes, false);
    EXPECT_EQ(names.size(), 2);
}

TEST_F(Materials, MissingExternalBaseFallsBackToTheOwnTable)
{
    addOwn(3, "Своя плита");
    useExternal(dir.path() + "/nowhere");
    test::ScopedAnswers answers(ui);
    // The failed connect shows one error message, and the own table stays in use, so code 3 still
    // resolves.
    EXPECT_FALSE(mats->ConnectMaterialsBase());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "По указанному пути база материалов не найдена!");
    EXPECT_EQ(answers.shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(mats->GetMaterialName(3), "Своя плита");

    // At start-up a missing file connects nothing and says nothing.
    mats->ConnectAtStartup();
    // The message count is still 1, so the start-up path added no dialog of its own.
    EXPECT_EQ(answers.shown().size(), 1u);
    EXPECT_FALSE(mats->UsesExternalBase());
}

TEST_F(Materials, BrokenImportSaysSoAndKeepsTheOwnTable)
{
    const QString folder = dir.path() + "/Inbase";
    writeListMat(folder, {"5=Фанера"});
    useExternal(folder);
    // ListMat.ini itself is readable here, so the failure comes from the import step and not from
    // a missing base.
    QFile::remove(paths->PatternFolder() + "Types.dbf");   // no template to copy
    test::ScopedAnswers answers(ui);
    EXPECT_FALSE(mats->ConnectMaterialsBase());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Ошибка экспорта внешней базы материалов.");
    // After the failed import, the table in use is still the own one.
    EXPECT_EQ(mats->MaterialsTable(), paths->OwnMaterialsTable());
}

TEST_F(Materials, WorkingCopySavesIntoTheOwnBaseAndRefusesTheExternalOne)
{
    addOwn(1, "ДСП");
    mats->OpenWorkingCopy();
    // The window's working copy is reached through the module's Table.
    Table *t = module->Table;
    ASSERT_TRUE(t->Active());
    t->Append();
    t->FieldByName("Material")->SetAsString("Новый, \"с кавычками\"");
    // After the single row with code 1, the appended row is given code 2 without the test setting
    // it.
    EXPECT_EQ(t->FieldByName("Code")->AsInteger(), 2);
    QSignalSpy changed(mats.get(), &MaterialsService::MaterialsChanged);
    mats->SaveWorkingCopy();   // posts the pending row
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(mats->GetMaterialName(2), "Новый, \"с кавычками\"");
    mats->CloseWorkingCopy();
    // Closing the working copy removes its temporary table file.
    EXPECT_FALSE(QFile::exists(paths->TempTypesTable()));

    // With the external base the window's edits would be lost at the next
    // connect: saving is refused instead.
    const QString folder = dir.path() + "/Inbase";
    writeListMat(folder, {"5=Фанера"});
    useExternal(folder);
    test::ScopedAnswers answers(ui);
    ASSERT_TRUE(mats->ConnectMaterialsBase());
    mats->OpenWorkingCopy();
    // With the external base connected, the working copy holds the one imported row.
    EXPECT_EQ(module->Table->RecordCount(), 1);
    // The save throws Error instead of writing into the imported copy.
    EXPECT_THROW(mats->SaveWorkingCopy(), Error);
    mats->CloseWorkingCopy();
}

// FindByPrefix returns the index of the name sharing the longest leading run with the text, and
// the earlier name wins ties. For "mdf zzz", both "MDF white" and "Mdf black" share "mdf " (4
// characters), so index 2 is chosen. With no match the result is 0; with an empty list it is -1.
TEST(MaterialsFind, LongestPrefixWithLatinFoldingOnly)
{
    const QStringList names = {"ДСП БЕЛЫЙ", "ДСП бук", "MDF white", "Mdf black", "фанера"};
    struct Case { const char *text; int expected; };
    const Case cases[] = {
        {"дсп", 0},          // lower-case Cyrillic does not fold: nothing matches, first entry
        {"ДСП б", 1},        // Cyrillic compares as it stands
        {"ДСП Б", 0},
        {"mdf", 2},          // lower-case Latin folds
        {"mdf b", 3},
        {"mdf zzz", 2},      // longest shared prefix "mdf "
        {"ф", 4},
        {"Ф", 0},
        {"xyz", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MaterialsService::FindByPrefix(names, QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(MaterialsService::FindByPrefix({}, "a"), -1);
}

// A name is read once and kept; every way the table in use changes is seen
// at the next look-up: rows added, renamed or taken out by statements, the
// materials window's save, another file copied over the table, the switch
// to the external base and back, a table gone and put back, the file
// written over in place with its size and time kept.
TEST_F(Materials, NamesFollowEveryChangeOfTheTableInUse)
{
    addOwn(4, "Плита");
    addOwn(9, "Первая девятка");
    // Both rows with code 9 stay in the table; the look-up must keep returning the first one.
    addOwn(9, "Вторая девятка");   // a code twice: its first row names it
    const QString own = paths->OwnMaterialsTable();
    // A snapshot taken before any change; the "file copied over" step copies it back to bring back
    // the original names.
    const QString copy = dir.path() + "/copy.dbf";
    ASSERT_TRUE(QFile::copy(own, copy));
    const QString ext = dir.path() + "/Inbase";
    writeListMat(ext, {"4=Внешняя плита"});
    // Runs the statement with the quoted own table path put in place of %1.
    auto exec = [&](const QString &sql) { Query::Exec(sql.arg(Query::QuotePath(own))); };
    struct Step
    {
        const char *what;
        std::function<void()> change;
        int code;
        QString name;
    };
    // The steps run in order, and each starts from the state the previous one left. For example,
    // "row deleted" expects an empty name because "row added" had put code 5 in.
    const std::vector<Step> steps = {
        {"read", [] {}, 4, "Плита"},
        {"duplicate code", [] {}, 9, "Первая девятка"},
        {"unknown code", [] {}, 5, ""},
        {"row added", [&] { addOwn(5, "Пятая"); }, 5, "Пятая"},
        {"row renamed", [&] { exec("Update %1 Set \"Material\"='Другая' Where \"Code\"=4"); }, 4, "Другая"},
        {"row deleted", [&] { exec("Delete from %1 Where \"Code\"=5"); }, 5, ""},
        {"window saved",
         [&] {
             // Opens the window's copy, finds the row with code 4, renames it and saves. This is
             // the same path the materials window uses.
             mats->OpenWorkingCopy();
             Table *t = module->Table;
             t->First();
             while (!t->Eof() && t->FieldByName("Code")->AsInteger() != 4) t->Next();
             t->Edit();
             t->FieldByName("Material")->SetAsString("Из окна");
             mats->SaveWorkingCopy();
             mats->CloseWorkingCopy();
         },
         4, "Из окна"},
        {"file copied over", [&] { QFile::remove(own), QFile::copy(copy, own); }, 4, "Плита"},
        {"external base",
         [&] {
             useExternal(ext);
             // ASSERT inside the lambda only returns from the lambda; the loop still runs the
             // look-up.
             ASSERT_TRUE(mats->ConnectMaterialsBase());
         },
         4, "Внешняя плита"},
        {"own base again",
         [&] {
             // Type 0 selects the own table again; the result of the connect is not checked.
             settings->Set(key::BaseType, 0);
             mats->ConnectMaterialsBase();
         },
         4, "Плита"},
        {"table gone", [&] { QFile::rename(own, own + ".away"); }, 4, ""},
        {"table back", [&] { QFile::rename(own + ".away", own); }, 4, "Плита"},
        {"written over in place, its size and time kept",
         [&] {
             QFile f(own);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             QByteArray bytes = f.readAll();
             f.close();
             bytes.replace(toCp1251("Плита"), toCp1251("Плата"));
             // "Плита" and "Плата" have the same length in cp1251, so the size stays the same and
             // the time is kept too. The look-up must therefore notice the change by something
             // beyond size and modification time.
             test::OverwriteKeepingSizeAndTime(own, bytes);
         },
         4, "Плата"},
    };
    // Each step applies its change, then looks the code up twice, so a value cached on the first
    // read must still be the current one.
    for (const Step &s : steps) {
        s.change();
        EXPECT_EQ(mats->GetMaterialName(s.code), s.name) << s.what;
        // Asked again, the same.
        EXPECT_EQ(mats->GetMaterialName(s.code), s.name) << s.what;
    }
}
