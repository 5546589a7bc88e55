#include "data/datamodule.h"

#include "data/messages.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "engine/counts.h"
#include "data/settings.h"
#include "platform/db/copytable.h"
#include "platform/db/dbffile.h"
#include "platform/db/schema.h"
#include "platform/db/tablecheck.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/clock.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <iterator>

using namespace kv;

namespace {

const int kAllMaterials = 999;

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The bytes of a live table (`raw`, as read) that can serve as its working
// copy as they are: the template's fields in the template's order and no
// deleted records, so that the copy holds the rows an "Insert ... Select *"
// would put there. Empty when the table does not qualify.
QByteArray copyableTable(const QString &templateFile, const QString &liveFile, const QByteArray &raw)
{
    try {
        const DbfFile pattern = DbfFile::read(resolvePath(templateFile), nullptr, false);
        const DbfFile live = DbfFile::parse(raw, liveFile, false);
        if (live.fields.size() != pattern.fields.size()) return {};
        for (qsizetype i = 0; i < live.fields.size(); ++i) {
            const DbfField &a = live.fields[i], &b = pattern.fields[i];
            if (upperCase(a.name) != upperCase(b.name) || a.type != b.type || a.length != b.length ||
                a.decimals != b.decimals || a.type == 'M')
                return {};
        }
        const qint64 headerLen = live.headerLength(), recordLen = live.recordLength();
        const auto *p = reinterpret_cast<const uchar *>(raw.constData());
        const qint64 count = qint64(p[4]) | (qint64(p[5]) << 8) | (qint64(p[6]) << 16) | (qint64(p[7]) << 24);
        // Exactly the records the header counts, each live, and the end mark.
        if (qint64(quint8(p[8]) | (quint8(p[9]) << 8)) != headerLen || raw.size() != headerLen + count * recordLen + 1 ||
            p[raw.size() - 1] != 0x1A)
            return {};
        for (qint64 r = 0; r < count; ++r)
            if (p[headerLen + r * recordLen] != ' ') return {};
        return raw;
    } catch (const Error &) {
        return {};
    }
}

// True when the file holds exactly `bytes`.
bool fileHolds(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() != bytes.size()) return false;
    return f.readAll() == bytes;
}

} // namespace

TModule::TModule(Paths *paths, Settings *settings, QObject *parent)
    : QObject(parent), m_paths(paths), m_settings(settings)
{
    setObjectName(QStringLiteral("Module"));
    auto named = [](auto *obj, const char *name) {
        obj->setObjectName(QString::fromLatin1(name));
        return obj;
    };
    Query = named(new kv::Query(this), "Query");
    QueryTemp = named(new kv::Query(this), "QueryTemp");
    Table = named(new kv::Table(this), "Table");
    Table->OnNewRecord = [this](DataSet &ds) { TableNewRecord(ds); };
    DataSource = named(new kv::DataSource(this), "DataSource");
    DataSource->SetDataSet(Table);

    tblSheets = named(new kv::Table(this), "tblSheets");
    defineStockFields(tblSheets, false);
    srcSheets = named(new kv::DataSource(this), "srcSheets");
    srcSheets->SetDataSet(tblSheets);
    tblScraps = named(new kv::Table(this), "tblScraps");
    defineStockFields(tblScraps, true);
    srcScraps = named(new kv::DataSource(this), "srcScraps");
    srcScraps->SetDataSet(tblScraps);

    tblSheets2 = named(new kv::Table(this), "tblSheets2");
    tblSheets2->SetCachedUpdates(true);
    tblSheets2->SetFilter(QStringLiteral("Many>0"));
    tblSheets2->SetFiltered(true);
    srcSheets2 = named(new kv::DataSource(this), "srcSheets2");
    srcSheets2->SetDataSet(tblSheets2);

    qryCommon = named(new kv::Query(this), "qryCommon");
    qryPrint = named(new kv::Query(this), "qryPrint");

    // A row changes the table when it is posted or deleted: a new row or an
    // edit given up with Esc leaves the table as it was, and unmodified.
    auto sheetsDirty = [this](DataSet &) { SheetsModified = true; };
    tblSheets->AfterPost = sheetsDirty;
    tblSheets->AfterDelete = sheetsDirty;
    tblSheets->OnNewRecord = [this](DataSet &ds) { tblSheetsNewRecord(ds); };
    tblSheets->OnCalcFields = [this](DataSet &ds) { tblSheetsCalcFields(ds); };
    auto scrapsDirty = [this](DataSet &) { ScrapsModified = true; };
    tblScraps->AfterPost = scrapsDirty;
    tblScraps->AfterDelete = scrapsDirty;
    tblScraps->OnNewRecord = [this](DataSet &ds) { tblScrapsNewRecord(ds); };
    tblScraps->OnCalcFields = [this](DataSet &ds) { tblSheetsCalcFields(ds); };

    // The standard sheets say it as the dialog that adds them does.
    // A run takes each sheet and off-cut one by one: the quantities are bounded.
    m_sheetsCheck = std::make_unique<PositiveFieldsCheck>(
        *tblSheets, std::vector<CheckedField>{{QStringLiteral("LENGTH"), Msg<65077>(), false, kv::engine::kMaxSheetSize},
                                              {QStringLiteral("WIDTH"), Msg<65078>(), false, kv::engine::kMaxSheetSize},
                                              {QStringLiteral("MANY"), Msg<65079>(), false, kv::engine::kMaxRowCount}});
    m_scrapsCheck = std::make_unique<PositiveFieldsCheck>(
        *tblScraps, std::vector<CheckedField>{{QStringLiteral("LENGTH"), {}, false, kv::engine::kMaxSheetSize},
                                              {QStringLiteral("WIDTH"), {}, false, kv::engine::kMaxSheetSize},
                                              {QStringLiteral("MANY"), {}, false, kv::engine::kMaxRowCount}});
}

TModule::~TModule()
{
    ModuleDestroy();
}

void TModule::defineStockFields(kv::Table *t, bool scraps)
{
    // Labels as the warehouse grids title the columns, for the messages.
    if (scraps) t->AddField(QStringLiteral("NAME"), FieldType::String, 20)->SetDisplayLabel(QStringLiteral("Шифр"));
    t->AddField(QStringLiteral("LENGTH"), FieldType::Float)->SetDisplayLabel(QStringLiteral("Длина"));
    t->AddField(QStringLiteral("WIDTH"), FieldType::Float)->SetDisplayLabel(QStringLiteral("Ширина"));
    t->AddField(QStringLiteral("MANY"), FieldType::Float)->SetDisplayLabel(QStringLiteral("Количество"));
    t->AddField(QStringLiteral("CODE"), FieldType::Float);
    if (scraps) t->AddField(QStringLiteral("DATE"), FieldType::Date)->SetDisplayLabel(QStringLiteral("Дата"));
    Field *mat = t->AddField(QStringLiteral("MatName"), FieldType::String, 35, FieldKind::Calculated);
    mat->SetDisplayLabel(QStringLiteral("Материал"));
    mat->SetReadOnly(true);
}

int TModule::defMaterial() const
{
    return m_settings ? m_settings->GetDefMaterial() : 0;
}

void TModule::tblSheetsNewRecord(DataSet &ds)
{
    const int code = ds.Tag == kAllMaterials ? defMaterial() : ds.Tag;
    ds.FieldByName(QStringLiteral("CODE"))->SetAsInteger(code);
}

void TModule::tblScrapsNewRecord(DataSet &ds)
{
    tblSheetsNewRecord(ds);
    ds.FieldByName(QStringLiteral("DATE"))->SetAsDate(kv::Today());
}

void TModule::TableNewRecord(DataSet &ds)
{
    ds.FieldByName(QStringLiteral("Code"))->SetAsInteger(NextMaterialCode());
}

void TModule::tblSheetsCalcFields(DataSet &ds)
{
    Field *code = ds.FieldByName(QStringLiteral("CODE"));
    QString name;
    if (FindNameByCode && !code->IsNull()) name = FindNameByCode(code->AsInteger());
    ds.FieldByName(QStringLiteral("MatName"))->SetAsString(name);
}

void TModule::ModuleDestroy()
{
    tblSheets->Close();
    tblScraps->Close();
    tblSheets2->Close();
}

int TModule::NextMaterialCode()
{
    // The original answered 1 to any failure and so could hand out a code in
    // use; a failure is reported instead.
    QSet<qint64> used;
    qint64 largest = 0;
    try {
        QueryTemp->Close();
        QueryTemp->SetSQL(QStringLiteral("Select max(Code) as fldmax from %1 a")
                              .arg(kv::Query::QuotePath(m_paths->TempTypesTable())));
        QueryTemp->Open();
        Field *f = QueryTemp->FieldByName(QStringLiteral("fldmax"));
        if (!f->IsNull()) largest = f->AsLargeInt();
        QueryTemp->Close();
    } catch (const Error &e) {
        QueryTemp->Close();
        throw Error(QStringLiteral("Ошибка определения кода нового материала.\r%1").arg(e.message()));
    }
    // Rows of the materials table not yet in the file (cached edits) count too.
    if (Table->Active()) {
        if (Field *c = Table->FindField(QStringLiteral("Code"))) {
            const int col = c->Index();
            for (int row = 0; row < Table->ViewRowCount(); ++row) {
                if (Table->State() == DataSetState::Insert && row == Table->ViewCurrentRow()) continue;
                const QVariant v = Table->ViewValue(row, col);
                if (!v.isValid() || v.isNull()) continue;
                const qint64 code = v.toLongLong();
                used.insert(code);
                largest = std::max(largest, code);
            }
        }
    }
    qint64 next = std::max<qint64>(largest, 0) + 1;
    while (next == kAllMaterials || used.contains(next)) ++next;
    if (next > 2147483647) throw Error(QStringLiteral("Ошибка определения кода нового материала."));
    return int(next);
}

QStringList TModule::EnsureTables()
{
    const QString pattern = m_paths->PatternFolder();
    writeMissingTemplates(pattern);
    const QString stock[] = {m_paths->SheetsTable(), m_paths->ScrapsTable(), m_paths->OwnMaterialsTable(),
                             m_paths->BordersTable()};
    QStringList missing;
    for (const QString &live : stock)
        if (!QFileInfo::exists(resolvePath(live))) missing << live;
    for (const QString &live : missing) CopyTableFile(Paths::FileIn(pattern, fileNameOf(live)), live);
    // Some tables there and others not: the user's stock may be gone.
    if (missing.size() == int(std::size(stock))) return {};
    return missing;
}

QString TModule::MissingTablesText(const QStringList &tables)
{
    QStringList names;
    for (const QString &t : tables) names << QDir::toNativeSeparators(t);
    if (names.size() == 1)
        return QStringLiteral("Не найдена таблица \"%1\".\rСоздана пустая таблица.").arg(names.first());
    return QStringLiteral("Не найдены таблицы:\r%1\rСозданы пустые таблицы.").arg(names.join(QLatin1Char('\r')));
}

bool TModule::copyIsCurrent(const QString &workFile, const QString &liveFile) const
{
    const QString work = resolvePath(workFile), live = resolvePath(liveFile);
    const QString key = TableStore::canonicalPath(work);
    if (key == TableStore::canonicalPath(live)) return false;
    const auto made = m_copies.constFind(key);
    return made != m_copies.cend() && made->live == TableStore::stampOf(live)
           && made->work == TableStore::stampOf(work);
}

QByteArray TModule::MakeWorkingCopy(const QString &templateFile, const QString &workFile, const QString &liveFile,
                                    const QByteArray &liveBytes)
{
    const QString work = resolvePath(workFile), live = resolvePath(liveFile);
    const QString key = TableStore::canonicalPath(work);
    const bool apart = key != TableStore::canonicalPath(live);
    // Neither file changed since this module made the copy (the warehouse
    // remakes the copies the start made): it is what a new copy would be.
    if (copyIsCurrent(work, live)) return {};
    m_copies.remove(key);
    // A live table in the template's layout is copied as it stands (through
    // a temporary file and a rename), not row by row through a statement.
    const TableStore::Stamp liveBefore = TableStore::stampOf(live);
    QByteArray raw = liveBytes;
    if (raw.isEmpty()) {
        // A live table that is not whole is told, never copied short.
        const TableShape s = InspectTable(live);
        if (const QString why = ShapeDamage(s); !why.isEmpty()) throw Error(why);
        raw = s.bytes;
    }
    const QByteArray bytes = raw.isEmpty() ? QByteArray() : copyableTable(templateFile, liveFile, raw);
    if (!bytes.isEmpty() && apart) {
        if (!fileHolds(work, bytes)) {
            writeFileAtomically(work, bytes);
            // The rows are in hand: the copy's store need not read them back.
            TableStore::adopt(work, bytes);
        }
        m_copies.insert(key, {liveBefore, TableStore::stampOf(work)});
        return bytes;
    }
    // The statement takes the live table's rows from the bytes read already.
    if (!raw.isEmpty() && apart) TableStore::adopt(live, raw);
    CopyTableFile(templateFile, workFile);
    kv::Query q;
    q.SetSQL(QStringLiteral("Insert into %1\r\nSelect * from %2")
                 .arg(kv::Query::QuotePath(workFile), kv::Query::QuotePath(liveFile)));
    q.ExecSQL();
    // The whole records of a table opened short served the statement only:
    // no later statement reads the live file short.
    if (raw.size() != liveBefore.size) TableStore::invalidate(live);
    if (apart) m_copies.insert(key, {liveBefore, TableStore::stampOf(work)});
    return {};
}

QString TModule::ShortenedCopyOf(const QString &liveFile)
{
    const QString base = resolvePath(liveFile) + QStringLiteral(".bad");
    QString name = base;
    for (int n = 1; QFileInfo::exists(name); ++n) name = base + QString::number(n);
    return name;
}

namespace {

// What the user is told of a stock table opened with the records it holds
// whole and its header counts: the file as it is is kept beside itself
// when a save replaces it. Empty when the records are those counted.
QString openedShortText(const TableShape &s, const QString &liveFile)
{
    const DbfRecords &r = s.records;
    const QString why = CountReason(r);
    if (why.isEmpty()) return {};
    const qint64 opened = std::min(r.whole, r.counted), of = r.counted + r.beyond;
    return QStringLiteral("Таблица \"%1\" повреждена: %2.\r"
                          "Открыто целых записей: %3 из %4.\r"
                          "При сохранении файл будет заменён, а повреждённый сохранён как \"%5\".")
        .arg(s.native, why, QString::number(opened), QString::number(of),
             QDir::toNativeSeparators(TModule::ShortenedCopyOf(liveFile)));
}

const QList<DbfField> &stockSchema(bool scraps)
{
    return findTableSchema(scraps ? QStringLiteral("Scraps.dbf") : QStringLiteral("Sheets.dbf"))->fields;
}

bool sameName(const DbfField &a, const QString &name) { return a.name.compare(name, Qt::CaseInsensitive) == 0; }

// Why a table is not a stock table of standard sheets (off-cuts): the stock
// fields by name, in order, each of its kind; empty when it is one. The
// lengths are free: a table of another writer is still read field by field.
QString kindDamage(const QString &native, const QList<DbfField> &fields, bool scraps)
{
    const QList<DbfField> &want = stockSchema(scraps);
    const auto has = [](const QList<DbfField> &list, const QString &name) {
        return std::any_of(list.cbegin(), list.cend(), [&](const DbfField &f) { return sameName(f, name); });
    };
    QString why;
    for (const DbfField &w : want)
        if (why.isEmpty() && !has(fields, w.name)) why = QStringLiteral("нет поля \"%1\"").arg(w.name);
    for (const DbfField &f : fields)
        if (why.isEmpty() && !has(want, f.name)) why = QStringLiteral("лишнее поле \"%1\"").arg(f.name);
    if (why.isEmpty() && fields.size() != want.size())
        for (qsizetype i = 0; i < fields.size() && why.isEmpty(); ++i)
            for (qsizetype j = 0; j < i && why.isEmpty(); ++j)
                if (sameName(fields[j], fields[i].name))
                    why = QStringLiteral("поле \"%1\" повторяется").arg(fields[i].name);
    for (qsizetype i = 0; i < want.size() && i < fields.size() && why.isEmpty(); ++i) {
        if (!sameName(fields[i], want[i].name))
            why = QStringLiteral("на месте поля \"%1\" стоит поле \"%2\"").arg(want[i].name, fields[i].name);
        else if (FieldKindWords(fields[i].type) != FieldKindWords(want[i].type))
            why = QStringLiteral("поле \"%1\" хранит %2, а должно хранить %3")
                      .arg(want[i].name, FieldKindWords(fields[i].type), FieldKindWords(want[i].type));
    }
    if (why.isEmpty()) return {};
    return QStringLiteral("Таблица \"%1\" не является таблицей %2: %3.")
        .arg(native, scraps ? QStringLiteral("остатков") : QStringLiteral("стандартных листов"), why);
}

// The fields of a table by its header alone; empty when it cannot be read.
QList<DbfField> headerFields(const QString &file)
{
    QFile f(resolvePath(file));
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(32);
    if (head.size() < 32) return {};
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    const qint64 headerLen = std::max<qint64>(qint64(p[8] | (p[9] << 8)), 33);
    try {
        return DbfFile::parse(head + f.read(headerLen - 32), file, false).fields;
    } catch (const Error &) {
        return {};
    }
}

// The first field of `fields` that is not as in `layout` (the same names in
// the same order), as the user is told; empty when none.
QString layoutDifference(const QList<DbfField> &fields, const QList<DbfField> &layout)
{
    for (qsizetype i = 0; i < fields.size() && i < layout.size(); ++i) {
        const DbfField &a = fields[i], &b = layout[i];
        if (a.type != b.type)
            return QStringLiteral("тип поля \"%1\" \"%2\" вместо \"%3\"")
                .arg(b.name, QString(QChar::fromLatin1(a.type)), QString(QChar::fromLatin1(b.type)));
        if (a.length != b.length)
            return QStringLiteral("длина поля \"%1\" %2 вместо %3")
                .arg(b.name, QString::number(a.length), QString::number(b.length));
        if (a.decimals != b.decimals)
            return QStringLiteral("знаков после точки в поле \"%1\" %2 вместо %3")
                .arg(b.name, QString::number(a.decimals), QString::number(b.decimals));
    }
    return {};
}

}   // namespace

QString TModule::OpenFailureText(bool scraps)
{
    return scraps ? QStringLiteral("Ошибка открытия базы отходов") : QStringLiteral("Ошибка открытия базы листов");
}

QString TModule::TableDamage(const QString &file, QByteArray *bytes)
{
    return kv::TableDamage(file, bytes);
}

QString TModule::MaterialsTableDamage(const QString &file)
{
    return OpenKindDamage(file, findTableSchema(QStringLiteral("Types.dbf"))->fields, QStringLiteral("материалов"),
                          QStringLiteral("CODE"));
}

QString TModule::BordersTableDamage(const QString &file)
{
    return OpenKindDamage(file, findTableSchema(QStringLiteral("Borders.dbf"))->fields, QStringLiteral("кромок"),
                          QStringLiteral("CODE"));
}

QString TModule::PartsTableDamage(const QString &file)
{
    return OpenKindDamage(file, findTableSchema(QStringLiteral("Group.dbf"))->fields, QStringLiteral("деталей"));
}

QString TModule::StockDamage(const QString &file, bool scraps, QByteArray *bytes)
{
    try {
        TableShape s = InspectTable(file);
        if (bytes) *bytes = s.bytes;
        if (const QString why = kindDamage(s.native, s.table.fields, scraps); !why.isEmpty()) return why;
        return ShapeDamage(s);
    } catch (const Error &e) {
        return e.message();
    }
}

QString TModule::StockFileDamage(const QString &file, bool scraps, QByteArray *bytes) const
{
    QByteArray read;
    if (const QString why = StockDamage(file, scraps, &read); !why.isEmpty()) return why;
    if (bytes) *bytes = read;
    const QList<DbfField> fields = DbfFile::parse(read, file, false).fields;
    // The layouts the stock is kept in here: the stock table's, and the
    // template's that a save writes it in; the program's own when neither
    // is a stock table of that kind.
    const QString live = scraps ? m_paths->ScrapsTable() : m_paths->SheetsTable();
    const QString pattern = Paths::FileIn(m_paths->PatternFolder(), fileNameOf(live));
    QList<QPair<QString, QList<DbfField>>> layouts;
    for (const QString &table : {live, pattern}) {
        const QList<DbfField> l = headerFields(table);
        if (!l.isEmpty() && kindDamage(QString(), l, scraps).isEmpty()) layouts.append({table, l});
    }
    if (layouts.isEmpty()) layouts.append({live, stockSchema(scraps)});
    for (const auto &l : layouts)
        if (layoutDifference(fields, l.second).isEmpty()) return {};
    return QStringLiteral("Поля таблицы \"%1\" не совпадают с полями таблицы \"%2\": %3.")
        .arg(QDir::toNativeSeparators(resolvePath(file)), QDir::toNativeSeparators(resolvePath(layouts.first().first)),
             layoutDifference(fields, layouts.first().second));
}

bool TModule::failedUnchanged(const StockOpen &o, const QString &live) const
{
    return !o.problem.isEmpty() && TableStore::stampOf(resolvePath(live)) == o.live;
}

bool TModule::SheetsFailedUnchanged() const
{
    return failedUnchanged(m_sheets, m_paths->SheetsTable());
}

bool TModule::ScrapsFailedUnchanged() const
{
    return failedUnchanged(m_scraps, m_paths->ScrapsTable());
}

void TModule::openStockCopy(bool scraps)
{
    kv::Table *t = scraps ? tblScraps : tblSheets;
    StockOpen &state = scraps ? m_scraps : m_sheets;
    const QString live = scraps ? m_paths->ScrapsTable() : m_paths->SheetsTable();
    const QString work = scraps ? m_paths->TempScrapsTable() : m_paths->TempSheetsTable();
    const QString pattern = Paths::FileIn(m_paths->PatternFolder(), fileNameOf(live));
    t->Close();
    const StockOpen before = state;
    state = StockOpen{};
    state.live = TableStore::stampOf(resolvePath(live));
    try {
        if (before.problem.isEmpty() && before.live == state.live && copyIsCurrent(work, live)) {
            // The copy made of this very file stands: what was said of it holds.
            state.notice = before.notice;
            state.told = before.told;
        } else {
            // The stock table is read once: checked whole, then copied.
            const TableShape s = InspectTable(live);
            // A table of another kind, or records that hold no values, give
            // nothing to open: the file stays for the user to mend.
            if (const QString why = kindDamage(s.native, s.table.fields, scraps); !why.isEmpty()) throw Error(why);
            if (const QString why = RecordDamage(s); !why.isEmpty()) throw Error(why);
            state.notice = openedShortText(s, live);
            state.told = before.told && before.notice == state.notice && before.live == state.live;
            try {
                // A table opened short gives the copy its whole records.
                MakeWorkingCopy(pattern, work, live, WholeRecordsImage(s));
            } catch (const Error &e) {
                // A value the program's own layout cannot hold, or a copy
                // that cannot be written: which table, then why.
                throw Error(QStringLiteral("Записи таблицы \"%1\" не удалось перенести в рабочую копию.\r%2")
                                .arg(s.native, e.message()));
            }
        }
        t->SetDatabaseName(m_paths->TempFolder());
        t->SetTableName(fileNameOf(work));
        t->Open();
    } catch (const Error &e) {
        t->Close();
        state.notice.clear();
        state.problem = OpenFailureText(scraps) + QLatin1Char('\r') + e.message() + QStringLiteral("\rФайл оставлен без изменений.");
        // No rows of an earlier run stay in the working copy for a print,
        // a run or a save to find.
        m_copies.remove(TableStore::canonicalPath(resolvePath(work)));
        try {
            CopyTableFile(pattern, work);
        } catch (const Error &) {
        }
        throw Error(state.problem);
    }
    (scraps ? ScrapsModified : SheetsModified) = false;
}

void TModule::StockReplaced(bool scraps)
{
    StockOpen &state = scraps ? m_scraps : m_sheets;
    const QString live = resolvePath(scraps ? m_paths->ScrapsTable() : m_paths->SheetsTable());
    const QString work = resolvePath(scraps ? m_paths->TempScrapsTable() : m_paths->TempSheetsTable());
    state = StockOpen{};
    state.live = TableStore::stampOf(live);
    m_copies.insert(TableStore::canonicalPath(work), {state.live, TableStore::stampOf(work)});
}

QString TModule::TakeNotice(bool scraps)
{
    StockOpen &state = scraps ? m_scraps : m_sheets;
    if (state.told) return {};
    state.told = true;
    return state.notice;
}

void TModule::OpenSheetsCopy()
{
    openStockCopy(false);
}

void TModule::OpenScrapsCopy()
{
    openStockCopy(true);
}

void TModule::saveStock(bool scraps, const QList<JournalFile> &with)
{
    kv::Table *t = scraps ? tblScraps : tblSheets;
    StockOpen &state = scraps ? m_scraps : m_sheets;
    const QString live = scraps ? m_paths->ScrapsTable() : m_paths->SheetsTable();
    if (!state.problem.isEmpty()) throw Error(state.problem);
    if (t->Active()) t->CheckBrowseMode();
    const QString work = scraps ? m_paths->TempScrapsTable() : m_paths->TempSheetsTable();
    // A working copy that is no longer a whole stock table never replaces
    // the stock; the one read that checks it gives the bytes written.
    QByteArray bytes;
    if (const QString why = StockDamage(work, scraps, &bytes); !why.isEmpty())
        throw Error(why + QStringLiteral("\rФайл \"%1\" оставлен без изменений.")
                              .arg(QDir::toNativeSeparators(resolvePath(live))));
    // The longer file that opened short is kept before it is replaced.
    if (!state.notice.isEmpty() && TableStore::stampOf(resolvePath(live)) == state.live)
        copyFileAtomically(resolvePath(live), ShortenedCopyOf(live));
    const QString target = resolvePath(live);
    QList<JournalFile> files{{target, bytes}};
    files += with;
    SaveFilesTogether(m_paths->SaveJournal(), files);
    // The rows are in hand: a store of the table need not read them back.
    TableStore::replaced(target, bytes);
    state.notice.clear();
    state.live = TableStore::stampOf(resolvePath(live));
    (scraps ? ScrapsModified : SheetsModified) = false;
}

void TModule::SaveSheets(const QList<JournalFile> &with) { saveStock(false, with); }

void TModule::SaveScraps(const QList<JournalFile> &with) { saveStock(true, with); }
