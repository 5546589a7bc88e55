#include "platform/typednumber.h"

#include "platform/text.h"

#include <cmath>

namespace kv {

namespace {

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Sign, digits, one separator, digits, an exponent: the shape of a number,
// checked before anything reads it, so that no reader's leniency ("inf",
// "nan", "0x1p3", a locale's group separator) lets another shape through.
bool numberShaped(const QString &t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(t.at(i))) ++i, ++digits;
    if (i < n && (t.at(i) == QLatin1Char('.') || t.at(i) == QLatin1Char(','))) {
        ++i;
        while (i < n && isDigit(t.at(i))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) ++i;
        qsizetype exp = 0;
        while (i < n && isDigit(t.at(i))) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == n;
}

} // namespace

std::optional<double> ReadNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (!numberShaped(t)) return std::nullopt;
    // A magnitude no double holds ("1e400") is no number the program can take.
    bool ok = false;
    const double v = parseFloat(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> ReadWholeNumber(const QString &text, Fraction fraction, bool *fractional)
{
    if (fractional) *fractional = false;
    const std::optional<double> v = ReadNumber(text);
    if (!v) return std::nullopt;
    if (*v == std::floor(*v)) return v;
    if (fraction == Fraction::Rounded) return roundHalfEven(*v);
    if (fractional) *fractional = true;
    return std::nullopt;
}

std::optional<double> ReadHexNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    double v = 0;
    for (QChar c : t) {
        int d = -1;
        if (isDigit(c)) d = c.unicode() - '0';
        else if (c.unicode() >= 'a' && c.unicode() <= 'f') d = c.unicode() - 'a' + 10;
        else if (c.unicode() >= 'A' && c.unicode() <= 'F') d = c.unicode() - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

QString WholeNumberMessage(long long least, long long most)
{
    return QStringLiteral("Введите целое число от %1 до %2.").arg(QString::number(least), QString::number(most));
}

} // namespace kv
