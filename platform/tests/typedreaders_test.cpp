// Typed text becomes a number in one place and a date in one place: the
// number reader (platform/typednumber.h) and the date reader (ReadDate,
// platform/dates.h). A field that reads its text another way is a second
// home of the rule, and the faults come back with it: "12,5" joined into
// 125, "150126" read as another day, a size field clamping what is typed.
// Checked over every source of the program:
// - code that holds widgets (where typed text comes from) calls no other
//   parser of numbers or dates (parseFloat, QDate::fromString, strtod, a
//   locale's or a validator's reading, the date routines by format);
// - nowhere is the text of a widget (text(), currentText(), ...) or a
//   variable taken from it turned into a number by QString's own toInt,
//   toDouble and the like.
// File formats read their numbers and dates as their formats say, in the
// layers without widgets; command-line tools read their arguments.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace {

// The two readers and the parser beneath the number reader.
const QStringList kHomes = {QStringLiteral("platform/typednumber.cpp"), QStringLiteral("platform/dates.cpp"),
                            QStringLiteral("platform/text.cpp")};

bool production(const QString &path)
{
    static const QRegularExpression skip(
        QStringLiteral("(^|/)(tests|testsupport)/|^(bench|fuzz|build[^/]*|\\.[^/]+)/|^app/tools/"));
    return !skip.match(path).hasMatch();
}

QSet<QString> widgetHeaders()
{
    QSet<QString> out;
    QDirIterator it(QStringLiteral(KV_QT_WIDGETS_INCLUDE_DIR), QDir::Files);
    while (it.hasNext()) out.insert(QFileInfo(it.next()).fileName());
    return out;
}

// Code that holds widgets: in the libraries of windows and controls, or
// including a widget header of Qt's.
bool holdsWidgets(const QString &path, const QString &code)
{
    static const QRegularExpression rooms(
        QStringLiteral("^(app|controls|widgets|toolbars|print/flows|report/windows)/"));
    if (rooms.match(path).hasMatch()) return true;
    static const QSet<QString> headers = widgetHeaders();
    static const QRegularExpression include(QStringLiteral("#\\s*include\\s*<(?:QtWidgets/)?(\\w+)>"));
    for (auto it = include.globalMatch(code); it.hasNext();)
        if (headers.contains(it.next().captured(1))) return true;
    return false;
}

// Comments and the contents of string literals blanked, so that neither
// hides a call nor makes one up; line breaks kept for the line numbers.
QString codeOnly(const QString &s)
{
    QString out = s;
    enum { Code, Line, Block, Str, Chr } st = Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i), n = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (st) {
        case Code:
            if (c == QLatin1Char('/') && n == QLatin1Char('/')) st = Line, out[i] = ' ';
            else if (c == QLatin1Char('/') && n == QLatin1Char('*')) st = Block, out[i] = ' ';
            else if (c == QLatin1Char('"')) st = Str;
            else if (c == QLatin1Char('\'')) st = Chr;
            break;
        case Line:
            if (c == QLatin1Char('\n')) st = Code;
            else out[i] = ' ';
            break;
        case Block:
            if (c == QLatin1Char('*') && n == QLatin1Char('/')) st = Code, out[i] = ' ', out[i + 1] = ' ', ++i;
            else if (c != QLatin1Char('\n')) out[i] = ' ';
            break;
        case Str:
        case Chr:
            if (c == QLatin1Char('\\')) {
                out[i] = ' ';
                if (i + 1 < out.size() && out.at(i + 1) != QLatin1Char('\n')) out[++i] = ' ';
            } else if (c == (st == Str ? QLatin1Char('"') : QLatin1Char('\''))) {
                st = Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

int lineOf(const QString &code, qsizetype at) { return int(code.left(at).count(QLatin1Char('\n'))) + 1; }

// The expression a member call is made on, from the point before its ".":
// names, calls and subscripts joined by ".", "->" and "::".
QString receiverBefore(const QString &code, qsizetype dot)
{
    qsizetype i = dot;
    for (;;) {
        while (i > 0 && code.at(i - 1).isSpace()) --i;
        if (i > 0 && (code.at(i - 1) == QLatin1Char(')') || code.at(i - 1) == QLatin1Char(']'))) {
            const QChar close = code.at(i - 1), open = close == QLatin1Char(')') ? '(' : '[';
            int depth = 0;
            do {
                --i;
                if (code.at(i) == close) ++depth;
                else if (code.at(i) == open) --depth;
            } while (i > 0 && depth > 0);
        }
        while (i > 0 && (code.at(i - 1).isLetterOrNumber() || code.at(i - 1) == QLatin1Char('_'))) --i;
        qsizetype j = i;
        while (j > 0 && code.at(j - 1).isSpace()) --j;
        if (j > 0 && code.at(j - 1) == QLatin1Char('.')) i = j - 1;
        else if (j > 1 && (code.mid(j - 2, 2) == QLatin1String("->") || code.mid(j - 2, 2) == QLatin1String("::")))
            i = j - 2;
        else break;
    }
    return code.mid(i, dot - i);
}

const QString kGetters = QStringLiteral(
    "\\b(text|Text|currentText|displayText|toPlainText|selectedText|cleanText|EditText|LookupText)\\s*\\(");

// What is wrong in one source file, one line each ("path:line: why").
QStringList problemsOf(const QString &path, const QString &source)
{
    QStringList out;
    if (!production(path) || kHomes.contains(path)) return out;
    const QString code = codeOnly(source);
    if (holdsWidgets(path, code)) {
        static const QRegularExpression parsers(QStringLiteral(
            "\\b(parseFloat|parseInt64|ParseDateWithFormat|ParseDateWithFormatOr|TryParseDateWithFormat|strto[dflu]l?l?|"
            "ato[ifl]|std::sto[ildfu]l?l?|s?scanf|from_chars)\\s*\\(|QDate(Time)?::fromString|"
            "\\bnew\\s+Q(Int|Double)Validator\\b|\\bQLocale\\b[^;]*\\.to(Int|UInt|Long|LongLong|Short|Double|Float|Date)"
            "\\s*\\("));
        for (auto it = parsers.globalMatch(code); it.hasNext();) {
            const auto m = it.next();
            out << QStringLiteral("%1:%2: %3 reads typed text beside the readers")
                       .arg(path)
                       .arg(lineOf(code, m.capturedStart()))
                       .arg(m.captured(0).simplified());
        }
    }
    // Names given the text of a widget.
    QSet<QString> typed;
    static const QRegularExpression given(QStringLiteral("\\b(\\w+)\\s*=(?!=)[^;]*?") + kGetters);
    for (auto it = given.globalMatch(code); it.hasNext();) typed.insert(it.next().captured(1));
    static const QRegularExpression getter(kGetters);
    static const QRegularExpression conversion(
        QStringLiteral("\\.\\s*to(Int|UInt|Long|ULong|LongLong|ULongLong|Short|UShort|Double|Float)\\s*\\("));
    for (auto it = conversion.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        const QString receiver = receiverBefore(code, m.capturedStart());
        bool fromText = getter.match(receiver).hasMatch();
        static const QRegularExpression firstName(QStringLiteral("^\\s*(\\w+)"));
        if (const auto n = firstName.match(receiver); n.hasMatch() && typed.contains(n.captured(1))) fromText = true;
        if (fromText)
            out << QStringLiteral("%1:%2: the text of a widget turned into a number beside the readers (%3)")
                       .arg(path)
                       .arg(lineOf(code, m.capturedStart()))
                       .arg(QString(receiver + m.captured(0)).simplified());
    }
    return out;
}

QStringList problemsOfTheTree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString path = QDir(root).relativeFilePath(file);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) continue;
        out << problemsOf(path, QString::fromUtf8(f.readAll()));
    }
    out.sort();
    return out;
}

// The check sees what it must and nothing else: a table of small sources.
TEST(TypedReaders, TheCheckSeesEverySecondReading)
{
    const struct
    {
        const char *path, *code;
        bool problem;
    } cases[] = {
        {"app/stock/dialog.cpp", "int v = e->text().trimmed().toInt(&ok);", true},
        {"app/stock/dialog.cpp", "const QString t = edLength->text();\nint v = t.toInt();", true},
        {"app/stock/dialog.cpp", "double v = edArea->displayText().replace(',', '.').toDouble();", true},
        {"app/stock/dialog.cpp", "int n = cb->currentText().toInt();", true},
        {"print/flows/setup.cpp", "double v = kv::parseFloat(s, &ok);", true},
        {"controls/dateedit.cpp", "QDate d = QDate::fromString(s, \"dd.MM.yyyy\");", true},
        {"report/windows/dialogs.cpp", "e->setValidator(new QIntValidator(1, 99, e));", true},
        {"widgets/combo.cpp", "int v = QLocale().toInt(s);", true},
        {"app/cutting/options.cpp", "int v = std::stoi(s.toStdString());", true},
        {"platform/ui.cpp", "#include <QLineEdit>\ndouble v = strtod(p, nullptr);", true},
        {"data/imports/partlists.cpp", "QDate d = QDate::fromString(s, \"yyyyMMdd\");", false},   // a file format
        {"platform/db/dbffile.cpp", "std::from_chars(first, last, v);", false},
        {"app/stock/window.cpp", "int code = m_codes[i].toInt();", false},
        {"app/stock/window.cpp", "int code = item->data(Qt::UserRole).toInt();", false},
        {"controls/winlayout.cpp", "int v = readString(s, k, QString()).trimmed().toInt(&ok);", false},
        {"app/stock/dialog.cpp", "const auto v = kv::ReadWholeNumber(e->text(), kv::Fraction::Told);", false},
        {"app/stock/dialog.cpp", "// e->text().toInt() is what the fault was\nint x = 0;", false},
        {"app/stock/dialog.cpp", "QString s = \"e->text().toInt()\";", false},
        {"app/tests/dialog_test.cpp", "int v = e->text().toInt();", false},
        {"platform/dates.cpp", "const int d = t.mid(0, 2).toInt();", false},
    };
    for (const auto &c : cases) {
        const QStringList found = problemsOf(QString::fromLatin1(c.path), QString::fromUtf8(c.code));
        EXPECT_EQ(!found.isEmpty(), c.problem) << c.path << ": " << c.code << "\n" << found.join('\n').toStdString();
    }
}

TEST(TypedReaders, TypedTextBecomesANumberOrADateOnlyThroughTheReaders)
{
    const QStringList found = problemsOfTheTree(QStringLiteral(KV_SOURCE_DIR));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

} // namespace
