/*
 * TMemData keeps a table in memory behind the DataSet interface. Records live in m_recs as Rec
 * values, each a stable id plus one stored value per column of m_cols, and DataSet reaches them
 * through the Internal methods. An optional sort field keeps m_recs ordered on insert and update,
 * and each TMemIndex keeps its own list of positions, rebuilt only after it is marked dirty.
 * Locate and Lookup go through findRow, which uses a binary search on the sort field, an index, or
 * a scan. Stored data moves as a binary stream, also used by TMemPersistent, or as a delimited
 * CP1251 text file. Loads run inside LoadingScope, which holds the events back and keeps
 * auto-numbers.
 */
#include "memdata/memdata.h"

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/text.h"

#include <QFile>

#include <algorithm>

using namespace kv;

namespace {

const QString kUnsupportedType = QStringLiteral("Unsupported field type: %1");
const QString kCannotOpen = QStringLiteral("Не удалось открыть файл \"%1\"");
const QString kCannotWrite = QStringLiteral("Не удалось записать файл \"%1\"");
const QString kTextBreaks = QStringLiteral(
    "Значение поля '%1' содержит символ табуляции или перевода строки и не может быть записано в текстовый файл");

// DataSet field types map to store types one to one; any type not listed becomes Unknown.
MemFieldType memTypeOfFieldType(FieldType t)
{
    switch (t) {
    case FieldType::String: return MemFieldType::String;
    case FieldType::SmallInt: return MemFieldType::Smallint;
    case FieldType::Integer: return MemFieldType::Integer;
    case FieldType::Word: return MemFieldType::Word;
    case FieldType::AutoInc: return MemFieldType::AutoInc;
    case FieldType::LargeInt: return MemFieldType::Largeint;
    case FieldType::Boolean: return MemFieldType::Boolean;
    case FieldType::Float: return MemFieldType::Float;
    case FieldType::Currency: return MemFieldType::Currency;
    case FieldType::Date: return MemFieldType::Date;
    case FieldType::Time: return MemFieldType::Time;
    case FieldType::DateTime: return MemFieldType::DateTime;
    case FieldType::Memo: return MemFieldType::Memo;
    case FieldType::Blob: return MemFieldType::Blob;
    case FieldType::BCD: return MemFieldType::BCD;
    case FieldType::WideString: return MemFieldType::WideString;
    case FieldType::FmtMemo: return MemFieldType::FmtMemo;
    case FieldType::Graphic: return MemFieldType::Graphic;
    case FieldType::ParadoxOle: return MemFieldType::ParadoxOle;
    case FieldType::DBaseOle: return MemFieldType::DBaseOle;
    case FieldType::TypedBinary: return MemFieldType::TypedBinary;
    default: return MemFieldType::Unknown;
    }
}

// The inverse of memTypeOfFieldType, used when fields are added and when field definitions are
// reported.
FieldType fieldTypeOfMemType(MemFieldType t)
{
    switch (t) {
    case MemFieldType::String: return FieldType::String;
    case MemFieldType::WideString: return FieldType::WideString;
    case MemFieldType::Smallint: return FieldType::SmallInt;
    case MemFieldType::Integer: return FieldType::Integer;
    case MemFieldType::Word: return FieldType::Word;
    case MemFieldType::AutoInc: return FieldType::AutoInc;
    case MemFieldType::Largeint: return FieldType::LargeInt;
    case MemFieldType::Boolean: return FieldType::Boolean;
    case MemFieldType::Float: return FieldType::Float;
    case MemFieldType::Currency: return FieldType::Currency;
    case MemFieldType::BCD: return FieldType::BCD;
    case MemFieldType::Date: return FieldType::Date;
    case MemFieldType::Time: return FieldType::Time;
    case MemFieldType::DateTime: return FieldType::DateTime;
    case MemFieldType::Memo: return FieldType::Memo;
    case MemFieldType::FmtMemo: return FieldType::FmtMemo;
    case MemFieldType::Blob: return FieldType::Blob;
    case MemFieldType::Graphic: return FieldType::Graphic;
    case MemFieldType::ParadoxOle: return FieldType::ParadoxOle;
    case MemFieldType::DBaseOle: return FieldType::DBaseOle;
    case MemFieldType::TypedBinary: return FieldType::TypedBinary;
    default: return FieldType::Unknown;
    }
}

// Splits a line by the delimiter: a trailing delimiter adds no empty piece,
// two in a row give an empty one.
QStringList splitLine(const QString &line, QChar delimiter)
{
    QStringList pieces;
    QString rest = line;
    // For example, "a;;b;" gives "a", "", "b", and an empty line gives no pieces at all.
    while (!rest.isEmpty()) {
        const qsizetype at = rest.indexOf(delimiter);
        if (at < 0) {
            pieces << rest;
            break;
        }
        pieces << rest.left(at);
        rest = rest.mid(at + 1);
    }
    return pieces;
}

// An invalid key matches only an invalid stored value. A partial key on a string column compares
// just the first key-length characters, so stored "Shelf" matches key "sh" case-insensitively. Any
// other key must compare equal in full.
bool matches(MemFieldType t, const QVariant &stored, const QVariant &key, LocateOptions o)
{
    if (!key.isValid()) return !stored.isValid();
    if (!stored.isValid()) return false;
    if (memTypeIsString(t) && o.partialKey) {
        const QString s = stored.toString(), k = key.toString();
        return s.size() >= k.size() && memCompareText(s.left(k.size()), k, o.caseInsensitive) == 0;
    }
    return memCompareValues(t, stored, key, o.caseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------- loading

// Marks the table as loading for a scope: the events that a load must not fire
// are held back, and a read-only table takes the records all the same
// (InternalLoading).
class TMemData::LoadingScope
{
public:
    // The old m_loading value is saved so that nested scopes restore it rather than clear it. The
    // destructor body puts it back before m_hold is destroyed and releases the listed events.
    explicit LoadingScope(TMemData &ds)
        : m_ds(ds), m_wasLoading(ds.m_loading),
          m_hold(ds, DataSetEvent::AfterCancel | DataSetEvent::AfterClose | DataSetEvent::AfterInsert |
                         DataSetEvent::AfterOpen | DataSetEvent::AfterPost | DataSetEvent::BeforeClose |
                         DataSetEvent::BeforeInsert | DataSetEvent::BeforeOpen | DataSetEvent::BeforePost |
                         DataSetEvent::OnNewRecord)
    {
        ds.m_loading = true;
    }
    ~LoadingScope() { m_ds.m_loading = m_wasLoading; }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    TMemData &m_ds;
    bool m_wasLoading;
    EventHold m_hold;
};

// ---------------------------------------------------------------- TMemData

TMemData::TMemData(QObject *parent)
    : DataSet(parent), m_indexes(this), m_persistent(this)
{
    // A hidden integer column that columnsOfFields marks as auto-numbered by its name.
    // InternalOpen records its position as m_recIdCol.
    Field *recId = AddField(QStringLiteral("RecId"), FieldType::Integer, 0, FieldKind::InternalCalc);
    recId->SetVisible(false);
}

TMemData::~TMemData()
{
    // Any exception from Close is swallowed here.
    try {
        Close();
    } catch (...) {
        // A handler that fails while the table goes away changes nothing.
    }
}

Field *TMemData::AddMemField(const QString &name, MemFieldType type, int size, FieldKind kind)
{
    return AddField(name, fieldTypeOfMemType(type), size, kind);
}

MemFieldType TMemData::MemFieldTypeOf(const Field *f) const
{
    return memTypeOfFieldType(f->DataType());
}

// Only stored fields become columns. A column is auto-numbered if it is named RecId in any letter
// case, or if its type is an auto-numbered type.
std::vector<TMemData::Column> TMemData::columnsOfFields() const
{
    std::vector<Column> cols;
    for (Field *f : FieldList()) {
        if (!f->IsStored()) continue;
        Column c;
        c.name = f->FieldName();
        c.type = MemFieldTypeOf(f);
        c.size = f->Size();
        c.kind = f->Kind();
        c.autoNumbered = upperCase(c.name) == QLatin1String("RECID") || memTypeIsAutoNumbered(c.type);
        cols.push_back(c);
    }
    return cols;
}

// Returns the first column whose name sameText matches, or -1.
int TMemData::columnOf(const QString &name) const
{
    for (size_t i = 0; i < m_cols.size(); ++i)
        if (sameText(m_cols[i].name, name)) return int(i);
    return -1;
}

// Unknown columns (-1) and blob columns cannot be sorted, indexed or searched by key.
bool TMemData::columnSortable(int col) const
{
    return col >= 0 && !memTypeIsBlob(m_cols[size_t(col)].type);
}

// A filter counts only when Filtered is set and there is either a filter handler or non-empty
// filter text.
bool TMemData::filterInForce() const
{
    return Filtered() && (OnFilterRecord || !Filter().isEmpty());
}

QList<FieldDef> TMemData::InternalFieldDefs() const
{
    QList<FieldDef> defs;
    // Before the table opens, the columns come from the current fields. Decimals and required come
    // from a field of the same name when there is one.
    const std::vector<Column> cols = Active() ? m_cols : columnsOfFields();
    for (const Column &c : cols) {
        FieldDef d;
        d.name = c.name;
        d.type = fieldTypeOfMemType(c.type);
        d.size = c.size;
        if (const Field *f = FindField(c.name)) {
            d.decimals = f->Decimals();
            d.required = f->Required();
        }
        defs << d;
    }
    return defs;
}

int TMemData::InternalColumnCount() const
{
    return int(Active() ? m_cols.size() : columnsOfFields().size());
}

void TMemData::InternalOpen()
{
    // Unsupported types are refused before any state changes.
    for (Field *f : FieldList())
        if (!memTypeSupported(MemFieldTypeOf(f)))
            throw Error(kUnsupportedType.arg(f->FieldName()));
    m_cols = columnsOfFields();
    m_recs.clear();
    m_idCounter = 0;
    invalidateIds();
    m_recIdCol = columnOf(QStringLiteral("RecId"));
    resolveSortField();
    markIndexesDirty();
    // Stored data is read here only when the persistent option is active and neither a stream load
    // nor the persistent object is already loading. Without those flags, LoadFromStream's own Open
    // would read the stored data a second time.
    if (m_persistent.Option() == poActive && !m_streamLoading && !m_persistent.m_loading
        && !m_persistent.Data().isEmpty()) {
        // Stored data of the component: read straight into the store while
        // the DataSet opens, before AfterOpen.
        m_persistent.m_loading = true;
        try {
            std::vector<int> cols;
            const QVector<MemStreamField> fields = streamFields(&cols);
            const MemStoredData data = readMemStoredData(m_persistent.Data(), fields);
            const bool was = m_loading;
            // While loading, autoNumber keeps the stored numbers. sortRecords runs after m_loading
            // is restored, because it returns early while loading.
            m_loading = true;
            fillFromStored(data, cols);
            m_loading = was;
            sortRecords();
        } catch (...) {
            // A failed read leaves the table open but empty, with the flag cleared.
            m_persistent.m_loading = false;
            m_recs.clear();
            throw;
        }
        m_persistent.m_loading = false;
    }
}

// Counters start from zero again, so numbering restarts at 1 on the next open. The sort column
// stays -1 until the next open resolves it.
void TMemData::InternalClose()
{
    m_recs.clear();
    m_recs.shrink_to_fit();
    m_idCounter = 0;
    invalidateIds();
    m_sortCol = -1;
    for (Column &c : m_cols) c.counter = 0;
    markIndexesDirty();
}

qint64 TMemData::InternalRecordId(int pos) const
{
    return m_recs.at(size_t(pos)).id;
}

int TMemData::InternalFindId(qint64 id) const
{
    // The id-to-position hash is rebuilt lazily after invalidateIds. Any change that shifts
    // positions must call invalidateIds. An unknown id gives -1.
    if (!m_idIndexValid) {
        m_idIndex.clear();
        m_idIndex.reserve(qsizetype(m_recs.size()));
        for (size_t i = 0; i < m_recs.size(); ++i) m_idIndex.insert(m_recs[i].id, int(i));
        m_idIndexValid = true;
    }
    return m_idIndex.value(id, -1);
}

QVariant TMemData::toStored(int col, const QVariant &v) const
{
    const Column &c = m_cols[size_t(col)];
    // Blob columns store nothing for an empty value. Memo-like columns keep text, decoding bytes
    // from CP1251; other blobs keep bytes, encoding text to CP1251. Every other type goes through
    // memToStored with the column size, and findRow and GetRecNoByFieldValue catch an Error from
    // it.
    if (memTypeIsBlob(c.type)) {
        if (!v.isValid() || v.isNull()) return QVariant();
        if (memTypeIsMemoLike(c.type)) {
            const QString s = v.typeId() == QMetaType::QByteArray ? fromCp1251(v.toByteArray())
                                                                  : v.toString();
            return s.isEmpty() ? QVariant() : QVariant(s);
        }
        const QByteArray b = v.typeId() == QMetaType::QString ? toCp1251(v.toString())
                                                              : v.toByteArray();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    return memToStored(c.type, c.size, v);
}

QVariant TMemData::fromStored(int col, const QVariant &v) const
{
    return memFromStored(m_cols[size_t(col)].type, v);
}

void TMemData::InternalReadRecord(int pos, QVariantList &values) const
{
    const Rec &r = m_recs.at(size_t(pos));
    values.resize(qsizetype(m_cols.size()));
    for (size_t c = 0; c < m_cols.size(); ++c) values[qsizetype(c)] = fromStored(int(c), r.values[qsizetype(c)]);
}

void TMemData::InternalInitRecord(QVariantList &values) const
{
    values = QVariantList(qsizetype(m_cols.size()));
    // Shows the RecId that autoNumber will give, counter plus 1, before the record is posted.
    if (m_recIdCol >= 0) values[m_recIdCol] = int(m_cols[size_t(m_recIdCol)].counter + 1);
}

void TMemData::autoNumber(Rec &r)
{
    // For example, with a counter at 5: a value of 9 raises the counter to 9 and stays. A value of
    // 3, or an empty value, outside a load is replaced by 6. While loading, a value of 3 is kept
    // as it is and the counter stays at 5. An empty value while loading still gets 6.
    for (size_t c = 0; c < m_cols.size(); ++c) {
        Column &col = m_cols[c];
        if (!col.autoNumbered) continue;
        QVariant &v = r.values[qsizetype(c)];
        if (v.isValid() && v.toLongLong() > col.counter) {
            col.counter = v.toLongLong();
        } else if (!(m_loading && v.isValid())) {
            ++col.counter;
            v = col.type == MemFieldType::Largeint ? QVariant(qlonglong(col.counter))
                                                   : QVariant(int(col.counter));
        }
    }
}

int TMemData::compareRecs(const Rec &a, const Rec &b) const
{
    // Requires m_sortCol >= 0. Equal sort values fall back to RecId, and soDesc reverses the whole
    // result, the tie-break included.
    const Column &c = m_cols[size_t(m_sortCol)];
    int r = memCompareValues(c.type, a.values[m_sortCol], b.values[m_sortCol],
                             m_sortOptions.testFlag(soCaseInsensitive));
    if (r == 0 && m_recIdCol >= 0)
        r = memCompareValues(MemFieldType::Largeint, a.values[m_recIdCol], b.values[m_recIdCol], false);
    return m_sortOptions.testFlag(soDesc) ? -r : r;
}

int TMemData::sortedPosition(const Rec &r, int exclude) const
{
    // Lower bound among the records, leaving out `exclude`.
    int lo = 0, hi = int(m_recs.size()) - (exclude >= 0 ? 1 : 0);
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int real = exclude >= 0 && mid >= exclude ? mid + 1 : mid;
        if (compareRecs(m_recs[size_t(real)], r) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Finds the first position in lo..hi whose value in col is not below key, with the comparison
// turned for soDesc. It assumes the records are ordered by col, which holds only for the sort
// column.
int TMemData::lowerBound(int col, const QVariant &key, int lo, int hi, bool caseInsensitive) const
{
    const MemFieldType t = m_cols[size_t(col)].type;
    const bool desc = m_sortOptions.testFlag(soDesc);
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        int c = memCompareValues(t, m_recs[size_t(mid)].values[col], key, caseInsensitive);
        if (desc) c = -c;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

qint64 TMemData::InternalInsert(int insertBefore, const QVariantList &values)
{
    Rec r;
    r.values.resize(qsizetype(m_cols.size()));
    for (size_t c = 0; c < m_cols.size(); ++c)
        r.values[qsizetype(c)] = c < size_t(values.size()) ? toStored(int(c), values[qsizetype(c)]) : QVariant();
    r.id = ++m_idCounter;
    autoNumber(r);
    int pos;
    // Outside a load, a sorted table places the record by value. Otherwise insertBefore is used,
    // and a negative or past-the-end insertBefore appends.
    if (m_sortCol >= 0 && !m_loading) pos = sortedPosition(r, -1);
    else pos = insertBefore < 0 || insertBefore > int(m_recs.size()) ? int(m_recs.size()) : insertBefore;
    m_recs.insert(m_recs.begin() + pos, std::move(r));
    // Appending shifts no other record, so the id hash can take the new entry. Any other insert
    // moves positions and drops the hash.
    if (pos == int(m_recs.size()) - 1 && m_idIndexValid) m_idIndex.insert(m_recs.back().id, pos);
    else invalidateIds();
    markIndexesDirty();
    return m_recs[size_t(pos)].id;
}

void TMemData::InternalUpdate(int pos, const QVariantList &values)
{
    Rec &r = m_recs.at(size_t(pos));
    // Only the columns given are changed; later columns keep their stored values.
    for (size_t c = 0; c < m_cols.size() && c < size_t(values.size()); ++c)
        r.values[qsizetype(c)] = toStored(int(c), values[qsizetype(c)]);
    bool outOfOrder = false;
    if (m_sortCol >= 0 && !m_loading && m_recs.size() > 1) {
        // The other records stay sorted, so comparing with the two neighbours is enough to tell
        // whether this record must move.
        outOfOrder = (pos > 0 && compareRecs(m_recs[size_t(pos - 1)], r) > 0)
                  || (pos + 1 < int(m_recs.size()) && compareRecs(r, m_recs[size_t(pos + 1)]) > 0);
    }
    if (outOfOrder) {
        // The record is taken out and put back at its lower bound. Every position may shift, so
        // the id hash and all indexes are dropped.
        Rec moved = std::move(r);
        m_recs.erase(m_recs.begin() + pos);
        const int to = sortedPosition(moved, -1);
        m_recs.insert(m_recs.begin() + to, std::move(moved));
        invalidateIds();
        markIndexesDirty();
    } else {
        // The record kept its position, so each index only checks its own order around it.
        for (int i = 0; i < m_indexes.Count(); ++i) m_indexes.Items(i)->recordEdited(pos);
    }
}

void TMemData::InternalDelete(int pos)
{
    // The indexes are told before the erase, while pos still names the deleted record.
    for (int i = 0; i < m_indexes.Count(); ++i) m_indexes.Items(i)->recordDeleted(pos);
    m_recs.erase(m_recs.begin() + pos);
    invalidateIds();
}


void TMemData::markIndexesDirty()
{
    for (int i = 0; i < m_indexes.Count(); ++i) m_indexes.Items(i)->m_dirty = true;
}

// ---------------------------------------------------------------- sorting

void TMemData::resolveSortField()
{
    // Column positions are known only once the table is open or m_cols is filled. A name that is
    // unknown or a blob column leaves the table unsorted.
    const int col = Active() || !m_cols.empty() ? columnOf(m_sortedField) : -1;
    m_sortCol = columnSortable(col) ? col : -1;
}

void TMemData::sortRecords()
{
    // A stable sort, skipped while loading; every load sorts again once the loading flag is
    // cleared.
    if (m_sortCol < 0 || m_loading) return;
    std::stable_sort(m_recs.begin(), m_recs.end(),
                     [this](const Rec &a, const Rec &b) { return compareRecs(a, b) < 0; });
    invalidateIds();
    markIndexesDirty();
}

void TMemData::SetSortedField(const QString &name)
{
    // The same name is resolved again, since the column behind it may have changed since the last
    // open.
    if (name == m_sortedField) {
        if (Active()) resolveSortField();
        return;
    }
    m_sortedField = name;
    if (!Active()) return;
    resolveSortField();
    sortRecords();
    BackendChanged();
}

void TMemData::SetSortOptions(TMemSortOptions options)
{
    if (options == m_sortOptions) return;
    m_sortOptions = options;
    if (!Active()) return;
    resolveSortField();
    sortRecords();
    BackendChanged();
}

// ---------------------------------------------------------------- search

bool TMemData::keyColumns(const QString &keyFields, std::vector<int> *cols) const
{
    // Key names are split on ';' with empty pieces dropped. An unknown name throws with the whole
    // key string. The result is false when there is no name or any column is unknown or a blob,
    // and the callers then use the DataSet versions.
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &n : names) {
        if (!FindField(n.trimmed())) throw Error(fieldNotFoundMessage(keyFields));
    }
    cols->clear();
    bool ok = !names.isEmpty();
    for (const QString &n : names) {
        const int col = columnOf(n.trimmed());
        if (!columnSortable(col)) ok = false;
        cols->push_back(col);
    }
    return ok;
}

int TMemData::findRow(const std::vector<int> &keyCols, const QVariantList &rawKeys,
                      LocateOptions options) const
{
    // Returns a record position, or a view row when a filter is in force, and -1 when no row
    // matches. A key that cannot be converted matches nothing.
    if (m_recs.empty() || rawKeys.size() < qsizetype(keyCols.size())) return -1;
    QVariantList keys;
    try {
        for (size_t i = 0; i < keyCols.size(); ++i) keys << toStored(keyCols[i], rawKeys[qsizetype(i)]);
    } catch (const Error &) {
        return -1;     // a key the field cannot hold matches no record
    }
    const bool filtered = filterInForce();
    const int n = int(m_recs.size());

    // Fast path: one key on the sort field or an indexed field.
    if (keyCols.size() == 1 && !filtered
        && (options.caseInsensitive == m_sortOptions.testFlag(soCaseInsensitive)
            || !memTypeIsString(m_cols[size_t(keyCols[0])].type))) {
        const int col = keyCols[0];
        const MemFieldType t = m_cols[size_t(col)].type;
        const bool partial = options.partialKey && memTypeIsString(t);
        // The binary search on the sort column serves exact keys, and partial keys only when
        // searched case-insensitively in ascending order.
        if (col == m_sortCol && (!partial || (options.caseInsensitive && !m_sortOptions.testFlag(soDesc)))) {
            const int p = lowerBound(col, keys[0], 0, n, options.caseInsensitive);
            return p < n && matches(t, m_recs[size_t(p)].values[col], keys[0], options) ? p : -1;
        }
        if (!partial) {
            for (int i = 0; i < m_indexes.Count(); ++i) {
                TMemIndex *ix = m_indexes.Items(i);
                if (ix->column() != col) continue;
                const int p = const_cast<TMemIndex *>(ix)->find(keys[0]);
                // An index answer is final when it found the key or is clean. A dirty index that
                // could not rebuild, having no column, moves on to the next index or to the scan.
                if (p >= 0 || !ix->m_dirty) return p;
            }
        }
    }

    auto rowMatches = [&](const QVector<QVariant> &values) {
        for (size_t i = 0; i < keyCols.size(); ++i)
            if (!matches(m_cols[size_t(keyCols[i])].type, values[keyCols[i]], keys[qsizetype(i)], options))
                return false;
        return true;
    };
    if (!filtered) {
        for (int p = 0; p < n; ++p)
            if (rowMatches(m_recs[size_t(p)].values)) return p;
        return -1;
    }
    // Through the filter: the rows the DataSet shows, less a row being inserted.
    const int rows = ViewRowCount();
    const int newRow = State() == DataSetState::Insert ? ViewCurrentRow() : -1;
    QVector<QVariant> values(qsizetype(m_cols.size()));
    for (int row = 0; row < rows; ++row) {
        if (row == newRow) continue;
        for (int col : keyCols) {
            const Field *f = FindField(m_cols[size_t(col)].name);
            try {
                values[col] = toStored(col, ViewValue(row, f->Index()));
            } catch (const Error &) {
                values[col] = QVariant();
            }
        }
        if (rowMatches(values)) return row;
    }
    return -1;
}

static QVariantList keyList(const QVariant &keyValues, int count)
{
    // A list is spread into separate keys when there are several key columns, or when it has one
    // element and there is one column. Otherwise the value, a list included, is a single key.
    if (count > 1 && keyValues.typeId() == QMetaType::QVariantList) return keyValues.toList();
    if (keyValues.typeId() == QMetaType::QVariantList && keyValues.toList().size() == 1 && count == 1)
        return keyValues.toList();
    return QVariantList{keyValues};
}

bool TMemData::Locate(const QString &keyFields, const QVariant &keyValues, LocateOptions options)
{
    std::vector<int> cols;
    // An inactive table, or keys the store cannot search, go to the generic DataSet search.
    if (!Active() || !keyColumns(keyFields, &cols)) return DataSet::Locate(keyFields, keyValues, options);
    if (m_recs.empty()) return false;
    CheckBrowseMode();
    const int row = findRow(cols, keyList(keyValues, int(cols.size())), options);
    if (row < 0) return false;
    // A row becomes the one-based RecNo. When the table is already on that row, the current record
    // is only shown again.
    if (RecNo() != row + 1) SetRecNo(row + 1);
    else RedisplayCurrent();
    return true;
}

QVariant TMemData::Lookup(const QString &keyFields, const QVariant &keyValues,
                          const QString &resultFields)
{
    Field *result = FindField(resultFields.trimmed());
    if (!result) throw Error(fieldNotFoundMessage(resultFields));
    std::vector<int> cols;
    if (!keyColumns(keyFields, &cols)) return DataSet::Lookup(keyFields, keyValues, resultFields);
    // When no row matches or there are no records, the result is an empty string for a string
    // result field and false for any other.
    const QVariant preset = isStringType(result->DataType()) ? QVariant(QString()) : QVariant(false);
    if (!Active() || m_recs.empty()) return preset;
    const int row = findRow(cols, keyList(keyValues, int(cols.size())), {});
    if (row < 0) return preset;
    const int col = columnOf(result->FieldName());
    if (filterInForce()) return ViewValue(row, result->Index());
    if (col >= 0) return fromStored(col, m_recs[size_t(row)].values[col]);
    // A calculated or lookup result: the row as shown, past a row being inserted.
    const int newRow = State() == DataSetState::Insert ? ViewCurrentRow() : -1;
    // findRow counted records, while the view also counts the row under insertion, so rows at or
    // past it move down by one.
    return ViewValue(newRow >= 0 && row >= newRow ? row + 1 : row, result->Index());
}

int TMemData::GetRecNoByFieldValue(const QVariant &value, const QString &fieldName) const
{
    // Returns the one-based position of the first record equal to value under the table's case
    // option, scanning every record. It returns -1 when the table is inactive, the column cannot
    // be sorted, the value will not convert, or nothing matches.
    if (!Active()) return -1;
    const int col = columnOf(fieldName);
    if (!columnSortable(col)) return -1;
    QVariant key;
    try {
        key = toStored(col, value);
    } catch (const Error &) {
        return -1;
    }
    const MemFieldType t = m_cols[size_t(col)].type;
    const bool ci = m_sortOptions.testFlag(soCaseInsensitive);
    for (size_t p = 0; p < m_recs.size(); ++p)
        if (memCompareValues(t, m_recs[p].values[col], key, ci) == 0) return int(p) + 1;
    return -1;
}

// ---------------------------------------------------------------- stored data

QVector<MemStreamField> TMemData::streamFields(std::vector<int> *cols) const
{
    // Only data columns are streamed, RecId excluded. cols receives the column index of each
    // stream field in the same order.
    QVector<MemStreamField> fields;
    cols->clear();
    for (size_t c = 0; c < m_cols.size(); ++c) {
        if (int(c) == m_recIdCol || m_cols[c].kind != FieldKind::Data) continue;
        fields.append({m_cols[c].name, m_cols[c].type, m_cols[c].size});
        cols->push_back(int(c));
    }
    return fields;
}

void TMemData::fillFromStored(const MemStoredData &data, const std::vector<int> &cols)
{
    int number = 0;
    for (const QVector<QVariant> &row : data.rows) {
        Rec r;
        r.values.resize(qsizetype(m_cols.size()));
        for (size_t i = 0; i < cols.size(); ++i) r.values[cols[i]] = row[qsizetype(i)];
        // RecId is not stored, so loaded records are numbered 1, 2, 3 in stream order. The callers
        // set m_loading, so autoNumber keeps the stored numbers of other auto-numbered columns.
        if (m_recIdCol >= 0) r.values[m_recIdCol] = ++number;
        r.id = ++m_idCounter;
        autoNumber(r);
        m_recs.push_back(std::move(r));
    }
    invalidateIds();
    markIndexesDirty();
}

void TMemData::LoadFromStream(const QByteArray &bytes)
{
    // An inactive table takes its columns from its fields first, so that the stream fields match
    // those Open will build.
    if (!Active()) m_cols = columnsOfFields();
    std::vector<int> cols;
    const QVector<MemStreamField> fields = streamFields(&cols);
    // Read everything first: a broken stream leaves the table as it was.
    const MemStoredData data = readMemStoredData(bytes, fields);
    {
        ControlsLock lock(*this);
        {
            LoadingScope loading(*this);
            const bool wasStream = m_streamLoading;
            m_streamLoading = true;
            try {
                if (Active()) Close();
                Open();
            } catch (...) {
                m_streamLoading = wasStream;
                throw;
            }
            m_streamLoading = wasStream;
            // Open rebuilt m_cols, so the column indexes are taken again before filling.
            streamFields(&cols);
            fillFromStored(data, cols);
        }
        // Sorting waits until LoadingScope has ended, since sortRecords does nothing while
        // loading.
        sortRecords();
        BackendChanged();
        First();
    }
}

QByteArray TMemData::SaveToStream() const
{
    std::vector<int> cols;
    // Records are written in their present order, which is sorted when a sort field is set.
    const QVector<MemStreamField> fields = streamFields(&cols);
    QVector<QVector<QVariant>> rows;
    rows.reserve(qsizetype(m_recs.size()));
    for (const Rec &r : m_recs) {
        QVector<QVariant> row;
        for (int c : cols) row << r.values[c];
        rows << row;
    }
    return writeMemStoredData(fields, rows);
}

void TMemData::Loaded()
{
    // With the load option, stored data is read once the component has loaded, and only into an
    // open table.
    if (m_persistent.Option() == poLoad && Active()) m_persistent.LoadData();
}

// ---------------------------------------------------------------- text files

void TMemData::SaveToTextFile(const QString &fileName)
{
    if (!Active()) return;
    QList<Field *> columns;
    // Blob and non-data fields are left out. The first line holds the field names joined by the
    // delimiter.
    for (Field *f : FieldList())
        if (f->Kind() == FieldKind::Data && !memTypeIsBlob(MemFieldTypeOf(f))) columns << f;

    QStringList names;
    for (Field *f : std::as_const(columns)) names << f->FieldName();
    QStringList lines{names.join(m_delimiter)};
    QString badField;
    {
        CheckBrowseMode();
        ControlsLock lock(*this);
        const Bookmark mark = GetBookmark();
        try {
            First();
            while (!Eof() && badField.isEmpty()) {
                QStringList texts;
                for (Field *f : std::as_const(columns)) {
                    const QString t = f->Text();
                    // A text holding the delimiter, CR or LF would break the line layout. It stops
                    // the walk, and the error is thrown only after the bookmark is restored and
                    // before any file is written.
                    if (t.contains(m_delimiter) || t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n'))) {
                        badField = f->FieldName();
                        break;
                    }
                    texts << t;
                }
                lines << texts.join(m_delimiter);
                Next();
            }
        } catch (...) {
            if (!mark.isNull() && BookmarkValid(mark)) GotoBookmark(mark);
            throw;
        }
        if (!mark.isNull() && BookmarkValid(mark)) GotoBookmark(mark);
    }
    if (!badField.isEmpty()) throw Error(kTextBreaks.arg(badField));

    QByteArray out;
    // Every line, the last included, ends in CR LF and is encoded as CP1251.
    for (const QString &l : std::as_const(lines)) out += toCp1251(l) + "\r\n";
    // The one save road: the old file stays whole on a failure, which says why.
    QString reason;
    if (!kv::SaveFileAtomically(fileName, out, &reason)) throw Error(kCannotWrite.arg(fileName) + QLatin1Char('\r') + reason);
}

void TMemData::LoadFromTextFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw Error(kCannotOpen.arg(fileName));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw Error(kCannotOpen.arg(fileName));
    // Splitting on LF leaves an empty last piece after a final line break, which is dropped. The
    // CR left at the end of each line is chopped. An empty file leaves the table untouched.
    QStringList lines = fromCp1251(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();   // after the last line break
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (lines.isEmpty()) return;

    ControlsLock lock(*this);
    std::exception_ptr failure;
    {
        LoadingScope loading(*this);
        if (Active()) Close();
        Open();
        QList<Field *> map;
        for (const QString &name : splitLine(lines.first(), m_delimiter)) {
            Field *f = FindField(name);
            // Header names that are unknown, not data fields, or blob fields map to null, and
            // their pieces are skipped.
            if (f && (f->Kind() != FieldKind::Data || memTypeIsBlob(MemFieldTypeOf(f)))) f = nullptr;
            map << f;
        }
        try {
            for (qsizetype i = 1; i < lines.size(); ++i) {
                Append();
                const QStringList pieces = splitLine(lines[i], m_delimiter);
                for (qsizetype k = 0; k < pieces.size() && k < map.size(); ++k) {
                    // An empty piece leaves the field empty.
                    if (pieces[k].isEmpty() || !map[k]) continue;
                    try {
                        map[k]->SetText(pieces[k]);
                    } catch (...) {
                        map[k] = nullptr;
                        throw;
                    }
                }
                Post();
            }
        } catch (...) {
            // The failure is kept so the load can finish. The pending record is cancelled, the
            // records posted before it stay, and the error is thrown again after the table is
            // sorted and moved to its first row.
            failure = std::current_exception();
            if (State() == DataSetState::Insert || State() == DataSetState::Edit) Cancel();
        }
    }
    sortRecords();
    BackendChanged();
    First();
    if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<TMemBlobStream> TMemData::CreateBlobStream(Field *field, QIODevice::OpenMode mode)
{
    return std::make_unique<TMemBlobStream>(field, mode);
}

// ---------------------------------------------------------------- indexes

Field *TMemIndex::GetField() const
{
    const int col = column();
    // The field behind the resolved column, or null when the index has no usable column.
    return col >= 0 ? m_owner->FindField(m_owner->m_cols[size_t(col)].name) : nullptr;
}

void TMemIndex::SetFieldName(const QString &name)
{
    // Names are compared with sameText. A known field gives its own spelling. An unknown name is
    // kept only while the table is closed, and is ignored while it is open.
    if (sameText(name, m_fieldName)) return;
    if (const Field *f = m_owner->FindField(name)) {
        m_fieldName = f->FieldName();
        m_dirty = true;
    } else if (!m_owner->Active()) {
        m_fieldName = name;     // bound when the table opens
        m_dirty = true;
    }
}

void TMemIndex::SetSortOptions(TMemSortOptions options)
{
    if (options == m_options) return;
    m_options = options;
    m_dirty = true;
}

int TMemIndex::column() const
{
    // -1 while closed, for an unknown name, or for a blob column.
    if (!m_owner->Active()) return -1;
    const int col = m_owner->columnOf(m_fieldName);
    return m_owner->columnSortable(col) ? col : -1;
}

void TMemIndex::rebuild()
{
    const int col = column();
    m_positions.clear();
    if (col < 0) return;      // no field: stays unbuilt
    const auto &recs = m_owner->m_recs;
    m_positions.resize(recs.size());
    // Positions are sorted by value under the table's sort options. The stable sort keeps equal
    // values in table order, the order recordEdited checks. m_builtWith records the options, so
    // find rebuilds when they change.
    for (size_t i = 0; i < recs.size(); ++i) m_positions[i] = int(i);
    const MemFieldType t = m_owner->m_cols[size_t(col)].type;
    const TMemSortOptions o = m_owner->SortOptions();
    const bool ci = o.testFlag(soCaseInsensitive), desc = o.testFlag(soDesc);
    std::stable_sort(m_positions.begin(), m_positions.end(), [&](int a, int b) {
        const int c = memCompareValues(t, recs[size_t(a)].values[col], recs[size_t(b)].values[col], ci);
        return (desc ? -c : c) < 0;
    });
    m_builtWith = o;
    m_dirty = false;
}

int TMemIndex::find(const QVariant &key)
{
    // Rebuilds when dirty or when the table's options changed. An index still dirty afterwards has
    // no column and finds nothing.
    if (m_dirty || m_builtWith != m_owner->SortOptions()) rebuild();
    const int col = column();
    if (m_dirty || col < 0) return -1;
    const auto &recs = m_owner->m_recs;
    const MemFieldType t = m_owner->m_cols[size_t(col)].type;
    const bool ci = m_builtWith.testFlag(soCaseInsensitive), desc = m_builtWith.testFlag(soDesc);
    auto cmp = [&](int pos) {
        const int c = memCompareValues(t, recs[size_t(pos)].values[col], key, ci);
        return desc ? -c : c;
    };
    // Returns the table position of the first index entry equal to key, or -1.
    size_t lo = 0, hi = m_positions.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (cmp(m_positions[mid]) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo < m_positions.size() && cmp(m_positions[lo]) == 0 ? m_positions[lo] : -1;
}

void TMemIndex::recordDeleted(int pos)
{
    if (m_dirty) return;
    // For example, positions 3, 0, 2, 1 with position 2 deleted become 3, 0, 1 and then 2, 0, 1.
    m_positions.erase(std::remove(m_positions.begin(), m_positions.end(), pos), m_positions.end());
    for (int &p : m_positions)
        if (p > pos) --p;
}

void TMemIndex::recordEdited(int pos)
{
    if (m_dirty) return;
    const int col = column();
    if (col < 0) { m_dirty = true; return; }
    const auto it = std::find(m_positions.begin(), m_positions.end(), pos);
    if (it == m_positions.end()) { m_dirty = true; return; }
    const auto &recs = m_owner->m_recs;
    const MemFieldType t = m_owner->m_cols[size_t(col)].type;
    const bool ci = m_builtWith.testFlag(soCaseInsensitive), desc = m_builtWith.testFlag(soDesc);
    // Order of the index itself: value, then table position.
    auto before = [&](int a, int b) {
        int c = memCompareValues(t, recs[size_t(a)].values[col], recs[size_t(b)].values[col], ci);
        if (desc) c = -c;
        return c < 0 || (c == 0 && a < b);
    };
    const size_t k = size_t(it - m_positions.begin());
    // If the edited record no longer sits between its index neighbours, the index is marked dirty
    // and rebuilt on the next find.
    if ((k > 0 && !before(m_positions[k - 1], pos))
        || (k + 1 < m_positions.size() && !before(pos, m_positions[k + 1])))
        m_dirty = true;
}

TMemIndex *TMemIndexes::Add()
{
    // The collection owns each index. The pointer returned stays valid until Delete removes that
    // index or the collection is destroyed.
    m_items.push_back(std::make_unique<TMemIndex>(m_owner));
    return m_items.back().get();
}

void TMemIndexes::Delete(int i)
{
    m_items.erase(m_items.begin() + i);
}

// ---------------------------------------------------------------- persistent

void TMemPersistent::Assign(const TMemPersistent &other)
{
    // Copies only the option and the data; the owner stays as it was.
    m_option = other.m_option;
    m_data = other.m_data;
}

void TMemPersistent::LoadData()
{
    // Does nothing without data or while already loading. The flag also stops InternalOpen from
    // reading the same data during LoadFromStream's Open.
    if (m_data.isEmpty() || m_loading) return;
    m_loading = true;
    try {
        m_owner->LoadFromStream(m_data);
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
}

void TMemPersistent::SaveData()
{
    // Keeps a snapshot of the current records in the owner's stream form.
    m_data = m_owner->SaveToStream();
}
