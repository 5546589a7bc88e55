// libgsf's headers come first: GLib uses names that Qt defines as macros.
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include "platform/storage.h"

#include "platform/cfbread.h"
#include "platform/error.h"
#include "platform/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>

#include <algorithm>
#include <vector>

namespace kv {

// One element of the in-memory tree: a storage has children, a stream has data. `children` owns
// them in the file's order, which Elements() returns; `index` points into the same objects, and
// every change keeps the two in step.
struct CompoundFile::Node
{
    QString name;
    // True by default, so the root made by make_unique<Node>() is a storage; nodeAt with an empty
    // path returns it.
    bool isStorage = true;
    QByteArray data;
    std::vector<std::unique_ptr<Node>> children;
    // Children by folded name, the first of equal names: a storage of many
    // thousand models finds each in constant time.
    QHash<QString, Node *> index;

    // Folding the case makes "Models" and "MODELS" the same key, so lookups ignore case as the
    // format does.
    static QString key(const QString &n) { return n.toCaseFolded(); }
    Node *find(const QString &childName) const { return index.value(key(childName), nullptr); }
    // QHash::insert replaces an entry of the same key; CreateStorage and CreateStream call
    // remove() first, so no child is left unindexed.
    void add(std::unique_ptr<Node> child)
    {
        index.insert(key(child->name), child.get());
        children.push_back(std::move(child));
    }
    // While reading: false for a name the storage holds already.
    bool adopt(std::unique_ptr<Node> child)
    {
        const QString k = key(child->name);
        if (index.contains(k)) return false;
        index.insert(k, child.get());
        children.push_back(std::move(child));
        return true;
    }
    // The child is found through the index, then erased from the vector; its unique_ptr frees it
    // and everything beneath it. An absent name does nothing.
    void remove(const QString &childName)
    {
        Node *n = find(childName);
        if (!n) return;
        children.erase(std::find_if(children.begin(), children.end(), [n](const auto &c) { return c.get() == n; }));
        index.remove(key(childName));
    }
};

// Wraps the QLockFile, which is held for the life of the CompoundFile.
struct CompoundFile::Lock
{
    explicit Lock(const QString &path) : file(path) {}
    QLockFile file;
};

namespace {

using Node = CompoundFile::Node;

// Bounds against damaged or hostile files: a models base is small.
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;
// Both are handed to cfb::ReadTree in parseBytes as its limits.
constexpr int kMaxDepth = 32;
constexpr int kMaxElements = 200000;

// Turns the UTF-8 literal into a QString; no translation lookup is made.
QString tr(const char *utf8) { return QString::fromUtf8(utf8); }

// Only CreateStorage and CreateStream check names; names read from a file are kept as they are.
// For example, "a/b" or a 32-character name raises.
void checkName(const QString &name)
{
    // The format allows 31 characters and none of these four.
    if (name.isEmpty() || name.size() > 31 || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))
        || name.contains(QLatin1Char('!')))
        throw Error(tr("Недопустимое имя элемента файла хранилища: \"%1\".").arg(name));
}

// Drops one GObject reference when the scope ends, so outputs are released even when writeTree or
// serialize throws.
struct GObjectRef
{
    explicit GObjectRef(gpointer p) : ptr(p) {}
    ~GObjectRef() { if (ptr) g_object_unref(ptr); }
    GObjectRef(const GObjectRef &) = delete;
    GObjectRef &operator=(const GObjectRef &) = delete;
    gpointer ptr;
};

// The file is read by our own walk, not the library's: the library follows
// the directory's links by recursion (a long chain, even one the library
// itself wrote for a storage of many thousand streams, overflows the stack)
// and keeps each storage's children in a list it searches per child.
std::unique_ptr<Node> parseBytes(const QByteArray &bytes)
{
    // Elements are looked up by their parent's position in the list, so each parent must come
    // before its children; a negative parent means the root.
    cfb::Limits limits;
    limits.maxElements = kMaxElements;
    limits.maxDepth = kMaxDepth;
    std::vector<cfb::Element> elements = cfb::ReadTree(bytes, limits);
    auto root = std::make_unique<Node>();
    std::vector<Node *> nodes;
    nodes.reserve(elements.size());
    for (cfb::Element &e : elements) {
        auto item = std::make_unique<Node>();
        item->name = std::move(e.name);
        item->isStorage = e.isStorage;
        item->data = std::move(e.data);
        // The raw pointer stays valid after `item` is moved into its parent, because the move
        // passes ownership and does not relocate the node.
        nodes.push_back(item.get());
        // Two elements of one name in a storage: one could never be opened.
        if (!(e.parent < 0 ? root.get() : nodes[size_t(e.parent)])->adopt(std::move(item)))
            throw Error(tr("Каталог файла хранилища повреждён."));
    }
    return root;
}

// The library keeps a storage's children in its name order, each new one
// put in place by a walk from the front comparing names: handed over from
// the last name to the first, each goes to the front at once, with one
// comparison instead of one per child before it.
std::vector<std::pair<QByteArray, const Node *>> inWritingOrder(const Node &node)
{
    // Pairs the library's sort key with the UTF-8 name the child is created under and the node
    // that supplies its contents.
    struct Key
    {
        GsfMSOleSortingKey *key;
        QByteArray name;
        const Node *node;
    };
    std::vector<Key> keys;
    keys.reserve(node.children.size());
    for (const auto &c : node.children) {
        QByteArray name = c->name.toUtf8();
        keys.push_back({gsf_msole_sorting_key_new(name.constData()), name, c.get()});
    }
    // Sorted from the greatest name to the smallest by the library's own comparison; the sort is
    // stable, so equal keys keep the tree's order. Children "b", "a", "c" go over as "c", "b",
    // "a".
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key &a, const Key &b) { return gsf_msole_sorting_key_cmp(a.key, b.key) > 0; });
    std::vector<std::pair<QByteArray, const Node *>> out;
    out.reserve(keys.size());
    for (Key &k : keys) {
        // Each key is freed once the sort no longer needs it.
        gsf_msole_sorting_key_free(k.key);
        out.emplace_back(std::move(k.name), k.node);
    }
    return out;
}

// Writes depth first; the recursion goes as deep as the tree, which reading limited to kMaxDepth.
void writeTree(GsfOutfile *dir, const Node &node)
{
    for (const auto &[name, c] : inWritingOrder(node)) {
        GsfOutput *out = gsf_outfile_new_child(dir, name.constData(), c->isStorage);
        if (!out) throw Error(tr("Ошибка записи элемента \"%1\".").arg(c->name));
        // Held from this point, so `out` is released even when the recursive call or the close
        // throws.
        GObjectRef hold(out);
        bool ok = true;
        if (c->isStorage)
            writeTree(GSF_OUTFILE(out), *c);
        else if (!c->data.isEmpty())
            ok = gsf_output_write(out, size_t(c->data.size()), reinterpret_cast<const guint8 *>(c->data.constData()));
        // The child is closed even after a failed write, then the failure is raised under the
        // element's stored name.
        if (!gsf_output_close(out) || !ok) throw Error(tr("Ошибка записи элемента \"%1\".").arg(c->name));
    }
}

// Builds the whole file in memory, so a failure here never touches the disk; write() then hands
// the bytes to SaveFileAtomically.
QByteArray serialize(const Node &root)
{
    GsfOutput *mem = gsf_output_memory_new();
    GObjectRef holdMem(mem);
    {
        GsfOutfile *ole = gsf_outfile_msole_new(mem);
        if (!ole) throw Error(tr("Ошибка создания файла хранилища."));
        GObjectRef holdOle(ole);
        writeTree(ole, root);
        // Closing the outfile finishes the file in `mem`; the inner scope releases `ole` before
        // the bytes are read.
        if (!gsf_output_close(GSF_OUTPUT(ole))) throw Error(tr("Ошибка создания файла хранилища."));
    }
    const guint8 *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
    const gsf_off_t size = gsf_output_size(mem);
    // A file with no bytes counts as a failure.
    if (!bytes || size <= 0) throw Error(tr("Ошибка создания файла хранилища."));
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
}

// The size is checked before readAll, so an oversized file is never loaded. Parse errors become
// StorageDamaged: the message with the path appended, and the message alone as the cause.
std::unique_ptr<Node> readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Error(tr("Не удаётся открыть файл \"%1\".").arg(path));
    if (f.size() > kMaxFileSize) throw Error(tr("Файл \"%1\" слишком велик.").arg(path));
    const QByteArray bytes = f.readAll();
    try {
        return parseBytes(bytes);
    } catch (const Error &e) {
        throw StorageDamaged(e.message() + QLatin1Char(' ') + path, e.message());
    }
}

} // namespace

// --- CompoundFile ----------------------------------------------------------------

std::unique_ptr<CompoundFile> CompoundFile::Open(const QString &path, Mode mode)
{
    // The lock is taken before the file is read or created. A second Open of the same path fails
    // here until the first object goes.
    std::unique_ptr<CompoundFile> file(new CompoundFile);
    file->m_path = path;
    file->m_lock = std::make_unique<Lock>(path + QStringLiteral(".lock"));
    file->m_lock->file.setStaleLockTime(0);   // stale only when its program has gone
    if (!file->m_lock->file.tryLock(0)) {
        file->m_lock.reset();
        throw Error(tr("Файл \"%1\" открыт другой программой.").arg(path));
    }
    // With CreateWhenMissing, the empty tree is written at once, so the file exists once Open
    // returns; a failed write raises and the lock goes with `file`.
    if (!QFileInfo::exists(path)) {
        if (mode == Mode::OpenExisting) throw Error(tr("Файл \"%1\" не найден.").arg(path));
        file->m_root = std::make_unique<Node>();
        file->write();
    } else {
        file->m_root = readFile(path);
    }
    return file;
}

// `path` itself is neither read nor written here; the first changed() writes the tree read from
// `from` over it.
std::unique_ptr<CompoundFile> CompoundFile::Replace(const QString &path, const QString &from)
{
    std::unique_ptr<CompoundFile> file(new CompoundFile);
    file->m_path = path;
    file->m_lock = std::make_unique<Lock>(path + QStringLiteral(".lock"));
    file->m_lock->file.setStaleLockTime(0);
    if (!file->m_lock->file.tryLock(0)) {
        file->m_lock.reset();
        throw Error(tr("Файл \"%1\" открыт другой программой.").arg(path));
    }
    file->m_root = from.isEmpty() ? std::make_unique<Node>() : readFile(from);
    return file;
}

CompoundFile::~CompoundFile() = default;

// Serialises the tree as it is in memory, including changes an open Update has not written.
QByteArray CompoundFile::Image() const { return serialize(*m_root); }

// Walks the names from the root, and every step must name a storage. For {"A", "B"} where B is a
// stream, the error names "A/B"; an empty path gives the root.
CompoundFile::Node &CompoundFile::nodeAt(const QStringList &path)
{
    Node *n = m_root.get();
    for (const QString &name : path) {
        n = n->find(name);
        if (!n || !n->isStorage) throw Error(tr("Хранилище \"%1\" не найдено.").arg(path.join(QLatin1Char('/'))));
    }
    return *n;
}

void CompoundFile::write()
{
    const QByteArray bytes = serialize(*m_root);
    QString reason;
    if (!SaveFileAtomically(m_path, bytes, &reason)) throw Error(WriteErrorText(m_path, reason), reason);
}

void CompoundFile::reload()
{
    if (QFileInfo::exists(m_path))
        m_root = readFile(m_path);
    else
        m_root = std::make_unique<Node>();
}

// Inside an Update only memory changes. When a write fails, reload() puts back the tree on disk,
// so memory and the file agree again before the write's error is rethrown.
void CompoundFile::changed()
{
    if (m_updates > 0) return;
    try {
        write();
    } catch (...) {
        try { reload(); } catch (...) {}   // the write's own error is the one to report
        throw;
    }
}

// Updates nest through a counter; only the end of the outermost one writes or reloads.
CompoundFile::Update::Update(CompoundFile &file) : m_file(file) { ++m_file.m_updates; }

// Dropped without Commit: when this is the last open Update, the file is read again, which also
// drops changes that nested Updates committed.
CompoundFile::Update::~Update()
{
    if (m_done) return;
    if (--m_file.m_updates == 0) {
        try { m_file.reload(); } catch (...) {}   // a destructor: the caller's error, if any, stands
    }
}

// `m_done` is set before writing, so a throwing changed() does not make the destructor decrement
// the counter a second time.
void CompoundFile::Update::Commit()
{
    if (m_done) return;
    m_done = true;
    if (--m_file.m_updates == 0) m_file.changed();
}

// --- StorageRef ------------------------------------------------------------------

QString StorageRef::Name() const { return m_path.isEmpty() ? QString() : m_path.last(); }

// Children keep the file's order; a created element goes at the end.
QList<StorageElement> StorageRef::Elements() const
{
    QList<StorageElement> out;
    for (const auto &c : m_file->nodeAt(m_path).children) out.append({c->name, c->isStorage});
    return out;
}

bool StorageRef::Exists(const QString &name) const { return m_file->nodeAt(m_path).find(name) != nullptr; }

// The child path takes the stored spelling of the name, not the caller's.
StorageRef StorageRef::OpenStorage(const QString &name) const
{
    const Node *n = m_file->nodeAt(m_path).find(name);
    if (!n || !n->isStorage) throw Error(tr("Хранилище \"%1\" не найдено.").arg(name));
    QStringList path = m_path;
    path << n->name;
    return StorageRef(m_file, path);
}

QByteArray StorageRef::ReadStream(const QString &name) const
{
    const Node *n = m_file->nodeAt(m_path).find(name);
    if (!n || n->isStorage) throw Error(tr("Поток \"%1\" не найден.").arg(name));
    return n->data;
}

// Only an existing stream is changed; if the write fails, changed() reloads and the new data is
// gone.
void StorageRef::WriteStream(const QString &name, const QByteArray &data) const
{
    Node *n = m_file->nodeAt(m_path).find(name);
    if (!n || n->isStorage) throw Error(tr("Поток \"%1\" не найден.").arg(name));
    n->data = data;
    m_file->changed();
}

// Any element of that name is removed first, a stream or a storage with all beneath it, and the
// new storage goes at the end.
StorageRef StorageRef::CreateStorage(const QString &name) const
{
    checkName(name);
    Node &parent = m_file->nodeAt(m_path);
    parent.remove(name);
    auto n = std::make_unique<CompoundFile::Node>();
    n->name = name;
    n->isStorage = true;
    parent.add(std::move(n));
    m_file->changed();
    QStringList path = m_path;
    path << name;
    return StorageRef(m_file, path);
}

void StorageRef::CreateStream(const QString &name, const QByteArray &data) const
{
    checkName(name);
    Node &parent = m_file->nodeAt(m_path);
    parent.remove(name);
    auto n = std::make_unique<CompoundFile::Node>();
    n->name = name;
    n->isStorage = false;
    n->data = data;
    parent.add(std::move(n));
    m_file->changed();
}

// Raises for a missing name, unlike Node::remove, which ignores it.
void StorageRef::DestroyElement(const QString &name) const
{
    Node &parent = m_file->nodeAt(m_path);
    if (!parent.find(name)) throw Error(tr("Элемент \"%1\" не найден.").arg(name));
    parent.remove(name);
    m_file->changed();
}

} // namespace kv
