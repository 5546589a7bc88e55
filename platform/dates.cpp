/*
 * Turns typed date texts into QDate values and builds the matching formats and masks. ReadDate and
 * TryParseDateWithFormat share two readers. readPositional takes each part from the characters
 * lying under the format's D, M (or MMM) and Y runs. readByLocale scans two or three numbers split
 * by the locale's separator and orders them by LocaleDateOrder. Every path ends in encode, which
 * checks the parts before building a date, and each typed year goes through ExpandTwoDigitYear
 * with the locale's current year.
 */
#include "platform/dates.h"

#include "platform/error.h"
#include "platform/text.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Years back from the current year at which the hundred-year window for two-digit years begins.
constexpr int kCenturyWindow = 60;
// Marks a part that is empty or not a number; as a month or a day it fails IsValidDateParts, so
// the text gives no date.
constexpr int kBlank = -1;

// Floor division, so the century of a year before 60 is still right.
int floorDiv(int a, int b)
{
    int q = a / b;
    // C++ division truncates toward zero, so the quotient steps down by one when there is a
    // remainder and the signs differ: -20/100 is 0, but floorDiv(-20, 100) is -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int toNumberOrBlank(const QString &s)
{
    // An empty part is blank rather than 0, and so is text that toInt rejects, such as "1a".
    if (s.isEmpty()) return kBlank;
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    return ok ? v : kBlank;
}

// The text under the first run of `letter` in the upper-cased format, blanks
// skipped, at most 20 characters. `run` is the run to look for.
bool collectUnder(const QString &upFormat, const QString &text, const QString &run, QString &out)
{
    // Only the first occurrence of the run counts. Text and format are compared position by
    // position from their start, and format places past the text's end add nothing.
    const qsizetype start = upFormat.indexOf(run);
    if (start < 0) return false;
    const QChar letter = run.front();
    out.clear();
    for (qsizetype i = start; i < upFormat.size() && upFormat.at(i) == letter && i < text.size(); ++i) {
        // Blanks inside the run are skipped rather than ending the part, so " 5" under "DD" reads
        // "5".
        if (text.at(i) == QLatin1Char(' ')) continue;
        if (out.size() >= 20) break;
        out += text.at(i);
    }
    return true;
}

QDate encode(int y, int m, int d)
{
    // Only years 1..9999 and days that exist in the month pass; anything else becomes the invalid
    // QDate.
    if (!IsValidDateParts(y, m, d)) return QDate();
    return QDate(y, m, d);
}

bool readPositional(const QString &format, const QString &text, const DateLocale &loc, QDate &date)
{
    // Text longer than the format cannot lie under its letters, so the caller falls back to the
    // locale's order.
    if (text.size() > format.size()) return false;
    const QString up = upperCase(format);
    // Day 1 and the current year stand in when the format has no D or Y run, but month 0 has no
    // such default, so a format without M never gives a date.
    int day = 1, month = 0, year = loc.currentYear;
    bool yearBlank = false;
    QString part;

    // MMM is tried before M because indexOf("M") would also find the first letter of an MMM run.
    // The typed letters are compared with the same number of leading letters of each name, and the
    // first match wins, so "Ма" gives March (Март) before May (Май).
    if (collectUnder(up, text, QStringLiteral("MMM"), part)) {
        month = kBlank;
        if (!part.isEmpty()) {
            for (int i = 0; i < loc.longMonthNames.size() && i < 12; ++i) {
                if (sameText(loc.longMonthNames.at(i).left(part.size()), part)) {
                    month = i + 1;
                    break;
                }
            }
        }
    } else if (collectUnder(up, text, QStringLiteral("M"), part)) {
        month = toNumberOrBlank(part);
    }
    if (collectUnder(up, text, QStringLiteral("D"), part)) day = toNumberOrBlank(part);
    if (collectUnder(up, text, QStringLiteral("Y"), part)) {
        year = toNumberOrBlank(part);
        // With 2026 as the current year, a typed 26 expands to 2026.
        yearBlank = part.isEmpty();
    }
    // A year left blank is this year (it used to become 1999).
    if (yearBlank) year = loc.currentYear;
    else year = ExpandTwoDigitYear(year, loc.currentYear);
    date = encode(year, month, day);
    return date.isValid();
}

// Digits while the value stays below 1000 (so at most four), blanks before.
bool scanNumber(const QString &s, qsizetype &pos, int &value)
{
    while (pos < s.size() && s.at(pos) == QLatin1Char(' ')) ++pos;
    // Scanning stops once the value reaches 1000, so "20260" reads 2026 and leaves the 0 unread;
    // the following separator check or the end-of-text check then rejects the text.
    const qsizetype start = pos;
    value = 0;
    while (pos < s.size() && s.at(pos).unicode() >= '0' && s.at(pos).unicode() <= '9' && value < 1000) {
        value = value * 10 + (s.at(pos).unicode() - '0');
        ++pos;
    }
    // True only when at least one digit was read; blanks alone do not count.
    return pos > start;
}

bool scanChar(const QString &s, qsizetype &pos, QChar c)
{
    // The scan works on a copy, so a failed match leaves pos unchanged, skipped blanks included.
    qsizetype p = pos;
    while (p < s.size() && s.at(p) == QLatin1Char(' ')) ++p;
    if (p < s.size() && s.at(p) == c) {
        pos = p + 1;
        return true;
    }
    return false;
}

bool readByLocale(const QString &text, const DateLocale &loc, QDate &date)
{
    qsizetype pos = 0;
    // A format beginning with 'g' lets the text open with any non-digit characters, which are
    // skipped before the first number.
    if (loc.shortDateFormat.startsWith(QLatin1Char('g'))) {
        while (pos < text.size() && !(text.at(pos).unicode() >= '0' && text.at(pos).unicode() <= '9')) ++pos;
    }
    int n1 = 0, n2 = 0, n3 = 0;
    // At least two numbers with a separator between them are needed, so "5" alone fails here.
    if (!scanNumber(text, pos, n1) || !scanChar(text, pos, loc.dateSeparator) || !scanNumber(text, pos, n2))
        return false;
    const DateOrder order = LocaleDateOrder(loc.shortDateFormat);
    int y = 0, m = 0, d = 0;
    qsizetype afterTwo = pos;
    bool three = false;
    // The third number is optional. If the separator is there but no digits follow, pos goes back
    // to just after the second number. For "5.3.", the trailing '.' is then taken at the
    // optional-separator step below.
    if (scanChar(text, pos, loc.dateSeparator) && scanNumber(text, pos, n3)) three = true;
    else pos = afterTwo;
    if (three) {
        switch (order) {
        case DateOrder::MDY:
            m = n1;
            d = n2;
            y = n3;
            break;
        case DateOrder::DMY:
            d = n1;
            m = n2;
            y = n3;
            break;
        case DateOrder::YMD:
            y = n1;
            m = n2;
            d = n3;
            break;
        }
        // Only a three-part text expands its year: in DMY order, "5.3.26" gives 5 March 2026 when
        // 2026 is the current year.
        y = ExpandTwoDigitYear(y, loc.currentYear);
    } else {
        y = loc.currentYear;
        // With two numbers, YMD order shares the MDY branch: month first, then day.
        if (order == DateOrder::DMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    scanChar(text, pos, loc.dateSeparator);
    while (pos < text.size() && text.at(pos) == QLatin1Char(' ')) ++pos;
    // Anything left after the numbers, one trailing separator and blanks makes the text no date,
    // so "5.3x" fails.
    if (pos != text.size()) return false;
    date = encode(y, m, d);
    return date.isValid();
}

bool maskShaped(const QString &format, const QString &t, const DateLocale &loc)
{
    // Compares only as many characters as the text has, so a shorter text can pass. Under D, M or
    // Y a place needs a digit or a blank; any other place needs the locale's separator or a blank,
    // whatever character the format shows there.
    if (t.size() > format.size()) return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar f = format.at(i).toUpper(), c = t.at(i);
        const bool place = f == QLatin1Char('D') || f == QLatin1Char('M') || f == QLatin1Char('Y');
        if (c == QLatin1Char(' ')) continue;
        if (place ? !(c.unicode() >= '0' && c.unicode() <= '9') : c != loc.dateSeparator) return false;
    }
    return true;
}

// Six or eight digits: two for the day, two for the month, two or four for
// the year, in the locale's order. Any other count is no date.
QDate readDigits(const QString &t, const DateLocale &loc)
{
    // "150126" in DMY order gives day 15, month 1, and year 26, which expands to 2026. "15012026"
    // gives year 2026 directly, and seven digits give no date.
    if (t.size() != 6 && t.size() != 8) return QDate();
    const int yearDigits = int(t.size()) - 4;
    auto num = [&](qsizetype at, qsizetype len) { return t.mid(at, len).toInt(); };
    int y = 0, m = 0, d = 0;
    switch (LocaleDateOrder(loc.shortDateFormat)) {
    case DateOrder::DMY:
        d = num(0, 2), m = num(2, 2), y = num(4, yearDigits);
        break;
    case DateOrder::MDY:
        m = num(0, 2), d = num(2, 2), y = num(4, yearDigits);
        break;
    case DateOrder::YMD:
        // In YMD order the year leads: "20260115" gives 2026, month 1, day 15.
        y = num(0, yearDigits), m = num(yearDigits, 2), d = num(yearDigits + 2, 2);
        break;
    }
    if (yearDigits == 2) y = ExpandTwoDigitYear(y, loc.currentYear);
    return encode(y, m, d);
}

}   // namespace

QStringList RussianMonthNames()
{
    return {QStringLiteral("Январь"),   QStringLiteral("Февраль"), QStringLiteral("Март"),   QStringLiteral("Апрель"),
            QStringLiteral("Май"),      QStringLiteral("Июнь"),    QStringLiteral("Июль"),   QStringLiteral("Август"),
            QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
}

DateLocale SystemDateLocale()
{
    DateLocale loc;
    // The default format and separator stay as they are; the year is read from the clock on each
    // call.
    loc.longMonthNames = RussianMonthNames();
    loc.currentYear = CurrentYear();
    return loc;
}

bool YearIsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthDays(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // Leap years give February 29 days; a month outside 1..12 gives 0, so no day can pass
    // IsValidDateParts.
    return month == 2 && YearIsLeap(year) ? 29 : days[month - 1];
}

bool IsValidDateParts(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= MonthDays(year, month);
}

int CurrentYear() { return kv::Today().year(); }

double DateToValue(const QDate &date)
{
    // An invalid date maps to 0, which ValueToDate turns back into the invalid date.
    if (!date.isValid()) return 0;
    return double(kv::daysSince1899(date));
}

QDate ValueToDate(double value)
{
    // Fractions are truncated toward zero, so any value between -1 and 1 (for example -0.5 or 0.7)
    // is the null date, and 1.9 is day 1.
    if (!IsValidDateValue(value) || std::trunc(value) == 0) return QDate();
    return kv::dateFromDays1899(static_cast<qint64>(std::trunc(value)));
}

bool IsValidDateValue(double value)
{
    if (!std::isfinite(value)) return false;
    // 01.01.0001 .. 31.12.9999
    return value >= -693593.0 && value < 2958466.0;
}

DateOrder LocaleDateOrder(const QString &dateFormat)
{
    // The first of D, E, Y or M in the format, case ignored, decides the order: "dd.mm.yyyy" gives
    // DMY. A format with none of these letters falls back to DMY.
    for (QChar c : upperCase(dateFormat)) {
        switch (c.unicode()) {
        case 'D': return DateOrder::DMY;
        case 'E':
        case 'Y': return DateOrder::YMD;
        case 'M': return DateOrder::MDY;
        default: break;
        }
    }
    return DateOrder::DMY;
}

int ExpandTwoDigitYear(int year, int currentYear)
{
    if (year >= 100) return year;
    // With 2026 as the current year the pivot is 1966: 26 becomes 1926, which is below the pivot
    // and moves on to 2026, while 70 becomes 1970 and stays.
    const int pivot = currentYear - kCenturyWindow;
    year += floorDiv(pivot, 100) * 100;
    if (year < pivot) year += 100;
    return year;
}

bool TryParseDateWithFormat(const QString &format, const QString &text, QDate &date, const DateLocale &loc)
{
    // The output is reset before any reading, so a failure never leaves an earlier value behind.
    date = QDate();
    if (text.isEmpty()) return true;
    QDate d;
    // The locale reading runs only when the positional one fails, and d is copied out only when
    // one of them succeeds.
    if (readPositional(format, text, loc, d) || readByLocale(text, loc, d)) {
        date = d;
        return true;
    }
    return false;
}

QDate ParseDateWithFormat(const QString &format, const QString &text, const DateLocale &loc)
{
    QDate d;
    if (!TryParseDateWithFormat(format, text, d, loc)) throw Error(BadDateMessage(text));
    return d;
}

QDate ParseDateWithFormatOr(const QString &format, const QString &text, const QDate &def, const DateLocale &loc)
{
    QDate d;
    // Empty text succeeds with the null date, so def comes back only for text that is no date, not
    // for empty text.
    return TryParseDateWithFormat(format, text, d, loc) ? d : def;
}

QDate ReadDate(const QString &text, const DateLocale &loc)
{
    QString t = text.trimmed();
    // The decimal key of a Russian keypad types a comma between the numbers.
    if (loc.dateSeparator == QLatin1Char('.')) t.replace(QLatin1Char(','), QLatin1Char('.'));
    QDate d;
    // Trimming and the comma swap come before this check, so text that is all blanks gives the
    // invalid date.
    if (t.isEmpty()) return d;
    // Digits alone are a whole date, day, month and year by the locale's
    // order; read under the format's positions "150126" would become the
    // 15th of December.
    if (std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }))
        return readDigits(t, loc);
    // By position only what stands as the masked edit puts it: digits or
    // blanks in the number places, the separator or a blank between; "12,5"
    // read by position would be the 12th of May.
    const QString format = DateFormatForLocale(true, loc);
    // When the numbers do not sit under their letters, as in "5.3.2026" where '.' falls in a D
    // place, the mask check fails and the locale reading takes over.
    if (maskShaped(format, t, loc) && readPositional(format, t, loc, d)) return d;
    if (readByLocale(t, loc, d)) return d;
    return QDate();
}

QString BadDateMessage(const QString &text) { return QStringLiteral("''%1'' - неверная дата").arg(text); }

QString DateFormatForLocale(bool fourDigitYear, const DateLocale &loc)
{
    switch (LocaleDateOrder(loc.shortDateFormat)) {
    case DateOrder::MDY: return fourDigitYear ? QStringLiteral("MM/DD/YYYY") : QStringLiteral("MM/DD/YY");
    case DateOrder::DMY: return fourDigitYear ? QStringLiteral("DD/MM/YYYY") : QStringLiteral("DD/MM/YY");
    case DateOrder::YMD: return fourDigitYear ? QStringLiteral("YYYY/MM/DD") : QStringLiteral("YY/MM/DD");
    }
    return QString();
}

QString DateMaskForLocale(QChar blanks, bool fourDigitYear, const DateLocale &loc)
{
    QString mask;
    // Only the four-digit mask depends on the order: in YMD the four-digit year leads, while
    // two-digit masks have two places for every part.
    if (!fourDigitYear) mask = QStringLiteral("!99/99/99;1;");
    else if (LocaleDateOrder(loc.shortDateFormat) == DateOrder::YMD) mask = QStringLiteral("!9999/99/99;1;");
    else mask = QStringLiteral("!99/99/9999;1;");
    return mask + blanks;
}

bool FourDigitYearDefault(const DateLocale &loc)
{
    // Case is ignored, so "dd.mm.yyyy" counts, while "yy" alone does not.
    return upperCase(loc.shortDateFormat).contains(QLatin1String("YYYY"));
}

}   // namespace kv
