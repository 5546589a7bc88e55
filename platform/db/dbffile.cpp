/*
 * Reads, checks and writes dBASE tables whose text is in code page 1251. parse turns the header
 * and 32-byte field descriptors into a DbfFile. Records are decoded by RecordDecoder, which takes
 * a copy-free fast path and falls back to decodeValue for anything unusual. inspectImage scans raw
 * records with holdsValue to find the first damaged one and how the file ends. serialize rebuilds
 * a file from fields and rows. encodeRecord keeps the bytes of any field whose value did not
 * change, and every write goes through writeFileAtomically or writeInPlace, both of which test
 * hooks can make fail.
 */
#include "platform/db/dbffile.h"

#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// Little-endian readers and writers for the binary header fields.
quint16 rd16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 rd32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
void wr16(QByteArray &b, int at, quint16 v) { b[at] = char(v & 0xFF); b[at + 1] = char(v >> 8); }
void wr32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QString notATable(const QString &path)
{
    return QStringLiteral("Файл \"%1\" не является таблицей dBASE или повреждён.").arg(QDir::toNativeSeparators(path));
}

QByteArray trimRightBytes(const QByteArray &b)
{
    int e = b.size();
    while (e > 0 && (b[e - 1] == ' ' || b[e - 1] == '\0')) --e;
    return b.left(e);
}

// True for a space, tab, line feed, vertical tab, form feed or carriage return.
bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// decodeValue over the bytes of a record without copying them, for the
// plain cases; false leaves a value to decodeValue (same result, slower).
bool decodeInPlace(const DbfField &f, bool integer, const char *p, int len, QVariant &out)
{
    switch (f.type) {
    case 'C': {
        // Trailing spaces and NULs are padding. A field made only of padding is no value.
        int e = len;
        while (e > 0 && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
        out = e == 0 ? QVariant() : QVariant(fromCp1251(std::string_view(p, size_t(e))));
        return true;
    }
    case 'N':
    case 'F':
    case 'D': {
        int b = 0, e = len;
        while (b < e && asciiSpace(p[b])) ++b;
        while (e > b && asciiSpace(p[e - 1])) --e;
        if (b == e) {
            out = QVariant();
            return true;
        }
        if (f.type == 'D') {
            // A date that is not exactly 8 characters after trimming is no value. A non-digit
            // hands the field to decodeValue, and a digit string that is no real date (month 13,
            // for instance) is no value.
            if (e - b != 8) {
                out = QVariant();
                return true;
            }
            int digits[8];
            for (int i = 0; i < 8; ++i) {
                if (p[b + i] < '0' || p[b + i] > '9') return false;
                digits[i] = p[b + i] - '0';
            }
            const QDate d(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                          digits[6] * 10 + digits[7]);
            out = d.isValid() ? QVariant(d) : QVariant();
            return true;
        }
        // Plain decimals that the column's own form writes back unchanged:
        // no more decimals than declared and few enough digits for a double,
        // so rounding to the column (decodeValue) gives the same number.
        int before = 0, after = 0;
        bool point = false;
        for (int i = b; i < e; ++i) {
            const char c = p[i];
            if (c >= '0' && c <= '9') (point ? after : before)++;
            else if (c == '.' && !point) point = true;
            else if (!((c == '-' || c == '+') && i == b)) return false;
        }
        // For example, in N(8,2) the text " 12.5" has 2 digits before the point and 1 after, and 1
        // ≤ 2 and 2+2 ≤ 15, so it is parsed here. "12.345" has 3 decimals and goes to decodeValue
        // for rounding.
        if (after > f.decimals || before + f.decimals > 15) return false;
        const char *first = p + b, *last = p + e;
        if (*first == '+') ++first;
        double v = 0;
        const auto res = std::from_chars(first, last, v);
        if (res.ec != std::errc() || res.ptr != last) {
            out = QVariant();   // rubbish: no value
            return true;
        }
        if (v == 0 && std::signbit(v)) return false;   // how a negative zero is written back decides
        // Integer columns get an int when the number is whole and fits. Otherwise the value stays
        // a double, as decodeValue does.
        if (integer && v == std::floor(v) && std::fabs(v) <= 2147483647.0) out = QVariant(int(v));
        else out = QVariant(v);
        return true;
    }
    default:
        return false;
    }
}

QString doesNotFit(const DbfField &f, const QString &text)
{
    return QStringLiteral("Значение %1 не помещается в поле '%2'.").arg(text, f.name);
}

} // namespace

// Maps a dBASE column to a field type. An N column with decimals or a length of 10 or more is
// Float, one shorter than 5 is SmallInt, and the rest are Integer. So N(4,0) is SmallInt, N(9,0)
// is Integer and N(10,0) is Float. Unknown type codes read as String.
FieldDef toFieldDef(const DbfField &f)
{
    FieldDef d;
    d.name = f.name;
    d.size = f.length;
    d.decimals = f.decimals;
    switch (f.type) {
    case 'C': d.type = FieldType::String; break;
    case 'N':
        if (f.decimals > 0 || f.length >= 10) d.type = FieldType::Float;
        else if (f.length < 5) d.type = FieldType::SmallInt;
        else d.type = FieldType::Integer;
        break;
    case 'F': d.type = FieldType::Float; break;
    case 'D': d.type = FieldType::Date; d.size = 0; break;
    case 'L': d.type = FieldType::Boolean; d.size = 0; break;
    case 'M': d.type = FieldType::Memo; d.size = 0; break;
    default: d.type = FieldType::String; break;
    }
    return d;
}

// Returns an empty string when the field list can be written, else the first problem found. Names
// must be 1 to 10 bytes in code page 1251.
QString DbfFile::fieldsError(const QList<DbfField> &fields)
{
    if (fields.isEmpty()) return QStringLiteral("Таблица должна иметь хотя бы одно поле.");
    // The count starts at 1 for the deletion flag that begins each record.
    int total = 1;
    for (const DbfField &f : fields) {
        const QByteArray n = toCp1251(f.name);
        if (n.isEmpty() || n.size() > 10) return QStringLiteral("Неверное имя поля '%1'.").arg(f.name);
        switch (f.type) {
        case 'C': if (f.length < 1 || f.length > 254) return QStringLiteral("Неверная длина поля '%1'.").arg(f.name); break;
        case 'N': case 'F':
            // A positive decimal count must leave room for a point and at least one digit. N(5,3)
            // passes because 3 ≤ 5-2, but N(5,4) is refused.
            if (f.length < 1 || f.length > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
                return QStringLiteral("Неверная длина поля '%1'.").arg(f.name);
            break;
        case 'D': if (f.length != 8) return QStringLiteral("Неверная длина поля '%1'.").arg(f.name); break;
        case 'L': if (f.length != 1) return QStringLiteral("Неверная длина поля '%1'.").arg(f.name); break;
        case 'M': if (f.length != 10) return QStringLiteral("Неверная длина поля '%1'.").arg(f.name); break;
        default: return QStringLiteral("Неверный тип поля '%1'.").arg(f.name);
        }
        total += f.length;
    }
    if (total > 4000) return QStringLiteral("Слишком длинная запись таблицы.");
    return QString();
}

// Decodes one field from its raw bytes. Anything unreadable becomes no value rather than an error.
QVariant DbfFile::decodeValue(const DbfField &f, const QByteArray &raw)
{
    switch (f.type) {
    case 'C': {
        // A blank text is no value, as the desktop engine reported it.
        const QByteArray t = trimRightBytes(raw);
        if (t.isEmpty()) return QVariant();
        return fromCp1251(t);
    }
    case 'N':
    case 'F': {
        const QByteArray t = raw.trimmed();
        if (t.isEmpty()) return QVariant();
        bool ok = false;
        double v = parseFloat(QString::fromLatin1(t), &ok);
        if (!ok || !std::isfinite(v)) return QVariant();   // asterisks or rubbish: no value
        // Shown as it would be written: rounded to the declared decimals.
        v = parseFloat(formatFixed(v, f.decimals));
        const FieldDef d = toFieldDef(f);
        if (isIntegerType(d.type)) {
            if (v != std::floor(v) || std::fabs(v) > 2147483647.0) return QVariant(v);
            return QVariant(int(v));
        }
        return QVariant(v);
    }
    case 'D': {
        const QByteArray t = raw.trimmed();
        if (t.size() != 8) return QVariant();
        const QDate d = QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    // T, t, Y and y read true, and F, f, N and n read false. '?', a blank or anything else is no
    // value.
    case 'L': {
        const char c = raw.isEmpty() ? ' ' : raw[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return QVariant(true);
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return QVariant(false);
        return QVariant();
    }
    // Memo fields (M) and unknown types decode to no value. Memo text is not read here.
    default:
        return QVariant();
    }
}

// Encodes a value into a field's bytes, raising when it cannot be stored. For fields that
// fieldsError accepts, the result is exactly the field's length.
QByteArray DbfFile::encodeValue(const DbfField &f, const QVariant &v)
{
    const bool null = !v.isValid() || v.isNull();
    QByteArray out;
    switch (f.type) {
    case 'C': {
        QByteArray b = null ? QByteArray() : toCp1251(v.toString());
        // The cut is made in bytes after conversion to code page 1251.
        if (b.size() > f.length) b.truncate(f.length);
        // A control character (a tab pasted into a name, a byte of a map
        // file) is no text of a table: written as it is, the record would
        // read as damaged. It is kept as a blank.
        for (char &c : b)
            if (uchar(c) < 0x20) c = ' ';
        out = b + QByteArray(f.length - b.size(), ' ');
        break;
    }
    case 'N':
    case 'F': {
        if (null) {
            out = QByteArray(f.length, ' ');
            break;
        }
        QByteArray text;
        // For example, the int 42 in N(8,2) becomes "42.00", padded on the left to "   42.00". The
        // int 123456 in N(5,0) is 6 characters and raises below.
        if (v.typeId() == QMetaType::Int) {
            // What the fixed form of the number gives, without the detour through a double.
            text = QByteArray::number(v.toInt());
            if (f.decimals > 0) text += '.' + QByteArray(std::clamp(f.decimals, 0, 18), '0');
        } else {
            bool ok = true;
            const QVariant c = coerceValue(FieldType::Float, v, &ok);
            if (!ok) throw Error(doesNotFit(f, v.toString()));
            // Blank text converts to no value and is written as blanks.
            if (!c.isValid()) {
                out = QByteArray(f.length, ' ');
                break;
            }
            const double d = c.toDouble();
            if (!std::isfinite(d)) throw Error(doesNotFit(f, v.toString()));
            // The number is rounded to the declared decimals. The text is then right-aligned, or
            // raises when it is longer than the field.
            text = formatFixed(d, f.decimals).toLatin1();
        }
        if (text.size() > f.length) throw Error(doesNotFit(f, QString::fromLatin1(text)));
        out.reserve(f.length);
        out.fill(' ', f.length - text.size());
        out += text;
        break;
    }
    case 'D': {
        if (null) {
            out = QByteArray(8, ' ');
            break;
        }
        bool ok = true;
        const QVariant c = coerceValue(FieldType::Date, v, &ok);
        if (!ok) throw Error(QStringLiteral("'%1' - неверная дата для поля '%2'").arg(v.toString(), f.name));
        if (!c.isValid()) {
            out = QByteArray(8, ' ');
            break;
        }
        const QDate d = c.toDate();
        // Years are limited to 1..9999 so that the date always fills exactly eight digits.
        if (d.year() < 1 || d.year() > 9999) throw Error(doesNotFit(f, formatDate(d)));
        out = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        break;
    }
    case 'L': {
        if (null) {
            // No value in a logical field is written as '?', which decodeValue reads back as no
            // value.
            out = QByteArray(1, '?');
            break;
        }
        bool ok = true;
        const QVariant c = coerceValue(FieldType::Boolean, v, &ok);
        if (!ok) throw Error(QStringLiteral("'%1' - неверное логическое значение для поля '%2'").arg(v.toString(), f.name));
        out = QByteArray(1, !c.isValid() ? '?' : (c.toBool() ? 'T' : 'F'));
        break;
    }
    default:
        out = QByteArray(f.length, ' ');
        break;
    }
    return out;
}

// Checks the header and field descriptors, raising when the image is no table. With withRows it
// also decodes every record that recordsIn counts.
DbfFile DbfFile::parse(const QByteArray &bytes, const QString &path, bool withRows)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 33) throw Error(notATable(path));
    DbfFile t;
    t.version = p[0];
    // Versions whose low three bits are 3 are accepted. Besides those, only the three exact
    // version bytes listed below are accepted.
    switch (t.version & 0x07) {
    case 0x03: break;   // dBASE III+/IV and their memo/SQL variants
    default:
        if (t.version != 0x30 && t.version != 0x31 && t.version != 0xF5) throw Error(notATable(path));
    }
    const int headerLen = rd16(p + 8);
    const int recordLen = rd16(p + 10);
    t.languageDriver = p[29];
    // The header length at offset 8 must lie within the file, and the record length is at offset
    // 10.
    if (headerLen < 33 || headerLen > size || recordLen < 1) throw Error(notATable(path));
    int at = 32;
    int sum = 1;
    // Descriptors are 32 bytes each from offset 32, ending at the 0x0D terminator or the end of
    // the header.
    while (at + 32 <= headerLen && p[at] != 0x0D) {
        DbfField f;
        int nameLen = 0;
        while (nameLen < 11 && p[at + nameLen] != 0) ++nameLen;
        f.name = fromCp1251(QByteArray(reinterpret_cast<const char *>(p + at), nameLen)).trimmed();
        f.type = char(p[at + 11]);
        f.length = p[at + 16];
        f.decimals = p[at + 17];
        // For example, a length byte of 16 with decimals 1 gives 16 + 256 = 272 characters.
        if (f.type == 'C' && f.decimals > 0) {   // long character fields of some writers
            f.length += f.decimals * 256;
            f.decimals = 0;
        }
        if (f.name.isEmpty() || f.length == 0) throw Error(notATable(path));
        t.fields << f;
        sum += f.length;
        at += 32;
    }
    // The field lengths plus the one flag byte must equal the declared record length, or the image
    // is refused.
    if (t.fields.isEmpty() || sum != recordLen) throw Error(notATable(path));
    if (!withRows) return t;
    const qsizetype n = t.recordsIn(bytes);
    t.rows.reserve(n);
    const RecordDecoder decoder(t.fields);
    for (qsizetype r = 0; r < n; ++r) {
        const char *rec = bytes.constData() + headerLen + r * recordLen;
        DbfRow row;
        row.deleted = rec[0] == '*';
        // The bytes after the flag are kept, so encodeRecord can write unchanged fields back
        // exactly as they were.
        row.raw = QByteArray(rec + 1, recordLen - 1);
        decoder.decode(rec + 1, row.values);
        t.rows << std::move(row);
    }
    return t;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as a dBASE writer puts it in its field: blank, or a sign, digits
// with a point, and an exponent, between spaces.
bool numberText(const char *p, int len)
{
    int b = 0, e = len;
    while (b < e && p[b] == ' ') ++b;
    while (e > b && p[e - 1] == ' ') --e;
    if (b == e) return true;
    int i = b;
    if (p[i] == '+' || p[i] == '-') ++i;
    int digits = 0;
    while (i < e && isDigit(p[i])) ++i, ++digits;
    if (i < e && p[i] == '.') {
        ++i;
        while (i < e && isDigit(p[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i == e) return true;
    if (p[i] != 'e' && p[i] != 'E') return false;
    ++i;
    if (i < e && (p[i] == '+' || p[i] == '-')) ++i;
    int exponent = 0;
    while (i < e && isDigit(p[i])) ++i, ++exponent;
    if (exponent == 0 || i != e) return false;
    // An exponent can carry a number past what a double holds.
    const char *first = p + b + (p[b] == '+' ? 1 : 0);
    double v = 0;
    const auto res = std::from_chars(first, p + e, v);
    return res.ec == std::errc() && std::isfinite(v);
}

}   // namespace

// Tells whether raw bytes are a value a dBASE writer could have put in this field. inspectImage
// uses it to find damage.
bool DbfFile::holdsValue(const DbfField &f, const char *at)
{
    const int len = f.length;
    switch (f.type) {
    case 'C': {
        // Text of code page 1251; zero bytes only as the padding at its end.
        bool padding = false;
        for (int i = 0; i < len; ++i) {
            const auto c = uchar(at[i]);
            if (padding) {
                if (c != 0) return false;
            } else if (c == 0) {
                padding = true;
            } else if (c < 0x20) {
                return false;
            }
        }
        return true;
    }
    case 'N':
    case 'F': return numberText(at, len);
    case 'D': {
        if (len != 8) return false;
        bool blank = true, zeros = true, digits = true;
        for (int i = 0; i < 8; ++i) {
            blank = blank && at[i] == ' ';
            zeros = zeros && at[i] == '0';
            digits = digits && isDigit(at[i]);
        }
        // Eight blanks or eight zeros are an empty date and count as valid. Otherwise all eight
        // must be digits forming a real date.
        if (blank || zeros) return true;   // no date
        if (!digits) return false;
        const auto num = [&](int from, int n) {
            int v = 0;
            for (int i = from; i < from + n; ++i) v = v * 10 + (at[i] - '0');
            return v;
        };
        return QDate(num(0, 4), num(4, 2), num(6, 2)).isValid();
    }
    // The NUL test is needed because strchr also matches the string's terminating NUL.
    case 'L': return len == 1 && std::strchr("TtFfYyNn? ", at[0]) != nullptr && at[0] != '\0';
    case 'M': {
        // The number of the memo's first block, or blank.
        int i = 0;
        while (i < len && at[i] == ' ') ++i;
        while (i < len && isDigit(at[i])) ++i;
        while (i < len && at[i] == ' ') ++i;
        return i == len;
    }
    // Unknown field types are accepted as they are.
    default: return true;
    }
}

DbfFile inspectImage(const QByteArray &bytes, const QString &path, DbfRecords &r)
{
    DbfFile t = DbfFile::parse(bytes, path, false);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    const qsizetype headerLen = DbfFile::headerLengthOf(bytes), recordLen = t.recordLength();
    r = DbfRecords{};
    r.counted = rd32(p + 4);
    qsizetype at = headerLen;
    for (; r.whole < r.counted; at += recordLen) {
        // The records end at the end of the file or at an end mark; a single
        // byte after the last whole record is where the end mark belongs.
        if (at >= size || p[at] == 0x1A) break;
        if (at + recordLen > size) {
            r.cutInside = size - at > 1;
            break;
        }
        // Checking stops once r.bad is set, so only the first damaged record is reported.
        if (r.bad < 0) {
            const char *rec = bytes.constData() + at;
            int badField = -1;
            // A flag byte other than a blank (live) or '*' (deleted) is damage by itself.
            const bool flagBad = rec[0] != ' ' && rec[0] != '*';
            if (rec[0] == ' ') {
                // A deleted record holds nothing of the table.
                qsizetype off = 1;
                for (int i = 0; i < t.fields.size() && badField < 0; ++i) {
                    if (!DbfFile::holdsValue(t.fields[i], rec + off)) badField = i;
                    off += t.fields[i].length;
                }
            }
            if (flagBad || badField >= 0) {
                r.bad = r.whole;
                r.badField = flagBad ? -1 : badField;
                r.zeroed = std::all_of(rec, rec + recordLen, [](char c) { return c == 0; });
            }
        }
        ++r.whole;
    }
    // Extra records are counted only when all counted records were whole. The count stops at an
    // end mark or a partial record.
    if (r.whole == r.counted)
        for (; at + recordLen <= size && p[at] != 0x1A; at += recordLen) ++r.beyond;
    return t;
}

// Returns how many records to read. This is the smaller of the header's count and the number of
// full records present, cut at the first record starting with the end mark. If the header says 10
// and 7 full records exist, it returns 7. If record 5 starts with 0x1A, it returns 5.
qsizetype DbfFile::recordsIn(const QByteArray &bytes) const
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype headerLen = headerLengthOf(bytes), recordLen = recordLength();
    // A short file keeps the records that are there in full.
    const qsizetype available = (bytes.size() - headerLen) / recordLen;
    const qsizetype n = std::min<qsizetype>(rd32(p + 4), available);
    for (qsizetype r = 0; r < n; ++r)
        if (p[headerLen + r * recordLen] == 0x1A) return r;
    return n;
}

// Reads the 16-bit header length at offset 8, so the image must hold at least 10 bytes.
int DbfFile::headerLengthOf(const QByteArray &bytes)
{
    return rd16(reinterpret_cast<const uchar *>(bytes.constData()) + 8);
}

// The integer flag of each field is worked out once here, so that decoding each record needs no
// toFieldDef call.
RecordDecoder::RecordDecoder(const QList<DbfField> &fields) : m_fields(fields)
{
    for (const DbfField &f : fields) m_integer.push_back(isIntegerType(toFieldDef(f).type));
}

QVariant RecordDecoder::field(qsizetype i, const char *at) const
{
    const DbfField &f = m_fields[i];
    QVariant v;
    if (!decodeInPlace(f, m_integer[size_t(i)], at, f.length, v)) v = DbfFile::decodeValue(f, QByteArray(at, f.length));
    return v;
}

void RecordDecoder::decode(const char *data, QVariantList &values) const
{
    // The fields lie back to back from data, which points just after the flag byte.
    values.resize(m_fields.size());
    int off = 0;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const DbfField &f = m_fields[i];
        const char *at = data + off;
        if (!decodeInPlace(f, m_integer[size_t(i)], at, f.length, values[i]))
            values[i] = DbfFile::decodeValue(f, QByteArray(at, f.length));
        off += f.length;
    }
}

DbfFile DbfFile::read(const QString &path, QByteArray *raw, bool withRows)
{
    QFile file(path);
    // A missing file and a file that cannot be opened get separate messages. A directory or other
    // non-file counts as one that cannot be opened.
    if (!file.exists())
        throw Error(QStringLiteral("Файл \"%1\" не найден.").arg(QDir::toNativeSeparators(path)));
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удаётся открыть файл \"%1\".").arg(QDir::toNativeSeparators(path)));
    // When raw is given, it receives the file's bytes before parsing.
    if (!raw) return parse(file.readAll(), path, withRows);
    *raw = file.readAll();
    return parse(*raw, path, withRows);
}

// Builds a complete file image from the fields and rows. The header date comes from today, with
// the year stored as year - 1900 clamped to 0..255.
QByteArray DbfFile::serialize(const QDate &today) const
{
    const QString err = fieldsError(fields);
    if (!err.isEmpty()) throw Error(err);
    // Memo texts live in a .dbt we do not keep: writing would lose them.
    for (const DbfField &f : fields)
        if (f.type == 'M') throw Error(QStringLiteral("Изменение таблиц с полями примечаний (MEMO) не поддерживается."));
    int recordLen = 1;
    for (const DbfField &f : fields) recordLen += f.length;
    // 32 bytes of header, 32 per field and one 0x0D terminator. For example, 3 fields give 129
    // bytes.
    const int headerLen = 32 + 32 * int(fields.size()) + 1;
    const int n = int(rows.size());
    QByteArray out(headerLen, '\0');
    out[0] = char(0x03);
    out[1] = char(std::clamp(today.year() - 1900, 0, 255));
    out[2] = char(today.month());
    out[3] = char(today.day());
    wr32(out, 4, quint32(n));
    wr16(out, 8, quint16(headerLen));
    wr16(out, 10, quint16(recordLen));
    out[29] = char(languageDriver);
    int at = 32;
    for (const DbfField &f : fields) {
        const QByteArray name = upperCase(f.name).toLatin1().left(10);
        for (int i = 0; i < name.size(); ++i) out[at + i] = name[i];
        out[at + 11] = f.type;
        out[at + 16] = char(f.length);
        out[at + 17] = char(f.decimals);
        at += 32;
    }
    out[headerLen - 1] = char(0x0D);
    out.reserve(headerLen + n * recordLen + 1);
    for (const DbfRow &row : rows) out.append(encodeRecord(row));
    // The image ends with the end mark after the last record.
    out.append(char(0x1A));
    return out;
}

// Encodes one row, starting with '*' for a deleted row or a blank for a live one. Raw bytes are
// reused only when they have the full record length.
QByteArray DbfFile::encodeRecord(const DbfRow &row) const
{
    const int recordLen = recordLength();
    QByteArray out;
    out.reserve(recordLen);
    out.append(row.deleted ? '*' : ' ');
    const bool withRaw = row.raw.size() == recordLen - 1;
    // A row marked asRead is copied back byte for byte.
    if (withRaw && row.asRead) {
        out.append(row.raw);
        return out;
    }
    int off = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const DbfField &f = fields[i];
        const QVariant value = row.values.value(i);
        // A field nobody changed keeps the bytes another writer put there.
        const QByteArray before = withRaw ? row.raw.mid(off, f.length) : QByteArray();
        // For example, N(8,2) bytes "  012.50" decode to 12.5. If the value is still 12.5, those
        // bytes are kept rather than rewritten as "   12.50".
        if (withRaw && decodeValue(f, before) == value) out.append(before);
        else out.append(encodeValue(f, value));
        off += f.length;
    }
    return out;
}

// One flag byte plus all the field lengths.
int DbfFile::recordLength() const
{
    int n = 1;
    for (const DbfField &f : fields) n += f.length;
    return n;
}

void DbfFile::write(const QString &path) const
{
    writeFileAtomically(path, serialize());
}

// Writes a table with the given fields and no rows. serialize checks the fields and raises on a
// bad list before anything is written.
void DbfFile::create(const QString &path, const QList<DbfField> &fields)
{
    DbfFile t;
    t.fields = fields;
    t.write(path);
}

// Drops deleted rows in memory. Nothing is written until write is called.
void DbfFile::pack()
{
    QList<DbfRow> kept;
    for (const DbfRow &r : rows)
        if (!r.deleted) kept << r;
    rows = kept;
}

int DbfFile::liveCount() const
{
    int n = 0;
    for (const DbfRow &r : rows)
        if (!r.deleted) ++n;
    return n;
}

namespace {
// One process-wide hook, created on first use.
WriteFailHook &writeFailHook()
{
    static WriteFailHook hook;
    return hook;
}
} // namespace

// Returns the hook it replaces, so the caller can restore it.
WriteFailHook SetWriteFailHook(WriteFailHook hook)
{
    WriteFailHook previous = std::move(writeFailHook());
    writeFailHook() = std::move(hook);
    return previous;
}

void writeFileAtomically(const QString &path, const QByteArray &data)
{
    // A hook that returns true for the path makes the write fail before any file is touched.
    if (writeFailHook() && writeFailHook()(path)) throw Error(WriteErrorText(path, QString()));
    QString reason;
    if (!SaveFileAtomically(path, data, &reason)) throw Error(WriteErrorText(path, reason), reason);
}

namespace {
WriteCutHook &writeCutHook()
{
    static WriteCutHook hook;
    return hook;
}
} // namespace

WriteCutHook SetWriteCutHook(WriteCutHook hook)
{
    WriteCutHook previous = std::move(writeCutHook());
    writeCutHook() = std::move(hook);
    return previous;
}

// Overwrites bytes of an existing file at offset, raising on any failure. The range must lie
// within the current size, so the file never grows.
void writeInPlace(const QString &path, qint64 offset, const QByteArray &bytes)
{
    const auto fail = [&](int err) { throw Error(WriteErrorText(path, FileErrorReason(err)), FileErrorReason(err)); };
    if (writeFailHook() && writeFailHook()(path)) fail(0);
    if (const int injected = InjectedWriteError(path)) fail(injected);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) fail(errno);
    if (offset < 0 || offset + bytes.size() > f.size() || !f.seek(offset)) fail(0);
    // A cut hook writes only the first `cut` bytes and then raises, imitating a write that stops
    // partway.
    const qint64 cut = writeCutHook() ? writeCutHook()(path) : -1;
    if (cut >= 0) {
        f.write(bytes.constData(), std::min<qint64>(cut, bytes.size()));
        f.flush();
        fail(0);
    }
    if (f.write(bytes) != bytes.size() || !f.flush()) fail(errno);
}

void copyFileAtomically(const QString &from, const QString &to)
{
    QFile src(from);
    // A pipe or a device in a file's place would never end the read.
    if (!QFileInfo(from).isFile() || !src.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удаётся открыть файл \"%1\".").arg(QDir::toNativeSeparators(from)));
    writeFileAtomically(to, src.readAll());
}

// Returns the path with forward slashes. If it does not exist, each missing part is replaced by an
// existing entry whose name matches it in any case. For example, "Data\TABLE.DBF" becomes
// "data/table.dbf" when only that file exists.
QString resolvePath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty() || QFileInfo::exists(p)) return p;
    // Walk the path, matching each missing part without regard to case.
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const QString base = cur.isEmpty() ? QStringLiteral(".") : cur;
        QString next = cur.isEmpty() || cur.endsWith(QLatin1Char('/')) ? cur + part : cur + QLatin1Char('/') + part;
        // "." and ".." are kept as written and never matched against entries.
        if (!QFileInfo::exists(next) && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QStringList entries = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &e : entries) {
                if (sameText(e, part)) {
                    next = cur.isEmpty() || cur.endsWith(QLatin1Char('/')) ? cur + e : cur + QLatin1Char('/') + e;
                    break;
                }
            }
        }
        cur = next;
    }
    // When even the matched path does not exist, the path with forward slashes is returned.
    return QFileInfo::exists(cur) ? cur : p;
}

} // namespace kv
