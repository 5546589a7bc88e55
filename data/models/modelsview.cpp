/*
 * Keeps the models base's navigator list in memory. Load reads the stored sections, puts the two
 * pseudo-sections at indexes 0 (all models) and 1 (chosen models), and sorts only from index 2.
 * ModelsOf turns a navigator entry into pointers to models, and the quantity, print and clear
 * calls work on those pointers. The section and model changes write to the base first and only
 * then update m_sections. ApplyModelLists refuses to run until Load has finished.
 */
#include "data/models/modelsview.h"

#include "data/messages.h"
#include "data/models/modelfiles.h"
#include "data/paths.h"
#include "platform/db/copytable.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/text.h"

#include <QFileInfo>

namespace kv {

namespace {

// Turns a UTF-8 literal into a QString, so the Cyrillic messages below are built correctly.
QString u(const char *s) { return QString::fromUtf8(s); }

// The locale's case-sensitive order: letters first without regard to case,
// then case as the tie-break.
int compareNames(const QString &a, const QString &b)
{
    const int c = compareText(a, b);
    if (c != 0) return c;
    // The arguments are swapped, so code-point order is reversed. For "a" (0x61) against "A"
    // (0x41), compare("A", "a") is negative, so "a" sorts first.
    return QString::compare(b, a);   // a small letter before its capital
}

} // namespace

QString ModelsBaseView::AllModelsName() { return Msg<65068>(); }
QString ModelsBaseView::ChosenModelsName() { return Msg<65067>(); }

ModelsBaseView::ModelsBaseView(const Paths &paths) : m_paths(paths) {}

void ModelsBaseView::Load()
{
    // Cleared first, so a throw from opening or reading leaves the view marked as not loaded.
    m_loaded = false;
    OpenModelsBase(m_paths.ModelsBaseFile());
    TmdlModelSectionList list;
    LoadSections(list, ModelsRootStorage(), true);
    TmdlModelSection chosen, all;
    chosen.Name = ChosenModelsName();
    all.Name = AllModelsName();
    // Both are inserted at 0, so "all" ends at index 0 and "chosen" at index 1, which ModelsOf,
    // Sort and the section checks depend on.
    list.Insert(0, chosen);
    list.Insert(0, all);
    // m_sections is replaced only after every read succeeded, so a failed Load keeps the previous
    // list.
    m_sections.Clear();
    for (int i = 0; i < list.Count(); ++i) m_sections.Add(list[i]);
    Sort();
    m_loaded = true;
}

void ModelsBaseView::Sort()
{
    // In name order as a selection sort puts them, in n log n: a base of
    // many thousand sections opens in linear time, not square. Equal names
    // keep their order.
    if (m_sections.Count() <= 3) return;
    // Sorting starts at index 2, so the pseudo-sections stay in front. The early return skips
    // lists of 3 or fewer entries, which hold at most one stored section.
    m_sections.StableSort(2, [](const TmdlModelSection &a, const TmdlModelSection &b) {
        return compareNames(a.Name, b.Name) < 0;
    });
}

QList<TmdlModelInfo *> ModelsBaseView::ModelsOf(int entry)
{
    QList<TmdlModelInfo *> out;
    // An entry out of range gives an empty list.
    if (entry < 0 || entry >= m_sections.Count()) return out;
    // Entries 0 and 1 gather models from every stored section. Entry 1 keeps only models whose
    // Quantity is above 0.
    if (entry <= 1) {
        for (int s = 2; s < m_sections.Count(); ++s)
            for (int m = 0; m < m_sections[s].Models.Count(); ++m) {
                TmdlModelInfo &model = m_sections[s].Models[m];
                if (entry == 0 || model.Quantity > 0) out << &model;
            }
        return out;
    }
    for (int m = 0; m < m_sections[entry].Models.Count(); ++m) out << &m_sections[entry].Models[m];
    return out;
}

int ModelsBaseView::SectionOf(const TmdlModelInfo *model) const
{
    // Matches the model's address, not its name.
    for (int s = 0; s < m_sections.Count(); ++s)
        if (m_sections[s].Models.IndexOf(model) >= 0) return s;
    return -1;
}

void ModelsBaseView::ClearQuantities(int entry)
{
    // For entry 1 this touches only models that already have a quantity, so the result is the same
    // as for entry 0.
    for (TmdlModelInfo *m : ModelsOf(entry)) m->Quantity = 0;
}

void ModelsBaseView::ClearAllQuantities() { ClearQuantities(0); }

bool ModelsBaseView::SectionNameTaken(const QString &name, int except) const
{
    const QString upper = upperCase(name);
    // The loop starts at 0, so a stored section also cannot take a pseudo-section's name. For
    // example, "шкафы" clashes with "Шкафы".
    for (int s = 0; s < m_sections.Count(); ++s)
        if (s != except && upperCase(m_sections[s].Name) == upper) return true;
    return false;
}

int ModelsBaseView::AddSection(const QString &name)
{
    TmdlModelSection s;
    s.Name = name;
    s.StorageName = NextSectionStorageName(m_sections);
    s.CreateStorage();
    const TmdlModelSection *added = &m_sections.Add(s);
    Sort();
    // Looked up again after Sort, because the new section's index changes with its name.
    return m_sections.IndexOf(added);
}

int ModelsBaseView::RenameSection(int entry, const QString &name)
{
    // Entries 0 and 1 are pseudo-sections with nothing stored, so they are refused.
    if (entry < 2 || entry >= m_sections.Count()) throw Error(Msg<65064>());
    TmdlModelSection &s = m_sections[entry];
    // The header is written from a copy, so a failed write leaves s.Name as it was.
    TmdlModelSection renamed;
    renamed.Name = name;
    renamed.StorageName = s.StorageName;
    try {
        renamed.SaveHeader();
    } catch (const Error &) {
        throw Error(Msg<65064>());
    }
    s.Name = name;
    Sort();
    return m_sections.IndexOf(&s);
}

void ModelsBaseView::DeleteSection(int entry)
{
    if (entry < 2 || entry >= m_sections.Count()) throw Error(Msg<65151>());
    const TmdlModelSection &s = m_sections[entry];
    // The section and the tables of its models go in one step.
    QList<JournalFile> tables;
    for (int m = 0; m < s.Models.Count(); ++m) {
        if (s.Models[m].PartsTable.isEmpty()) continue;
        const QString table = ModelTablePath(m_paths, s.Models[m].PartsTable);
        // Only parts tables that exist on disk are listed, each with no new contents, and they go
        // into the same base change as the storage deletion.
        if (!table.isEmpty() && QFileInfo::exists(table)) tables << JournalFile{table, std::nullopt};
    }
    try {
        ChangeModelsBase(m_paths.SaveJournal(), tables, [&] { s.DeleteStorage(); });
    } catch (const Error &) {
        throw Error(Msg<65151>());
    }
    // Cached data for the listed tables is dropped, and the section is removed from memory only
    // after the base change succeeded.
    for (const JournalFile &t : tables) TableStore::invalidate(t.path);
    m_sections.Delete(entry);
}

int ModelsBaseView::ChangeModel(TmdlModelInfo *model, const QString &newName, const QString &sectionName)
{
    const int from = SectionOf(model);
    if (from < 0) throw Error(u("Ошибка изменения свойств модели."));
    const int to = FindSectionByName(m_sections, sectionName);
    // A section name that is not found, a pseudo-section, or the model's own section all mean a
    // rename in place.
    if (to < 2 || to == from) {
        TmdlModelInfo changed = *model;
        changed.Name = newName;
        SaveModelStream(changed, m_sections[from]);
        model->Name = newName;
        return from;
    }
    TmdlModelInfo moved = *model;
    moved.Name = newName;
    // The stream name is chosen so it is unique among the target section's models.
    moved.StreamName = NextModelStreamName(m_sections[to].Models);
    {
        CompoundFile::Update update(ModelsBaseFile());
        moved.CreateStream(m_sections[to].ModelsStorage());
        DeleteModelStream(*model, m_sections[from]);
        update.Commit();
    }
    // The model is moved in memory only after the update is committed. The return value is still
    // the source section.
    m_sections[to].Models.Add(moved);
    m_sections[from].Models.Delete(m_sections[from].Models.IndexOf(model));
    return from;
}

void ModelsBaseView::DeleteModel(TmdlModelInfo *model, const std::function<bool(const QString &)> &isTableOpen)
{
    const int from = SectionOf(model);
    // A null model gets an empty name in the message, because SectionOf returns -1 for it and the
    // call throws below.
    const QString name = model ? model->Name : QString();
    const QString failed = FormatMsg<65165>({name});
    if (from < 0) throw Error(failed);
    const QString table = model->PartsTable.isEmpty() ? QString() : ModelTablePath(m_paths, model->PartsTable);
    if (!table.isEmpty() && isTableOpen && isTableOpen(table))
        throw Error(u("Модель \"%1\" открыта в окне базы деталей.\rЗакройте окно и повторите удаление.").arg(name));
    // The model's record and its table go in one step.
    QList<JournalFile> tables;
    if (!table.isEmpty() && QFileInfo::exists(table)) tables << JournalFile{table, std::nullopt};
    try {
        ChangeModelsBase(m_paths.SaveJournal(), tables, [&] { DeleteModelStream(*model, m_sections[from]); });
    } catch (const Error &) {
        throw Error(failed);
    }
    for (const JournalFile &t : tables) TableStore::invalidate(t.path);
    m_sections[from].Models.Delete(m_sections[from].Models.IndexOf(model));
}

int ModelsBaseView::AddModel(const QString &storageName, const TmdlModelInfo &model)
{
    // Only the stored sections are searched, and nothing is written to the base. The result is -1
    // when no section has that storage name.
    for (int s = 2; s < m_sections.Count(); ++s)
        if (m_sections[s].StorageName == storageName) {
            m_sections[s].Models.Add(model);
            return s;
        }
    return -1;
}

void ModelsBaseView::ApplyModelLists(const QStringList &files, QStringList &notFound, QList<int> &counts)
{
    // A base that did not load would report every model as missing.
    if (!m_loaded) throw Error(u("База моделей не открыта."));
    ApplyModelListFiles(m_sections, files, notFound, counts);
}

QList<QPair<QString, int>> ModelsBaseView::PrintList(int entry)
{
    QList<QPair<QString, int>> out;
    for (TmdlModelInfo *m : ModelsOf(entry))
        if (m->Quantity != 0) out << qMakePair(m->Name, m->Quantity);
    return out;
}

} // namespace kv
