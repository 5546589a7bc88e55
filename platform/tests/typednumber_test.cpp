// The one reading of a number a user types: the Russian user's comma and
// the program's point are one separator, and a whole-number field never
// joins the digits around it.
#include "platform/text.h"
#include "platform/typednumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace kv;

TEST(TypedNumbers, TheCommaAndThePointAreOneSeparator)
{
    const struct
    {
        const char *text;
        std::optional<double> want;
    } cases[] = {
        {"12,5", 12.5},     {"12.5", 12.5},   {" 2750,5 ", 2750.5}, {"-0,5", -0.5}, {"+3", 3.0},
        {",5", 0.5},        {"5,", 5.0},      {"1e3", 1000.0},      {"1,5e2", 150.0}, {"150126", 150126.0},
        {"0", 0.0},         {"007", 7.0},
        // No number: nothing read, whatever a lenient parser would make of it.
        {"", std::nullopt},    {" ", std::nullopt},     {"-", std::nullopt},   {"1 000", std::nullopt},
        {"3,2.5", std::nullopt}, {"3,2,1", std::nullopt}, {"12a", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"0x10", std::nullopt},  {"1e400", std::nullopt}, {"e5", std::nullopt},
        {".", std::nullopt},   {",", std::nullopt},     {"1e", std::nullopt},  {"15.01.2026", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(ReadNumber(QString::fromUtf8(c.text)), c.want) << c.text;
}

// A number the program wrote, read back, with the point or with a Russian
// user's comma: the same number either way.
TEST(TypedNumbers, WhatTheProgramWritesReadsBackWithEitherSeparator)
{
    for (double v = -1000.0; v <= 1000.0; v += 7.31) {
        for (int digits : {0, 1, 3}) {
            const QString point = formatFixed(v, digits);
            QString comma = point;
            comma.replace(QLatin1Char('.'), QLatin1Char(','));
            const std::optional<double> a = ReadNumber(point), b = ReadNumber(comma);
            ASSERT_TRUE(a && b) << point.toStdString();
            EXPECT_EQ(*a, *b) << point.toStdString();
            EXPECT_NEAR(*a, v, std::pow(10.0, -digits)) << point.toStdString();
        }
        EXPECT_EQ(ReadNumber(formatShortest(v)), v);
    }
}

// A whole-number field: a fraction rounded (halves to even) where the
// field's value is rounded, otherwise told; never the digits joined.
TEST(TypedNumbers, AWholeNumberFieldNeverJoinsTheDigits)
{
    const struct
    {
        const char *text;
        std::optional<double> told, rounded;
    } cases[] = {
        {"12,5", std::nullopt, 12.0},   {"12.5", std::nullopt, 12.0},   {"13,5", std::nullopt, 14.0},
        {"2750,5", std::nullopt, 2750.0}, {"12,7", std::nullopt, 13.0}, {"-2,5", std::nullopt, -2.0},
        {"0,5", std::nullopt, 0.0},     {"12,0", 12.0, 12.0},           {"150126", 150126.0, 150126.0},
        {"0", 0.0, 0.0},                {"", std::nullopt, std::nullopt}, {"abc", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bool fractional = true;
        EXPECT_EQ(ReadWholeNumber(QString::fromUtf8(c.text), Fraction::Told, &fractional), c.told);
        const std::optional<double> number = ReadNumber(QString::fromUtf8(c.text));
        // Told as a fraction exactly when it is a number with one.
        EXPECT_EQ(fractional, number && *number != std::floor(*number));
        EXPECT_EQ(ReadWholeNumber(QString::fromUtf8(c.text), Fraction::Rounded, &fractional), c.rounded);
        EXPECT_FALSE(fractional);
    }
    EXPECT_EQ(WholeNumberMessage(1, 255), QStringLiteral("Введите целое число от 1 до 255."));
}

TEST(TypedNumbers, HexadecimalDigits)
{
    EXPECT_EQ(ReadHexNumber(QStringLiteral("FF")), 255.0);
    EXPECT_EQ(ReadHexNumber(QStringLiteral(" 1f ")), 31.0);
    EXPECT_EQ(ReadHexNumber(QStringLiteral("G")), std::nullopt);
    EXPECT_EQ(ReadHexNumber(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(ReadHexNumber(QStringLiteral("1 0")), std::nullopt);
}
