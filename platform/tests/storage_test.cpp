/*
 * Checks the compound-file storage layer against an independent reader and writer in cfbtest:
 * trees written by CompoundFile are read there, and hand-made files are read by CompoundFile.
 * Other tests cover writes that reach the disk at once, batched Update commits, failing calls that
 * leave the tree unchanged, exclusive opening, truncated files and nesting limits. Helpers build
 * raw directories of chosen shapes (balanced trees, long chains, shared subtrees, cycles) and
 * files whose allocation table repeats one sector while one chain loops. Each such file must be
 * either read or refused with StorageDamaged, carrying the expected reason and the file's path.
 */
#include "platform/storage.h"

#include "platform/error.h"
#include "platform/testsupport/cfb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

using kv::CompoundFile;
using kv::StorageElement;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// the same to callers.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// QFile's WriteOnly mode truncates, so each call replaces the whole file. The fatal assertion only
// leaves this helper, not the calling test.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets its own temporary folder, which is removed with the fixture, so files never carry
// over between tests.
class Storage : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("Models.dat"); }
};

TEST_F(Storage, TreeWrittenByUsIsReadByAnIndependentReader)
{
    {
        // The inner block drops the handle before cfbtest::read parses the bytes on its own.
        auto file = CompoundFile::Open(path(), CompoundFile::Mode::CreateWhenMissing);
        auto models = file->Root().CreateStorage("MODELS");
        auto section = models.CreateStorage("ModelSection1");
        // The explicit length keeps the embedded zero bytes, which a plain C string would cut off.
        section.CreateStream("SECTION", QByteArray("\x04\x00Kuhn\x00", 7));
        auto inner = section.CreateStorage("MODELS");
        inner.CreateStream("Model1", QByteArray(300, 'x'));   // crosses several mini sectors
        inner.CreateStream("Model2", QByteArray());
        models.CreateStorage("Empty");
    }
    const cfbtest::Entry root = cfbtest::read(readAll(path()));
    ASSERT_EQ(root.children.size(), 1u);
    const cfbtest::Entry *models = root.child("MODELS");
    ASSERT_TRUE(models && models->storage);
    // MODELS holds exactly ModelSection1 and Empty; the inner MODELS belongs to the section, not
    // here.
    ASSERT_EQ(models->children.size(), 2u);
    const cfbtest::Entry *section = models->child("ModelSection1");
    ASSERT_TRUE(section && section->storage);
    ASSERT_TRUE(section->child("SECTION"));
    EXPECT_FALSE(section->child("SECTION")->storage);
    EXPECT_EQ(section->child("SECTION")->data, QByteArray("\x04\x00Kuhn\x00", 7));
    const cfbtest::Entry *inner = section->child("MODELS");
    ASSERT_TRUE(inner && inner->storage);
    EXPECT_EQ(inner->child("Model1")->data, QByteArray(300, 'x'));
    EXPECT_TRUE(inner->child("Model2")->data.isEmpty());
    EXPECT_TRUE(models->child("Empty")->storage);
}

// The file is built by cfbtest::write alone, so CompoundFile must read a layout it did not
// produce, including a stray stream beside the section.
TEST_F(Storage, HandMadeFileIsReadByUs)
{
    cfbtest::Entry root;
    cfbtest::Entry models{"MODELS", true, {}, {}};
    cfbtest::Entry sec{"imModelSection1", true, {}, {}};
    sec.children.push_back({"SECTION", false, QByteArray("abc"), {}});
    cfbtest::Entry inner{"MODELS", true, {}, {}};
    for (int i = 1; i <= 5; ++i)
        inner.children.push_back({QString("imModel%1").arg(i), false, QByteArray(70 * i, char('0' + i)), {}});
    sec.children.push_back(inner);
    models.children.push_back(sec);
    models.children.push_back({"Stray", false, QByteArray("s"), {}});
    root.children.push_back(models);
    writeAll(path(), cfbtest::write(root));

    auto file = CompoundFile::Open(path());
    ASSERT_EQ(file->Root().Elements(), (QList<StorageElement>{{"MODELS", true}}));
    auto m = file->Root().OpenStorage("MODELS");
    const auto elems = m.Elements();
    ASSERT_EQ(elems.size(), 2);
    // The hand-made writer's order is not assumed, so membership is checked rather than list
    // order.
    EXPECT_TRUE(elems.contains(StorageElement{"imModelSection1", true}));
    EXPECT_TRUE(elems.contains(StorageElement{"Stray", false}));
    auto s = m.OpenStorage("imModelSection1");
    EXPECT_EQ(s.ReadStream("SECTION"), QByteArray("abc"));
    auto in = s.OpenStorage("MODELS");
    ASSERT_EQ(in.Elements().size(), 5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(in.ReadStream(QString("imModel%1").arg(i)), QByteArray(70 * i, char('0' + i))) << i;
}

// No Update is open here, so each call must already be on disk when the file is read at the end.
TEST_F(Storage, ChangesReachTheFileAtOnceAndKeepOrder)
{
    auto file = CompoundFile::Open(path(), CompoundFile::Mode::CreateWhenMissing);
    auto root = file->Root();
    root.CreateStream("b", "1");
    root.CreateStream("a", "2");
    root.CreateStorage("c");
    // Elements keeps creation order (b, a, c), not sorted order.
    EXPECT_EQ(root.Elements(), (QList<StorageElement>{{"b", false}, {"a", false}, {"c", true}}));
    // Writing "B" overwrites the stream created as "b"; on disk it keeps the name "b" and now
    // holds "22".
    root.WriteStream("B", "22");                 // names ignore case
    root.CreateStorage("a");                     // replaces the stream of that name
    root.DestroyElement("c");
    // The bytes are read while the file is still held open, which shows the changes are already
    // written.
    const cfbtest::Entry onDisk = cfbtest::read(readAll(path()));
    ASSERT_EQ(onDisk.children.size(), 2u);
    EXPECT_EQ(onDisk.child("b")->data, QByteArray("22"));
    EXPECT_TRUE(onDisk.child("a")->storage);
}

// Each failing call must throw kv::Error and change nothing, which the final element list checks.
TEST_F(Storage, ErrorsRaiseAndLeaveTheTree)
{
    auto file = CompoundFile::Open(path(), CompoundFile::Mode::CreateWhenMissing);
    auto root = file->Root();
    root.CreateStream("s", "x");
    root.CreateStorage("d");
    struct Case { const char *what; std::function<void()> call; } cases[] = {
        {"missing storage", [&] { root.OpenStorage("none"); }},
        {"stream opened as storage", [&] { root.OpenStorage("s"); }},
        {"storage read as stream", [&] { root.ReadStream("d"); }},
        {"write of a missing stream", [&] { root.WriteStream("none", "x"); }},
        {"destroy of a missing element", [&] { root.DestroyElement("none"); }},
        {"name too long", [&] { root.CreateStream(QString(32, 'n'), "x"); }},
        {"name with a slash", [&] { root.CreateStorage("a/b"); }},
        {"empty name", [&] { root.CreateStream("", "x"); }},
    };
    for (const Case &c : cases) EXPECT_THROW(c.call(), kv::Error) << c.what;
    EXPECT_EQ(root.Elements(), (QList<StorageElement>{{"s", false}, {"d", true}}));
}

TEST_F(Storage, RefToADestroyedStorageRaises)
{
    auto file = CompoundFile::Open(path(), CompoundFile::Mode::CreateWhenMissing);
    // The reference outlives the storage it names; using it afterwards must throw, not read a
    // stale entry.
    auto d = file->Root().CreateStorage("d");
    file->Root().DestroyElement("d");
    EXPECT_THROW(d.Elements(), kv::Error);
}

TEST_F(Storage, UpdateWritesOnceOnCommitAndDropsOtherwise)
{
    auto file = CompoundFile::Open(path(), CompoundFile::Mode::CreateWhenMissing);
    // The bytes of the freshly created, empty file serve as the baseline for "nothing written".
    const QByteArray empty = readAll(path());
    {
        CompoundFile::Update u(*file);
        file->Root().CreateStorage("x").CreateStream("SECTION", "h");
        // While an Update is open, changes stay in memory and the file is unchanged.
        EXPECT_EQ(readAll(path()), empty);   // nothing written yet
    }
    // Leaving the scope without Commit drops the changes in memory too, not only on disk.
    EXPECT_TRUE(file->Root().Elements().isEmpty());
    {
        CompoundFile::Update u(*file);
        file->Root().CreateStorage("x").CreateStream("SECTION", "h");
        u.Commit();
    }
    EXPECT_EQ(cfbtest::read(readAll(path())).child("x")->child("SECTION")->data, QByteArray("h"));
}

TEST_F(Storage, SecondOpenIsRefusedWhileHeldAndAllowedAfter)
{
    auto first = CompoundFile::Open(path(), CompoundFile::Mode::CreateWhenMissing);
    // A second open of a file that is still held must be refused.
    EXPECT_THROW(CompoundFile::Open(path()), kv::Error);
    first.reset();
    EXPECT_NO_THROW(CompoundFile::Open(path()));
}

TEST_F(Storage, MissingOrDamagedFilesAreRefused)
{
    // Without CreateWhenMissing, a missing file is an error rather than a new file.
    EXPECT_THROW(CompoundFile::Open(path()), kv::Error);   // missing, no create
    writeAll(path(), "not a compound file at all");
    EXPECT_THROW(CompoundFile::Open(path()), kv::Error);
    // Every prefix of a good file: refused or read, never a crash.
    cfbtest::Entry root;
    root.children.push_back({"MODELS", true, {}, {{"Model1", false, QByteArray(200, 'm'), {}}}});
    const QByteArray good = cfbtest::write(root);
    // Prefixes are taken every 37 bytes, starting with the empty file. Any exception other than
    // kv::Error, or a crash, fails the test.
    for (qsizetype n = 0; n < good.size(); n += 37) {
        writeAll(path(), good.left(n));
        try {
            CompoundFile::Open(path());
        } catch (const kv::Error &) {
        }
    }
}

// Storages nested deeper than any models base are refused with a message;
// siblings are a loop of the reader, not a stack: a chain of any length
// within the element bound is read, like the chains the library writes.
TEST_F(Storage, DirectoriesNestedTooDeepAreRefused)
{
    const QString tooDeep = QString::fromUtf8("Слишком глубокая вложенность хранилищ.");
    // Each case gives the chain length, whether the links nest storages or only line up siblings,
    // and whether the file must be read. Nesting 20 deep is read and 10000 is refused, while
    // siblings are read up to 50000.
    const struct { int links; bool nested; bool read; } cases[] = {
        {20, true, true}, {10000, false, true},
        {10000, true, false}, {30000, true, false}, {30000, false, true}, {50000, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.links) + (c.nested ? " nested" : " siblings"));
        writeAll(path(), cfbtest::writeChain(c.links, c.nested));
        try {
            auto f = CompoundFile::Open(path());
            EXPECT_TRUE(c.read);
            kv::StorageRef at = f->Root();
            // Walks down S1 to S(links-1); the deepest storage reached holds one element. For
            // siblings the walk stays at the root, which holds all links.
            for (int i = 1; c.nested && i < c.links; ++i) at = at.OpenStorage(QStringLiteral("S%1").arg(i));
            EXPECT_EQ(at.Elements().size(), c.nested ? 1 : qsizetype(c.links));
        } catch (const kv::Error &e) {
            EXPECT_FALSE(c.read) << e.what();
            // The refusal's message must begin with this fixed text; what follows it is not
            // checked.
            EXPECT_TRUE(e.message().startsWith(tooDeep)) << e.what();
        }
    }
}

// A storage of many streams as the library writes it is read back whole,
// and the file is written again.
TEST_F(Storage, AStorageOfManyStreamsWrittenByUsReadsBack)
{
    const int n = 5000;
    {
        auto file = CompoundFile::Open(path(), CompoundFile::Mode::CreateWhenMissing);
        // All 5000 streams go into one Update, so the file is written once on Commit.
        CompoundFile::Update u(*file);
        auto models = file->Root().CreateStorage("MODELS");
        for (int i = 1; i <= n; ++i) models.CreateStream(QStringLiteral("Model%1").arg(i), QByteArray::number(i));
        u.Commit();
    }
    auto file = CompoundFile::Open(path());
    // Lower-case "models" opens MODELS, and "MODEL4999" below finds "Model4999", because lookups
    // ignore case.
    auto models = file->Root().OpenStorage("models");
    ASSERT_EQ(models.Elements().size(), n);
    EXPECT_EQ(models.ReadStream("Model1"), "1");
    EXPECT_EQ(models.ReadStream("MODEL4999"), "4999");
    // This change comes after the Update is gone, so it is written at once, and the reopened file
    // shows n+1 elements.
    models.CreateStream("Model5001", "new");
    file.reset();
    EXPECT_EQ(CompoundFile::Open(path())->Root().OpenStorage("MODELS").Elements().size(), n + 1);
}

using cfbtest::kNone;
using cfbtest::RawEntry;
using Dir = std::vector<RawEntry>;

// Directories shaped as trees, chains, shared subtrees and cycles. Entry 0 is
// the root; entries 1..n storages "S<i>" unless a shape says otherwise.
Dir storages(int n)
{
    // n+1 entries with every link empty: entry 0 is the root (type 5), the rest are storages (type
    // 1). Each shape then sets the links it needs.
    Dir d(size_t(n) + 1);
    d[0] = RawEntry{"Root Entry", 5, kNone, kNone, kNone, {}};
    for (int i = 1; i <= n; ++i) d[size_t(i)] = RawEntry{QStringLiteral("S%1").arg(i), 1, kNone, kNone, kNone, {}};
    return d;
}

// Entries lo..hi-1 linked as a balanced tree by left and right links; its top.
quint32 balanced(Dir &d, quint32 lo, quint32 hi)
{
    // Uses an explicit stack of ranges instead of recursion. Each range writes its middle entry
    // into the link slot that pointed to it. For example, lo=1 and hi=1001 give top 501, then
    // ranges 1..500 and 502..1000. The pointers into d stay valid because d is never resized here.
    struct Range { quint32 lo, hi; quint32 *link; };
    quint32 top = kNone;
    std::vector<Range> todo{{lo, hi, &top}};
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        if (r.lo >= r.hi) continue;
        const quint32 mid = r.lo + (r.hi - r.lo) / 2;
        *r.link = mid;
        todo.push_back({r.lo, mid, &d[mid].left});
        todo.push_back({mid + 1, r.hi, &d[mid].right});
    }
    return top;
}

// The root holds entry 1, and each entry links right to the next, so the sibling tree is a single
// path n deep.
Dir rightChain(int n)
{
    Dir d = storages(n);
    d[0].child = 1;
    for (int i = 1; i < n; ++i) d[size_t(i)].right = quint32(i + 1);
    return d;
}

// The mirror of rightChain: the path runs through left links.
Dir leftChain(int n)
{
    Dir d = storages(n);
    d[0].child = 1;
    for (int i = 1; i < n; ++i) d[size_t(i)].left = quint32(i + 1);
    return d;
}

// Each storage holds the next one, so storages nest n deep.
Dir childChain(int n)
{
    Dir d = storages(n);
    d[0].child = 1;
    for (int i = 1; i < n; ++i) d[size_t(i)].child = quint32(i + 1);
    return d;
}

// A long right chain 1..n whose entries are also reached, every `step`
// entries, from the leaves of a small balanced tree of entries n+1..n+m.
Dir chainUnderABalancedTree(int n, int step)
{
    // For n=150000 and step=100, m=1500 tree entries sit at 150001..151500, and the root's child
    // is the top of their balanced tree.
    const int m = n / step;
    Dir d = storages(n + m);
    for (int i = 1; i < n; ++i) d[size_t(i)].right = quint32(i + 1);
    d[0].child = balanced(d, quint32(n + 1), quint32(n + m + 1));
    for (int k = 0; k < m; ++k) {
        RawEntry &leaf = d[size_t(n + 1 + k)];
        // Each tree entry whose left link is still free points at chain entry 1+k*step. Chain
        // entries are then reached both along the chain and from the tree, which the reader must
        // refuse as damaged.
        if (leaf.left == kNone) leaf.left = quint32(1 + k * step);
    }
    return d;
}

struct Shape
{
    const char *what;
    std::function<Dir()> make;
    qsizetype read;      // elements under the root's first level; -1: refused
    const char *reason;  // the start of the refusal's message
};

// These texts are compared with the refusal's cause(), not its full message.
const char *kDamaged = "Каталог файла хранилища повреждён.";
const char *kTooDeep = "Слишком глубокая вложенность хранилищ.";
const char *kTooMany = "Слишком много элементов в файле хранилища.";

std::vector<Shape> shapes()
{
    // The chains of 150000 entries are read but 200001 are not, and nesting 32 deep is read but 33
    // is not; the element and depth bounds lie between these counts.
    return {
        {"balanced tree of 1000", [] { Dir d = storages(1000); d[0].child = balanced(d, 1, 1001); return d; }, 1000, nullptr},
        {"right chain of 150000", [] { return rightChain(150000); }, 150000, nullptr},
        {"left chain of 150000", [] { return leftChain(150000); }, 150000, nullptr},
        {"chain of 150000 also under a balanced tree", [] { return chainUnderABalancedTree(150000, 100); }, -1, kDamaged},
        {"child chain 32 deep", [] { return childChain(32); }, 1, nullptr},
        {"child chain 33 deep", [] { return childChain(33); }, -1, kTooDeep},
        {"child chain 100000 deep", [] { return childChain(100000); }, -1, kTooDeep},
        {"chain beyond the element bound", [] { return rightChain(200001); }, -1, kTooMany},
        {"two siblings share a left subtree", [] {
             Dir d = storages(4);
             // Entry 4 is reached both from 2's right link and from 3's left link.
             d[0].child = 1; d[1].left = 2; d[1].right = 3; d[2].right = 4; d[3].left = 4;
             return d; }, -1, kDamaged},
        {"two storages share their children", [] {
             Dir d = storages(4);
             // Entry 3, with its sibling 4, is the child list of both storage 1 and storage 2.
             d[0].child = 1; d[1].right = 2; d[1].child = 3; d[2].child = 3; d[3].right = 4;
             return d; }, -1, kDamaged},
        {"sibling cycle", [] {
             Dir d = rightChain(3);
             // The last link turns 1→2→3 back to 1.
             d[3].right = 1;
             return d; }, -1, kDamaged},
        {"child cycle", [] {
             Dir d = storages(2);
             // S1 holds S2, which holds S1 again.
             d[0].child = 1; d[1].child = 2; d[2].child = 1;
             return d; }, -1, kDamaged},
        {"storage holding the root", [] {
             Dir d = storages(1);
             // A storage lists entry 0, the root, as its child.
             d[0].child = 1; d[1].child = 0;
             return d; }, -1, kDamaged},
        {"self link left", [] { Dir d = storages(1); d[0].child = 1; d[1].left = 1; return d; }, -1, kDamaged},
        {"self link right", [] { Dir d = storages(1); d[0].child = 1; d[1].right = 1; return d; }, -1, kDamaged},
        {"self link child", [] { Dir d = storages(1); d[0].child = 1; d[1].child = 1; return d; }, -1, kDamaged},
        {"root's own child is the root", [] { Dir d = storages(0); d[0].child = 0; return d; }, -1, kDamaged},
        {"two elements of one name but for case", [] {
             Dir d = rightChain(2);
             // Entry 2 becomes the stream "s1", whose name equals "S1" when case is ignored.
             d[2].name = "s1"; d[2].type = 2; d[2].data = "x";
             return d; }, -1, kDamaged},
        {"link past the directory", [] { Dir d = storages(1); d[0].child = 1; d[1].right = 999999; return d; }, -1, kDamaged},
        {"streams shared by two storages", [] {
             Dir d = storages(3);
             d[0].child = 1; d[1].right = 2; d[3].type = 2; d[3].data = "m";
             // Stream 3 is the child of both storages, so the same stream is reached twice.
             d[1].child = 3; d[2].child = 3;
             return d; }, -1, kDamaged},
    };
}

// Every shape, in both sector sizes of the format: read, or refused with its
// reason, never a signal.
TEST_F(Storage, DirectoriesOfEveryShapeAreReadOrRefused)
{
    // A shift of 9 gives 512-byte sectors and a shift of 12 gives 4096-byte sectors.
    for (int shift : {9, 12})
        for (const Shape &s : shapes()) {
            SCOPED_TRACE(std::string(s.what) + (shift == 9 ? ", 512-byte sectors" : ", 4096-byte sectors"));
            writeAll(path(), cfbtest::writeRaw(s.make(), shift));
            try {
                auto f = CompoundFile::Open(path());
                EXPECT_EQ(f->Root().Elements().size(), s.read);
            } catch (const kv::StorageDamaged &e) {
                ASSERT_TRUE(s.reason) << e.what();
                EXPECT_TRUE(e.cause() == QString::fromUtf8(s.reason)) << e.what();
                EXPECT_TRUE(e.message().contains(path())) << e.what();
            }
        }
}

// Streams of every size in files of both sector sizes: small ones from the
// mini stream, big ones from sectors, a stream whose sectors run out refused.
TEST_F(Storage, StreamsOfEverySizeReadFromBothLayouts)
{
    for (int shift : {9, 12}) {
        SCOPED_TRACE(shift);
        Dir d = storages(1);
        d[0].child = 1;
        // 63/64/65 straddle a 64-byte mini sector, 4095/4096 straddle the size at which streams
        // leave the mini stream for ordinary sectors, and 70000 spans many sectors.
        const int sizes[] = {1, 63, 64, 65, 4095, 4096, 5000, 70000};
        QList<QByteArray> datas;
        quint32 prev = kNone;
        for (int size : sizes) {
            QByteArray data(size, '\0');
            // The pattern depends on the size, so no two streams hold the same bytes.
            for (int k = 0; k < size; ++k) data[k] = char('a' + (k * 7 + size) % 26);
            datas << data;
            // Each new stream links to the one before it as a sibling, and S1's child is set to
            // the last one.
            d.push_back(RawEntry{QStringLiteral("s%1").arg(size), 2, kNone, prev, kNone, data});
            prev = quint32(d.size() - 1);
        }
        d[1].child = prev;
        writeAll(path(), cfbtest::writeRaw(d, shift));
        {
            auto f = CompoundFile::Open(path());
            auto st = f->Root().OpenStorage("S1");
            ASSERT_EQ(st.Elements().size(), qsizetype(std::size(sizes)));
            for (size_t i = 0; i < std::size(sizes); ++i)
                EXPECT_EQ(st.ReadStream(QStringLiteral("s%1").arg(sizes[i])), datas[qsizetype(i)]) << sizes[i];
        }
        // The same entries claiming more bytes than their chains hold.
        for (size_t i = 2; i < d.size(); ++i) {
            Dir longer = d;
            // The file is written afresh for each stream so that only one size field is damaged at
            // a time.
            const QByteArray bytes = cfbtest::writeRaw(longer, shift);
            QByteArray damaged = bytes;
            // Find the entry's size field by its name and double it.
            const QByteArray name = QStringLiteral("s%1").arg(sizes[i - 2]).toUtf8();
            QByteArray wide;
            for (char c : name) wide.append(c).append('\0');
            // The name is stored as UTF-16LE, followed by a two-byte terminator; this locates the
            // start of the 128-byte entry.
            const qsizetype e = damaged.indexOf(wide + QByteArray(2, '\0'));
            ASSERT_GE(e, 0);
            // Small streams stay in the mini stream; 4095 bytes fill its chain.
            const int size = sizes[i - 2];
            if (size == 4095) continue;
            // The size field lies 120 bytes into the entry. A small stream claims 4095 bytes, so
            // it stays in the mini stream but outruns its chain; for example, 65 bytes use two
            // 64-byte mini sectors. A big stream claims double, so 5000 bytes become 10000.
            qToLittleEndian<quint32>(quint32(size < 4096 ? 4095 : size * 2), damaged.data() + e + 120);
            writeAll(path(), damaged);
            EXPECT_THROW(CompoundFile::Open(path()), kv::StorageDamaged) << sizes[i - 2];
        }
    }
}


// Names the chain that looping turns into a loop on its own first sector.
enum class Loop { Directory, MiniTable, MiniStream, HugeMiniStream, MiniChain, Stream };

// A sound file of a small and a big stream made damaged as anyone could:
// grown to `fileSize` bytes, its allocation table claiming as many sectors
// as the file has, every one of them its first sector (the header's list and
// one extra-list sector naming itself next), so the table repeats itself
// over and over; and one chain turned into a loop on its own first sector.
QByteArray looping(Loop loop, int shift, qsizetype fileSize)
{
    Dir d = storages(1);
    d[0].child = 1;
    // "small" (entry 2, 100 bytes) lives in the mini stream; "big" (entry 3, 5000 bytes) lives in
    // ordinary sectors, links to "small" as a sibling, and is S1's child.
    d.push_back(RawEntry{"small", 2, kNone, kNone, kNone, QByteArray(100, 's')});
    d.push_back(RawEntry{"big", 2, 2, kNone, kNone, QByteArray(5000, 'b')});
    d[1].child = 3;
    QByteArray f = cfbtest::writeRaw(d, shift);
    const qsizetype sector = qsizetype(1) << shift;
    // Table entries are 4 bytes, so a sector holds 128 of them at 512 bytes and 1024 at 4096.
    const quint32 per = quint32(sector / 4);
    f.resize(fileSize, '\0');
    auto put32 = [&](qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, f.data() + at); };
    auto get32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(f.constData() + at); };
    // All sectors after the header: a 1 MB file with 512-byte sectors gives 2048-1 = 2047, and a
    // 16 MB file gives 32767.
    const quint32 sectors = quint32(fileSize / sector) - 1;
    const quint32 extra = sectors - 1;
    put32(44, sectors);
    // All 109 table slots in the header name sector 0.
    for (int i = 0; i < 109; ++i) put32(76 + 4 * i, 0);
    put32(68, extra);
    // The table's extra list starts at sector `extra` and counts one sector.
    put32(72, 1);
    // Sector k starts at (k+1)*sector because the header takes the first sector, so the extra list
    // is the file's last sector.
    const qsizetype extraAt = qsizetype(extra + 1) * sector;
    for (quint32 k = 0; k + 1 < per; ++k) put32(extraAt + 4 * k, 0);
    // All of its slots but the last name sector 0, and the last names the extra sector itself, so
    // the list never ends and only the header's count bounds it.
    put32(extraAt + 4 * qsizetype(per - 1), extra);
    // The header field at offset 48 holds the directory's first sector.
    const qsizetype dirAt = qsizetype(get32(48) + 1) * sector;
    const qsizetype fatAt = sector;   // the table's first sector is the file's first
    // Because every table sector is sector 0, this one entry holds in every copy of the table.
    auto selfLoop = [&](quint32 first) { put32(fatAt + 4 * qsizetype(first), first); };
    switch (loop) {
    case Loop::Directory: selfLoop(get32(48)); break;
    // The header field at offset 60 holds the first sector of the mini table.
    case Loop::MiniTable: selfLoop(get32(60)); break;
    case Loop::MiniStream:
    case Loop::HugeMiniStream:
        // The root entry's start sector, 116 bytes into its entry, is where the mini stream
        // begins.
        selfLoop(get32(dirAt + 116));
        // The root claims a mini stream of half the file, or of 4 GB.
        put32(dirAt + 120, loop == Loop::MiniStream ? quint32(fileSize / 2) : 0xFFFFFFF0);
        break;
    case Loop::MiniChain: {
        const qsizetype miniFatAt = qsizetype(get32(60) + 1) * sector;
        // The start of entry 2 ("small") is a mini sector, so the loop is made in the mini table
        // rather than the main one.
        const quint32 first = get32(dirAt + 2 * 128 + 116);
        put32(miniFatAt + 4 * qsizetype(first), first);
        break;
    }
    // Entry 3, "big", starts a chain of ordinary sectors.
    case Loop::Stream: selfLoop(get32(dirAt + 3 * 128 + 116)); break;
    }
    return f;
}

// Chains that loop under a table repeated as often as the file has sectors
// are refused as damaged, in both layouts, and gather no more than the file:
// a file of 16 MB that listed its table sector 32767 times is refused too.
TEST_F(Storage, ChainsThatLoopAreRefusedWithinTheFilesSize)
{
    const QString notCompound = QString::fromUtf8("Файл не является файлом хранилища или повреждён.");
    const QString badStream = QString::fromUtf8("Ошибка чтения потока \"%1\".");
    // A loop in a stream's mini chain is refused with the stream-reading reason naming that
    // stream; every other loop is refused with the not-a-compound-file reason.
    const struct { const char *what; Loop loop; qsizetype size; QString reason; } cases[] = {
        {"directory", Loop::Directory, 1 << 20, notCompound},
        {"mini table", Loop::MiniTable, 1 << 20, notCompound},
        {"mini stream", Loop::MiniStream, 1 << 20, notCompound},
        {"mini stream of 4 GB", Loop::HugeMiniStream, 1 << 20, notCompound},
        {"small stream in the mini stream", Loop::MiniChain, 1 << 20, badStream.arg("small")},
        {"big stream", Loop::Stream, 1 << 20, notCompound},
        {"directory of a 16 MB file", Loop::Directory, 16 << 20, notCompound},
        {"mini stream of 4 GB in a 16 MB file", Loop::HugeMiniStream, 16 << 20, notCompound},
    };
    for (int shift : {9, 12})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (shift == 9 ? ", 512-byte sectors" : ", 4096-byte sectors"));
            writeAll(path(), looping(c.loop, shift, c.size));
            try {
                auto f = CompoundFile::Open(path());
                // Open must throw; a file that opens counts as a failure.
                ADD_FAILURE() << "read";
            } catch (const kv::StorageDamaged &e) {
                EXPECT_EQ(e.cause(), c.reason) << e.what();
                EXPECT_TRUE(e.message().contains(path())) << e.what();
            }
        }
}

// The same file with no loop is read whole: the repeated table alone is no
// fault of the chains.
TEST_F(Storage, ARepeatedTableWithoutALoopIsRead)
{
    for (int shift : {9, 12}) {
        SCOPED_TRACE(shift);
        QByteArray f = looping(Loop::Directory, shift, 1 << 20);
        const qsizetype sector = qsizetype(1) << shift;
        // The directory's first sector comes from offset 48 of the header.
        const quint32 dirStart = qFromLittleEndian<quint32>(f.constData() + 48);
        // Ending the directory's chain removes the only loop, while every table sector still
        // repeats sector 0.
        qToLittleEndian<quint32>(cfbtest::kEnd, f.data() + sector + 4 * qsizetype(dirStart));
        writeAll(path(), f);
        auto file = CompoundFile::Open(path());
        auto st = file->Root().OpenStorage("S1");
        EXPECT_EQ(st.ReadStream("small"), QByteArray(100, 's'));
        EXPECT_EQ(st.ReadStream("big"), QByteArray(5000, 'b'));
    }
}

} // namespace
