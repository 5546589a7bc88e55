/*
 * Prints cutting maps. It reads and writes the map page options and the styles for parts,
 * off-cuts, lost off-cuts and cuts, and turns the stored fonts, brushes and pens into report
 * types. TMapsPrinter holds a document and its lookups, and Attach binds it to a report and a
 * dataset. The dataset callbacks call First, Next and Eof; GetValue answers DETALSLIST and
 * MAPPARAMS for PrintTab; BeforePrint fills the map and parts list views as each is printed. The
 * caller sets Options, Styles and the tab range before printing, and SetVariables passes counts
 * derived from Options to the script engine.
 */
#include "print/flows/mapprint.h"

#include "data/messages.h"
#include "platform/error.h"
#include "platform/text.h"
#include "print/objects/detalslistview.h"
#include "print/objects/rskmapview.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/model/memo.h"
#include "report/script/scriptengine.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

const QString crlf = QStringLiteral("\r\n");

// A kind's keys are its prefix plus a field name, e.g. "Detal" gives DetalDraw, DetalFont and
// DetalTitle; the booleans default to true.
void readKind(const TIniFile &ini, const QString &kind, MapKindStyle &k)
{
    const QString &sec = kPrnSetupAdv;
    k.Draw = ini.ReadBool(sec, kind + QStringLiteral("Draw"), true);
    ReadFontFromIni(ini, sec, kind + QStringLiteral("Font"), k.Font);
    ReadBrushFromIni(ini, sec, kind + QStringLiteral("Brush"), k.Brush);
    ReadPenFromIni(ini, sec, kind + QStringLiteral("Pen"), k.Pen);
    k.Title = ini.ReadBool(sec, kind + QStringLiteral("Title"), true);
    k.Dim = ini.ReadBool(sec, kind + QStringLiteral("Dim"), true);
    k.TruncText = ini.ReadBool(sec, kind + QStringLiteral("TruncText"), true);
}

void writeKind(TIniFile &ini, const QString &kind, const MapKindStyle &k)
{
    const QString &sec = kPrnSetupAdv;
    ini.WriteBool(sec, kind + QStringLiteral("Draw"), k.Draw);
    WriteFontToIni(ini, sec, kind + QStringLiteral("Font"), k.Font);
    WriteBrushToIni(ini, sec, kind + QStringLiteral("Brush"), k.Brush);
    // The pen is always written with width 1, whatever width it held.
    IniPen pen = k.Pen;
    pen.width = 1;
    WritePenToIni(ini, sec, kind + QStringLiteral("Pen"), pen);
    ini.WriteBool(sec, kind + QStringLiteral("Title"), k.Title);
    ini.WriteBool(sec, kind + QStringLiteral("Dim"), k.Dim);
    ini.WriteBool(sec, kind + QStringLiteral("TruncText"), k.TruncText);
}

// Out-of-range styles are clamped, e.g. a style of 99 becomes kvBrushStyleCount - 1, so the value
// fits the report's style range.
TkvrpBrush toBrush(const IniBrush &b)
{
    return {qint32(b.color), quint8(std::clamp(b.style, 0, kvBrushStyleCount - 1))};
}

// Width is clamped to 1..255, so it fits quint8 and is never zero.
TkvrpPen toPen(const IniPen &p)
{
    return {qint32(p.color), quint8(std::clamp(p.style, 0, kvPenStyleCount - 1)), quint8(std::clamp(p.width, 1, 255))};
}

// The area is divided by 1000000 before formatting, e.g. 2500000 shows as 2.5, followed by its
// percentage of the sheet area.
QString percentLine(const QString &title, double area, double sheet)
{
    return title + FormatSquare(area / 1000000.0) + Msg<65132>() + QStringLiteral(" (")
           + FormatPercent(Percent(area, sheet)) + QStringLiteral("%)");
}

// Every line ends with CRLF, the last one included.
QString withCrlf(const QStringList &lines)
{
    QString out;
    for (const QString &l : lines) out += l + crlf;
    return out;
}

} // namespace

// ---------------------------------------------------------------- settings

int MapPrintOptions::MapsPerPage() const
{
    // Position 0 gives one map per page and 1 gives two; any other value uses MapQuantity clamped
    // to 1..5, e.g. 8 gives 5.
    if (Position == 0) return 1;
    if (Position == 1) return 2;
    return std::clamp(MapQuantity, 1, 5);
}

int MapPrintOptions::ParamsLines() const
{
    // Two fixed lines plus one per enabled statistic; with all five on the result is 7.
    return 2 + int(MillStat) + int(TotalWStat) + int(UsefulWStat) + int(UselessWStat) + int(DetalStat);
}

MapPrintOptions ReadMapPrintOptions(const TIniFile &ini)
{
    const QString &sec = kSheetPageParams;
    MapPrintOptions o;
    o.Position = ini.ReadInteger(sec, QStringLiteral("Position"), 0);
    o.MapQuantity = ini.ReadInteger(sec, QStringLiteral("MapQuantity"), 0);
    o.MillStat = ini.ReadBool(sec, QStringLiteral("MillStat"), true);
    o.TotalWStat = ini.ReadBool(sec, QStringLiteral("TotalWStat"), true);
    o.UsefulWStat = ini.ReadBool(sec, QStringLiteral("UsefulWStat"), true);
    o.UselessWStat = ini.ReadBool(sec, QStringLiteral("UselessWStat"), true);
    o.DetalStat = ini.ReadBool(sec, QStringLiteral("DetalStat"), true);
    o.DetalsList = ini.ReadBool(sec, QStringLiteral("DetalsList"), true);
    o.ShowBorder = ini.ReadBool(sec, QStringLiteral("ShowBorder"), true);
    o.BorderCodes = ini.ReadBool(sec, QStringLiteral("BorderCodes"), true);
    o.BorderStat = ini.ReadBool(sec, QStringLiteral("BorderStat"), true);
    o.BorderBlack = ini.ReadBool(sec, QStringLiteral("BorderBlack"), false);
    ReadFontFromIni(ini, sec, QStringLiteral("MapFont"), o.MapFont);
    return o;
}

void WriteMapPrintOptions(TIniFile &ini, const MapPrintOptions &o)
{
    ini.Update([&] {
        const QString &sec = kSheetPageParams;
        ini.WriteInteger(sec, QStringLiteral("Position"), o.Position);
        ini.WriteInteger(sec, QStringLiteral("MapQuantity"), o.MapQuantity);
        ini.WriteBool(sec, QStringLiteral("MillStat"), o.MillStat);
        ini.WriteBool(sec, QStringLiteral("TotalWStat"), o.TotalWStat);
        ini.WriteBool(sec, QStringLiteral("UsefulWStat"), o.UsefulWStat);
        ini.WriteBool(sec, QStringLiteral("UselessWStat"), o.UselessWStat);
        ini.WriteBool(sec, QStringLiteral("DetalStat"), o.DetalStat);
        ini.WriteBool(sec, QStringLiteral("DetalsList"), o.DetalsList);
        ini.WriteBool(sec, QStringLiteral("ShowBorder"), o.ShowBorder);
        ini.WriteBool(sec, QStringLiteral("BorderCodes"), o.BorderCodes);
        ini.WriteBool(sec, QStringLiteral("BorderStat"), o.BorderStat);
        ini.WriteBool(sec, QStringLiteral("BorderBlack"), o.BorderBlack);
        WriteFontToIni(ini, sec, QStringLiteral("MapFont"), o.MapFont);
    });
}

MapPrintStyles ReadPrintStyles(const TIniFile &ini)
{
    MapPrintStyles s;
    s.CurrentPage = ini.ReadInteger(kPrnSetupAdv, QStringLiteral("CurrentPage"), 0);
    // A stored page outside 0..3 falls back to 0.
    if (s.CurrentPage < 0 || s.CurrentPage > 3) s.CurrentPage = 0;
    readKind(ini, QStringLiteral("Detal"), s.Detal);
    s.MillDraw = ini.ReadBool(kPrnSetupAdv, QStringLiteral("MillDraw"), true);
    ReadPenFromIni(ini, kPrnSetupAdv, QStringLiteral("MillPen"), s.MillPen);
    readKind(ini, QStringLiteral("Scrap"), s.Scrap);
    readKind(ini, QStringLiteral("LostScrap"), s.LostScrap);
    return s;
}

void WritePrintStyles(TIniFile &ini, const MapPrintStyles &s)
{
    ini.Update([&] {
        ini.WriteInteger(kPrnSetupAdv, QStringLiteral("CurrentPage"), s.CurrentPage);
        writeKind(ini, QStringLiteral("Detal"), s.Detal);
        ini.WriteBool(kPrnSetupAdv, QStringLiteral("MillDraw"), s.MillDraw);
        WritePenToIni(ini, kPrnSetupAdv, QStringLiteral("MillPen"), s.MillPen);
        writeKind(ini, QStringLiteral("Scrap"), s.Scrap);
        writeKind(ini, QStringLiteral("LostScrap"), s.LostScrap);
    });
}

TrpFont ToReportFont(const IniFont &f)
{
    TrpFont out;
    out.name = f.name;
    out.size = f.size;
    out.color = f.color;
    // Charset is clamped to 0..255.
    out.charset = std::clamp(f.charset, 0, 255);
    out.style = (f.bold ? TrpFont::Bold : 0) | (f.italic ? TrpFont::Italic : 0) |
                (f.underline ? TrpFont::Underline : 0) | (f.strikeOut ? TrpFont::StrikeOut : 0);
    return out;
}

StatLookups MapPrintLookups::Stats() const
{
    StatLookups l;
    l.materialName = materialName;
    l.borderName = borderName;
    l.borderAllowance = borderPripusk;
    l.borderKnown = isBorderCode;
    return l;
}

// ---------------------------------------------------------------- one print

TMapsPrinter::TMapsPrinter(const MapDocument &doc, MapPrintLookups lookups) : m_doc(doc), m_lookups(std::move(lookups))
{
    // The print range defaults to the first through the last visible tab.
    PrintFirstTab = FirstVisibleTab();
    PrintLastTab = LastVisibleTab();
}

const MapTab *TMapsPrinter::tab(int i) const
{
    // Returns null for any index outside the document, so every caller checks the result.
    if (i < 0 || i >= int(m_doc.Tabs.size())) return nullptr;
    return &m_doc.Tabs[size_t(i)];
}

int TMapsPrinter::FirstVisibleTab() const
{
    for (int i = 0; i < int(m_doc.Tabs.size()); ++i)
        if (m_doc.Tabs[size_t(i)].Visible) return i;
    // Without a visible tab this returns 0 while LastVisibleTab returns size - 1; an empty
    // document thus gives the range 0..-1, which holds nothing.
    return 0;
}

int TMapsPrinter::LastVisibleTab() const
{
    for (int i = int(m_doc.Tabs.size()) - 1; i >= 0; --i)
        if (m_doc.Tabs[size_t(i)].Visible) return i;
    return int(m_doc.Tabs.size()) - 1;
}

bool TMapsPrinter::RangeHasVisibleTab() const
{
    // A negative start is raised to 0; indexes past the document give null from tab() and are
    // skipped.
    for (int i = std::max(0, PrintFirstTab); i <= PrintLastTab; ++i)
        if (const MapTab *t = tab(i); t && t->Visible) return true;
    return false;
}

QString TMapsPrinter::DetalsListText(int i) const
{
    const MapTab *t = tab(i);
    if (!t) return QString();
    // A header and a blank line, then one line per part group with its name, width x height and
    // count.
    QStringList lines{Msg<65091>(), QString()};
    for (const SheetPartGroup &d : GetSheetDetals(*t))
        lines << QStringLiteral("%1   %2x%3   %4")
                         .arg(d.name, QString::number(d.width), QString::number(d.height), QString::number(d.count))
                     + Msg<65128>();
    return withCrlf(lines);
}

QString TMapsPrinter::MapParamsText(int i) const
{
    const MapTab *t = tab(i);
    if (!t) return QString();
    const QString material = m_lookups.materialName ? m_lookups.materialName(t->MaterialCode) : QString();
    QString first = QStringLiteral("<%1>  %2 x %3 (%4)")
                        .arg(t->Caption, QString::number(t->RealWidth), QString::number(t->RealHeight), material);
    // Quantity is appended only when it is above 1.
    if (t->Quantity > 1) first = first + QLatin1Char(' ') + QString::number(t->Quantity) + Msg<65128>();
    QStringList lines{first};
    // Sheet area is the base for every percentage line below.
    const double sheet = double(t->SheetArea());
    if (Options.MillStat)
        lines << Msg<65118>() + QString::number(t->MillLinesCount) + QStringLiteral(" (") + Msg<65117>()
                     + FormatLength(t->MillLinesLength / 1000.0) + Msg<65130>() + QLatin1Char(')');
    if (Options.TotalWStat) lines << percentLine(Msg<65119>(), t->TotalSquare, sheet);
    if (Options.UsefulWStat) lines << percentLine(Msg<65089>(), t->ScrapSquare, sheet);
    if (Options.UselessWStat) lines << percentLine(Msg<65088>(), t->LostSquare, sheet);
    if (Options.DetalStat) lines << percentLine(Msg<65090>(), t->DetalsSquare, sheet);
    if (!t->Remark.isEmpty()) lines << t->Remark;
    return withCrlf(lines);
}

bool TMapsPrinter::GetValue(const QString &name, TrpValue &value) const
{
    // Names are compared in upper case, so matching ignores case.
    const QString n = upperCase(name);
    if (n == QLatin1String("DETALSLIST")) value = TrpValue(DetalsListText(PrintTab));
    else if (n == QLatin1String("MAPPARAMS")) value = TrpValue(MapParamsText(PrintTab));
    else return false;
    return true;
}

void TMapsPrinter::SetVariables() const
{
    TrpVariables &v = rpEngine().Variables();
    v.SetValue(QStringLiteral("MAPPARAMSLINES"), TrpValue(Options.ParamsLines()));
    v.SetValue(QStringLiteral("PRNDETALSLIST"), TrpValue(Options.DetalsList));
    v.SetValue(QStringLiteral("MAPSPERPAGE"), TrpValue(Options.MapsPerPage()));
}

void TMapsPrinter::FillMap(TrpRskMapView &view, int i, double mapW, double mapH) const
{
    // One map's items never reach the next, whatever happened before.
    view.ClearItems();
    const MapTab *t = tab(i);
    if (!t || t->RealWidth <= 0 || t->RealHeight <= 0) return;
    // One scale for both axes fits the sheet into the room less 9. Example: a room of 309 x 209
    // and a sheet of 3000 x 1000 give sx 0.1 and sy 0.2, so s is 0.1 and the view is 300 x 100.
    const double sx = (mapW - 9) / t->RealWidth, sy = (mapH - 9) / t->RealHeight;
    const double s = sy < sx ? sy : sx;
    view.MapScale = s;
    view.DetalFont = ToReportFont(Styles.Detal.Font);
    view.ScrapFont = ToReportFont(Styles.Scrap.Font);
    view.LostScrapFont = ToReportFont(Styles.LostScrap.Font);
    view.DetalBrush = toBrush(Styles.Detal.Brush);
    view.ScrapBrush = toBrush(Styles.Scrap.Brush);
    view.LostScrapBrush = toBrush(Styles.LostScrap.Brush);
    view.DetalPen = toPen(Styles.Detal.Pen);
    view.ScrapPen = toPen(Styles.Scrap.Pen);
    view.LostScrapPen = toPen(Styles.LostScrap.Pen);
    view.MillPen = toPen(Styles.MillPen);
    view.Width = int(std::trunc(t->RealWidth * s));
    view.Height = int(std::trunc(t->RealHeight * s));

    // Returns the new item; the title, size and cut-text flags are copied only when a style is
    // given, so cut lines keep the item's own values.
    auto add = [&view](quint8 kind, int x, int y, int w, int h, const QString &text, const MapKindStyle *k) {
        TkvrpCommonData &d = view.AddItem(kind);
        d.X = x, d.Y = y, d.Width = w, d.Height = h;
        d.Text = text;
        if (k) {
            d.ShowTitle = k->Title;
            d.ShowDim = k->Dim;
            d.TruncText = k->TruncText;
        }
        return &d;
    };
    if (Styles.Detal.Draw)
        for (const MapPart &p : t->Parts)
            add(1, p.RealLeft, p.RealTop, p.RealWidth, p.RealHeight, p.Title, &Styles.Detal);
    for (const MapScrap &sc : t->Scraps) {
        // Lost off-cuts use the LostScrap style and the rest use Scrap; each kind is skipped when
        // its Draw is off.
        const bool lost = sc.ScrapType == stLostScrap;
        if (lost ? !Styles.LostScrap.Draw : !Styles.Scrap.Draw) continue;
        // The item added as kind 2 is handled as TkvrpScrapData so IsLost can be set on it.
        auto *d = static_cast<TkvrpScrapData *>(add(2, sc.RealLeft, sc.RealTop, sc.RealWidth, sc.RealHeight, sc.Text,
                                                    lost ? &Styles.LostScrap : &Styles.Scrap));
        d->IsLost = lost;
    }
    // Cuts along the middle of the kerf, over parts and off-cuts.
    if (Styles.MillDraw)
        for (const MapCut &c : t->Cuts) {
            // A cut with MillOrient set becomes a zero-height line at mid height, otherwise a
            // zero-width line at mid width; e.g. top 100 and height 4 put the line at y 102.
            if (c.MillOrient) add(3, c.RealLeft, c.RealTop + c.RealHeight / 2, c.RealWidth, 0, QString(), nullptr);
            else add(3, c.RealLeft + c.RealWidth / 2, c.RealTop, 0, c.RealHeight, QString(), nullptr);
        }
}

void TMapsPrinter::FillDetalsList(TrpDetalsListView &view, int i) const
{
    // Both lists are cleared first, so a missing tab leaves the view empty.
    view.Detals.clear();
    view.Totals.clear();
    const MapTab *t = tab(i);
    if (!t) return;
    view.ShowBorder = Options.ShowBorder;
    view.BorderCodes = Options.BorderCodes;
    view.BorderStat = Options.BorderStat;
    view.ListFont = ToReportFont(Options.MapFont);
    const std::vector<SheetPartGroup> detals = GetSheetDetals(*t);
    auto color = [this](int code) -> qint32 {
        // BorderBlack forces colour 0 for every edge, and so does a missing borderColor lookup.
        if (Options.BorderBlack) return 0;
        return m_lookups.borderColor ? m_lookups.borderColor(code, 0) : 0;
    };
    for (const SheetPartGroup &d : detals) {
        TDetalsListRec r;
        r.Name = d.name.left(kListNameChars);
        r.Width = d.width;
        r.Height = d.height;
        // Counts above INT32_MAX are capped so they fit the record's qint32.
        r.Count = qint32(std::min<int64_t>(d.count, INT32_MAX));
        r.LeftCode = d.left;
        r.TopCode = d.top;
        r.RightCode = d.right;
        r.BottomCode = d.bottom;
        r.LeftColor = color(r.LeftCode);
        r.RightColor = color(r.RightCode);
        r.TopColor = color(r.TopCode);
        r.BottomColor = color(r.BottomCode);
        view.Detals.push_back(r);
    }
    // Border totals are added only when BorderStat is on.
    if (!Options.BorderStat) return;
    const StatLookups stats = m_lookups.Stats();
    const BorderTotals totals = SumBordersLength(detals, stats);
    for (const auto &[code, length] : totals.lines()) {
        // Edges with code 0 are left out of the totals.
        if (code == 0) continue;
        view.Totals.push_back({stats.BorderName(code).left(kListNameChars),
                               qint32(std::min<qint64>(length, INT32_MAX)), code});
    }
}

// Reads MAP_W and MAP_H from the engine variables, falling back to the report dictionary. Each
// must be a finite number at least 10, since FillMap subtracts 9 and needs at least 1 left; e.g.
// 10 passes and 9.5 fails.
bool ReadMapRoom(TrpReport &report, double &mapW, double &mapH)
{
    auto value = [&report](const QString &name, double &out) {
        TrpValue v = rpEngine().Variables().GetValue(name);
        if (v.isNull() && report.Dictionary().HasVariable(name)) v = report.Dictionary().VariableValue(name);
        if (v.isNull() || v.isEmpty()) return false;
        try {
            out = v.toFloat();
        } catch (const Error &) {
            return false;
        }
        return std::isfinite(out) && out - 9 >= 1;
    };
    // MAP_H is not read when MAP_W fails.
    return value(QStringLiteral("MAP_W"), mapW) && value(QStringLiteral("MAP_H"), mapH);
}

void TMapsPrinter::BeforePrint(TrpReport &report, TrpView *view)
{
    if (!view) return;
    // Every memo in the template gets the map font.
    if (auto *memo = dynamic_cast<TrpMemoView *>(view)) {
        memo->SetFont(ToReportFont(Options.MapFont));
        return;
    }
    // Only a map view named "Map" is filled. Without a usable room its items are cleared and the
    // build gets an error naming the template file.
    if (auto *map = dynamic_cast<TrpRskMapView *>(view); map && view->Name == QLatin1String("Map")) {
        double w = 0, h = 0;
        if (!ReadMapRoom(report, w, h)) {
            map->ClearItems();
            report.BuildError(QStringLiteral("В шаблоне отчета \"%1\" не заданы размеры карты раскроя "
                                             "(переменные MAP_W и MAP_H).")
                                  .arg(report.FileName));
            return;
        }
        FillMap(*map, PrintTab, w, h);
        return;
    }
    // With DetalsList off, the list view prints empty.
    if (auto *list = dynamic_cast<TrpDetalsListView *>(view); list && view->Name == QLatin1String("mmDetalsList")) {
        if (Options.DetalsList) FillDetalsList(*list, PrintTab);
        else {
            list->Detals.clear();
            list->Totals.clear();
        }
    }
}

void TMapsPrinter::Attach(TrpReport &report, TrpDataset &source)
{
    // The handlers capture this and report by reference, so the printer and the report must both
    // outlive the report's use of them.
    report.OnGetValue = [this](const QString &name, TrpValue &value) { return GetValue(name, value); };
    report.OnBeforePrint = [this, &report](QStringList &, TrpView *view) { BeforePrint(report, view); };
    // Bound but without work, as the template's user functions get no value here.
    report.OnBeginBand = [](TrpBand *) {};
    report.OnUserFunction = [](const QString &, const QString &, const QString &, const QString &, TrpValue &) {
        return false;
    };
    source.OnFirst = [this](TrpDataset &) { First(); };
    source.OnNext = [this](TrpDataset &) { Next(); };
    source.OnCheckEOF = [this](TrpDataset &, bool &eof) { eof = Eof(); };
}

} // namespace kv
