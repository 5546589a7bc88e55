/*
 * Decides which materials table is in use, the own one or a copy rebuilt from an external ListMat
 * file, and sends every read through the table check before querying it. Lists come back ordered
 * by name; single names come from a code-to-name map kept until the table's path, image or
 * generation changes. Connecting rebuilds the external copy from its [Materials] section, switches
 * the paths, drops the kept names and emits MaterialsChanged. The materials window edits a
 * temporary working copy: OpenWorkingCopy builds and opens it, SaveWorkingCopy checks it and
 * writes it over the table in use, CloseWorkingCopy closes and deletes it.
 */
#include "data/materials/materials.h"

#include "data/datamodule.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/db/copytable.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace kv {

namespace {

QString fileNameOf(const QString &path) { return QFileInfo(path).fileName(); }

// A key of [Materials]: plain decimal digits (an optional "+"), within int.
bool materialKey(const QString &key, int &code)
{
    // Only ASCII digits pass, with one leading "+" when more follows: "+12" gives 12, while a
    // non-ASCII digit or "-1" is refused; toInt fails on overflow, so a key past int is refused
    // too.
    const QString k = key.trimmed();
    if (k.isEmpty()) return false;
    for (qsizetype i = 0; i < k.size(); ++i) {
        const QChar c = k.at(i);
        if (c.isDigit() && c.unicode() < 128) continue;
        if (i == 0 && c == QLatin1Char('+') && k.size() > 1) continue;
        return false;
    }
    bool ok = false;
    const int v = k.toInt(&ok, 10);
    if (!ok || v < 0) return false;
    code = v;
    return true;
}

QChar foldLatin(QChar c)
{
    // Only ASCII a-z are raised; Cyrillic and every other letter stay as they are.
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(u - 32) : c;
}

} // namespace

MaterialsService::MaterialsService(Paths &paths, Settings &settings, Ui &ui, TModule *module, QObject *parent)
    : QObject(parent), m_paths(paths), m_settings(settings), m_ui(ui), m_module(module)
{
}

QString MaterialsService::MaterialsTable() const
{
    return m_paths.MaterialsTable();
}

QString MaterialsService::CheckedMaterialsTable() const
{
    const QString path = MaterialsTable();
    if (const QString why = TModule::MaterialsTableDamage(path); !why.isEmpty()) throw Error(why);
    return path;
}

void MaterialsService::LoadMaterialsLists(QStringList &names, QStringList &codes, bool withAll) const
{
    // Both lists are cleared before the read, so a table that throws leaves them empty.
    names.clear();
    codes.clear();
    for (const MaterialItem &m : MaterialItems(withAll)) {
        names << m.name;
        codes << QString::number(m.code);
    }
}

QList<MaterialItem> MaterialsService::MaterialItems(bool withAll) const
{
    QList<MaterialItem> items;
    if (withAll) items.append({kAllMaterialsCode, QString::fromUtf8(kAllMaterialsName)});
    Query q;
    q.AddSQL(QStringLiteral("Select * from %1 tp").arg(Query::QuotePath(CheckedMaterialsTable())));
    q.AddSQL(QStringLiteral("Order by tp.\"Material\""));
    q.Open();
    Field *name = q.FieldByName(QStringLiteral("Material"));
    Field *code = q.FieldByName(QStringLiteral("Code"));
    for (q.First(); !q.Eof(); q.Next())
        items.append({code->IsNull() ? 0 : code->AsInteger(), name->AsString()});
    return items;
}

const QHash<int, QString> &MaterialsService::names() const
{
    const QString path = MaterialsTable();
    // The table's image, read again when the file changed on disk: the names
    // are as fresh as any statement on the table would read them.
    std::shared_ptr<TableStore> store;
    // When no image can be had, the kept names are reset with an empty path, so the next call
    // tries again.
    try {
        store = TableStore::get(path);
    } catch (const Error &) {
        m_names = NameCache();   // no table, no names; asked again next time
        return m_names.names;
    }
    // The store is compared by identity as well as generation: a store made anew for the same path
    // differs even if its generation number matches.
    if (m_names.path == path && m_names.store.lock() == store && m_names.generation == store->generation())
        return m_names.names;
    NameCache c;
    c.path = path;
    c.store = store;
    c.generation = store->generation();
    try {
        Query q;
        // A table the lists refuse names nothing here either.
        q.AddSQL(QStringLiteral("Select * from %1 tp").arg(Query::QuotePath(CheckedMaterialsTable())));
        q.Open();
        Field *name = q.FieldByName(QStringLiteral("Material"));
        Field *code = q.FieldByName(QStringLiteral("Code"));
        // A code twice in the table: its first row names it, as a look-up by code finds it.
        for (q.First(); !q.Eof(); q.Next())
            if (!code->IsNull() && !c.names.contains(code->AsInteger())) c.names.insert(code->AsInteger(), name->AsString());
    } catch (const Error &) {
        // An unreadable table is kept as an empty map with the current generation, so look-ups
        // answer empty without rereading until the table changes.
        c.names.clear();   // no names until the table changes
    }
    m_names = std::move(c);
    return m_names.names;
}

QString MaterialsService::GetMaterialName(int code) const
{
    return names().value(code);
}

QString MaterialsService::FindNameByCode(int code, const QStringList &codes, const QStringList &names)
{
    const qsizetype i = codes.indexOf(QString::number(code));
    // The lists are parallel; an index past the end of `names` gives empty.
    return i >= 0 && i < names.size() ? names.at(i) : QString();
}

bool MaterialsService::IsLocalMaterialsBase() const
{
    return m_settings.IsLocalMaterialsBase();
}

QString MaterialsService::GetBasePath() const
{
    return m_settings.GetBasePath();
}

bool MaterialsService::UsesExternalBase() const
{
    return m_paths.UsesExternalMaterials();
}

bool MaterialsService::ConnectMaterialsBase()
{
    bool external = false;
    // The external base is used only when the settings ask for it, its file exists and the import
    // succeeds; each other case falls back to the own table.
    if (!IsLocalMaterialsBase()) {
        const QString file = Paths::ExternalMaterialsBase(NormalizeFolderPath(GetBasePath()));
        if (file.isEmpty() || !QFileInfo::exists(file)) m_ui.error(Msg<65139>());
        else
            external = ImportExternalMaterials(file);
    }
    m_paths.UseExternalMaterials(external);
    // Names are forgotten and listeners told on every connect, fallback included.
    forgetNames();
    emit MaterialsChanged();
    return external;
}

void MaterialsService::ConnectAtStartup()
{
    if (IsLocalMaterialsBase()) return;
    const QString file = Paths::ExternalMaterialsBase(NormalizeFolderPath(GetBasePath()));
    // A missing file is passed over silently here, unlike a connect from the settings, which
    // reports it.
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    ConnectMaterialsBase();
}

QList<MaterialItem> MaterialsService::ReadListMat(const QString &listMatFile)
{
    QList<MaterialItem> items;
    TIniFile ini(listMatFile);
    for (const QString &line : ini.ReadSectionValues(QStringLiteral("Materials"))) {
        // Split at the first "=", so a name keeps any later "="; lines without one or with a
        // refused key are skipped, and repeated codes stay as separate items.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        int code = 0;
        if (!materialKey(line.left(eq), code)) continue;
        items.append({code, line.mid(eq + 1)});
    }
    return items;
}

bool MaterialsService::ImportExternalMaterials(const QString &listMatFile)
{
    const QString table = m_paths.ExternalMaterialsCopy();
    try {
        // Thousands of materials of a supplier: the copy is made in one write,
        // the one of the last start replaced whole or kept.
        QList<QVariantList> rows;
        for (const MaterialItem &m : ReadListMat(listMatFile)) rows.append(QVariantList{m.name, m.code});
        CreateTableFromTemplate(Paths::FileIn(m_paths.PatternFolder(), fileNameOf(m_paths.OwnMaterialsTable())), table,
                                rows);
        return true;
    } catch (const std::exception &) {
        m_ui.error(Msg<65142>());
        return false;
    }
}

void MaterialsService::OpenWorkingCopy()
{
    if (!m_module) throw Error(Msg<65073>());
    Table *t = m_module->Table;
    // The general table is closed before its file is remade, then rebound to the temp folder and
    // the copy's file name.
    t->Close();
    // A base that fails its check throws here, before any copy is made, leaving the general table
    // closed.
    const QString base = CheckedMaterialsTable();
    const QString work = m_paths.TempTypesTable();
    const QString pattern = Paths::FileIn(m_paths.PatternFolder(), fileNameOf(m_paths.OwnMaterialsTable()));
    m_module->MakeWorkingCopy(pattern, work, base);
    t->SetDatabaseName(m_paths.TempFolder());
    t->SetTableName(fileNameOf(work));
    t->Open();
}

void MaterialsService::SaveWorkingCopy()
{
    // The order of refusals matters: an external base first, then a copy never opened, and only
    // then the pending edit is posted.
    if (UsesExternalBase())
        throw Error(QStringLiteral("Внешняя база материалов открыта только для чтения.\r"
                                   "Изменения вносятся в файл ListMat.ini внешней базы."));
    // Only a copy opened here replaces the base: a window whose base could
    // not be opened has nothing to save.
    if (!m_module || !m_module->Table->Active())
        throw Error(QStringLiteral("База материалов не открыта.\rФайл \"%1\" оставлен без изменений.")
                        .arg(QDir::toNativeSeparators(resolvePath(MaterialsTable()))));
    m_module->Table->CheckBrowseMode();
    // A working copy that is no longer a whole table never replaces the
    // base; the one read that checks it gives the bytes written.
    QByteArray bytes;
    // The bytes written are the ones the check read, so the file written is exactly the copy that
    // passed.
    if (const QString why = TModule::TableDamage(m_paths.TempTypesTable(), &bytes); !why.isEmpty())
        throw Error(why + QStringLiteral("\rФайл \"%1\" оставлен без изменений.")
                              .arg(QDir::toNativeSeparators(resolvePath(MaterialsTable()))));
    WriteTableFile(MaterialsTable(), bytes);
    forgetNames();
    emit MaterialsChanged();
}

void MaterialsService::CloseWorkingCopy()
{
    if (m_module) m_module->Table->Close();
    // The working copy is deleted even when no data module is set.
    DeleteTableFile(m_paths.TempTypesTable());
}

int MaterialsService::FindByPrefix(const QStringList &names, const QString &text)
{
    if (names.isEmpty()) return -1;
    // Tries the longest prefix first: with {"ДСП 16", "ДСП 18"} and "ДСП 18x", length 7 matches
    // nothing and length 6 matches index 1. An empty text runs no loop and gives 0.
    for (qsizetype len = text.size(); len >= 1; --len) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString &n = names.at(i);
            // A name shorter than the prefix cannot match it.
            if (n.size() < len) continue;
            bool same = true;
            for (qsizetype k = 0; k < len && same; ++k) same = foldLatin(n.at(k)) == foldLatin(text.at(k));
            if (same) return int(i);
        }
    }
    return 0;
}

} // namespace kv
