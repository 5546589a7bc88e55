/*
 * Shows a prepared report's pages in a scrollable, zoomable window that can also lend its page
 * area and toolbar to another widget. TrpPBox is a thin drawing surface that hands its paint,
 * mouse, wheel and resize events to TrpPreviewForm. The form keeps the view state: zoom factor and
 * mode, scroll offsets, the current page and the search position. Connect ties the form to a
 * report and its settings, then resetView and layoutPages compute each page's ScreenRect, which
 * painting, hit testing, scrolling and search all read. The chosen zoom is stored in a
 * process-wide TrpPreviewZoom, and keys are caught by an application-wide event filter that lives
 * exactly as long as the form.
 */
#include "report/windows/preview.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "platform/error.h"
#include "platform/opening.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "report/building/composite.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/output/exportfilter.h"
#include "report/output/printer.h"
#include "report/windows/dialogs.h"
#include "report/windows/enginectl.h"
#include "report/windows/previewpanel.h"
#include "report/windows/progress.h"
#include "report/windows/winpos.h"

namespace {

// Step for arrow keys, one wheel notch and the bars' single step; the wheel multiplies it by
// m_wheelMultiplier, which is 1 in a window and 3 in a host panel.
constexpr int kSmallChange = 10;
// Step for Page Up/Down without Ctrl, and the scroll bars' page step.
constexpr int kLargeChange = 200;

// Rounds half away from zero, so 1.5 gives 2 and -1.5 gives -2; it turns zoomed sizes into pixels.
int roundInt(double v) { return int(std::lround(v)); }

} // namespace

// One zoom state shared by every preview in the process: the constructor and resetView read it,
// and storeZoom writes it after SetZoom.
TrpPreviewZoom &rpPreviewZoom()
{
    static TrpPreviewZoom z;
    return z;
}

// ---------------------------------------------------------------- page area

TrpPBox::TrpPBox(TrpPreviewForm *form, QWidget *parent) : QWidget(parent), m_form(form)
{
    setObjectName(QStringLiteral("TrpPBox"));
    // The form paints every pixel of the box (grey background or button face, then the pages), so
    // Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive without a pressed button, so boxMouseMove can show link text and a hand cursor
    // on hover.
    setMouseTracking(true);
    // The box takes focus so key presses have a target inside the preview; the form's event filter
    // handles them.
    setFocusPolicy(Qt::StrongFocus);
}

void TrpPBox::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    // Only the damaged rectangle is passed, so paintPages skips pages outside it and drops their
    // unpacked data.
    m_form->paintPages(p, e->rect());
}

void TrpPBox::mousePressEvent(QMouseEvent *e) { m_form->boxMousePress(e); }
void TrpPBox::mouseMoveEvent(QMouseEvent *e) { m_form->boxMouseMove(e); }
void TrpPBox::mouseReleaseEvent(QMouseEvent *e) { m_form->boxMouseRelease(e); }

// Flags the next left press to be ignored by boxMousePress, and makes the page last clicked the
// current one.
void TrpPBox::mouseDoubleClickEvent(QMouseEvent *)
{
    m_form->m_skipPress = true;
    // m_lastClickedPage is 1-based and stays 0 until a page is clicked, so a double click before
    // any page click leaves the current page unchanged.
    if (m_form->m_lastClickedPage > 0) m_form->m_curPage = m_form->m_lastClickedPage;
    m_form->showPageNum();
    // Editing prepared pages needs a designer, which this system does not have.
}

void TrpPBox::wheelEvent(QWheelEvent *e)
{
    // One notch scrolls 10 pixels in a window and 30 in a host panel; only the sign of the
    // vertical delta is read, not its size.
    const int step = kSmallChange * m_form->m_wheelMultiplier;
    QScrollBar *v = m_form->VScrollBar;
    // setValue clamps to the bar's range and emits valueChanged, which runs vScrolled and updates
    // the current page.
    v->setValue(v->value() + (e->angleDelta().y() > 0 ? -step : step));
    e->accept();
}

void TrpPBox::resizeEvent(QResizeEvent *) { m_form->FormResize(); }

// ---------------------------------------------------------------- window

TrpPreviewForm::TrpPreviewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TrpPreviewForm"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    resize(640, 480);
    // The widgets must exist before applyTexts sets their texts.
    buildWindow();
    applyTexts();
    const TrpPreviewZoom &z = rpPreviewZoom();
    // The starting zoom comes from the shared state; Connect reloads it through resetView after
    // applyButtons may have changed the mode.
    m_factor = z.Factor;
    m_mode = z.Mode;
    // An application-wide filter sees key presses for any widget, including those of a panel that
    // borrowed the page area; eventFilter decides which ones belong here.
    qApp->installEventFilter(this);
}

// Removing the filter keeps the application from calling into a destroyed form.
TrpPreviewForm::~TrpPreviewForm() { qApp->removeEventFilter(this); }

// Creates every child widget and wires its handler; positions are set later by layoutPages.
void TrpPreviewForm::buildWindow()
{
    auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    Panel1 = named(new QWidget(this), "Panel1");
    rpSetPanelAlign(Panel1, raTop);
    Panel1->setAutoFillBackground(true);
    // Each toolbar button gets an object name, a translated caption and a HelpContext number,
    // which endHelpMode looks up.
    auto button = [&](const char *name, const char *caption, int tag) {
        auto *b = named(new TrpTBButton(Panel1), name);
        b->SetCaption(kv::uiText(caption));
        b->setProperty("HelpContext", tag);
        // Wide enough for the caption in the program's language.
        b->resize(caption[0] ? std::max(50, b->fontMetrics().horizontalAdvance(b->Caption()) + 12) : 26, 26);
        return b;
    };
    // layoutPages rewrites this caption with the current percentage, so the button gets a fixed
    // 50-pixel width.
    ZoomBtn = button("ZoomBtn", "200%", 200);
    ZoomBtn->resize(50, 26);
    rpTBSeparator1 = named(new TrpTBSeparator(Panel1), "rpTBSeparator1");
    LoadBtn = button("LoadBtn", "Open", 201);
    SaveBtn = button("SaveBtn", "Save", 202);
    PrintBtn = button("PrintBtn", "Print", 203);
    PageSetupBtn = button("PageSetupBtn", "Setup", 203);
    rpTBSeparator2 = named(new TrpTBSeparator(Panel1), "rpTBSeparator2");
    FindBtn = button("FindBtn", "Find", 204);
    HelpBtn = button("HelpBtn", "?", 0);
    // The caption-based width is overridden to keep the help button a 26-pixel square.
    HelpBtn->resize(26, 26);
    rpTBSeparator3 = named(new TrpTBSeparator(Panel1), "rpTBSeparator3");
    ExitBtn = button("ExitBtn", "Close", 205);
    // Toolbar buttons never take focus, so key focus stays on the page box.
    for (TrpTBButton *b : {ZoomBtn, LoadBtn, SaveBtn, PrintBtn, PageSetupBtn, FindBtn, HelpBtn, ExitBtn})
        b->setFocusPolicy(Qt::NoFocus);

    ScrollBox1 = named(new QWidget(this), "ScrollBox1");
    // The page box is a child of the scroll box but sends every event back to this form.
    PBox = new TrpPBox(this, ScrollBox1);
    RPanel = named(new QWidget(this), "RPanel");
    VScrollBar = named(new QScrollBar(Qt::Vertical, RPanel), "VScrollBar");
    PgUp = named(new TrpTBButton(RPanel), "PgUp");
    PgDown = named(new TrpTBButton(RPanel), "PgDown");
    PgUp->SetCaption(QStringLiteral("\u25B2"));
    PgDown->SetCaption(QStringLiteral("\u25BC"));
    BPanel = named(new QWidget(this), "BPanel");
    Label1 = named(new QLabel(BPanel), "Label1");
    Label2 = named(new QLabel(BPanel), "Label2");
    HScrollBar = named(new QScrollBar(Qt::Horizontal, BPanel), "HScrollBar");
    for (QScrollBar *s : {VScrollBar, HScrollBar}) {
        // This range is temporary; layoutPages replaces it with the real scrollable extent.
        s->setRange(0, 32000);
        s->setSingleStep(kSmallChange);
        s->setPageStep(kLargeChange);
        s->setFocusPolicy(Qt::NoFocus);
    }
    PgUp->setFocusPolicy(Qt::NoFocus);
    PgDown->setFocusPolicy(Qt::NoFocus);
    // Both bars drive the drawing offsets; layoutPages, scrollToPage and searchFrom block these
    // signals while they set values themselves.
    connect(VScrollBar, &QScrollBar::valueChanged, this, &TrpPreviewForm::vScrolled);
    connect(HScrollBar, &QScrollBar::valueChanged, this, &TrpPreviewForm::hScrolled);
    PgUp->OnClick = [this] { PgUpClick(); };
    PgDown->OnClick = [this] { PgDownClick(); };
    ZoomBtn->OnClick = [this] { ZoomBtnClick(); };
    LoadBtn->OnClick = [this] { LoadBtnClick(); };
    SaveBtn->OnClick = [this] { SaveBtnClick(); };
    PrintBtn->OnClick = [this] { PrintBtnClick(); };
    PageSetupBtn->OnClick = [this] { PageSetupBtnClick(); };
    FindBtn->OnClick = [this] { FindBtnClick(); };
    ExitBtn->OnClick = [this] { ExitBtnClick(); };
    HelpBtn->OnClick = [this] { HelpBtnClick(); };
    Label1->setProperty("HelpContext", 206);
    Label2->setProperty("HelpContext", 206);
    PBox->setProperty("HelpContext", 207);

    // Zoom menu: tags above 3 are percentages, and tags 1 to 3 are the fit modes that layoutPages
    // computes (page width, one page high, two pages wide).
    ProcMenu = named(new QMenu(this), "ProcMenu");
    // The action group ties the items' check marks together.
    auto *group = new QActionGroup(ProcMenu);
    auto item = [&](const char *name, const char *caption, int tag) {
        QAction *a = ProcMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setData(tag);
        a->setCheckable(true);
        group->addAction(a);
        // Each item captures its own tag, and triggering it passes that tag to SetZoom.
        connect(a, &QAction::triggered, this, [this, tag] { SetZoom(tag); });
        return a;
    };
    N2001 = item("N2001", "200%", 200);
    N1501 = item("N1501", "150%", 150);
    N1001 = item("N1001", "100%", 100);
    N751 = item("N751", "75%", 75);
    N501 = item("N501", "50%", 50);
    N251 = item("N251", "25%", 25);
    N101 = item("N101", "10%", 10);
    // The fit-mode items get their texts later, in applyTexts.
    N1 = item("N1", "", 1);
    N2 = item("N2", "", 2);
    N3 = item("N3", "", 3);
    // 100% stays checked until checkZoomItem matches the real zoom.
    N1001->setChecked(true);
    N4 = ProcMenu->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    // Items made here start hidden, and applyButtons and ZoomBtnClick hide them again.
    auto plain = [&](const char *name) {
        QAction *a = ProcMenu->addAction(QString());
        a->setObjectName(QLatin1String(name));
        a->setVisible(false);
        return a;
    };
    N5 = plain("N5");
    N6 = plain("N6");
    N7 = plain("N7");
    N4->setVisible(false);
}

void TrpPreviewForm::applyTexts()
{
    // Texts come from the engine's string table by number, so they follow the program's language.
    N1->setText(LoadEngineString(53020));
    N2->setText(LoadEngineString(53021));
    N3->setText(LoadEngineString(53022));
    N5->setText(LoadEngineString(53029));
    N6->setText(LoadEngineString(53030));
    N7->setText(LoadEngineString(53031));
    ZoomBtn->setToolTip(LoadEngineString(53024));
    LoadBtn->setToolTip(LoadEngineString(53025));
    SaveBtn->setToolTip(LoadEngineString(53026));
    PrintBtn->setToolTip(LoadEngineString(53027));
    FindBtn->setToolTip(LoadEngineString(53028));
    HelpBtn->setToolTip(LoadEngineString(53032));
    ExitBtn->setToolTip(LoadEngineString(53023));
}

// Null when no report is connected or the report has been destroyed; callers check for it.
TrpEMFPages *TrpPreviewForm::Pages() const { return m_report ? &m_report->EMFPages() : nullptr; }
int TrpPreviewForm::PageCount() const { return m_report ? m_report->EMFPages().Count() : 0; }

kv::Ui &TrpPreviewForm::ui() const
{
    // Borrowed by a panel, the pages ask through the window they are shown in.
    return kv::UiOf(m_host ? static_cast<const QObject *>(m_host) : this);
}

bool TrpPreviewForm::hasPrinter() const
{
    // When the settings supply HasPrinter, its answer alone decides whether printing is enabled.
    if (m_settings.HasPrinter) return m_settings.HasPrinter();
    // The virtual printer (a PDF file) is always there.
    return !rpPrinter().Printers().isEmpty();
}

void TrpPreviewForm::Connect(TrpReport &report, const TrpPreviewSettings &settings)
{
    // The old report's destroyed connection is dropped first, so the destruction of a previous
    // report cannot clear the new one.
    if (m_report) disconnect(m_report, &QObject::destroyed, this, nullptr);
    m_report = &report;
    // A modeless preview may outlive its report: it then shows no pages.
    connect(&report, &QObject::destroyed, this, [this] {
        m_report = nullptr;
        m_found = false;
        showPageNum();
        PBox->update();
    });
    // Settings are stored before applyButtons reads them, and applyButtons may set the shared zoom
    // mode before resetView loads it.
    m_settings = settings;
    applyButtons();
    resetView(true);
}

void TrpPreviewForm::ShowReport(TrpReport &report, const TrpPreviewSettings &settings)
{
    Connect(report, settings);
    if (!m_settings.ModalPreview) {
        show();
        return;
    }
    // The QPointer tells whether the form was deleted during the modal loop, so no member is
    // touched after that.
    QPointer<TrpPreviewForm> self(this);
    ui().runModal(*this);
    // A window to be freed when closed that ended without a close (a user
    // interface that only hid it) is freed all the same.
    if (self && testAttribute(Qt::WA_DeleteOnClose) && isHidden()) deleteLater();
}

void TrpPreviewForm::applyButtons()
{
    // Each bit of the PreviewButtons mask shows one button.
    const int b = m_settings.PreviewButtons;
    ZoomBtn->setVisible(b & pbZoom);
    LoadBtn->setVisible(b & pbLoad);
    SaveBtn->setVisible(b & pbSave);
    PrintBtn->setVisible(b & pbPrint);
    FindBtn->setVisible(b & pbFind);
    // Help and exit belong to a window of its own, not to a panel's toolbar.
    const bool ownToolbar = Panel1->parentWidget() == this;
    HelpBtn->setVisible((b & pbHelp) && ownToolbar);
    ExitBtn->setVisible((b & pbExit) && ownToolbar);
    PageSetupBtn->setVisible(b & pbPageSetup);
    rpTBSeparator1->setVisible(b & pbZoom);
    // isVisibleTo gives the visibility a button will have once the toolbar shows, even before it
    // is on screen.
    rpTBSeparator3->setVisible(FindBtn->isVisibleTo(Panel1) || HelpBtn->isVisibleTo(Panel1));
    PrintBtn->setEnabled(hasPrinter());
    // Page setup needs a printer too, so it copies the print button's enabled state.
    PageSetupBtn->setEnabled(PrintBtn->isEnabled());
    // Prepared pages are edited in a designer, which this system has not.
    for (QAction *a : {N4, N5, N6, N7}) a->setVisible(false);
    // Any initial zoom other than pzDefault overwrites the shared mode, which resetView then
    // loads; pzDefault keeps whatever the last preview stored.
    switch (m_settings.InitialZoom) {
    case pzPageWidth: rpPreviewZoom().Mode = 1; break;
    case pzOnePage: rpPreviewZoom().Mode = 2; break;
    case pzTwoPages: rpPreviewZoom().Mode = 3; break;
    case pzDefault: break;
    }
    for (TrpTBButton *btn : {ZoomBtn, LoadBtn, SaveBtn, PrintBtn, PageSetupBtn, FindBtn, HelpBtn, ExitBtn})
        btn->SetGrayedInactive(m_settings.GrayedButtons);
    rpLayoutToolbar(Panel1);
}

// In a fit mode, the item whose tag equals m_mode is checked and the others are unchecked. At a
// percentage, the item matching the rounded percent is checked; for example, factor 0.75 checks
// 75%. If nothing matches, as with 0.8, every item is unchecked, so no wrong zoom shows as
// checked.
void TrpPreviewForm::checkZoomItem()
{
    for (QAction *a : ProcMenu->actions()) {
        if (!a->isCheckable()) continue;
        const int tag = a->data().toInt();
        if (m_mode != 0) a->setChecked(tag == m_mode);
        else if (tag > 3 && tag == roundInt(m_factor * 100)) a->setChecked(true);
    }
    if (m_mode == 0 && ProcMenu->actions().size() > 0) {
        bool any = false;
        for (QAction *a : ProcMenu->actions())
            if (a->isCheckable() && a->data().toInt() > 3 && a->data().toInt() == roundInt(m_factor * 100)) any = true;
        if (!any)
            for (QAction *a : ProcMenu->actions())
                if (a->isCheckable()) a->setChecked(false);
    }
}

// resetPage=true, as passed by Connect, returns to page 1 at the top and clears the search
// highlight; false keeps the page and the scroll position.
void TrpPreviewForm::resetView(bool resetPage)
{
    const TrpPreviewZoom &z = rpPreviewZoom();
    m_factor = z.Factor;
    m_mode = z.Mode;
    checkZoomItem();
    if (resetPage) {
        m_curPage = 1;
        m_ofsX = m_ofsY = 0;
        HScrollBar->setValue(0);
        VScrollBar->setValue(0);
        m_found = false;
    }
    showPageNum();
    layoutPages();
    // Every page is marked hidden and its unpacked data dropped; paintPages unpacks again only the
    // pages it draws.
    if (TrpEMFPages *pages = Pages())
        for (int i = 0; i < pages->Count(); ++i) {
            pages->GetPage(i)->Visible = false;
            pages->GetPage(i)->UnpackedPage.reset();
        }
    // N7 is enabled only when there is more than one page.
    N7->setEnabled(PageCount() > 1);
    PBox->update();
}

void TrpPreviewForm::showPageNum()
{
    // The label reads as text followed by "current/total", for example "3/12"; OnPageChanged lets
    // an owner follow each page change.
    Label1->setText(LoadEngineString(55004) + QLatin1Char(' ') + QString::number(m_curPage) + QLatin1Char('/')
                    + QString::number(PageCount()));
    if (OnPageChanged) OnPageChanged();
}

TrpRect TrpPreviewForm::PageRect(int index) const
{
    // index is 0-based; an empty TrpRect comes back when there is no report or GetPage gives no
    // page.
    TrpEMFPages *pages = Pages();
    const TrpPreparedPage *p = pages ? pages->GetPage(index) : nullptr;
    return p ? p->ScreenRect : TrpRect();
}

void TrpPreviewForm::FormResize()
{
    layoutPages();
    PBox->update();
}

void TrpPreviewForm::layoutPages()
{
    // Panels: toolbar on top, status at the bottom, page buttons on the right,
    // in this window or in the panel that borrowed them.
    QWidget *host = m_host ? m_host : this;
    // Geometry is in the host's contents area, because the panels are the host's children.
    const QRect area = host->contentsRect();
    const int x0 = area.left(), y0 = area.top(), hostW = area.width(), hostH = area.height();
    const bool toolbarHere = Panel1->parentWidget() == host;
    // The toolbar's height counts only when it sits in this host and is not hidden.
    const int tbH = toolbarHere && !Panel1->isHidden() ? 26 : 0;
    const int rW = 16, bH = 18;
    if (toolbarHere) Panel1->setGeometry(x0, y0, hostW, 26);
    else Panel1->setGeometry(0, 0, width(), 26);
    rpLayoutToolbar(Panel1);
    const bool rVisible = !RPanel->isHidden();
    const bool bVisible = !BPanel->isHidden();
    RPanel->setGeometry(x0 + hostW - rW, y0 + tbH, rW, std::max(0, hostH - tbH - (bVisible ? bH : 0)));
    BPanel->setGeometry(x0, y0 + hostH - bH, hostW, bH);
    ScrollBox1->setGeometry(x0, y0 + tbH, std::max(0, hostW - (rVisible ? rW : 0)),
                            std::max(0, hostH - tbH - (bVisible ? bH : 0)));
    // Setting the box geometry triggers TrpPBox::resizeEvent, which runs this layout again; the
    // equality check stops the repeat once the sizes agree.
    if (PBox->geometry() != ScrollBox1->rect()) {
        const QSignalBlocker b(this);
        PBox->setGeometry(ScrollBox1->rect());
    }
    // The page buttons stack at the bottom of the right panel, and the vertical bar fills the
    // space above them.
    PgDown->setGeometry(0, RPanel->height() - 16, rW, 16);
    PgUp->setGeometry(0, RPanel->height() - 32, rW, 16);
    VScrollBar->setGeometry(0, 0, rW, std::max(0, RPanel->height() - 32));
    Label1->setGeometry(2, 0, 100, bH);
    Label2->setGeometry(104, 0, 200, bH);
    // The horizontal bar starts right of both labels (2+100 and 104+200) and stops before the
    // right panel.
    HScrollBar->setGeometry(306, 0, std::max(0, hostW - 306 - (rVisible ? rW : 0)), bH);

    TrpEMFPages *pages = Pages();
    if (!pages || pages->Count() == 0) return;
    const int boxW = PBox->width(), boxH = PBox->height();
    // Fit modes measure the current page, clamped into 1..Count, with sizes of at least 1 so the
    // divisions stay defined.
    const TrpPreparedPage *cur = pages->GetPage(std::clamp(m_curPage, 1, pages->Count()) - 1);
    const int pw = std::max(1, cur->PageMetrics.Width), ph = std::max(1, cur->PageMetrics.Height);
    switch (m_mode) {
    // Mode 1 fits the width with 10 pixels on each side; for example, a 794-wide page in an
    // 814-wide box gives 1.0. Mode 2 fits the height. Mode 3 fits two pages side by side with
    // 10-pixel margins and a 10-pixel gap.
    case 1: m_factor = double(boxW - 20) / pw; break;
    case 2: m_factor = double(boxH - 20) / ph; break;
    case 3: m_factor = double(boxW - 30) / (2.0 * pw); break;
    // At a fixed percentage the factor stays as set, and only the menu check marks are refreshed.
    default: checkZoomItem(); break;
    }
    // A box smaller than its margins would give zero or a negative factor; 0.01 keeps the sizes
    // and the mouse divisions defined.
    if (m_factor <= 0) m_factor = 0.01;
    ZoomBtn->SetCaption(QString::number(roundInt(m_factor * 100)) + QLatin1Char('%'));

    // Pages per row: the largest run that fits the box.
    int perRow = 0, count = 0, edge = 10;
    // Adds each page's width plus a 10-pixel gap from the left edge; a page that would pass the
    // right edge ends the run and is not counted. Example: a 500-wide box with 200-wide pages
    // reaches 220, then 430, then 640 > 500, which ends a run of 2.
    for (int i = 0; i < pages->Count(); ++i) {
        const int w = roundInt(pages->GetPage(i)->PageMetrics.Width * m_factor);
        const int next = w + edge + 10;
        if (next > boxW) {
            perRow = std::max(perRow, count);
            edge = 10;
            count = 0;
        } else {
            edge = next;
            ++count;
        }
        if (i == pages->Count() - 1) perRow = std::max(perRow, count);
    }
    // At least one page per row even when a single page is wider than the box; fit modes 2 and 3
    // force one and two pages per row.
    perRow = std::max(1, perRow);
    if (m_mode == 2) perRow = 1;
    if (m_mode == 3) perRow = 2;
    m_perRow = perRow;

    // Rows are stacked 10 pixels apart, each as tall as its tallest page, while right and bottom
    // track the laid-out extent.
    int top = 10, right = 0, bottom = 0;
    for (int i = 0; i < pages->Count();) {
        int x = 10, rowH = 0;
        for (int k = 0; k < perRow && i < pages->Count(); ++k, ++i) {
            TrpPreparedPage *p = pages->GetPage(i);
            const int w = roundInt(p->PageMetrics.Width * m_factor), h = roundInt(p->PageMetrics.Height * m_factor);
            int left = x;
            // In a single column, a page narrower than the box is centred.
            if (perRow == 1 && w < boxW) left = (boxW - w) / 2;
            p->ScreenRect = TrpRect{left, top, left + w, top + h};
            x = left + w + 10;
            rowH = std::max(rowH, h);
            right = std::max(right, left + w);
            bottom = std::max(bottom, top + h);
        }
        top += rowH + 10;
    }
    // The range is how far the content, plus a 10-pixel margin, passes the box; a right edge of
    // 1210 in a 1000-wide box gives 220.
    const int hMax = right >= boxW ? right - boxW + 10 : 0;
    const int vMax = bottom >= boxH ? bottom - boxH + 10 : 0;
    {
        // Blocking keeps vScrolled from picking a new current page while the new ranges clamp the
        // values; the offsets are then read back from the clamped values.
        const QSignalBlocker bh(HScrollBar), bv(VScrollBar);
        HScrollBar->setRange(0, hMax);
        VScrollBar->setRange(0, vMax);
        m_ofsX = -HScrollBar->value();
        m_ofsY = -VScrollBar->value();
    }
    HScrollBar->setEnabled(hMax > 0);
    VScrollBar->setEnabled(vMax > 0);
    // Brings the current page's top back into view at the new zoom.
    scrollToPage();
}

// Puts the current page's top 10 pixels below the view's top; setValue clamps at the range ends,
// so the last pages may sit lower.
void TrpPreviewForm::scrollToPage()
{
    TrpEMFPages *pages = Pages();
    const TrpPreparedPage *p = pages ? pages->GetPage(m_curPage - 1) : nullptr;
    if (!p) return;
    // Blocked so that vScrolled does not reassign the current page by visible area.
    const QSignalBlocker b(VScrollBar);
    VScrollBar->setValue(p->ScreenRect.Top - 10);
    m_ofsY = -VScrollBar->value();
    PBox->update();
}

void TrpPreviewForm::vScrolled(int value)
{
    m_ofsY = -value;
    // The current page is the one the view shows most of: a page scrolled in
    // by Page Down counts once it fills more of the view than the one above.
    if (TrpEMFPages *pages = Pages()) {
        // The view spans value to value+height, with a height of at least 12 so an unsized box
        // still matches pages.
        const int top = value, bottom = value + std::max(PBox->height(), 12);
        int most = 0;
        for (int i = 0; i < pages->Count(); ++i) {
            const TrpRect &r = pages->GetPage(i)->ScreenRect;
            // Pages out of view give zero or less and never win; a tie keeps the earlier page, and
            // if no page overlaps, m_curPage is unchanged.
            const int shown = std::min(r.Bottom, bottom) - std::max(r.Top, top);
            if (shown > most) {
                most = shown;
                m_curPage = i + 1;
            }
        }
    }
    showPageNum();
    PBox->update();
}

void TrpPreviewForm::hScrolled(int value)
{
    m_ofsX = -value;
    PBox->update();
}

void TrpPreviewForm::GoToPage(int page)
{
    // page is 1-based, and numbers out of range are ignored.
    if (page < 1 || page > PageCount()) return;
    m_curPage = page;
    showPageNum();
    scrollToPage();
}

void TrpPreviewForm::PgUpClick()
{
    // At the first page the count stays put, but the view still snaps back to that page's top.
    if (m_curPage > 1) --m_curPage;
    showPageNum();
    scrollToPage();
}

void TrpPreviewForm::PgDownClick()
{
    // At the last page the count stays put, but the view still realigns to that page's top.
    if (m_curPage < PageCount()) ++m_curPage;
    showPageNum();
    scrollToPage();
}

// Saves this form's zoom so the next preview opens with it.
void TrpPreviewForm::storeZoom()
{
    rpPreviewZoom().Factor = m_factor;
    rpPreviewZoom().Mode = m_mode;
}

void TrpPreviewForm::SetZoom(int tag)
{
    // With no pages nothing changes, check marks included. Tags 1 to 3 select a fit mode, and any
    // other tag is a percentage, so 150 sets factor 1.5.
    if (PageCount() == 0) return;
    m_ofsX = 0;
    if (tag >= 1 && tag <= 3) {
        m_mode = tag;
    } else {
        m_mode = 0;
        m_factor = tag / 100.0;
    }
    for (QAction *a : ProcMenu->actions())
        if (a->isCheckable() && a->data().toInt() == tag) a->setChecked(true);
    // The horizontal scroll restarts at the left edge for the new width.
    HScrollBar->setValue(0);
    layoutPages();
    storeZoom();
    PBox->update();
}

void TrpPreviewForm::ZoomBtnClick()
{
    // The normally hidden items are hidden again before the menu pops up just below the button.
    for (QAction *a : {N4, N5, N6, N7}) a->setVisible(false);
    ProcMenu->popup(ZoomBtn->mapToGlobal(QPoint(0, ZoomBtn->height())));
}

// ---------------------------------------------------------------- painting

void TrpPreviewForm::paintPages(QPainter &p, const QRect &region)
{
    TrpEMFPages *pages = Pages();
    // With no report or no pages, the whole box, not just the damaged region, is filled with the
    // button face colour.
    if (!pages || pages->Count() == 0) {
        p.fillRect(PBox->rect(), rpToQColor(clBtnFace));
        return;
    }
    // The grey background is painted only over the damaged region; the pages are drawn on top of
    // it.
    p.fillRect(region, QColor(128, 128, 128));
    for (int i = 0; i < pages->Count(); ++i) {
        TrpPreparedPage *pg = pages->GetPage(i);
        // ScreenRect is in layout coordinates, and the scroll offsets (zero or negative) move it
        // into the box.
        const QRect r = pg->ScreenRect.toQRect().translated(m_ofsX, m_ofsY);
        // A page is drawn only when it meets the damaged region. A page out of view that still
        // holds unpacked data gets a DrawPage call with no canvas before that data is dropped.
        pg->Visible = !(r.top() > 2000 + PBox->height() || r.bottom() < 0) && r.intersects(region);
        if (!pg->Visible) {
            if (pg->UnpackedPage) pages->DrawPage(i, nullptr, QRect());
            pg->UnpackedPage.reset();
            continue;
        }
        p.fillRect(r, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // These two lines, one pixel right of and below the frame, give the page a thin shadow.
        p.drawLine(r.left() + 1, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        p.drawLine(r.right() + 1, r.bottom() + 1, r.right() + 1, r.top() + 1);
        QRect target = r;
        // Pages without UseMargins are drawn into a target worked out by rpPrintableTarget from
        // the page metrics and margins at the current factor.
        if (!pg->UseMargins) target = rpPrintableTarget(r, pg->PageMetrics, pg->Margins, m_factor, m_factor);
        try {
            p.save();
            // Clipping to the inside of the frame keeps the content from painting over it.
            p.setClipRect(r.adjusted(1, 1, -1, -1));
            TrpCanvas canvas(&p, TrpCanvasKind::Screen);
            canvas.SetClipRect(TrpRect::fromQRect(r.adjusted(1, 1, -1, -1)));
            pages->DrawPage(i, &canvas, target);
            p.restore();
        } catch (const kv::Error &e) {
            p.restore();
            p.setPen(Qt::red);
            p.drawText(r.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, e.message());
        }
        // The last find, inverted.
        if (m_found && m_findPage == i) {
            // The found rectangle is in page units, so it is scaled by the factor and offset to
            // the page, with one extra pixel of height.
            const QRect fr(r.left() + roundInt(m_foundRect.Left * m_factor), r.top() + roundInt(m_foundRect.Top * m_factor),
                           roundInt(m_foundRect.width() * m_factor), roundInt(m_foundRect.height() * m_factor) + 1);
            p.save();
            // XOR with white inverts the pixels underneath, so the found text stays readable.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(fr, Qt::white);
            p.restore();
        }
    }
}

// ---------------------------------------------------------------- mouse

int TrpPreviewForm::pageAt(const QPoint &pt) const
{
    // Returns a 0-based index or -1; removing the scroll offsets turns the point back into layout
    // coordinates.
    TrpEMFPages *pages = Pages();
    if (!pages) return -1;
    for (int i = 0; i < pages->Count(); ++i)
        if (pages->GetPage(i)->ScreenRect.contains(pt.x() - m_ofsX, pt.y() - m_ofsY)) return i;
    return -1;
}

bool TrpPreviewForm::FollowLink(const QString &link)
{
    // Links the platform can open go there. Otherwise, the text after the first '@' is read as a
    // page number, and false comes back only when there is no '@' or nothing follows it.
    if (rpIsOpenableLink(link)) {
        rpOpenLink(ui(), link);
        return true;
    }
    const int at = link.indexOf(QLatin1Char('@'));
    if (at < 0 || at + 1 >= link.size()) return false;
    // A link that is no page number is ignored rather than ending in an error.
    bool ok = false;
    int n = link.mid(at + 1).trimmed().toInt(&ok);
    if (!ok) return true;
    // Numbers below 1 go to page 1, and numbers past the last page change nothing.
    if (n < 1) n = 1;
    if (n <= PageCount()) GoToPage(n);
    return true;
}

void TrpPreviewForm::boxMousePress(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        (PopupMenu ? PopupMenu.data() : ProcMenu)->popup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // The one press flagged by mouseDoubleClickEvent is swallowed here.
    if (m_skipPress) {
        m_skipPress = false;
        return;
    }
    const QPoint pt = e->position().toPoint();
    const int i = pageAt(pt);
    bool answered = false;
    if (i >= 0) {
        m_curPage = i + 1;
        m_lastClickedPage = i + 1;
        showPageNum();
        const TrpRect &r = Pages()->GetPage(i)->ScreenRect;
        // Converts screen to page units by removing the offsets and the page's left and top edges,
        // then dividing by the factor; at factor 2, a click 100 pixels into the page becomes page
        // point 50.
        const QPoint pagePt(roundInt((pt.x() - m_ofsX - r.Left) / m_factor), roundInt((pt.y() - m_ofsY - r.Top) / m_factor));
        TrpHit hit;
        try {
            // true asks ObjectAt to act on the click, and the hit reports a link if there is one.
            answered = Pages()->ObjectAt(i, pagePt, true, hit);
        } catch (const kv::Error &err) {
            // On error the message is shown and no drag starts.
            kv::ShowError(err.message(), this);
            return;
        }
        if (answered && !hit.Link.isEmpty()) FollowLink(hit.Link);
    }
    // A click that hits no object, including one between pages, starts dragging the view.
    if (!answered) {
        m_dragging = true;
        // The drag uses global positions, because the content moves under the mouse and local
        // positions would shift with it.
        m_dragPos = e->globalPosition().toPoint();
    }
}

void TrpPreviewForm::boxMouseMove(QMouseEvent *e)
{
    if (m_dragging) {
        const QPoint g = e->globalPosition().toPoint();
        const QPoint d = g - m_dragPos;
        m_dragPos = g;
        // The bars move opposite to the mouse so the content follows the hand; setValue clamps and
        // runs the scroll slots.
        HScrollBar->setValue(HScrollBar->value() - d.x());
        VScrollBar->setValue(VScrollBar->value() - d.y());
        return;
    }
    const QPoint pt = e->position().toPoint();
    const int i = pageAt(pt);
    QString text;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (i >= 0) {
        const TrpRect &r = Pages()->GetPage(i)->ScreenRect;
        const QPoint pagePt(roundInt((pt.x() - m_ofsX - r.Left) / m_factor), roundInt((pt.y() - m_ofsY - r.Top) / m_factor));
        TrpHit hit;
        try {
            // false makes this a hover lookup only, with no action.
            if (Pages()->ObjectAt(i, pagePt, false, hit)) {
                text = hit.Link;
                if (hit.Cursor != 0) cursor = Qt::PointingHandCursor;
                const int at = text.indexOf(QLatin1Char('@'));
                // A link carrying a page number after '@' is shown as the page label and that
                // number instead of the raw link.
                if (at >= 0 && at + 1 < text.size()) {
                    bool ok = false;
                    const int n = text.mid(at + 1).trimmed().toInt(&ok);
                    if (ok) text = LoadEngineString(55004) + QLatin1Char(' ') + QString::number(n);
                }
            }
        } catch (const kv::Error &) {
        }
    }
    PBox->setCursor(cursor);
    Label2->setText(text);
}

void TrpPreviewForm::boxMouseRelease(QMouseEvent *) { m_dragging = false; }

// ---------------------------------------------------------------- keys

bool TrpPreviewForm::eventFilter(QObject *o, QEvent *e)
{
    // In help mode, the next press anywhere in the application ends help mode and is consumed.
    if (m_helpMode && e->type() == QEvent::MouseButtonPress && o->isWidgetType()) {
        endHelpMode(static_cast<QWidget *>(o), static_cast<QMouseEvent *>(e));
        return true;
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    auto *w = qobject_cast<QWidget *>(o);
    if (!w) return false;
    // Keys reach the pages where they are shown: this window, or the panel that borrowed them.
    const bool mine = m_host ? (w == m_host || m_host->isAncestorOf(w)) && m_host->isVisible()
                             : w->window() == this && isVisible();
    if (!mine) return false;
    if (e->type() == QEvent::ShortcutOverride) {
        // The window's own keys are not taken as shortcuts elsewhere.
        e->accept();
        return false;
    }
    // Keys that handleKey reports as handled are consumed, and the rest pass on.
    return handleKey(static_cast<QKeyEvent *>(e));
}

bool TrpPreviewForm::handleKey(QKeyEvent *e)
{
    // Plain arrows and Page keys scroll. With Ctrl, Page keys change the page, Home scrolls to the
    // top and End goes to the last page.
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    QScrollBar *v = VScrollBar, *h = HScrollBar;
    switch (e->key()) {
    case Qt::Key_Up: v->setValue(v->value() - kSmallChange); return true;
    case Qt::Key_Down: v->setValue(v->value() + kSmallChange); return true;
    case Qt::Key_Left: h->setValue(h->value() - kSmallChange); return true;
    case Qt::Key_Right: h->setValue(h->value() + kSmallChange); return true;
    case Qt::Key_PageUp:
        if (ctrl) PgUpClick();
        else v->setValue(v->value() - kLargeChange);
        return true;
    case Qt::Key_PageDown:
        if (ctrl) PgDownClick();
        else v->setValue(v->value() + kLargeChange);
        return true;
    case Qt::Key_Home:
        if (ctrl) {
            // Moving to the top runs vScrolled, which makes the first page current.
            v->setValue(0);
            return true;
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            GoToPage(PageCount());
            return true;
        }
        break;
    case Qt::Key_Space: ZoomBtnClick(); return true;
    case Qt::Key_Escape: ExitBtnClick(); return true;
    case Qt::Key_F3:
        if (!ctrl) {
            if (!m_findText.isEmpty()) FindNext();
            return true;
        }
        break;
    case Qt::Key_O:
        if (ctrl) {
            LoadBtnClick();
            return true;
        }
        break;
    case Qt::Key_S:
        if (ctrl) {
            SaveBtnClick();
            return true;
        }
        break;
    case Qt::Key_P:
        if (ctrl) {
            if (PrintBtn->isEnabled()) PrintBtnClick();
            return true;
        }
        break;
    case Qt::Key_F:
        if (ctrl) {
            FindBtnClick();
            return true;
        }
        break;
    case Qt::Key_Tab:
    // Tab keys are swallowed, so focus never moves out of the page box.
    case Qt::Key_Backtab: return true;
    default: break;
    }
    // Unlisted Ctrl combinations are consumed too, so no other shortcut fires; unmodified unlisted
    // keys pass through.
    return ctrl;
}

// ---------------------------------------------------------------- search

void TrpPreviewForm::FindBtnClick()
{
    kv::Owned<TrpPreviewSearchForm> f(new TrpPreviewSearchForm(this));
    // The dialog opens with the last typed text and case setting; RB2 checked means the search
    // starts from the current page.
    f->Edit1->setText(m_findTyped);
    f->CB1->setChecked(m_caseSensitive);
    if (ui().runModal(*f) != QDialog::Accepted || !f) return;
    StartSearch(f->Edit1->text(), f->CB1->isChecked(), f->RB2->isChecked());
}

void TrpPreviewForm::StartSearch(const QString &text, bool caseSensitive, bool fromCurrentPage)
{
    m_caseSensitive = caseSensitive;
    m_findTyped = text;
    // A case-insensitive search upper-cases both the query and each text, while m_findTyped keeps
    // what was typed for the next dialog.
    m_findText = caseSensitive ? text : text.toUpper();
    // From the start means page 0, first record. From the current page, the record position is
    // kept if the search is already on that page, so the next match follows the last one.
    if (!fromCurrentPage) {
        m_findPage = 0;
        m_findRecord = 0;
    } else if (m_findPage != m_curPage - 1) {
        m_findPage = m_curPage - 1;
        m_findRecord = 0;
    }
    // The origin chosen holds: the first page is searched whatever page is shown.
    if (!m_findText.isEmpty()) searchFrom();
}

bool TrpPreviewForm::FindNext()
{
    if (m_findText.isEmpty()) return false;
    // If the user has moved to another page, the search restarts at that page's first record.
    if (m_findPage != m_curPage - 1) {
        m_findPage = m_curPage - 1;
        m_findRecord = 0;
    }
    return searchFrom();
}

bool TrpPreviewForm::searchFrom()
{
    // Resumes at m_findPage and m_findRecord, so repeated calls step through the matches in
    // drawing order.
    TrpEMFPages *pages = Pages();
    if (!pages) return false;
    // The highlight is off until a new match is found.
    m_found = false;
    for (; m_findPage < pages->Count(); ++m_findPage) {
        TrpPreparedPage *pg = pages->GetPage(m_findPage);
        // The page drawn on a recording canvas: its texts in drawing order.
        TrpCanvas rec;
        try {
            // The page is drawn at its own size, so record rectangles are in page units, matching
            // how paintPages and the scrolling below scale m_foundRect.
            pages->DrawPage(m_findPage, &rec, QRect(0, 0, pg->PageMetrics.Width, pg->PageMetrics.Height));
        } catch (const kv::Error &e) {
            ui().error(e.message(), this);
            return false;
        }
        const QList<TrpCanvasRecord> &records = rec.Records();
        for (int n = m_findRecord; n < records.size(); ++n) {
            const TrpCanvasRecord &r = records[n];
            if (r.Kind != TrpCanvasRecord::Text) continue;
            const QString s = m_caseSensitive ? r.Str : r.Str.toUpper();
            if (!s.contains(m_findText)) continue;
            m_found = true;
            m_foundRect = r.Rect;
            // The next search begins after this record on the same page.
            m_findRecord = n + 1;
            m_curPage = m_findPage + 1;
            showPageNum();
            // Page top 10 pixels below the view's top; further when the find would lie below the view.
            const TrpRect &sr = pg->ScreenRect;
            // Example: with the page top at 500, factor 1, a match bottom of 900 and a box 300
            // high, vy starts at 490; 1400-490 exceeds 300, so vy becomes 1400-300 = 1100.
            int vy = sr.Top - 10;
            const int fb = sr.Top + roundInt(m_foundRect.Bottom * m_factor);
            if (fb - vy > PBox->height()) vy = fb - PBox->height();
            int hx = sr.Left - 10;
            const int fr = sr.Left + roundInt(m_foundRect.Right * m_factor);
            if (fr - hx > PBox->width()) hx = fr - PBox->width();
            {
                const QSignalBlocker b(VScrollBar);
                // Blocked so vScrolled does not pick another current page by visible area.
                VScrollBar->setValue(vy);
                m_ofsY = -VScrollBar->value();
            }
            // Left unblocked, because hScrolled only stores the offset.
            HScrollBar->setValue(std::max(0, hx));
            PBox->update();
            return true;
        }
        // Later pages are searched from their first record.
        m_findRecord = 0;
    }
    // With no match left, the position parks past every record of the last page, so FindNext finds
    // nothing more until the user moves to another page or starts a new search.
    m_findPage = std::max(0, pages->Count() - 1);
    m_findRecord = INT_MAX / 2;
    PBox->update();
    return false;
}

// ---------------------------------------------------------------- window life

void TrpPreviewForm::HelpBtnClick()
{
    // A second click while waiting does nothing; endHelpMode undoes the cursor override.
    if (m_helpMode) return;
    m_helpMode = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

void TrpPreviewForm::endHelpMode(QWidget *w, QMouseEvent *e)
{
    m_helpMode = false;
    QApplication::restoreOverrideCursor();
    // The control under the mouse, or the nearest one around it that has a help context.
    while (w && w->property("HelpContext").toInt() <= 0 && w != HelpBtn) w = w->parentWidget();
    // Reaching the help button or running out of widgets shows nothing, so clicking help again
    // only leaves help mode.
    if (!w || w == HelpBtn) return;
    const int context = w->property("HelpContext").toInt();
    ui().showHelp(*w, context, e->globalPosition().toPoint());
}

void TrpPreviewForm::ReleaseReport()
{
    // Detaches without waiting for the report's destruction, and the box then shows the empty
    // button-face fill.
    if (m_report) disconnect(m_report, &QObject::destroyed, this, nullptr);
    m_report = nullptr;
    m_found = false;
    showPageNum();
    PBox->update();
}

void TrpPreviewForm::Embed(QWidget *host, bool withToolbar)
{
    QWidget *areaHome = host ? host : this;
    // Reparenting hides a widget, so each panel's hidden state is recorded first and restored
    // after the move; a null host brings the panels back to this form.
    for (QWidget *w : {ScrollBox1, RPanel, BPanel}) {
        const bool hidden = w->isHidden();
        w->setParent(areaHome);
        w->setVisible(!hidden);
    }
    // The toolbar moves to the host only when asked; applyButtons shows help and exit only while
    // the toolbar stays in this form.
    Panel1->setParent(host && withToolbar ? host : this);
    Panel1->show();
    m_host = host;
    // A host panel scrolls three times as far per wheel notch.
    m_wheelMultiplier = host ? 3 : 1;
    applyButtons();
    FormResize();
}

void TrpPreviewForm::ExitBtnClick()
{
    if (m_host) return;   // a panel is closed with its window
    // A modal run ends through accept, so done saves the position; a modeless window goes through
    // closeEvent.
    if (isModal()) accept();
    else close();
}

void TrpPreviewForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The position is restored and focus given only when kv::OpensWindow says the window is being
    // opened, and the position only for a top-level window.
    if (kv::OpensWindow(*this, e)) {
        if (!parentWidget() || isWindow()) RestoreFormPosition(this);
        PBox->setFocus();
    }
    // Lays the pages out again, since the size on show may differ from the last layout.
    FormResize();
}

// The page area follows the window (maximised on show, resized by the user);
// a panel that borrowed it lays it out on its own resizes.
void TrpPreviewForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (!m_host) FormResize();
}

void TrpPreviewForm::closeEvent(QCloseEvent *e)
{
    // Both paths save the position: closeEvent for a modeless close, done for a modal accept or
    // reject.
    SaveFormPosition(this);
    QDialog::closeEvent(e);
}

void TrpPreviewForm::done(int r)
{
    SaveFormPosition(this);
    QDialog::done(r);
}

void rpShowPreview(TrpReport &report, const TrpPreviewSettings &settings)
{
    // A preview given in the settings is reused and only reconnected; otherwise a new form,
    // deleted on close, is created.
    if (settings.Preview) {
        settings.Preview->Connect(report, settings);
        return;
    }
    auto *f = new TrpPreviewForm;
    f->setAttribute(Qt::WA_DeleteOnClose);
    // The window asks the user through whatever its report was shown by.
    kv::Ui &ui = kv::UiOf(&report);
    kv::AttachUi(f, &ui);
    QString caption = LoadEngineString(55207);
    // The caption is the engine's preview text, followed by " - " and the report title when there
    // is one.
    if (!report.Title.isEmpty()) caption += QStringLiteral(" - ") + report.Title;
    f->setWindowTitle(caption);
    if (settings.MDIPreview) {
        // A child window of the main window is never modal.
        f->Connect(report, settings);
        // If the frame does not take the window, control falls through to ShowReport, which
        // connects again.
        if (ui.showInFrame(*f)) return;
    }
    f->ShowReport(report, settings);
}

void rpInstallPreview(TrpReport &report, const TrpPreviewSettings &settings)
{
    // The settings are copied into the callback, so later changes to the caller's object have no
    // effect.
    report.OnShowPrepared = [settings](TrpReport &r) { rpShowPreview(r, settings); };
}

bool rpShowReport(TrpReport &report, const TrpPreviewSettings &settings)
{
    // Returns false, showing nothing, when preparing fails or yields no pages.
    if (!rpPrepareWithProgress(report) || report.EMFPages().Count() == 0) return false;
    rpShowPreview(report, settings);
    return true;
}
