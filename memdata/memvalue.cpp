/*
 * Converts field values of an in-memory table between the forms callers pass in and the forms the
 * table keeps, and compares and prints the kept values. memToStored checks and converts an
 * incoming QVariant by field type through the file-local to* helpers, which throw Error with one
 * of the message formats. memFromStored and memStoredText turn a kept value back into Qt date and
 * time types or into text. Dates are kept as day numbers offset by kDateDelta, times as
 * milliseconds since midnight, and date-times as a double count of milliseconds on the same day
 * scale, so memMSecsOf and memCompareValues can order all three. Text is ordered by a
 * per-character weight that puts Ё right after Е.
 */
#include "memdata/memvalue.h"

#include "platform/dates.h"
#include "platform/error.h"
#include "platform/text.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {

// Fills the format's single %1 with the offending text and throws, so each converter below leaves
// through an Error instead of returning a default.
[[noreturn]] void badValue(const QString &fmt, const QString &text)
{
    throw Error(fmt.arg(text));
}

// Message formats for badValue each take one %1 for the rejected text; kOutOfRange instead takes
// the value and both limits.
const QString kBadInteger = QStringLiteral("'%1' не является допустимым целым значением");
const QString kBadFloat = QStringLiteral("'%1' не является допустимым вещественным значением");
const QString kBadDate = QStringLiteral("'%1' не является допустимой датой");
const QString kBadTime = QStringLiteral("'%1' не является допустимым временем");
const QString kBadDateTime = QStringLiteral("'%1' не является допустимой датой и временем");
const QString kBadBool = QStringLiteral("'%1' не является допустимым логическим значением");
const QString kOutOfRange = QStringLiteral("Значение %1 вне допустимого диапазона от %2 до %3");

// Booleans become 0 or 1, integer types convert directly, floating values are range-checked and
// rounded, and any other type goes through its text.
qlonglong toInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    // The common ones read straight, not through the type conversion.
    case QMetaType::Int: return *static_cast<const int *>(v.constData());
    case QMetaType::LongLong: return *static_cast<const qlonglong *>(v.constData());
    case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return v.toLongLong();
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        // NaN, infinities and magnitudes beyond 9.2e18 are refused before rounding, which keeps
        // the result inside the qlonglong range.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) badValue(kBadInteger, formatShortest(d));
        return roundToInt64(d);
    }
    default: {
        // Text is trimmed and one leading plus sign is removed before parsing, so " +42 " gives
        // 42. "4.5" fails, and the error quotes the untrimmed text.
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qlonglong r = s.startsWith(QLatin1Char('+')) ? s.mid(1).toLongLong(&ok) : s.toLongLong(&ok);
        if (!ok) badValue(kBadInteger, v.toString());
        return r;
    }
    }
}

// Double and Int are read from the variant's storage and booleans give 0.0 or 1.0. Strings and
// byte arrays go through parseFloat, and other types use QVariant's own conversion with its
// success flag.
double toFloat(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: return *static_cast<const double *>(v.constData());
    case QMetaType::Int: return *static_cast<const int *>(v.constData());
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: case QMetaType::QByteArray: {
        bool ok = false;
        const double d = parseFloat(v.toString(), &ok);
        if (!ok) badValue(kBadFloat, v.toString());
        return d;
    }
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) badValue(kBadFloat, v.toString());
        return d;
    }
    }
}

// Returns v unchanged when lo <= v <= hi and otherwise throws with the value and both limits;
// memToStored uses it to fit a 64-bit reading into a field's width.
qlonglong checkRange(qlonglong v, qlonglong lo, qlonglong hi)
{
    if (v < lo || v > hi) throw Error(kOutOfRange.arg(QString::number(v), QString::number(lo), QString::number(hi)));
    return v;
}

// Accepts "h:m", "h:m:s" or "h:m:s.f" after trimming. The fraction is padded or cut to three
// digits, so "7:05:09.5" gives 07:05:09.500 and ".12345" gives 123 ms. ok is cleared first so each
// early return reports failure, and QTime's own range check refuses values such as "24:00".
QTime parseTime(const QString &text, bool *ok)
{
    const QStringList p = text.trimmed().split(QLatin1Char(':'));
    *ok = false;
    if (p.size() < 2 || p.size() > 3) return QTime();
    int h, m, s = 0, ms = 0;
    bool a, b, c = true;
    h = p[0].toInt(&a);
    m = p[1].toInt(&b);
    if (p.size() == 3) {
        const QStringList sp = p[2].split(QLatin1Char('.'));
        s = sp[0].toInt(&c);
        // A seconds part with more than one dot is refused; when the seconds number itself is
        // unreadable, the fraction is skipped and the check below fails.
        if (c && sp.size() == 2) ms = sp[1].leftJustified(3, QLatin1Char('0')).left(3).toInt(&c);
        else if (sp.size() > 2) c = false;
    }
    if (!a || !b || !c) return QTime();
    QTime t(h, m, s, ms);
    *ok = t.isValid();
    return t;
}

// A QDate must be valid and a QDateTime gives its date. For a string only the text before its
// first space is used, read by ReadDate.
int toDay(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid()) badValue(kBadDate, QString());
        return memDayNumber(d);
    }
    case QMetaType::QDateTime: return memDayNumber(v.toDateTime().date());
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        const QDate d = ReadDate(s.section(QLatin1Char(' '), 0, 0));
        // Years below 1 are refused along with unreadable dates.
        if (!d.isValid() || d.year() < 1) badValue(kBadDate, v.toString());
        return memDayNumber(d);
    }
    // Numbers are floored, so 1.0 and 1.75 give the same day and -0.5 gives the day before the
    // platform's day 0.
    default:
        // A number is a date of the platform's day count (0 = 30.12.1899).
        return int(std::floor(toFloat(v))) + kDateDelta;
    }
}

// QTime and QDateTime give their time of day, strings go through parseTime, and numbers keep only
// their fraction of a day.
int toTimeMs(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid()) badValue(kBadTime, QString());
        return memTimeMSecs(t);
    }
    case QMetaType::QDateTime: return memTimeMSecs(v.toDateTime().time());
    case QMetaType::QString: {
        bool ok = false;
        const QTime t = parseTime(v.toString(), &ok);
        if (!ok) badValue(kBadTime, v.toString());
        return memTimeMSecs(t);
    }
    default: {
        const double d = toFloat(v);
        // The fraction is taken after flooring, so -0.25 counts as 0.75 of a day. The modulo turns
        // a fraction that rounds up to a whole day back into 0.
        const double frac = d - std::floor(d);
        return int(std::llround(frac * kMSecsPerDay)) % int(kMSecsPerDay);
    }
    }
}

// A string is split at its first space into a date read by ReadDate and an optional time read by
// parseTime, so a date alone means midnight.
double toDateTimeMs(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) badValue(kBadDateTime, QString());
        return memDateTimeMSecs(dt);
    }
    case QMetaType::QDate: return double(toDay(v)) * kMSecsPerDay;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        const QString datePart = s.section(QLatin1Char(' '), 0, 0);
        const QString timePart = s.section(QLatin1Char(' '), 1).trimmed();
        const QDate d = ReadDate(datePart);
        if (!d.isValid() || d.year() < 1) badValue(kBadDateTime, v.toString());
        int ms = 0;
        if (!timePart.isEmpty()) {
            bool ok = false;
            const QTime t = parseTime(timePart, &ok);
            if (!ok) badValue(kBadDateTime, v.toString());
            ms = memTimeMSecs(t);
        }
        return double(memDayNumber(d)) * kMSecsPerDay + ms;
    }
    default: {
        const double d = toFloat(v);
        // A number is a platform day count with the time of day as its fraction. Adding kDateDelta
        // moves it onto the stored day scale before it is scaled and rounded to whole
        // milliseconds.
        return std::round((d + kDateDelta) * kMSecsPerDay);
    }
    }
}

// Non-strings use QVariant's conversion. A trimmed string is accepted when it matches, under
// sameText, the same-length start of "False" or "True", so "F" and "tr" are read while "Truest" is
// refused.
bool toBool(const QVariant &v)
{
    if (v.typeId() != QMetaType::QString) return v.toBool();
    const QString s = v.toString().trimmed();
    const QString t = QStringLiteral("True"), f = QStringLiteral("False");
    // "False" is tried first; any text matching neither reaches badValue, which does not return.
    if (sameText(s, f.left(s.size()))) return false;
    if (sameText(s, t.left(s.size()))) return true;
    badValue(kBadBool, v.toString());
}

// Sort weight of a character: its upper case, with Ё/ё right after Е as in
// the Russian alphabet.
int weight(QChar c)
{
    // ASCII and Cyrillic small letters are shifted to capitals by fixed offsets: U+0430–U+044F by
    // 0x20 and U+0450–U+045F by 0x50, so ё (U+0451) becomes Ё (U+0401). Other letters up to U+03FF
    // go through upperCase.
    char16_t u = c.unicode();
    if (u >= 'a' && u <= 'z') u = char16_t(u - 32);
    else if (u >= 0x0430 && u <= 0x044F) u = char16_t(u - 0x20);
    else if (u >= 0x0450 && u <= 0x045F) u = char16_t(u - 0x50);
    else if (u == 0x0491) u = 0x0490;
    else if (u > 0x7F && u < 0x0400) u = upperCase(QString(c)).at(0).unicode();
    // Doubling every code leaves an odd slot between neighbours, so Ё takes 0x0415*2+1 = 2091,
    // between Е at 2090 and Ж at 2092.
    if (u == 0x0401) return 0x0415 * 2 + 1;      // Ё
    if (u == 0x0451) return 0x0435 * 2 + 1;      // ё
    return int(u) * 2;
}

// NaN compares equal to any value here, because both tests are false.
int compareDoubles(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

// Codes 1 to 21 are those that memTypeFromCode maps to a type; 0, the Unknown entry of
// memTypeName, is not supported.
bool memTypeSupported(MemFieldType t)
{
    const int c = int(t);
    return c >= 1 && c <= 21;
}

bool memTypeIsBlob(MemFieldType t)
{
    // Relies on the enum order: every code from Blob to TypedBinary, inclusive, counts as a blob.
    return int(t) >= int(MemFieldType::Blob) && int(t) <= int(MemFieldType::TypedBinary);
}

bool memTypeIsString(MemFieldType t)
{
    return t == MemFieldType::String || t == MemFieldType::WideString;
}

bool memTypeIsMemoLike(MemFieldType t)
{
    return t == MemFieldType::Memo || t == MemFieldType::FmtMemo;
}

bool memTypeIsAutoNumbered(MemFieldType t)
{
    return t == MemFieldType::AutoInc;
}

MemFieldType memTypeFromCode(int code)
{
    // Any code outside 1..21 maps to Unknown rather than to an unnamed enum value.
    return code >= 1 && code <= 21 ? MemFieldType(code) : MemFieldType::Unknown;
}

QString memTypeName(MemFieldType t)
{
    // Indexed by the type's code. The 22 names cover 0 to 21, and any other code prints as
    // Unknown.
    static const char *const names[] = {
        "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float",
        "Currency", "BCD", "Date", "Time", "DateTime", "AutoInc", "Blob", "Memo",
        "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary",
        "WideString", "Largeint"};
    const int c = int(t);
    if (c >= 0 && c <= 21) return QString::fromLatin1(names[c]);
    return QStringLiteral("Unknown");
}

// Bytes one value takes natively. A String of 30 takes 31, a WideString of 10 takes (10+1)*2 = 22,
// BCD takes 34, and blobs and any unlisted type take 0.
int memNativeSize(MemFieldType t, int size)
{
    switch (t) {
    case MemFieldType::String: return size + 1;
    case MemFieldType::WideString: return (size + 1) * 2;
    case MemFieldType::Smallint: case MemFieldType::Word: case MemFieldType::Boolean: return 2;
    case MemFieldType::Integer: case MemFieldType::AutoInc: case MemFieldType::Date:
    case MemFieldType::Time: return 4;
    case MemFieldType::Float: case MemFieldType::Currency: case MemFieldType::DateTime:
    case MemFieldType::Largeint: return 8;
    case MemFieldType::BCD: return 34;
    default: return 0;
    }
}

// memDayNumber and memDateFromDay are inverses; both move between daysSince1899 and the stored
// scale by kDateDelta.
int memDayNumber(const QDate &d)
{
    return int(daysSince1899(d) + kDateDelta);
}

QDate memDateFromDay(int day)
{
    return dateFromDays1899(qint64(day) - kDateDelta);
}

int memTimeMSecs(const QTime &t)
{
    return t.msecsSinceStartOfDay();
}

QTime memTimeFromMSecs(int ms)
{
    return QTime::fromMSecsSinceStartOfDay(ms);
}

double memDateTimeMSecs(const QDateTime &dt)
{
    // Stored day number times kMSecsPerDay plus milliseconds since midnight, so date-times order
    // the same way memMSecsOf orders Date and Time values.
    return double(memDayNumber(dt.date())) * kMSecsPerDay + memTimeMSecs(dt.time());
}

QDateTime memDateTimeFromMSecs(double ms)
{
    // Flooring keeps the remainder non-negative, so a value half a day below a multiple of
    // kMSecsPerDay belongs to the day before, at noon.
    const double day = std::floor(ms / kMSecsPerDay);
    const int rest = int(ms - day * kMSecsPerDay);
    return QDateTime(memDateFromDay(int(day)), memTimeFromMSecs(rest));
}

QVariant memToStored(MemFieldType t, int size, const QVariant &value)
{
    // Invalid values, null values and empty strings are all kept as an invalid QVariant, meaning
    // no value.
    if (!value.isValid() || value.isNull()) return QVariant();
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) return QVariant();
    switch (t) {
    case MemFieldType::String:
    case MemFieldType::WideString: {
        // Doubles are written in their shortest form for string fields. Text longer than a
        // positive size is cut to size characters, and an empty result is kept as no value.
        QString s = value.typeId() == QMetaType::Double ? formatShortest(value.toDouble())
                                                        : value.toString();
        if (size > 0 && s.size() > size) s.truncate(size);
        if (s.isEmpty()) return QVariant();
        return s;
    }
    // Each integer field reads 64 bits first and then checks its own width: Smallint
    // -32768..32767, Word 0..65535, and Integer and AutoInc the int range. Largeint takes the full
    // qlonglong.
    case MemFieldType::Smallint: return int(checkRange(toInteger(value), -32768, 32767));
    case MemFieldType::Word: return int(checkRange(toInteger(value), 0, 65535));
    case MemFieldType::Integer:
    case MemFieldType::AutoInc:
        return int(checkRange(toInteger(value), std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max()));
    case MemFieldType::Largeint: return toInteger(value);
    case MemFieldType::Boolean: return toBool(value);
    case MemFieldType::Float:
    case MemFieldType::Currency: return toFloat(value);
    // BCD keeps four decimals: 1.23456 becomes 12345.6, rounds to 12346 and is kept as 1.2346.
    case MemFieldType::BCD: return std::round(toFloat(value) * 10000.0) / 10000.0;
    case MemFieldType::Date: return toDay(value);
    case MemFieldType::Time: return toTimeMs(value);
    case MemFieldType::DateTime: return toDateTimeMs(value);
    default:
        // Other types, blobs among them, keep byte arrays as they are and take any other value as
        // text.
        return value.typeId() == QMetaType::QByteArray ? value : QVariant(value.toString());
    }
}

// Undoes the date and time encodings of memToStored; every other type is returned as kept.
QVariant memFromStored(MemFieldType t, const QVariant &stored)
{
    if (!stored.isValid()) return QVariant();
    switch (t) {
    case MemFieldType::Date: return memDateFromDay(stored.toInt());
    case MemFieldType::Time: return memTimeFromMSecs(stored.toInt());
    case MemFieldType::DateTime: return memDateTimeFromMSecs(stored.toDouble());
    default: return stored;
    }
}

QString memStoredText(MemFieldType t, const QVariant &stored)
{
    if (!stored.isValid()) return QString();
    switch (t) {
    // Booleans print as True or False, which toBool reads back.
    case MemFieldType::Boolean: return stored.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case MemFieldType::Float: case MemFieldType::Currency: case MemFieldType::BCD:
        return formatShortest(stored.toDouble());
    case MemFieldType::Date: return formatDate(memDateFromDay(stored.toInt()));
    case MemFieldType::Time: {
        const QTime tm = memTimeFromMSecs(stored.toInt());
        return tm.toString(tm.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
    }
    case MemFieldType::DateTime: {
        const QDateTime dt = memDateTimeFromMSecs(stored.toDouble());
        QString s = formatDate(dt.date());
        const QTime tm = dt.time();
        // A date-time at midnight prints as its date alone, which toDateTimeMs reads back as
        // midnight; times show milliseconds only when they are non-zero.
        if (tm.msecsSinceStartOfDay() != 0)
            s += QLatin1Char(' ') + tm.toString(tm.msec() ? QStringLiteral("hh:mm:ss.zzz")
                                                          : QStringLiteral("hh:mm:ss"));
        return s;
    }
    default: return stored.toString();
    }
}

// Orders by character weight first and then by length, so "Еж" < "Ёж" < "Ж" and a prefix comes
// first. Case decides only when every weight matches.
int memCompareText(const QString &a, const QString &b, bool caseInsensitive)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = weight(a.at(i)), y = weight(b.at(i));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    if (caseInsensitive) return 0;
    // Same letters: the first difference in case decides, small letter first.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        // The higher code unit wins, which puts the small letter first: "a" (0x61) sorts before
        // "A" (0x41).
        if (x != y) return x > y ? -1 : 1;
    }
    return 0;
}

// Puts Date, Time and DateTime values on one millisecond scale. A Time is placed on day
// kDateDelta, and a value that does not read as a number counts as 0.
double memMSecsOf(MemFieldType t, const QVariant &stored)
{
    bool ok = false;
    switch (t) {
    case MemFieldType::Date: {
        const int d = stored.toInt(&ok);
        return ok ? double(d) * kMSecsPerDay : 0.0;
    }
    case MemFieldType::Time: {
        const int ms = stored.toInt(&ok);
        return ok ? double(kDateDelta) * kMSecsPerDay + ms : 0.0;
    }
    default: {
        const double ms = stored.toDouble(&ok);
        return ok && std::isfinite(ms) ? ms : 0.0;
    }
    }
}

int memCompareValues(MemFieldType t, const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool na = !a.isValid(), nb = !b.isValid();
    // An invalid value means no value and sorts before any value; two invalid values are equal.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    switch (t) {
    case MemFieldType::String:
    case MemFieldType::WideString:
        return memCompareText(a.toString(), b.toString(), caseInsensitive);
    case MemFieldType::Smallint: case MemFieldType::Integer: case MemFieldType::Word:
    case MemFieldType::AutoInc: case MemFieldType::Largeint: case MemFieldType::Boolean: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case MemFieldType::Float: case MemFieldType::Currency: case MemFieldType::BCD:
        return compareDoubles(a.toDouble(), b.toDouble());
    case MemFieldType::Date: case MemFieldType::Time: case MemFieldType::DateTime:
        return compareDoubles(memMSecsOf(t, a), memMSecsOf(t, b));
    // All values of unlisted types, such as blobs, compare equal.
    default:
        return 0;
    }
}

} // namespace kv
