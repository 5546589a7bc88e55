/*
 * Holds the report engine and its function libraries, and connects the script parser and
 * interpreter to report data. Name lookups go through ResolveValue, which asks the report, then
 * the variables, then the report's system values, then the built-in constants, and finally
 * evaluates the name as an expression. Function calls from the parser or the interpreter go to
 * CallFunction, which asks each registered library in order. After that it handles SETARRAY,
 * GETARRAY, INC and DEC itself and passes any other name to the report. One shared engine is
 * created lazily by rpEngine or rpEngineStart and destroyed by rpEngineEnd.
 */
#include "report/script/scriptengine.h"

#include <cmath>

#include "platform/text.h"
#include "report/core/utils.h"

namespace {

// Without a window system the dialogs answer as if the user accepted.
class HeadlessDialogs : public TrpDialogs
{
public:
    QString InputBox(const QString &, const QString &, const QString &defaultText) override { return defaultText; }
    int MessageBox(const QString &, const QString &, int flags) override
    {
        // The low four bits hold the button set. For example, flags 36 (mb_YesNo 4 plus
        // mb_IconQuestion 32) gives 36 & 15 = 4, so the answer is 6 (mrYes). Sets 3 and 4 are the
        // Yes/No sets in the constant table; every other set answers 1 (mrOk).
        const int buttons = flags & 0x0F;
        return (buttons == 3 || buttons == 4) ? 6 : 1;   // Yes for Yes/No questions, else OK
    }
};

HeadlessDialogs &headlessDialogs()
{
    // A function-local static, built on first use and shared by every engine that has no dialogs
    // set.
    static HeadlessDialogs d;
    return d;
}

double dateTimeOf(const TrpValue &v, const TrpFormatSettings &fs)
{
    // Text is parsed as a date-time using the format settings; every other type is taken as its
    // float value.
    if (v.type() == TrpValue::Text) return rpStrToDateTime(v.toText(), fs);
    return v.toFloat();
}

QDate dateOf(const TrpValue &v, const TrpFormatSettings &fs)
{
    const QDate d = rpValueToDate(dateTimeOf(v, fs));
    // A value that does not give a valid date is a conversion error naming the source type, so
    // DAYOF, MONTHOF and YEAROF throw rather than return a number.
    if (!d.isValid()) throw EConvertError(rpVariantConvertText(v.type(), QStringLiteral("Date")));
    return d;
}

std::unique_ptr<TrpEngine> &globalEngine()
{
    static std::unique_ptr<TrpEngine> e;
    return e;
}

} // namespace

// --- libraries ---

bool TrpFunctionLibrary::OnFunction(const QString &name, const QString &p1, const QString &p2, const QString &p3,
                                    TrpValue &value)
{
    // The position in m_names is the number passed to DoFunction, so the order of addFunction
    // calls fixes the case numbers. The match is exact and case-sensitive.
    const int i = int(m_names.indexOf(name));
    if (i < 0) return false;
    DoFunction(i, p1, p2, p3, value);
    return true;
}

// Arguments arrive as unevaluated expression text; each function evaluates only the ones it needs,
// with the engine's parser.
TrpValue TrpFunctionLibrary::calc(const QString &argument) { return m_engine.Parser().Calculate(argument); }

void TrpFunctionLibrary::addFunction(const QString &name, const QString &category, const QString &description)
{
    m_names << name;
    // m_names always grows, even when Add ignores a name already installed by another library, so
    // this library still answers the name through OnFunction.
    m_engine.InstalledFunctions().Add(this, name, category, description);
}

TrpStdFunctionLibrary::TrpStdFunctionLibrary(TrpEngine &engine) : TrpFunctionLibrary(engine)
{
    // The index in this list is the case number in DoFunction. Inserting a name shifts every later
    // case.
    for (const char *name : {"AVG", "COUNT", "DAYOF", "FORMATDATETIME", "FORMATFLOAT", "FORMATTEXT", "INPUT",
                             "LENGTH", "LOWERCASE", "MAX", "MAXNUM", "MESSAGEBOX", "MIN", "MINNUM", "MONTHOF",
                             "NAMECASE", "POS", "SUM", "TRIM", "UPPERCASE", "YEAROF"})
        addFunction(QString::fromLatin1(name));
}

void TrpStdFunctionLibrary::DoFunction(int number, const QString &p1, const QString &p2, const QString &p3,
                                       TrpValue &value)
{
    const TrpFormatSettings &fs = m_engine.FormatSettings();
    auto aggregate = [&](TrpAggregateKind kind, const QString &expr, const QString &band, const QString &flags) {
        // The result is reset to an empty value, so with no report, or when the report declines,
        // an aggregate yields empty rather than the "0" that CallFunction preset.
        value = TrpValue();
        TrpReportHooks *report = m_engine.Report();
        TrpValue result;
        if (report && report->Aggregate(kind, expr, band, flags, result)) value = result;
    };
    switch (number) {
    case 0: aggregate(TrpAggregateKind::Avg, p1, p2, p3); break;
    // COUNT takes no expression: its first argument is the band and its second the flags.
    case 1: aggregate(TrpAggregateKind::Count, QString(), p1, p2); break;
    case 2: value = TrpValue(qint64(dateOf(calc(p1), fs).day())); break;
    case 3: value = TrpValue(rpFormatDateTime(calc(p1).toText(), dateTimeOf(calc(p2), fs), fs)); break;
    case 4: value = TrpValue(rpFormatFloat(calc(p1).toText(), calc(p2).toFloat(), fs)); break;
    // ";0; " is appended to the mask before the text is formatted.
    case 5: value = TrpValue(rpFormatMaskText(calc(p1).toText() + QStringLiteral(";0; "), calc(p2).toText(), fs)); break;
    case 6: value = TrpValue(m_engine.Dialogs()->InputBox(QString(), calc(p1).toText(), calc(p2).toText())); break;
    case 7: value = TrpValue(qint64(calc(p1).toText().size())); break;
    case 8: value = TrpValue(kv::lowerCase(calc(p1).toText())); break;
    case 9: aggregate(TrpAggregateKind::Max, p1, p2, p3); break;
    case 10: {
        const TrpValue a = calc(p1), b = calc(p2);
        // Returns a only when a > b, so equal values return b.
        value = rpCompare(a, b, TrpRelation::Gt).toInteger() ? a : b;
        break;
    }
    case 11:
        value = TrpValue(qint64(m_engine.Dialogs()->MessageBox(calc(p1).toText(), calc(p2).toText(), calc(p3).toInt32())));
        break;
    case 12: aggregate(TrpAggregateKind::Min, p1, p2, p3); break;
    case 13: {
        const TrpValue a = calc(p1), b = calc(p2);
        value = rpCompare(a, b, TrpRelation::Lt).toInteger() ? a : b;
        break;
    }
    case 14: value = TrpValue(qint64(dateOf(calc(p1), fs).month())); break;
    case 15: {
        const QString s = calc(p1).toText();
        // For example, "jOHN" becomes "John"; empty text stays empty.
        value = TrpValue(s.isEmpty() ? s : kv::upperCase(s.left(1)) + kv::lowerCase(s.mid(1)));
        break;
    }
    case 16: {
        const QString sub = calc(p1).toText();
        // A one-based position. indexOf gives -1 when nothing is found, so the result is 0; an
        // empty search text also gives 0. For example, POS('c','abc') returns 3.
        value = TrpValue(qint64(sub.isEmpty() ? 0 : calc(p2).toText().indexOf(sub) + 1));
        break;
    }
    case 17: aggregate(TrpAggregateKind::Sum, p1, p2, p3); break;
    case 18: {
        const QString s = calc(p1).toText();
        // Strips characters with codes up to the space from both ends, control characters
        // included, so "\t ab \n" becomes "ab".
        qsizetype a = 0, b = s.size();
        while (a < b && s.at(a).unicode() <= ' ') ++a;
        while (b > a && s.at(b - 1).unicode() <= ' ') --b;
        value = TrpValue(s.mid(a, b - a));
        break;
    }
    case 19: value = TrpValue(kv::upperCase(calc(p1).toText())); break;
    case 20: value = TrpValue(qint64(dateOf(calc(p1), fs).year())); break;
    default: break;
    }
}

TDatabaseFunctionLibrary::TDatabaseFunctionLibrary(TrpEngine &engine) : TrpFunctionLibrary(engine)
{
    addFunction(QStringLiteral("FIELDISNULL"), QStringLiteral("Database"),
                QStringLiteral("FIELDISNULL(<FieldName>)/Returns 'true' if DB-field is null"));
}

void TDatabaseFunctionLibrary::DoFunction(int number, const QString &p1, const QString &, const QString &,
                                          TrpValue &value)
{
    // This library registers only one function, number 0.
    if (number != 0) return;
    const QString reference = calc(p1).toText();
    TrpReportHooks *report = m_engine.Report();
    // Without a report, every field counts as null.
    value = TrpValue(report ? report->FieldIsNull(reference) : true);
}

void TrpInstalledFunctions::Add(TrpFunctionLibrary *library, const QString &name, const QString &category,
                                const QString &description)
{
    // The first registration of a name wins; later ones are dropped silently.
    if (IndexOf(name) >= 0) return;
    m_items << TrpFunctionDescription{library, name, category, description};
}

void TrpInstalledFunctions::RemoveLibrary(const std::type_info &libraryClass)
{
    // Matches the exact dynamic type, so the descriptions of a derived library class are kept.
    m_items.removeIf([&](const TrpFunctionDescription &d) { return d.library && typeid(*d.library) == libraryClass; });
}

int TrpInstalledFunctions::IndexOf(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (kv::sameText(m_items[i].name, name)) return i;
    return -1;
}

const QStringList &TAggregateFunctionsSplitter::MatchNames()
{
    static const QStringList names = {"AVG", "COUNT", "MAX", "MIN", "SUM"};
    return names;
}

void TAggregateFunctionsSplitter::SplitMemo(const QStringList &lines)
{
    // Each found aggregate call is collected into m_target, with m_vars used for the lookups.
    TrpFunctionSplitter splitter(MatchNames(), m_vars, m_target);
    for (const QString &line : lines) {
        qsizetype i = line.indexOf(QLatin1Char('['));
        while (i >= 0) {
            int end = 0;
            // ScanBracketedPart returns the text after the '[' and sets end, and the next search
            // starts from end.
            splitter.Split(ScanBracketedPart(line, int(i) + 1, end));
            i = line.indexOf(QLatin1Char('['), end);
        }
    }
}

bool TAggregateFunctionsSplitter::SplitScript(TrpInterpretator &interpreter, const QStringList &script)
{
    TrpCompiledScript compiled;
    QStringList errors;
    // Compile errors are discarded; the caller learns only that the script did not compile.
    if (!interpreter.Compile(script, compiled, errors)) return false;
    interpreter.SplitExpressions(compiled, MatchNames(), m_vars, m_target);
    return true;
}

// --- the report's interpreter ---

TInterpretator::TInterpretator(TrpEngine &engine) : m_engine(engine)
{
    // A run is cancelled only when a report exists and reports itself stopped.
    IsCancelled = [this] { return m_engine.Report() && m_engine.Report()->IsStopped(); };
}

void TInterpretator::GetValue(const QString &name, TrpValue &value) { m_engine.ResolveValue(name, value); }

void TInterpretator::SetValue(const QString &name, const TrpValue &value)
{
    TrpVariables &vars = m_engine.Variables();
    // An existing variable takes the value first. Otherwise the report may take it as one of its
    // own values, and failing that a new variable is created.
    if (vars.Find(name)) {
        vars.SetValue(name, value);
        return;
    }
    if (m_engine.Report() && m_engine.Report()->SetReportValue(name, value)) return;
    vars.SetValue(name, value);
}

void TInterpretator::CallFunction(const QString &name, const QString &p1, const QString &p2, const QString &p3,
                                  TrpValue &value)
{
    m_engine.CallFunction(name, p1, p2, p3, value);
}

// --- the engine ---

TrpEngine::TrpEngine()
{
    // The ranges are inclusive: 23 band names and four entries in each format list.
    for (int n = 55077; n <= 55099; ++n) BandNames << LoadEngineString(n);
    for (int n = 55170; n <= 55173; ++n) BooleanFormats << LoadEngineString(n);
    for (int n = 55175; n <= 55178; ++n) DateFormats << LoadEngineString(n);
    for (int n = 55179; n <= 55182; ++n) TimeFormats << LoadEngineString(n);

    m_parser.Settings = &m_format;
    // The parser resolves names and calls functions through the engine, so it sees the same lookup
    // order as scripts do.
    m_parser.OnGetValue = [this](const QString &name, TrpValue &value) { ResolveValue(name, value); };
    m_parser.OnFunction = [this](const QString &name, const QString &p1, const QString &p2, const QString &p3,
                                 TrpValue &value) { CallFunction(name, p1, p2, p3, value); };
    // The interpreter must exist before any library runs, because INC and DEC assign through it.
    // The standard library comes first, so it is asked before the database library.
    m_interpreter = std::make_unique<TInterpretator>(*this);
    RegisterLibrary(std::make_unique<TrpStdFunctionLibrary>(*this));
    RegisterLibrary(std::make_unique<TDatabaseFunctionLibrary>(*this));
    fillConstants();
}

TrpEngine::~TrpEngine()
{
    // Libraries go before the parser, the interpreter and the variable lists.
    while (!m_libraries.empty()) {
        // Unregistering by the last library's type removes the most recent registration on each
        // pass until the list is empty.
        const TrpFunctionLibrary &last = *m_libraries.back();
        UnregisterLibrary(typeid(last));
    }
}

bool TrpEngine::RegisterLibrary(std::unique_ptr<TrpFunctionLibrary> library)
{
    // A null library, or one beyond 64, is refused; the unique_ptr then destroys it when the
    // function returns.
    if (!library || m_libraries.size() >= 64) return false;
    const TrpFunctionLibrary &lib = *library;
    for (const auto &l : m_libraries) {
        const TrpFunctionLibrary &existing = *l;
        if (typeid(existing) == typeid(lib)) {
            // All descriptions of this type are removed, and then the names of the earlier library
            // are added back with an empty category and description. The new library is destroyed
            // on return.
            m_installed.RemoveLibrary(typeid(lib));
            // The earlier registration stays: put its descriptions back.
            for (const QString &n : l->FunctionNames()) m_installed.Add(l.get(), n, QString(), QString());
            return false;
        }
    }
    m_libraries.push_back(std::move(library));
    return true;
}

void TrpEngine::UnregisterLibrary(const std::type_info &libraryClass)
{
    // Descriptions are removed before the library itself, and only the first library of that type
    // is erased.
    m_installed.RemoveLibrary(libraryClass);
    for (auto it = m_libraries.begin(); it != m_libraries.end(); ++it) {
        const TrpFunctionLibrary &l = **it;
        if (typeid(l) == libraryClass) {
            m_libraries.erase(it);
            return;
        }
    }
}

// Without dialogs set, the headless ones answer, so the INPUT and MESSAGEBOX functions always have
// a target.
TrpDialogs *TrpEngine::Dialogs() const { return m_dialogs ? m_dialogs : &headlessDialogs(); }

void TrpEngine::ResolveValue(const QString &name, TrpValue &value)
{
    if (m_report && m_report->GetReportValue(name, value)) return;
    if (const TrpValue *v = m_variables.Find(name)) { value = *v; return; }
    if (m_report && m_report->GetSystemValue(name, value)) return;
    if (const TrpValue *v = m_constants.Find(name)) { value = *v; return; }
    // A name found nowhere is evaluated as an expression of its own text.
    value = EvaluateNamed(name, name);
}

TrpValue TrpEngine::EvaluateNamed(const QString &name, const QString &expression)
{
    const QString key = kv::upperCase(name);
    // Names being evaluated are stacked in upper case. An unknown X evaluates "X", the parser
    // looks X up again, reaches this point, and the result is 0 or an "Undefined symbol" error.
    if (m_evaluating.contains(key)) {
        if (ErrorTolerant) return TrpValue(0);
        throw EParserError(kv::uiText("Undefined symbol \"%1\"").arg(name));
    }
    // The destructor pops the key even when Calculate throws, so the stack stays balanced.
    struct Guard {
        QStringList &list;
        Guard(QStringList &l, const QString &k) : list(l) { list << k; }
        ~Guard() { list.removeLast(); }
    } guard(m_evaluating, key);
    return m_parser.Calculate(expression);
}

QString TrpEngine::ArrayElementName(const QString &array, const TrpValue &index)
{
    // For example, array A with index 3 becomes the variable Arr_A_3.
    return QStringLiteral("Arr_") + array + QLatin1Char('_') + index.toText();
}

void TrpEngine::CallFunction(const QString &name, const QString &p1, const QString &p2, const QString &p3,
                             TrpValue &value)
{
    // Preset to the text "0"; this is the result when no library, built-in function or report
    // handles the name.
    value = TrpValue(QStringLiteral("0"));
    for (const auto &lib : m_libraries)
        if (lib->OnFunction(name, p1, p2, p3, value)) return;

    // These built-in names are compared case-sensitively and are asked only after every library
    // has declined.
    if (name == QLatin1String("SETARRAY") || name == QLatin1String("GETARRAY")) {
        const QString array = p1.trimmed();
        const TrpValue index = Calculate(p2);
        if (name == QLatin1String("SETARRAY")) {
            const TrpValue v = Calculate(p3);
            // A dotted name refers to an indexed property held by the report; a plain name refers
            // to an engine variable.
            if (array.contains(QLatin1Char('.'))) {
                if (m_report) m_report->SetIndexProperty(array, index, v);
            } else {
                m_variables.SetValue(ArrayElementName(array, index), v);
            }
        } else if (array.contains(QLatin1Char('.'))) {
            TrpValue v = TrpValue::null();
            if (m_report) m_report->GetIndexProperty(array, index, v);
            value = v;
        } else {
            value = m_variables.GetValue(ArrayElementName(array, index));
        }
        return;
    }
    if (name == QLatin1String("INC") || name == QLatin1String("DEC")) {
        const QString var = p1.trimmed();
        TrpValue current = TrpValue::null();
        // The lookup uses the upper-cased name, while the assignment uses the name as written.
        ResolveValue(kv::upperCase(var), current);
        m_interpreter->SetValue(var, name == QLatin1String("INC") ? rpAdd(current, TrpValue(qint64(1)))
                                                                  : rpSub(current, TrpValue(qint64(1))));
        return;
    }
    // Any other name is passed to the report; without a report, the result stays "0".
    if (m_report) m_report->CallReportFunction(name, p1, p2, p3, value);
}

void TrpEngine::fillConstants()
{
    struct C { const char *name; qint64 value; };
    static const C colours[] = {
        {"clWhite", 0xFFFFFF}, {"clBlack", 0}, {"clMaroon", 0x80}, {"clGreen", 0x8000}, {"clOlive", 0x8080},
        {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0xFF}, {"clLime", 0xFF00}, {"clYellow", 0xFFFF},
        {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clTransparent", 0x1FFFFFFF},
    };
    for (const C &c : colours) m_constants.SetValue(QString::fromLatin1(c.name), TrpValue(c.value));
    static const char *const system[] = {
        "clScrollBar", "clBackground", "clActiveCaption", "clInactiveCaption", "clMenu", "clWindow",
        "clWindowFrame", "clMenuText", "clWindowText", "clCaptionText", "clActiveBorder", "clInactiveBorder",
        "clAppWorkSpace", "clHighlight", "clHighlightText", "clBtnFace", "clBtnShadow", "clGrayText",
        "clBtnText", "clInactiveCaptionText", "clBtnHighlight", "cl3DDkShadow", "cl3DLight", "clInfoText",
        "clInfoBk"};
    // Twenty-five system colours take the values 0x80000000 plus their position in the list.
    for (int i = 0; i < 25; ++i)
        m_constants.SetValue(QString::fromLatin1(system[i]), TrpValue(qint64(0x80000000LL + i)));
    static const C others[] = {
        {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrYes", 6}, {"mrNo", 7},
        {"fsBold", 2}, {"fsItalic", 1}, {"fsUnderline", 4}, {"fsStrikeOut", 8},
        {"rpftNone", 0}, {"rpftRight", 1}, {"rpftBottom", 2}, {"rpftLeft", 4}, {"rpftTop", 8},
        {"rptaLeft", 0}, {"rptaRight", 1}, {"rptaCenter", 2}, {"rptaVertical", 4}, {"rptaMiddle", 8},
        {"rptaDown", 16},
        {"baNone", 0}, {"baLeft", 1}, {"baRight", 2}, {"baCenter", 3}, {"baWidth", 4}, {"baBottom", 5},
        {"baTop", 6}, {"baRest", 7},
        {"psSolid", 0}, {"psDash", 1}, {"psDot", 2}, {"psDashDot", 3}, {"psDashDotDot", 4}, {"psDouble", 5},
        {"mb_Ok", 0}, {"mb_OkCancel", 1}, {"mb_YesNo", 4}, {"mb_YesNoCancel", 3}, {"mb_IconError", 16},
        {"mb_IconQuestion", 32}, {"mb_IconInformation", 64}, {"mb_IconWarning", 48},
    };
    for (const C &c : others) m_constants.SetValue(QString::fromLatin1(c.name), TrpValue(c.value));
    m_constants.SetValue(QStringLiteral("CRLF"), TrpValue(QStringLiteral("\r\n")));
    m_constants.SetValue(QStringLiteral("Null"), TrpValue::null());
}

TrpEngine &rpEngine()
{
    // The engine is created on first use.
    rpEngineStart();
    return *globalEngine();
}

void rpEngineStart()
{
    if (!globalEngine()) globalEngine() = std::make_unique<TrpEngine>();
}

void rpEngineEnd()
{
    // References obtained earlier from rpEngine no longer point to a live engine; the next
    // rpEngine call creates a new one.
    globalEngine().reset();
}
