/*
 * Pages of a report: each holds its views, which it owns, together with paper, margins and, for
 * dialog pages, a form's geometry. Paper goes through an installed handler or else the global
 * printer, and both write back the size actually used along with the page metrics. Margins
 * remember the values first set, so the shift from the design can be measured, and can follow the
 * printer's unprintable edges. A page also reads and writes its template record and answers
 * property access by name for scripts. TrpPages owns the page list, names new pages and runs the
 * band-alignment pass over all views.
 */
#include "report/model/page.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/text.h"
#include "report/model/views.h"

namespace {

TrpPaperHandler &paperHandler()
{
    // A function-local static holds the handler; it stays empty until SetPaperHandler installs
    // one.
    static TrpPaperHandler h;
    return h;
}

QString up(const QString &s) { return kv::upperCase(s); }

} // namespace

void SetPaperHandler(TrpPaperHandler handler) { paperHandler() = std::move(handler); }

TrpPageMetrics rpVirtualMetrics(int w, int h)
{
    TrpPageMetrics m;
    // Sizes arrive in tenths of a millimetre (254 per inch). The printable area is taken as 50
    // tenths, or 5 mm, in from every edge.
    m.Width = rpRound(w * rpUnitsPerInch / 254.0);
    m.Height = rpRound(h * rpUnitsPerInch / 254.0);
    m.OffsetX = m.OffsetY = rpRound(50 * rpUnitsPerInch / 254.0);
    m.PrintableWidth = m.Width - 2 * m.OffsetX;
    m.PrintableHeight = m.Height - 2 * m.OffsetY;
    return m;
}

void rpApplyPaper(TrpPaperRequest &paper, TrpPageMetrics &metrics)
{
    // Requested sizes are clamped to the range 0 to rpMaxPaper before anyone sees them.
    paper.Width = rpBounded(paper.Width, 0, rpMaxPaper);
    paper.Height = rpBounded(paper.Height, 0, rpMaxPaper);
    // An installed handler replaces the printer entirely and alone fills the metrics.
    if (paperHandler()) {
        paperHandler()(paper, metrics);
        return;
    }
    TrpPrinter &pr = rpPrinter();
    pr.SetPrinterInfo(paper.Size, paper.Width, paper.Height, paper.Orientation, paper.Bin);
    // If the printer did not take the requested size, the request is retried as custom paper with
    // the default bin, keeping its width and height.
    if (pr.PaperSize != paper.Size && paper.Size != rpCustomPaper) {
        // The printer has no such paper: the page keeps its size as a custom one.
        paper.Size = rpCustomPaper;
        paper.Bin = rpDefaultBin;
        pr.SetPrinterInfo(paper.Size, paper.Width, paper.Height, paper.Orientation, paper.Bin);
    }
    // The request takes back whatever the printer settled on, so the page stores real values.
    paper.Size = pr.PaperSize;
    paper.Width = pr.PaperWidth;
    paper.Height = pr.PaperHeight;
    paper.Orientation = pr.Orientation;
    paper.Bin = pr.Bin;
    pr.FillPageMetrics(metrics);
}

// ---------------------------------------------------------------- TrpPage

TrpPage::TrpPage() { SetPaper(9, 2100, 2970, -1, 0); }

TrpPage::TrpPage(int size, int width, int height, int bin, int orientation)
{
    SetPaper(size, width, height, bin, orientation);
}

TrpPage::~TrpPage()
{
    TrpObjectState &st = rpObjects();
    // The module's current page is cleared if it is this one. The build state is dropped before
    // the views.
    if (st.CurPage == this) st.CurPage = nullptr;
    Build.reset();
    m_views.clear();
}

void TrpPage::SetPaper(int size, int width, int height, int bin, int orientation)
{
    TrpPaperRequest p{size, width, height, bin, orientation};
    rpApplyPaper(p, PageMetrics);
    PaperSize = p.Size;
    PaperWidth = p.Width;
    PaperHeight = p.Height;
    Orientation = quint8(p.Orientation);
    // A bin whose low 16 bits are all set, such as −1, is stored as 65535 rather than the
    // printer's bin.
    PaperBin = ((bin & 0xFFFF) == 0xFFFF) ? 65535 : p.Bin;
    // Changed paper means changed metrics, so any margins held to the printer's edges are computed
    // again.
    if (MarginsAtLeast) SetMarginsAtLeast(*MarginsAtLeast);
}

void TrpPage::SetMarginsAtLeast(const std::array<qint32, 4> &wanted)
{
    MarginsAtLeast = wanted;
    const TrpPageMetrics &pm = PageMetrics;
    // These are the printer's unprintable strips: left, top, right and bottom. Each margin is
    // raised to at least its strip; for example, wanted left 100 with OffsetX 150 gives 150.
    const int edges[4] = {pm.OffsetX, pm.OffsetY, pm.Width - pm.OffsetX - pm.PrintableWidth,
                          pm.Height - pm.OffsetY - pm.PrintableHeight};
    qint32 used[4];
    for (int i = 0; i < 4; ++i) used[i] = std::max(wanted[size_t(i)], qint32(edges[i]));
    useMargins(used[0], used[1], used[2], used[3]);
}

TrpView *TrpPage::AddView(std::unique_ptr<TrpView> view)
{
    // The page takes ownership and becomes the view's owner.
    view->OwnerPage = this;
    m_views.push_back(std::move(view));
    return m_views.back().get();
}

void TrpPage::InsertView(int index, std::unique_ptr<TrpView> view)
{
    view->OwnerPage = this;
    // Out-of-range indexes are clamped, so insertion lands at the front or the end.
    index = std::clamp(index, 0, ViewCount());
    m_views.insert(m_views.begin() + index, std::move(view));
}

std::unique_ptr<TrpView> TrpPage::TakeView(int index)
{
    // Out-of-range indexes yield nullptr; the caller receives ownership of the view taken out.
    if (index < 0 || index >= ViewCount()) return nullptr;
    std::unique_ptr<TrpView> v = std::move(m_views[size_t(index)]);
    m_views.erase(m_views.begin() + index);
    v->OwnerPage = nullptr;
    return v;
}

// The returned view is discarded, which destroys it.
void TrpPage::DeleteView(int index) { TakeView(index); }
void TrpPage::ClearViews() { m_views.clear(); }

int TrpPage::IndexOfView(const TrpView *view) const
{
    for (int i = 0; i < ViewCount(); ++i)
        if (m_views[size_t(i)].get() == view) return i;
    return -1;
}

// Names are compared without regard to case; the first match in list order wins.
TrpView *TrpPage::FindView(const QString &name) const
{
    for (const auto &v : m_views)
        if (kv::sameText(v->Name, name)) return v.get();
    return nullptr;
}

int TrpPage::LeftMarginUsed() const
{
    if (!UseMargins) return 0;
    // A zero margin means the printer's offset is used instead.
    return MarginLeft ? MarginLeft : PageMetrics.OffsetX;
}

int TrpPage::TopMarginUsed() const
{
    if (!UseMargins) return 0;
    return MarginTop ? MarginTop : PageMetrics.OffsetY;
}

int TrpPage::RightEdge() const
{
    if (!UseMargins) return PageMetrics.Width;
    // The value is the x of the right edge, not a margin width: page width minus the margin, or
    // the end of the printable area.
    return MarginRight ? PageMetrics.Width - MarginRight : PageMetrics.OffsetX + PageMetrics.PrintableWidth;
}

int TrpPage::BottomEdgeOfPaper() const
{
    if (!UseMargins) return PageMetrics.Height;
    return MarginBottom ? PageMetrics.Height - MarginBottom : PageMetrics.OffsetY + PageMetrics.PrintableHeight;
}

void TrpPage::SetMargins(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    // Margins set as they are (the page setup's) no longer follow a printer's edge.
    MarginsAtLeast.reset();
    useMargins(left, top, right, bottom);
}

void TrpPage::useMargins(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    // The margins in force before the first change are remembered once. Later changes keep that
    // record, so the shift is always measured from the design.
    if (!DesignedMargins) DesignedMargins = std::array<qint32, 4>{MarginLeft, MarginTop, MarginRight, MarginBottom};
    MarginLeft = left;
    MarginTop = top;
    MarginRight = right;
    MarginBottom = bottom;
}

int TrpPage::DesignShiftX() const
{
    if (!DesignedMargins || !UseMargins) return 0;
    const qint32 was = (*DesignedMargins)[0];
    // Example: designed left margin 0 and OffsetX 60, now a margin of 100, give a shift of 100 −
    // 60 = 40.
    return LeftMarginUsed() - (was ? was : PageMetrics.OffsetX);
}

int TrpPage::DesignShiftY() const
{
    if (!DesignedMargins || !UseMargins) return 0;
    const qint32 was = (*DesignedMargins)[1];
    return TopMarginUsed() - (was ? was : PageMetrics.OffsetY);
}

void TrpPage::HoldViewsToPaper()
{
    // No designer draws a view larger than its paper: a damaged size would
    // fill page after page with an empty band.
    if (PageType != ptReport) return;
    // Report views are clipped to the page size, which counts as at least 1 unit.
    const int w = std::max(PageMetrics.Width, 1), h = std::max(PageMetrics.Height, 1);
    for (const auto &v : m_views) {
        v->Width = std::min(v->Width, w);
        v->Height = std::min(v->Height, h);
    }
}

void TrpPage::ReadTemplateRecord(QIODevice &s, int version)
{
    const qint32 marker = ReadStreamInteger(s);
    // A leading −1 announces a script at the end of the record; otherwise that first integer is
    // already the paper size.
    const bool withScript = marker == -1;
    qint32 size = withScript ? ReadStreamInteger(s) : marker;
    const qint32 width = ReadStreamInteger(s);
    const qint32 height = ReadStreamInteger(s);
    MarginLeft = rpMargin(ReadStreamInteger(s));
    MarginTop = rpMargin(ReadStreamInteger(s));
    MarginRight = rpMargin(ReadStreamInteger(s));
    MarginBottom = rpMargin(ReadStreamInteger(s));
    const quint8 orientation = ReadStreamByte(s);
    // Records before version 23 carry 6 bytes that are skipped. Only versions after 23 store a
    // bin; older ones read as −1.
    if (version < 23) ReadStreamBytes(s, 6);
    const qint32 bin = version > 23 ? ReadStreamInteger(s) : -1;
    PrintToPrevPage = ReadStreamWord(s) != 0;
    UseMargins = ReadStreamWord(s) != 0;
    Columns = rpColumns(ReadStreamInteger(s));
    ColumnGap = rpColumnSize(ReadStreamInteger(s), 0);
    Name.clear();
    if (version >= 24) {
        // no such kind of page: damage, and a report page is what a template mostly holds
        PageType = ReadStreamByte(s) == ptDialog ? ptDialog : ptReport;
        Name = ReadStreamString(s);
        const quint8 bs = ReadStreamByte(s);
        // Border style bytes 0 and 1 are stored as 3 and 2; others are kept as they are. A
        // non-zero position byte becomes 4.
        BorderStyle = bs == 0 ? 3 : bs == 1 ? 2 : bs;
        Caption = ReadStreamString(s);
        Color = ReadStreamInteger(s);
        FormLeft = rpCoord(ReadStreamInteger(s));
        FormTop = rpCoord(ReadStreamInteger(s));
        FormWidth = rpExtent(ReadStreamInteger(s));
        FormHeight = rpExtent(ReadStreamInteger(s));
        Position = ReadStreamByte(s) ? 4 : 0;
    }
    if (withScript) PrintScript = ReadStreamMemo(s, version);
    // Paper is applied last, so the printer sees the size, orientation and bin just read.
    SetPaper(size, width, height, bin, orientation);
}

void TrpPage::WriteTemplateRecord(QIODevice &s) const
{
    // The newest layout is always written: the −1 marker, all version-24 fields and the script.
    // Booleans are written as −1 or 0.
    WriteStreamInteger(s, -1);
    WriteStreamInteger(s, PaperSize);
    WriteStreamInteger(s, PaperWidth);
    WriteStreamInteger(s, PaperHeight);
    WriteStreamInteger(s, MarginLeft);
    WriteStreamInteger(s, MarginTop);
    WriteStreamInteger(s, MarginRight);
    WriteStreamInteger(s, MarginBottom);
    WriteStreamByte(s, Orientation);
    WriteStreamInteger(s, PaperBin);
    WriteStreamWord(s, PrintToPrevPage ? -1 : 0);
    WriteStreamWord(s, UseMargins ? -1 : 0);
    WriteStreamInteger(s, Columns);
    WriteStreamInteger(s, ColumnGap);
    WriteStreamByte(s, PageType);
    WriteStreamString(s, Name);
    WriteStreamByte(s, BorderStyle);
    WriteStreamString(s, Caption);
    WriteStreamInteger(s, Color);
    WriteStreamInteger(s, FormLeft);
    WriteStreamInteger(s, FormTop);
    WriteStreamInteger(s, FormWidth);
    WriteStreamInteger(s, FormHeight);
    WriteStreamByte(s, Position);
    WriteStreamMemo(s, PrintScript);
}

void TrpPage::BuildPropertyTable()
{
    ClearPropertyTable();
    AddEnumProperty(QStringLiteral("Type"), QStringLiteral("ptReport;ptDialog"), {0, 1});
    AddProperty(QStringLiteral("Visible"), rpkBoolean);
    AddProperty(QStringLiteral("Name"), 257);
    // Dialog pages list only the form entries and return; report pages list paper, margins and
    // columns.
    if (PageType == ptDialog) {
        AddEnumProperty(QStringLiteral("BorderStyle"), QStringLiteral("bsDialog;bsSizeable"), {3, 2});
        AddProperty(QStringLiteral("Caption"), rpkScriptOnly);
        AddProperty(QStringLiteral("Color"), rpkColor);
        for (const char *n : {"Left", "Top", "Width", "Height"}) AddProperty(QString::fromLatin1(n), rpkPosition);
        AddEnumProperty(QStringLiteral("Position"), QStringLiteral("poDesigned;poScreenCenter"), {0, 4});
        AddProperty(QStringLiteral("OnActivate"), rpkEditor);
        return;
    }
    {
        // the printer's papers by name; codes as values
        const TrpPrinter &pr = rpPrinter();
        // Paper names are paired with codes up to the shorter list. With none, a names-only "No
        // data" entry is added.
        const qsizetype n = std::min(pr.PaperNames.size(), pr.PaperCodes.size());
        if (n == 0) {
            AddEnumProperty(QStringLiteral("Size"), QStringLiteral("No data"));
        } else {
            QList<TrpValue> codes;
            for (qsizetype i = 0; i < n; ++i) codes << TrpValue(pr.PaperCodes[i]);
            AddEnumProperty(QStringLiteral("Size"), pr.PaperNames.mid(0, n).join(QLatin1Char(';')), codes);
        }
    }
    for (const char *n : {"Width", "Height", "LeftMargin", "TopMargin", "RightMargin", "BottomMargin"})
        AddProperty(QString::fromLatin1(n), rpkPosition);
    AddEnumProperty(QStringLiteral("Orientation"), QStringLiteral("poPortrait;poLandscape"), {0, 1});
    AddProperty(QStringLiteral("PrintToPrevPage"), rpkBoolean);
    AddProperty(QStringLiteral("StretchToPrintable"), rpkBoolean);
    AddProperty(QStringLiteral("Columns"), rpkInteger);
    AddProperty(QStringLiteral("ColumnWidth"), rpkPosition);
    AddProperty(QStringLiteral("ColumnGap"), rpkPosition);
    AddProperty(QStringLiteral("OnBeforePrint"), rpkEditor);
}

// The page script's name by name: run on activation of a dialog, before a report page builds.
QString TrpPage::scriptPropertyName() const
{
    // The script property's name depends on the page type, so the same lines answer under either
    // name.
    return PageType == ptDialog ? QStringLiteral("ONACTIVATE") : QStringLiteral("ONBEFOREPRINT");
}

void TrpPage::SetProperty(const QString &name, const TrpValue &value)
{
    // Names are upper-cased here, so the comparisons below ignore case.
    const QString n = up(name);
    // Any value other than the dialog code sets a report page.
    if (n == QLatin1String("TYPE")) PageType = value.toInt32() == ptDialog ? ptDialog : ptReport;
    else if (n == QLatin1String("VISIBLE")) Visible = value.toBool();
    else if (n == QLatin1String("NAME")) Name = value.toText();
    else if (n == scriptPropertyName()) PrintScript = TrpView::SplitLines(value.toText());
    else if (PageType == ptDialog) {
        // Dialog pages accept only form properties; paper and margin names are ignored for them.
        if (n == QLatin1String("BORDERSTYLE")) BorderStyle = quint8(value.toInt32());
        else if (n == QLatin1String("CAPTION")) Caption = value.toText();
        else if (n == QLatin1String("COLOR")) Color = value.toInt32();
        else if (n == QLatin1String("LEFT")) FormLeft = rpCoord(value.toInt32());
        else if (n == QLatin1String("TOP")) FormTop = rpCoord(value.toInt32());
        else if (n == QLatin1String("WIDTH")) FormWidth = rpExtent(value.toInt32());
        else if (n == QLatin1String("HEIGHT")) FormHeight = rpExtent(value.toInt32());
        else if (n == QLatin1String("POSITION")) Position = quint8(value.toInt32());
    } else if (n == QLatin1String("SIZE")) {
        SetPaper(value.toInt32(), PaperWidth, PaperHeight, PaperBin, Orientation);
    } else if (n == QLatin1String("WIDTH")) {
        // The script value is converted with × 10 × 5 / 18 and the paper becomes size code 256.
        // Example: 100 becomes 278; GetProperty converts back to 100.
        SetPaper(256, rpRound(value.toFloat() * 10 * 5 / 18), PaperHeight, PaperBin, Orientation);
    } else if (n == QLatin1String("HEIGHT")) {
        SetPaper(256, PaperWidth, rpRound(value.toFloat() * 10 * 5 / 18), PaperBin, Orientation);
    } else if (n == QLatin1String("LEFTMARGIN")) MarginLeft = rpMargin(value.toInt32());
    else if (n == QLatin1String("TOPMARGIN")) MarginTop = rpMargin(value.toInt32());
    else if (n == QLatin1String("RIGHTMARGIN")) MarginRight = rpMargin(value.toInt32());
    else if (n == QLatin1String("BOTTOMMARGIN")) MarginBottom = rpMargin(value.toInt32());
    else if (n == QLatin1String("ORIENTATION")) SetPaper(PaperSize, PaperWidth, PaperHeight, PaperBin, value.toInt32());
    else if (n == QLatin1String("PRINTTOPREVPAGE")) PrintToPrevPage = value.toBool();
    else if (n == QLatin1String("STRETCHTOPRINTABLE")) UseMargins = !value.toBool();
    else if (n == QLatin1String("COLUMNS")) Columns = rpColumns(value.toInt32());
    else if (n == QLatin1String("COLUMNWIDTH")) ColumnWidth = rpColumnSize(value.toInt32(), 0);
    else if (n == QLatin1String("COLUMNGAP")) ColumnGap = rpColumnSize(value.toInt32(), 0);
}

TrpValue TrpPage::GetProperty(const QString &name)
{
    const QString n = up(name);
    if (n == QLatin1String("TYPE")) return int(PageType);
    if (n == QLatin1String("VISIBLE")) return Visible;
    if (n == QLatin1String("NAME")) return Name;
    if (n == scriptPropertyName()) return TrpView::JoinLines(PrintScript);
    if (PageType == ptDialog) {
        if (n == QLatin1String("BORDERSTYLE")) return int(BorderStyle);
        if (n == QLatin1String("CAPTION")) return Caption;
        if (n == QLatin1String("COLOR")) return int(Color);
        if (n == QLatin1String("LEFT")) return int(FormLeft);
        if (n == QLatin1String("TOP")) return int(FormTop);
        if (n == QLatin1String("WIDTH")) return int(FormWidth);
        if (n == QLatin1String("HEIGHT")) return int(FormHeight);
        if (n == QLatin1String("POSITION")) return int(Position);
        return TrpValue::null();
    }
    // While a report builds, margins report the edges actually in use; otherwise they report the
    // stored values.
    const bool live = rpReport().IsBuilding();
    if (n == QLatin1String("SIZE")) return int(PaperSize);
    if (n == QLatin1String("WIDTH")) return rpRound(PaperWidth / 10.0 * 18 / 5);
    if (n == QLatin1String("HEIGHT")) return rpRound(PaperHeight / 10.0 * 18 / 5);
    if (n == QLatin1String("LEFTMARGIN")) return live ? LeftMarginUsed() : int(MarginLeft);
    if (n == QLatin1String("TOPMARGIN")) return live ? TopMarginUsed() : int(MarginTop);
    if (n == QLatin1String("RIGHTMARGIN")) return live ? RightEdge() : int(MarginRight);
    if (n == QLatin1String("BOTTOMMARGIN")) {
        if (!live) return int(MarginBottom);
        // the edge that bands fill up to: the page footer stays free
        int footer = Build ? Build->PageFooterHeight() : -1;
        if (footer < 0) {
            footer = 0;
            for (const auto &v : m_views)
                if (auto *bv = dynamic_cast<const TrpBandView *>(v.get()); bv && bv->BandType() == btPageFooter) {
                    footer = bv->Height;
                    break;
                }
        }
        // Example: paper bottom edge 2800 and footer 150 give 2650.
        return BottomEdgeOfPaper() - footer;
    }
    if (n == QLatin1String("ORIENTATION")) return int(Orientation);
    if (n == QLatin1String("PRINTTOPREVPAGE")) return PrintToPrevPage;
    if (n == QLatin1String("STRETCHTOPRINTABLE")) return !UseMargins;
    if (n == QLatin1String("COLUMNS")) return int(Columns);
    if (n == QLatin1String("COLUMNWIDTH")) return int(ColumnWidth);
    if (n == QLatin1String("COLUMNGAP")) return int(ColumnGap);
    return TrpValue::null();
}

// ---------------------------------------------------------------- TrpPages

TrpPage *TrpPages::GetPage(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return m_pages[size_t(index)].get();
}

TrpPage *TrpPages::Add() { return Add(std::make_unique<TrpPage>()); }

TrpPage *TrpPages::Add(std::unique_ptr<TrpPage> page)
{
    // The page is linked to the list's report before it joins the list.
    page->Report = m_report;
    m_pages.push_back(std::move(page));
    return m_pages.back().get();
}

void TrpPages::Delete(int index)
{
    // Out-of-range indexes are ignored; the page removed is destroyed.
    if (index >= 0 && index < Count()) m_pages.erase(m_pages.begin() + index);
}

int TrpPages::IndexOf(const TrpPage *page) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_pages[size_t(i)].get() == page) return i;
    return -1;
}

QString TrpPages::UniquePageName() const
{
    // The first of Page1 to Page10000 not borne by a page is returned, compared without regard to
    // case; if all are taken, the result is empty.
    for (int i = 1; i <= 10000; ++i) {
        const QString n = QStringLiteral("Page") + QString::number(i);
        bool taken = false;
        for (const auto &p : m_pages)
            if (kv::sameText(p->Name, n)) taken = true;
        if (!taken) return n;
    }
    return QString();
}

void TrpPages::ApplyAlignments(TrpCanvas *measuring)
{
    TrpObjectState &st = rpObjects();
    for (const auto &p : m_pages) {
        // The current page is switched per page and is left on the last page when the loop ends.
        st.CurPage = p.get();
        // Each view is placed against the others where they were designed:
        // one moved first would otherwise become the neighbour of a view it
        // was not beside, and the two would print at one place.
        struct Placed { TrpView *view; int left, width; };
        std::vector<Placed> placed;
        for (const auto &v : p->Views()) {
            if (v->BandAlign == baNone) continue;
            const int left = v->Left, width = v->Width;
            // Each view is aligned and its result recorded, then its design position is put back
            // at once. The next view is therefore aligned against designed neighbours; all results
            // are applied together afterwards.
            v->ApplyBandAlign(measuring);
            placed.push_back({v.get(), v->Left, v->Width});
            v->Left = left;
            v->Width = width;
        }
        for (const Placed &x : placed) {
            x.view->Left = x.left;
            x.view->Width = x.width;
        }
    }
}
