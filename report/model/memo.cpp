/*
 * Implements the memo view: script properties and methods, its stream record, and the layout of
 * its text. Text flows from Memo into ExpandedMemo (through a blob field, the BeforePrint hook or
 * bracket expansion), then LayoutText wraps it by measured width, ends each paragraph with a
 * char-1 mark and sets TextHeight. CalcHeight measures and sets LayoutMode 1; Print writes the
 * view, and in LayoutMode 2 writes only the lines that fit and keeps the rest in ExpandedMemo for
 * the next part. LayoutMode, m_part, LastValue and the shared line list carry state between these
 * calls.
 */
#include "report/model/memo.h"


#include "platform/error.h"
#include "report/model/factory.h"
#include "platform/text.h"
#include "report/core/utils.h"

namespace {

QString up(const QString &s) { return kv::upperCase(s); }

void setBit(quint16 &flags, int bit, bool on) { flags = quint16(on ? (flags | bit) : (flags & ~bit)); }

struct FlagName { const char *name; int bit; };
// Ties upper-case script property names to flag bits; SetProperty and GetProperty both search it.
const FlagName kMemoFlags[] = {
    {"WORDWRAP", rpmfWordWrap}, {"WORDBREAK", rpmfWordBreak}, {"AUTOWIDTH", rpmfAutoWidth},
    {"TEXTONLY", rpmfTextOnly}, {"SUPPRESS", rpmfSuppress}, {"HIDEZEROS", rpmfHideZeros},
    {"UNDERLINES", rpmfUnderlines}, {"RTLREADING", rpmfRTLReading}};

const QString kVowels = QStringLiteral(u"ЁАЕИОУЫЭЮЯ");
const QString kSigns = QStringLiteral(u"ЪЬ");
// Word delimiters for the hyphenation rule and for finding where a word ends in WrapLine.
const QString kDelims = QStringLiteral(" ,-.");

// The text compared for suppression: lines joined by '\n' with the paragraph marks removed.
QString withoutMarks(const QStringList &lines)
{
    QString t = lines.join(QLatin1Char('\n'));
    t.remove(QChar(1));
    return t;
}

} // namespace

// Each returned point i means the word may be cut after its first i characters; i runs from 2 to
// n-2, so at least two characters stay on each side and words under 4 characters get none. A vowel
// allows a cut when a vowel follows within two places, a sign letter when the character two on is
// no delimiter, and any other character when a consonant then a vowel follow. A word with no
// characters from kVowels or kSigns gets no points.
QList<int> HyphenPoints(const QString &word)
{
    QList<int> points;
    const QString w = kv::upperCase(word);
    const int n = int(w.size());
    if (n < 4) return points;
    // Positions are 1-based, and any position outside the word reads as a blank.
    auto at = [&](int i) { return i >= 1 && i <= n ? w[i - 1] : QChar(' '); };
    auto isV = [&](QChar c) { return kVowels.contains(c); };
    auto isS = [&](QChar c) { return kSigns.contains(c); };
    auto isD = [&](QChar c) { return kDelims.contains(c); };
    for (int i = 2; i <= n - 2; ++i) {
        const QChar c = at(i), c1 = at(i + 1), c2 = at(i + 2);
        bool ok;
        if (isV(c)) ok = isV(c1) || isV(c2);
        else if (isS(c)) ok = !isD(c2);
        else ok = !isV(c1) && !isS(c1) && isV(c2);
        if (ok) points << i;
    }
    return points;
}

QStringList &TrpMemoView::SharedLines()
{
    // One static list shared by every memo: LayoutText fills it and Print replaces it with the
    // whole text of a part, so it must be read before the next memo lays out.
    static QStringList l;
    return l;
}

TrpMemoView::TrpMemoView()
{
    BaseName = QStringLiteral("Memo");
    TypeCode = rpgtMemo;
    Flags = rpmfStretched | rpmfWordWrap;
}

// ---------------------------------------------------------------- properties

void TrpMemoView::SetProperty(const QString &name, const TrpValue &value)
{
    // Font properties are tried first; names matched by nothing here go to the base class with
    // their original spelling.
    const QString n = up(name);
    if (SetFontProperty(Font, n, value)) return;
    if (n == QLatin1String("ALIGNMENT")) Alignment = value.toInt32();
    else if (n == QLatin1String("LINESPACING")) LineSpacing = rpLineSpacing(value.toInt32());
    else if (n == QLatin1String("CHARSPACING")) CharSpacing = rpCharSpacing(value.toInt32());
    else {
        for (const FlagName &f : kMemoFlags)
            if (n == QLatin1String(f.name)) {
                setBit(Flags, f.bit, value.toBool());
                return;
            }
        TrpView::SetProperty(name, value);
    }
}

TrpValue TrpMemoView::GetProperty(const QString &name)
{
    const QString n = up(name);
    TrpValue v;
    if (GetFontProperty(Font, n, v)) return v;
    if (n == QLatin1String("ALIGNMENT")) return int(Alignment);
    if (n == QLatin1String("LINESPACING")) return int(LineSpacing);
    if (n == QLatin1String("CHARSPACING")) return int(CharSpacing);
    // Counts the source lines of Memo, not the laid-out lines.
    if (n == QLatin1String("LINES.COUNT")) return int(Memo.size());
    for (const FlagName &f : kMemoFlags)
        if (n == QLatin1String(f.name)) return bool(Flags & f.bit);
    return TrpView::GetProperty(name);
}

TrpValue TrpMemoView::CallMethod(const QString &name, const TrpValue &p1, const TrpValue &p2, const TrpValue &p3)
{
    const QString n = up(name);
    const bool indexed = n == QLatin1String("SETINDEXPROPERTY") || n == QLatin1String("GETINDEXPROPERTY");
    // Lines.* methods, and indexed property calls whose first parameter names LINES, act on Memo
    // through the list helper.
    if (n.startsWith(QLatin1String("LINES.")) || (indexed && up(p1.toText()) == QLatin1String("LINES")))
        return CallListMethod(Memo, n, QStringLiteral("LINES"), p1, p2, p3);
    return TrpStretcheable::CallMethod(name, p1, p2, p3);
}

void TrpMemoView::BuildPropertyTable()
{
    TrpView::BuildPropertyTable();
    for (const char *n : {"Font.Name", "Font.Size", "Font.Style", "Font.Color"})
        AddProperty(QString::fromLatin1(n), rpkScriptOnly);
    AddProperty(QStringLiteral("Font"), rpkEditor);
    AddProperty(QStringLiteral("Alignment"), rpkScriptOnly);
    AddProperty(QStringLiteral("DisplayFormat"), rpkEditor);
    AddProperty(QStringLiteral("Highlight"), rpkEditor);
    for (const char *n : {"LineSpacing", "CharSpacing", "GapX", "GapY"}) AddProperty(QString::fromLatin1(n), rpkInteger);
    for (const char *n : {"Stretched", "WordWrap", "WordBreak", "AutoWidth", "TextOnly", "Suppress", "HideZeros"})
        AddProperty(QString::fromLatin1(n), rpkBoolean);
    AddProperty(QStringLiteral("Lines.Count"), rpkScriptOnly);
    AddProperty(QStringLiteral("Underlines"), rpkBoolean);
    AddProperty(QStringLiteral("RTLReading"), rpkBoolean);
}

// A null source leaves ExpandedMemo as it is; a null or empty field value gives no lines.
void TrpMemoView::GetBlob(TrpFieldSource *source, const QString &field)
{
    if (!source) return;
    const TrpValue v = source->fieldValue(field);
    ExpandedMemo = (v.isNull() || v.isEmpty()) ? QStringList() : SplitLines(v.toText());
}

// ---------------------------------------------------------------- record

void TrpMemoView::LoadFromStream(QIODevice &s)
{
    // The order of fields must mirror SaveToStream; the highlight block is present only outside
    // prepared pages.
    readViewRecord(s);
    const int version = rpObjects().Version;
    Font.name = ReadStreamString(s, version);
    Font.size = rpFontSize(ReadStreamInteger(s));
    Font.style = StreamToFontStyle(ReadStreamWord(s));
    Font.color = ReadStreamInteger(s);
    Alignment = ReadStreamInteger(s);
    // The charset is kept in a word of which only the low byte counts; before version 23 the
    // default font charset is used instead.
    const int charset = quint8(ReadStreamWord(s));
    Font.charset = version < 23 ? TrpFont().charset : charset;
    if (!InPreparedPage) {
        HighlightFontStyle = ReadStreamWord(s);
        HighlightFontColor = ReadStreamInteger(s);
        HighlightFillColor = ReadStreamInteger(s);
        HighlightCondition = ReadStreamString(s, version);
    }
    // Spacing fields exist only in records above version 23.
    if (version > 23) {
        LineSpacing = rpLineSpacing(ReadStreamInteger(s));
        CharSpacing = rpCharSpacing(ReadStreamInteger(s));
    }
    // Records of version 21 always get word wrap.
    if (version == 21) Flags |= rpmfWordWrap;
}

void TrpMemoView::SaveToStream(QIODevice &s)
{
    // The order must match LoadFromStream, with the highlight block left out for prepared pages as
    // there.
    writeViewRecord(s);
    WriteStreamString(s, Font.name);
    WriteStreamInteger(s, Font.size);
    WriteStreamWord(s, qint16(FontStyleToStream(Font.style)));
    WriteStreamInteger(s, Font.color);
    WriteStreamInteger(s, Alignment);
    WriteStreamWord(s, qint16(Font.charset & 0xFF));
    if (!InPreparedPage) {
        WriteStreamWord(s, qint16(HighlightFontStyle));
        WriteStreamInteger(s, HighlightFontColor);
        WriteStreamInteger(s, HighlightFillColor);
        WriteStreamString(s, HighlightCondition);
    }
    WriteStreamInteger(s, LineSpacing);
    WriteStreamInteger(s, CharSpacing);
}

// ---------------------------------------------------------------- layout

int TrpMemoView::textWidth(const QString &text) const
{
    // A Measure callback replaces the canvas; otherwise CharExtra is put back to 0 so other users
    // of the shared measuring canvas are unaffected.
    if (Measure) return Measure(text);
    TrpCanvas &c = rpMeasuringCanvas();
    c.SetFont(Font);
    c.CharExtra = CharSpacing;
    const int w = c.TextWidth(text);
    c.CharExtra = 0;
    return w;
}

void TrpMemoView::ExpandMemo()
{
    ExpandedMemo.clear();
    for (const QString &line : Memo) {
        // An expansion that comes out empty still adds one empty line, so blank lines survive.
        const QString s = (Flags & rpmfTextOnly) ? line : ExpandBrackets(line);
        if (s.isEmpty()) ExpandedMemo << QString();
        else ExpandedMemo << SplitLines(s);
    }
}

// Breaks text into lines no wider than w; a line that ends a paragraph gets the char-1 mark, and a
// hyphenated line ends in '-'. Example with w fitting five characters: "ab cde" fails at 'e', so
// "ab" is emitted, the space dropped, and "cde" becomes the marked last line.
QStringList TrpMemoView::WrapLine(const QString &text, int w) const
{
    const QChar mark(1);
    QStringList out;
    const bool hasBreak = text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    // Text without breaks that fits, or one character even when too wide, is a single marked line.
    if (!hasBreak && (text.size() <= 1 || textWidth(text) <= w)) return {text + mark};
    const int n = int(text.size());
    int start = 0, space = 0;
    bool spaceSeen = false;
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out << text.mid(start, i - start) + mark;
            while (i < n && (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))) ++i;
            if (i >= n) return out;
            start = space = i;
            spaceSeen = false;
            continue;
        }
        if (c == QLatin1Char(' ')) {
            space = i;
            spaceSeen = true;
            ++i;
            continue;
        }
        // The span through i is measured, and i > start keeps at least one character per line, so
        // a character wider than w still moves on.
        if (i > start && textWidth(text.mid(start, i - start + 1)) > w) {
            bool broken = false;
            if (Flags & rpmfWordBreak) {
                // The word being cut starts after the last space on this line, or at the line
                // start, and runs to the next delimiter or break.
                const int wordStart = spaceSeen ? space + 1 : start;
                int wordEnd = wordStart;
                while (wordEnd < n && !kDelims.contains(text[wordEnd]) && text[wordEnd] != QLatin1Char('\r')
                       && text[wordEnd] != QLatin1Char('\n'))
                    ++wordEnd;
                const QList<int> points = HyphenPoints(text.mid(wordStart, wordEnd - wordStart));
                // Points are tried from the last, so the longest part that fits with its '-' is
                // taken; a cut must lie past start and no further than i.
                for (qsizetype k = points.size() - 1; k >= 0; --k) {
                    const int cut = wordStart + points[k];
                    if (cut <= start || cut > i) continue;
                    const QString part = text.mid(start, cut - start) + QLatin1Char('-');
                    if (textWidth(part) <= w) {
                        out << part;
                        start = space = cut;
                        spaceSeen = false;
                        broken = true;
                        break;
                    }
                }
            }
            if (!broken) {
                // Without a space the line is cut hard before i; otherwise it ends before the
                // space, which is dropped.
                if (!spaceSeen) {
                    out << text.mid(start, i - start);
                    start = space = i;
                } else {
                    out << text.mid(start, space - start);
                    start = space + 1;
                    space = start;
                    spaceSeen = false;
                }
            }
            continue;   // the current character is looked at again on the new line
        }
        ++i;
    }
    out << text.mid(start) + mark;
    return out;
}

QStringList TrpMemoView::LayoutText()
{
    QStringList &lines = SharedLines();
    lines.clear();
    const int fontPx = rpFontPixelHeight(Font.size);
    LineHeight = LineSpacing + fontPx;
    const bool vertical = Alignment & rptaVertical;
    // Vertically aligned text wraps against the height instead of the width.
    const int avail = vertical ? Height - 2 * GapY : Width - 2 * GapX;
    for (const QString &l : ExpandedMemo) {
        if (PreWrapped) lines << l;
        else if (Flags & rpmfWordWrap) lines << WrapLine(l, avail);
        else lines << l + QChar(1);
    }
    const int gap = vertical ? GapX : GapY;
    // Computed in qint64 and clamped to ±rpMaxExtent: with gap 2 and 3 lines of height 14 it is 4
    // + 42 = 46.
    TextHeight = rpBounded(2 * qint64(gap) + qint64(lines.size()) * LineHeight, -rpMaxExtent, rpMaxExtent);
    return lines;
}

// Returns the width that fits the widest line plus frame, both gaps and 1. With a canvas the text
// is measured at draw scale and divided back: widest 200 at scale 2, frame 1 and GapX 2 give 100 +
// 1 + 4 + 1 = 106.
int TrpMemoView::CalcAutoWidth(const QStringList &lines, TrpCanvas *canvas)
{
    QString t = lines.join(QLatin1Char('\n'));
    t.remove(QChar(1));
    if (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    int widest = 0;
    if (canvas) {
        // measured as the text will be drawn: the font at the drawing's scale
        const TrpCanvasFont savedFont = canvas->Font;
        // The canvas font and spacing are saved and put back, so measuring leaves the canvas as
        // the caller set it.
        const int savedExtra = canvas->CharExtra;
        canvas->SetFont(Font, ToPrinter ? 1.0 : DrawScaleY);
        canvas->CharExtra = rpRound(CharSpacing * DrawScaleX);
        for (const QString &l : t.split(QLatin1Char('\n'))) widest = std::max(widest, canvas->TextWidth(l));
        canvas->Font = savedFont;
        canvas->CharExtra = savedExtra;
        const double sx = DrawScaleX > 0 ? DrawScaleX : 1;
        return rpRound(widest / sx + FrameWidth + 2 * GapX + 1);
    }
    for (const QString &l : t.split(QLatin1Char('\n'))) widest = std::max(widest, textWidth(l));
    return rpRound(widest + FrameWidth + 2 * GapX + 1);
}

// ---------------------------------------------------------------- printing and measuring

void TrpMemoView::runBeforePrint()
{
    TrpReportLink &r = rpReport();
    // If the hook fails or leaves the lines unchanged, bracket expansion runs; a hook's text is
    // kept only when it changed the lines.
    ExpandedMemo = Memo;
    if (FieldDataSet && !FieldName.isEmpty()) GetBlob(FieldDataSet, FieldName);
    const QStringList before = ExpandedMemo;
    if (!r.BeforePrint(ExpandedMemo, this) || ExpandedMemo == before) ExpandMemo();
}

void TrpMemoView::applyHighlight(TrpFont &savedFont, qint32 &savedFill)
{
    savedFont = Font;
    savedFill = FillColor;
    // Font and fill are saved before any return, so callers can always restore them; a non-zero
    // result switches to the highlight style, color and fill.
    if (HighlightCondition.isEmpty()) return;
    TrpValue v;
    try {
        v = rpReport().Calculate(HighlightCondition);
    } catch (const kv::Error &e) {
        // told as a failing text is, with this memo and its condition
        throw TrpObjectFailure(Name, {HighlightCondition},
                               kv::uiText("The highlight condition cannot be computed: %1").arg(e.message()));
    }
    if (!rpEqualsZero(v)) {
        Font.style = StreamToFontStyle(HighlightFontStyle);
        Font.color = HighlightFontColor;
        FillColor = HighlightFillColor;
    }
}

int TrpMemoView::CalcHeight()
{
    // Resets part state, and LayoutMode 1 tells Print that the text is already laid out.
    m_part = Part{};
    LayoutMode = 1;
    ApplyBandAlign(nullptr);
    TrpReportLink &r = rpReport();
    if (!PrintScript.isEmpty()) r.RunScript(PrintScript, this);
    if (!Visible) return 0;
    runBeforePrint();
    TrpFont savedFont;
    qint32 savedFill;
    try {
        applyHighlight(savedFont, savedFill);
    } catch (...) {
        // LayoutMode goes back to 0 so the next Print starts from the script and expansion again.
        LayoutMode = 0;
        throw;
    }
    int result = 0;
    BeginDraw();
    if (!ExpandedMemo.isEmpty()) {
        EndDraw();   // layout runs at scale 1
        ExpandedMemo = LayoutText();
        BeginDraw();
        result = TextHeight;
        if (Flags & rpmfSuppress) {
            const QString t = withoutMarks(ExpandedMemo);
            // A repeat of the last text takes no height; LastValue is updated only on the first
            // pass.
            if (t == LastValue) result = 0;
            if (r.IsFirstPass()) LastValue = t;
        }
    }
    EndDraw();
    // The highlight affects only the measurement; the view keeps its own font and fill.
    Font = savedFont;
    FillColor = savedFill;
    return result;
}

std::unique_ptr<TrpMemoView> TrpMemoView::LaidOutCopy()
{
    // Gives null when invisible or when a suppressed memo repeats its last text, which also
    // records this text as the last.
    if (!Visible) return nullptr;
    if (Flags & rpmfSuppress) {
        const QString text = withoutMarks(ExpandedMemo);
        if (text == LastValue) return nullptr;
        LastValue = text;
    }
    std::unique_ptr<TrpMemoView> copy(static_cast<TrpMemoView *>(CopyView().release()));
    // the highlight of this column, in the copy's own font and fill
    TrpFont savedFont;
    qint32 savedFill;
    // The highlight is evaluated now and given to the copy, while this view returns to its own
    // font and fill.
    applyHighlight(savedFont, savedFill);
    copy->Font = Font;
    copy->FillColor = FillColor;
    Font = savedFont;
    FillColor = savedFill;
    // Suppression, condition and script are removed so printing the copy does not run them again.
    copy->Flags &= ~rpmfSuppress;
    copy->HighlightCondition.clear();
    copy->PrintScript.clear();
    copy->Tag = ExpandBrackets(Tag);
    copy->Measure = Measure;
    copy->ExpandedMemo = ExpandedMemo;
    copy->TextHeight = TextHeight;
    copy->LineHeight = LineHeight;
    copy->LayoutMode = 1;   // laid out: printed as it stands, or cut into parts
    return copy;
}

int TrpMemoView::MinHeight()
{
    LineHeight = LineSpacing + rpFontPixelHeight(Font.size);
    // One line plus both vertical gaps and twice the frame width.
    return rpRound(2 * FrameWidth) + LineHeight + 2 * GapY;
}

int TrpMemoView::RemainHeight()
{
    if (LineHeight <= 0) LineHeight = LineSpacing + rpFontPixelHeight(Font.size);
    const int fw2 = rpRound(2 * FrameWidth);
    // Lines of no height (a font of size 0 without spacing) leave no part over.
    if (LineHeight <= 0) return 2 * GapY + fw2;
    // With the text done, or a line taken that filled the part, nothing is
    // left over to push down.
    if (m_part.printed && (ExpandedMemo.isEmpty() || m_part.lineTooTall)) return 0;
    // The height under the last whole line: Height 100, frame 1, GapY 3 and line height 14 give 6
    // + 2 + (100 - 2 - 6) % 14 = 16.
    return 2 * GapY + fw2 + ((Height - fw2 - 2 * GapY) % LineHeight);
}

int TrpMemoView::PartHeightLeft() const
{
    // The height needed to draw all remaining lines, capped at rpMaxExtent. GapY 2, frame 2, 5
    // lines of 14 and a bottom frame give 2 + 0 + 70 + 1 = 73.
    if (ExpandedMemo.isEmpty()) return 0;
    // as a part draws them: below the top gap, above the clip at the bottom frame
    const int half = rpRound(FrameWidth / 2);
    const int step = std::max(0, LineSpacing + rpFontPixelHeight(Font.size));
    const qint64 need =
        qint64(GapY) + half / 2 + qint64(ExpandedMemo.size()) * step + ((FrameTyp & rpftBottom) ? half : 0);
    return int(std::min<qint64>(need, rpMaxExtent));
}

void TrpMemoView::Print(QIODevice &stream)
{
    ApplyBandAlign(nullptr);
    StopAtBottom = true;
    // Only part printing keeps m_part from the earlier part; other modes start fresh.
    if (LayoutMode != 2) m_part = Part{};
    TrpReportLink &r = rpReport();
    // In mode 0 nothing was laid out yet, so the script and expansion run here.
    if (LayoutMode == 0 && !PrintScript.isEmpty()) r.RunScript(PrintScript, this);
    if (LayoutMode == 0) runBeforePrint();
    if (!Visible) {
        LayoutMode = 0;
        return;
    }
    TrpFont savedFont;
    qint32 savedFill;
    try {
        applyHighlight(savedFont, savedFill);
    } catch (...) {
        LayoutMode = 0;
        throw;
    }
    const QString savedTag = Tag;
    const quint8 savedAlign = BandAlign;
    const int savedWidth = Width;
    QStringList whole;
    auto restore = [&] {
        Width = savedWidth;
        Font = savedFont;
        FillColor = savedFill;
        Tag = savedTag;
        BandAlign = savedAlign;
        LayoutMode = 0;
    };
    try {
        if (LayoutMode == 2) {
            BeginDraw();
            const int step = rpRound(LineSpacing * DrawScaleY) + rpFontPixelHeight(Font.size);
            const int clipBottom = DrawRect.Bottom - 1;
            int y = Top + GapY;
            LinesDrawn = 0;
            // Counts the lines whose full step fits above the clip line, from the top gap down.
            for (qsizetype k = 0; k < ExpandedMemo.size(); ++k) {
                if (y + step > clipBottom) break;
                ++LinesDrawn;
                y += step;
            }
            m_part.printed = true;
            // When no line fits and PartTakesALine is set, one line is forced and the fact
            // recorded for RemainHeight.
            m_part.lineTooTall = LinesDrawn == 0 && PartTakesALine && !ExpandedMemo.isEmpty();
            if (m_part.lineTooTall) LinesDrawn = 1;
            whole = ExpandedMemo;
            SharedLines() = whole;
            ExpandedMemo = whole.mid(0, LinesDrawn);
            // A part without a paragraph mark gets a lone mark line, so its last line prints as a
            // paragraph end.
            if (!ExpandedMemo.join(QString()).contains(QChar(1))) ExpandedMemo << QString(QChar(1));
            EndDraw();
        }
        Tag = ExpandBrackets(Tag);
        // Band alignment is cleared for the written record and restored afterwards.
        if (AlignToPrintingBand() || BandAlign == baBottom) BandAlign = baNone;
        const bool suppress = Flags & rpmfSuppress;
        const QString text = suppress ? withoutMarks(ExpandedMemo) : QString();
        if (!(suppress && text == LastValue)) {
            const bool wasPrepared = InPreparedPage;
            // Written as a prepared-page record, which leaves out the highlight block; the flag is
            // put back even when writing throws.
            InPreparedPage = true;
            try {
                WriteObject(stream);
            } catch (...) {
                InPreparedPage = wasPrepared;
                throw;
            }
            InPreparedPage = wasPrepared;
            Written = true;
            if (suppress) LastValue = text;
        }
        // The lines not drawn stay in ExpandedMemo for the next part.
        if (LayoutMode == 2) ExpandedMemo = whole.mid(LinesDrawn);
    } catch (...) {
        restore();
        throw;
    }
    // Width, font, fill, tag and band alignment return to their saved values and LayoutMode to 0,
    // on success as on failure.
    restore();
}

