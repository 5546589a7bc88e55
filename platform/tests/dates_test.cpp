#include "platform/dates.h"

#include "platform/error.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

DateLocale russianLocale(int year)
{
    DateLocale loc;
    loc.shortDateFormat = "dd.mm.yyyy";
    loc.dateSeparator = '.';
    loc.longMonthNames = RussianMonthNames();
    loc.currentYear = year;
    return loc;
}

TEST(Dates, LeapYearsAndMonthDays)
{
    struct Case
    {
        int year;
        bool leap;
    } cases[] = {
        {2024, true}, {2023, false}, {1900, false}, {2000, true}, {2100, false}, {1600, true}, {4, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(YearIsLeap(c.year), c.leap) << c.year;
        EXPECT_EQ(MonthDays(c.year, 2), c.leap ? 29 : 28) << c.year;
    }
    EXPECT_EQ(MonthDays(2023, 4), 30);
    EXPECT_EQ(MonthDays(2023, 13), 0);
    EXPECT_TRUE(IsValidDateParts(2024, 2, 29));
    EXPECT_FALSE(IsValidDateParts(2023, 2, 29));
    EXPECT_FALSE(IsValidDateParts(0, 1, 1));
    EXPECT_FALSE(IsValidDateParts(10000, 1, 1));
    EXPECT_TRUE(IsValidDateParts(9999, 12, 31));
}

TEST(Dates, TwoDigitYearsFollowTheCenturyWindow)
{
    struct Case
    {
        int current, year, want;
    } cases[] = {
        {2026, 0, 2000},  {2026, 65, 2065}, {2026, 66, 1966}, {2026, 99, 1999}, {2000, 0, 2000},
        {2000, 39, 2039}, {2000, 40, 1940}, {2000, 99, 1999}, {2026, 100, 100}, {2026, 2005, 2005},
    };
    for (const Case &c : cases) EXPECT_EQ(ExpandTwoDigitYear(c.year, c.current), c.want) << c.current << " " << c.year;
}

TEST(Dates, LocaleOrder)
{
    struct Case
    {
        const char *fmt;
        DateOrder want;
    } cases[] = {
        {"dd.mm.yyyy", DateOrder::DMY},  {"yyyy-MM-dd", DateOrder::YMD}, {"M/d/yy", DateOrder::MDY},
        {"gg ee/MM/dd", DateOrder::YMD}, {"", DateOrder::DMY},           {"//", DateOrder::DMY},
    };
    for (const Case &c : cases) EXPECT_EQ(LocaleDateOrder(c.fmt), c.want) << c.fmt;
}

TEST(Dates, ParsingTable)
{
    const DateLocale loc = russianLocale(2026);
    struct Case
    {
        const char *format;
        const char *text;
        QDate want;
    } cases[] = {
        {"DD/MM/YYYY", "", QDate()},                // null date
        {"DD/MM/YYYY", "5.3", QDate(2026, 3, 5)},   // two numbers: this year
        {"DD/MM/YYYY", "5.3.", QDate(2026, 3, 5)},
        {"DD/MM/YYYY", "05/03/2024", QDate(2024, 3, 5)},   // positional
        {"DD/MM/YYYY", "05.03.65", QDate(2065, 3, 5)},
        {"DD/MM/YYYY", "05.03.66", QDate(1966, 3, 5)},
        {"DD/MM/YYYY", " 5 . 3 . 2024 ", QDate(2024, 3, 5)},   // longer than the format
        {"DD/MM/YYYY", "29.02.2024", QDate(2024, 2, 29)},
        {"DD/MM/YYYY", "01.12.0050", QDate(2050, 12, 1)},
        {"DD/MM/YYYY", "05.03.    ", QDate(2026, 3, 5)},   // blank year is this year
        {"DD-MMM-YYYY", "05-МАР-2024", QDate(2024, 3, 5)},
        {"DD-MMM-YYYY", "05-дек-2024", QDate(2024, 12, 5)},
        {"MM/DD/YYYY", "12/31/2024", QDate(2024, 12, 31)},
    };
    for (const Case &c : cases) {
        QDate d(1, 1, 1);
        EXPECT_TRUE(TryParseDateWithFormat(c.format, c.text, d, loc)) << c.text;
        EXPECT_EQ(d, c.want) << c.text;
    }
}

// The one reading of every road (date edits, grid cells, the filter's OK,
// data set fields): the date edits' own, so a two-digit year and the short
// forms read the same wherever they are typed.
TEST(Dates, TheOneReadingOfEveryRoad)
{
    const DateLocale loc = russianLocale(2026);
    struct Case
    {
        const char *text;
        QDate want;
    } cases[] = {
        {"01.01.26", QDate(2026, 1, 1)},
        {"01.01.2026", QDate(2026, 1, 1)},
        {"1.1.26", QDate(2026, 1, 1)},
        {"01.01.26  ", QDate(2026, 1, 1)},
        {" 5.3 ", QDate(2026, 3, 5)},
        {"5.3", QDate(2026, 3, 5)},
        {"31.12.99", QDate(1999, 12, 31)},
        {"15.06.65", QDate(2065, 6, 15)},
        {"29.02.2024", QDate(2024, 2, 29)},
        {"01.01.0001", QDate(2001, 1, 1)},
        {"", QDate()},
        {"  .  .    ", QDate()},
        {"31.02.2026", QDate()},
        {"5", QDate()},
        {"5.3.2026x", QDate()},
        {"2026-01-05", QDate()},
        {"a.b.c", QDate()},
        // The keypad's comma is the point; another separator is no date,
        // never a date read by position.
        {"12,5", QDate(2026, 5, 12)},
        {"15,01,2026", QDate(2026, 1, 15)},
        {"15/01/2026", QDate()},
        {"15-01-2026", QDate()},
        {"12.5", QDate(2026, 5, 12)},
    };
    for (const Case &c : cases) EXPECT_EQ(ReadDate(c.text, loc), c.want) << c.text;
}

// Digits without points, as a user types a date into an unmasked cell: six
// or eight of them are the day, the month and the year by the locale's
// order; any other count, or digits that are no date, are none, never
// another date ("150126" once became the 15th of December).
TEST(Dates, DigitsWithoutPointsAreTheWholeDateOrNone)
{
    const DateLocale loc = russianLocale(2026);
    struct Case
    {
        const char *text;
        QDate want;
    } cases[] = {
        {"150126", QDate(2026, 1, 15)},   {"15012026", QDate(2026, 1, 15)}, {"011026", QDate(2026, 10, 1)},
        {"31122025", QDate(2025, 12, 31)}, {"311225", QDate(2025, 12, 31)}, {"010166", QDate(1966, 1, 1)},
        {" 150126 ", QDate(2026, 1, 15)},  {"29022024", QDate(2024, 2, 29)},
        {"1501", QDate()},     {"15012", QDate()},  {"1501202", QDate()},  {"150126000", QDate()},
        {"320126", QDate()},   {"150026", QDate()}, {"290223", QDate()},   {"0", QDate()},
        {"12", QDate()},       {"2750", QDate()},   {"20260115", QDate()},   // no 20th month
    };
    for (const Case &c : cases) EXPECT_EQ(ReadDate(c.text, loc), c.want) << c.text;
    // The locale's order holds for digits as for points.
    DateLocale us = loc;
    us.shortDateFormat = QStringLiteral("M/d/yyyy");
    us.dateSeparator = QLatin1Char('/');
    EXPECT_EQ(ReadDate(QStringLiteral("011526"), us), QDate(2026, 1, 15));
    DateLocale iso = loc;
    iso.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    iso.dateSeparator = QLatin1Char('-');
    EXPECT_EQ(ReadDate(QStringLiteral("20260115"), iso), QDate(2026, 1, 15));
    EXPECT_EQ(ReadDate(QStringLiteral("260115"), iso), QDate(2026, 1, 15));
}

// Every way a user writes one day reads as that day: the program's own
// form, two-digit and short years, digits alone, a blank before or after
// (as pasted), the masked edit's text with its blank places. Days across
// the century window and the leap years, each read by every form.
TEST(Dates, EveryFormOfADayReadsAsThatDay)
{
    const DateLocale loc = russianLocale(2026);
    for (QDate d(1966, 1, 1); d <= QDate(2065, 12, 31); d = d.addDays(97)) {
        const QString dd = QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')),
                      mm = QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')),
                      yyyy = QString::number(d.year()), yy = yyyy.right(2);
        const QString forms[] = {
            dd + '.' + mm + '.' + yyyy,
            dd + '.' + mm + '.' + yy,
            QString::number(d.day()) + '.' + QString::number(d.month()) + '.' + yy,
            dd + mm + yy,
            dd + mm + yyyy,
            ' ' + dd + '.' + mm + '.' + yyyy,
            dd + '.' + mm + '.' + yyyy + ' ',
            dd + '.' + mm + '.' + yy + "  ",   // the masked edit with two-digit years typed
        };
        for (const QString &f : forms) EXPECT_EQ(ReadDate(f, loc), d) << f.toStdString();
    }
}

TEST(Dates, RefusedTexts)
{
    const DateLocale loc = russianLocale(2026);
    const char *bad[] = {"31.02.2005", "29.02.2023", "5", "5.3.2024x", "12345.1.1", "a.b.c", "0.0.0", "32.1"};
    for (const char *t : bad) {
        QDate d;
        EXPECT_FALSE(TryParseDateWithFormat("DD/MM/YYYY", t, d, loc)) << t;
    }
    try {
        ParseDateWithFormat("DD/MM/YYYY", "31.02.2005", loc);
        FAIL() << "no exception";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "''31.02.2005'' - неверная дата");
    }
    EXPECT_EQ(ParseDateWithFormatOr("DD/MM/YYYY", "31.02.2005", QDate(2020, 1, 2), loc), QDate(2020, 1, 2));
}

TEST(Dates, OtherLocaleOrders)
{
    DateLocale us = russianLocale(2026);
    us.shortDateFormat = "M/d/yyyy";
    us.dateSeparator = '/';
    QDate d;
    ASSERT_TRUE(TryParseDateWithFormat("MM/DD/YYYY", "3/5", d, us));
    EXPECT_EQ(d, QDate(2026, 3, 5));
    DateLocale iso = us;
    iso.shortDateFormat = "yyyy-MM-dd";
    iso.dateSeparator = '-';
    ASSERT_TRUE(TryParseDateWithFormat("YYYY/MM/DD", "2024-3-5-", d, iso));
    EXPECT_EQ(d, QDate(2024, 3, 5));
}

TEST(Dates, FormatsAndMasks)
{
    DateLocale loc = russianLocale(2026);
    EXPECT_TRUE(FourDigitYearDefault(loc));
    EXPECT_EQ(DateFormatForLocale(true, loc), "DD/MM/YYYY");
    EXPECT_EQ(DateFormatForLocale(false, loc), "DD/MM/YY");
    EXPECT_EQ(DateMaskForLocale('_', true, loc), "!99/99/9999;1;_");
    loc.shortDateFormat = "yyyy/MM/dd";
    EXPECT_EQ(DateFormatForLocale(true, loc), "YYYY/MM/DD");
    EXPECT_EQ(DateMaskForLocale(' ', true, loc), "!9999/99/99;1; ");
    EXPECT_EQ(DateMaskForLocale(' ', false, loc), "!99/99/99;1; ");
    loc.shortDateFormat = "M/d/yy";
    EXPECT_FALSE(FourDigitYearDefault(loc));
    EXPECT_EQ(DateFormatForLocale(false, loc), "MM/DD/YY");
}

TEST(Dates, DateValues)
{
    EXPECT_EQ(DateToValue(QDate()), 0);
    EXPECT_FALSE(ValueToDate(0).isValid());
    EXPECT_EQ(DateToValue(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(ValueToDate(45292.75), QDate(2024, 1, 1));
    EXPECT_TRUE(IsValidDateValue(2958465));
    EXPECT_FALSE(IsValidDateValue(2958466));
    EXPECT_FALSE(IsValidDateValue(std::nan("")));
}

}   // namespace
