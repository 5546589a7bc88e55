/*
 * Keeps a list of parts (name, size, count, and a code and colour for each of four edges) and a
 * list of edge-length totals for a report object. It stores them in a stream as fixed-size
 * little-endian byte records and draws them as wrapped text lines, with an optional small sketch
 * of each part's edges. CalcHeight measures the content with the same line metrics DrawList uses.
 * In layout mode 2, Print keeps only what fits Height and writes it, then puts the remaining
 * records back for the next piece, with m_remain and m_ended describing that piece. SaveToStream
 * empties both lists after writing them, which is why Print restores the leftovers afterwards.
 * ExportData draws on the measuring canvas with m_exporting set, so text goes to the report export
 * instead of the canvas.
 */
#include "print/objects/detalslistview.h"

#include "data/messages.h"
#include "data/settings.h"
#include "platform/error.h"
#include "print/objects/maplayout.h"
#include "report/core/stream.h"
#include "platform/text.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// Every malformed record ends here; because it is noreturn, code after a failed check is never
// reached.
[[noreturn]] void readError() { rpStreamReadError(); }

// Length byte and up to 20 characters, padded with zeros.
void packName(QByteArray &out, const QString &name)
{
    // The name is encoded, then cut to kListNameChars bytes, and the padding makes every name
    // block 1 + kListNameChars bytes long; "Door", for example, gives a byte 4, then D, o, o, r,
    // then zeros.
    QByteArray bytes = kv::toCp1251(name).left(kListNameChars);
    out.append(char(bytes.size()));
    out.append(bytes);
    out.append(QByteArray(kListNameChars - bytes.size(), '\0'));
}

QString unpackName(const QByteArray &bytes)
{
    // The length byte is read as unsigned (0..255), and anything past kListNameChars marks a
    // corrupt record; callers check the record size first, so byte 0 exists.
    const int n = quint8(bytes[0]);
    if (n > kListNameChars) readError();
    return kv::fromCp1251(bytes.mid(1, n));
}

// Written little-endian whatever the host byte order is, to match unpackInt.
void packInt(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Clipped, aligned text in a box: left, right (1) or centred (2).
void drawText(TrpCanvas &c, int x, int y, int boxW, int boxH, const QString &s, int align)
{
    // With x=10, boxW=100 and a text width of 40, left alignment starts at 11, right (1) at
    // 10+100-40-2=68, and centred (2) at 10+58/2+1=40; TextRect clips to the box.
    const int tw = c.TextWidth(s);
    int sx = x + 1;
    if (align == 1) sx = x + boxW - tw - 2;
    else if (align == 2) sx = x + (boxW - tw - 2) / 2 + 1;
    c.TextRect(TrpRect{x, y, x + boxW, y + boxH}, sx, y, s);
}

// Bounds are not checked here; both Unpack methods check the record size before reading.
qint32 unpackInt(const QByteArray &bytes, int offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); }

// A line starts one unit into its box and keeps clear of the right edge.
constexpr int kTextSlack = 3;

void checkCount(QIODevice &s, qint32 count, int recordSize)
{
    // Negative counts fail, and on random-access devices so do counts whose records cannot fit in
    // the bytes left; with 100 bytes left and 49-byte records, at most 2 pass. Sequential devices
    // skip the size test.
    if (count < 0 || (!s.isSequential() && count > (s.size() - s.pos()) / recordSize)) readError();
}

} // namespace

// ---------------------------------------------------------------- records

QByteArray TDetalsListRec::Pack() const
{
    // The layout is the name block, then eleven 4-byte ints in this order; Unpack reads them in
    // the same order.
    QByteArray out;
    out.reserve(kSize);
    packName(out, Name);
    for (qint32 v : {Width, Height, Count, LeftCode, RightCode, TopCode, BottomCode, LeftColor, RightColor, TopColor,
                     BottomColor})
        packInt(out, v);
    return out;
}

TDetalsListRec TDetalsListRec::Unpack(const QByteArray &bytes)
{
    // Only an exact-size buffer is accepted, so every unpackInt below stays inside it.
    if (bytes.size() != kSize) readError();
    TDetalsListRec r;
    r.Name = unpackName(bytes);
    qint32 *fields[] = {&r.Width, &r.Height, &r.Count, &r.LeftCode, &r.RightCode, &r.TopCode, &r.BottomCode,
                        &r.LeftColor, &r.RightColor, &r.TopColor, &r.BottomColor};
    // The ints begin right after the length byte and the name bytes.
    int offset = 1 + kListNameChars;
    for (qint32 *f : fields) {
        *f = unpackInt(bytes, offset);
        offset += 4;
    }
    return r;
}

QByteArray TBorderTotalRec::Pack() const
{
    QByteArray out;
    out.reserve(kSize);
    packName(out, Name);
    packInt(out, Length);
    packInt(out, Code);
    return out;
}

TBorderTotalRec TBorderTotalRec::Unpack(const QByteArray &bytes)
{
    if (bytes.size() != kSize) readError();
    TBorderTotalRec r;
    r.Name = unpackName(bytes);
    // Offsets 21 and 25 follow the name block that packName writes (a length byte plus the 20 name
    // bytes its comment describes).
    r.Length = unpackInt(bytes, 21);
    r.Code = unpackInt(bytes, 25);
    return r;
}

QString TrpDetalsListView::DetalLine(const TDetalsListRec &r)
{
    // A part "Side" of 600 by 400, count 2, reads "Side [600x400] 2 шт".
    return QStringLiteral("%1 [%2x%3] %4 шт")
        .arg(r.Name, QString::number(r.Width), QString::number(r.Height), QString::number(r.Count));
}

QString TrpDetalsListView::TotalLine(const TBorderTotalRec &r, bool withCode)
{
    // Length is divided by 1000 and formatted to two digits, so 12345 gives 12.345 before
    // formatting; withCode puts the code in brackets after the name.
    const QString metres = kv::FormatWithDigits(r.Length / 1000.0, 2) + kv::Msg<65131>();
    if (withCode) return QStringLiteral("%1[%2]: %3").arg(r.Name, QString::number(r.Code), metres);
    return QStringLiteral("%1: %2").arg(r.Name, metres);
}

// ---------------------------------------------------------------- view

TrpDetalsListView::TrpDetalsListView()
{
    BaseName = QStringLiteral("DetalsList");
    ListFont.name = QStringLiteral("Arial");
    ListFont.size = 10;
    ListFont.charset = 204;
}

void TrpDetalsListView::LoadFromStream(QIODevice &s)
{
    // Everything is read into locals and members are assigned only after every read succeeds, so a
    // read error partway leaves the view as it was; the order mirrors SaveToStream.
    readViewRecord(s);
    TrpFont font;
    ReadStreamFont(s, font);
    const bool showBorder = ReadStreamBoolean(s);
    const bool borderCodes = ReadStreamBoolean(s);
    const bool borderStat = ReadStreamBoolean(s);
    const qint32 nDetals = ReadStreamInteger(s);
    // The count is checked before reserve, so a corrupt count cannot request a huge allocation.
    checkCount(s, nDetals, TDetalsListRec::kSize);
    std::vector<TDetalsListRec> detals;
    detals.reserve(size_t(nDetals));
    for (qint32 i = 0; i < nDetals; ++i) detals.push_back(TDetalsListRec::Unpack(ReadStreamBytes(s, TDetalsListRec::kSize)));
    const qint32 nTotals = ReadStreamInteger(s);
    checkCount(s, nTotals, TBorderTotalRec::kSize);
    std::vector<TBorderTotalRec> totals;
    totals.reserve(size_t(nTotals));
    for (qint32 i = 0; i < nTotals; ++i) totals.push_back(TBorderTotalRec::Unpack(ReadStreamBytes(s, TBorderTotalRec::kSize)));
    ListFont = font;
    ShowBorder = showBorder;
    BorderCodes = borderCodes;
    BorderStat = borderStat;
    Detals = std::move(detals);
    Totals = std::move(totals);
}

void TrpDetalsListView::SaveToStream(QIODevice &s)
{
    writeViewRecord(s);
    WriteStreamFont(s, ListFont);
    WriteStreamBoolean(s, ShowBorder);
    WriteStreamBoolean(s, BorderCodes);
    WriteStreamBoolean(s, BorderStat);
    WriteStreamInteger(s, qint32(Detals.size()));
    for (const TDetalsListRec &r : Detals) WriteStreamBytes(s, r.Pack());
    WriteStreamInteger(s, qint32(Totals.size()));
    for (const TBorderTotalRec &r : Totals) WriteStreamBytes(s, r.Pack());
    // Both lists are emptied once written; Print relies on this and restores the records that did
    // not fit.
    Detals.clear();
    Totals.clear();
}

void TrpDetalsListView::Draw(TrpCanvas *canvas)
{
    if (!canvas) return;
    SetupDraw(canvas);
    ExpandedMemo = Memo;
    ApplyScale();
    // FillColor is none only while the background and frame are drawn, and is restored before
    // DrawView.
    const qint32 fill = FillColor;
    FillColor = rpClNone;
    DrawBackground();
    DrawFrame();
    FillColor = fill;
    DrawView();
    RestoreScale();
}

void TrpDetalsListView::ExportData()
{
    TrpView::ExportData();
    // While set, text goes to ExportText and border code labels are skipped; the flag is cleared
    // on a normal return and when an exception is rethrown.
    m_exporting = true;
    try {
        Draw(&rpMeasuringCanvas());
    } catch (...) {
        m_exporting = false;
        throw;
    }
    m_exporting = false;
}

void TrpDetalsListView::DrawView()
{
    TrpCanvas *c = CurCanvas;
    // Nothing is drawn on the report's first pass; right and bottom are the saved bounds converted
    // to device units.
    if (!c || rpReport().IsFirstPass()) return;
    const int right = rpRound((SavedBounds.Left + SavedBounds.Width) * DrawScaleX + DrawOffsetX);
    const int bottom = rpRound((SavedBounds.Top + SavedBounds.Height) * DrawScaleY + DrawOffsetY);
    // The canvas state and clip are saved so that DrawList's font, brush and clip do not reach
    // later objects.
    const TrpPen pen = c->Pen;
    const TrpBrush brush = c->Brush;
    const TrpCanvasFont font = c->Font;
    const TrpBkMode mode = c->BkMode;
    const bool hadClip = c->HasClip();
    const TrpRect oldClip = c->ClipRect();
    // Nothing runs over the objects below or beside the list.
    c->SetClipRect(TrpRect{Left, Top, right + 1, bottom + 1});
    DrawList(Left, Top, bottom, right);
    if (hadClip) c->SetClipRect(oldClip);
    else c->ResetClip();
    c->Pen = pen;
    c->Brush = brush;
    c->Font = font;
    c->BkMode = mode;
}

TrpDetalsListView::Metrics TrpDetalsListView::MeasureLines() const
{
    Metrics m = measureHeights();
    // One count of wrapped lines per record, in list order, at Width; ContentHeight indexes these
    // counts alongside the records.
    for (const TDetalsListRec &r : Detals) m.detalLines.push_back(int(WrapLine(DetalLine(r), Width).size()));
    for (const TBorderTotalRec &r : Totals)
        m.totalLines.push_back(int(WrapLine(TotalLine(r, BorderCodes), Width).size()));
    return m;
}

TrpDetalsListView::Metrics TrpDetalsListView::measureHeights() const
{
    TrpCanvas &c = rpMeasuringCanvas();
    const TrpCanvasFont keep = c.Font;
    c.SetFont(ListFont, 1.0);
    // A zero font height becomes -1 here, and likewise in WrapLine, WrapIndent and DrawList on
    // non-printer canvases, so measuring and drawing use the same font.
    if (c.Font.Height == 0) c.Font.Height = -1;
    Metrics m;
    m.line = std::max(1, c.TextHeight(QStringLiteral("A")));
    // The sketch row uses the font at 80%, as in DrawBorderBox; for example -13*0.8 = -10.4
    // truncates to -10, and min keeps the height at -1 or below.
    c.Font.Height = std::min(-1, int(std::trunc(c.Font.Height * 0.8)));
    m.sketch = std::max(1, c.TextHeight(QStringLiteral("A")));
    c.Font = keep;
    return m;
}

QStringList TrpDetalsListView::WrapLine(const QString &line, int width) const
{
    // A view without a width (not laid out) has nothing to wrap to.
    if (width <= 0) return {line};
    TrpCanvas &c = rpMeasuringCanvas();
    const TrpCanvasFont keep = c.Font;
    c.SetFont(ListFont, 1.0);
    if (c.Font.Height == 0) c.Font.Height = -1;
    // The first line loses the slack; continuation lines also lose two spaces' width because
    // DrawList indents them by WrapIndent.
    const int first = width - kTextSlack;
    const int rest = first - c.TextWidth(QStringLiteral("  "));
    QStringList out = kv::WrapListLine(line, first, rest, [&c](const QString &s) { return c.TextWidth(s); });
    c.Font = keep;
    return out;
}

int TrpDetalsListView::WrapIndent() const
{
    TrpCanvas &c = rpMeasuringCanvas();
    const TrpCanvasFont keep = c.Font;
    c.SetFont(ListFont, 1.0);
    if (c.Font.Height == 0) c.Font.Height = -1;
    const int indent = c.TextWidth(QStringLiteral("  "));
    c.Font = keep;
    return indent;
}

int TrpDetalsListView::ContentHeight(size_t detals, size_t totals, const Metrics &m) const
{
    detals = std::min(detals, Detals.size());
    totals = std::min(totals, Totals.size());
    // A missing or zero line count counts as one line.
    auto lines = [](const std::vector<int> &of, size_t i) { return i < of.size() ? std::max(1, of[i]) : 1; };
    int h = 0;
    if (detals > 0) {
        h += int(m.line * 1.3);
        for (size_t i = 0; i < detals; ++i) {
            h += m.line * lines(m.detalLines, i);
            if (ShowBorder && Detals[i].HasBorder()) h += 2 + 2 * m.sketch + 2;
        }
    }
    if (totals > 0) {
        // Totals start half a line below the parts, then take a heading of 1.3 lines.
        h += m.line / 2 + int(m.line * 1.3);
        for (size_t i = 0; i < totals; ++i) h += m.line * lines(m.totalLines, i);
    }
    // Below the last line half of one: at some zooms a line of text stands a
    // little taller than its place, and what follows the list keeps apart.
    if (h > 0) h += m.line / 2;
    return h;
}

int TrpDetalsListView::CalcHeight()
{
    // Mode 1 tells Print the view was measured; BeforePrint and the print script may hide the
    // view, and a hidden view measures 0.
    LayoutMode = 1;
    ApplyBandAlign(nullptr);
    TrpReportLink &r = rpReport();
    ExpandedMemo = Memo;
    r.BeforePrint(ExpandedMemo, this);
    if (!PrintScript.isEmpty()) r.RunScript(PrintScript, this);
    if (!Visible) return 0;
    return ContentHeight(Detals.size(), Totals.size(), MeasureLines());
}

int TrpDetalsListView::MinHeight()
{
    const Metrics m = MeasureLines();
    // The smallest piece is the heading plus the first part, or, with no parts, the heading plus
    // the first total; with both lists empty ContentHeight clamps to nothing and returns 0.
    return Detals.empty() ? ContentHeight(0, 1, m) : ContentHeight(1, 0, m);
}

void TrpDetalsListView::Print(QIODevice &stream)
{
    // Mode 0 means the view was not measured, so it prints as a plain view.
    if (LayoutMode == 0) {
        TrpView::Print(stream);
        return;
    }
    ApplyBandAlign(nullptr);
    m_remain = 0;
    m_ended = false;
    if (!Visible) {   // hidden by a script when it was measured
        LayoutMode = 0;
        return;
    }
    std::vector<TDetalsListRec> restDetals;
    std::vector<TBorderTotalRec> restTotals;
    if (LayoutMode == 2) {
        const Metrics m = MeasureLines();
        size_t nd = 0, nt = 0;
        while (nd < Detals.size() && ContentHeight(nd + 1, 0, m) <= Height) ++nd;
        if (nd == Detals.size())
            while (nt < Totals.size() && ContentHeight(nd, nt + 1, m) <= Height) ++nt;
        // Each piece takes a line at least, so a page too low for one still ends the list.
        if (nd == 0 && nt == 0) (Detals.empty() ? nt : nd) = 1;
        const int used = ContentHeight(nd, nt, m);
        // The next piece repeats its heading and has a bottom of its own.
        int heading = m.line / 2;
        if (nd < Detals.size()) heading += int(m.line * 1.3);
        else if (nt > 0 && nt < Totals.size()) heading += m.line / 2 + int(m.line * 1.3);
        m_remain = std::max(0, Height - used) + heading;
        m_ended = nd >= Detals.size() && nt >= Totals.size();
        // Records past the cut are kept aside, and the lists are trimmed to the piece being
        // written.
        restDetals.assign(Detals.begin() + qsizetype(std::min(nd, Detals.size())), Detals.end());
        restTotals.assign(Totals.begin() + qsizetype(std::min(nt, Totals.size())), Totals.end());
        Detals.resize(std::min(nd, Detals.size()));
        Totals.resize(std::min(nt, Totals.size()));
    }
    const bool wasPrepared = InPreparedPage;
    // InPreparedPage is set only around WriteObject and is restored on both paths; a failure also
    // drops LayoutMode to 0.
    InPreparedPage = true;
    try {
        WriteObject(stream);   // empties both lists
    } catch (...) {
        InPreparedPage = wasPrepared;
        LayoutMode = 0;
        throw;
    }
    InPreparedPage = wasPrepared;
    // In mode 2 the leftovers become the lists for the next piece and the mode stays 2; otherwise
    // the view leaves layout mode.
    if (LayoutMode == 2) {
        Detals = std::move(restDetals);
        Totals = std::move(restTotals);
    } else {
        LayoutMode = 0;
    }
}

void TrpDetalsListView::DrawList(int x, int y, int bottom, int right)
{
    TrpCanvas &c = *CurCanvas;
    // Lines stand at their places in page units, scaled: the list takes the
    // height it was measured for at every zoom, on paper and in an export.
    const Metrics m = measureHeights();
    const double scale = DrawScaleY;
    // at maps a page-unit offset from the top of the list to a device y.
    auto at = [&](int units) { return y + rpRound(units * scale); };
    // The font is scaled by the zoom on screen and drawn unscaled when printing.
    c.SetFont(ListFont, IsPrinting() ? 1.0 : DrawScaleY);
    if (!c.IsPrinter() && c.Font.Height == 0) c.Font.Height = -1;
    if (c.Font.Color == clNone) c.Font.Color = clBlack;
    c.Brush.Style = bsClear;
    c.BkMode = bkTransparent;
    const int boxW = right - x;
    auto text = [&](int ty, const QString &s, int indent = 0) {
        // Lines that start at or below bottom are skipped; on export, ExportText gets the line's
        // rectangle down to bottom.
        if (ty >= bottom) return;
        const int tx = x + indent;
        if (m_exporting) rpReport().ExportText(TrpRect{tx, ty, x + boxW, bottom}, tx + 1, ty, this, 0, s);
        else drawText(c, tx, ty, boxW - indent, bottom - ty, s, 0);
    };
    int u = 0;
    // Lines wrap where they were measured, at the width in page units.
    const int units = SavedBounds.Width;
    // The continuation indent is measured unscaled, like the wrap widths, then scaled to device
    // units.
    const int indent = rpRound(WrapIndent() * DrawScaleX);
    auto wrapped = [&](const QString &line) {
        const QStringList pieces = WrapLine(line, units);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            text(at(u), pieces[i], i ? indent : 0);
            u += m.line;
        }
    };
    if (!Detals.empty()) {
        text(at(u), kv::Msg<65091>().trimmed());
        u += int(m.line * 1.3);
        for (const TDetalsListRec &r : Detals) {
            // Once the next line would start past bottom, no further parts are drawn.
            if (at(u) >= bottom) break;
            wrapped(DetalLine(r));
            if (ShowBorder && r.HasBorder()) {
                u += 2;
                int by = at(u);
                // The sketch unit is the scaled sketch height, at least 1 device unit.
                DrawBorderBox(x, by, r, std::max(1, rpRound(m.sketch * scale)));
                u += 2 * m.sketch + 2;
            }
        }
    }
    if (!Totals.empty() && at(u) < bottom) {
        u += m.line / 2;
        text(at(u), QStringLiteral("Список кромок:"));
        u += int(m.line * 1.3);
        for (const TBorderTotalRec &r : Totals) {
            if (at(u) >= bottom) break;
            wrapped(TotalLine(r, BorderCodes));
        }
    }
}

void TrpDetalsListView::DrawBorderBox(int x, int &y, const TDetalsListRec &rec, int s)
{
    TrpCanvas &c = *CurCanvas;
    const TrpCanvasFont keep = c.Font;
    // Edge pens are three zoomed units wide (at least 1), and code labels use the font at 80%.
    const int pw = std::max(1, int(std::trunc(DrawScaleY * 3)));
    if (c.Font.Height != 0) c.Font.Height = std::min(-1, int(std::trunc(c.Font.Height * 0.8)));
    else c.Font.Size = std::max(1, int(std::trunc(c.Font.Size * 0.8)));
    c.Brush.Style = bsClear;
    c.Pen.Style = psSolid;
    // The sketch box is 3s wide and 2s tall, so s=13 gives 39 by 26.
    const int x2 = x + 3 * s, y2 = y + 2 * s;
    struct Side { qint32 code, color; };
    const Side sides[] = {{rec.LeftCode, rec.LeftColor}, {rec.RightCode, rec.RightColor}, {rec.TopCode, rec.TopColor},
                          {rec.BottomCode, rec.BottomColor}};
    // midY centres a label row of height s in the 2s box: y + s/2.
    const int midY = y + (y2 - y - s) / 2;
    for (int i = 0; i < 4; ++i) {
        const Side &side = sides[i];
        // A code below 1 draws a thin black side; otherwise the side gets its colour (black when
        // none) and the thick pen, plus a code label on the left, right, top or bottom edge when
        // codes are shown and not exporting.
        if (side.code < 1) {
            c.Pen.Color = clBlack;
            c.Pen.Width = 1;
        } else {
            c.Pen.Color = side.color == clNone ? clBlack : side.color;
            c.Pen.Width = pw;
            if (BorderCodes && !m_exporting) {
                const QString code = QString::number(side.code);
                switch (i) {
                case 0: drawText(c, x + 1, midY, x2 - x, s, code, 0); break;
                case 1: drawText(c, x, midY, x2 - x - 1, s, code, 1); break;
                case 2: drawText(c, x, y, x2 - x, s, code, 2); break;
                default: drawText(c, x, y2 - s, x2 - x, s, code, 2); break;
                }
            }
        }
        switch (i) {
        case 0: c.Line(x, y, x, y2); break;
        case 1: c.Line(x2, y, x2, y2); break;
        case 2: c.Line(x, y, x2, y); break;
        default: c.Line(x, y2, x2, y2); break;
        }
    }
    c.Font = keep;
    // y is moved to the bottom of the box for the caller.
    y = y2;
}
