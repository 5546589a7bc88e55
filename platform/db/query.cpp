/*
 * Runs SQL text on one process-wide in-memory SQLite connection. Each table path named in the
 * statement becomes a temporary virtual table of the kvdbf module, backed by a TableStore.
 * Query::run rewrites the paths to generated table names, prepares the statement, binds positional
 * and named parameters, and steps it. It either collects every row with column definitions or only
 * counts changes. The virtual table scans the store in row order, or through a per-column hash
 * index for an equality constraint; that index is kept across statements until the store's
 * generation changes. Writes collect in a store batch opened in xBegin and committed in xSync or
 * xCommit, or dropped in xRollback.
 */
#include "platform/db/query.h"

#include "platform/db/sqlrewrite.h"
#include "platform/db/tablestore.h"
#include "platform/error.h"
#include "platform/text.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace kv {

namespace {

// ------------------------------------------------------------ value mapping

void resultValue(sqlite3_context *ctx, FieldType type, const QVariant &v)
{
    // Maps a store value to an SQLite result by the column's field type; an invalid or null value
    // becomes SQL NULL whatever the type.
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (type) {
    case FieldType::SmallInt: case FieldType::Integer: case FieldType::Word:
    case FieldType::AutoInc: case FieldType::LargeInt:
        // An integer-typed column holding a double is passed on as a double so a fraction is kept;
        // 2.5 stays 2.5 instead of becoming 2.
        if (v.metaType().id() == QMetaType::Double) sqlite3_result_double(ctx, v.toDouble());
        else sqlite3_result_int64(ctx, v.toLongLong());
        return;
    case FieldType::Float: case FieldType::Currency:
        sqlite3_result_double(ctx, v.toDouble());
        return;
    case FieldType::Boolean:
        sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
        return;
    case FieldType::Date: {
        // Dates go out as yyyy-MM-dd text, the same form bindValue gives QDate parameters, so
        // column and parameter meet in one form.
        const QByteArray b = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// Integers become qlonglong, reals double, text is read as UTF-8, blobs become QByteArray and NULL
// an invalid QVariant.
QVariant fromSqlite(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return QVariant();
    }
}

// Column declaration handed to SQLite for a store field; defFromDecl reads the same keywords back
// from result columns, and TEXT is left for it to treat as unknown.
QString declType(const DbfField &f)
{
    switch (toFieldDef(f).type) {
    case FieldType::String: return QStringLiteral("CHAR(%1) COLLATE KVCP1251").arg(f.length);
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Memo: return QStringLiteral("MEMO COLLATE KVCP1251");
    default: return QStringLiteral("TEXT");
    }
}

// Key of a value for the equality index of a column (a superset match; SQLite
// checks the constraint again).
QString indexKey(FieldType t, const QVariant &v, bool *ok)
{
    *ok = true;
    // Null never gets a key, so null rows are left out of an index and an = NULL probe has no key.
    if (!v.isValid() || v.isNull()) { *ok = false; return {}; }
    if (isNumericType(t)) {
        bool good = false;
        const double d = v.toDouble(&good);
        // Text is refused even when it parses as a number, so xFilter keeps a full scan and SQLite
        // decides; the shortest decimal form makes 5 and 5.0 share one key.
        if (!good || v.metaType().id() == QMetaType::QString) { *ok = false; return {}; }
        return formatShortest(d);
    }
    if (isStringType(t)) {
        // Only text probes a string column; upper-casing and dropping trailing blanks follow the
        // collation, which ignores case and trailing blanks.
        if (v.metaType().id() != QMetaType::QString) { *ok = false; return {}; }
        return upperCase(trimRight(v.toString()));
    }
    *ok = false;
    return {};
}

// ----------------------------------------------------------- the collation

// cp1251 order with letter case folded (Ё with Е), ties broken by the bytes;
// trailing blanks do not count. Works on the UTF-8 text directly: sorting
// and grouping call it very often.
struct CollationKeys
{
    // Per code point below 0x500 (Latin and Cyrillic): folded key and the
    // plain cp1251 byte.
    int folded[0x500];
    // Indexed by code point; code points from 0x500 up are converted on the fly in collateCp1251.
    int plain[0x500];
    CollationKeys()
    {
        for (int cp = 0; cp < 0x500; ++cp) {
            const QChar c(static_cast<char16_t>(cp));
            const QChar u = upperCase(QString(c)).at(0);
            plain[cp] = uchar(toCp1251Char(c));
            // Folded keys are the cp1251 byte of the upper-cased character times two, leaving odd
            // slots free; U+0401 takes the odd key (0xC5 << 1) | 1, so it sorts right after key
            // 0xC5 << 1 and before 0xC6 << 1.
            folded[cp] = u == QChar(0x0401) ? ((0xC5 << 1) | 1) : (int(uchar(toCp1251Char(u))) << 1);
        }
    }
};

const CollationKeys &collationKeys()
{
    // Built once, on first use, as a function-local static.
    static const CollationKeys k;
    return k;
}

// Next code point of UTF-8 text; p advances.
int nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    // Decodes by the lead byte alone: 0xF0 and up reads three continuation bytes, 0xE0 and up two,
    // other non-ASCII bytes one, never past end; bytes D0 90 give ((0xD0 & 0x1F) << 6) | 0x10 =
    // 0x410.
    const unsigned c = *p++;
    if (c < 0x80) return int(c);
    int n = c >= 0xF0 ? 3 : (c >= 0xE0 ? 2 : 1);
    unsigned cp = c & (0x3F >> n);
    while (n-- > 0 && p < end) cp = (cp << 6) | (*p++ & 0x3F);
    return int(cp);
}

// Only ' ' counts as a trailing blank, so 'AB  ' compares as 'AB'.
int trimmedLength(const unsigned char *p, int n)
{
    while (n > 0 && p[n - 1] == ' ') --n;
    return n;
}

// Pass 0 compares folded keys and pass 1 plain cp1251 bytes, so case only breaks ties: 'abc' and
// 'ABC' tie in pass 0 and 'ABC' sorts first in pass 1 since 0x41 is below 0x61, while 'abc' still
// sorts before 'ABD' in pass 0.
int collateCp1251(void *, int n1, const void *p1, int n2, const void *p2)
{
    const CollationKeys &k = collationKeys();
    const auto *a0 = static_cast<const unsigned char *>(p1);
    const auto *b0 = static_cast<const unsigned char *>(p2);
    const unsigned char *aEnd = a0 + trimmedLength(a0, n1);
    const unsigned char *bEnd = b0 + trimmedLength(b0, n2);
    auto keys = [&](int cp, bool folded) -> int {
        if (cp >= 0 && cp < 0x500) return folded ? k.folded[cp] : k.plain[cp];
        // Above 0xFFFF the code point becomes U+FFFD before conversion; folded keys here are
        // doubled without case folding.
        const int b = uchar(toCp1251Char(QChar(static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp))));
        return folded ? (b << 1) : b;
    };
    // Identical leading bytes compare equal either way: start where they part.
    const long la = aEnd - a0, lb = bEnd - b0;
    // Skipping an equal byte prefix is sound since identical bytes give identical keys in both
    // passes.
    long same = 0;
    while (same < la && same < lb && a0[same] == b0[same]) ++same;
    // Byte-equal after trimming, such as 'AB' and 'AB ', means equal.
    if (same == la && same == lb) return 0;
    while (same > 0 && ((same < la && (a0[same] & 0xC0) == 0x80) || (same < lb && (b0[same] & 0xC0) == 0x80))) --same;
    // The loop above backs out of a multi-byte character the prefix split, so decoding restarts on
    // a lead byte; two letters sharing lead byte D0 but differing in the second byte back up one
    // byte.
    a0 += same;
    b0 += same;
    for (int pass = 0; pass < 2; ++pass) {
        const bool folded = pass == 0;
        const unsigned char *a = a0, *b = b0;
        while (a < aEnd && b < bEnd) {
            const int x = keys(nextCodePoint(a, aEnd), folded), y = keys(nextCodePoint(b, bEnd), folded);
            if (x != y) return x < y ? -1 : 1;
        }
        // One string ran out with equal keys so far: the one with characters left sorts after.
        if ((a < aEnd) != (b < bEnd)) return a < aEnd ? 1 : -1;
    }
    return 0;
}

// ------------------------------------------------------- the virtual table

struct DbfVtab
{
    // Must stay the first member: vt() casts the address SQLite hands back to DbfVtab.
    sqlite3_vtab base;
    // Shared with TableStore::get, keeping the store alive while the virtual table exists.
    std::shared_ptr<TableStore> store;
    // Taken once at creation; SQLite's column numbers index into it, and value() gives a default
    // FieldDef for an out-of-range number.
    QList<FieldDef> defs;
    // This statement's own batch on the store is open (between xBegin and
    // xSync, xCommit or xRollback); a batch around it is not this one's.
    bool inStatement = false;
};

// Equality indexes per column of a store, valid for one generation of it.
// They outlive the statement: a job asks each of hundreds of materials for
// its rows of the same table, and each statement built the index anew.
struct StoreIndexes
{
    // Weak, so the cache keeps no store alive; lock() tells the live store from another one at a
    // reused address.
    std::weak_ptr<TableStore> store;
    quint64 gen = ~quint64(0);
    // Column number to a map from indexKey to the positions holding that key, ascending.
    std::unordered_map<int, QHash<QString, std::vector<int>>> columns;
};

// The indexes of a store; a store gone or changed takes fresh ones.
std::unordered_map<int, QHash<QString, std::vector<int>>> &indexesOf(const std::shared_ptr<TableStore> &store)
{
    // Keyed by raw store address, one map for the process.
    static std::unordered_map<const TableStore *, StoreIndexes> all;
    // Stores gone leave their indexes behind: dropped now and then.
    if (all.size() > 64) {
        // Past 64 entries, each call sweeps out entries whose store has expired.
        for (auto it = all.begin(); it != all.end();)
            it = it->second.store.expired() ? all.erase(it) : std::next(it);
    }
    StoreIndexes &i = all[store.get()];
    // Another store at the same address or a new generation discards every column index; xFilter
    // rebuilds them on demand.
    if (i.store.lock() != store || i.gen != store->generation()) {
        i.store = store;
        i.gen = store->generation();
        i.columns.clear();
    }
    return i.columns;
}

// Scan state of one statement; positions is a copy of an index bucket, so a later index rebuild
// leaves a running scan untouched.
struct DbfCursor
{
    sqlite3_vtab_cursor base;
    std::vector<int> positions;   // rows to visit, or empty with `all`
    bool all = true;
    int count = 0;                // rows at the start of the scan (appends stay unseen)
    // Place within the scan, not a store position; currentPos maps it.
    int at = 0;
};

// Valid only because base is the first member of both structs.
DbfVtab *vt(sqlite3_vtab *p) { return reinterpret_cast<DbfVtab *>(p); }
DbfCursor *cur(sqlite3_vtab_cursor *p) { return reinterpret_cast<DbfCursor *>(p); }

// Replaces any earlier message; SQLite frees zErrMsg with sqlite3_free, hence the sqlite3_mprintf
// allocation.
void setError(sqlite3_vtab *tab, const QString &msg)
{
    sqlite3_free(tab->zErrMsg);
    tab->zErrMsg = sqlite3_mprintf("%s", msg.toUtf8().constData());
}

// Serves as xCreate and xConnect; argv[3] is the first module argument, the path Tables::nameFor
// wrote as a quoted literal.
int xCreate(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("no table path");
        return SQLITE_ERROR;
    }
    QString path = QString::fromUtf8(argv[3]).trimmed();
    // Undoes nameFor's quoting: 'a''b' becomes a'b.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('\'')) && path.endsWith(QLatin1Char('\''))) {
        path = path.mid(1, path.size() - 2);
        path.replace(QLatin1String("''"), QLatin1String("'"));
    }
    std::shared_ptr<TableStore> store;
    try {
        // A store error becomes the CREATE VIRTUAL TABLE error text, which nameFor rethrows.
        store = TableStore::get(path);
    } catch (const Error &e) {
        *err = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
    }
    QStringList cols;
    for (const DbfField &f : store->fields()) {
        QString n = f.name;
        // Embedded double quotes are doubled, so any field name makes a valid quoted identifier.
        n.replace(QLatin1Char('"'), QLatin1String("\"\""));
        cols << QStringLiteral("\"%1\" %2").arg(n, declType(f));
    }
    // sqlite3_declare_vtab ignores the table name x; only the columns count.
    const QByteArray ddl = QStringLiteral("CREATE TABLE x(%1)").arg(cols.join(QStringLiteral(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, ddl.constData());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    // Allocated only after the schema is declared, so error paths have nothing to free;
    // xDisconnect deletes it.
    auto *t = new DbfVtab;
    std::memset(&t->base, 0, sizeof t->base);
    t->store = store;
    t->defs = store->fieldDefs();
    *out = &t->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab *p)
{
    // A table going away while its batch is open drops marked deletions and rolls the batch back.
    if (vt(p)->inStatement) {
        vt(p)->store->forgetMarked();
        vt(p)->store->rollbackBatch();
    }
    delete vt(p);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab *p, sqlite3_index_info *info)
{
    // A full scan costs the row count, at least 1: 1000 rows cost 1000, while an indexed probe
    // below costs log2(1001) + 1 ≈ 11 for about 4 rows, so SQLite prefers it.
    const double rows = std::max(1, vt(p)->store->count());
    info->estimatedCost = rows;
    info->estimatedRows = sqlite3_int64(rows);
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        // Only the first usable equality on a real column of numeric or string type is taken;
        // argvIndex 1 puts its value in argv[0] of xFilter, and idxNum is column + 1 so 0 means
        // full scan.
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0) continue;
        const FieldType t = vt(p)->defs.value(c.iColumn).type;
        if (!isNumericType(t) && !isStringType(t)) continue;
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 0;   // SQLite checks it again
        info->idxNum = c.iColumn + 1;
        info->estimatedCost = std::log2(rows + 1) + 1;
        info->estimatedRows = 4;
        break;
    }
    return SQLITE_OK;
}

// Fields are set in xFilter, which SQLite calls before reading rows.
int xOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *c = new DbfCursor;
    std::memset(&c->base, 0, sizeof c->base);
    *out = &c->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor *p)
{
    delete cur(p);
    return SQLITE_OK;
}

// count fixes the row total now, so rows appended during the statement, as by INSERT ... SELECT on
// the same table, are not visited.
int xFilter(sqlite3_vtab_cursor *p, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    DbfCursor *c = cur(p);
    DbfVtab *t = vt(p->pVtab);
    c->at = 0;
    c->count = t->store->count();
    c->all = true;
    c->positions.clear();
    // A probe indexKey refuses, other than NULL, keeps the full scan; SQLite applies the
    // constraint itself since omit stayed 0.
    if (idxNum > 0 && argc >= 1) {
        const int col = idxNum - 1;
        const FieldType type = t->defs.value(col).type;
        bool ok = false;
        const QString key = indexKey(type, fromSqlite(argv[0]), &ok);
        if (ok) {
            // Fetched only after indexKey accepted the probe, so refused probes never build an
            // index.
            auto &indexes = indexesOf(t->store);
            auto it = indexes.find(col);
            // Built lazily over all current rows: each row whose value has a key joins that key's
            // bucket in ascending position order; rows without a key are left out.
            if (it == indexes.end()) {
                QHash<QString, std::vector<int>> idx;
                for (int pos = 0; pos < c->count; ++pos) {
                    bool good = false;
                    const QString k = indexKey(type, t->store->valuesAt(pos).value(col), &good);
                    if (good) idx[k].push_back(pos);
                }
                it = indexes.emplace(col, std::move(idx)).first;
            }
            // The scan now visits only the bucket; a missing key leaves positions empty and no row
            // comes out.
            c->all = false;
            auto hit = it->second.find(key);
            if (hit != it->second.end()) c->positions = hit.value();
        } else if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            c->all = false;   // "= NULL" matches nothing
        }
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor *p)
{
    ++cur(p)->at;
    return SQLITE_OK;
}

// Full scans end at the saved count, indexed ones at the end of positions.
int xEof(sqlite3_vtab_cursor *p)
{
    const DbfCursor *c = cur(p);
    return c->all ? c->at >= c->count : c->at >= int(c->positions.size());
}

int currentPos(const DbfCursor *c) { return c->all ? c->at : c->positions[size_t(c->at)]; }

int xColumn(sqlite3_vtab_cursor *p, sqlite3_context *ctx, int col)
{
    DbfVtab *t = vt(p->pVtab);
    const int pos = currentPos(cur(p));
    // The store may have shrunk since the scan started; such a position reads as NULL instead of
    // past the end.
    if (pos >= t->store->count()) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    resultValue(ctx, t->defs.value(col).type, t->store->valuesAt(pos).value(col));
    return SQLITE_OK;
}

// The rowid is the store's id, which xUpdate looks up again with findId; -1 marks a vanished row.
int xRowid(sqlite3_vtab_cursor *p, sqlite3_int64 *rowid)
{
    DbfVtab *t = vt(p->pVtab);
    const int pos = currentPos(cur(p));
    *rowid = pos < t->store->count() ? t->store->idAt(pos) : -1;
    return SQLITE_OK;
}

// One argument deletes rowid argv[0]; otherwise argv[2..] hold column values and argv[0] NULL
// means insert, else update of that rowid. argv[1] is not used.
int xUpdate(sqlite3_vtab *p, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    DbfVtab *t = vt(p);
    TableStore &s = *t->store;
    try {
        if (argc == 1) {   // delete
            const int pos = s.findId(sqlite3_value_int64(argv[0]));
            // Deletion only marks; removeMarked runs at xSync or xCommit. An unknown rowid is
            // ignored.
            if (pos >= 0) s.removeLater(pos);
            return SQLITE_OK;
        }
        QVariantList values;
        for (int i = 2; i < argc; ++i) values << fromSqlite(argv[i]);
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {   // insert
            *rowid = s.append(values);
            return SQLITE_OK;
        }
        // An update of an unknown rowid does nothing and reports success.
        const int pos = s.findId(sqlite3_value_int64(argv[0]));
        if (pos >= 0) s.update(pos, values);
        return SQLITE_OK;
    } catch (const Error &e) {
        // Store errors become the statement's error message.
        setError(p, e.message());
        return SQLITE_ERROR;
    }
}

// Opens the batch this statement's changes collect in; xSync, xCommit, xRollback or xDisconnect
// closes it.
int xBegin(sqlite3_vtab *p)
{
    vt(p)->store->beginBatch();
    vt(p)->inStatement = true;
    return SQLITE_OK;
}

// Marked deletions are applied before the commit; clearing the flag first makes the following
// xCommit do nothing and keeps a failure from being retried.
int xSync(sqlite3_vtab *p)
{
    if (!vt(p)->inStatement) return SQLITE_OK;
    vt(p)->inStatement = false;
    try {
        vt(p)->store->removeMarked();
        vt(p)->store->commitBatch();
    } catch (const Error &e) {
        setError(p, e.message());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// Commits only if xSync did not, so the work runs once.
int xCommit(sqlite3_vtab *p)
{
    if (vt(p)->inStatement) {
        vt(p)->inStatement = false;
        try {
            vt(p)->store->removeMarked();
            vt(p)->store->commitBatch();
        } catch (const Error &) {
            // xSync commits and reports; SQLite ignores what xCommit returns.
        }
    }
    return SQLITE_OK;
}

// Discards marked deletions and the batch; nothing happens when this table opened no batch.
int xRollback(sqlite3_vtab *p)
{
    if (!vt(p)->inStatement) return SQLITE_OK;
    vt(p)->inStatement = false;
    vt(p)->store->forgetMarked();
    vt(p)->store->rollbackBatch();
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m;
    std::memset(&m, 0, sizeof m);
    m.iVersion = 1;
    m.xCreate = xCreate;
    // Connect and create do the same work, as do disconnect and destroy: the table keeps no state
    // outside the store.
    m.xConnect = xCreate;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    return m;
}

// One in-memory connection for the process, opened on first call; a failed open throws.
sqlite3 *connection()
{
    static sqlite3 *db = nullptr;
    // Static so it outlives the connection, which keeps the pointer passed to
    // sqlite3_create_module.
    static sqlite3_module module = makeModule();
    if (db) return db;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("Не удаётся запустить обработчик запросов."));
    // kvdbf is the module nameFor names in CREATE VIRTUAL TABLE; KVCP1251 is the collation
    // declType puts on string columns.
    sqlite3_create_module(db, "kvdbf", &module, nullptr);
    sqlite3_create_collation(db, "KVCP1251", SQLITE_UTF8, nullptr, collateCp1251);
    return db;
}

QString sqlError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Virtual tables of one statement, dropped when it ends.
class Tables
{
public:
    explicit Tables(sqlite3 *db) : m_db(db) {}
    // Dropping ends each virtual table through xDisconnect, which also rolls back any batch still
    // open.
    ~Tables()
    {
        for (const QString &n : m_names) {
            const QByteArray sql = QStringLiteral("DROP TABLE IF EXISTS temp.\"%1\"").arg(n).toUtf8();
            sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
        }
    }
    // One virtual table per canonical path, so two spellings of one file in a statement share a
    // table.
    QString nameFor(const QString &path)
    {
        const QString key = TableStore::canonicalPath(path);
        auto it = m_byPath.find(key);
        if (it != m_byPath.end()) return it.value();
        // Shared by all statements, so names kvt_1, kvt_2 and so on never repeat within the
        // process.
        static int counter = 0;
        const QString name = QStringLiteral("kvt_%1").arg(++counter);
        QString lit = key;
        // Single quotes doubled to form an SQL literal; xCreate undoes this.
        lit.replace(QLatin1Char('\''), QLatin1String("''"));
        const QByteArray sql =
            QStringLiteral("CREATE VIRTUAL TABLE temp.\"%1\" USING kvdbf('%2')").arg(name, lit).toUtf8();
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : "");
            sqlite3_free(err);
            throw Error(msg);
        }
        m_names << name;
        m_byPath.insert(key, name);
        return name;
    }

private:
    sqlite3 *m_db;
    QStringList m_names;
    QHash<QString, QString> m_byPath;
};

// Binds by the QVariant's own type: integer types as int64, bool as 0 or 1, floating as double,
// QDate as yyyy-MM-dd, anything else as UTF-8 text, null as NULL.
void bindValue(sqlite3_stmt *st, int idx, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, idx);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        sqlite3_bind_int64(st, idx, v.toLongLong());
        return;
    case QMetaType::Bool:
        sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_bind_double(st, idx, v.toDouble());
        return;
    case QMetaType::QDate: {
        const QByteArray b = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// Finalizes the statement on every exit from run, throws included.
struct StmtGuard
{
    sqlite3_stmt *st = nullptr;
    ~StmtGuard() { sqlite3_finalize(st); }
};

// SQLite gives a declared type only for columns taken straight from a table; a null decl, as for
// expressions, and TEXT both give Unknown, which run resolves from the values.
FieldDef defFromDecl(const QString &name, const char *decl)
{
    FieldDef d;
    d.name = name;
    const QString t = QString::fromUtf8(decl ? decl : "").toUpper();
    // Only CHAR(n) carries a size: 'CHAR(30) COLLATE KVCP1251' gives String of size 30.
    static const QRegularExpression charRe(QStringLiteral("^CHAR\\((\\d+)\\)"));
    const auto m = charRe.match(t);
    if (m.hasMatch()) { d.type = FieldType::String; d.size = m.captured(1).toInt(); }
    else if (t.startsWith(QLatin1String("SMALLINT"))) d.type = FieldType::SmallInt;
    else if (t.startsWith(QLatin1String("INTEGER"))) d.type = FieldType::Integer;
    else if (t.startsWith(QLatin1String("FLOAT"))) d.type = FieldType::Float;
    else if (t.startsWith(QLatin1String("DATE"))) d.type = FieldType::Date;
    else if (t.startsWith(QLatin1String("BOOLEAN"))) d.type = FieldType::Boolean;
    else if (t.startsWith(QLatin1String("MEMO"))) d.type = FieldType::Memo;
    else d.type = FieldType::Unknown;
    return d;
}

} // namespace

// ==================================================================== Query

Query::Query(QObject *parent) : DataSet(parent) {}

Query::~Query() { Close(); }

// New text closes the data set and forgets all parameters.
void Query::SetSQL(const QString &text)
{
    Close();
    m_sql = text;
    ClearParams();
}

// Joins lines with CRLF and keeps the parameters set so far.
void Query::AddSQL(const QString &line)
{
    Close();
    if (!m_sql.isEmpty()) m_sql += QStringLiteral("\r\n");
    m_sql += line;
}

void Query::ClearSQL() { SetSQL(QString()); }

// Names are stored with a leading colon, so 'id' and ':id' are one parameter; a repeated name, in
// any case, overwrites the value.
void Query::SetParam(const QString &name, const QVariant &value)
{
    QString n = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    for (auto &p : m_named) {
        if (p.first.compare(n, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_named.append({n, value});
}

void Query::SetParams(const QVariantList &values) { m_positional = values; }

void Query::ClearParams()
{
    m_named.clear();
    m_positional.clear();
}

QString Query::QuotePath(const QString &path) { return quoteTablePath(path); }

// Shared by open, refresh and exec; wantRows chooses collecting rows and field definitions over
// only counting changes.
void Query::run(bool wantRows)
{
    sqlite3 *db = connection();
    // Cursors on the tables hear of the changes once the statement is over.
    TableStore::NotificationHold hold;
    // Declared after hold and before g, so the statement is finalized first, then the tables are
    // dropped, then the hold is released.
    Tables tables(db);
    const QString text = rewriteSql(m_sql, [&](const QString &path) { return tables.nameFor(path); });
    StmtGuard g;
    const QByteArray utf = text.toUtf8();
    if (sqlite3_prepare_v2(db, utf.constData(), int(utf.size()), &g.st, nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("Ошибка в запросе: %1").arg(sqlError(db)));
    // Text of only blanks or comments prepares without error but gives no statement.
    if (!g.st) throw Error(QStringLiteral("Ошибка в запросе: пустой текст запроса"));
    const int nParams = sqlite3_bind_parameter_count(g.st);
    int positional = 0;
    for (int i = 1; i <= nParams; ++i) {
        const char *pn = sqlite3_bind_parameter_name(g.st, i);
        // Unnamed or ?NNN parameters take the next positional value in index order, so 'a = ? AND
        // b = ?' uses values 0 and 1; others match named ones by full name, case-insensitively.
        if (!pn || pn[0] == '?') {
            if (positional >= m_positional.size())
                throw Error(QStringLiteral("Параметр %1 не задан").arg(positional + 1));
            bindValue(g.st, i, m_positional.value(positional++));
            continue;
        }
        const QString name = QString::fromUtf8(pn);
        bool found = false;
        for (const auto &p : m_named) {
            if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                bindValue(g.st, i, p.second);
                found = true;
                break;
            }
        }
        // The message shows the name without its prefix character.
        if (!found) throw Error(QStringLiteral("Параметр '%1' не задан").arg(name.mid(1)));
    }
    const int cols = sqlite3_column_count(g.st);
    // Names are made unique case-insensitively: N, n and N become N, n_1 and N_2.
    if (wantRows) {
        m_defs.clear();
        m_rows.clear();
        QStringList names;
        for (int c = 0; c < cols; ++c) {
            QString name = QString::fromUtf8(sqlite3_column_name(g.st, c));
            QString unique = name;
            for (int k = 1; names.contains(unique, Qt::CaseInsensitive); ++k)
                unique = QStringLiteral("%1_%2").arg(name, QString::number(k));
            names << unique;
            m_defs << defFromDecl(unique, sqlite3_column_decltype(g.st, c));
        }
    }
    // Steps to the end even when rows are not wanted, so the statement runs fully; a result other
    // than a row or done throws SQLite's message.
    for (;;) {
        const int rc = sqlite3_step(g.st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            const QString msg = sqlError(db);
            throw Error(msg);
        }
        if (!wantRows) continue;
        QVariantList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c) {
            sqlite3_value *v = sqlite3_column_value(g.st, c);
            row << fromSqlite(v);
        }
        m_rows.push_back(std::move(row));
    }
    // Changes are counted only for exec; an opened query reports 0.
    m_rowsAffected = wantRows ? 0 : sqlite3_changes(db);
    if (!wantRows) return;
    // Columns of expressions take their type from the values.
    for (int c = 0; c < cols; ++c) {
        // Untyped columns: any text gives String sized to the longest text, else any real gives
        // Float, else integers give Integer, or LargeInt when one lies outside int range; only
        // nulls or blobs give Float. Values 7 and 3000000000 give LargeInt.
        FieldDef &d = m_defs[c];
        if (d.type == FieldType::Unknown) {
            bool anyReal = false, anyText = false, anyInt = false, big = false;
            int len = 1;
            for (const QVariantList &r : m_rows) {
                const QVariant &v = r[c];
                switch (v.metaType().id()) {
                case QMetaType::Double: anyReal = true; break;
                case QMetaType::LongLong: {
                    anyInt = true;
                    const qint64 x = v.toLongLong();
                    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) big = true;
                    break;
                }
                case QMetaType::QString: anyText = true; len = std::max(len, int(v.toString().size())); break;
                default: break;
                }
            }
            if (anyText) { d.type = FieldType::String; d.size = len; }
            else if (anyReal) d.type = FieldType::Float;
            else if (anyInt) d.type = big ? FieldType::LargeInt : FieldType::Integer;
            else { d.type = FieldType::Float; }
        }
        // Values in the storage form of the column type.
        for (QVariantList &r : m_rows) {
            QVariant &v = r[c];
            if (!v.isValid() || v.isNull()) continue;
            bool ok = true;
            // A value that does not convert stays as SQLite returned it.
            QVariant conv = coerceValue(d.type, v, &ok);
            if (ok) v = conv;
        }
    }
}

// Blank text throws before SQLite is touched.
void Query::InternalOpen()
{
    if (m_sql.trimmed().isEmpty()) throw Error(QStringLiteral("Ошибка в запросе: пустой текст запроса"));
    run(true);
}

void Query::InternalRefresh()
{
    // Kept only to compare column counts after the rerun.
    const QList<FieldDef> before = m_defs;
    run(true);
    // The same statement gives the same columns; keep the fields bound.
    if (m_defs.size() != before.size()) throw Error(QStringLiteral("Ошибка в запросе: изменился состав полей"));
}

void Query::InternalClose()
{
    m_rows.clear();
    m_defs.clear();
}

// Closes any open result first, so the rows affected reflect this statement alone.
void Query::ExecSQL()
{
    Close();
    if (m_sql.trimmed().isEmpty()) throw Error(QStringLiteral("Ошибка в запросе: пустой текст запроса"));
    run(false);
}

// One-shot run on a temporary Query; an Error propagates to the caller.
int Query::Exec(const QString &sql, const QVariantList &params)
{
    Query q;
    q.SetSQL(sql);
    q.SetParams(params);
    q.ExecSQL();
    return q.RowsAffected();
}

// Query results are read-only: inserting, updating or deleting through the data set always throws.
qint64 Query::InternalInsert(int, const QVariantList &)
{
    throw Error(QStringLiteral("Невозможно изменить набор данных, открытый только для чтения"));
}

void Query::InternalUpdate(int, const QVariantList &)
{
    throw Error(QStringLiteral("Невозможно изменить набор данных, открытый только для чтения"));
}

void Query::InternalDelete(int)
{
    throw Error(QStringLiteral("Невозможно изменить набор данных, открытый только для чтения"));
}

// Returns an open query the caller owns, or nullptr when anything throws; the error text is not
// passed on.
Query *OpenQuery(const QString &sql, const QVariantList &params)
{
    auto *q = new Query;
    try {
        q->SetSQL(sql);
        q->SetParams(params);
        q->Open();
        return q;
    } catch (...) {
        delete q;
        return nullptr;
    }
}

} // namespace kv
