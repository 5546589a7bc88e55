/*
 * Tests of the script interpreter. A fixture owns a TrpEngine, compiles source lines with the
 * engine's interpreter, runs the result, and reads outcomes back from the engine's variables by
 * name. A failed compile is expected to yield exactly one "Line n/m: message" string, with 1-based
 * line and column, and an empty compiled script. Faults found while running, such as an undefined
 * symbol or too many steps, reach the caller as EParserError. A report hook can end a run early
 * without any error.
 */
#include <gtest/gtest.h>

#include "report/script/scriptengine.h"

namespace {

class Scripts : public ::testing::Test
{
protected:
    TrpEngine engine;
    // Declared after engine so it binds to an engine that is already built; the members are
    // initialised in order of declaration.
    TInterpretator &interp = engine.Interpreter();

    // Lookup ignores case: after "Total" is set, var("TOTAL") finds the same variable.
    TrpValue var(const char *name) { return engine.Variables().GetValue(name); }

    // Compiles and runs; the error line when compiling fails, else "".
    QString run(const QStringList &source)
    {
        TrpCompiledScript compiled;
        QStringList errors;
        if (!interp.Compile(source, compiled, errors)) {
            EXPECT_EQ(errors.size(), 1);
            EXPECT_TRUE(compiled.isEmpty());
            return errors.value(0);
        }
        EXPECT_TRUE(errors.isEmpty());
        interp.Run(compiled);
        return QString();
    }
};

} // namespace

TEST_F(Scripts, Statements)
{
    engine.Variables().SetValue("A", TrpValue(0.0));
    // The loop bound is read again on every pass. With n = 3, the first pass sets s = 1 and n = 1,
    // so i = 2 is already past n and S ends at 1. A repeat body runs once before its test, so i =
    // 10 becomes 11. The element arr[k + 1] with k = 2 is stored as Arr_arr_3.
    const struct { QStringList source; const char *name; TrpValue expected; } cases[] = {
        {{"begin i := 0; while i < 3 do i := i + 1 end"}, "I", TrpValue(3.0)},
        {{"begin x := 0; for i := 1 to 0 do x := 1 end"}, "X", TrpValue(0.0)},
        {{"begin n := 3; s := 0;", "for i := 1 to n do begin s := s + i; n := 1 end end"}, "S", TrpValue(1.0)},
        {{"begin s := 0; for i := 1 to 4 do s := s + i end"}, "S", TrpValue(10.0)},
        {{"if [A] > 0 then B := 1 else B := 2"}, "B", TrpValue(2.0)},
        {{"if [A] = 0 then B := 1 else B := 2"}, "B", TrpValue(1.0)},
        {{"begin i := 10; repeat i := i + 1 until i >= 5 end"}, "I", TrpValue(11.0)},
        {{"begin i := 0; repeat i := i + 1; j := i until i >= 5 end"}, "J", TrpValue(5.0)},
        {{"begin x := 1; exit; x := 2 end"}, "X", TrpValue(1.0)},
        {{"begin x := 1; EXIT(0); x := 2 end"}, "X", TrpValue(1.0)},
        {{"begin a[1] := 'z'; b := a[1] + '!' end"}, "B", TrpValue("z!")},
        {{"begin k := 2; arr[k + 1] := 7 end"}, "Arr_arr_3", TrpValue(7.0)},
        {{"NEWVAR := 'new'"}, "NEWVAR", TrpValue("new")},
        {{"begin i := 0;", "1: i := i + 1;", "if i < 3 then goto 1", "end"}, "I", TrpValue(3.0)},
        {{"begin { a comment; with x := 5 }", "  x := 1; // y := 2", "  y := 'a{b}//c'", "end"}, "Y", TrpValue("a{b}//c")},
        {{"begin i := 1; inc(i); inc(i); dec(i) end"}, "I", TrpValue(2.0)},
        {{"begin x := 1; if x = 1 then begin end; y := 3; end"}, "Y", TrpValue(3.0)},
        {{"BEGIN\tX := COPY('abc', 2, 1) END"}, "X", TrpValue("b")},
        // statements after the first run too, with or without a block
        {{"begin x := 1 end; x := 2"}, "X", TrpValue(2.0)},
        {{"x := 1; y := x + 1;", "z := y * 10;"}, "Z", TrpValue(20.0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.join(" | ").toStdString());
        // Clearing the variables and setting A again keeps one case's variables from leaking into
        // the next.
        engine.Variables().Clear();
        engine.Variables().SetValue("A", TrpValue(0.0));
        EXPECT_EQ(run(c.source), "");
        EXPECT_EQ(var(c.name), c.expected) << var(c.name).toText().toStdString();
    }
}

// The script is its statements, the further ones after ";" among them; what
// follows them (the point of "end.", a second statement without ";", a note,
// a quote or a note never closed, stray brackets, bytes of no text) is not
// compiled, so neither refused nor run, whichever statement comes first.
TEST_F(Scripts, TextAfterTheStatementsIsNotCompiled)
{
    const struct
    {
        QStringList source;
        QStringList set;     // name=value after the run
        QStringList unset;   // names the run never assigns
    } cases[] = {
        {{"begin x := 7 end."}, {"X=7"}, {}},
        {{"BEGIN X := 7 END."}, {"X=7"}, {}},
        {{"begin", "  x := 7", "end."}, {"X=7"}, {}},
        {{"begin", "  x := 7;", "  y := x + 1", "end.", "y := 100"}, {"X=7", "Y=8"}, {}},
        {{"x := 13 y := 14"}, {"X=13"}, {"Y"}},
        {{"x := 13", "y := 14"}, {"X=13"}, {"Y"}},
        {{"begin x := 1 end", "end"}, {"X=1"}, {}},
        {{"begin x := 1 end; y := 2 end."}, {"X=1", "Y=2"}, {}},
        {{"x := 1; y := 2 z := 3"}, {"X=1", "Y=2"}, {"Z"}},
        {{"if 1 then begin x := 1 end else begin x := 2 end. x := 3"}, {"X=1"}, {}},
        {{"while x < 3 do x := x + 1 end."}, {"X=3"}, {}},
        {{"x := 5 Written by hand, not a statement: (1 + ]"}, {"X=5"}, {}},
        {{"begin x := 'end.' end."}, {"X=end."}, {}},
        {{"begin x := 7 end. { a note never closed"}, {"X=7"}, {}},
        {{"begin x := 7 end. 'a quote never closed"}, {"X=7"}, {}},
        {{"begin x := 7 end.", "'open", "{", "(*"}, {"X=7"}, {}},
        {{"x := 7 ) ] } end"}, {"X=7"}, {}},
        {{"begin x := 7 end.", QString(QChar(0)) + "bin\x01\x02"}, {"X=7"}, {}},
        {{"if 1 then x := 7 else x := 8 end."}, {"X=7"}, {}},
        {{"for i := 1 to 3 do x := i end."}, {"X=3"}, {}},
        {{"repeat x := x + 1 until x > 2 end."}, {"X=3"}, {}},
        {{"x := 7;"}, {"X=7"}, {}},
        {{"x := 7;;"}, {"X=7"}, {}},
        {{"begin x := 7; end."}, {"X=7"}, {}},
        {{"begin x := 7 end.end."}, {"X=7"}, {}},
        {{"x := 7.5 y"}, {"X=7.5"}, {"Y"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.join(" | ").toStdString());
        engine.Variables().Clear();
        // X starts at 0, so the while and repeat cases count 1, 2, 3 and stop at 3.
        engine.Variables().SetValue("X", TrpValue(0.0));
        EXPECT_EQ(run(c.source), "");
        for (const QString &pair : c.set) {
            // Each pair is split at its first '=' and the value is compared as text, so "X=end."
            // expects the text "end." and "X=7.5" expects the text of 7.5.
            const QString name = pair.section('=', 0, 0), value = pair.section('=', 1);
            EXPECT_EQ(var(name.toLatin1().constData()).toText(), value) << name.toStdString();
        }
        // A name listed as unset must not exist at all. For example, compiling "x := 13 y := 14"
        // stops before y, so Y is never created.
        for (const QString &name : c.unset) EXPECT_EQ(engine.Variables().IndexOf(name), -1) << name.toStdString();
    }
}

TEST_F(Scripts, ExistingVariablesAreSetNotDuplicated)
{
    engine.Variables().SetValue("Total", TrpValue(1.0));
    // Assigning "total" updates the existing "Total" instead of adding a second variable.
    run({"total := total + 1"});
    EXPECT_EQ(engine.Variables().Count(), 1);
    EXPECT_EQ(var("TOTAL"), TrpValue(2.0));
}

TEST_F(Scripts, CompileErrors)
{
    const struct { QStringList source; const char *error; } cases[] = {
        {{"x = 1"}, "Line 1/3: Need \":=\" here"},
        {{"if a > 0 then"}, "Line 1/14: Need \":=\" here"},
        {{"begin", "  x := 1", "  y := 2", "end"}, "Line 3/3: Need \";\" or \"end\" here"},
        {{"if a x := 1"}, "Line 1/6: Need \"then\" here"},
        {{"repeat x := 1 x := 2 until 1"}, "Line 1/15: Need \";\" or \"until\" here"},
        {{"while a x := 1"}, "Line 1/9: Need \"do\" here"},
        {{"for i := 1 downto 3 do x := 1"}, "Line 1/12: Need \"to\" here"},
        {{"for i = 1 to 3 do x := 1"}, "Line 1/7: Need \":=\" here"},
        {{"goto x"}, "Line 1/6: \"goto\" label must be a number"},
        {{"x := (1 + 2"}, "Line 1/12: Need \")\" here"},
        {{"x := a[1"}, "Line 1/9: Need \"]\" here"},
        {{"x := [a"}, "Line 1/8: Need \"]\" here"},
        {{"f(1 2)"}, "Line 1/5: Need \",\" or \")\" here"},
        {{"{ comment", "  }  x = 1"}, "Line 2/8: Need \":=\" here"},
        // a missing operand: what the construct around it needs there
        {{"x := * 2"}, "Line 1/6: Need \";\" or \"end\" here"},
        {{"x :="}, "Line 1/5: Need \";\" or \"end\" here"},
        {{"begin x := 1 + ; y := 2 end"}, "Line 1/16: Need \";\" or \"end\" here"},
        {{"repeat x := until x"}, "Line 1/13: Need \";\" or \"until\" here"},
        {{"if then x := 1"}, "Line 1/4: Need \"then\" here"},
        {{"while do x := 1"}, "Line 1/7: Need \"do\" here"},
        {{"for i := to 3 do x := 1"}, "Line 1/10: Need \"to\" here"},
        {{"for i := 1 to do x := 1"}, "Line 1/15: Need \"do\" here"},
        {{"x := (1 + )"}, "Line 1/11: Need \")\" here"},
        {{"x := ()"}, "Line 1/7: Need \")\" here"},
        {{"x := a[]"}, "Line 1/8: Need \"]\" here"},
        {{"a[] := 1"}, "Line 1/3: Need \"]\" here"},
        {{"f(1, )"}, "Line 1/6: Need \",\" or \")\" here"},
        {{"x := f(1, not)"}, "Line 1/14: Need \",\" or \")\" here"},
        {{"goto 5"}, "Line 1/1: Label \"5\" is not defined"},
        // a point after a key word inside the script is no end of it
        {{"begin begin x := 1 end. end"}, "Line 1/23: Need \";\" or \"end\" here"},
        {{"begin x := 1 end; if 1 then y := 2 else"}, "Line 1/40: Need \":=\" here"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.join(" | ").toStdString());
        EXPECT_EQ(run(c.source), QString::fromUtf8(c.error));
    }
    QStringList big;
    // Each line is 40 characters (5, then 34 digits, then ';'). Counting a line end for each of
    // the 1000 lines, as the nesting test counts them, the source is about 41,000 bytes, and the
    // size error is reported at 1/1 before any other.
    for (int i = 0; i < 1000; ++i) big << "x := 1234567890123456789012345678901234;";
    EXPECT_EQ(run(big), "Line 1/1: Script is too long");
}

TEST_F(Scripts, EmptySourceRunsNothing)
{
    TrpCompiledScript compiled;
    QStringList errors;
    // No lines, or only blank lines and comments, compile without error to an empty script, and
    // running it does nothing.
    EXPECT_TRUE(interp.Compile({}, compiled, errors));
    EXPECT_TRUE(compiled.isEmpty());
    EXPECT_TRUE(interp.Compile({"", "  { nothing }"}, compiled, errors));
    EXPECT_TRUE(compiled.isEmpty());
    interp.Run(compiled);
}

TEST_F(Scripts, CompiledLinesAreJumpsCallsAndAssignments)
{
    TrpCompiledScript c;
    QStringList errors;
    ASSERT_TRUE(interp.Compile({"while i < 3 do i := i + 1"}, c, errors));
    ASSERT_EQ(c.size(), 3);
    EXPECT_EQ(c[0].kind, TrpCompiledLine::CondJump);
    EXPECT_EQ(c[0].target, 3);
    EXPECT_EQ(c[1].kind, TrpCompiledLine::Assign);
    EXPECT_EQ(c[1].name, "i");
    EXPECT_EQ(c[1].expression, TrpParser::ToPostfix("i + 1"));
    EXPECT_EQ(c[2].kind, TrpCompiledLine::Jump);
    EXPECT_EQ(c[2].target, 0);
}

TEST_F(Scripts, RunawayLoopsStop)
{
    TrpCompiledScript compiled;
    QStringList errors;
    ASSERT_TRUE(interp.Compile({"begin 1: x := 1; goto 1 end"}, compiled, errors));
    // With 10000 steps allowed, the endless goto loop throws instead of running forever.
    interp.StepLimit = 10000;
    EXPECT_THROW(interp.Run(compiled), EParserError);

    // A cancelled build stops the script quietly.
    struct Stopping : TrpReportHooks {
        int calls = 0;
        // Stops once more than 50 report values have been set. The loop assigns on each pass, so
        // it ends after the 51st assignment, with no exception.
        bool IsStopped() const override { return calls > 50; }
        bool SetReportValue(const QString &, const TrpValue &) override { ++calls; return true; }
    } report;
    engine.SetReport(&report);
    engine.Variables().Clear();
    ASSERT_TRUE(interp.Compile({"while 1 do y := 1"}, compiled, errors));
    interp.Run(compiled);
    EXPECT_EQ(report.calls, 51);
    // Cleared before the local hooks object goes out of scope.
    engine.SetReport(nullptr);
}

TEST_F(Scripts, RunErrorsReachTheCaller)
{
    TrpCompiledScript compiled;
    QStringList errors;
    // An unknown bracketed name compiles; it fails only when run, with a message naming it.
    ASSERT_TRUE(interp.Compile({"x := [UNKNOWN] + 1"}, compiled, errors));
    try {
        interp.Run(compiled);
        FAIL();
    } catch (const EParserError &e) {
        EXPECT_EQ(e.message(), "Undefined symbol \"UNKNOWN\"");
    }
}

TEST_F(Scripts, SplitExpressionsFindsAggregates)
{
    TrpCompiledScript compiled;
    QStringList errors, found;
    ASSERT_TRUE(interp.Compile({"begin x := SUM([Price]) + 1;",
                                "if COUNT(Band1) > 0 then y := AVG([Q], Band1) end"},
                               compiled, errors));
    // Aggregate calls are collected in source order, with their full argument text.
    interp.SplitExpressions(compiled, {"AVG", "COUNT", "MAX", "MIN", "SUM"}, nullptr, found);
    EXPECT_EQ(found, QStringList({"SUM([Price])", "COUNT(Band1)", "AVG([Q], Band1)"}));
}

// Nesting deeper than the compiler goes is a compile error at the token that
// goes one level too deep, with the text of the construct around it; the
// stack is never at risk, whatever the source holds within its 32,000 bytes.
TEST_F(Scripts, TooDeepNestingIsACompileError)
{
    const int limit = TrpInterpretator::MaxNesting;
    struct Deep {
        const char *what;
        // When the pattern is built, unit and close are each repeated n times.
        QString head, unit, core, tail, close;   // head + unit*n + core + close*n + tail
        int column;                              // where the first unit nests
        const char *message;
    };
    const Deep cases[] = {
        {"parentheses", "x := ", "(", "1", "", ")", 6, "Need \")\" here"},
        {"signs", "x := ", "-", "1", "", "", 6, "Need \";\" or \"end\" here"},
        {"not", "x := ", "not ", "1", "", "", 6, "Need \";\" or \"end\" here"},
        {"calls", "x := ", "f(", "1", "", ")", 7, "Need \",\" or \")\" here"},
        {"indexes", "x := ", "a[", "1", "", "]", 7, "Need \"]\" here"},
        {"blocks", "", "begin ", "x := 1", "", " end", 1, "Need \";\" or \"end\" here"},
        {"conditions", "", "if 1 then ", "x := 1", "", "", 1, "Need \";\" or \"end\" here"},
        {"loops", "", "while 1 do ", "exit", "", "", 1, "Need \";\" or \"end\" here"},
        {"repeats", "", "repeat ", "exit", "", " until 1", 1, "Need \";\" or \"until\" here"},
        {"labels", "", "1: ", "exit", "", "", 1, "Need \";\" or \"end\" here"},
        {"conditions in a block", "begin ", "if (1) then ", "x := 1", " end", "", 7, "Need \";\" or \"end\" here"},
    };
    for (const Deep &c : cases) {
        for (int n : {10000, 30000}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(n));
            const QString source = c.head + c.unit.repeated(n) + c.core + c.close.repeated(n) + c.tail;
            const qsizetype bytes = source.size() + 1;   // the line's carriage return
            // The expected column is where the unit one level past the limit starts. For example,
            // parentheses start at column 6 and use a one-character unit, so the error is at 6 +
            // limit.
            const int column = c.column + limit * int(c.unit.size());
            // Size is checked first. Parentheses with n = 10000 make 20,007 bytes and give the
            // nesting error; n = 30000 makes 60,007 bytes and gives "too long".
            const QString expected = bytes > TrpInterpretator::MaxSourceSize
                                         ? QStringLiteral("Line 1/1: Script is too long")
                                         : QStringLiteral("Line 1/%1: %2").arg(column).arg(QString::fromUtf8(c.message));
            EXPECT_EQ(run({source}), expected);
        }
    }
    // 30,000 signs and 15,000 pairs of parentheses fit the source limit.
    EXPECT_EQ(run({"x := " + QString(30000, '-') + "1"}), "Line 1/262: Need \";\" or \"end\" here");
    EXPECT_EQ(run({"x := " + QString(15000, '(') + "1" + QString(15000, ')')}), "Line 1/262: Need \")\" here");

    // Up to the limit a script compiles and runs; long flat chains are no nesting.
    engine.Variables().Clear();
    // Exactly limit levels still compile and run.
    EXPECT_EQ(run({"x := " + QString(limit, '(') + "7" + QString(limit, ')')}), "");
    EXPECT_EQ(var("X"), TrpValue(7.0));
    EXPECT_EQ(run({"y := " + QString("-").repeated(limit) + "2"}), "");
    EXPECT_EQ(var("Y"), TrpValue(2.0));
    EXPECT_EQ(run({QString("begin ").repeated(limit) + "z := 3" + QString(" end").repeated(limit)}), "");
    EXPECT_EQ(var("Z"), TrpValue(3.0));
    // 12,000 "+1" terms make a flat chain of 24,007 bytes; 1 plus 12,000 ones gives 12001.
    EXPECT_EQ(run({"s := 1" + QString("+1").repeated(12000)}), "");
    EXPECT_EQ(var("S"), TrpValue(12001.0));
    QString chain = "begin k := 150; ";
    // With k = 150, the 151st test (k = 150) is the first one that holds, so R becomes 150.
    for (int i = 0; i < 200; ++i) chain += QStringLiteral("if k = %1 then r := %1 else ").arg(i);
    chain += "r := -1 end";
    EXPECT_EQ(run({chain}), "");
    EXPECT_EQ(var("R"), TrpValue(150.0));
}
