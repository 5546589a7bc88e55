// The models base file, its records and look-ups, model description files,
// the model export, part bases built from models and the older catalog's
// section list.
#include "data/datamodule.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/models/modelsview.h"
#include "data/paths.h"
#include "data/testsupport/rawmodels.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/testsupport/names.h"
#include "platform/testsupport/spellings.h"
#include "platform/testsupport/cfb.h"
#include "platform/testsupport/filesizelimit.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

using namespace kv;

namespace {

// Reads the whole file as raw bytes for byte-for-byte comparisons; the open is not checked, so a
// file that cannot be opened reads as an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Writes the text in code page 1251, the encoding in which the tests read back lists, exports and
// the catalog. An ASSERT inside a void helper ends only this helper, not the calling test.
void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toCp1251(text));
}

// Each test gets its own temporary program folder, with the folders, the module's tables and an
// open models base made in SetUp; TearDown closes the base again.
class Models : public ::testing::Test
{
protected:
    // Declared first, so it is destroyed last and outlives paths and module, which are built on
    // its path.
    QTemporaryDir dir;
    std::unique_ptr<Paths> paths;
    // Built from paths.get(); members are destroyed in reverse order, so paths outlives it.
    std::unique_ptr<TModule> module;

    void SetUp() override
    {
        // The order matters: folders exist before the module makes its tables, and the base is
        // copied from its template only if missing, then opened. Tests that rewrite the base file
        // close it first and open it again themselves.
        paths = std::make_unique<Paths>(dir.path());
        paths->CreateFolders();
        module = std::make_unique<TModule>(paths.get());
        module->EnsureTables();
        CopyModelsBaseIfMissing(*paths);
        OpenModelsBase(paths->ModelsBaseFile());
    }
    // The open base is held against a second opener (see BaseIsHeldAgainstASecondProgram), so each
    // test ends with it closed.
    void TearDown() override { CloseModelsBase(); }

    // Adds a section with the next free storage name and creates that storage in the open base
    // before returning it.
    TmdlModelSection &addSection(TmdlModelSectionList &list, const QString &name)
    {
        TmdlModelSection &s = list.Add();
        s.Name = name;
        s.StorageName = NextSectionStorageName(list);
        s.CreateStorage();
        return s;
    }
    // The model is made locally with the next free stream name in the section, its stream is
    // created in the section's models storage, and the reference returned is the copy held by
    // s.Models, not the local one.
    TmdlModelInfo &addModel(TmdlModelSection &s, const QString &name, const QString &stem)
    {
        TmdlModelInfo m;
        m.Name = name;
        m.PartsTable = stem;
        m.StreamName = NextModelStreamName(s.Models);
        m.CreateStream(s.ModelsStorage());
        return s.Models.Add(m);
    }
    // A parts table in "Catalog\" with rows (name, length, width, many, material).
    void makeTable(const QString &stem, const QList<QVariantList> &rows)
    {
        // The table starts as a copy of the Group.dbf template, so it has the parts layout.
        // QFile::copy does not overwrite, so a stem made twice keeps its first rows. Each row is
        // the given name, length, width and many, then the fixed values 0, 1, 0, 0, 0, then the
        // material code.
        const QString path = ModelTablePath(*paths, stem);
        QFile::copy(paths->PatternFolder() + "Group.dbf", path);
        for (const QVariantList &r : rows)
            Query::Exec("Insert into " + Query::QuotePath(path) + " Values (?, ?, ?, ?, 0, 1, 0, 0, 0, ?)", r);
    }
};

TEST_F(Models, FreshBaseIsACompoundFileWithAnEmptyModelsStorage)
{
    EXPECT_TRUE(QFileInfo::exists(paths->ModelsTemplateFile()));
    // Read with the test's own compound file reader, not the program's, so the layout is checked
    // independently.
    const cfbtest::Entry root = cfbtest::read(fileBytes(paths->ModelsBaseFile()));
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, "MODELS");
    EXPECT_TRUE(root.children[0].storage);
    EXPECT_TRUE(root.children[0].children.empty());
}

TEST_F(Models, ExistingBaseIsNeverOverwritten)
{
    TmdlModelSectionList list;
    addSection(list, "Кухни");
    // Closed before the bytes are taken, so the comparison is of the file as it stands with the
    // base not held open.
    CloseModelsBase();
    const QByteArray before = fileBytes(paths->ModelsBaseFile());
    CopyModelsBaseIfMissing(*paths);
    EXPECT_EQ(fileBytes(paths->ModelsBaseFile()), before);
}

TEST_F(Models, RecordsInTheFileAsAnIndependentReaderSeesThem)
{
    TmdlModelSectionList list;
    TmdlModelSection &s = addSection(list, "Шкафы");
    TmdlModelInfo &m = addModel(s, "Шкаф-купе", "mdl0");
    m.Quantity = 7;
    SaveModelStream(m, s);
    const cfbtest::Entry root = cfbtest::read(fileBytes(paths->ModelsBaseFile()));
    const cfbtest::Entry *sec = root.child("MODELS")->child("ModelSection1");
    ASSERT_TRUE(sec);
    // "Шкафы" is 5 bytes in code page 1251, so its length field is 05 00.
    const QByteArray name = toCp1251("Шкафы");
    QByteArray header;
    // A string is stored as a 16-bit little-endian byte count, the code-page bytes and a
    // terminating zero: "ModelSection1" gives 0D 00, 13 bytes, 00.
    header.append(char(name.size())).append('\0').append(name).append('\0');
    header.append(QByteArray(4, '\0'));
    header.append(char(13)).append('\0').append("ModelSection1").append('\0');
    EXPECT_EQ(sec->child("SECTION")->data, header);
    const QByteArray rec = sec->child("MODELS")->child("Model1")->data;
    const QByteArray mname = toCp1251("Шкаф-купе");
    QByteArray want;
    want.append(char(mname.size())).append('\0').append(mname).append('\0');
    // The quantity is a 32-bit little-endian number: 7 gives 07 00 00 00.
    want.append("\x07\0\0\0", 4);
    // The parts table stem "mdl0": count 4, four bytes and a zero, 7 bytes in all.
    want.append("\x04\0mdl0\0", 7);
    // The fourth member of the record, 0 here, as four zero bytes.
    want.append(QByteArray(4, '\0'));
    want.append("\x06\0Model1\0", 9);
    EXPECT_EQ(rec, want);
}

TEST_F(Models, HandMadeBaseLoadsWithStraysIgnoredAndQuantityZero)
{
    CloseModelsBase();
    TmdlModelSection sec;
    sec.Name = "Прихожие";
    sec.StorageName = "imModelSection1";
    // Fields in order: name, quantity, parts table stem, the fourth member, stream name.
    TmdlModelInfo m{"Вешалка", 5, "mdl3", 0, "imModel1"};
    cfbtest::Entry models{"MODELS", true, {}, {}};
    cfbtest::Entry st{"imModelSection1", true, {}, {}};
    // Built with the program's own writers, so this checks that the loader takes a section and a
    // model under the "im" storage and stream names.
    st.children.push_back({"SECTION", false, WriteSectionHeader(sec), {}});
    // A storage under the section's MODELS and a stream directly under the base's MODELS are both
    // strays that the load must skip.
    st.children.push_back({"MODELS", true, {}, {{"imModel1", false, WriteModelInfo(m), {}},
                                                 {"NotAModel", true, {}, {}}}});
    models.children.push_back(st);
    models.children.push_back({"StrayStream", false, "x", {}});
    cfbtest::Entry root;
    root.children.push_back(models);
    QFile f(paths->ModelsBaseFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cfbtest::write(root));
    f.close();

    OpenModelsBase(paths->ModelsBaseFile());
    TmdlModelSectionList list;
    // The third argument true loads each section's models too;
    // SectionsAndModelsAddRenameMoveDelete loads with false and gets sections with no models.
    LoadSections(list, ModelsRootStorage(), true);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Name, "Прихожие");
    ASSERT_EQ(list[0].Models.Count(), 1);
    EXPECT_EQ(list[0].Models[0].Name, "Вешалка");
    // Whatever quantity a record stores, a loaded model starts at 0.
    EXPECT_EQ(list[0].Models[0].Quantity, 0);   // stored 5
    EXPECT_EQ(list[0].Models[0].PartsTable, "mdl3");
    EXPECT_EQ(list[0].Models[0].StreamName, "imModel1");
}

TEST_F(Models, NextNamesTakeTheSmallestGap)
{
    TmdlModelSectionList list;
    // Numbers 1 and 3 are taken as "ModelSection" names; "imModelSection2" has another prefix and
    // does not take 2, so the smallest gap is 2.
    list.Add().StorageName = "ModelSection1";
    list.Add().StorageName = "ModelSection3";
    list.Add().StorageName = "imModelSection2";
    EXPECT_EQ(NextSectionStorageName(list), "ModelSection2");
    TmdlModelInfoList models;
    EXPECT_EQ(NextModelStreamName(models), "Model1");
    models.Add().StreamName = "Model1";
    models.Add().StreamName = "Model2";
    // With Model1 and Model2 taken there is no gap, so the next is one past the highest.
    EXPECT_EQ(NextModelStreamName(models), "Model3");
}

TEST_F(Models, FindModelByNameFoldsOnlyLatinCase)
{
    TmdlModelSectionList list;
    list.Add().Models.Add().Name = "шкаф";
    list.Add().Models.Add().Name = "Table";
    list[1].Models.Add().Name = "Шкаф";
    // Latin letters fold: "TABLE" and "table" both find "Table". Cyrillic does not: "ШКАФ" finds
    // neither "шкаф" nor "Шкаф", and each of those is found only by its exact spelling. A prefix
    // such as "Tabl" finds nothing.
    struct Case { const char *ask; const char *found; } cases[] = {
        {"шкаф", "шкаф"}, {"Шкаф", "Шкаф"}, {"ШКАФ", nullptr}, {"TABLE", "Table"}, {"table", "Table"}, {"Tabl", nullptr},
    };
    for (const Case &c : cases) {
        TmdlModelInfo *m = FindModelByName(list, c.ask);
        if (!c.found)
            EXPECT_EQ(m, nullptr) << c.ask;
        else
            EXPECT_TRUE(m && m->Name == c.found) << c.ask;
    }
    // A name with no section gives -1, which callers test before indexing.
    EXPECT_EQ(FindSectionByName(list, "x"), -1);
}

TEST_F(Models, SectionsAndModelsAddRenameMoveDelete)
{
    TmdlModelSectionList list;
    TmdlModelSection &a = addSection(list, "А");
    TmdlModelSection &b = addSection(list, "Б");
    TmdlModelInfo &m = addModel(a, "Стол", "mdl0");
    addModel(a, "Стул", "mdl1");
    a.Name = "Столовые";
    a.SaveHeader();
    // Move "Стол" to section Б as the window does.
    TmdlModelInfo moved = m;
    moved.StreamName = NextModelStreamName(b.Models);
    moved.CreateStream(b.ModelsStorage());
    b.Models.Add(moved);
    DeleteModelStream(m, a);
    a.Models.Delete(a.Models.IndexOf(&m));

    // Closed and opened again so the checks read what reached the file, not the lists held in
    // memory.
    CloseModelsBase();
    OpenModelsBase(paths->ModelsBaseFile());
    TmdlModelSectionList again;
    LoadSections(again, ModelsRootStorage(), true);
    ASSERT_EQ(again.Count(), 2);
    const int ia = FindSectionByName(again, "Столовые"), ib = FindSectionByName(again, "Б");
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    ASSERT_EQ(again[ia].Models.Count(), 1);
    EXPECT_EQ(again[ia].Models[0].Name, "Стул");
    ASSERT_EQ(again[ib].Models.Count(), 1);
    EXPECT_EQ(again[ib].Models[0].Name, "Стол");

    // Removes section Б with its models from the file; the later load without models then sees the
    // one section left.
    again[ib].DeleteStorage();
    TmdlModelSectionList third;
    LoadSections(third, ModelsRootStorage(), false);
    ASSERT_EQ(third.Count(), 1);
    EXPECT_EQ(third[0].Models.Count(), 0);   // loaded without models
}

TEST_F(Models, BaseIsHeldAgainstASecondProgram)
{
    // The fixture holds the base open, so a second open throws; after the close the same open
    // succeeds.
    EXPECT_THROW(CompoundFile::Open(paths->ModelsBaseFile()), Error);
    CloseModelsBase();
    EXPECT_NO_THROW(CompoundFile::Open(paths->ModelsBaseFile()));
}

TEST_F(Models, DamagedRecordRaisesInsteadOfReadingPastIt)
{
    TmdlModelInfo m;
    const QByteArray good = WriteModelInfo({"Стол", 1, "mdl0", 0, "Model1"});
    // Every proper prefix of a good record, from 0 bytes up to one short of whole, must throw
    // rather than read beyond its data.
    for (int n = 0; n < good.size(); ++n) EXPECT_THROW(ReadModelInfo(m, good.left(n)), Error) << n;
    // A length field of FF FF claims 65535 bytes with none following.
    QByteArray huge("\xFF\xFF", 2);   // claims 65535 bytes
    EXPECT_THROW(ReadModelInfo(m, huge), Error);
}

TEST_F(Models, ModelListFiles)
{
    const QString f = dir.filePath("AutoRun/a.kmx");
    // A COUNT at the int maximum still gives only the lines present. Key 2 is absent, key "x" is
    // not a number, a quoted name keeps its comma and drops the extra field, and a missing or
    // non-numeric quantity reads as 0.
    writeText(f, "[MODELS]\r\nCOUNT=2147483647\r\n1=Шкаф,2\r\n3=\"Стол, большой\",1,лишнее\r\n4=Табурет\r\n"
                 "x=Чужой,5\r\n5=Полка,abc\r\n");
    EXPECT_EQ(ReadModelListFile(f), (QList<ModelListEntry>{{"Шкаф", 2}, {"Стол, большой", 1}, {"Табурет", 0}, {"Полка", 0}}));
    // Written ones read back intact, quotes included.
    const QList<ModelListEntry> entries = {{"Шкаф \"Лира\"", 2}, {"a,b", 1}, {"простой", 3}};
    const QString g = dir.filePath("AutoRun/tmp0.kmx");
    WriteModelListFile(g, entries);
    EXPECT_EQ(ReadModelListFile(g), entries);
    // Every name as it stands: a line break forges no line of the list.
    QList<ModelListEntry> awkward, kept;
    // Each awkward name is written as given and expected back as the ini file keeps it, each with
    // its own line number as quantity.
    for (const QString &name : test::AwkwardNames()) {
        awkward.append({name, int(awkward.size()) + 1});
        kept.append({test::AsIniKeepsIt(name), int(kept.size()) + 1});
    }
    WriteModelListFile(g, awkward);
    TIniFile::ClearCache();
    EXPECT_EQ(ReadModelListFile(g), kept);
    // The section holds one key per name plus COUNT, so no name split into extra keys.
    EXPECT_EQ(TIniFile(g).ReadSection("MODELS").size(), awkward.size() + 1);
}

TEST_F(Models, ApplyModelListsAddsQuantitiesAndReportsMissing)
{
    TmdlModelSectionList list;
    // The list names it "SHKAF", which reaches "Shkaf" by Latin case folding.
    list.Add().Models.Add().Name = "Shkaf";
    const QString f = dir.filePath("AutoRun/b.kmx");
    writeText(f, "[MODELS]\r\nCOUNT=3\r\n1=SHKAF,2\r\n2=Нет такой,4\r\n3=Без количества\r\n");
    QStringList missing;
    QList<int> counts;
    // The same file is applied twice: 2 plus 2 gives 4, and the unknown name is reported once for
    // each file with its count 4. The line without a quantity names no model and is not reported.
    ApplyModelListFiles(list, {f, f}, missing, counts);
    EXPECT_EQ(list[0].Models[0].Quantity, 4);
    EXPECT_EQ(missing, (QStringList{"Нет такой", "Нет такой"}));
    EXPECT_EQ(counts, (QList<int>{4, 4}));
}

// A models base whose directory is damaged in any way a file can be shaped
// (entries reached twice, cycles, self links, storages nested too deep) is
// refused with its reason in the base's own words, and the view stays unread
// so no model list is applied to it; long chains of sections and of models
// are read whole, in either sector size.
TEST_F(Models, DirectoriesOfEveryShapeAreReadOrRefusedWithTheReason)
{
    using rawmodels::Base;
    using cfbtest::Siblings;
    const QString damaged = QStringLiteral("Каталог файла хранилища повреждён.");
    const QString tooDeep = QStringLiteral("Слишком глубокая вложенность хранилищ.");
    struct Case
    {
        const char *what;
        std::function<Base()> make;
        // A negative count marks a case the load must refuse with the reason below.
        int sections;     // read: stored sections; -1: refused
        int models;       // read: models in all
        QString reason;
    };
    const Case cases[] = {
        {"60000 models in a right chain", [] { return rawmodels::make(1, 60000, Siblings::RightChain); }, 1, 60000, {}},
        {"60000 models in a left chain", [] { return rawmodels::make(1, 60000, Siblings::LeftChain); }, 1, 60000, {}},
        {"20000 sections in a chain", [] { return rawmodels::make(20000, 1, Siblings::RightChain); }, 20000, 20000, {}},
        {"sections in a balanced tree", [] { return rawmodels::make(500, 3, Siblings::Balanced); }, 500, 1500, {}},
        {"a chain of 60000 models also under a balanced tree", [] {
             Base b = rawmodels::make(1, 60000, Siblings::RightChain);
             std::vector<quint32> tops;
             for (size_t k = 0; k < b.streams[0].size(); k += 300) {
                 // Each T entry links to every 300th model of the chain, so those models are
                 // reached both through the chain and through the tree of T entries, which must be
                 // refused as damaged.
                 b.d.push_back({QStringLiteral("T%1").arg(k), 2, cfbtest::kNone, b.streams[0][k], cfbtest::kNone, {}});
                 tops.push_back(quint32(b.d.size() - 1));
             }
             b.d[b.sectionModels[0]].child = cfbtest::linkSiblings(b.d, tops, Siblings::Balanced);
             return b; }, -1, 0, damaged},
        {"sections in a cycle", [] {
             Base b = rawmodels::make(3, 1, Siblings::RightChain);
             // The last section links back to the first, making the sibling chain a cycle.
             b.d[b.sections[2]].right = b.sections[0];
             return b; }, -1, 0, damaged},
        {"a section holding the base's MODELS", [] {
             Base b = rawmodels::make(2, 1, Siblings::RightChain);
             // A model's sibling link points at the base's own MODELS storage.
             b.d[b.streams[1][0]].left = b.models;
             return b; }, -1, 0, damaged},
        {"a section's MODELS holding its own section", [] {
             Base b = rawmodels::make(2, 1, Siblings::RightChain);
             // A section's MODELS storage lists the section itself as its child.
             b.d[b.sectionModels[1]].child = b.sections[1];
             return b; }, -1, 0, damaged},
        {"a model linking itself", [] {
             Base b = rawmodels::make(1, 5, Siblings::Balanced);
             // A model is its own right sibling.
             b.d[b.streams[0][2]].right = b.streams[0][2];
             return b; }, -1, 0, damaged},
        {"two sections sharing their models", [] {
             Base b = rawmodels::make(2, 4, Siblings::Balanced);
             // The second section's MODELS points at the first's tree, so those models are reached
             // twice.
             b.d[b.sectionModels[1]].child = b.d[b.sectionModels[0]].child;
             return b; }, -1, 0, damaged},
        {"storages nested 40 deep in a section", [] {
             Base b = rawmodels::make(1, 1, Siblings::RightChain);
             quint32 at = b.sectionModels[0];
             // The first storage hangs beside the section's only model, each next as the child of
             // the one before, giving a nesting 40 deep.
             for (int k = 0; k < 40; ++k) {
                 b.d.push_back({QStringLiteral("N%1").arg(k), 1, cfbtest::kNone, cfbtest::kNone, cfbtest::kNone, {}});
                 const quint32 n = quint32(b.d.size() - 1);
                 if (at == b.sectionModels[0]) b.d[b.streams[0][0]].right = n;
                 else b.d[at].child = n;
                 at = n;
             }
             return b; }, -1, 0, tooDeep},
    };
    const QString kmx = dir.filePath("AutoRun/a.kmx");
    // One list line naming model 1 of section 1 with quantity 2, applied after each load that
    // succeeds.
    writeText(kmx, "[MODELS]\r\nCOUNT=1\r\n1=\"" + rawmodels::modelName(1, 1) + "\",2\r\n");
    // The shift is the sector size as a power of two: 9 gives 512 bytes, 12 gives 4096.
    for (int shift : {9, 12})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (shift == 9 ? ", 512-byte sectors" : ", 4096-byte sectors"));
            CloseModelsBase();
            QFile f(paths->ModelsBaseFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.make().bytes(shift));
            f.close();
            ModelsBaseView view(*paths);
            QStringList missing;
            QList<int> counts;
            try {
                view.Load();
                ASSERT_GE(c.sections, 0) << "read";
                // Two pseudo sections come before the stored ones, hence the +2; view index 0
                // lists every model.
                ASSERT_EQ(view.Sections().Count(), c.sections + 2);
                EXPECT_EQ(view.ModelsOf(0).size(), c.models);
                view.ApplyModelLists({kmx}, missing, counts);
                EXPECT_TRUE(missing.isEmpty());
                ASSERT_NE(FindModelByName(view.Sections(), rawmodels::modelName(1, 1)), nullptr);
                EXPECT_EQ(FindModelByName(view.Sections(), rawmodels::modelName(1, 1))->Quantity, 2);
            } catch (const Error &e) {
                ASSERT_LT(c.sections, 0) << e.what();
                // The refusal names the base file and, after a carriage return, the reason.
                EXPECT_EQ(e.message(), QStringLiteral("Файл базы моделей \"%1\" повреждён.\r%2")
                                           .arg(paths->ModelsBaseFile(), c.reason));
                // A refused load leaves the view unread, and applying a list to it throws without
                // reporting a name.
                EXPECT_FALSE(view.IsLoaded());
                EXPECT_THROW(view.ApplyModelLists({kmx}, missing, counts), Error);
                EXPECT_TRUE(missing.isEmpty());
            }
        }
}

// A list of many thousand lines over a base of many thousand models: every
// line reaches its model, the first of names equal but for Latin case.
TEST_F(Models, ManyModelListLinesReachTheirModels)
{
    TmdlModelSectionList list;
    for (int s = 0; s < 2; ++s) {
        TmdlModelSection &sec = list.Add();
        // Both sections hold the same 20000 names, so only the first section may take the list's
        // quantities.
        for (int m = 0; m < 20000; ++m) sec.Models.Add().Name = QStringLiteral("Model %1").arg(m);
    }
    list[0].Models.Add().Name = QStringLiteral("Shkaf");
    list[1].Models.Add().Name = QStringLiteral("SHKAF");
    // Line k names "model 20000-k": every model, in the reverse order.
    QString text = "[MODELS]\r\nCOUNT=20002\r\n";
    for (int k = 1; k <= 20000; ++k) text += QStringLiteral("%1=model %2,%3\r\n").arg(k).arg(20000 - k).arg(k % 3 + 1);
    // "shkaf" matches both "Shkaf" and "SHKAF"; only the first, in section 0, gets 5.
    text += "20001=shkaf,5\r\n20002=Нет такой,7\r\n";
    const QString f = dir.filePath("AutoRun/many.kmx");
    writeText(f, text);
    QStringList missing;
    QList<int> counts;
    ApplyModelListFiles(list, {f}, missing, counts);
    for (int m = 0; m < 20000; ++m) {
        ASSERT_EQ(list[0].Models[m].Quantity, (20000 - m) % 3 + 1) << m;
        ASSERT_EQ(list[1].Models[m].Quantity, 0) << m;
    }
    EXPECT_EQ(list[0].Models[20000].Quantity, 5);
    EXPECT_EQ(list[1].Models[0].Quantity, 0);
    EXPECT_EQ(missing, QStringList{"Нет такой"});
    EXPECT_EQ(counts, QList<int>{7});
}

TEST_F(Models, ExportWritesEachPartAsItsFormatLine)
{
    makeTable("mdl0", {{"Полка \"верх\", левая", 600, 300, 2, 5}, {"Дно", 800, 400, 1, 7}});
    const QString out = dir.filePath("Export/m.ini");
    // The old contents must be replaced, not appended to.
    writeText(out, "old contents");
    // The callback turns a material code into its name: code 5 has one, code 7 gets an empty
    // string.
    ExportModelParts(ModelTablePath(*paths, "mdl0"), out, [](int code) {
        return code == 5 ? QString("ЛДСП \"Дуб\"") : QString();
    });
    // Each line as "\"%s\",%d,%d,%d,\"%s\"" formats it, quotes in a name doubled.
    EXPECT_EQ(fileBytes(out), toCp1251("[DETALS]\r\n"
                                       "1=\"Полка \"\"верх\"\", левая\",600,300,2,\"ЛДСП \"\"Дуб\"\"\"\r\n"
                                       "2=\"Дно\",800,400,1,\"\"\r\n"
                                       "DCOUNT=2\r\n"));
    TIniFile::ClearCache();
    TIniFile ini(out);
    EXPECT_EQ(ini.ReadInteger("DETALS", "DCOUNT", -1), 2);

    // Every name as it stands, each on its own line: a "%1" in a name is no
    // place for its sizes, a line break forges no line.
    const QStringList names = test::AwkwardNames();
    QList<QVariantList> rows;
    // Row i has length 600+i, width 300 and many i+1, so each line is told apart by its numbers.
    for (int i = 0; i < names.size(); ++i) rows.append({names[i], 600 + i, 300, i + 1, 5});
    makeTable("mdl1", rows);
    // Every row gets names[2] as its material name, an awkward name in the last field too.
    ExportModelParts(ModelTablePath(*paths, "mdl1"), out, [&](int) { return names[2]; });
    TIniFile::ClearCache();
    EXPECT_EQ(ini.ReadInteger("DETALS", "DCOUNT", -1), names.size());
    EXPECT_EQ(ini.ReadSection("DETALS").size(), names.size() + 1);
    // Each line as its format reads: the key, then the comma list.
    const QStringList lines = fromCp1251(fileBytes(out)).split("\r\n");
    // The header line, one line per name, the DCOUNT line and the empty piece after the final
    // "\r\n".
    ASSERT_EQ(lines.size(), names.size() + 3);
    for (int i = 0; i < names.size(); ++i) {
        const QString key = QString::number(i + 1) + "=";
        ASSERT_TRUE(lines[i + 1].startsWith(key)) << lines[i + 1].toStdString();
        EXPECT_EQ(fromCommaText(lines[i + 1].mid(key.size())),
                  (QStringList{test::AsIniKeepsIt(names[i]), QString::number(600 + i), "300", QString::number(i + 1),
                               test::AsIniKeepsIt(names[2])}));
    }
}

// A disk that fills while the export is written: told with its reason, the
// old export as it was and nothing beside it.
TEST_F(Models, ExportOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    QList<QVariantList> rows;
    // 200 lines are more than 2000 bytes, so the write cannot finish under the limit below.
    for (int i = 0; i < 200; ++i) rows.append({QStringLiteral("Полка %1").arg(i), 600, 300, 2, 5});
    makeTable("mdl0", rows);
    const QString out = dir.filePath("Export/m.ini");
    writeText(out, "old contents");
    // The folder's entries before the export, hidden ones included, so a temporary file left
    // beside the export would show.
    const QStringList before = QDir(dir.filePath("Export")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    try {
        // While full is in scope, the export fails with EFBIG, as on a disk that fills; the
        // expected message and cause carry that reason.
        const kv::test::FileSizeLimit full(2000);
        ExportModelParts(ModelTablePath(*paths, "mdl0"), out, {});
        FAIL() << "written on a full disk";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка экспорта данных!\r") + WriteErrorText(out, FileErrorReason(EFBIG)));
        EXPECT_EQ(e.cause(), FileErrorReason(EFBIG));
    }
    EXPECT_EQ(fileBytes(out), "old contents");
    EXPECT_EQ(QDir(dir.filePath("Export")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

TEST_F(Models, ExportOfAMissingTableLeavesNoFile)
{
    const QString out = dir.filePath("Export/m.ini");
    try {
        // No mdl9 table was made, so the read fails before anything is written.
        ExportModelParts(ModelTablePath(*paths, "mdl9"), out, {});
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Ошибка чтения файла модели!\r\rОшибка экспорта данных!");
    }
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(Models, PartBaseFromModelsMergesEqualParts)
{
    makeTable("mdl0", {{"Бок", 700, 500, 1, 3}, {"Дверь", 700, 400, 1, 3}});
    makeTable("mdl1", {{"Бок", 700, 500, 1, 3}});
    TmdlModelSectionList list;
    TmdlModelSection &s = list.Add();
    // A is chosen twice and B once. Бок comes to 2 x 1 + 1 x 1 = 3 merged into one part, Дверь to
    // 2 x 1 = 2.
    s.Models.Add({"A", 2, "mdl0", 0, "Model1"});
    s.Models.Add({"B", 1, "mdl1", 0, "Model2"});
    // A model whose table does not exist, and one with quantity 0, give no parts and are left out
    // of names and counts.
    s.Models.Add({"Без таблицы", 4, "mdl7", 0, "Model3"});
    s.Models.Add({"Не выбрана", 0, "mdl1", 0, "Model4"});
    QStringList names, counts;
    QList<ImportedPart> parts = PartsFromModels(*paths, list, names, counts);
    EXPECT_EQ(names, (QStringList{"A", "B"}));
    EXPECT_EQ(counts, (QStringList{"2", "1"}));
    std::sort(parts.begin(), parts.end(), [](const ImportedPart &a, const ImportedPart &b) { return a.Name < b.Name; });
    EXPECT_EQ(parts, (QList<ImportedPart>{{"Бок", 700, 500, 3, 0, 1, 0, 0, 0, 3}, {"Дверь", 700, 400, 2, 0, 1, 0, 0, 0, 3}}));
    // The temporary tables of the merge are gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Temp/OpenElem.dbf")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Temp/OpenElemG.dbf")));
}

// The merge cannot write its table: the models' parts still come, unmerged,
// with the message to show.
TEST_F(Models, PartBaseFromModelsGoesOnWhenTheMergeFails)
{
    makeTable("mdl0", {{"Бок", 700, 500, 1, 3}});
    makeTable("mdl1", {{"Бок", 700, 500, 1, 3}});
    TmdlModelSectionList list;
    TmdlModelSection &s = list.Add();
    s.Models.Add({"A", 2, "mdl0", 0, "Model1"});
    s.Models.Add({"B", 1, "mdl1", 0, "Model2"});
    // A folder under the merged table's name makes the merge unable to write it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Temp/OpenElemG.dbf")));   // in the way of the merged table
    QStringList names, counts;
    QString failure;
    // With a failure pointer given, the merge failure is returned as text and the unmerged parts
    // still come back.
    const QList<ImportedPart> parts = PartsFromModels(*paths, list, names, counts, &failure);
    EXPECT_EQ(failure, "Внутренняя ошибка при подсчёте одинаковых деталей!");
    EXPECT_EQ(names, (QStringList{"A", "B"}));
    int many = 0;
    for (const ImportedPart &p : parts) {
        EXPECT_EQ(p.Name, "Бок");
        many += p.Many;
    }
    EXPECT_EQ(parts.size(), 2);
    // Two separate Бок rows, 2 from A and 1 from B, adding up to 3.
    EXPECT_EQ(many, 3);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Temp/OpenElem.dbf")));
}

// A part base from models takes no more copies of one part than a run takes
// piece by piece: a model chosen more often, or a part whose copies come to
// more (one model's part, or equal parts of several merged), is refused
// whole with the model or part named.
TEST_F(Models, PartBaseFromModelsTakesNoMoreCopiesOfAPartThanARun)
{
    makeTable("mdl0", {{"Бок", 700, 500, 1, 3}, {"Полка", 600, 300, 2, 3}});
    makeTable("mdl1", {{"Бок", 700, 500, 1, 3}});
    makeTable("mdl2", {{"Фасад", 700, 400, 60000, 3}});
    const QString tooMany =
        "Ошибка создания базы деталей.\r%1: Значение поля \"Количество\" не может быть больше 65535.";
    const struct
    {
        int a, b, c;
        QString error;
    } cases[] = {
        {32767, 0, 0, {}},
        {32767, 32768, 0, {}},
        {0, 65535, 0, {}},
        {0, 65536, 0, tooMany.arg("Модель \"B\"")},
        {2147483647, 0, 0, tooMany.arg("Модель \"A\"")},
        {32768, 0, 0, tooMany.arg("Деталь \"Полка\"")},     // 2 copies each
        {40000, 30000, 0, tooMany.arg("Деталь \"Бок\"")},   // merged
        {0, 0, 60000, tooMany.arg("Деталь \"Фасад\"")},     // 60000 x 60000
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c));
        TmdlModelSectionList list;
        TmdlModelSection &s = list.Add();
        s.Models.Add({"A", c.a, "mdl0", 0, "Model1"});
        s.Models.Add({"B", c.b, "mdl1", 0, "Model2"});
        s.Models.Add({"C", c.c, "mdl2", 0, "Model3"});
        // Its table does not exist, so its 70000 is never counted and never reported.
        s.Models.Add({"Без таблицы", 70000, "mdl7", 0, "Model4"});   // left out as always
        QStringList names, counts;
        try {
            const QList<ImportedPart> parts = PartsFromModels(*paths, list, names, counts);
            EXPECT_TRUE(c.error.isEmpty());
            for (const ImportedPart &p : parts) {
                EXPECT_LE(p.Many, 65535) << p.Name.toStdString();
                if (p.Name == "Бок") {
                    EXPECT_EQ(p.Many, c.a + c.b);
                }
            }
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), c.error);
            // A refused base yields no model names.
            EXPECT_TRUE(names.isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("Temp/OpenElem.dbf")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("Temp/OpenElemG.dbf")));
    }
}

TEST_F(Models, PartBaseFromModelsFailsWholeWithoutTemplate)
{
    // Without the parts template nothing can be built, so the whole call fails.
    QFile::remove(paths->PatternFolder() + "Group.dbf");
    TmdlModelSectionList list;
    list.Add().Models.Add({"A", 1, "mdl0", 0, "Model1"});
    QStringList names, counts;
    try {
        PartsFromModels(*paths, list, names, counts);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Ошибка копирования файла шаблона базы деталей.");
    }
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(Models, CatalogSectionsEditLeavesNoStaleSections)
{
    // Each catalog section n has keys under [n] for model names, [n_] for table stems and [n_c];
    // deleting section 1 must remove all three and its table mdl0.
    writeText(paths->CatalogIniFile(), "[Sections]\r\n1=Кухни\r\n2=Спальни\r\n[1]\r\n1=Стол\r\n[1_]\r\n1=mdl0\r\n"
                                       "[1_c]\r\nx=1\r\n[2]\r\n1=Кровать\r\n[2_]\r\n1=mdl1\r\n");
    makeTable("mdl0", {});
    makeTable("mdl1", {});
    {
        CatalogSectionsEdit edit(*paths);
        EXPECT_EQ(edit.Sections(), (QList<CatalogSectionsEdit::Line>{{"1", "Кухни"}, {"2", "Спальни"}}));
        edit.Delete("1");
        // The number freed by the delete is the smallest free one, so the new section takes 1.
        EXPECT_EQ(edit.Add("Прихожие"), "1");
        edit.Rename("2", "Детские");
        EXPECT_EQ(edit.DeletedCount(), 1);
        // Nothing reaches the catalog before Save.
        TIniFile::ClearCache();
        EXPECT_EQ(TIniFile(paths->CatalogIniFile()).ReadString("Sections", "2", ""), "Спальни");
        // Save writes the sections in the order they are held after the edit, which the check
        // below shows.
        edit.Save();
    }
    TIniFile::ClearCache();
    TIniFile ini(paths->CatalogIniFile());
    EXPECT_EQ(ini.ReadSectionValues("Sections"), (QStringList{"2=Детские", "1=Прихожие"}));   // order of the copy
    EXPECT_FALSE(ini.SectionExists("1"));
    EXPECT_FALSE(ini.SectionExists("1_"));
    EXPECT_FALSE(ini.SectionExists("1_c"));
    EXPECT_TRUE(ini.SectionExists("2_"));
    EXPECT_FALSE(QFileInfo::exists(ModelTablePath(*paths, "mdl0")));
    EXPECT_TRUE(QFileInfo::exists(ModelTablePath(*paths, "mdl1")));
    // The working copy of the catalog is not left in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(paths->TempFolder() + "Catalog.ini"));
}

// A catalog of many thousand sections takes a new one at the smallest free
// number in one pass over its keys.
TEST_F(Models, ANewCatalogSectionTakesTheSmallestFreeNumberOfAnyCatalog)
{
    // Keys 1 to 100000 less the one skipped; with 100001 nothing is skipped, so the new section
    // takes one past the highest.
    for (const int missing : {1, 100000, 100001}) {
        SCOPED_TRACE(missing);
        QByteArray text = "[Sections]\r\n";
        // Written in descending order, so the smallest free number is not simply the one after the
        // last key read.
        for (int n = 100000; n >= 1; --n)
            if (n != missing) text += QByteArray::number(n) + "=Раздел\r\n";
        writeText(paths->CatalogIniFile(), QString::fromUtf8(text));
        TIniFile::ClearCache();
        CatalogSectionsEdit edit(*paths);
        EXPECT_EQ(edit.Add("Новый"), QString::number(missing));
    }
}

// The base is one file by every path to it: opened again by another path it
// stays the one open file, the file a change was made through.
TEST_F(Models, TheBaseOpenedByAnotherPathIsTheOneOpen)
{
    // The base the fixture opened; every spelling of its path must give back this same object.
    CompoundFile *open = &ModelsBaseFile();
    for (const QString &path : test::SpellingsOf(dir.path(), paths->ModelsBaseFile())) {
        SCOPED_TRACE(path.toStdString());
        OpenModelsBase(path);
        EXPECT_EQ(&ModelsBaseFile(), open);
    }
}

TEST_F(Models, NextModelTableStemSkipsTakenNames)
{
    EXPECT_EQ(NextModelTableStem(*paths), "mdl0");
    makeTable("mdl0", {});
    makeTable("mdl2", {});
    // mdl0 and mdl2 are taken, so the smallest free stem is mdl1.
    EXPECT_EQ(NextModelTableStem(*paths), "mdl1");
}

} // namespace

namespace {

using kv::ModelsBaseView;

// Adds a view loaded over the fixture's open base.
class ModelsView : public Models
{
protected:
    std::unique_ptr<ModelsBaseView> view;
    void SetUp() override
    {
        Models::SetUp();
        view = std::make_unique<ModelsBaseView>(*paths);
        view->Load();
    }
    QStringList names()
    {
        QStringList out;
        for (int i = 0; i < view->Sections().Count(); ++i) out << view->Sections()[i].Name;
        return out;
    }
};

TEST_F(ModelsView, PseudoSectionsFirstStoredSectionsSorted)
{
    for (const char *n : {"Спальни", "Кухни", "кухни", "Ванные"}) view->AddSection(n);
    // The two pseudo sections come first and stored sections follow in the order shown, "кухни"
    // before "Кухни".
    EXPECT_EQ(names(), (QStringList{"<Все модели>", "<Выбранные модели>", "Ванные", "кухни", "Кухни", "Спальни"}));
    ModelsBaseView again(*paths);
    again.Load();
    // A fresh view over the file sees the same four stored sections in the same order.
    EXPECT_EQ(again.Sections().Count(), 6);
    EXPECT_EQ(again.Sections()[2].Name, "Ванные");
}

TEST_F(ModelsView, DuplicateSectionNamesIgnoreCaseAndIncludePseudoSections)
{
    view->AddSection("Кухни");
    // The second field is a section index left out of the check: "Кухни" at index 2 is not taken
    // against itself. Case is ignored in Cyrillic too, and the pseudo section names count as
    // taken.
    struct Case { const char *name; int except; bool taken; } cases[] = {
        {"<Все модели>", -1, true}, {"<ВСЕ МОДЕЛИ>", -1, true}, {"КУХНИ", -1, true}, {"Кухни", 2, false}, {"Спальни", -1, false},
    };
    for (const Case &c : cases) EXPECT_EQ(view->SectionNameTaken(c.name, c.except), c.taken) << c.name;
}

TEST_F(ModelsView, RenameResortsAndKeepsTheSectionSelected)
{
    view->AddSection("Б");
    view->AddSection("В");
    const int at = view->AddSection("Г");
    // The pseudo sections take indexes 0 and 1, so Б, В, Г sit at 2, 3 and 4.
    EXPECT_EQ(at, 4);
    const int now = view->RenameSection(at, "А");
    // The rename returns the section's new index after sorting, so the window can keep it
    // selected.
    EXPECT_EQ(now, 2);
    EXPECT_EQ(names().mid(2), (QStringList{"А", "Б", "В"}));
    ModelsBaseView again(*paths);
    again.Load();
    EXPECT_EQ(again.Sections()[2].Name, "А");
}

TEST_F(ModelsView, EntriesQuantitiesAndPrintList)
{
    TmdlModelSection &a = view->Sections()[view->AddSection("А")];
    addModel(a, "Стол", "mdl0");
    TmdlModelSection &b = view->Sections()[view->AddSection("Б")];
    addModel(b, "Шкаф", "mdl1");
    addModel(b, "Полка", "mdl2");
    // Index 0 lists every model; index 1 only the models whose quantity is above 0.
    EXPECT_EQ(view->ModelsOf(0).size(), 3);
    EXPECT_TRUE(view->ModelsOf(1).isEmpty());
    b.Models[0].Quantity = 2;
    a.Models[0].Quantity = 1;
    EXPECT_EQ(view->ModelsOf(1).size(), 2);
    // Section Б is at index 3, and its print list holds only the chosen Шкаф with its quantity.
    EXPECT_EQ(view->PrintList(3), (QList<QPair<QString, int>>{{"Шкаф", 2}}));
    // Clears section Б only; Стол in А keeps 1 and stays listed under index 1.
    view->ClearQuantities(3);
    EXPECT_EQ(view->ModelsOf(1).size(), 1);
    view->ClearAllQuantities();
    EXPECT_TRUE(view->ModelsOf(1).isEmpty());
}

TEST_F(ModelsView, MoveModelToAnotherSectionAndDeleteRefusedWhileOpen)
{
    const int ia = view->AddSection("А");
    view->AddSection("Б");
    makeTable("mdl0", {});
    TmdlModelInfo &m = addModel(view->Sections()[ia], "Стол", "mdl0");
    // Renames the model and moves it to the section named "Б", which sits at index 3.
    view->ChangeModel(&m, "Стол большой", "Б");
    ModelsBaseView again(*paths);
    again.Load();
    ASSERT_EQ(again.Sections()[3].Models.Count(), 1);
    EXPECT_EQ(again.Sections()[3].Models[0].Name, "Стол большой");
    EXPECT_EQ(again.Sections()[2].Models.Count(), 0);

    TmdlModelInfo *moved = &view->Sections()[3].Models[0];
    // When the callback answers true, the delete throws and keeps both the table and the entry;
    // answering false deletes both.
    EXPECT_THROW(view->DeleteModel(moved, [](const QString &) { return true; }), Error);
    EXPECT_TRUE(QFileInfo::exists(ModelTablePath(*paths, "mdl0")));
    EXPECT_EQ(view->Sections()[3].Models.Count(), 1);
    view->DeleteModel(moved, [](const QString &) { return false; });
    EXPECT_FALSE(QFileInfo::exists(ModelTablePath(*paths, "mdl0")));
    EXPECT_EQ(view->Sections()[3].Models.Count(), 0);
}

TEST_F(ModelsView, DeleteSectionDeletesItsTables)
{
    const int ia = view->AddSection("А");
    makeTable("mdl0", {});
    addModel(view->Sections()[ia], "Стол", "mdl0");
    // Deleting a stored section also deletes the parts tables of its models.
    view->DeleteSection(ia);
    EXPECT_EQ(view->Sections().Count(), 2);
    EXPECT_FALSE(QFileInfo::exists(ModelTablePath(*paths, "mdl0")));
    // Index 0 is a pseudo section, which cannot be deleted.
    EXPECT_THROW(view->DeleteSection(0), Error);
}

// A table stem read from the models base or the catalog names a table of
// "Catalog\" only as a bare name; any other stem (relative, absolute, with a
// drive or backslashes) names no table, so no reader deletes or reads a file
// outside the catalog folder.
TEST_F(ModelsView, StemsThatAreNotBareNamesLeadNowhere)
{
    // A parts table outside the catalog folder whose bytes must stay unchanged through every case
    // below.
    const QString victim = dir.path() + "/victim";   // "<victim>.dbf" beside the program folder
    QFile::copy(paths->PatternFolder() + "Group.dbf", victim + ".dbf");
    Query::Exec("Insert into " + Query::QuotePath(victim + ".dbf") + " Values ('Чужая', 1, 1, 1, 0, 1, 0, 0, 0, 3)");
    const QByteArray before = [&] { QFile f(victim + ".dbf"); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Relative, absolute, drive-relative, backslashed, parent-only, empty and climbing stems, none
    // of them a bare name.
    const QStringList stems = {"../victim", victim, "..\\victim", "C:victim", "..", "", "sub/../../victim"};
    for (const QString &stem : stems) {
        SCOPED_TRACE(stem.toStdString());
        EXPECT_EQ(ModelTablePath(*paths, stem), QString());
        // The parts of a model of that stem are never read.
        TmdlModelSectionList list;
        list.Add().Models.Add({"Чужая", 1, stem, 0, "Model1"});
        QStringList names, counts;
        // A model whose stem names no table contributes no parts.
        EXPECT_TRUE(PartsFromModels(*paths, list, names, counts).isEmpty());
        // Deleting a catalog section that lists the stem deletes no table.
        writeText(paths->CatalogIniFile(), "[Sections]\r\n1=Кухни\r\n[1]\r\n1=Стол\r\n[1_]\r\n1=" + stem + "\r\n");
        TIniFile::ClearCache();
        {
            CatalogSectionsEdit edit(*paths);
            edit.Delete("1");
            edit.Save();
        }
        // Nor does deleting a section of the models base that holds it.
        const int at = view->AddSection("Чужие");
        addModel(view->Sections()[at], "Стол", stem);
        view->DeleteSection(at);
        QFile f(victim + ".dbf");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    // A bare stem maps to its .dbf in the catalog folder.
    EXPECT_EQ(ModelTablePath(*paths, "mdl0"), paths->CatalogFolder() + "mdl0.dbf");
}

} // namespace
