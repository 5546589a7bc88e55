/*
 * Builds the texts of part and scrap stickers as parallel lists, in which index i across the
 * names, sizes, materials, comments and (for parts) edges describes one physical piece. A map
 * document gives every part or normal scrap of a counted tab once per unit of the tab's Quantity;
 * a parts dataset gives every row once per unit of its MANY field. Each builder first totals the
 * stickers and passes the total to CheckStickerCount before any list grows. Label settings are
 * read from and written to an ini section under fixed keys. The sticker text and the number of
 * stickers per page are then derived from those settings.
 */
#include "print/stats/labels.h"

#include "data/rowchecks.h"
#include "platform/bounds.h"
#include "platform/db/dataset.h"
#include "platform/ini.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Carriage return that separates the fields of a sticker's text.
const QChar CR(13);

QString sizeText(int64_t w, int64_t h) { return QStringLiteral("%1 x %2").arg(QString::number(w), QString::number(h)); }

} // namespace

QString EdgeLabelText(int left, int right, int top, int bottom, const StatLookups &lookups)
{
    // Sides come in the order left, right, top, bottom. Example: left 3 and bottom 5 give "л: " +
    // name of 3 + CR + "н: " + name of 5 + CR, each with a trailing CR.
    const struct { int code; const char *prefix; } sides[] = {{left, "л: "}, {right, "пр: "}, {top, "в: "}, {bottom, "н: "}};
    QString s;
    for (const auto &side : sides)
        if (side.code > 0) s += QString::fromUtf8(side.prefix) + lookups.BorderName(side.code) + CR;
    return s;
}

DetalLabelLists GetDetalsLabels(const MapDocument &doc, const StatLookups &lookups)
{
    qint64 stickers = 0;
    for (const MapTab &tab : doc.Tabs)
        if (CountsInStatistics(tab)) stickers += qint64(tab.Parts.size()) * std::max(0, tab.Quantity);
    CheckStickerCount(stickers);
    DetalLabelLists l;
    for (const MapTab &tab : doc.Tabs) {
        if (!CountsInStatistics(tab)) continue;
        const QString material = lookups.MaterialName(tab.MaterialCode);
        for (const MapPart &p : tab.Parts) {
            const QString size = sizeText(p.RealWidth, p.RealHeight);
            const QString edges = EdgeLabelText(p.LeftBorder, p.RightBorder, p.TopBorder, p.BottomBorder, lookups);
            // Each part is repeated Quantity times in a row, so copies of a part sit next to each
            // other in the lists.
            for (int n = 0; n < tab.Quantity; ++n) {
                l.names << p.Title;
                l.sizes << size;
                l.materials << material;
                l.comments << tab.Remark;
                l.edges << edges;
            }
        }
    }
    return l;
}

ScrapsLabelLists GetScrapsLabels(const MapDocument &doc, const StatLookups &lookups)
{
    qint64 stickers = 0;
    // Only normal scraps of counted tabs are totalled, matching the entries the second loop adds.
    for (const MapTab &tab : doc.Tabs)
        if (CountsInStatistics(tab))
            for (const MapScrap &s : tab.Scraps)
                if (s.ScrapType == stNormalScrap) stickers += std::max(0, tab.Quantity);
    CheckStickerCount(stickers);
    ScrapsLabelLists l;
    for (const MapTab &tab : doc.Tabs) {
        if (!CountsInStatistics(tab)) continue;
        const QString material = lookups.MaterialName(tab.MaterialCode);
        for (const MapScrap &s : tab.Scraps) {
            if (s.ScrapType != stNormalScrap) continue;   // waste gets no sticker
            const QString size = sizeText(s.RealWidth, s.RealHeight);
            for (int n = 0; n < tab.Quantity; ++n) {
                l.names << s.ScrapName;
                l.sizes << size;
                l.materials << material;
                l.comments << tab.Remark;
            }
        }
    }
    return l;
}

DetalLabelLists PartBaseLabels(DataSet &t, const StatLookups &lookups)
{
    DetalLabelLists l;
    // An inactive dataset gives empty lists.
    if (!t.Active()) return l;
    DataSet::ControlsLock lock(t);
    // The current row is saved so the cursor ends where it was, both on return and before an
    // over-limit count is reported.
    const Bookmark here = t.GetBookmark();
    auto num = [&t](const char *field) {
        const double v = t.FieldByName(QString::fromLatin1(field))->AsFloat();
        // Non-finite values read as 0. Values are clamped to ±9e15 before llround, so the rounding
        // stays within int64 range.
        return std::isfinite(v) ? int64_t(std::llround(std::clamp(v, -9.0e15, 9.0e15))) : int64_t(0);
    };
    qint64 stickers = 0;
    // Negative MANY counts as zero in the total; the second loop likewise adds nothing for it.
    for (t.First(); !t.Eof(); t.Next()) stickers += std::max<int64_t>(0, num("MANY"));
    if (stickers > kMaxStickers) {
        if (here && t.BookmarkValid(here)) t.GotoBookmark(here);
        CheckStickerCount(stickers);
    }
    for (t.First(); !t.Eof(); t.Next()) {
        const QString name = t.FieldByName(QStringLiteral("NAME"))->AsString();
        // LENGTH comes first in the size text, then WIDTH.
        const QString size = sizeText(num("LENGTH"), num("WIDTH"));
        const QString material = lookups.MaterialName(int(num("MATERIAL")));
        const QString edges =
            EdgeLabelText(int(num("LBORDER")), int(num("RBORDER")), int(num("TBORDER")), int(num("BBORDER")), lookups);
        for (int64_t n = num("MANY"); n > 0; --n) {
            l.names << name;
            l.sizes << size;
            l.materials << material;
            // Dataset rows have no remark, but an empty comment keeps the lists the same length.
            l.comments << QString();
            l.edges << edges;
        }
    }
    if (here && t.BookmarkValid(here)) t.GotoBookmark(here);
    return l;
}

LabelSettings ReadLabelSettings(const TIniFile &ini, const QString &s, bool parts)
{
    // d holds the defaults: every key missing from the ini keeps its default value.
    LabelSettings d, r;
    // Stored sizes pass through LabelSettings::Size with the default as fallback; font size does
    // the same through bounds::FontSize.
    r.width = LabelSettings::Size(ini.ReadInteger(s, QStringLiteral("Width"), d.width), d.width);
    r.height = LabelSettings::Size(ini.ReadInteger(s, QStringLiteral("Height"), d.height), d.height);
    r.name = ini.ReadBool(s, QStringLiteral("cbxName"), d.name);
    r.dim = ini.ReadBool(s, QStringLiteral("cbxDim"), d.dim);
    r.material = ini.ReadBool(s, QStringLiteral("cbxMaterial"), d.material);
    r.comment = ini.ReadBool(s, QStringLiteral("cbxComment"), d.comment);
    // Borders are read only for part stickers; scrap stickers keep the default.
    if (parts) r.borders = ini.ReadBool(s, QStringLiteral("cbxBorders"), d.borders);
    r.drawBorder = ini.ReadBool(s, QStringLiteral("cbxDrawBorder"), d.drawBorder);
    r.wordWrap = ini.ReadBool(s, QStringLiteral("cbxWordWrap"), d.wordWrap);
    r.alignment = ini.ReadInteger(s, QStringLiteral("rgrAlignment"), d.alignment);
    // An alignment outside 0..2 falls back to 0.
    if (r.alignment < 0 || r.alignment > 2) r.alignment = 0;
    r.fontName = ini.ReadString(s, QStringLiteral("Font_Name"), d.fontName);
    r.fontSize = bounds::FontSize(ini.ReadInteger(s, QStringLiteral("Font_Size"), d.fontSize), d.fontSize);
    r.bold = ini.ReadBool(s, QStringLiteral("Font_Style_Bold"), d.bold);
    r.italic = ini.ReadBool(s, QStringLiteral("Font_Style_Italic"), d.italic);
    r.charset = ini.ReadInteger(s, QStringLiteral("Font_Charset"), d.charset);
    return r;
}

void WriteLabelSettings(TIniFile &ini, const QString &s, bool parts, const LabelSettings &r)
{
    // All the keys are written inside a single ini.Update call, with the same names
    // ReadLabelSettings reads.
    ini.Update([&] {
        ini.WriteInteger(s, QStringLiteral("Width"), r.width);
        ini.WriteInteger(s, QStringLiteral("Height"), r.height);
        ini.WriteBool(s, QStringLiteral("cbxName"), r.name);
        ini.WriteBool(s, QStringLiteral("cbxDim"), r.dim);
        ini.WriteBool(s, QStringLiteral("cbxMaterial"), r.material);
        ini.WriteBool(s, QStringLiteral("cbxComment"), r.comment);
        if (parts) ini.WriteBool(s, QStringLiteral("cbxBorders"), r.borders);
        ini.WriteBool(s, QStringLiteral("cbxDrawBorder"), r.drawBorder);
        ini.WriteBool(s, QStringLiteral("cbxWordWrap"), r.wordWrap);
        ini.WriteInteger(s, QStringLiteral("rgrAlignment"), r.alignment);
        ini.WriteString(s, QStringLiteral("Font_Name"), r.fontName);
        ini.WriteInteger(s, QStringLiteral("Font_Size"), r.fontSize);
        ini.WriteBool(s, QStringLiteral("Font_Style_Bold"), r.bold);
        ini.WriteBool(s, QStringLiteral("Font_Style_Italic"), r.italic);
        ini.WriteInteger(s, QStringLiteral("Font_Charset"), r.charset);
    });
}

QString DetalLabelText(const DetalLabelLists &l, int i, const LabelSettings &s)
{
    // An index outside the lists gives an empty text. value(i) also returns an empty string for
    // any list shorter than the others.
    if (i < 0 || i >= l.count()) return QString();
    QString t;
    if (s.name) t += l.names.value(i) + CR;
    if (s.dim) t += l.sizes.value(i) + CR;
    if (s.material) t += l.materials.value(i) + CR;
    if (s.comment) t += l.comments.value(i) + CR;
    // Edges are added with no CR after them, because each side line from EdgeLabelText already
    // ends with one.
    if (s.borders) t += l.edges.value(i);
    return t;
}

QString ScrapLabelText(const ScrapsLabelLists &l, int i, const LabelSettings &s)
{
    if (i < 0 || i >= l.count()) return QString();
    QString t;
    if (s.name) t += l.names.value(i) + CR;
    if (s.dim) t += l.sizes.value(i) + CR;
    if (s.material) t += l.materials.value(i) + CR;
    // The last field of a scrap sticker gets no trailing CR.
    if (s.comment) t += l.comments.value(i);
    return t;
}

// Example: 50 mm gives 50 / 5 * 18 = 180.0 units.
double LabelUnits(int mm) { return double(mm) / 5.0 * 18.0; }

LabelGrid LabelLayout(int widthMm, int heightMm, int printableWidth, int printableHeight)
{
    LabelGrid g;
    // A zero or negative size sets ZeroSize and leaves the grid values at their defaults.
    if (widthMm <= 0 || heightMm <= 0) {
        g.error = QString::fromUtf8(labeltext::ZeroSize);
        return g;
    }
    g.cellWidth = int(std::lround(LabelUnits(widthMm)));
    g.cellHeight = int(std::lround(LabelUnits(heightMm)));
    // Cells per row and column are rounded down. Example: printable width 1000 with 50 mm cells
    // (180 units) gives 5 columns.
    g.columns = printableWidth > 0 ? printableWidth / g.cellWidth : 0;
    g.rows = printableHeight > 0 ? printableHeight / g.cellHeight : 0;
    // If not one whole cell fits, TooLarge is set, but the cell sizes already computed are kept.
    if (g.columns < 1 || g.rows < 1) g.error = QString::fromUtf8(labeltext::TooLarge);
    return g;
}

} // namespace kv
