/*
 * Turns numbers and date-times into text by format patterns and back, and lays text into edit
 * masks, all driven by a TrpFormatSettings of separators, names and default date and time formats.
 * A date-time is a double whose integer part counts days through kv::daysSince1899 and whose
 * fraction is the time of day, so 0.5 is noon. rpFormatFloat splits a pattern into positive,
 * negative and zero sections and formats each with formatSection, which first reads the
 * placeholders into a NumberPattern and then walks the section again to emit digits and literals.
 * rpFormatDateTime walks its pattern by runs of one letter and recurses for the composite letters.
 * The rpStrTo functions parse with scanDate and scanTime and throw EConvertError unless all input
 * but trailing blanks is consumed.
 */
#include "report/core/format.h"

#include <charconv>
#include <cmath>

#include "platform/text.h"
#include "report/core/clock.h"
#include "report/core/value.h"

namespace {

// Reads a UTF-8 literal, so the Cyrillic name tables below keep their characters.
QString u(const char *s) { return QString::fromUtf8(s); }

// Digits and decimal exponent of |v| rounded to `sig` significant digits:
// v = 0.DIGITS * 10^exp10 (the digit string has exactly `sig` digits).
void sigDigits(double v, int sig, std::string &digits, int &exp10)
{
    char buf[64];
    // Scientific notation with sig - 1 decimals gives exactly sig significant digits, e.g. 1234.5
    // at sig 3 becomes "1.23e+03"; fabs keeps the sign out of the text.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, sig - 1);
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    digits.clear();
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    // The mantissa d.dd is one decade above 0.ddd, hence the + 1: "1.23e+03" yields digits "123"
    // and exp10 4. Zero yields all zeros and exp10 1.
    exp10 = std::stoi(s.substr(e + 1)) + 1;
}

// Pads to two digits; larger values keep all their digits.
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

bool startsWithCI(const QString &s, qsizetype i, const char *what)
{
    const QString w = QString::fromLatin1(what);
    // mid is cut at the end of s, so a match that would run past the end fails.
    return s.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

// Splits a format at semicolons outside single or double quotes; the quotes stay in the sections
// for the later passes. "0;;" gives three sections, the last two empty, and an empty format gives
// one empty section.
QStringList splitSections(const QString &format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// Counts of a section's digit placeholders outside quotes. firstIntZero is the index of the first
// integer '0', so minIntDigits is how many integer digits are always shown: "#,#00.0#" has 4
// integer placeholders with the first zero at 2, hence 2 forced digits, and 2 fraction
// placeholders of which the first is the last '0'.
struct NumberPattern
{
    int intPlaceholders = 0;
    int firstIntZero = -1;
    int fracPlaceholders = 0;
    int lastFracZero = 0;
    bool thousands = false;
    bool scientific = false;
    int expDigits = 0;

    explicit NumberPattern(const QString &sec)
    {
        bool point = false;
        QChar quote;
        for (qsizetype i = 0; i < sec.size(); ++i) {
            const QChar c = sec.at(i);
            if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) { quote = c; continue; }
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                if (!point) {
                    if (c == QLatin1Char('0') && firstIntZero < 0) firstIntZero = intPlaceholders;
                    ++intPlaceholders;
                } else {
                    ++fracPlaceholders;
                    if (c == QLatin1Char('0')) lastFracZero = fracPlaceholders;
                }
            } else if (c == QLatin1Char('.')) {
                point = true;
            } else if (c == QLatin1Char(',')) {
                thousands = true;
            } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < sec.size()
                       && (sec.at(i + 1) == QLatin1Char('+') || sec.at(i + 1) == QLatin1Char('-'))) {
                // An exponent needs a sign after E; the zeros after the sign give its minimum
                // width, and nothing after them is scanned.
                scientific = true;
                i += 2;
                while (i < sec.size() && sec.at(i) == QLatin1Char('0')) { ++expDigits; ++i; }
                break;
            }
        }
    }
    int minIntDigits() const { return firstIntZero < 0 ? 0 : intPlaceholders - firstIntZero; }
};

// Formats |v| by one section; `isZero` tells whether the shown digits are all 0.
QString formatSection(const QString &sec, double v, const TrpFormatSettings &fs, bool &isZero)
{
    const NumberPattern p(sec);
    QString ip, fp;
    int shownExp = 0;
    if (p.scientific) {
        // As many significant digits as integer plus fraction placeholders, with at least one
        // integer digit. For 1234.5 by "0.00E+00", sigDigits(v, 3) gives "123" and 4, so ip "1",
        // fp "23" and shownExp 3, which prints as "1.23E+03".
        const int ints = std::max(1, p.intPlaceholders);
        std::string digits;
        int exp10 = 0;
        sigDigits(v, ints + p.fracPlaceholders, digits, exp10);
        // Keeps a zero value's shown exponent at 0 rather than 1 - ints.
        if (v == 0) exp10 = ints;
        ip = QString::fromLatin1(digits.substr(0, size_t(ints)).c_str());
        fp = QString::fromLatin1(digits.substr(size_t(ints)).c_str());
        shownExp = exp10 - ints;
    } else {
        // The fixed text is split at '.'; an integer part "0" is dropped so that '#' places show
        // nothing, then '0' places pad it back, so "0.##" keeps a leading 0 where "#.##" shows
        // none.
        const QString fixed = kv::formatFixed(std::fabs(v), p.fracPlaceholders);
        const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
        ip = dot < 0 ? fixed : fixed.left(dot);
        fp = dot < 0 ? QString() : fixed.mid(dot + 1);
        if (ip == QLatin1String("0")) ip.clear();
        while (ip.size() < p.minIntDigits()) ip.prepend(QLatin1Char('0'));
    }
    // isZero is judged over every rounded digit before trailing zeros are cut, so rpFormatFloat
    // can tell a value that rounds to zero.
    isZero = true;
    for (QChar c : ip + fp) if (c != QLatin1Char('0')) isZero = false;
    while (fp.size() > p.lastFracZero && fp.endsWith(QLatin1Char('0'))) fp.chop(1);

    QString out;
    const int n = p.intPlaceholders;
    const int len = int(ip.size());
    int intIdx = 0, fracIdx = 0;
    bool point = false;
    QChar quote;
    // Separators are placed by a digit's distance from the end of ip, not by where ',' stands in
    // the pattern: in 1234567 one goes before digits 1 and 4, giving 1,234,567. Scientific output
    // is never grouped.
    auto emitInt = [&](int j) {
        if (p.thousands && !p.scientific && j > 0 && (len - j) % 3 == 0) out += fs.thousandSeparator;
        out += ip.at(j);
    };
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec.at(i);
        if (!quote.isNull()) {
            if (c == quote) quote = QChar(); else out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) { quote = c; continue; }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!point) {
                // Integer digits are right-aligned to the placeholders: the first placeholder also
                // emits the digits that have no placeholder of their own, and placeholder k then
                // shows digit k - n + len, nothing when that is negative. "#,##0" with ip
                // "1234567" (n 4, len 7) emits digits 0 to 2 first, then 3 to 6.
                if (intIdx == 0)
                    for (int j = 0; j < len - n; ++j) emitInt(j);
                const int j = intIdx - n + len;
                if (j >= 0) emitInt(j);
                ++intIdx;
            } else {
                // Placeholders beyond the trimmed fraction show nothing.
                if (fracIdx < fp.size()) out += fp.at(fracIdx);
                ++fracIdx;
            }
        } else if (c == QLatin1Char('.')) {
            if (!point) {
                // With no integer placeholders the whole integer part comes out at the point; the
                // separator appears only if fraction digits remain, so 3 by "0.##" gives "3".
                if (n == 0) for (int j = 0; j < len; ++j) emitInt(j);
                if (!fp.isEmpty()) out += fs.decimalSeparator;
                point = true;
            }
        } else if (c == QLatin1Char(',')) {
            // grouping flag only
        } else if (p.scientific && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < sec.size()
                   && (sec.at(i + 1) == QLatin1Char('+') || sec.at(i + 1) == QLatin1Char('-'))) {
            out += c;
            // A negative exponent always shows '-', a positive one '+' only under "E+"; digits are
            // padded to the pattern's zero count, so exponent 3 by "E+00" gives "E+03".
            if (shownExp < 0) out += QLatin1Char('-');
            else if (sec.at(i + 1) == QLatin1Char('+')) out += QLatin1Char('+');
            QString e = QString::number(std::abs(shownExp));
            while (e.size() < std::max(1, p.expDigits)) e.prepend(QLatin1Char('0'));
            out += e;
            // Skips the sign and the exponent zeros; the decrement undoes the loop's own step.
            i += 2;
            while (i < sec.size() && sec.at(i) == QLatin1Char('0')) ++i;
            --i;
        } else {
            out += c;
        }
    }
    if (n == 0 && !point) for (int j = 0; j < len; ++j) emitInt(j);   // "#" never reached
    return out;
}

// Reads up to three numbers separated by `sep`; returns how many were read.
int scanNumbers(const QString &s, QChar sep, int *out, int maxCount, qsizetype &pos)
{
    // Each number is ASCII digits after optional spaces; a missing number, one of more than 9
    // digits (which could overflow int) or a separator with nothing after it makes the result -1.
    // Reading stops at the first character that is not the separator: "12.05.2024" with '.' gives
    // 3, "12:30" gives 1.
    int count = 0;
    while (count < maxCount) {
        while (pos < s.size() && s.at(pos) == QLatin1Char(' ')) ++pos;
        const qsizetype start = pos;
        while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) ++pos;
        if (pos == start || pos - start > 9) return -1;
        out[count++] = s.mid(start, pos - start).toInt();
        if (pos < s.size() && s.at(pos) == sep) { ++pos; continue; }
        break;
    }
    return count;
}

bool scanDate(const QString &s, qsizetype &pos, double &result, const TrpFormatSettings &fs)
{
    int n[3] = {0, 0, 0};
    const int count = scanNumbers(s, fs.dateSeparator, n, 3, pos);
    if (count < 2) return false;
    // The order of day, month and year follows the short date format.
    const QString order = fs.shortDateFormat.toLower();
    const qsizetype dPos = order.indexOf(QLatin1Char('d')), mPos = order.indexOf(QLatin1Char('m')),
                    yPos = order.indexOf(QLatin1Char('y'));
    int day = 0, month = 0, year = rpToday().year();
    bool yearGiven = count == 3;
    if (yPos < mPos && yPos < dPos) {              // y m d
        if (count == 3) { year = n[0]; month = n[1]; day = n[2]; }
        else { month = n[0]; day = n[1]; }
    } else if (mPos < dPos) {                      // m d y
        month = n[0]; day = n[1]; if (count == 3) year = n[2];
    } else {                                       // d m y
        day = n[0]; month = n[1]; if (count == 3) year = n[2];
    }
    // A given year below 100 gets the hundreds of the current year added.
    if (yearGiven && year < 100) year += rpToday().year() / 100 * 100;
    const QDate d(year, month, day);
    // QDate rejects impossible values such as day 31 in month 2 or month 13, which makes the parse
    // fail.
    if (!d.isValid()) return false;
    result = kv::daysSince1899(d);
    return true;
}

bool scanTime(const QString &s, qsizetype &pos, double &result, const TrpFormatSettings &fs)
{
    int n[3] = {0, 0, 0};
    const int count = scanNumbers(s, fs.timeSeparator, n, 3, pos);
    if (count < 2) return false;
    int msec = 0;
    // A fraction is read only after seconds, at most three digits, padded on the right: ".5" is
    // 500 ms, ".05" 50 ms.
    if (count == 3 && pos < s.size() && s.at(pos) == fs.decimalSeparator) {
        ++pos;
        const qsizetype st = pos;
        while (pos < s.size() && s.at(pos).isDigit() && pos - st < 3) ++pos;
        if (pos == st) return false;
        msec = s.mid(st, pos - st).leftJustified(3, QLatin1Char('0')).toInt();
    }
    int hour = n[0];
    while (pos < s.size() && s.at(pos) == QLatin1Char(' ')) ++pos;
    const QString rest = s.mid(pos);
    // The settings' marker or the English fallback, matched case-insensitively. 12 AM is hour 0, 1
    // PM hour 13, 12 PM stays 12, and an hour over 12 with either marker fails.
    auto suffix = [&](const QString &name, const char *fallback) {
        for (const QString &w : {name, QString::fromLatin1(fallback)})
            if (!w.isEmpty() && rest.startsWith(w, Qt::CaseInsensitive)) { pos += w.size(); return true; }
        return false;
    };
    if (suffix(fs.timeAMString, "AM")) { if (hour > 12) return false; if (hour == 12) hour = 0; }
    else if (suffix(fs.timePMString, "PM")) { if (hour > 12) return false; if (hour < 12) hour += 12; }
    // n[2] is still 0 when only hours and minutes were given.
    if (hour > 23 || n[1] > 59 || n[2] > 59) return false;
    result = rpEncodeTime(hour, n[1], n[2], msec);
    return true;
}

// Only trailing spaces may follow a parsed value.
bool atEnd(const QString &s, qsizetype pos)
{
    while (pos < s.size() && s.at(pos) == QLatin1Char(' ')) ++pos;
    return pos == s.size();
}

} // namespace

// Default names are Russian; both day tables start with Sunday, matching the dayOfWeek() % 7 index
// used in rpFormatDateTime.
TrpFormatSettings::TrpFormatSettings()
{
    longMonthNames = {u("Январь"), u("Февраль"), u("Март"), u("Апрель"), u("Май"), u("Июнь"),
                      u("Июль"), u("Август"), u("Сентябрь"), u("Октябрь"), u("Ноябрь"), u("Декабрь")};
    shortMonthNames = {u("янв"), u("фев"), u("мар"), u("апр"), u("май"), u("июн"),
                       u("июл"), u("авг"), u("сен"), u("окт"), u("ноя"), u("дек")};
    shortDayNames = {u("Вс"), u("Пн"), u("Вт"), u("Ср"), u("Чт"), u("Пт"), u("Сб")};
    longDayNames = {u("воскресенье"), u("понедельник"), u("вторник"), u("среда"),
                    u("четверг"), u("пятница"), u("суббота")};
}

const TrpFormatSettings &TrpFormatSettings::standard()
{
    // Built once on first use and shared by every caller.
    static const TrpFormatSettings s;
    return s;
}

double rpEncodeDate(int year, int month, int day)
{
    return double(kv::daysSince1899(QDate(year, month, day)));
}

double rpEncodeTime(int hour, int min, int sec, int msec)
{
    // A fraction of a day: 12:00 is 43200000 / 86400000 = 0.5.
    return (double(hour) * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / 86400000.0;
}

double rpDateToValue(const QDate &d) { return double(kv::daysSince1899(d)); }

QDate rpValueToDate(double dt)
{
    // Non-finite values and those beyond 3,000,000 days give an invalid QDate; the day is the
    // integer part truncated toward zero, so -1.25 is day -1.
    if (!std::isfinite(dt) || std::fabs(dt) > 3e6) return QDate();
    return kv::dateFromDays1899(qint64(std::trunc(dt)));
}

void rpDecodeTime(double dt, int &hour, int &min, int &sec, int &msec)
{
    // The time comes from the fraction's magnitude, so -1.25 decodes to 6:00 like 1.25; non-finite
    // values give midnight.
    double f = std::isfinite(dt) ? std::fabs(dt - std::trunc(dt)) : 0;
    long long ms = std::llround(f * 86400000.0);
    // Rounding up to a full day would give hour 24; it is held at 23:59:59.999 instead.
    if (ms >= 86400000) ms = 86399999;
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

QString rpFloatToStr(double v, const TrpFormatSettings &fs)
{
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0) return QStringLiteral("0");
    // Up to 15 significant digits, trailing zeros dropped; e is the exponent in 0.ddd form.
    // Exponents over 15 or under -3 switch to d.ddE form: 1e20 gives "1E20", 0.000012 gives
    // "1.2E-5", while 0.00012 (e = -3) gives "0.00012", 1234.5 "1234.5" and 1200 "1200" (separator
    // shown as '.').
    std::string d;
    int e = 0;
    sigDigits(v, 15, d, e);
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    QString out = v < 0 ? QStringLiteral("-") : QString();
    const QString digits = QString::fromLatin1(d.c_str());
    if (e > 15 || e < -3) {
        out += digits.left(1);
        if (digits.size() > 1) out += fs.decimalSeparator + digits.mid(1);
        out += QLatin1Char('E') + QString::number(e - 1);
    } else if (e <= 0) {
        out += QLatin1Char('0') + QString(fs.decimalSeparator) + QString(-e, QLatin1Char('0')) + digits;
    } else if (digits.size() <= e) {
        out += digits + QString(e - digits.size(), QLatin1Char('0'));
    } else {
        out += digits.left(e) + fs.decimalSeparator + digits.mid(e);
    }
    return out;
}

QString rpFloatToStrFixed(double v, int decimals, bool grouped, const TrpFormatSettings &fs)
{
    QString s = kv::formatFixed(v, decimals);
    // Non-finite values keep kv::formatFixed's own text.
    if (!std::isfinite(v)) return s;
    const bool neg = s.startsWith(QLatin1Char('-'));
    if (neg) s.remove(0, 1);
    qsizetype dot = s.indexOf(QLatin1Char('.'));
    QString ip = dot < 0 ? s : s.left(dot);
    const QString fp = dot < 0 ? QString() : s.mid(dot + 1);
    // The sign was taken off first, so it is not counted as a digit; a separator goes in every
    // three digits from the right, so 1234567 becomes 1,234,567.
    if (grouped)
        for (qsizetype i = ip.size() - 3; i > 0; i -= 3) ip.insert(i, fs.thousandSeparator);
    QString out = (neg ? QStringLiteral("-") : QString()) + ip;
    if (!fp.isEmpty()) out += fs.decimalSeparator + fp;
    return out;
}

QString rpFormatFloat(const QString &format, double v, const TrpFormatSettings &fs)
{
    if (format.isEmpty()) return rpFloatToStr(v, fs);
    if (!std::isfinite(v)) return rpFloatToStr(v, fs);
    const QStringList sec = splitSections(format);
    auto pick = [&](int i) { return (i < sec.size() && !sec[i].isEmpty()) ? sec[i] : sec[0]; };
    bool zero = false;
    // A negative value with its own section is formatted by it with no minus added, so that
    // section supplies any sign; if its digits round to zero, a third section wins: -0.001 by
    // "0.00;-0.00;'zero'" gives "zero".
    if (v < 0 && sec.size() > 1 && !sec[1].isEmpty()) {
        const QString s = formatSection(sec[1], v, fs, zero);
        if (zero && sec.size() > 2 && !sec[2].isEmpty()) return formatSection(sec[2], 0, fs, zero);
        return s;
    }
    QString s = formatSection(pick(0), v, fs, zero);
    if (zero && sec.size() > 2 && !sec[2].isEmpty()) return formatSection(sec[2], 0, fs, zero);
    // The first section formats |v|; the minus is added only when some shown digit is not zero, so
    // -0.001 by "0.00" gives "0.00".
    if (v < 0 && !zero) s.prepend(QLatin1Char('-'));
    return s;
}

QString rpFormatDateTime(const QString &format, double dt, const TrpFormatSettings &fs)
{
    // An empty format is the general "c" format.
    if (format.isEmpty()) return rpFormatDateTime(QStringLiteral("c"), dt, fs);
    const QDate date = rpValueToDate(dt);
    int hour = 0, minute = 0, second = 0, msec = 0;
    rpDecodeTime(dt, hour, minute, second, msec);

    // Am/pm markers anywhere in the format switch hours to the 12-hour clock.
    bool twelve = false;
    {
        QChar quote;
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) { quote = c; continue; }
            // The whole format is scanned first, outside quotes, so an am/pm marker also turns
            // hours written before it to the 12-hour clock.
            if (startsWithCI(format, i, "am/pm") || startsWithCI(format, i, "a/p") || startsWithCI(format, i, "ampm"))
                twelve = true;
        }
    }

    QString out;
    bool lastHour = false;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        // Quoted text is copied without its quotes; an unclosed quote runs to the end.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        // n counts a run of one letter regardless of case; a case below may shorten it, leaving
        // the rest as a new run.
        qsizetype n = 1;
        while (i + n < format.size() && format.at(i + n).toLower() == lc) ++n;
        // "m" right after an hour (other letters in between reset it) means minutes.
        bool minutes = false;
        if (lc >= QLatin1Char('a') && lc <= QLatin1Char('z')) {
            minutes = lc == QLatin1Char('m') && lastHour;
            lastHour = lc == QLatin1Char('h');
        }
        if (lc == QLatin1Char('a')) {
            const bool pm = hour >= 12;
            // "am/pm" and "a/p" copy the format's own letters, so their case is kept: "AM/PM"
            // gives "PM", "a/p" gives "p"; "ampm" uses the settings' strings.
            if (startsWithCI(format, i, "am/pm")) {
                const QString t = format.mid(i, 5);
                out += pm ? t.right(2) : t.left(2);
                i += 5;
            } else if (startsWithCI(format, i, "a/p")) {
                out += pm ? format.at(i + 2) : format.at(i);
                i += 3;
            } else if (startsWithCI(format, i, "ampm")) {
                out += pm ? fs.timePMString : fs.timeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        const bool dateOk = date.isValid();
        switch (lc.unicode()) {
        case 'c':
            out += rpFormatDateTime(fs.shortDateFormat, dt, fs);
            // The time follows the date only when it is not midnight; n is reset, so "cc" prints
            // the whole twice.
            if (hour || minute || second || msec) out += QLatin1Char(' ') + rpFormatDateTime(fs.longTimeFormat, dt, fs);
            n = 1;
            break;
        case 'd':
            if (n > 6) n = 6;
            // An invalid date prints nothing but still consumes the run.
            if (!dateOk) break;
            // dayOfWeek() runs from 1 for Monday to 7 for Sunday; % 7 turns Sunday into 0, the
            // first entry of the name tables.
            if (n == 1) out += QString::number(date.day());
            else if (n == 2) out += twoDigits(date.day());
            else if (n == 3) out += fs.shortDayNames.value(date.dayOfWeek() % 7);
            else if (n == 4) out += fs.longDayNames.value(date.dayOfWeek() % 7);
            else if (n == 5) out += rpFormatDateTime(fs.shortDateFormat, dt, fs);
            else out += rpFormatDateTime(fs.longDateFormat, dt, fs);
            break;
        case 'm':
            // After an hour, "mmm" and longer runs still mean a month name.
            if (minutes && n <= 2) {
                out += n == 1 ? QString::number(minute) : twoDigits(minute);
            } else if (dateOk) {
                if (n > 4) n = 4;
                if (n == 1) out += QString::number(date.month());
                else if (n == 2) out += twoDigits(date.month());
                else if (n == 3) out += fs.shortMonthNames.value(date.month() - 1);
                else out += fs.longMonthNames.value(date.month() - 1);
            }
            break;
        case 'y':
            if (dateOk) {
                // Two or fewer y give the last two digits of the year, three or more a four-digit
                // year.
                if (n <= 2) out += twoDigits(date.year() % 100);
                else out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            }
            break;
        case 'h': {
            if (n > 2) n = 2;
            int h = hour;
            // On the 12-hour clock hours 0 and 12 both show as 12, and 13 as 1.
            if (twelve) { h = hour % 12; if (h == 0) h = 12; }
            out += n == 1 ? QString::number(h) : twoDigits(h);
            break;
        }
        case 'n':
            if (n > 2) n = 2;
            out += n == 1 ? QString::number(minute) : twoDigits(minute);
            break;
        case 's':
            if (n > 2) n = 2;
            out += n == 1 ? QString::number(second) : twoDigits(second);
            break;
        case 'z':
            // Three or more z give zero-padded milliseconds; a shorter run is handled one letter
            // at a time.
            if (n >= 3) { n = 3; out += QStringLiteral("%1").arg(msec, 3, 10, QLatin1Char('0')); }
            else { n = 1; out += QString::number(msec); }
            break;
        case 't':
            if (n > 2) n = 2;
            // One t is the short time format, two the long one.
            out += rpFormatDateTime(n == 1 ? fs.shortTimeFormat : fs.longTimeFormat, dt, fs);
            break;
        case '/':
            n = 1;
            out += fs.dateSeparator;
            break;
        case ':':
            n = 1;
            out += fs.timeSeparator;
            break;
        default:
            // Any other run, unknown letters included, is copied unchanged.
            out += format.mid(i, n);
            break;
        }
        i += n;
    }
    return out;
}

QString rpDateTimeToStr(double dt, const TrpFormatSettings &fs)
{
    return rpFormatDateTime(QStringLiteral("c"), dt, fs);
}

double rpStrToDate(const QString &s, const TrpFormatSettings &fs)
{
    qsizetype pos = 0;
    double d = 0;
    if (!scanDate(s, pos, d, fs) || !atEnd(s, pos))
        throw EConvertError(kv::uiText("'%1' is not a valid date").arg(s));
    return d;
}

double rpStrToTime(const QString &s, const TrpFormatSettings &fs)
{
    qsizetype pos = 0;
    double t = 0;
    if (!scanTime(s, pos, t, fs) || !atEnd(s, pos))
        throw EConvertError(kv::uiText("'%1' is not a valid time").arg(s));
    return t;
}

double rpStrToDateTime(const QString &s, const TrpFormatSettings &fs)
{
    qsizetype pos = 0;
    double d = 0, t = 0;
    // scanDate may have moved pos before failing, so a lone time is scanned again from the start:
    // "12:30" with a '.' date separator reads one number as a date, fails, and is then read as
    // 12:30.
    const qsizetype start = pos;
    if (scanDate(s, pos, d, fs)) {
        if (atEnd(s, pos)) return d;
        // For negative days the time is subtracted, so the fraction keeps the size that
        // rpDecodeTime reads back.
        if (scanTime(s, pos, t, fs) && atEnd(s, pos)) return d < 0 ? d - t : d + t;
    } else {
        pos = start;
        if (scanTime(s, pos, t, fs) && atEnd(s, pos)) return t;
    }
    throw EConvertError(kv::uiText("'%1' is not a valid date and time").arg(s));
}

// Lays text into an edit mask: each placeholder takes the next text character or the blank
// character, and literals come from the mask.
QString rpFormatMaskText(const QString &editMask, const QString &text, const TrpFormatSettings &fs)
{
    // The mask proper ends at its ";" fields: "mask;save literals;blank".
    QString mask = editMask;
    QChar blank = QLatin1Char('_');
    bool saveLiterals = true;
    {
        // The fields are the last two ";" groups when they look like "1"/"0" and one char.
        const qsizetype last = mask.lastIndexOf(QLatin1Char(';'));
        // Trailing fields are taken only in the form ";X;Y" with one character between the
        // semicolons and at most one after: "(000) 000;0;*" leaves mask "(000) 000", literals not
        // saved, blank '*'. With nothing after the last ';', the blank stays '_'.
        if (last > 0 && mask.size() - last - 1 <= 1) {
            const qsizetype prev = mask.lastIndexOf(QLatin1Char(';'), last - 1);
            if (prev >= 0 && last - prev == 2) {
                if (last + 1 < mask.size()) blank = mask.at(last + 1);
                saveLiterals = mask.at(prev + 1) != QLatin1Char('0');
                mask = mask.left(prev);
            }
        }
    }
    QString out;
    qsizetype ti = 0;
    enum { None, Upper, Lower } caseMode = None;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar m = mask.at(i);
        switch (m.unicode()) {
        case '!':
            continue;
        case '>':
            // ">" directly followed by "<" turns case conversion off.
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('<')) { caseMode = None; ++i; }
            else caseMode = Upper;
            continue;
        case '<':
            caseMode = Lower;
            continue;
        case '\\':
            if (i + 1 < mask.size()) {
                out += mask.at(++i);
                // An escaped character is a literal too, so text that saves literals skips one
                // character for it.
                if (saveLiterals && ti < text.size()) ++ti;
            }
            continue;
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#': {
            // Missing text is filled with the blank character, and the case mode applies to it as
            // well.
            QChar ch = ti < text.size() ? text.at(ti++) : blank;
            if (caseMode == Upper) ch = kv::upperCase(QString(ch)).at(0);
            else if (caseMode == Lower) ch = kv::lowerCase(QString(ch)).at(0);
            out += ch;
            continue;
        }
        case ':':
            out += fs.timeSeparator;
            break;
        case '/':
            out += fs.dateSeparator;
            break;
        case '_':
            out += QLatin1Char(' ');
            break;
        default:
            out += m;
            break;
        }
        // With "00/00;1;_" the text "12/05" gives 12, the date separator and 05; with ";0;" the
        // text would be "1205".
        if (saveLiterals && ti < text.size()) ++ti;   // the text carries the literal too
    }
    return out;
}
