#pragma once
// The edge-banding base "Sheets/Borders.dbf" (CODE, NAME, COLOR, PRIPUSK):
// the four lists every window looks bandings up in, the code rules, and the
// accounting of banding length for a part base and for the maps of a job.
// Lengths are whole millimetres held in 64 bits; sums saturate instead of
// wrapping.
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kv {

class DataSet;
class MapDocument;
class Paths;
class Settings;

// The platform's button-face colour: the colour of "<нет>".
inline constexpr quint32 kNoBorderColor = 0x8000000Fu;
inline constexpr const char *kNoBorderName = "<нет>";
// Largest code a user may type (the table's small integer column).
inline constexpr int kMaxBorderCode = 32767;

namespace bordertext {
// A code outside the small integer column; the other refusals are messages
// 65143 (in use) and 65144 (not an integer) of the numbered set.
inline constexpr const char *OutOfRange = "Ошибка ввода кода кромки.\rКод кромки должен быть от 1 до 32767.";
} // namespace bordertext

struct BorderEntry
{
    int code = 0;
    quint32 color = kNoBorderColor;
    QString name;
    int pripusk = 0;   // allowance, mm
    bool operator==(const BorderEntry &) const = default;
};

// Totals per banding code, in the order codes first appeared: the lines
// "code=total" of the original.
class BorderTotals
{
public:
    void add(int code, qint64 mm);   // saturating
    qint64 total(int code) const;    // 0 when the code has no line
    bool contains(int code) const;
    const QList<QPair<int, qint64>> &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QStringList toStrings() const;   // "code=total"
    bool operator==(const BorderTotals &) const = default;

private:
    QList<QPair<int, qint64>> m_lines;
};

// The consumption lines of edge banding, one per code but 0 in the order of
// `lines`: the name (empty for a code the base no longer knows, so its
// consumption is still there), ": ", the length in metres and " м".
QStringList BorderLengthLines(const QList<QPair<int, qint64>> &lines, const std::function<QString(int code)> &nameOf);

// Saturating 64-bit arithmetic of the accounting.
qint64 SatAdd(qint64 a, qint64 b);
qint64 SatMul(qint64 a, qint64 b);

class BordersService : public QObject
{
    Q_OBJECT

public:
    BordersService(Paths &paths, Settings &settings, QObject *parent = nullptr);

    QString BordersTable() const;
    // The same, once the file has passed the edge-banding table's check
    // (every record's values, the fields of an edge-banding table, a code in
    // every record); raises kv::Error saying which file and why otherwise.
    // Every road that reads the table takes its path from here.
    QString CheckedBordersTable() const;

    // Rebuilds the lists: entry 0 "<нет>", then the table's rows ordered by
    // name. A table that cannot be read leaves entry 0 alone and raises.
    void LoadBorders();
    const QList<BorderEntry> &Entries() const { return m_entries; }
    // The four parallel lists of the main window (decimal text).
    QStringList Codes() const;
    QStringList Colors() const;
    QStringList Names() const;
    QStringList Pripusks() const;

    QString GetBorderName(int code) const;                   // empty when unknown
    quint32 GetBorderColor(int code, quint32 def) const;     // `def` when unknown
    int GetBorderPripusk(int code) const;                    // 0 when unknown
    qint64 AddBorderPripusk(qint64 length, int code) const;
    // "code=name" of every row ordered by name, read from the table.
    QStringList GetBordersList() const;

    // The current edge banding ([Border] DefBorder).
    void LoadDefBorder();
    int DefBorder() const;

    // count x (length + allowance of code) onto the code's line.
    void AddBorderLength(BorderTotals &totals, qint64 length, int code, qint64 count) const;
    // A part base's parts table (Many, Length, Width, TBorder, BBorder,
    // LBorder, RBorder): top and bottom count the length, left and right the
    // width. Closed or empty: no lines. The position is kept.
    BorderTotals GetGroupBordersLength(DataSet &parts) const;
    // The parts on the visible tabs of a results window's map document, each
    // map counted as often as it is cut: top and bottom edges add the part's
    // real width, left and right its real height, each with the allowance of
    // its code. Every code counts, 0 and codes the base lacks (allowance 0)
    // included; the callers leave out what they do not show.
    BorderTotals GetMapsBordersLength(const MapDocument &doc) const;
    // "name: 4.16 м" for every line whose code is not 0.
    QStringList FormatBordersLength(const BorderTotals &totals) const;

    // Code rules of the table.
    static int NextBorderCode(const QList<int> &used);   // smallest positive unused
    // The message that refuses a typed code, empty when it is accepted.
    static QString CheckBorderCode(const QString &text, int currentCode, const QList<int> &used, int *code = nullptr);
    // A code 1..limit-1 not yet present in the field; raises when none is left.
    static int RandomUnusedCode(const QString &tablePath, const QString &fieldName, int limit);
    // The same, not among `used`.
    static int RandomUnusedCode(const QList<int> &used, int limit);

signals:
    void BordersChanged();

private:
    const BorderEntry *find(int code) const;

    Paths &m_paths;
    Settings &m_settings;
    QList<BorderEntry> m_entries;
};

} // namespace kv
