/*
 * Compiles a Pascal-like script into a flat list of lines, each an assignment, a call, a
 * conditional jump or a jump, and runs that list. Compile strips comments into a buffer while
 * keeping a map back to source positions, lets Compiler check the syntax by recursive descent and
 * emit lines holding the expressions' source texts, then turns each non-jump expression into
 * postfix with TrpParser::ToPostfix. Run steps a line counter through the list, evaluating
 * expressions with the parser, whose name and function callbacks lead to the virtual GetValue and
 * CallFunction, and hands assignments to SetValue. A conditional jump is taken when its value is
 * null, empty or zero, so if and loops are built from jumps that skip code when the condition
 * fails.
 */
#include "report/script/interpreter.h"

#include <QVector>

#include "platform/text.h"
#include "report/script/variables.h"

namespace {

// Messages passed to kv::uiText when thrown; the expression checks also carry them down as the
// closer of the construct being read.
const char *const kNeedSemicolonOrEnd = "Need \";\" or \"end\" here";
const char *const kNeedThen = "Need \"then\" here";
const char *const kNeedSemicolonOrUntil = "Need \";\" or \"until\" here";
const char *const kNeedDo = "Need \"do\" here";
const char *const kNeedTo = "Need \"to\" here";
const char *const kGotoNumber = "\"goto\" label must be a number";
const char *const kNeedAssign = "Need \":=\" here";
const char *const kNeedParen = "Need \")\" here";
const char *const kNeedBracket = "Need \"]\" here";
const char *const kNeedCommaOrParen = "Need \",\" or \")\" here";

// A syntax error at a position in the comment-free buffer; Compile maps it back to a source line
// and column.
struct CompileError
{
    qsizetype pos;
    QString message;
};

enum class Tok { End, Ident, Number, String, Symbol, Other };

struct Token
{
    // start and end are buffer indexes; end is one past the token and is where the next scan
    // begins. An End token has both at the end of the buffer.
    Tok kind = Tok::End;
    QString text;     // symbols: the symbol; identifiers: as written
    QString upper;
    qsizetype start = 0, end = 0;
};

// Only ASCII letters start an identifier; any other letter scans as an Other token.
bool isLatin(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

constexpr int MaxNesting = TrpInterpretator::MaxNesting;

class Compiler
{
public:
    // buf is held by reference and must outlive the compiler; out receives the lines.
    Compiler(const QString &buf, TrpCompiledScript &out) : m_buf(buf), m_out(out) {}

    void compileScript()
    {
        // An empty script, or one of blanks and comments only, yields no lines.
        if (peek().kind == Tok::End) return;
        // Statements after the first, separated by ";", run too, as in a
        // block: dropping them would leave the rest of a script undone unseen.
        statement(false);
        while (isSym(peek(), ";")) {
            next();
            statement(false);
        }
        // Text after the statements is not compiled: a script closed with
        // "end." or followed by a note of its own still runs.
        for (int i = 0; i < m_out.size(); ++i) {
            TrpCompiledLine &line = m_out[i];
            // Jumps with a label come only from goto and still lack a target; labels are looked up
            // by their first 15 characters, as enterLabel stores them.
            if (line.kind == TrpCompiledLine::Jump && line.target < 0 && !line.label.isEmpty()) {
                const auto it = m_labels.constFind(line.label.left(15));
                if (it == m_labels.cend())
                    throw CompileError{line.sourcePos, kv::uiText("Label \"%1\" is not defined").arg(line.label)};
                line.target = it.value();
            }
        }
        // The limit counts compiled lines and is checked after the whole script is read.
        if (m_out.size() > 65535) throw CompileError{0, kv::uiText("Script is too long")};
    }

private:
    // --- tokens ---
    Token scan(qsizetype pos) const
    {
        Token t;
        while (pos < m_buf.size() && m_buf.at(pos).unicode() <= ' ') ++pos;
        t.start = pos;
        if (pos >= m_buf.size()) { t.end = pos; return t; }
        const QChar c = m_buf.at(pos);
        qsizetype i = pos;
        if (isLatin(c)) {
            while (i < m_buf.size() && (isLatin(m_buf.at(i)) || isDigit(m_buf.at(i)) || m_buf.at(i) == QLatin1Char('_')
                                        || m_buf.at(i) == QLatin1Char('.')))
                ++i;
            // A key word's point ("end." closing a script, also with text
            // right after it) is no part of the word; an object's property
            // keeps its point (no object is named by a key word).
            qsizetype dot = pos;
            while (dot < i && m_buf.at(dot) != QLatin1Char('.')) ++dot;
            // Example: end.abc scans as END followed by '.' as an Other token, while form.caption
            // stays one identifier.
            if (dot < i && isReservedWord(kv::upperCase(m_buf.mid(pos, dot - pos)))) i = dot;
            t.kind = Tok::Ident;
        } else if (isDigit(c)) {
            while (i < m_buf.size() && isDigit(m_buf.at(i))) ++i;
            // A point belongs to a number only when a digit follows: 1.5 is one token, 1. is 1 and
            // then a point.
            if (i + 1 < m_buf.size() && m_buf.at(i) == QLatin1Char('.') && isDigit(m_buf.at(i + 1))) {
                ++i;
                while (i < m_buf.size() && isDigit(m_buf.at(i))) ++i;
            }
            t.kind = Tok::Number;
        } else if (c == QLatin1Char('\'')) {
            // A doubled quote stays inside the string; an unclosed string runs to the end of the
            // buffer.
            ++i;
            while (i < m_buf.size()) {
                if (m_buf.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < m_buf.size() && m_buf.at(i + 1) == QLatin1Char('\'')) { i += 2; continue; }
                    ++i;
                    break;
                }
                ++i;
            }
            t.kind = Tok::String;
        } else {
            // Two-character symbols are tried before single ones so := and <= are not split.
            const QString two = m_buf.mid(pos, 2);
            if (two == QLatin1String(":=") || two == QLatin1String("<=") || two == QLatin1String(">=")
                || two == QLatin1String("<>")) {
                i += 2;
                t.kind = Tok::Symbol;
            } else if (QStringLiteral("+-*/=<>()[],;:").contains(c)) {
                i += 1;
                t.kind = Tok::Symbol;
            } else {
                i += 1;
                t.kind = Tok::Other;
            }
        }
        t.end = i;
        t.text = m_buf.mid(pos, i - pos);
        t.upper = kv::upperCase(t.text);
        return t;
    }
    // Tokens are not stored: peek scans again at m_pos each time, and only next and skip move
    // m_pos.
    Token peek() const { return scan(m_pos); }
    Token next() { Token t = scan(m_pos); m_pos = t.end; return t; }
    Token peekAfter(const Token &t) const { return scan(t.end); }
    static bool isSym(const Token &t, const char *s) { return t.kind == Tok::Symbol && t.text == QLatin1String(s); }
    static bool isWord(const Token &t, const char *s) { return t.kind == Tok::Ident && t.upper == QLatin1String(s); }
    [[noreturn]] static void fail(const Token &t, const char *message) { throw CompileError{t.start, kv::uiText(message)}; }

    // Returns the index of the new line so a jump target can be filled in later.
    int addLine(TrpCompiledLine::Kind kind, qsizetype pos, const QString &expr = QString(), const QString &name = QString())
    {
        TrpCompiledLine line;
        line.kind = kind;
        line.expression = expr;
        line.name = name;
        line.sourcePos = int(pos);
        m_out << line;
        return int(m_out.size()) - 1;
    }
    // The index the next added line will get, used as a forward jump target.
    int freeLine() const { return int(m_out.size()); }

    static bool isReservedWord(const QString &upper)
    {
        // A reserved word cannot name a statement or a loop variable; OR, AND and MOD are kept out
        // of operands separately.
        static const QStringList words = {"BEGIN", "END", "IF", "THEN", "ELSE", "REPEAT", "UNTIL", "WHILE",
                                          "DO", "FOR", "TO", "GOTO"};
        return words.contains(upper);
    }
    static bool isReserved(const Token &t) { return t.kind == Tok::Ident && isReservedWord(t.upper); }

    // --- looking at the next token ---
    //
    // The functions that recurse keep no token of their own: tokens hold
    // texts, and these small steps keep them off the frames that stay on the
    // stack while the compiler is inside a nesting.
    Q_NEVER_INLINE bool atSym(const char *s, qsizetype *start = nullptr) const
    {
        const Token t = peek();
        if (start) *start = t.start;
        return isSym(t, s);
    }
    Q_NEVER_INLINE bool atWord(const char *s, qsizetype *start = nullptr) const
    {
        const Token t = peek();
        if (start) *start = t.start;
        return isWord(t, s);
    }
    Q_NEVER_INLINE bool atAnyOf(std::initializer_list<const char *> symbols, std::initializer_list<const char *> words) const
    {
        const Token t = peek();
        for (const char *s : symbols)
            if (isSym(t, s)) return true;
        for (const char *w : words)
            if (isWord(t, w)) return true;
        return false;
    }
    Q_NEVER_INLINE qsizetype nextStart() const { return peek().start; }
    Q_NEVER_INLINE void skip() { m_pos = scan(m_pos).end; }
    [[noreturn]] Q_NEVER_INLINE void failHere(const char *message) const { fail(peek(), message); }
    Q_NEVER_INLINE void expectSym(const char *s, const char *message)
    {
        if (!atSym(s)) failHere(message);
        skip();
    }
    Q_NEVER_INLINE void expectWord(const char *w, const char *message)
    {
        if (!atWord(w)) failHere(message);
        skip();
    }

    // --- expressions: checked here, computed by the expression compiler ---
    //
    // `closer` is the message of the construct around the expression: what it
    // needs where the expression stops. A missing operand, or nesting deeper
    // than the compiler goes, is reported with it at the token found there.
    QString expression(const char *closer)
    {
        // The line keeps the expression's text from its first token to where parsing stopped; only
        // its syntax is checked here, and blanks left by removed comments stay inside.
        const qsizetype first = nextStart();
        expr(closer);
        return m_buf.mid(first, m_pos - first).trimmed();
    }
    void expr(const char *closer)
    {
        simple(closer);
        // Only one comparison is read: in a < b < c the second < ends the expression, and the
        // construct around it reports its closer there.
        if (atAnyOf({"=", "<", ">", "<=", ">=", "<>"}, {})) {
            skip();
            simple(closer);
        }
    }
    // The value is not computed here, so a long chain of operators is read
    // in a loop: only real nesting costs stack.
    void simple(const char *closer)
    {
        term(closer);
        while (atAnyOf({"+", "-"}, {"OR"})) {
            skip();
            term(closer);
        }
    }
    void term(const char *closer)
    {
        factor(closer);
        while (atAnyOf({"*", "/"}, {"AND", "MOD"})) {
            skip();
            factor(closer);
        }
    }
    enum class Operand { Paren, Bracket, Sign, Name, Constant, None };
    Q_NEVER_INLINE Operand operand(qsizetype &start) const
    {
        const Token t = peek();
        start = t.start;
        if (isSym(t, "(")) return Operand::Paren;
        if (isSym(t, "[")) return Operand::Bracket;
        // A sign or NOT is followed by a whole expression in this check, not a factor; how far the
        // sign reaches is decided later by ToPostfix.
        if (isSym(t, "+") || isSym(t, "-") || isWord(t, "NOT")) return Operand::Sign;
        if (t.kind == Tok::Ident && !isReserved(t) && !isWord(t, "OR") && !isWord(t, "AND") && !isWord(t, "MOD"))
            return Operand::Name;
        if (t.kind == Tok::Number || t.kind == Tok::String) return Operand::Constant;
        return Operand::None;
    }
    Q_NEVER_INLINE void skipBracketed(qsizetype start)
    {
        int end = 0;
        ScanBracketedPart(m_buf, int(start) + 1, end);
        // A '[' with no matching ']' is reported at the end of the text.
        if (end > m_buf.size()) fail(scan(m_buf.size()), kNeedBracket);
        m_pos = end;
    }
    void factor(const char *closer)
    {
        qsizetype start = 0;
        switch (operand(start)) {
        case Operand::Paren: {
            const Nesting nest(*this, start, closer);
            skip();
            expr(kNeedParen);
            expectSym(")", kNeedParen);
            return;
        }
        case Operand::Bracket:
            // The inside of a [..] part is skipped unchecked; ScanBracketedPart finds its end.
            skipBracketed(start);
            return;
        case Operand::Sign: {
            const Nesting nest(*this, start, closer);
            skip();
            expr(closer);
            return;
        }
        case Operand::Name:
            skip();
            // A name may take an argument list or one index; each opens a level of nesting.
            if (atSym("(", &start)) {
                const Nesting nest(*this, start, closer);
                skip();
                arguments();
            } else if (atSym("[", &start)) {
                const Nesting nest(*this, start, closer);
                skip();
                expr(kNeedBracket);
                expectSym("]", kNeedBracket);
            }
            return;
        case Operand::Constant:
            skip();
            return;
        case Operand::None:
            break;
        }
        // Nothing usable as an operand: the error names what the surrounding construct needs.
        failHere(closer);
    }
    // After "(": expressions separated by "," up to ")".
    void arguments()
    {
        // An empty list () is allowed; otherwise commas must separate expressions up to ')'.
        if (atSym(")")) { skip(); return; }
        while (true) {
            expr(kNeedCommaOrParen);
            if (atSym(",")) { skip(); continue; }
            expectSym(")", kNeedCommaOrParen);
            return;
        }
    }

    // One level of nesting (a parenthesis, a sign, an index, a call, a
    // statement inside another) while the compiler is inside it.
    class Nesting
    {
    public:
        Nesting(Compiler &c, qsizetype at, const char *closer) : m_c(c)
        {
            // At the limit the counter is restored before throwing, since a destructor does not
            // run for an object whose constructor throws; the error is placed at the token that
            // opened the level.
            if (++m_c.m_depth > MaxNesting) {
                --m_c.m_depth;
                throw CompileError{at, kv::uiText(closer)};
            }
        }
        ~Nesting() { --m_c.m_depth; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Compiler &m_c;
    };

    // --- statements ---
    //
    // m_end is what the block around the statement needs after it: ";" or
    // "end", or ";" or "until" inside a repeat. Each kind of statement has its
    // own small step, so only the steps of the statements being read are on
    // the stack.
    enum class Statement { End, Empty, Begin, If, Repeat, While, For, Goto, Label, Name, Other };
    Q_NEVER_INLINE Statement statementKind(qsizetype &start) const
    {
        const Token t = peek();
        start = t.start;
        if (t.kind == Tok::End) return Statement::End;
        // ';', END, ELSE and UNTIL start no statement: an empty one is read there and the token is
        // left to the caller. A number followed by ':' is a label.
        if (isSym(t, ";") || isWord(t, "END") || isWord(t, "ELSE") || isWord(t, "UNTIL")) return Statement::Empty;
        if (isWord(t, "BEGIN")) return Statement::Begin;
        if (isWord(t, "IF")) return Statement::If;
        if (isWord(t, "REPEAT")) return Statement::Repeat;
        if (isWord(t, "WHILE")) return Statement::While;
        if (isWord(t, "FOR")) return Statement::For;
        if (isWord(t, "GOTO")) return Statement::Goto;
        if (t.kind == Tok::Number && isSym(peekAfter(t), ":")) return Statement::Label;
        if (t.kind == Tok::Ident && !isReserved(t)) return Statement::Name;
        return Statement::Other;
    }
    void statement(bool required)
    {
        qsizetype start = 0;
        switch (statementKind(start)) {
        case Statement::End:
            // required is true where a statement must follow, as after then, do, else or a label;
            // the end of the text there is an error, while an empty statement before ';' or end
            // still passes.
            if (required) failHere(kNeedAssign);
            return;
        case Statement::Empty: return;
        case Statement::Begin: block(start); return;
        case Statement::If: ifStatement(start); return;
        case Statement::Repeat: repeatStatement(start); return;
        case Statement::While: whileStatement(start); return;
        case Statement::For: forStatement(start); return;
        case Statement::Goto: gotoStatement(start); return;
        case Statement::Label: label(start); return;
        case Statement::Name: nameStatement(start); return;
        case Statement::Other: break;
        }
        failHere(kNeedAssign);
    }
    Q_NEVER_INLINE void block(qsizetype start)
    {
        // The block's own level reports the ending needed around it, while its statements need ';'
        // or end.
        const Nesting nest(*this, start, m_end);
        const Ending inside(*this, kNeedSemicolonOrEnd);
        skip();
        while (true) {
            statement(false);
            if (atSym(";")) { skip(); continue; }
            expectWord("END", kNeedSemicolonOrEnd);
            return;
        }
    }
    Q_NEVER_INLINE void ifStatement(qsizetype start)
    {
        const Nesting nest(*this, start, m_end);
        skip();
        // The jump, taken when the condition is zero, gets its target once the then part is
        // compiled. Example: if c then x := 1 else x := 2 gives 0 CondJump to 3, 1 x := 1, 2 Jump
        // to 4, 3 x := 2. An else after a nested if goes to the inner one, which reads it first.
        const int jump = addLine(TrpCompiledLine::CondJump, start, expression(kNeedThen));
        expectWord("THEN", kNeedThen);
        statement(true);
        qsizetype elseAt = 0;
        if (atWord("ELSE", &elseAt)) {
            skip();
            const int over = addLine(TrpCompiledLine::Jump, elseAt);
            m_out[jump].target = freeLine();
            statement(true);
            m_out[over].target = freeLine();
        } else {
            m_out[jump].target = freeLine();
        }
    }
    Q_NEVER_INLINE void repeatStatement(qsizetype start)
    {
        const Nesting nest(*this, start, m_end);
        skip();
        // The first line of the body, where a zero until condition jumps back to.
        const int first = freeLine();
        {
            const Ending inside(*this, kNeedSemicolonOrUntil);
            while (true) {
                statement(false);
                if (atSym(";")) { skip(); continue; }
                expectWord("UNTIL", kNeedSemicolonOrUntil);
                break;
            }
        }
        // The inner Ending has been left, so the until expression reports the ending needed after
        // the whole repeat statement.
        const qsizetype at = nextStart();
        const int line = addLine(TrpCompiledLine::CondJump, at, expression(m_end));
        m_out[line].target = first;
    }
    Q_NEVER_INLINE void whileStatement(qsizetype start)
    {
        const Nesting nest(*this, start, m_end);
        skip();
        // Example: while c do s gives 0 CondJump to 3, 1 s, 2 Jump to 0, so the condition is
        // tested again before each round.
        const int cond = addLine(TrpCompiledLine::CondJump, start, expression(kNeedDo));
        expectWord("DO", kNeedDo);
        statement(true);
        const int back = addLine(TrpCompiledLine::Jump, start);
        m_out[back].target = cond;
        m_out[cond].target = freeLine();
    }
    // The loop variable of a for statement.
    Q_NEVER_INLINE QString loopVariable()
    {
        const Token v = next();
        if (v.kind != Tok::Ident || isReserved(v)) fail(v, kNeedAssign);
        return v.text;
    }
    Q_NEVER_INLINE void forStatement(qsizetype start)
    {
        const Nesting nest(*this, start, m_end);
        skip();
        const QString v = loopVariable();
        expectSym(":=", kNeedAssign);
        // Example: for i := 1 to n do s gives 0 i := 1, 1 CondJump on i <= (n) to 5, 2 s, 3 i :=
        // i+1, 4 Jump to 1. The variable's name is used as written in both expressions, and after
        // rounds that ran it holds one more than the last round's value.
        addLine(TrpCompiledLine::Assign, start, expression(kNeedTo), v);
        expectWord("TO", kNeedTo);
        // The bound is evaluated again before every round.
        const int cond = addLine(TrpCompiledLine::CondJump, start,
                                 v + QStringLiteral(" <= (") + expression(kNeedDo) + QLatin1Char(')'));
        expectWord("DO", kNeedDo);
        statement(true);
        addLine(TrpCompiledLine::Assign, start, v + QStringLiteral("+1"), v);
        const int back = addLine(TrpCompiledLine::Jump, start);
        m_out[back].target = cond;
        m_out[cond].target = freeLine();
    }
    Q_NEVER_INLINE void gotoStatement(qsizetype start)
    {
        skip();
        const Token n = next();
        // Only a number can follow goto; the label is resolved once the whole script is read, so
        // jumps both forward and back work.
        if (n.kind != Tok::Number) fail(n, kGotoNumber);
        const int line = addLine(TrpCompiledLine::Jump, start);
        m_out[line].label = n.text;
    }
    Q_NEVER_INLINE void enterLabel()
    {
        const Token n = next();
        // statementKind has already seen the colon after the number.
        skip();   // the colon
        // A label points at the next line to be added, the first of its statement.
        const QString key = n.text.left(15);
        if (!m_labels.contains(key)) m_labels.insert(key, freeLine());   // the first definition wins
    }
    Q_NEVER_INLINE void label(qsizetype start)
    {
        const Nesting nest(*this, start, m_end);
        enterLabel();
        statement(true);
    }
    // An assignment or a call: nothing below it is a statement.
    Q_NEVER_INLINE void nameStatement(qsizetype start)
    {
        // t.text is kept as written for the assignment's name and the generated calls.
        const Token t = next();
        const Token after = peek();
        if (isSym(after, ":=")) {
            skip();
            addLine(TrpCompiledLine::Assign, start, expression(m_end), t.text);
            return;
        }
        // An indexed assignment becomes a call: a[i] := v compiles to SETARRAY(a, i, v), each part
        // as written.
        if (isSym(after, "[")) {
            skip();
            const QString index = expression(kNeedBracket);
            expectSym("]", kNeedBracket);
            expectSym(":=", kNeedAssign);
            const QString value = expression(m_end);
            addLine(TrpCompiledLine::Call, start, QStringLiteral("SETARRAY(%1, %2, %3)").arg(t.text, index, value));
            return;
        }
        if (isSym(after, "(")) {
            const Nesting nest(*this, after.start, m_end);
            skip();
            arguments();
            // The call's text from its name to ')' is kept whole.
            addLine(TrpCompiledLine::Call, start, m_buf.mid(start, m_pos - start));
            return;
        }
        // A name alone is a call with argument 0, so exit compiles to exit(0), the form Run stops
        // at.
        if (after.kind == Tok::End || isSym(after, ";") || isWord(after, "END") || isWord(after, "ELSE")
            || isWord(after, "UNTIL")) {
            addLine(TrpCompiledLine::Call, start, t.text + QStringLiteral("(0)"));
            return;
        }
        fail(after, kNeedAssign);
    }

    // What the statements of a block need after them, while the block is read.
    class Ending
    {
    public:
        // Sets the ending the statements need while the object lives and restores the outer one
        // when it goes, also when an error is thrown.
        Ending(Compiler &c, const char *end) : m_c(c), m_saved(c.m_end) { m_c.m_end = end; }
        ~Ending() { m_c.m_end = m_saved; }
        Ending(const Ending &) = delete;
        Ending &operator=(const Ending &) = delete;

    private:
        Compiler &m_c;
        const char *m_saved;
    };

    const QString &m_buf;
    TrpCompiledScript &m_out;
    // Buffer index where the next token scan starts.
    qsizetype m_pos = 0;
    // Label keys, their first 15 characters, mapped to the line index of the labelled statement.
    QHash<QString, int> m_labels;
    int m_depth = 0;
    // Top-level statements need ';' or end, as inside a block.
    const char *m_end = kNeedSemicolonOrEnd;
};

} // namespace

TrpInterpretator::TrpInterpretator()
{
    // The parser's callbacks lead to the virtual hooks, so a subclass supplies names and functions
    // by overriding them.
    m_parser.OnGetValue = [this](const QString &name, TrpValue &value) { GetValue(name, value); };
    m_parser.OnFunction = [this](const QString &name, const QString &p1, const QString &p2, const QString &p3,
                                 TrpValue &value) { CallFunction(name, p1, p2, p3, value); };
}

// The defaults do nothing: a name or function left to them evaluates to null, since the parser
// starts the value as null, and an assignment is dropped.
void TrpInterpretator::GetValue(const QString &, TrpValue &) {}
void TrpInterpretator::SetValue(const QString &, const TrpValue &) {}
void TrpInterpretator::CallFunction(const QString &, const QString &, const QString &, const QString &, TrpValue &) {}

bool TrpInterpretator::Compile(const QStringList &source, TrpCompiledScript &compiled, QStringList &errors)
{
    compiled.clear();
    errors.clear();
    QString src;
    // Source lines are joined with '\r', which the scanner treats as a blank and errorLine counts
    // as a line end; tabs become blanks.
    for (const QString &line : source) src += line + QLatin1Char('\r');
    src.replace(QLatin1Char('\t'), QLatin1Char(' '));

    // Comments are cut out (each leaves one blank behind so words stay apart);
    // map[i] is the position in the source of buffer character i.
    QString buf;
    QVector<qsizetype> map;
    buf.reserve(src.size());
    map.reserve(src.size() + 1);
    // Tracks single-quoted text so braces and // inside a string stay; it resets at each line end,
    // so an unclosed quote affects only its own line.
    bool quoted = false;
    for (qsizetype i = 0; i < src.size();) {
        const QChar c = src.at(i);
        if (!quoted && c == QLatin1Char('{')) {
            // An unclosed { comment removes the rest of the script.
            const qsizetype end = src.indexOf(QLatin1Char('}'), i);
            buf += QLatin1Char(' ');
            map << i;
            i = end < 0 ? src.size() : end + 1;
            continue;
        }
        if (!quoted && c == QLatin1Char('/') && i + 1 < src.size() && src.at(i + 1) == QLatin1Char('/')) {
            // The '\r' ending a // comment is kept, so line counting is unchanged.
            qsizetype end = src.indexOf(QLatin1Char('\r'), i);
            if (end < 0) end = src.size();
            buf += QLatin1Char(' ');
            map << i;
            i = end;
            continue;
        }
        if (c == QLatin1Char('\'')) quoted = !quoted;
        else if (c == QLatin1Char('\r')) quoted = false;
        buf += c;
        map << i;
        ++i;
    }
    // The extra entry maps a position at the end of the buffer to the end of the source.
    map << src.size();

    auto errorLine = [&](qsizetype bufPos, const QString &message) {
        qsizetype pos = map.value(std::min<qsizetype>(bufPos, map.size() - 1));
        // The end of the text is reported on the last line, after its last character.
        while (pos > 0 && pos >= src.size() - 1 && src.at(pos - 1) == QLatin1Char('\r')) --pos;
        int line = 1;
        qsizetype lineStart = 0;
        for (qsizetype i = 0; i < pos && i < src.size(); ++i)
            if (src.at(i) == QLatin1Char('\r')) { ++line; lineStart = i + 1; }
        errors
            << kv::uiText("Line %1/%2: %3").arg(QString::number(line), QString::number(pos - lineStart + 1), message);
    };

    // The size limit is measured in code page 1251 bytes of the source with its comments.
    if (kv::toCp1251(src).size() > MaxSourceSize) {
        errorLine(0, kv::uiText("Script is too long"));
        return false;
    }
    try {
        Compiler(buf, compiled).compileScript();
        // Jump lines carry no expression; the others are stored in postfix, which is what Run and
        // SplitExpressions read.
        for (TrpCompiledLine &line : compiled)
            if (line.kind != TrpCompiledLine::Jump) line.expression = TrpParser::ToPostfix(line.expression);
    } catch (const CompileError &e) {
        // On an error the output is emptied and one message added, so the result is all or
        // nothing.
        compiled.clear();
        errorLine(e.pos, e.message);
        return false;
    } catch (const kv::Error &e) {
        compiled.clear();
        errorLine(0, e.message());
        return false;
    }
    return true;
}

void TrpInterpretator::Run(const TrpCompiledScript &compiled)
{
    qint64 steps = 0;
    int pc = 0;
    // A jump to a target outside the list, such as the index just past the last line, ends the run
    // without error.
    while (pc >= 0 && pc < compiled.size()) {
        if (IsCancelled && IsCancelled()) return;
        // Every executed line counts, so an endless loop is stopped with an error after StepLimit
        // lines.
        if (++steps > StepLimit)
            throw EParserError(kv::uiText("Script stopped after %1 steps: endless loop?").arg(StepLimit));
        const TrpCompiledLine &line = compiled[pc];
        switch (line.kind) {
        case TrpCompiledLine::CondJump: {
            const TrpValue v = m_parser.EvaluatePostfix(line.expression);
            // Null, empty and zero take the jump, so a failing condition skips the code it guards.
            const bool zero = v.isNull() || v.isEmpty() || rpEqualsZero(v);
            pc = zero ? line.target : pc + 1;
            break;
        }
        case TrpCompiledLine::Jump:
            pc = line.target;
            break;
        case TrpCompiledLine::Call:
            // A call that reads EXIT(0) once trimmed and upper-cased ends the run without being
            // evaluated.
            if (kv::upperCase(line.expression.trimmed()) == QLatin1String("EXIT(0)")) return;
            // A call's value is discarded; its effect comes through the function hooks.
            m_parser.EvaluatePostfix(line.expression);
            ++pc;
            break;
        case TrpCompiledLine::Assign:
            SetValue(line.name, m_parser.EvaluatePostfix(line.expression));
            ++pc;
            break;
        }
    }
}

void TrpInterpretator::SplitExpressions(const TrpCompiledScript &compiled, const QStringList &matchNames,
                                        const TrpVariables *variables, QStringList &target) const
{
    // Looks for matching calls in the postfix text of every assignment, call and condition line,
    // appending them to target in line order.
    TrpFunctionSplitter splitter(matchNames, variables, target);
    for (const TrpCompiledLine &line : compiled)
        if (line.kind != TrpCompiledLine::Jump) splitter.Split(line.expression);
}
