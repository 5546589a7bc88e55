/*
 * Turns the cutting engine's sheet layouts into a map document and keeps it consistent as display
 * settings change. BuildSheetTab converts one layout into a tab of parts, off-cuts and cut bands
 * in real millimetres, offset by half the kerf. colorizeTab (through ColorizeMaps, RecolourMaps or
 * ColorizeTab) sets colours, sorts off-cuts into usable scrap and waste, and fills the tab's area
 * figures. Within this file only colorizeTab and SetScrapUsable set those figures; Totals and
 * StatusTexts read them. MapDocument's setters change the shared Display, and ShowMaterial and
 * SetMillLinesMode re-derive which tabs and cut lines are visible.
 */
#include "data/maps/mapdoc.h"

#include "data/matoptions.h"
#include "data/messages.h"
#include "engine/driver.h"
#include "engine/model.h"
#include "engine/raskroy.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Converts square millimetres to the square metres FormatSquare shows: 2,500,000 mm² gives 2.5.
QString Sq(double mm2) { return FormatSquare(mm2 / 1000000.0); }

// Builds the label, the area in square metres, the unit text, then the share of `whole` in
// parentheses; a zero or negative whole shows 0 % through Percent.
QString AreaWithPercent(const QString &label, double area, double whole)
{
    return label + Sq(area) + Msg<65132>() + QStringLiteral(" (") + FormatPercent(Percent(area, whole))
           + QStringLiteral(" %)");
}

} // namespace

// Each of the six colours is read from its own settings key and passed through MapColor.
MapColors ReadMapColors(const TIniFile &settings)
{
    MapColors c;
    c.Scrap = MapColor(ReadKey(settings, key::ScrapColor));
    c.Lost = MapColor(ReadKey(settings, key::LostColor));
    c.Sheet = MapColor(ReadKey(settings, key::SheetColor));
    c.Mill = MapColor(ReadKey(settings, key::MillColor));
    c.Detal = MapColor(ReadKey(settings, key::DetalColor));
    c.Border = MapColor(ReadKey(settings, key::BorderColor));
    return c;
}

IniFont MapDisplay::DefaultMapFont()
{
    IniFont f;
    f.name = QString::fromLatin1(key::FontName.def);
    f.size = key::FontSize.def;
    f.color = key::FontColor.def;
    f.charset = key::FontCharSet.def;
    return f;
}

// Keeps the font within what the settings can hold: size 0 becomes 1 and charset 300 becomes 255;
// name and colour are kept as given.
IniFont MapDisplay::HeldFont(IniFont f)
{
    f.size = std::clamp(f.size, 1, 255);
    f.charset = std::clamp(f.charset, 0, 255);
    return f;
}

// Mode 1 shows cut lines on every tab, mode 2 on the single tab MillShownTab picks, and mode 0 on
// none; any other value falls back to 0.
int NormalizeMillLinesMode(int mode) { return mode >= 0 && mode <= 2 ? mode : 0; }

// Every entry matching code, length and width gets the new remainder, duplicates included; no
// match changes nothing.
void TUsingSheets::SetQuantity(int32_t code, int32_t length, int32_t width, int32_t remaining)
{
    for (Entry &e : m_entries)
        if (e.Code == code && e.Length == length && e.Width == width)
            e.Remaining = remaining;
}

// Loads the limits through the engine's parameter block and copies the six scrap fields out of it.
TScrapLimits ScrapLimitsOf(const TIniFile &settings, int materialCode)
{
    engine::TRaskroyParams p;
    LoadScrapLimits(settings, materialCode, p);
    TScrapLimits l;
    l.Combined = p.ScrapLogicSumma;
    l.Length = p.ScrapMinLength;
    l.Width = p.ScrapMinWidth;
    l.Square = p.ScrapMinSquare;
    l.SquareWidth = p.ScrapSquareWidth;
    l.SquareHeight = p.ScrapSquareHeight;
    return l;
}

// The product is taken in 64 bits because 50000 × 50000 overflows int32. Combined limits need
// every test to hold; otherwise one is enough. With Length 100 and Width 50, an 80×300 piece is
// waste when not combined (80 < 100) but usable when combined (300 is not below 50).
bool IsWasteScrap(int32_t w, int32_t h, const TScrapLimits &l)
{
    const bool small = int64_t(w) * h < l.Square;
    if (l.Combined)
        return w < l.Length && h < l.Width && small && w < l.SquareWidth && h < l.SquareHeight;
    return w < l.Length || h < l.Width || (small && w < l.SquareWidth && h < l.SquareHeight);
}

// Only visible tabs count, each weighted by how many sheets it stands for; the cut count is summed
// in 64 bits.
MapTotals MapDocument::Totals() const
{
    MapTotals t;
    for (const MapTab &tab : Tabs) {
        if (!tab.Visible)
            continue;
        const double q = tab.Quantity;
        t.LostSquare += q * tab.LostSquare;
        t.ScrapSquare += q * tab.ScrapSquare;
        t.TotalSquare += q * tab.TotalSquare;
        t.DetalsSquare += q * tab.DetalsSquare;
        t.MillCount += int64_t(tab.MillLinesCount) * tab.Quantity;
        t.MillLength += q * tab.MillLinesLength;
        t.SheetArea += double(tab.SheetArea()) * q;
    }
    return t;
}

// Hidden tabs count too. Each axis falls back to the last sheet size on its own when no tab gives
// it a nonzero value.
void MapDocument::MaxSheetSize(int32_t &w, int32_t &h) const
{
    w = h = 0;
    for (const MapTab &t : Tabs) {
        w = std::max(w, t.RealWidth);
        h = std::max(h, t.RealHeight);
    }
    if (w == 0)
        w = LastSheetWidth;
    if (h == 0)
        h = LastSheetHeight;
}

// The run id is made once, with the first tab, and kept for later tabs. The tab takes the display
// switches in force now and is flagged visible only when the navigator shows all materials or this
// one.
MapTab &MapDocument::AddMapTab(const QString &caption, int32_t code, const engine::TSheetsList &map,
                               const engine::TDetalsList &parts, int32_t kerf, const QString &remark)
{
    Modified = true;
    if (RunId.isEmpty()) RunId = QUuid::createUuid().toString(QUuid::Id128);
    MapTab tab = BuildSheetTab(map, parts, kerf, remark, Display);
    tab.Caption = caption;
    tab.MaterialCode = code;
    // A tab of another material than the navigator shows stays hidden.
    tab.Visible = CurrentMaterial == kMapAllMaterials || CurrentMaterial == code;
    Tabs.push_back(std::move(tab));
    return Tabs.back();
}

// Applies to the parts of every tab, hidden ones too, so switching material later needs no update.
void MapDocument::SetShowBorders(bool on)
{
    Display.ShowBorders = on;
    for (MapTab &t : Tabs)
        for (MapPart &p : t.Parts)
            p.ShowBorder = on;
}

// Only usable off-cuts follow the switch; waste keeps its captions hidden.
void MapDocument::SetShowScrapsText(bool on)
{
    Display.ShowScrapsText = on;
    for (MapTab &t : Tabs)
        for (MapScrap &s : t.Scraps)
            if (s.ScrapType == stNormalScrap)
                s.ShowText = s.ShowDim = on;
}

void MapDocument::SetMillLinesMode(int mode)
{
    Display.MillLinesMode = NormalizeMillLinesMode(mode);
    ApplyMillLinesMode();
}

// Visibility is reset before the cut lines because, in mode 2, the tab that shows them depends on
// which tabs are visible.
void MapDocument::ShowMaterial(int32_t code)
{
    if (code == CurrentMaterial)
        return;
    CurrentMaterial = code;
    for (MapTab &t : Tabs)
        t.Visible = code == kMapAllMaterials || t.MaterialCode == code;
    ApplyMillLinesMode();
}

// Returns -1 outside mode 2 or with no tabs. With all materials shown it picks the last tab,
// otherwise the last visible one, and 0 when none is visible.
int MapDocument::MillShownTab() const
{
    if (NormalizeMillLinesMode(Display.MillLinesMode) != 2 || Tabs.empty())
        return -1;
    if (CurrentMaterial == kMapAllMaterials)
        return int(Tabs.size()) - 1;
    for (int i = int(Tabs.size()) - 1; i >= 0; --i)
        if (Tabs[size_t(i)].Visible)
            return i;
    return 0;
}

// An index out of range is ignored; `shown` is the index MillShownTab gave.
void MapDocument::ApplyMillLinesMode(int tab, int shown)
{
    if (tab < 0 || tab >= int(Tabs.size()))
        return;
    const int mode = NormalizeMillLinesMode(Display.MillLinesMode);
    for (MapCut &c : Tabs[size_t(tab)].Cuts)
        c.Visible = mode == 1 || (mode == 2 && tab == shown);
}

void MapDocument::ApplyMillLinesMode()
{
    const int shown = MillShownTab();
    for (size_t i = 0; i < Tabs.size(); ++i)
        ApplyMillLinesMode(int(i), shown);
}

// Both the stored name and the drawn text change. Indexes out of range are ignored and leave
// Modified untouched.
void MapDocument::RenameScrap(int tab, int scrap, const QString &name)
{
    if (tab < 0 || tab >= int(Tabs.size()))
        return;
    MapTab &t = Tabs[size_t(tab)];
    if (scrap < 0 || scrap >= int(t.Scraps.size()))
        return;
    MapScrap &s = t.Scraps[size_t(scrap)];
    s.ScrapName = name;
    s.Text = name;
    Modified = true;
}

// Moves the piece's area between the scrap and lost figures: turning a 500×400 piece to waste
// takes 200,000 mm² from ScrapSquare and adds it to LostSquare, leaving the total unchanged. A
// call that matches the current kind changes nothing.
void MapDocument::SetScrapUsable(int tab, int scrap, bool usable)
{
    if (tab < 0 || tab >= int(Tabs.size()))
        return;
    MapTab &t = Tabs[size_t(tab)];
    if (scrap < 0 || scrap >= int(t.Scraps.size()))
        return;
    MapScrap &s = t.Scraps[size_t(scrap)];
    const double a = double(s.Area());
    if (usable && s.ScrapType == stLostScrap) {
        s.ScrapType = stNormalScrap;
        s.Color = Display.Colors.Scrap;
        s.ShowDim = Display.ShowScrapsText;
        s.Text = s.ScrapName.isEmpty() ? Msg<65108>() : s.ScrapName;
        s.ShowText = s.ShowDim;
        t.LostSquare -= a;
        t.ScrapSquare += a;
    } else if (!usable && s.ScrapType == stNormalScrap) {
        s.ScrapType = stLostScrap;
        s.Color = Display.Colors.Lost;
        s.ShowText = s.ShowDim = false;
        t.ScrapSquare -= a;
        t.LostSquare += a;
    } else {
        return;
    }
    t.TotalSquare = t.ScrapSquare + t.LostSquare;
    Modified = true;
}

// Engine coordinates mark the kerf's edge, so every part and off-cut is moved by half the kerf:
// with kerf 4, a part at X 100 is drawn from 102. A placement whose part index is not found in
// `parts` is skipped.
MapTab BuildSheetTab(const engine::TSheetsList &map, const engine::TDetalsList &parts, int32_t kerf, const QString &remark,
                     const MapDisplay &display)
{
    const int32_t k = kerf, e = kerf / 2;
    MapTab t;
    t.RealWidth = map.SizeX;
    t.RealHeight = map.SizeY;
    t.IsScraps = map.IsScrap;
    t.SheetName = QString::fromStdString(map.Name);
    t.MillSize = k;
    t.Remark = remark;
    t.Color = display.Colors.Sheet;

    for (const engine::TDetalHandle &h : map.Detals) {
        const engine::TDetal *d = parts.Items(h.DetalIndex);
        if (!d)
            continue;
        MapPart p;
        p.RealLeft = e + h.X;
        p.RealTop = e + h.Y;
        p.Title = QString::fromStdString(d->Name);
        // A rotated part swaps length and width and turns its edges with it: left takes the top
        // edge, right the bottom, top the right, and bottom the left.
        if (!h.Rotated) {
            p.RealWidth = d->Length;
            p.RealHeight = d->Width;
            p.LeftBorder = d->LBorder;
            p.RightBorder = d->RBorder;
            p.TopBorder = d->TBorder;
            p.BottomBorder = d->BBorder;
        } else {
            p.RealWidth = d->Width;
            p.RealHeight = d->Length;
            p.LeftBorder = d->TBorder;
            p.RightBorder = d->BBorder;
            p.TopBorder = d->RBorder;
            p.BottomBorder = d->LBorder;
        }
        p.ShowTitle = display.ShowTitles;
        p.ShowDim = display.ShowDims;
        p.ShowBorder = display.ShowBorders;
        t.Parts.push_back(std::move(p));
    }
    // An off-cut loses one full kerf in each direction, so 304×204 with kerf 4 becomes 300×200.
    // One with nothing left after that is not drawn.
    for (const engine::TSheet &r : map.Sheets) {
        if (r.SizeX - k <= 0 || r.SizeY - k <= 0)
            continue;
        MapScrap s;
        s.RealLeft = e + r.X;
        s.RealTop = e + r.Y;
        s.RealWidth = r.SizeX - k;
        s.RealHeight = r.SizeY - k;
        t.Scraps.push_back(std::move(s));
    }
    // A cut is drawn as a band one kerf wide, centred on the line: a horizontal cut at Y 500 with
    // kerf 4 spans 498 to 502.
    for (const engine::TMillLine &m : map.Mills) {
        MapCut c;
        c.RealLeft = m.X;
        c.RealTop = m.Y;
        c.MillOrient = m.Horizontal;
        if (m.Horizontal) {
            c.RealWidth = m.Length;
            c.RealHeight = k;
            c.RealTop -= e;
        } else {
            c.RealHeight = m.Length;
            c.RealWidth = k;
            c.RealLeft -= e;
        }
        t.Cuts.push_back(c);
    }
    // The count and length come from the engine's layout, not from the Cuts just built.
    t.MillLinesCount = map.MillCount();
    t.MillLinesLength = double(map.MillLength());
    t.Quantity = map.Quantity;
    return t;
}

namespace {

// `limits` sorts every off-cut again by the material's limits; without them
// each keeps the kind it has (the user's switch, a map file's), and only its
// colour and captions follow the display.
void colorizeTab(MapTab &t, const MapDisplay &display, const TScrapLimits *limits, const MapEnvironment &env)
{
    const MapColors &c = display.Colors;
    t.Color = c.Sheet;
    for (MapCut &m : t.Cuts)
        m.Color = c.Mill;
    // A border colour comes from the environment's callback when one is set, with the part colour
    // passed as its fallback.
    auto border = [&](int32_t code) { return env.borderColor ? env.borderColor(code, c.Detal) : c.Detal; };
    double parts = 0, usable = 0;
    for (MapPart &p : t.Parts) {
        p.BrushColor = c.Detal;
        p.LeftBorderColor = border(p.LeftBorder);
        p.RightBorderColor = border(p.RightBorder);
        p.TopBorderColor = border(p.TopBorder);
        p.BottomBorderColor = border(p.BottomBorder);
        parts += double(p.Area());
    }
    for (MapScrap &s : t.Scraps) {
        // With limits, each off-cut's kind is decided again from its size; without them, the kind
        // it already has is kept.
        const bool waste = limits ? IsWasteScrap(s.RealWidth, s.RealHeight, *limits) : s.ScrapType == stLostScrap;
        if (waste) {
            s.Color = c.Lost;
            s.ScrapType = stLostScrap;
            s.Text = Msg<65106>();
        } else {
            s.ScrapType = stNormalScrap;
            s.Color = c.Scrap;
            s.ShowDim = display.ShowScrapsText;
            s.Text = s.ScrapName.isEmpty() ? Msg<65108>() : s.ScrapName;
            s.ShowText = s.ShowDim;
            usable += double(s.Area());
        }
    }
    t.DetalsSquare = parts;
    t.ScrapSquare = usable;
    // Lost area is whatever is neither part nor usable off-cut, so kerf and waste pieces land
    // here: 5,032,500 − 3,000,000 − 1,000,000 leaves 1,032,500 mm².
    t.LostSquare = double(t.SheetArea()) - usable - parts;
    t.TotalSquare = t.ScrapSquare + t.LostSquare;
}

} // namespace

// Limits and colours are fetched for the first tab and then again only when the material differs
// from the tab before, so a run of same-material tabs shares one lookup. Without a limits callback
// a default TScrapLimits is used.
void ColorizeMaps(MapDocument &doc, const MapEnvironment &env)
{
    bool first = true;
    int32_t previous = 0;
    TScrapLimits limits;
    for (MapTab &t : doc.Tabs) {
        if (first || t.MaterialCode != previous) {
            limits = env.scrapLimits ? env.scrapLimits(t.MaterialCode) : TScrapLimits();
            if (env.colors)
                doc.Display.Colors = env.colors();
            previous = t.MaterialCode;
            first = false;
        }
        colorizeTab(t, doc.Display, &limits, env);
    }
}

// Keeps every off-cut's current kind (null limits) and fetches colours only once, and only when
// there are tabs.
void RecolourMaps(MapDocument &doc, const MapEnvironment &env)
{
    if (env.colors && !doc.Tabs.empty()) doc.Display.Colors = env.colors();
    for (MapTab &t : doc.Tabs) colorizeTab(t, doc.Display, nullptr, env);
}

// An index out of range is ignored. Fetched colours replace the shared Display colours that every
// tab is later painted with.
void ColorizeTab(MapDocument &doc, int tab, const MapEnvironment &env)
{
    if (tab < 0 || tab >= int(doc.Tabs.size()))
        return;
    MapTab &t = doc.Tabs[size_t(tab)];
    const TScrapLimits limits = env.scrapLimits ? env.scrapLimits(t.MaterialCode) : TScrapLimits();
    if (env.colors)
        doc.Display.Colors = env.colors();
    colorizeTab(t, doc.Display, &limits, env);
}

// Pixels per millimetre that fit the largest sheet in the view with an 8-pixel margin and the
// reserved strip kept clear. For 1000×700 px, 100 reserved and a 2800×2070 sheet, height gives
// 592/2070 ≈ 0.286 and width 992/2800 ≈ 0.354, so 0.286 is used. Zero sizes give 1.0, and a view
// too small gives no less than 0.001.
double MapScale(int pixelWidth, int pixelHeight, int reservedHeight, int32_t maxW, int32_t maxH)
{
    constexpr double kMin = 0.001;
    double s = HUGE_VAL;
    if (maxH > 0)
        s = std::min(s, double(pixelHeight - reservedHeight - 8) / maxH);
    if (maxW > 0)
        s = std::min(s, double(pixelWidth - 8) / maxW);
    if (!std::isfinite(s))
        return 1.0; // nothing to fit
    return std::max(s, kMin);
}

// Returns 0 when the whole is zero, negative or NaN, or when the part is not finite.
double Percent(double part, double whole)
{
    if (!(whole > 0) || !std::isfinite(part))
        return 0;
    return part / whole * 100.0;
}

QString DetalHint(const MapPart &p)
{
    const QString cr = QStringLiteral("\r");
    return Msg<65097>() + QStringLiteral("\r\r") + Msg<65098>() + p.Title + cr + Msg<65099>()
           + QString::number(p.RealWidth) + Msg<65134>() + cr + Msg<65100>() + QString::number(p.RealHeight)
           + Msg<65134>() + cr + Msg<65113>() + Sq(double(p.Area())) + Msg<65132>();
}

// A name line appears only for a usable off-cut that has a name.
QString ScrapHint(const MapScrap &s)
{
    const QString cr = QStringLiteral("\r");
    QString h = s.ScrapType == stLostScrap ? Msg<65106>() : Msg<65108>();
    h += QStringLiteral(":\r\r");
    if (s.ScrapType == stNormalScrap && !s.ScrapName.isEmpty()) h += Msg<65098>() + s.ScrapName + cr;
    h += Msg<65099>() + QString::number(s.RealWidth) + Msg<65134>() + cr + Msg<65100>() + QString::number(s.RealHeight)
         + Msg<65134>() + cr + Msg<65113>() + Sq(double(s.Area())) + Msg<65132>();
    return h;
}

QString MillHint(const MapCut &c)
{
    // The length along the cut and the kerf, whichever way the cut runs.
    return QStringLiteral("Рез:\r\r") + Msg<65099>() + QString::number(c.Length()) + Msg<65134>() + QStringLiteral("\r")
           + Msg<65100>() + QString::number(c.Kerf()) + Msg<65134>() + QStringLiteral("\r\r");
}

// Four holds material and the lost, scrap and total areas; Five holds sheet size, quantity, parts
// area, cut count and cut length in metres. Every percentage is of one sheet's area.
MapStatusTexts StatusTexts(const MapTab &t, const QString &materialName)
{
    const double a = double(t.SheetArea());
    MapStatusTexts s;
    s.Four << Msg<65135>() + materialName << AreaWithPercent(Msg<65105>(), t.LostSquare, a)
           << AreaWithPercent(Msg<65107>(), t.ScrapSquare, a) << AreaWithPercent(Msg<65096>(), t.TotalSquare, a);
    s.Five << Msg<65109>() + QString::number(t.RealWidth) + QStringLiteral("x") + QString::number(t.RealHeight)
           << Msg<65111>() + QString::number(t.Quantity) << AreaWithPercent(Msg<65114>(), t.DetalsSquare, a)
           << Msg<65115>() + QString::number(t.MillLinesCount)
           << Msg<65116>() + FormatLength(t.MillLinesLength / 1000.0) + Msg<65130>();
    return s;
}

// Either list being short gives an empty text instead of an indexing error; the lines from the two
// lists are interleaved.
QString TabInfo(const MapStatusTexts &s)
{
    if (s.Four.size() < 4 || s.Five.size() < 5)
        return QString();
    return Msg<65072>() + QStringLiteral("\r\r") + s.Five[0] + QStringLiteral("\r") + s.Four[0] + QStringLiteral("\r")
           + s.Five[1] + QStringLiteral("\r\r") + s.Five[2] + QStringLiteral("\r\r") + s.Five[3] + QStringLiteral("\r")
           + s.Five[4] + QStringLiteral("\r\r") + s.Four[1] + QStringLiteral("\r") + s.Four[2] + QStringLiteral("\r")
           + s.Four[3];
}

// Passes the arguments to the engine driver, converting the name to a standard string and the
// result back.
QString MapCaption(int tabs, int32_t n, int32_t quantity, const QString &name)
{
    return QString::fromStdString(engine::TRaskroyDriver::MapCaption(tabs, n, quantity, name.toStdString()));
}

} // namespace kv
