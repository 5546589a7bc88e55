#include "data/models/modelfiles.h"

#include "data/datamodule.h"

#include "data/messages.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "engine/counts.h"
#include "platform/db/copytable.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablebatch.h"
#include "platform/db/tablestore.h"
#include "platform/filejournal.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/savefile.h"
#include "platform/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

const QStringList kPartColumns = {"Name", "Length", "Width", "Many", "Rotate",
                                  "LBorder", "RBorder", "TBorder", "BBorder", "Material"};

// INI text of one section, cp1251 with CRLF, written through a temporary
// file. Its values are comma lists: each on one line, quoted as the list's
// items are.
void writeIniSection(const QString &path, const QString &section, const QList<QPair<QString, QString>> &lines)
{
    QString text = QLatin1Char('[') + section + QStringLiteral("]\r\n");
    for (const auto &kv : lines)
        text += kv.first + QLatin1Char('=') + IniLineText(kv.second) + QStringLiteral("\r\n");
    QString reason;
    if (!SaveFileAtomically(path, toCp1251(text), &reason)) throw Error(WriteErrorText(path, reason), reason);
}

qint64 wholeNumber(const Field *f)
{
    const double v = f->AsFloat();
    if (!std::isfinite(v)) return 0;
    return qint64(std::llround(std::clamp(v, -9.0e15, 9.0e15)));
}

QString quotePath(const QString &p) { return Query::QuotePath(p); }

// A part base takes no more copies of one part than a run takes piece by
// piece: a model chosen more often, or a part that comes to more, refuses
// the whole part base with the model or part named, as a part list does.
void checkCount(const char *what, const QString &name, qint64 many)
{
    if (many <= engine::kMaxRowCount) return;
    throw Error(Msg<65167>() + QLatin1Char('\r') + u(what).arg(name)
                + QString::fromUtf8(rowtext::TooLarge).arg(u("Количество"), QString::number(engine::kMaxRowCount)));
}

} // namespace

QString ModelTablePath(const Paths &paths, const QString &stem)
{
    // The stem comes from the models base or the catalog: only a bare name
    // stays in the catalog folder; any other names no table.
    if (!Paths::IsBareFileName(stem)) return QString();
    return Paths::FileIn(paths.CatalogFolder(), stem + QStringLiteral(".dbf"));
}

QString NextModelTableStem(const Paths &paths)
{
    for (int n = 0;; ++n) {
        const QString stem = QStringLiteral("mdl%1").arg(n);
        if (!QFileInfo::exists(ModelTablePath(paths, stem))) return stem;
    }
}

// --- model description files ------------------------------------------------------

QList<ModelListEntry> ReadModelListFile(const QString &path)
{
    TIniFile ini(path);
    QList<ModelListEntry> out;
    // The file is looked at once for all its lines.
    ini.Read([&] {
        const int count = ini.ReadInteger(QStringLiteral("MODELS"), QStringLiteral("COUNT"), 0);
        // Only the keys that exist are visited: a damaged COUNT costs nothing.
        QList<int> keys;
        QSet<int> seen;
        for (const QString &key : ini.ReadSection(QStringLiteral("MODELS"))) {
            bool ok = false;
            const int n = key.trimmed().toInt(&ok);
            if (ok && n >= 1 && n <= count && !seen.contains(n)) {
                seen.insert(n);
                keys << n;
            }
        }
        std::sort(keys.begin(), keys.end());
        for (int n : keys) {
            const QStringList items = fromCommaText(ini.ReadString(QStringLiteral("MODELS"), QString::number(n), QString()));
            if (items.isEmpty()) continue;
            ModelListEntry e;
            e.name = items.at(0);
            if (items.size() > 1) e.quantity = TIniFile::parseInteger(items.at(1).trimmed()).value_or(0);
            out << e;
        }
    });
    return out;
}

void WriteModelListFile(const QString &path, const QList<ModelListEntry> &entries)
{
    QList<QPair<QString, QString>> lines;
    lines << qMakePair(QStringLiteral("COUNT"), QString::number(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        lines << qMakePair(QString::number(i + 1),
                           toCommaText({entries[i].name, QString::number(entries[i].quantity)}));
    writeIniSection(path, QStringLiteral("MODELS"), lines);
}

void ApplyModelListFiles(TmdlModelSectionList &sections, const QStringList &files, QStringList &notFound,
                         QList<int> &counts)
{
    // FindModelByName for every line, through one index of the first model
    // of each name: a list of many thousand lines over a base of many
    // thousand models is linear.
    QHash<QString, TmdlModelInfo *> byName;
    for (int s = sections.Count() - 1; s >= 0; --s)
        for (int m = sections[s].Models.Count() - 1; m >= 0; --m)
            byName.insert(LatinFolded(sections[s].Models[m].Name), &sections[s].Models[m]);
    for (const QString &file : files) {
        for (const ModelListEntry &e : ReadModelListFile(file)) {
            if (TmdlModelInfo *m = byName.value(LatinFolded(e.name), nullptr)) {
                const qint64 sum = qint64(m->Quantity) + e.quantity;
                m->Quantity = int(std::clamp<qint64>(sum, 0, 2147483647));
            } else if (e.quantity > 0) {
                notFound << e.name;
                counts << e.quantity;
            }
        }
    }
}

TmdlModelInfo AddModelWithParts(const Paths &paths, TmdlModelSection &section, const QString &name,
                                const QByteArray &partsTable)
{
    const QString stem = NextModelTableStem(paths);
    LoadModels(section.Models, section.ModelsStorage());
    TmdlModelInfo model;
    model.Name = name;
    model.PartsTable = stem;
    model.StreamName = NextModelStreamName(section.Models);
    const QString table = ModelTablePath(paths, stem);
    ChangeModelsBase(paths.SaveJournal(), {{table, partsTable}}, [&] { model.CreateStream(section.ModelsStorage()); });
    TableStore::invalidate(table);
    section.Models.Add(model);
    return model;
}

// --- model export ------------------------------------------------------------------

void ExportModelParts(const QString &tablePath, const QString &iniPath,
                      const std::function<QString(int code)> &materialName)
{
    // The old file stays until the new one is written whole in its place.
    if (!QFileInfo::exists(tablePath)) throw Error(Msg<65059>() + QStringLiteral("\r\r") + Msg<65058>());
    // A model's table that cannot be read whole (or is no parts table) says
    // which and why; no file is written.
    if (const QString why = TModule::PartsTableDamage(tablePath); !why.isEmpty())
        throw Error(Msg<65059>() + QLatin1Char('\r') + why + QStringLiteral("\r\r") + Msg<65058>());
    QList<QPair<QString, QString>> lines;
    try {
        Table t;
        t.SetFile(tablePath);
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const QString material = materialName ? materialName(int(wholeNumber(t.FieldByName("Material")))) : QString();
            lines << qMakePair(QString::number(++n),
                               QStringLiteral("%1,%2,%3,%4,%5")
                                   .arg(IniQuotedText(t.FieldByName("Name")->AsString()),
                                        QString::number(wholeNumber(t.FieldByName("Length"))),
                                        QString::number(wholeNumber(t.FieldByName("Width"))),
                                        QString::number(wholeNumber(t.FieldByName("Many"))), IniQuotedText(material)));
        }
        lines << qMakePair(QStringLiteral("DCOUNT"), QString::number(n));
    } catch (const Error &e) {
        throw Error(Msg<65059>() + QLatin1Char('\r') + e.message() + QStringLiteral("\r\r") + Msg<65058>(), e.cause());
    } catch (const std::exception &) {
        throw Error(Msg<65059>() + QStringLiteral("\r\r") + Msg<65058>());
    }
    try {
        writeIniSection(iniPath, QStringLiteral("DETALS"), lines);
    } catch (const Error &e) {
        throw Error(Msg<65058>() + QLatin1Char('\r') + e.message(), e.cause());
    }
}

// --- part base from models ---------------------------------------------------------

QList<ImportedPart> PartsFromModels(const Paths &paths, const TmdlModelSectionList &sections,
                                    QStringList &modelNames, QStringList &modelCounts, QString *mergeFailure)
{
    const QString work = paths.TempFolder() + QStringLiteral("OpenElem.dbf");
    const QString grouped = paths.TempFolder() + QStringLiteral("OpenElemG.dbf");
    struct Cleanup
    {
        QStringList paths;
        ~Cleanup()
        {
            for (const QString &p : paths) {
                try { DeleteTableFile(p); } catch (...) {}
            }
        }
    } cleanup{{work, grouped}};
    try {
        const QString tpl = Paths::FileIn(paths.PatternFolder(), QStringLiteral("Group.dbf"));
        CopyTableFile(tpl, work);
    } catch (const std::exception &) {
        throw Error(Msg<65136>());
    }
    for (int s = 0; s < sections.Count(); ++s) {
        for (int m = 0; m < sections[s].Models.Count(); ++m) {
            const TmdlModelInfo &model = sections[s].Models[m];
            if (model.PartsTable.isEmpty() || !QFileInfo::exists(ModelTablePath(paths, model.PartsTable))) continue;
            checkCount("Модель \"%1\": ", model.Name, model.Quantity);
        }
    }
    QStringList names, counts;
    QStringList cols;
    for (const QString &c : kPartColumns) cols << QStringLiteral("a.\"%1\"").arg(c);
    try {
        // The parts of every model chosen reach the work table in one write.
        UpdateTables({work}, [&] {
            for (int s = 0; s < sections.Count(); ++s) {
                const TmdlModelSection &sec = sections[s];
                for (int m = 0; m < sec.Models.Count(); ++m) {
                    const TmdlModelInfo &model = sec.Models[m];
                    if (model.Quantity <= 0 || model.PartsTable.isEmpty()) continue;
                    const QString table = ModelTablePath(paths, model.PartsTable);
                    if (!QFileInfo::exists(table)) continue;
                    if (const QString why = TModule::PartsTableDamage(table); !why.isEmpty()) throw Error(why);
                    names << model.Name;
                    counts << QString::number(model.Quantity);
                    // One insert with the quantities multiplied stands for the
                    // model's copies inserted one by one (bounded whatever the count).
                    QStringList sel = cols;
                    sel[3] = QStringLiteral("a.\"Many\" * %1").arg(model.Quantity);
                    Query::Exec(QStringLiteral("Insert into %1\r\nSelect %2 from %3 a")
                                    .arg(quotePath(work), sel.join(QStringLiteral(", ")), quotePath(table)));
                }
            }
        });
    } catch (const Error &e) {
        // A model's table that cannot be read whole says which and why.
        throw Error(Msg<65167>() + QLatin1Char('\r') + e.message());
    } catch (const std::exception &) {
        throw Error(Msg<65167>());
    }
    QList<ImportedPart> parts;
    try {
        CopyTableFile(Paths::FileIn(paths.PatternFolder(), QStringLiteral("Group.dbf")), grouped);
        QStringList sel = cols, group = cols;
        sel[3] = QStringLiteral("Sum(a.\"Many\") as NewMany");
        group.removeAt(3);
        Query::Exec(QStringLiteral("Insert into %1\r\nSelect %2 from %3 a\r\nGroup by %4")
                        .arg(quotePath(grouped), sel.join(QStringLiteral(", ")), quotePath(work),
                             group.join(QStringLiteral(", "))));
        Table t;
        t.SetFile(grouped);
        t.Open();
        parts = ReadParts(t);
        t.Close();
    } catch (const std::exception &) {
        // The parts go on unmerged: the models chosen are not lost.
        if (mergeFailure) *mergeFailure = Msg<65174>();
        try {
            Table t;
            t.SetFile(work);
            t.Open();
            parts = ReadParts(t);
            t.Close();
        } catch (const std::exception &) {
            throw Error(Msg<65167>());
        }
    }
    for (const ImportedPart &p : parts) CheckPartCopies(p.Name, p.Many, Msg<65167>());
    modelNames << names;
    modelCounts << counts;
    return parts;
}

// --- sections of the older catalog ------------------------------------------------

CatalogSectionsEdit::CatalogSectionsEdit(const Paths &paths) : m_paths(paths)
{
    m_work = paths.TempFolder() + QStringLiteral("Catalog.ini");
    QFile::remove(m_work);
    const QString catalog = paths.CatalogIniFile();
    QString reason;
    if (QFileInfo::exists(catalog) && !CopyFileWhole(catalog, m_work, &reason))
        throw Error(u("Ошибка копирования файла \"%1\".").arg(QDir::toNativeSeparators(catalog)) + QLatin1Char('\r')
                        + reason,
                    reason);
    m_ini = std::make_unique<TIniFile>(m_work);
}

CatalogSectionsEdit::~CatalogSectionsEdit()
{
    m_ini.reset();
    QFile::remove(m_work);
}

QList<CatalogSectionsEdit::Line> CatalogSectionsEdit::Sections() const
{
    QList<Line> out;
    for (const QString &key : m_ini->ReadSection(QStringLiteral("Sections")))
        out << Line{key, m_ini->ReadString(QStringLiteral("Sections"), key, QString())};
    return out;
}

QString CatalogSectionsEdit::Add(const QString &name)
{
    // The smallest free number: a set, so a catalog of many thousand
    // sections costs one pass, not one per number tried.
    QSet<int> used;
    for (const QString &key : m_ini->ReadSection(QStringLiteral("Sections"))) used.insert(key.toInt());
    int n = 1;
    while (used.contains(n)) ++n;
    m_ini->WriteString(QStringLiteral("Sections"), QString::number(n), name);
    m_changed = true;
    return QString::number(n);
}

void CatalogSectionsEdit::Rename(const QString &number, const QString &name)
{
    m_ini->WriteString(QStringLiteral("Sections"), number, name);
    m_changed = true;
}

void CatalogSectionsEdit::Delete(const QString &number)
{
    for (const QString &key : m_ini->ReadSection(number + QLatin1Char('_'))) {
        const QString stem = m_ini->ReadString(number + QLatin1Char('_'), key, QString());
        if (!stem.isEmpty()) m_deletedStems << stem;
    }
    m_deleted << number;
    m_ini->Update([&] {
        m_ini->DeleteKey(QStringLiteral("Sections"), number);
        for (const QString &suffix : {QString(), QStringLiteral("_"), QStringLiteral("_c")})
            m_ini->EraseSection(number + suffix);
    });
    m_changed = true;
}

void CatalogSectionsEdit::Save()
{
    TIniFile catalog(m_paths.CatalogIniFile());
    // The section is replaced whole, and the sections of deleted entries go
    // with them, so no stale entry stays behind.
    const QByteArray bytes = catalog.Prepare([&] {
        for (const QString &number : m_deleted)
            for (const QString &suffix : {QString(), QStringLiteral("_"), QStringLiteral("_c")})
                catalog.EraseSection(number + suffix);
        catalog.EraseSection(QStringLiteral("Sections"));
        for (const Line &l : Sections()) catalog.WriteString(QStringLiteral("Sections"), l.number, l.name);
    });
    // The catalog and the tables of the sections deleted from it in one step.
    QList<JournalFile> files{{m_paths.CatalogIniFile(), bytes}};
    for (const QString &stem : m_deletedStems) {
        const QString table = ModelTablePath(m_paths, stem);
        if (!table.isEmpty() && QFileInfo::exists(table)) files << JournalFile{table, std::nullopt};
    }
    SaveFilesTogether(m_paths.SaveJournal(), files);
    for (qsizetype i = 1; i < files.size(); ++i) TableStore::invalidate(files[i].path);
    m_deleted.clear();
    m_deletedStems.clear();
    m_changed = false;
}

} // namespace kv
