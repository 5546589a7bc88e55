/*
 * Turns a map document into cutting statistics and report text. Identical parts on a sheet are
 * merged into groups, and their sides are summed per edge-banding code, each with that code's
 * allowance. Off-cut and waste areas are gathered per material, and the totals are formatted as
 * area, length and percentage strings. SheetTexts runs GetSheetDetals, SumBordersLength and
 * WithoutNoBorder before bordersBlock renders the lines; TotalDataText gets its variant totals
 * from the caller. Every text line ends with a bare carriage return, not a newline.
 */
#include "print/stats/sums.h"

#include <QCollator>
#include <QLocale>

#include "data/messages.h"
#include "data/settings.h"

#include <algorithm>

namespace kv {

namespace {

// The line end of every report text built here.
const QChar CR(13);

} // namespace

// The lambdas keep only a pointer to `borders`, so the service must stay alive as long as the
// returned lookups are used.
StatLookups StatLookups::FromBorders(const BordersService &borders, std::function<QString(int code)> materialName)
{
    StatLookups l;
    l.materialName = std::move(materialName);
    const BordersService *b = &borders;
    l.borderName = [b](int code) { return b->GetBorderName(code); };
    l.borderAllowance = [b](int code) { return b->GetBorderPripusk(code); };
    // A linear scan over the entries on each call. A code counts as known only if some entry
    // carries it, so code 0 passes only when it is listed; without this lambda, BorderKnown
    // accepts only 0.
    l.borderKnown = [b](int code) {
        for (const BorderEntry &e : b->Entries())
            if (e.code == code) return true;
        return false;
    };
    return l;
}

QString SheetPartGroup::edges() const { return BordersToText(left, top, right, bottom); }

// The order is left, top, right, bottom, so (0, 3, 0, 3) gives "0,3,0,3". This is not the left,
// right, top, bottom order of the sticker text.
QString BordersToText(int left, int top, int right, int bottom)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(QString::number(left), QString::number(top), QString::number(right), QString::number(bottom));
}

// Each part is merged into the first group equal to it in name, size and all four edge codes, or
// else starts a new group. The search is linear, so the work grows with the square of the part
// count; two "A" parts of 600 x 400 with the same edges become one group with count 2.
std::vector<SheetPartGroup> GetSheetDetals(const MapTab &tab)
{
    std::vector<SheetPartGroup> out;
    for (const MapPart &p : tab.Parts) {
        // Each part starts as a group of one, so the count of a merged group is simply how many
        // parts matched.
        SheetPartGroup g{p.Title, p.RealWidth, p.RealHeight, 1, p.LeftBorder, p.TopBorder, p.RightBorder,
                         p.BottomBorder};
        auto same = std::find_if(out.begin(), out.end(), [&g](const SheetPartGroup &o) {
            return o.name == g.name && o.width == g.width && o.height == g.height && o.left == g.left &&
                   o.top == g.top && o.right == g.right && o.bottom == g.bottom;
        });
        if (same != out.end())
            ++same->count;
        else
            out.push_back(std::move(g));
    }
    return out;
}

namespace {

// The length added under `code` is count x (side + allowance). For example, count 3, side 600 and
// allowance 20 add 1860 mm.
void addSide(BorderTotals &t, int code, int64_t side, int64_t count, const StatLookups &l)
{
    t.add(code, SatMul(count, SatAdd(side, l.BorderAllowance(code))));
}

// Filtering happens after summing, so an unknown code still has its allowance looked up but never
// reaches the result.
BorderTotals knownOnly(const BorderTotals &t, const StatLookups &l)
{
    BorderTotals out;
    for (const auto &[code, mm] : t.lines())
        if (l.BorderKnown(code)) out.add(code, mm);
    return out;
}

} // namespace

// Left and right add the height, top and bottom add the width. A group of 2 parts, 600 high,
// banded 3 on left and right with allowance 0, puts 2400 mm under code 3. Code 0 is summed like
// any other known code and is only removed later by WithoutNoBorder.
BorderTotals SumBordersLength(const std::vector<SheetPartGroup> &parts, const StatLookups &lookups)
{
    BorderTotals t;
    for (const SheetPartGroup &g : parts) {
        addSide(t, g.left, g.height, g.count, lookups);
        addSide(t, g.top, g.width, g.count, lookups);
        addSide(t, g.right, g.height, g.count, lookups);
        addSide(t, g.bottom, g.width, g.count, lookups);
    }
    return knownOnly(t, lookups);
}

BorderTotals WithoutNoBorder(const BorderTotals &t)
{
    BorderTotals out;
    for (const auto &[code, mm] : t.lines())
        if (code != 0) out.add(code, mm);
    return out;
}

// Tabs are not filtered by visibility here. Each tab's areas are multiplied by its quantity, and
// the material name is taken from the first tab that has the code.
QList<MaterialData> BuildScrapsInfo(const MapDocument &doc, const StatLookups &lookups)
{
    QList<MaterialData> out;
    for (const MapTab &tab : doc.Tabs) {
        const double s = double(tab.Quantity) * tab.ScrapSquare;
        const double l = double(tab.Quantity) * tab.LostSquare;
        auto it = std::find_if(out.begin(), out.end(), [&tab](const MaterialData &m) { return m.code == tab.MaterialCode; });
        if (it != out.end()) {
            it->scrap += s;
            it->lost += l;
        } else {
            out.append({tab.MaterialCode, lookups.MaterialName(tab.MaterialCode), s, l});
        }
    }
    // Names as the workshop's Windows sorted them, whatever the user's locale:
    // digits, then Latin, then Cyrillic in dictionary order with "Ё" beside
    // "Е" and capitals after small letters. (The Russian collation of ICU puts
    // Cyrillic before Latin; its root order is the one.) The exchange order
    // keeps equal names as the program always listed them.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    // Case-sensitive, so a capital and a small letter never compare equal and their order is
    // decided by the collation.
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // After pass i, position i holds the smallest remaining name. A swap happens only on a
    // strictly greater comparison, so two names the collator finds equal are never exchanged with
    // each other.
    for (qsizetype i = 0; i + 1 < out.size(); ++i)
        for (qsizetype j = i + 1; j < out.size(); ++j)
            if (collator.compare(out[i].name, out[j].name) > 0) std::swap(out[i], out[j]);
    return out;
}

// --- texts -----------------------------------------------------------------

QString AreaText(double mm2) { return FormatSquare(mm2 / 1000000.0) + Msg<65132>(); }
// Millimetres to metres: 2500 mm gives the figure 2.5 before the unit text.
QString LengthText(double mm) { return FormatLength(mm / 1000.0) + Msg<65130>(); }
QString ShareText(double part, double whole) { return FormatLength(Percent(part, whole)); }   // the length digits
// 2,500,000 mm² gives "2.500", with exactly three decimals, and no unit is appended.
QString ScrapsInfoArea(double mm2) { return FormatWithDigits(mm2 / 1000000.0, 3); }

VariantFigures FiguresOf(const MapTotals &t)
{
    return {AreaText(t.LostSquare), AreaText(t.ScrapSquare), AreaText(t.TotalSquare), AreaText(t.DetalsSquare),
            QString::number(t.MillCount), LengthText(t.MillLength)};
}

QString BordersLines(const BorderTotals &t, const StatLookups &lookups)
{
    QString s;
    for (const auto &[code, mm] : t.lines())
        s += QStringLiteral("%1: %2").arg(lookups.BorderName(code), LengthText(double(mm))) + CR;
    return s;
}

namespace {

QString bordersBlock(const BorderTotals &t, const StatLookups &lookups)
{
    // Empty totals give an empty string, so neither the leading CR nor the heading appears.
    if (t.isEmpty()) return QString();
    return CR + Msg<65092>() + CR + BordersLines(t, lookups);
}

} // namespace

// Shares are taken against the whole variant's sheet area from doc.Totals, not against each tab's
// own area.
QString TotalDataText(const MapDocument &doc, const BorderTotals &variantBorders, const StatLookups &lookups)
{
    const MapTotals t = doc.Totals();
    const VariantFigures f = FiguresOf(t);
    // For example, 1 m² lost out of a 4 m² sheet area gives the label, the area text, then "
    // (25%)" in the length digits, and a CR.
    auto share = [&t](const QString &label, const QString &area, double value) {
        return label + area + QStringLiteral(" (") + ShareText(value, t.SheetArea) + QStringLiteral("%)") + CR;
    };
    QString s = share(Msg<65088>(), f.lost, t.LostSquare) + share(Msg<65089>(), f.scrap, t.ScrapSquare)
                + share(Msg<65119>(), f.total, t.TotalSquare) + share(Msg<65090>(), f.detals, t.DetalsSquare)
                + QStringLiteral("Общее кол-во резов: ") + f.millCount + CR + QStringLiteral("Общая длина резов: ")
                + f.millLength + CR;
    s += bordersBlock(WithoutNoBorder(variantBorders), lookups);
    // The dashed separator line is added only when the text has something besides whitespace.
    if (!s.trimmed().isEmpty()) s = QStringLiteral("---------") + CR + s;
    return s;
}

// All shares here are of this tab's own sheet area, and the areas are for one sheet: nothing is
// multiplied by the quantity.
SheetReportTexts SheetTexts(const MapTab &tab, const StatLookups &lookups)
{
    const double a = double(tab.SheetArea());
    auto area = [a](const QString &label, double v) {
        return label + FormatSquare(v / 1000000.0) + Msg<65132>() + QStringLiteral(" (") + ShareText(v, a)
               + QStringLiteral("%)");
    };
    SheetReportTexts r;
    // The sheet name is shown in brackets only when it is non-empty.
    const QString title = tab.SheetName.isEmpty() ? QString() : QStringLiteral(" (") + tab.SheetName + QLatin1Char(')');
    r.sheetInfo =
        Msg<65110>() + title + QStringLiteral(": ") + QString::number(tab.RealWidth) + QStringLiteral(" x ")
        + QString::number(tab.RealHeight) + CR + QStringLiteral(" (") + lookups.MaterialName(tab.MaterialCode)
        + QLatin1Char(')')
        + (tab.Quantity >= 2 ? QStringLiteral("; ") + Msg<65112>() + QString::number(tab.Quantity) : QString());
    r.lostScrap = area(Msg<65088>(), tab.LostSquare);
    r.scrap = area(Msg<65089>(), tab.ScrapSquare);
    r.totalScrap = area(Msg<65119>(), tab.TotalSquare);
    r.millLinesCount = Msg<65118>() + QString::number(tab.MillLinesCount);
    r.millLinesLength = Msg<65116>() + LengthText(tab.MillLinesLength);
    // The edge banding of one map, with the "no banding" code 0 dropped and codes not in the
    // edge-banding list filtered out.
    r.bordersList = bordersBlock(WithoutNoBorder(SumBordersLength(GetSheetDetals(tab), lookups)), lookups);
    return r;
}

} // namespace kv
