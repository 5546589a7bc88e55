/*
 * Reads the edge-banding table into an in-memory list headed by the "<нет>" entry, answers name,
 * colour and allowance look-ups from that list, and sums banding length per code for a part base
 * or for the visible maps of a document. LoadBorders must run before look-ups see any table row;
 * until then only code 0 is known. Totals go through BorderTotals, whose lines keep the order
 * codes first appeared, and every sum and product saturates at the 64-bit bounds through SatAdd
 * and SatMul. The code helpers check a typed code and draw a free code at random from a count of
 * the free ones.
 */
#include "data/materials/borders.h"

#include "data/datamodule.h"

#include "data/maps/mapdoc.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/error.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Rounds in the current rounding mode (by default to nearest, ties to even, so 2.5 gives 2); NaN
// or infinity gives 0 and anything past int clamps, so 3e9 gives 2147483647.
int wholeInt(double v)
{
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return -2147483647 - 1;
    return int(r);
}

// The same for 64 bits; the bounds sit just inside the qint64 range, so a value at or beyond
// ±9.2e18 clamps to the extreme instead of being converted.
qint64 wholeInt64(double v)
{
    if (!std::isfinite(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= 9.2e18) return kMax;
    if (r <= -9.2e18) return kMin;
    return qint64(r);
}

// Only the low 32 bits of the rounded value are kept, so a stored -1 becomes 0xFFFFFFFF.
quint32 colorOf(double v)
{
    // Colours are 32-bit values; system colours (0x800000nn) exceed int.
    return quint32(qint64(std::isfinite(v) ? std::nearbyint(v) : 0) & 0xFFFFFFFF);
}

// A missing field or a null value counts as 0, so a table without, say, "RBorder" adds its widths
// under code 0.
qint64 fieldInt(const DataSet &ds, const char *name)
{
    Field *f = ds.FindField(QString::fromLatin1(name));
    if (!f || f->IsNull()) return 0;
    return wholeInt64(f->AsFloat());
}

} // namespace

// Overflow of a sum needs both operands of one sign, so the sign of `b` tells the direction: kMax
// + 1 gives kMax.
qint64 SatAdd(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

// The product's sign follows the operands' signs: -2 × kMax gives kMin.
qint64 SatMul(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kMin : kMax;
    return r;
}

// --- BorderTotals -------------------------------------------------------------

void BorderTotals::add(int code, qint64 mm)
{
    // A linear search keeps the lines in first-appearance order; a code not yet present starts its
    // line with `mm` as given.
    for (auto &line : m_lines) {
        if (line.first == code) {
            line.second = SatAdd(line.second, mm);
            return;
        }
    }
    m_lines.append({code, mm});
}

qint64 BorderTotals::total(int code) const
{
    for (const auto &line : m_lines)
        if (line.first == code) return line.second;
    return 0;
}

bool BorderTotals::contains(int code) const
{
    for (const auto &line : m_lines)
        if (line.first == code) return true;
    return false;
}

QStringList BorderTotals::toStrings() const
{
    QStringList out;
    for (const auto &line : m_lines)
        out << QStringLiteral("%1=%2").arg(QString::number(line.first), QString::number(line.second));
    return out;
}

// --- BordersService -----------------------------------------------------------

BordersService::BordersService(Paths &paths, Settings &settings, QObject *parent)
    : QObject(parent), m_paths(paths), m_settings(settings)
{
    // Entry 0 exists from construction, so code 0 answers "<нет>" and the button-face colour
    // before any load.
    m_entries.append({0, kNoBorderColor, QString::fromUtf8(kNoBorderName), 0});
}

QString BordersService::BordersTable() const
{
    return m_paths.BordersTable();
}

QString BordersService::CheckedBordersTable() const
{
    const QString path = BordersTable();
    if (const QString why = TModule::BordersTableDamage(path); !why.isEmpty()) throw Error(why);
    return path;
}

void BordersService::LoadBorders()
{
    // The list is reset to entry 0 before the query, so a failed read leaves only "<нет>".
    m_entries.clear();
    m_entries.append({0, kNoBorderColor, QString::fromUtf8(kNoBorderName), 0});
    // The signal is sent from a destructor, so listeners refresh on a normal return and when the
    // query throws alike.
    struct Emit { BordersService *s; ~Emit() { emit s->BordersChanged(); } } notify{this};
    Query q;
    q.AddSQL(QStringLiteral("Select * from %1 b").arg(Query::QuotePath(CheckedBordersTable())));
    q.AddSQL(QStringLiteral("Order by b.\"Name\""));
    q.Open();
    Field *code = q.FieldByName(QStringLiteral("Code"));
    Field *color = q.FieldByName(QStringLiteral("Color"));
    Field *name = q.FieldByName(QStringLiteral("Name"));
    Field *pripusk = q.FieldByName(QStringLiteral("Pripusk"));
    for (q.First(); !q.Eof(); q.Next()) {
        BorderEntry e;
        // A null code becomes 0, the same as entry 0; find returns the first match, so "<нет>"
        // still answers code 0.
        e.code = code->IsNull() ? 0 : wholeInt(code->AsFloat());
        // A null colour gives 0, not the "<нет>" colour.
        e.color = color->IsNull() ? 0 : colorOf(color->AsFloat());
        e.name = name->AsString();
        e.pripusk = pripusk->IsNull() ? 0 : wholeInt(pripusk->AsFloat());
        m_entries.append(e);
    }
}

QStringList BordersService::Codes() const
{
    QStringList out;
    for (const BorderEntry &e : m_entries) out << QString::number(e.code);
    return out;
}

QStringList BordersService::Colors() const
{
    QStringList out;
    for (const BorderEntry &e : m_entries) out << QString::number(e.color);
    return out;
}

QStringList BordersService::Names() const
{
    QStringList out;
    for (const BorderEntry &e : m_entries) out << e.name;
    return out;
}

QStringList BordersService::Pripusks() const
{
    QStringList out;
    for (const BorderEntry &e : m_entries) out << QString::number(e.pripusk);
    return out;
}

// The first entry with the code wins, so a later row with a repeated code is never found.
const BorderEntry *BordersService::find(int code) const
{
    for (const BorderEntry &e : m_entries)
        if (e.code == code) return &e;
    return nullptr;
}

QString BordersService::GetBorderName(int code) const
{
    const BorderEntry *e = find(code);
    return e ? e->name : QString();
}

quint32 BordersService::GetBorderColor(int code, quint32 def) const
{
    const BorderEntry *e = find(code);
    return e ? e->color : def;
}

int BordersService::GetBorderPripusk(int code) const
{
    const BorderEntry *e = find(code);
    return e ? e->pripusk : 0;
}

qint64 BordersService::AddBorderPripusk(qint64 length, int code) const
{
    return SatAdd(length, GetBorderPripusk(code));
}

// Reads the table afresh rather than the loaded list, so "<нет>" is absent and rows appear even
// before LoadBorders.
QStringList BordersService::GetBordersList() const
{
    QStringList out;
    Query q;
    q.AddSQL(QStringLiteral("select * from %1 b").arg(Query::QuotePath(CheckedBordersTable())));
    q.AddSQL(QStringLiteral("order by b.\"Name\""));
    q.Open();
    Field *code = q.FieldByName(QStringLiteral("Code"));
    Field *name = q.FieldByName(QStringLiteral("Name"));
    for (q.First(); !q.Eof(); q.Next())
        out << QStringLiteral("%1=%2").arg(QString::number(code->IsNull() ? 0 : wholeInt(code->AsFloat())),
                                           name->AsString());
    return out;
}

void BordersService::LoadDefBorder()
{
    m_settings.LoadDefBorder();
}

int BordersService::DefBorder() const
{
    return m_settings.DefBorder();
}

void BordersService::AddBorderLength(BorderTotals &totals, qint64 length, int code, qint64 count) const
{
    // Example: length 600, allowance 2, count 3 adds 3 × 602 = 1806 to the code's line.
    totals.add(code, SatMul(count, AddBorderPripusk(length, code)));
}

BorderTotals BordersService::GetGroupBordersLength(DataSet &parts) const
{
    BorderTotals totals;
    if (!parts.Active() || parts.IsEmpty()) return totals;
    DataSet::ControlsLock lock(parts);
    // The current row is remembered so the scan leaves the cursor where the caller had it,
    // restored only while that bookmark is still valid.
    const Bookmark here = parts.GetBookmark();
    for (parts.First(); !parts.Eof(); parts.Next()) {
        const qint64 count = fieldInt(parts, "Many");
        const qint64 length = fieldInt(parts, "Length");
        const qint64 width = fieldInt(parts, "Width");
        // All four edges are added even when their code is 0, so code 0 gets a line; the
        // formatters drop it.
        AddBorderLength(totals, length, int(fieldInt(parts, "TBorder")), count);
        AddBorderLength(totals, length, int(fieldInt(parts, "BBorder")), count);
        AddBorderLength(totals, width, int(fieldInt(parts, "LBorder")), count);
        AddBorderLength(totals, width, int(fieldInt(parts, "RBorder")), count);
    }
    if (!here.isNull() && parts.BookmarkValid(here)) parts.GotoBookmark(here);
    return totals;
}

BorderTotals BordersService::GetMapsBordersLength(const MapDocument &doc) const
{
    BorderTotals totals;
    for (const MapTab &tab : doc.Tabs) {
        if (!tab.Visible) continue;
        // A negative quantity counts as 0 sheets: its parts still create lines, each adding 0.
        const qint64 sheets = std::max<qint64>(tab.Quantity, 0);
        for (const MapPart &p : tab.Parts) {
            AddBorderLength(totals, p.RealWidth, p.TopBorder, sheets);
            AddBorderLength(totals, p.RealWidth, p.BottomBorder, sheets);
            AddBorderLength(totals, p.RealHeight, p.LeftBorder, sheets);
            AddBorderLength(totals, p.RealHeight, p.RightBorder, sheets);
        }
    }
    return totals;
}

QStringList BorderLengthLines(const QList<QPair<int, qint64>> &lines, const std::function<QString(int code)> &nameOf)
{
    QStringList out;
    for (const auto &[code, mm] : lines) {
        if (code == 0) continue;
        // Millimetres become metres before formatting (4160 gives 4.16), followed by the suffix of
        // message 65130; without `nameOf` the name is empty.
        out << (nameOf ? nameOf(code) : QString()) + QStringLiteral(": ") + FormatLength(double(mm) / 1000.0)
                   + Msg<65130>();
    }
    return out;
}

QStringList BordersService::FormatBordersLength(const BorderTotals &totals) const
{
    return BorderLengthLines(totals.lines(), [this](int code) { return GetBorderName(code); });
}

// Counts up from 1, so 0 and negative codes in `used` never matter: used {1, 2, 4} gives 3.
int BordersService::NextBorderCode(const QList<int> &used)
{
    const QSet<int> set(used.begin(), used.end());
    int c = 1;
    while (set.contains(c)) ++c;
    return c;
}

QString BordersService::CheckBorderCode(const QString &text, int currentCode, const QList<int> &used, int *code)
{
    bool ok = false;
    // Base-10 parse of the trimmed text: "12a" fails and gives message 65144.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return Msg<65144>();
    // The range check runs before the int casts, so a value like 40000000000 is refused instead of
    // truncated.
    if (v < 1 || v > kMaxBorderCode) return QString::fromUtf8(bordertext::OutOfRange);
    // The code the record already has passes even though it is among `used`; `*code` is written
    // only on acceptance.
    if (int(v) != currentCode && used.contains(int(v))) return Msg<65143>();
    if (code) *code = int(v);
    return QString();
}

int BordersService::RandomUnusedCode(const QString &tablePath, const QString &fieldName, int limit)
{
    // A limit below 2 leaves no code in 1..limit-1.
    if (limit < 2) throw Error(QStringLiteral("Нет свободного кода кромки."));
    QList<int> used;
    Query q;
    q.SetSQL(QStringLiteral("Select b.\"%1\" from %2 b").arg(fieldName, Query::QuotePath(tablePath)));
    q.Open();
    Field *f = q.FieldCount() > 0 ? q.Fields(0) : nullptr;
    for (q.First(); f && !q.Eof(); q.Next())
        if (!f->IsNull()) used << wholeInt(f->AsFloat());
    return RandomUnusedCode(used, limit);
}

int BordersService::RandomUnusedCode(const QList<int> &usedCodes, int limit)
{
    if (limit < 2) throw Error(QStringLiteral("Нет свободного кода кромки."));
    const QSet<int> used(usedCodes.cbegin(), usedCodes.cend());
    const int free = [&] {
        int n = 0;
        // Counting the free codes first lets the draw below pick one by index with every free code
        // equally likely.
        for (int c = 1; c < limit; ++c) n += used.contains(c) ? 0 : 1;
        return n;
    }();
    if (free == 0) throw Error(QStringLiteral("Нет свободного кода кромки."));
    // A random free code, as the original drew them; counted so it always ends.
    int pick = int(QRandomGenerator::global()->bounded(free));
    // Returns the pick-th free code: limit 5, used {2} gives free codes 1, 3, 4; pick 1 skips 1
    // and returns 3.
    for (int c = 1; c < limit; ++c) {
        if (used.contains(c)) continue;
        if (pick-- == 0) return c;
    }
    return 1;
}

} // namespace kv
