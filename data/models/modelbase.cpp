/*
 * Keeps the one open models base, a compound file with a root storage MODELS, in g_base and reads
 * and writes its records. Each section is a storage under MODELS holding a SECTION stream with its
 * header and a MODELS storage whose streams are its model records. Records are byte buffers
 * written and read field by field with the stream helpers. OpenModelsBase or ReplaceModelsBase
 * sets g_base, and ModelsBaseFile hands it out or throws, so one of them must run before anything
 * else. Writes that must land together go through CompoundFile::Update or ChangeModelsBase.
 */
#include "data/models/modelbase.h"

#include "data/paths.h"
#include "platform/db/dbffile.h"
#include "platform/error.h"
#include "platform/samefile.h"
#include "report/core/stream.h"

#include <QBuffer>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

namespace {

const QString kModels = QStringLiteral("MODELS");
const QString kSection = QStringLiteral("SECTION");

// Null when no base is open; it is reset before every open or replace, so a failure leaves no base
// open.
std::unique_ptr<CompoundFile> g_base;

QString u(const char *s) { return QString::fromUtf8(s); }

// Reads a record; a short or damaged record raises kv::Error.
template <class F>
void readRecord(const QByteArray &bytes, F body)
{
    // The buffer reads the record's bytes; an Error from a short read inside body is replaced by
    // one general message, without its cause.
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    try {
        body(buf);
    } catch (const Error &) {
        throw Error(u("Ошибка чтения записи базы моделей."));
    }
}

template <class F>
QByteArray writeRecord(F body)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    body(buf);
    return buf.data();
}

// The smallest free number: a set, so a section of many thousand models
// costs one pass, not one per number tried.
QString nextName(const QString &prefix, const QStringList &used)
{
    // E.g. used {"Model1", "Model3"} gives "Model2"; an empty list gives prefix + "1".
    const QSet<QString> taken(used.cbegin(), used.cend());
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!taken.contains(name)) return name;
    }
}

} // namespace

// --- records -----------------------------------------------------------------

QByteArray WriteSectionHeader(const TmdlModelSection &section)
{
    return writeRecord([&](QIODevice &s) {
        WriteStreamString(s, section.Name);
        // The middle integer is written as 0 whatever Reserved holds; the field order must match
        // ReadSectionHeader.
        WriteStreamInteger(s, 0);
        WriteStreamString(s, section.StorageName);
    });
}

void ReadSectionHeader(TmdlModelSection &section, const QByteArray &bytes)
{
    readRecord(bytes, [&](QIODevice &s) {
        section.Name = ReadStreamString(s);
        section.Reserved = ReadStreamInteger(s);
        section.StorageName = ReadStreamString(s);
    });
}

QByteArray WriteModelInfo(const TmdlModelInfo &model)
{
    return writeRecord([&](QIODevice &s) {
        WriteStreamString(s, model.Name);
        WriteStreamInteger(s, model.Quantity);
        WriteStreamString(s, model.PartsTable);
        // The order matches ReadModelInfo: name, quantity, parts table, a 0 read back as Reserved,
        // stream name.
        WriteStreamInteger(s, 0);
        WriteStreamString(s, model.StreamName);
    });
}

void ReadModelInfo(TmdlModelInfo &model, const QByteArray &bytes)
{
    readRecord(bytes, [&](QIODevice &s) {
        model.Name = ReadStreamString(s);
        ReadStreamInteger(s);   // the stored quantity is never taken
        model.Quantity = 0;
        model.PartsTable = ReadStreamString(s);
        model.Reserved = ReadStreamInteger(s);
        model.StreamName = ReadStreamString(s);
    });
}

// --- the open base -------------------------------------------------------------

void OpenModelsBase(const QString &path)
{
    // Asking for the file SameFile reports as the one open does nothing and keeps it as it is.
    if (g_base && SameFile(g_base->FileName(), path)) return;
    // The old base is released before the new one is tried, so after a failed open no base is
    // open.
    g_base.reset();
    const QString damaged = u("Файл базы моделей \"%1\" повреждён.").arg(path);
    std::unique_ptr<CompoundFile> file;
    try {
        file = CompoundFile::Open(path);
    } catch (const StorageDamaged &e) {
        throw Error(damaged + QLatin1Char('\r') + e.cause(), e.cause());
    }
    // A file without the root MODELS storage counts as damaged.
    if (!file->Root().Exists(kModels)) throw Error(damaged);
    file->Root().OpenStorage(kModels);
    g_base = std::move(file);
}

void CloseModelsBase() { g_base.reset(); }

void ReplaceModelsBase(const QString &path, const QString &from)
{
    // Released first, so a failed replace leaves no base open; the damaged message names the
    // source, not the target.
    g_base.reset();
    std::unique_ptr<CompoundFile> file;
    try {
        file = CompoundFile::Replace(path, from);
    } catch (const StorageDamaged &e) {
        throw Error(u("Файл базы моделей \"%1\" повреждён.").arg(from) + QLatin1Char('\r') + e.cause(), e.cause());
    }
    if (!file->Root().Exists(kModels)) throw Error(u("Файл базы моделей \"%1\" повреждён.").arg(from));
    g_base = std::move(file);
}

bool IsModelsBaseOpen() { return g_base != nullptr; }

CompoundFile &ModelsBaseFile()
{
    if (!g_base) throw Error(u("База моделей не открыта."));
    return *g_base;
}

void ChangeModelsBase(const QString &journal, const QList<JournalFile> &with, const std::function<void()> &change)
{
    CompoundFile &file = ModelsBaseFile();
    // The changes stay in memory; the Update, never committed, reads the
    // file again at its end: the new one once it is in place, else the old.
    CompoundFile::Update update(file);
    // change works on the in-memory file; Image() then carries its edits into SaveFilesTogether
    // together with the other journal files.
    change();
    QList<JournalFile> files{{file.FileName(), file.Image()}};
    files += with;
    SaveFilesTogether(journal, files);
}

StorageRef ModelsRootStorage() { return ModelsBaseFile().Root().OpenStorage(kModels); }

void LoadSections(TmdlModelSectionList &list, const StorageRef &models, bool withModels)
{
    list.Clear();
    for (const StorageElement &e : models.Elements()) {
        if (!e.isStorage) continue;   // streams at this level are not sections
        const StorageRef st = models.OpenStorage(e.name);
        TmdlModelSection &section = list.Add();
        ReadSectionHeader(section, st.ReadStream(kSection));
        // With withModels false only headers are loaded, and each section's Models stays empty.
        if (withModels) LoadModels(section.Models, st.OpenStorage(kModels));
    }
}

void LoadModels(TmdlModelInfoList &list, const StorageRef &sectionModels)
{
    // Models are appended to the list, which is not cleared here; substorages are skipped.
    for (const StorageElement &e : sectionModels.Elements()) {
        if (e.isStorage) continue;
        TmdlModelInfo &m = list.Add();
        ReadModelInfo(m, sectionModels.ReadStream(e.name));
    }
}

// --- sections and models in the file ---------------------------------------------

void TmdlModelSection::Assign(const TmdlModelSection &o)
{
    // Self-assignment is skipped, since Models.Clear would otherwise empty the list being copied.
    if (&o == this) return;
    Name = o.Name;
    Reserved = o.Reserved;
    StorageName = o.StorageName;
    Models.Clear();
    for (int i = 0; i < o.Models.Count(); ++i) Models.Add(o.Models[i]);
}

void TmdlModelSection::CreateStorage() const
{
    // The header stream and the empty MODELS storage are committed together, so a section never
    // appears with only one of them.
    CompoundFile::Update update(ModelsBaseFile());
    const StorageRef st = ModelsRootStorage().CreateStorage(StorageName);
    st.CreateStream(kSection, WriteSectionHeader(*this));
    st.CreateStorage(kModels);
    update.Commit();
}

void TmdlModelSection::SaveHeader() const
{
    // Only the header is overwritten; the section's model streams are untouched.
    ModelsRootStorage().OpenStorage(StorageName).WriteStream(kSection, WriteSectionHeader(*this));
}

// Destroying the storage takes its header and every model stream with it.
void TmdlModelSection::DeleteStorage() const { ModelsRootStorage().DestroyElement(StorageName); }

StorageRef TmdlModelSection::ModelsStorage() const
{
    return ModelsRootStorage().OpenStorage(StorageName).OpenStorage(kModels);
}

void TmdlModelInfo::CreateStream(const StorageRef &sectionModels) const
{
    sectionModels.CreateStream(StreamName, WriteModelInfo(*this));
}

void SaveModelStream(const TmdlModelInfo &model, const TmdlModelSection &section)
{
    section.ModelsStorage().WriteStream(model.StreamName, WriteModelInfo(model));
}

void DeleteModelStream(const TmdlModelInfo &model, const TmdlModelSection &section)
{
    section.ModelsStorage().DestroyElement(model.StreamName);
}

// --- names and look-ups ---------------------------------------------------------

QString NextSectionStorageName(const TmdlModelSectionList &list)
{
    QStringList used;
    for (int i = 0; i < list.Count(); ++i) used << list[i].StorageName;
    return nextName(QStringLiteral("ModelSection"), used);
}

QString NextModelStreamName(const TmdlModelInfoList &list)
{
    QStringList used;
    for (int i = 0; i < list.Count(); ++i) used << list[i].StreamName;
    return nextName(QStringLiteral("Model"), used);
}

int FindSectionByName(const TmdlModelSectionList &list, const QString &name)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].Name == name) return i;
    return -1;
}

// Only ASCII a–z fold to upper case: "abc" equals "ABC", but letters outside that range must match
// exactly. Different lengths give false at once.
bool SameLatinText(const QString &a, const QString &b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a.at(i), y = b.at(i);
        if (x == y) continue;
        // Subtracting 32 maps 'a' (97) to 'A' (65).
        auto fold = [](QChar c) { return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c; };
        if (fold(x) != fold(y)) return false;
    }
    return true;
}

// The same folding as SameLatinText, so two strings are equal under SameLatinText exactly when
// their folded forms are equal.
QString LatinFolded(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return out;
}

// The first match in section order wins; the pointer goes into list and holds only while the list
// is unchanged.
TmdlModelInfo *FindModelByName(TmdlModelSectionList &list, const QString &name)
{
    for (int s = 0; s < list.Count(); ++s)
        for (int m = 0; m < list[s].Models.Count(); ++m)
            if (SameLatinText(list[s].Models[m].Name, name)) return &list[s].Models[m];
    return nullptr;
}

// --- the empty base ---------------------------------------------------------------

void WriteEmptyModelsBase(const QString &path)
{
    // The whole file in one step: a failure or a kill leaves what was there.
    auto file = CompoundFile::Replace(path, QString());
    // The new file holds just the MODELS storage, which OpenModelsBase requires.
    file->Root().CreateStorage(kModels);
}

void WriteModelsTemplateIfMissing(const Paths &paths)
{
    const QString tpl = paths.ModelsTemplateFile();
    // A template already there is kept, whatever it holds.
    if (QFileInfo::exists(tpl)) return;
    QDir().mkpath(QFileInfo(tpl).absolutePath());
    WriteEmptyModelsBase(tpl);
}

void CopyModelsBaseIfMissing(const Paths &paths)
{
    const QString base = paths.ModelsBaseFile();
    // A base already there is never overwritten, even a damaged one.
    if (QFileInfo::exists(base)) return;
    WriteModelsTemplateIfMissing(paths);
    // Through a temporary file: a kill never leaves a base cut short.
    try {
        copyFileAtomically(paths.ModelsTemplateFile(), base);
    } catch (const Error &) {
        // The copy's own cause is replaced by a message naming the template.
        throw Error(u("Ошибка копирования файла \"%1\".").arg(paths.ModelsTemplateFile()));
    }
}

} // namespace kv
