#pragma once
// The one reading of a number a user types, pastes or drops into a field:
// spin edits, plain edits, grid cells, font sizes. A Russian user writes the
// decimal comma, the program writes the point: both are the one separator.
// A whole-number field never joins the digits around it ("12,5" is not 125):
// it rounds where the field's value is rounded, otherwise the user is told
// that the field takes whole numbers. Dates have their own reader
// (ReadDate, platform/dates.h).
#include <QString>

#include <optional>

namespace kv {

// Blanks around the number skipped; a sign, digits with at most one "," or
// ".", an exponent ("1e3"). Anything else is no number: "", "-", "1 000",
// "3,2.5", "12a", "1e400" (no double holds it): nullopt.
std::optional<double> ReadNumber(const QString &text);

// What a whole-number field does with a fraction typed into it.
enum class Fraction {
    Told,      // it is no whole number: the user is told
    Rounded,   // the field's value is rounded to the nearest, halves to even
};

// ReadNumber, for a field that takes whole numbers: a fraction rounded, or
// nullopt with `*fractional` set when the field tells of it.
std::optional<double> ReadWholeNumber(const QString &text, Fraction fraction, bool *fractional = nullptr);

// Hexadecimal digits ("1F", blanks around skipped), nullopt when not.
std::optional<double> ReadHexNumber(const QString &text);

// What a field that takes whole numbers tells of a fraction, with the
// bounds it holds: "Введите целое число от 1 до 255."
QString WholeNumberMessage(long long least, long long most);

} // namespace kv
