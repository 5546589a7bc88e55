/*
 * Turns a filter text into a tree of nodes and tests one record's values against it. tokenize
 * splits the text into tokens, and Parser builds the tree by recursive descent with "or" binding
 * loosest, then "and", "not", one comparison, "+"/"-", "*"/"/", unary minus and the primary
 * operands. bind resolves every field name to a slot and type through a caller's callback, and
 * matches evaluates the tree by reading the record's values at those slots. Nesting depth and tree
 * height are both capped at kMaxFilterDepth, so the recursive parsing, evaluation and freeing of
 * the tree stay within a bounded depth.
 */
#include "platform/db/filterexpr.h"

#include "platform/dates.h"
#include "platform/error.h"
#include "platform/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

// Op covers the comparison operators and Arith covers + - * /; End closes every token list.
enum class Tok { End, Ident, Number, String, Date, Null, And, Or, Not, LParen, RParen, Op, Arith };

struct Token
{
    Tok kind = Tok::End;
    QString text;
    double number = 0;
    QDate date;
};

// Letters and digits of any script count, so Cyrillic field names are read as identifiers.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// A text as a message quotes it: a long one by its beginning.
QString quoted(const QString &text)
{
    constexpr qsizetype kShown = 200;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("...");
}

QString badFilter(const QString &text)
{
    return QStringLiteral("Неверное выражение фильтра: %1").arg(quoted(text));
}

// Parentheses, "not" and signs nest at most this deep, and a condition
// holds at most this many levels of operations, so that parsing, checking
// and freeing a condition stay within the stack whatever the text.
constexpr int kMaxFilterDepth = 128;

QString tooDeepFilter(const QString &text)
{
    return QStringLiteral("Слишком глубокая вложенность в выражении фильтра: %1").arg(quoted(text));
}

// Reads the text once from left to right and raises on an unclosed bracket or quote, an invalid
// date, an unparseable number, a lone "!" or any other character; the list always ends with an End
// token, so peek never reads past it.
std::vector<Token> tokenize(const QString &s)
{
    // A date written in a filter: the program's "dd.mm.yyyy" or a two-digit
    // year, read as every typed date is.
    static const QRegularExpression dateRe(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.(\\d{4}|\\d{2})(?![\\d.])"));
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) { ++i; continue; }
        Token t;
        if (c == QLatin1Char('(')) { t.kind = Tok::LParen; ++i; }
        else if (c == QLatin1Char(')')) { t.kind = Tok::RParen; ++i; }
        else if (c == QLatin1Char('[')) {
            // "[name]" lets a field name hold spaces or operator characters; there is no nesting,
            // and the first "]" closes it.
            const qsizetype e = s.indexOf(QLatin1Char(']'), i + 1);
            if (e < 0) throw Error(badFilter(s));
            t.kind = Tok::Ident;
            t.text = s.mid(i + 1, e - i - 1).trimmed();
            i = e + 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString v;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s.at(j) == c) {
                    // A doubled quote of the opening kind stands for one quote: 'it''s' reads as
                    // it's, while the other quote kind needs no doubling.
                    if (j + 1 < n && s.at(j + 1) == c) { v += c; j += 2; continue; }
                    closed = true;
                    ++j;
                    break;
                }
                v += s.at(j++);
            }
            if (!closed) throw Error(badFilter(s));
            t.kind = Tok::String;
            t.text = v;
            i = j;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            // The date is tried first, so "01.02.2024" becomes one Date token and not numbers. The
            // lookahead refuses a partial match: in "1.2.345" the two-digit year "34" is followed
            // by "5", so the text falls through to the number scan.
            const auto m = dateRe.match(QStringView(s).mid(i));
            if (m.hasMatch()) {
                t.kind = Tok::Date;
                t.date = ReadDate(m.captured(0));
                if (!t.date.isValid()) throw Error(badFilter(s));
                i += m.capturedLength(0);
            } else {
                qsizetype j = i;
                while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.'))) ++j;
                bool ok = false;
                t.kind = Tok::Number;
                t.number = parseFloat(s.mid(i, j - i), &ok);
                if (!ok) throw Error(badFilter(s));
                i = j;
            }
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=') || c == QLatin1Char('!')) {
            qsizetype j = i + 1;
            // A following "=" joins any of < > = !, and a following ">" joins "<", so "<=", "!="
            // and "<>" are single tokens.
            if (j < n && (s.at(j) == QLatin1Char('=') || (c == QLatin1Char('<') && s.at(j) == QLatin1Char('>')))) ++j;
            t.kind = Tok::Op;
            t.text = s.mid(i, j - i);
            if (t.text == QLatin1String("!")) throw Error(badFilter(s));
            i = j;
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/')) {
            t.kind = Tok::Arith;
            t.text = QString(c);
            ++i;
        } else if (isIdentChar(c)) {
            qsizetype j = i;
            while (j < n && isIdentChar(s.at(j))) ++j;
            t.text = s.mid(i, j - i);
            // Keywords are matched without regard to case, so "and" and "And" both join
            // conditions.
            const QString u = t.text.toUpper();
            if (u == QLatin1String("AND")) t.kind = Tok::And;
            else if (u == QLatin1String("OR")) t.kind = Tok::Or;
            else if (u == QLatin1String("NOT")) t.kind = Tok::Not;
            else if (u == QLatin1String("NULL")) t.kind = Tok::Null;
            else t.kind = Tok::Ident;
            i = j;
        } else {
            throw Error(badFilter(s));
        }
        out.push_back(t);
    }
    out.push_back(Token{});
    return out;
}

} // namespace

struct FilterExpr::Node
{
    enum Kind { And, Or, Not, Compare, Field, Literal, Null, Arith };
    Kind kind = Literal;
    int height = 1;             // levels of this node and those below it
    QString op;                 // comparison or arithmetic operator
    QString name;               // field name
    // Index into the record's value list, set by bind; it is -1 until then.
    int slot = -1;
    FieldType type = FieldType::Unknown;
    QVariant value;             // literal
    std::unique_ptr<Node> a, b;
    std::vector<std::unique_ptr<Node>> items;   // the operands of And and Or, in order
};

namespace {

using Node = FilterExpr::Node;

class Parser
{
public:
    // The whole text is tokenized here, so a lexical error is raised before any parsing.
    Parser(const QString &text) : m_text(text), m_toks(tokenize(text)) {}

    std::unique_ptr<Node> parseAll()
    {
        auto n = parseOr();
        // Tokens left after a complete condition, as in "a = 1 )", make the text invalid.
        if (peek().kind != Tok::End) throw Error(badFilter(m_text));
        return n;
    }

private:
    const Token &peek() const { return m_toks[m_pos]; }
    Token take() { return m_toks[m_pos++]; }

    // One level of nesting while the parser descends into it.
    class Nesting
    {
    public:
        // Counts one level for each "not", unary minus and parenthesis. The destructor undoes the
        // count even while an error unwinds the parse.
        explicit Nesting(Parser &p) : m_p(p)
        {
            if (++m_p.m_depth > kMaxFilterDepth) throw Error(tooDeepFilter(m_p.m_text));
        }
        ~Nesting() { --m_p.m_depth; }

    private:
        Parser &m_p;
    };

    std::unique_ptr<Node> binary(Node::Kind k, std::unique_ptr<Node> a, std::unique_ptr<Node> b, const QString &op = {})
    {
        auto n = std::make_unique<Node>();
        n->kind = k;
        // Height is checked here because "+", "-", "*" and "/" chains are built in a loop, not by
        // recursion. With 129 terms, "1+1+...+1" gives a left-deep chain of height 129, which
        // exceeds 128 and raises.
        n->height = 1 + std::max(a ? a->height : 0, b ? b->height : 0);
        if (n->height > kMaxFilterDepth) throw Error(tooDeepFilter(m_text));
        n->a = std::move(a);
        n->b = std::move(b);
        n->op = op;
        return n;
    }

    // "x and y and z" is one node of three operands, so a long list of
    // conditions is as deep as its deepest condition.
    std::unique_ptr<Node> list(Node::Kind k, Tok sep, std::unique_ptr<Node> (Parser::*operand)())
    {
        auto first = (this->*operand)();
        if (peek().kind != sep) return first;
        auto n = std::make_unique<Node>();
        n->kind = k;
        n->items.push_back(std::move(first));
        while (peek().kind == sep) {
            take();
            n->items.push_back((this->*operand)());
        }
        // The node's height starts at 1 and becomes one more than its tallest operand, no matter
        // how many operands it holds.
        for (const auto &i : n->items) n->height = std::max(n->height, i->height + 1);
        if (n->height > kMaxFilterDepth) throw Error(tooDeepFilter(m_text));
        return n;
    }

    std::unique_ptr<Node> parseOr() { return list(Node::Or, Tok::Or, &Parser::parseAnd); }
    std::unique_ptr<Node> parseAnd() { return list(Node::And, Tok::And, &Parser::parseNot); }
    std::unique_ptr<Node> parseNot()
    {
        if (peek().kind == Tok::Not) {
            take();
            Nesting nest(*this);
            // "not not x" recurses here, and each "not" takes one level of nesting.
            return binary(Node::Not, parseNot(), nullptr);
        }
        return parseCompare();
    }
    std::unique_ptr<Node> parseCompare()
    {
        auto left = parseSum();
        if (peek().kind == Tok::Op) {
            QString op = take().text;
            // "!=" is renamed so that evaluation only needs to check for "<>".
            if (op == QLatin1String("!=")) op = QStringLiteral("<>");
            return binary(Node::Compare, std::move(left), parseSum(), op);
        }
        // A bare operand: a logical field or a parenthesised condition.
        return left;
    }
    std::unique_ptr<Node> parseSum()
    {
        auto n = parseProduct();
        // Left-associative: "10-3-2" becomes (10-3)-2, which gives 5.
        while (peek().kind == Tok::Arith && (peek().text == QLatin1String("+") || peek().text == QLatin1String("-"))) {
            const QString op = take().text;
            n = binary(Node::Arith, std::move(n), parseProduct(), op);
        }
        return n;
    }
    std::unique_ptr<Node> parseProduct()
    {
        auto n = parseUnary();
        while (peek().kind == Tok::Arith && (peek().text == QLatin1String("*") || peek().text == QLatin1String("/"))) {
            const QString op = take().text;
            n = binary(Node::Arith, std::move(n), parseUnary(), op);
        }
        return n;
    }
    std::unique_ptr<Node> parseUnary()
    {
        // Unary minus is built as 0 minus the operand: "-5" becomes Arith(0, 5, "-"), which
        // evaluates to -5.0.
        if (peek().kind == Tok::Arith && peek().text == QLatin1String("-")) {
            take();
            Nesting nest(*this);
            auto zero = std::make_unique<Node>();
            zero->kind = Node::Literal;
            zero->value = 0.0;
            return binary(Node::Arith, std::move(zero), parseUnary(), QStringLiteral("-"));
        }
        return parsePrimary();
    }
    std::unique_ptr<Node> parsePrimary()
    {
        // The token is consumed before its kind is checked; an End token or an operator in this
        // position falls to the default case and raises.
        const Token t = take();
        auto n = std::make_unique<Node>();
        switch (t.kind) {
        case Tok::LParen: {
            Nesting nest(*this);
            // A parenthesis holds a whole or-expression, so it can group conditions as well as a
            // value such as "(a+b)*2".
            n = parseOr();
            if (take().kind != Tok::RParen) throw Error(badFilter(m_text));
            return n;
        }
        case Tok::Ident: n->kind = Node::Field; n->name = t.text; return n;
        case Tok::Number: n->kind = Node::Literal; n->value = t.number; return n;
        case Tok::String: n->kind = Node::Literal; n->value = t.text; return n;
        case Tok::Date: n->kind = Node::Literal; n->value = t.date; return n;
        case Tok::Null: n->kind = Node::Null; return n;
        default: throw Error(badFilter(m_text));
        }
    }

    QString m_text;
    std::vector<Token> m_toks;
    size_t m_pos = 0;
    int m_depth = 0;
};

// Walks every child of every node. A negative slot from resolve raises with the field's name, and
// the type that resolve fills in is kept for that field.
void bindNode(Node *n, const std::function<int(const QString &, FieldType &)> &resolve)
{
    if (!n) return;
    if (n->kind == Node::Field) {
        FieldType t = FieldType::Unknown;
        n->slot = resolve(n->name, t);
        if (n->slot < 0) throw Error(fieldNotFoundMessage(n->name));
        n->type = t;
    }
    bindNode(n->a.get(), resolve);
    bindNode(n->b.get(), resolve);
    for (const auto &i : n->items) bindNode(i.get(), resolve);
}

struct Val
{
    QVariant v;
    FieldType type = FieldType::Unknown;   // of the field it came from, if any
};

// Returns an invalid Val for a blank or non-numeric arithmetic operand, for division by zero, and
// for any logical or comparison node. An arithmetic result is always a double typed Float.
Val evalValue(const Node *n, const QVariantList &values)
{
    switch (n->kind) {
    case Node::Field: return {values.value(n->slot), n->type};
    case Node::Literal: return {n->value, FieldType::Unknown};
    case Node::Null: return {QVariant(), FieldType::Unknown};
    case Node::Arith: {
        const Val a = evalValue(n->a.get(), values), b = evalValue(n->b.get(), values);
        if (!a.v.isValid() || !b.v.isValid()) return {};
        bool ok1 = false, ok2 = false;
        const double x = a.v.toDouble(&ok1), y = b.v.toDouble(&ok2);
        if (!ok1 || !ok2) return {};
        double r = 0;
        if (n->op == QLatin1String("+")) r = x + y;
        else if (n->op == QLatin1String("-")) r = x - y;
        else if (n->op == QLatin1String("*")) r = x * y;
        else { if (y == 0) return {}; r = x / y; }
        return {r, FieldType::Float};
    }
    default: return {};
    }
}

bool isDateLike(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QDate || id == QMetaType::QDateTime;
}

// A text is read first as a program date and then as "yyyy-MM-dd"; an invalid QDate means the
// value is not a date.
QDate toDate(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    QDate d = ReadDate(s);
    if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    return d;
}

bool isNumberLike(const QVariant &v)
{
    switch (v.metaType().id()) {
    // Bool counts as a number, so a logical value compares as 0 or 1.
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        return true;
    default: return false;
    }
}

// -2 when the two values cannot be compared.
int compareValues(const Val &a, const Val &b, bool ci, bool *prefixMatch)
{
    *prefixMatch = false;
    if (isDateLike(a.v) || isDateLike(b.v)) {
        const QDate x = toDate(a.v), y = toDate(b.v);
        if (!x.isValid() || !y.isValid()) return -2;
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    if (isNumberLike(a.v) || isNumberLike(b.v)) {
        bool ok1 = false, ok2 = false;
        const double x = isNumberLike(a.v) ? a.v.toDouble(&ok1) : parseFloat(a.v.toString(), &ok1);
        const double y = isNumberLike(b.v) ? b.v.toDouble(&ok2) : parseFloat(b.v.toString(), &ok2);
        if (!ok1 || !ok2) return -2;
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    QString x = trimRight(a.v.toString()), y = trimRight(b.v.toString());
    // A literal ending in '*' on the right matches every text it begins.
    if (y.endsWith(QLatin1Char('*'))) {
        const QString p = y.left(y.size() - 1);
        const QString head = x.left(p.size());
        *prefixMatch = ci ? sameText(head, p) : head == p;
    }
    if (ci) return compareText(x, y);
    const int c = x.compare(y);
    return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

bool evalBool(const Node *n, const QVariantList &values, bool ci)
{
    switch (n->kind) {
    case Node::And:
        for (const auto &i : n->items)
            if (!evalBool(i.get(), values, ci)) return false;
        return true;
    case Node::Or:
        for (const auto &i : n->items)
            if (evalBool(i.get(), values, ci)) return true;
        return false;
    case Node::Not: return !evalBool(n->a.get(), values, ci);
    case Node::Compare: {
        const Val a = evalValue(n->a.get(), values), b = evalValue(n->b.get(), values);
        // A value is blank when it is an invalid or a null QVariant.
        const bool an = !a.v.isValid() || a.v.isNull(), bn = !b.v.isValid() || b.v.isNull();
        // Against a literal NULL, only "=" and "<>" can be true: "x = null" holds when x is blank,
        // and "x < null" is always false.
        if (n->b->kind == Node::Null || n->a->kind == Node::Null) {
            const bool isNull = n->b->kind == Node::Null ? an : bn;
            if (n->op == QLatin1String("=")) return isNull;
            if (n->op == QLatin1String("<>")) return !isNull;
            return false;
        }
        // Any other comparison with a blank side is false, including "<>", so "x <> 5" skips
        // records where x is blank.
        if (an || bn) return false;
        bool prefix = false;
        const int c = compareValues(a, b, ci, &prefix);
        // Values that cannot be compared make every operator false, including "<>".
        if (c == -2) return false;
        const QString &op = n->op;
        if (op == QLatin1String("=")) return c == 0 || prefix;
        if (op == QLatin1String("<>")) return !(c == 0 || prefix);
        if (op == QLatin1String("<")) return c < 0;
        if (op == QLatin1String(">")) return c > 0;
        if (op == QLatin1String("<=")) return c <= 0;
        if (op == QLatin1String(">=")) return c >= 0;
        return false;
    }
    default: {
        // A bare operand holds when it is not blank and is a non-zero number or a non-empty text.
        const Val v = evalValue(n, values);
        if (!v.v.isValid() || v.v.isNull()) return false;
        if (isNumberLike(v.v)) return v.v.toDouble() != 0;
        return !v.v.toString().isEmpty();
    }
    }
}

} // namespace

FilterExpr::~FilterExpr() = default;

std::shared_ptr<FilterExpr> FilterExpr::parse(const QString &text)
{
    // A parse error propagates from here, so a partly parsed expression is never returned.
    std::shared_ptr<FilterExpr> e(new FilterExpr);
    Parser p(text);
    e->m_root = p.parseAll();
    return e;
}

void FilterExpr::bind(const std::function<int(const QString &, FieldType &)> &resolve)
{
    bindNode(m_root.get(), resolve);
}

bool FilterExpr::matches(const QVariantList &values, bool caseInsensitive) const
{
    // With no tree, every record matches.
    return m_root ? evalBool(m_root.get(), values, caseInsensitive) : true;
}

} // namespace kv
