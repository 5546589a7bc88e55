// Every kind of band meets a record taller than the page: band columns in
// two and three columns, cross rows and cells, subreports one and two deep,
// group headers and footers, child bands, detail bands, chains of data bands
// (bands without a data source of their own, printed with the band before
// them, in the report and in its subreports), footers and summaries, page
// columns, repeated headers, overlays, a new page per record, "Breaked" on and
// off, stretched bands and fixed bands taller than the page, one pass and two. Whatever the layout, every line of every record prints once and in
// order, every view stands on its paper below the top margin, no text covers
// another, a text printed whole is as tall as its own lines and the build ends.
// Each layout is built in one pass and in two, which give the same pages; a
// band of a chain, or a child, shows the record numbers of the band that
// walks the records, stretched or not.
#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "report/building/band.h"
#include "report/building/pagebuild.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"

#include "report/tests/bandfixture.h"
#include "report/tests/pdfshot.h"

using kvtest::Template;

namespace {

// The bands a layout can hold; each one prints texts of its own.
enum Slot : unsigned {
    sTitle = 1u << 0,
    sPageHeader = 1u << 1,
    sColumnHeader = 1u << 2,
    sMasterHeader = 1u << 3,
    sGroupHeader = 1u << 4,
    sData = 1u << 5,
    sChild = 1u << 6,
    sDetail = 1u << 7,
    sSub = 1u << 8,
    sSubSub = 1u << 9,
    sCell = 1u << 10,
    sGroupFooter = 1u << 11,
    sMasterFooter = 1u << 12,
    sSummary = 1u << 13,
    sPageFooter = 1u << 14,
    sColumnFooter = 1u << 15,
    sChain = 1u << 16,         // a second master data band without a source
    sChain3 = 1u << 17,        // and a third
    sDetailChain = 1u << 18,   // a second detail data band without a source
    sDetailFooter = 1u << 19,
    sSubChain = 1u << 20,      // a second data band without a source in the subreport
    sOverlay = 1u << 21,       // printed at its own place on every page, under the rest
};
struct SlotName
{
    Slot slot;
    const char *name;
};
const SlotName kSlots[] = {
    {sTitle, "Title"},        {sPageHeader, "PHead"},  {sColumnHeader, "CHead"},
    {sMasterHeader, "MHead"}, {sGroupHeader, "GHead"}, {sData, "Data"},
    {sChild, "Child"},        {sDetail, "Detail"},     {sSub, "Sub"},
    {sSubSub, "SubSub"},      {sCell, "Cell"},         {sGroupFooter, "GFoot"},
    {sMasterFooter, "MFoot"}, {sSummary, "Summary"},   {sPageFooter, "PFoot"},
    {sColumnFooter, "CFoot"},  {sChain, "Chain"},      {sChain3, "Chain3"},
    {sDetailChain, "DChain"}, {sDetailFooter, "DFoot"}, {sSubChain, "SubChain"},
    {sOverlay, "Overlay"},
};
// Bands that come back on every page or column: their texts may print again.
constexpr unsigned kRepeating = sPageHeader | sColumnHeader | sPageFooter | sColumnFooter | sOverlay;
// Bands that may be taller than the page.
constexpr unsigned kCanBeTall = sTitle | sPageHeader | sColumnHeader | sGroupHeader | sData | sChild | sDetail | sSub
                                | sSubSub | sCell | sGroupFooter | sMasterFooter | sSummary | sChain | sChain3
                                | sDetailChain | sDetailFooter | sSubChain;

// Drops the bands that need another one the layout lacks.
unsigned completed(unsigned present)
{
    if (!(present & sSub)) present &= ~(sSubSub | sSubChain);
    if (!(present & sChain)) present &= ~sChain3;
    if (!(present & sDetail)) present &= ~(sDetailChain | sDetailFooter);
    return present;
}

struct Layout
{
    int paperWidth = 1200, paperHeight = 600, margin = 10;   // tenths of a millimetre; page units
    int pageColumns = 1, bandColumns = 1;
    int subColumns = 1;   // band columns of the subreport's data band
    unsigned present = sData;   // the bands of the layout
    unsigned tall = sData;      // those whose text is taller than the page
    unsigned repeat = 0;        // headers with "RepeatHeader" (master, group)
    bool stretched = true, breaked = false;
    bool fixedTall = false;   // the data band is designed down to the paper's edge
    bool twoPass = false;
    bool newPage = false;   // a new page after each record of the data band
    bool chainRow = false;  // the cross cells on the chain's second band, not on the first
    int records = 3;
    int tallLines = 40, points = 10;
    int tallRecord = 0;   // -1: every record tall
};

QString describe(const Layout &l)
{
    QStringList bands, tall;
    for (const SlotName &s : kSlots) {
        if (l.present & s.slot) bands << QLatin1String(s.name);
        if (l.tall & l.present & s.slot) tall << QLatin1String(s.name);
    }
    return QStringLiteral("paper %1x%2 margin %3, %4 page column(s), %5 band column(s), bands %6, tall %7 "
                          "(%8 lines of %9 pt, record %10), repeat %11, %12%13%14, %15 records%16, "
                          "%17 subreport column(s)%18")
        .arg(l.paperWidth)
        .arg(l.paperHeight)
        .arg(l.margin)
        .arg(l.pageColumns)
        .arg(l.bandColumns)
        .arg(bands.join(','))
        .arg(tall.join(','))
        .arg(l.tallLines)
        .arg(l.points)
        .arg(l.tallRecord)
        .arg(l.repeat)
        .arg(l.stretched ? "stretched" : "fixed")
        .arg(l.breaked ? ", breaked" : "")
        .arg(l.fixedTall ? ", designed tall" : "")
        .arg(l.records)
        .arg(l.twoPass ? ", two passes" : "")
        .arg(l.subColumns)
        .arg(l.newPage ? ", a new page per record" : "");
}

// The texts of the bands: each line a token "band|key|line/lines", the key
// telling the record (master, detail, subreport rows, cross column) it was
// printed for, so a build's pages are read back without predicting them.
struct Texts
{
    const Layout *l = nullptr;
    TrpReport *report = nullptr;
    int master = 0, detail = 0, sub = 0, subSub = 0;

    QString text(const QString &band, Slot slot) const
    {
        // a group header prints at its group's first record, or again below
        // a page break with "RepeatHeader": the same text for the group
        const int record = slot == sGroupHeader ? master / 2 : master;
        const int tallOne = slot == sGroupHeader ? l->tallRecord / 2 : l->tallRecord;
        const bool isTall = (l->tall & slot) && (l->tallRecord < 0 || tallOne == record);
        int column = 0;
        if (slot == sCell && report->CurPage) column = report->CurPage->CrossColumn;
        const QString key = QStringLiteral("%1.%2.%3.%4.%5").arg(record).arg(detail).arg(sub).arg(subSub).arg(column);
        const int lines = isTall ? l->tallLines : 1;
        // the record numbers the engine gives the band now
        const QString numbers = QStringLiteral("%1.%2.%3").arg(number("LINE#"), number("LINETHROUGH#"), number("CURRENT#"));
        QStringList out;
        for (int i = 1; i <= lines; ++i)
            out << QStringLiteral("%1|%2|%3/%4|%5").arg(band, key).arg(i).arg(lines).arg(numbers);
        return out.join(QLatin1Char('\n'));
    }
    QString number(const char *name) const
    {
        TrpValue v;
        return report->GetReportValue(QLatin1String(name), v) ? v.toText() : QStringLiteral("?");
    }
};

struct Sweep
{
    Template t;
    Texts texts;
    Layout l;

    explicit Sweep(const Layout &layout) : l(layout)
    {
        texts.l = &l;
        texts.report = &t.report;
        build();
    }

    TrpMemoView *text(Slot slot, const QString &name, int x, int y, int width)
    {
        TrpMemoView *m = t.memo(name, x, y, width, 14, QStringLiteral("[T_%1]").arg(name));
        m->Font.size = (l.tall & slot) ? l.points : 8;
        // a token a line, read back whole
        m->Flags = rpmfStretched;
        return m;
    }
    TrpUserDataset *source(const QString &name, int count, int *pos)
    {
        TrpUserDataset *s = t.records(name);
        s->OnFirst = [pos](TrpDataset &) { *pos = 0; };
        s->OnNext = [pos](TrpDataset &) { ++*pos; };
        s->OnCheckEOF = [pos, count](TrpDataset &, bool &eof) { eof = *pos >= count; };
        return s;
    }

    void build()
    {
        auto paper = [this](TrpPage *p) { Template::paper(p, l.paperWidth, l.paperHeight, l.margin); };
        paper(t.page);
        t.page->Columns = l.pageColumns;
        t.report.DoublePassReport = l.twoPass;
        source("Masters", l.records, &texts.master);
        source("Details", 2, &texts.detail);
        source("Subs", 2, &texts.sub);
        source("SubSubs", 2, &texts.subSub);
        t.report.OnGetValue = [this](const QString &name, TrpValue &value) {
            if (name.compare(QLatin1String("GRP"), Qt::CaseInsensitive) == 0) {
                value = TrpValue(texts.master / 2);
                return true;
            }
            if (!name.startsWith(QLatin1String("T_"), Qt::CaseInsensitive)) return false;
            const QString band = name.mid(2);
            for (const SlotName &s : kSlots)
                if (band.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) {
                    value = TrpValue(texts.text(QLatin1String(s.name), s.slot));
                    return true;
                }
            return false;
        };
        const int x = t.page->LeftMarginUsed() + 2;
        const int columnWidth = (t.page->RightEdge() - t.page->LeftMarginUsed()) / l.pageColumns;
        const int gap = 4;
        const int bandColumnWidth = (columnWidth - gap * (l.bandColumns - 1)) / l.bandColumns;
        const int textWidth = std::min(70, bandColumnWidth - 6);
        int y = 2;
        if (l.present & sOverlay) {
            // at its own place, below the widest margin: the flow begins under it
            y = 22;
            t.band(btOverlay, y, 16, "OverlayBand");
            text(sOverlay, "Overlay", x, y + 1, textWidth);
            y += 18;
        }
        const quint16 flags = quint16((l.stretched ? rpbfStretched : 0) | (l.breaked ? rpbfBreaked : 0));
        auto furniture = [&](Slot slot, int kind, const char *name, quint16 extra, const QString &source = QString()) {
            if (!(l.present & slot)) return (TrpBandView *)nullptr;
            const bool tall = l.tall & slot;
            TrpBandView *b = t.band(kind, y, 16, QStringLiteral("%1Band").arg(QLatin1String(name)), source,
                                    quint16(extra | (tall ? flags : 0)));
            text(slot, QLatin1String(name), x, y + 1, textWidth);
            y += 18;
            return b;
        };
        furniture(sTitle, btReportTitle, "Title", 0);
        furniture(sPageHeader, btPageHeader, "PHead", rpbfOnFirstPage);
        furniture(sColumnHeader, btColumnHeader, "CHead", 0);
        furniture(sMasterHeader, btMasterHeader, "MHead", (l.repeat & sMasterHeader) ? rpbfRepeatHeader : 0);
        furniture(sGroupHeader, btGroupHeader, "GHead", (l.repeat & sGroupHeader) ? rpbfRepeatHeader : 0,
                  QStringLiteral("[GRP]"));
        // the data band, designed down to the paper's edge when it is tall
        const int dataHeight = l.fixedTall ? t.page->PageMetrics.Height - y - 2 : 16;
        TrpBandView *data = t.band(btMasterData, y, dataHeight, "DataBand", "Masters",
                                   quint16((l.fixedTall ? quint16(l.breaked ? rpbfBreaked : 0) : flags)
                                           | (l.newPage ? rpbfFormNewPage : 0)));
        if (l.bandColumns > 1) {
            data->Columns = l.bandColumns;
            data->ColumnGap = gap;
            data->ColumnWidth = bandColumnWidth;
        }
        text(sData, "Data", x, y + 1, textWidth);
        if (l.fixedTall) {
            // a second text near the bottom of the designed band
            TrpMemoView *low = t.memo("Low", x, y + dataHeight - 20, textWidth, 14, "low[LINE#]");
            low->Flags &= ~rpflStretched;
        }
        // two columns of a cross-tab right of the row's text
        const bool cellsOnChain = l.chainRow && (l.present & sChain);
        auto cells = [&] {
            TrpBandView *cross = t.band(btCrossData, 0, 10, "CellBand", "2");
            const int left = x + textWidth + 4;
            cross->SetBounds(left, 0, 40, t.page->PageMetrics.Height);
            text(sCell, "Cell", left + 2, y + 1, 36);
        };
        if ((l.present & sCell) && !cellsOnChain) cells();
        TrpPage *main = t.page;
        if (l.present & sSub) {
            auto sub = std::make_unique<TrpSubReportView>();
            sub->Name = "SubView";
            sub->TargetPage = 1;
            sub->SetBounds(x + textWidth + 4 + ((l.present & sCell) ? 84 : 0), y + 1, 60, 14);
            t.page->AddView(std::move(sub));
        }
        y += dataHeight + 2;
        // bands without a source of their own print with the band before them
        auto member = [&](Slot slot, int kind, const char *name, const TrpBandView *lead, int left = -1,
                          int width = -1) {
            if (!(l.present & slot)) return;
            TrpBandView *b = t.band(kind, y, 16, QStringLiteral("%1Band").arg(QLatin1String(name)), QString(), flags);
            b->Columns = lead->Columns;
            b->ColumnGap = lead->ColumnGap;
            b->ColumnWidth = lead->ColumnWidth;
            text(slot, QLatin1String(name), left < 0 ? x : left, y + 1, width < 0 ? textWidth : width);
            y += 18;
        };
        if ((l.present & sCell) && cellsOnChain) {
            const int chainY = y;
            member(sChain, btMasterData, "Chain", data);
            const int below = y;
            y = chainY;
            cells();
            y = below;
        } else {
            member(sChain, btMasterData, "Chain", data);
        }
        member(sChain3, btMasterData, "Chain3", data);
        if (l.present & sChild) {
            t.band(btChild, y, 16, "ChildBand", QString(), (l.tall & sChild) ? flags : 0);
            text(sChild, "Child", x, y + 1, textWidth);
            data->ChildBand = QStringLiteral("ChildBand");
            y += 18;
        }
        if (l.present & sDetail) {
            const TrpBandView *detail =
                t.band(btDetailData, y, 16, "DetailBand", "Details", (l.tall & sDetail) ? flags : 0);
            text(sDetail, "Detail", x, y + 1, textWidth);
            y += 18;
            member(sDetailChain, btDetailData, "DChain", detail);
        }
        furniture(sDetailFooter, btDetailFooter, "DFoot", 0);
        furniture(sGroupFooter, btGroupFooter, "GFoot", 0);
        furniture(sMasterFooter, btMasterFooter, "MFoot", 0);
        furniture(sSummary, btReportSummary, "Summary", 0);
        furniture(sColumnFooter, btColumnFooter, "CFoot", 0);
        furniture(sPageFooter, btPageFooter, "PFoot", rpbfOnFirstPage | rpbfOnLastPage);
        if (l.present & sSub) {
            t.page = t.report.Pages().Add();
            t.page->Name = "SubPage";
            paper(t.page);
            TrpBandView *subBand = t.band(btMasterData, 10, 16, "SubBand", "Subs", (l.tall & sSub) ? flags : 0);
            if (l.subColumns > 1) {
                // a column holds the text and the subreport beside it
                subBand->Columns = l.subColumns;
                subBand->ColumnGap = 4;
                subBand->ColumnWidth = (l.present & sSubSub) ? 120 : 60;
            }
            text(sSub, "Sub", 0, 11, 56);
            if (l.present & sSubSub) {
                auto sub = std::make_unique<TrpSubReportView>();
                sub->Name = "SubSubView";
                sub->TargetPage = 2;
                sub->SetBounds(0, 11, 60, 14);
                // right of the subreport's text
                sub->Left = 60;
                t.page->AddView(std::move(sub));
                t.page = t.report.Pages().Add();
                t.page->Name = "SubSubPage";
                paper(t.page);
                t.band(btMasterData, 10, 16, "SubSubBand", "SubSubs", (l.tall & sSubSub) ? flags : 0);
                text(sSubSub, "SubSub", 0, 11, 56);
                t.page = t.report.Pages().GetPage(1);
            }
            if (l.present & sSubChain) {
                // prints with the subreport's data band, in its band column
                y = 28;
                member(sSubChain, btMasterData, "SubChain", subBand, 0, 56);
            }
        }
        t.page = main;
    }
};

struct Outcome
{
    bool built = false, ranAway = false;
    int pages = 0;
    QString error;
    QStringList faults;
    QStringList dump;   // every printed view: page, name, place and text
};


// Texts that a row stretches beyond their own lines: the texts of a cross
// row reach its tallest cell, and a data band designed tall keeps its height.
bool tallerByItsRow(const Layout &l, const QString &name)
{
    const bool cellsOnChain = l.chainRow && (l.present & sChain);
    if (name == QLatin1String("Data")) return ((l.present & sCell) && !cellsOnChain) || l.fixedTall;
    if (name == QLatin1String("Chain")) return (l.present & sCell) && cellsOnChain;
    return name == QLatin1String("Cell");
}

// How many times each band prints its text in a build.
int expectedKeys(const Layout &l, Slot slot)
{
    const int groups = (l.records + 1) / 2;
    const int subs = (l.present & sSub) ? 2 : 0;
    switch (slot) {
    case sTitle:
    case sMasterHeader:
    case sMasterFooter:
    case sSummary: return 1;
    case sGroupHeader: return groups;
    case sGroupFooter: return (l.present & sGroupHeader) ? groups : 0;   // a footer of no group
    case sData:
    case sChain:
    case sChain3:
    case sDetailFooter:
    case sChild: return l.records;
    case sDetail:
    case sDetailChain: return l.records * 2;
    case sSub:
    case sSubChain: return l.records * subs;
    case sSubSub: return l.records * subs * 2;
    case sCell: return l.records * 2;
    default: return -1;
    }
}

Outcome run(const Layout &l, int cap)
{
    Sweep s(l);
    Outcome o;
    s.t.report.OnProgress = [&](int number) {
        if (number > cap) {
            o.ranAway = true;
            s.t.report.Stop();
        }
    };
    o.built = s.t.prepare();
    o.error = s.t.report.LastBuildError;
    if (o.ranAway) return o;
    if (!o.built) return o;
    TrpReport &r = s.t.report;
    o.pages = r.EMFPages().Count();
    // band -> key -> the lines printed, in print order
    std::map<QString, std::map<QString, QList<int>>> seen;
    // band -> key -> the record numbers its lines showed
    std::map<QString, std::map<QString, std::set<QString>>> numbers;
    std::map<QString, int> lineCounts;
    int lows = 0;
    for (int i = 0; i < o.pages; ++i) {
        const TrpPreparedPage *prepared = r.EMFPages().GetPage(i);
        TrpPage *p = r.EMFPages().UnpackPage(i);
        const int topMargin = p->TopMarginUsed();
        std::vector<const TrpView *> memos;
        // the column header once at the top of each column
        const auto columnHeaders = std::count_if(p->Views().begin(), p->Views().end(),
                                                 [](const auto &v) { return v->Name == QLatin1String("CHead"); });
        if (columnHeaders > l.pageColumns)
            o.faults << QStringLiteral("the column header printed %1 times on page %2").arg(columnHeaders).arg(i + 1);
        // the overlay once on every page, the pages a cross row runs across too
        const auto overlays = std::count_if(p->Views().begin(), p->Views().end(),
                                            [](const auto &v) { return v->Name == QLatin1String("Overlay"); });
        if ((l.present & sOverlay) && overlays != 1)
            o.faults << QStringLiteral("the overlay printed %1 times on page %2").arg(overlays).arg(i + 1);
        for (const auto &v : p->Views()) {
            const QString where = kvtest::whereOn(*v, i);
            o.dump << where + QLatin1Char(' ') + v->Memo.join(QLatin1Char('|'));
            if (kvtest::offPaper(*v, *prepared)) o.faults << where + QStringLiteral(" off the paper");
            if (v->Top < topMargin) o.faults << where + QStringLiteral(" above the top margin %1").arg(topMargin);
            auto *memo = dynamic_cast<const TrpMemoView *>(v.get());
            if (!memo) continue;
            if (memo->Name != QLatin1String("Low") && !tallerByItsRow(l, memo->Name)) {
                // a text printed whole, from its first line to its last, is
                // as tall as its lines (or its designed band): not as its
                // chain, nor as an earlier record
                QStringList lines;
                for (QString line : memo->Memo)
                    if (!line.remove(QChar(1)).isEmpty()) lines << line;
                // a line's third field: "i/n"
                auto place = [](const QString &line) { return line.section(QLatin1Char('|'), 2, 2); };
                const QString first = place(lines.value(0)), last = place(lines.value(lines.size() - 1));
                const QString whole = QStringLiteral("%1/%1").arg(lines.size());
                if (!lines.isEmpty() && first == QStringLiteral("1/%1").arg(lines.size()) && last == whole) {
                    const int need = 2 * memo->GapY
                                     + int(lines.size()) * (memo->LineSpacing + rpFontPixelHeight(memo->Font.size));
                    if (memo->Height > std::max(15, need) + 2)
                        o.faults << where + QStringLiteral(" as tall as %1 for %2 line(s)").arg(memo->Height).arg(lines.size());
                }
            }
            // the overlay lies under what the page prints
            if (memo->Name != QLatin1String("Overlay")) {
                for (const TrpView *w : memos)
                    if (v->Left < w->Left + w->Width && w->Left < v->Left + v->Width && v->Top < w->Top + w->Height
                        && w->Top < v->Top + v->Height)
                        o.faults << where + QStringLiteral(" over ") + w->Name;
                memos.push_back(v.get());
            }
            if (v->Name == QLatin1String("Low")) {
                for (QString line : v->Memo)
                    if (!line.remove(QChar(1)).isEmpty()) ++lows;
                continue;
            }
            for (QString line : v->Memo) {
                line.remove(QChar(1));
                if (line.isEmpty()) continue;
                const QStringList f = line.split(QLatin1Char('|'));
                if (f.size() != 4) {
                    o.faults << where + QStringLiteral(": a line cut: \"%1\"").arg(line);
                    continue;
                }
                const QStringList n = f[2].split(QLatin1Char('/'));
                seen[f[0]][f[1]] << n.value(0).toInt();
                lineCounts[f[0] + QLatin1Char('|') + f[1]] = n.value(1).toInt();
                numbers[f[0]][f[1]].insert(f[3]);
            }
        }
    }
    for (const SlotName &sn : kSlots) {
        if (!(l.present & sn.slot)) continue;
        const QString band = QLatin1String(sn.name);
        const auto &keys = seen[band];
        const int want = (l.repeat & sn.slot) ? -1 : expectedKeys(l, sn.slot);
        if (want >= 0 && int(keys.size()) != want)
            o.faults << QStringLiteral("%1 printed for %2 records, not %3").arg(band).arg(keys.size()).arg(want);
        if (want < 0 && keys.empty()) o.faults << band + QStringLiteral(" never printed");
        for (const auto &[key, got] : keys) {
            const int lines = lineCounts[band + QLatin1Char('|') + key];
            QList<int> whole;
            for (int i = 1; i <= lines; ++i) whole << i;
            // a band that does not stretch shows what its height holds: its
            // text from the first line, cut
            const bool cut = !l.stretched && (l.tall & sn.slot);
            const bool again = (kRepeating | l.repeat) & sn.slot;
            // the prints of the text, each from its first line
            QList<QList<int>> prints;
            for (int x : got) {
                if (x == 1 || prints.isEmpty()) prints.append(QList<int>());
                prints.last() << x;
            }
            bool right = !prints.isEmpty() && (again || prints.size() == 1);
            for (const QList<int> &p : prints)
                if (cut ? p != whole.mid(0, p.size()) : p != whole) right = false;
            if (!right) {
                QStringList g;
                for (int x : got) g << QString::number(x);
                o.faults << QStringLiteral("%1 %2 printed lines %3 of %4").arg(band, key, g.join(',')).arg(lines);
            }
        }
    }
    if (l.fixedTall && lows != l.records) o.faults << QStringLiteral("the low text printed %1 times").arg(lows);
    // A band of a chain, or a child, shows the numbers of the record it
    // prints with: those of the band that walks the records, stretched or not.
    // (the record: the first fields of the key, those of the lead's walk)
    const struct
    {
        const char *band, *lead;
        int fields;
    } followers[] = {{"Chain", "Data", 1}, {"Chain3", "Data", 1}, {"Child", "Data", 1}, {"DChain", "Detail", 2},
                     {"SubChain", "Sub", 3}};
    for (const auto &f : followers)
        for (const auto &[key, got] : numbers[QLatin1String(f.band)]) {
            const QString record = key.section(QLatin1Char('.'), 0, f.fields - 1);
            std::set<QString> want;
            for (const auto &[leadKey, leadNumbers] : numbers[QLatin1String(f.lead)])
                if (leadKey.section(QLatin1Char('.'), 0, f.fields - 1) == record)
                    want.insert(leadNumbers.begin(), leadNumbers.end());
            if (got != want || got.size() != 1)
                o.faults << QStringLiteral("%1 %2 numbered %3, its %4 %5")
                                .arg(QLatin1String(f.band), key, QStringList(got.begin(), got.end()).join(','),
                                     QLatin1String(f.lead), QStringList(want.begin(), want.end()).join(','));
        }
    return o;
}

// A page a line of each record at worst, and a few for what stands around them.
int pageCap(const Layout &l)
{
    int tallBands = 0;
    for (const SlotName &s : kSlots)
        if (l.tall & l.present & s.slot) ++tallBands;
    int repeats = l.records * 8;   // details, subreports and their own rows
    return (tallBands * repeats * (l.tallLines + 2) + l.records * 10 + 20) * 2;
}

// Whether the texts of a record stand side by side in a column of the band.
bool fitsAcross(const Layout &l)
{
    const int margin = l.margin > 0 ? l.margin : 18;   // 0: the printer's edge, 5 mm on the virtual one
    const int room = (l.paperWidth * 18 / 50 - 2 * margin) / l.pageColumns / l.bandColumns;
    const int needed =
        80 + ((l.present & sCell) ? 84 : 0)
        + ((l.present & sSub) ? (64 + ((l.present & sSubSub) ? 60 : 0)) * l.subColumns : 0);
    return room >= needed;
}

void check(const Layout &l)
{
    const std::string what = describe(l).toStdString();
    const Outcome o = run(l, pageCap(l));
    ASSERT_FALSE(o.ranAway) << what << ": more than " << pageCap(l) << " pages";
    if (!o.built && (l.tall & l.present & (l.repeat | kRepeating))) {
        // a header that every page prints again, leaving the page no room, is told
        EXPECT_FALSE(o.error.isEmpty()) << what;
        return;
    }
    ASSERT_TRUE(o.built) << what << ": " << o.error.toStdString();
    EXPECT_TRUE(o.faults.isEmpty()) << what << "\n" << o.faults.mid(0, 12).join('\n').toStdString();
    // the same pages in one pass and in two (the page total is not shown)
    Layout other = l;
    other.twoPass = !l.twoPass;
    const Outcome o2 = run(other, pageCap(l));
    ASSERT_TRUE(o2.built) << describe(other).toStdString() << ": " << o2.error.toStdString();
    if (o2.dump != o.dump) {
        qsizetype i = 0;
        while (i < o.dump.size() && i < o2.dump.size() && o.dump[i] == o2.dump[i]) ++i;
        ADD_FAILURE() << what << "\none pass and two differ at view " << i << ":\n"
                      << (l.twoPass ? o2 : o).dump.value(i).toStdString() << " (one pass)\n"
                      << (l.twoPass ? o : o2).dump.value(i).toStdString() << " (two passes)";
    }
}

// The pages of a layout in a PDF file for a person to look at (KV_REPORT_PDF).
void lookAt(const Layout &l, const QString &name)
{
    if (!qEnvironmentVariableIsSet("KV_REPORT_PDF")) return;
    Sweep s(l);
    if (s.t.prepare()) rpLookAtPdf(s.t.report, name);
}

}   // namespace

TEST(BandSweep, EveryKindOfBandWithARecordTallerThanThePage)
{
    struct Shape
    {
        const char *name;
        unsigned present, tall;
        int subColumns = 1;
    };
    const Shape shapes[] = {
        {"a data band", sData, sData},
        {"a data band under every header",
         sTitle | sPageHeader | sColumnHeader | sMasterHeader | sGroupHeader | sData | sGroupFooter | sMasterFooter
             | sSummary | sPageFooter | sColumnFooter,
         sData},
        {"a group header", sGroupHeader | sData | sGroupFooter, sGroupHeader},
        {"a group footer", sGroupHeader | sData | sGroupFooter, sGroupFooter},
        {"a master footer", sMasterHeader | sData | sMasterFooter | sPageFooter, sMasterFooter},
        {"the summary", sData | sSummary | sPageFooter, sSummary},
        {"the title", sTitle | sPageHeader | sData, sTitle},
        {"a child band", sData | sChild, sChild},
        {"a data band and its child", sData | sChild, sData | sChild},
        {"a detail band", sData | sDetail, sDetail},
        {"a data band over its details", sData | sDetail, sData},
        {"a subreport", sData | sSub, sSub},
        {"a data band holding a subreport", sData | sSub, sData},
        {"a subreport in a subreport", sData | sSub | sSubSub, sSubSub},
        {"both subreports", sData | sSub | sSubSub, sSub | sSubSub},
        {"cross cells", sData | sCell, sCell},
        {"cross cells beside a subreport", sData | sCell | sSub, sCell},
        {"a subreport beside cross cells", sData | sCell | sSub, sSub},
        {"a cross row", sData | sCell, sData},
        {"a cross row and its cells", sData | sCell, sData | sCell},
        {"a subreport in band columns", sData | sSub, sSub, 2},
        {"a subreport in band columns beside a subreport", sData | sSub | sSubSub, sSub | sSubSub, 2},
        {"a data band holding a subreport in band columns", sData | sSub, sData, 2},
        {"an overlay", sOverlay | sPageHeader | sData | sPageFooter, sData},
    };
    for (const Shape &s : shapes)
        for (int bandColumns : {1, 2, 3})
            for (int pageColumns : {1, 2})
                for (unsigned repeat : {0u, unsigned(sMasterHeader | sGroupHeader)})
                    for (bool breaked : {false, true})
                        for (int tallRecord : {0, 1, -1}) {
                            Layout l;
                            l.present = s.present;
                            l.tall = s.tall;
                            l.bandColumns = bandColumns;
                            l.pageColumns = pageColumns;
                            l.repeat = repeat;
                            l.breaked = breaked;
                            l.tallRecord = tallRecord;
                            l.subColumns = s.subColumns;
                            if (!fitsAcross(l)) continue;
                            SCOPED_TRACE(s.name);
                            check(l);
                        }
}

TEST(BandSweep, RandomLayoutsOfEveryKindOfBand)
{
    // layouts drawn from a fixed seed: any bands, any of them tall, paper
    // 40-150 mm, 6-60 pt, 10-80 lines, 1-3 columns of the page and the band
    std::mt19937 random(65);
    auto pick = [&random](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    for (int i = 0; i < 3000; ++i) {
        Layout l;
        l.paperWidth = pick(800, 1500);
        l.paperHeight = pick(400, 1500);
        l.margin = pick(0, 20);
        l.present = unsigned(pick(0, 0xffff)) | sData;
        if (!(l.present & sSub)) l.present &= ~sSubSub;
        l.tall = unsigned(pick(0, 0xffff)) & kCanBeTall & l.present;
        if (!l.tall) l.tall = sData;
        l.repeat = unsigned(pick(0, 3)) * sMasterHeader & (sMasterHeader | sGroupHeader);
        l.pageColumns = pick(1, 3);
        l.bandColumns = pick(1, 3);
        if (!fitsAcross(l)) l.pageColumns = l.bandColumns = 1;
        if (!fitsAcross(l)) continue;
        l.stretched = pick(0, 5) != 0;
        l.breaked = pick(0, 1);
        l.fixedTall = pick(0, 7) == 0;
        l.records = pick(1, 5);
        l.tallLines = pick(10, 80);
        l.points = pick(6, 60);
        l.tallRecord = pick(-1, l.records - 1);
        check(l);
    }
}

TEST(BandSweep, ChainsOfDataBandsWithRecordsShorterAndTallerThanThePage)
{
    // the maps report and the models list give the report no data set: a
    // user's template for either prints its bands as a chain
    struct Shape
    {
        const char *name;
        unsigned present, tall;
        unsigned repeat = 0;
        int subColumns = 1;
        bool newPage = false, chainRow = false;
    };
    const Shape shapes[] = {
        {"a chain of two, its second tall", sData | sChain, sChain},
        {"a chain of two, its first tall", sData | sChain, sData},
        {"a chain of three, its middle tall", sData | sChain | sChain3, sChain},
        {"a chain of three, all tall", sData | sChain | sChain3, sData | sChain | sChain3},
        {"a chain of three, none tall", sData | sChain | sChain3, 0},
        {"a chain between its header and footer",
         sPageHeader | sColumnHeader | sMasterHeader | sData | sChain | sChain3 | sMasterFooter | sSummary
             | sPageFooter | sColumnFooter,
         sChain3},
        {"a chain in groups", sGroupHeader | sData | sChain | sGroupFooter | sMasterFooter, sChain},
        {"a detail chain", sData | sDetail | sDetailChain | sDetailFooter, sDetailChain},
        {"a detail chain, its first tall", sData | sDetail | sDetailChain | sDetailFooter | sMasterFooter, sDetail},
        {"chains at both levels", sData | sChain | sDetail | sDetailChain | sDetailFooter | sMasterFooter | sPageFooter,
         sChain | sDetailChain},
        {"a chain and a child", sData | sChild | sChain, sChain | sChild},
        {"a chain of a row with a subreport", sData | sSub | sChain, sChain},
        {"a chain of a cross row", sData | sCell | sChain, sChain},
        {"a cross row in a chain", sData | sCell | sChain | sChain3 | sMasterFooter, sChain, 0, 1, false, true},
        {"a cross row in a chain, its first tall", sData | sCell | sChain, sData, 0, 1, false, true},
        {"a chain under repeated headers",
         sMasterHeader | sGroupHeader | sData | sChain | sChain3 | sGroupFooter | sMasterFooter, sChain,
         sMasterHeader | sGroupHeader},
        {"a detail chain under a repeated header", sMasterHeader | sData | sDetail | sDetailChain | sDetailFooter,
         sDetailChain, sMasterHeader},
        {"a chain, a new page per record", sData | sChain | sChain3 | sMasterFooter | sPageFooter, sChain, 0, 1, true},
        {"a chain under an overlay", sOverlay | sPageHeader | sData | sChain | sChain3 | sPageFooter, sChain},
        {"a chain in a subreport", sData | sSub | sSubChain, sSubChain},
        {"a chain in a subreport, its first tall", sData | sSub | sSubChain, sSub},
        {"a chain in a subreport in band columns", sData | sSub | sSubChain, sSubChain, 0, 2},
        {"a chain in a subreport in band columns, its first tall", sData | sSub | sSubChain, sSub, 0, 2},
        {"chains in the report and its subreport", sData | sChain | sSub | sSubChain | sMasterFooter, sChain | sSubChain},
        {"a chain in a subreport beside a subreport", sData | sSub | sSubSub | sSubChain, sSubChain | sSubSub},
    };
    for (const Shape &s : shapes)
        for (int tallLines : {8, 40})
            for (int bandColumns : {1, 2, 3})
                for (int pageColumns : {1, 2})
                    for (bool breaked : {false, true})
                        for (int tallRecord : {0, 1, -1})
                            for (bool twoPass : {false, true}) {
                                Layout l;
                                l.present = s.present;
                                l.tall = s.tall;
                                l.tallLines = tallLines;
                                l.bandColumns = bandColumns;
                                l.pageColumns = pageColumns;
                                l.breaked = breaked;
                                l.tallRecord = tallRecord;
                                l.twoPass = twoPass;
                                l.repeat = s.repeat;
                                l.subColumns = s.subColumns;
                                l.newPage = s.newPage;
                                l.chainRow = s.chainRow;
                                if (!fitsAcross(l)) continue;
                                SCOPED_TRACE(s.name);
                                check(l);
                                if (tallLines == 40 && bandColumns == (s.subColumns > 1 ? 1 : 2) && pageColumns == 1 && !breaked
                                    && tallRecord == 1 && !twoPass)
                                    lookAt(l, QStringLiteral("chain_") + QString::fromLatin1(s.name).replace(' ', '_'));
                            }
}

TEST(BandSweep, RandomLayoutsWithChainsOfDataBands)
{
    std::mt19937 random(73), more(7373);
    auto pick = [&random](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };
    for (int i = 0; i < 1500; ++i) {
        Layout l;
        l.paperWidth = pick(800, 1500);
        l.paperHeight = pick(400, 1500);
        l.margin = pick(0, 20);
        l.present = completed(unsigned(pick(0, 0xfffff)) | sData | sChain);
        l.tall = unsigned(pick(0, 0xfffff)) & kCanBeTall & l.present;
        l.repeat = unsigned(pick(0, 3)) * sMasterHeader & (sMasterHeader | sGroupHeader);
        l.pageColumns = pick(1, 3);
        l.bandColumns = pick(1, 3);
        if (!fitsAcross(l)) l.pageColumns = l.bandColumns = 1;
        if (!fitsAcross(l)) continue;
        l.stretched = pick(0, 5) != 0;
        l.breaked = pick(0, 1);
        l.twoPass = pick(0, 2) == 0;
        l.records = pick(1, 5);
        l.tallLines = pick(3, 80);
        l.points = pick(6, 60);
        l.tallRecord = pick(-1, l.records - 1);
        // drawn apart, so the layouts above stay as they were
        l.present = completed(l.present | (unsigned(more() % 4) * sSubChain & (sSubChain | sOverlay)));
        l.tall |= l.present & sSubChain & unsigned(more() % 2 ? ~0u : 0u);
        l.subColumns = more() % 3 == 0 ? 2 : 1;
        l.newPage = more() % 5 == 0;
        l.chainRow = more() % 2 == 0;
        if (!fitsAcross(l)) l.subColumns = 1;
        check(l);
    }
}

TEST(BandSweep, AHeaderAlmostAsTallAsThePagePrintsOnceOnEachPage)
{
    // a title of 20 lines, then a header of 20 lines that fits an empty page
    // but not below the title: the header begins the next page, once
    struct Case
    {
        const char *name;
        unsigned present, repeat;
    };
    const Case cases[] = {
        {"a page header on the first page too", sTitle | sPageHeader | sData, 0},
        {"a column header", sTitle | sColumnHeader | sData, 0},
        {"a repeated master header", sTitle | sMasterHeader | sData, sMasterHeader},
        {"a repeated group header", sTitle | sGroupHeader | sData, sGroupHeader},
    };
    for (const Case &c : cases)
        for (int pageColumns : {1, 2})
            for (bool breaked : {false, true}) {
                Layout l;
                l.paperHeight = 1200;
                l.present = c.present | sColumnFooter | sPageFooter;
                l.tall = c.present & ~sData;
                l.repeat = c.repeat;
                l.pageColumns = pageColumns;
                l.breaked = breaked;
                l.tallLines = 20;
                l.tallRecord = -1;
                SCOPED_TRACE(c.name);
                const std::string what = describe(l).toStdString();
                const Outcome o = run(l, 100);
                ASSERT_TRUE(o.built) << what << ": " << o.error.toStdString();
                EXPECT_TRUE(o.faults.isEmpty()) << what << "\n" << o.faults.mid(0, 12).join('\n').toStdString();
            }
}

TEST(BandSweep, AHeaderTallerThanThePageIsToldNotRepeatedForEver)
{
    struct Case
    {
        const char *name;
        unsigned present, repeat;
    };
    const Case cases[] = {
        {"a page header", sPageHeader | sData, 0},
        {"a column header", sColumnHeader | sData, 0},
        {"a repeated master header", sMasterHeader | sData, sMasterHeader},
        {"a repeated group header", sGroupHeader | sData, sGroupHeader},
    };
    for (const Case &c : cases)
        for (bool breaked : {false, true}) {
            Layout l;
            l.present = c.present;
            l.tall = c.present;
            l.repeat = c.repeat;
            l.breaked = breaked;
            l.tallRecord = -1;
            SCOPED_TRACE(c.name);
            const Outcome o = run(l, 100);
            EXPECT_FALSE(o.ranAway) << describe(l).toStdString();
            EXPECT_FALSE(o.built) << describe(l).toStdString();
            EXPECT_TRUE(o.error.contains(QStringLiteral("does not fit"))) << o.error.toStdString();
        }
}

TEST(BandSweep, LayoutsThatOnceLostOrCoveredText)
{
    auto layout = [](int width, int height, int margin, int pageColumns, unsigned present, unsigned tall, int lines,
                     int points, int tallRecord, int records, unsigned repeat, bool breaked) {
        Layout l;
        l.paperWidth = width;
        l.paperHeight = height;
        l.margin = margin;
        l.pageColumns = pageColumns;
        l.present = present;
        l.tall = tall;
        l.tallLines = lines;
        l.points = points;
        l.tallRecord = tallRecord;
        l.records = records;
        l.repeat = repeat;
        l.breaked = breaked;
        return l;
    };
    const struct
    {
        const char *name;
        Layout l;
    } cases[] = {
        // the second column begins below a title that leaves it no room
        {"a header below a title in a full column",
         layout(1120, 767, 16, 2,
                sTitle | sColumnHeader | sMasterHeader | sData | sChild | sSub | sGroupFooter | sSummary
                    | sColumnFooter,
                sTitle | sData | sGroupFooter | sSummary, 14, 10, 0, 1, sGroupHeader, true)},
        // a subreport that goes on to later pages leaves the position below its last part
        {"a subreport split below a tall page header",
         layout(1237, 1098, 13, 1, sTitle | sPageHeader | sData | sSub | sCell | sPageFooter | sColumnFooter,
                sPageHeader | sData | sSub, 10, 11, 1, 2, sGroupHeader, false)},
        // the cells of a row print before its subreports go on
        {"cross cells of a row whose subreport goes on",
         layout(838, 1297, 19, 1,
                sColumnHeader | sMasterHeader | sData | sChild | sSub | sCell | sGroupFooter | sMasterFooter
                    | sPageFooter,
                sChild | sSub | sCell, 78, 34, 3, 5, 0, true)},
        // a page header that does not fit below the title begins the next page once
        {"a page header below a tall title",
         layout(1262, 1408, 13, 1,
                sTitle | sPageHeader | sMasterHeader | sData | sDetail | sCell | sGroupFooter | sSummary | sPageFooter
                    | sColumnFooter,
                sTitle | sPageHeader | sGroupFooter | sSummary, 22, 13, 0, 3, sGroupHeader, true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        check(c.l);
    }
}
