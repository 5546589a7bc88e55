/*
 * Builds the results window's paging: status bars whose label panels are made on first show and
 * sized to their texts, a page holding two bars and a sheet control, a tab row of its own, and the
 * control that pairs pages with tabs. The tab row keeps each tab's width from when it was added
 * and fills in left edges lazily: placeFrom marks the first stale tab, place computes x from there
 * on, and because right edges rise along the row, hit tests and painting binary-search to the tabs
 * in sight. TMapPageControl answers the strip's tabChosen with setCurrentIndex, hides the old page
 * and shows the current one in the style's content rectangle, emitting pageShowing just before it
 * appears. Visibility changes end in settleCurrent, which moves the current tab to the nearest
 * shown one and lays the row out again.
 */
#include "app/results/mappages.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

using namespace kv;

// --- status bars -----------------------------------------------------------------

TMapStatusBar::TMapStatusBar(int panels, QWidget *parent) : QWidget(parent), m_count(panels)
{
    // One text line plus 8 pixels; placePanels gives each panel the height less 2 at y 1, so a 1
    // pixel margin stays above and below.
    setFixedHeight(fontMetrics().height() + 8);
}

void TMapStatusBar::makePanels()
{
    // Show can arrive more than once; this guard keeps the panels from being made twice.
    if (!m_panels.isEmpty())
        return;
    for (int i = 0; i < m_count; ++i) {
        // Texts set before the panels existed wait in m_texts and are picked up here; value(i)
        // gives an empty string when fewer texts than panels were set.
        auto *l = new QLabel(m_texts.value(i), this);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        m_panels << l;
        // Panels made for a bar already on screen are shown by hand.
        if (isVisible())
            l->show();
    }
    placePanels();
}

void TMapStatusBar::SetTexts(const QStringList &texts)
{
    // Texts beyond the panel count are dropped; while no panels exist the loop does nothing and
    // makePanels uses m_texts later.
    m_texts = texts.mid(0, m_count);
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setText(m_texts.value(i));
    placePanels();
}

// Each panel as wide as its text and 8 pixels, left to right; in a narrow
// window the last ones are cut at the edge (a layout laid them over each other).
void TMapStatusBar::placePanels()
{
    int x = 0;
    for (QLabel *l : m_panels) {
        const int w = l->fontMetrics().horizontalAdvance(l->text()) + 8;
        l->setGeometry(x, 1, w, height() - 2);
        // For texts 40 and 60 pixels wide the panels lie at x 0 width 48 and x 50 width 68.
        x += w + 2;
    }
}

bool TMapStatusBar::event(QEvent *e)
{
    if (e->type() == QEvent::Show)
        makePanels();
    return QWidget::event(e);
}

void TMapStatusBar::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placePanels();
}

// An index outside the panels, or a panel whose text was never set, gives an empty string.
QString TMapStatusBar::PanelText(int i) const { return i >= 0 && i < m_count ? m_texts.value(i) : QString(); }

// --- pages -------------------------------------------------------------------------

TMapPage::TMapPage(MapDocument &doc, int tab, QWidget *parent) : QWidget(parent)
{
    // Object names count from 1, so tab 0 is TabSheet1.
    setObjectName(QStringLiteral("TabSheet%1").arg(tab + 1));
    m_bar4 = new TMapStatusBar(4, this);
    m_bar4->setObjectName(QStringLiteral("StatusBar1"));
    m_bar5 = new TMapStatusBar(5, this);
    m_bar5->setObjectName(QStringLiteral("StatusBar2"));
    m_sheet = new TSheetCtrl(doc, tab, this);
}

// Both bars fix their height from the same inherited font, so the second bar's height serves for
// both.
int TMapPage::BarHeight() const { return m_bar5->height(); }

void TMapPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The bars stack at the page's bottom with the five-panel bar lowest; the sheet is not placed
    // here but left to the receivers of Resized.
    const int h = BarHeight();
    m_bar5->setGeometry(0, height() - h, width(), h);
    m_bar4->setGeometry(0, height() - 2 * h, width(), h);
    emit Resized();
}

// --- the tab row ---------------------------------------------------------------------

TMapTabStrip::TMapTabStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabStrip"));
    setFocusPolicy(Qt::TabFocus);
    // Each arrow scrolls by a whole tab and, with auto-repeat, keeps stepping while held; the
    // buttons start hidden until updateButtons finds the row wider than the strip.
    auto arrow = [this](Qt::ArrowType type, const char *name, int step) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(type);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, step] {
            // Tabs inserted or hidden since the last layout may still have stale x values.
            place();
            const int view = viewWidth();
            int offset = m_offset;
            if (step < 0) {
                // The last tab that begins left of the row's shown part.
                for (int i = int(m_tabs.size()) - 1; i >= 0; --i)
                    if (m_tabs[size_t(i)].visible && m_tabs[size_t(i)].x < m_offset) {
                        offset = m_tabs[size_t(i)].x;
                        break;
                    }
            } else {
                // The first tab that ends right of it.
                for (int i = 0; i < int(m_tabs.size()); ++i)
                    if (m_tabs[size_t(i)].visible && end(i) > m_offset + view) {
                        // With a view of 300, offset 100 and a tab ending at 450, the offset
                        // becomes 150, bringing that tab's right edge to the view's right edge.
                        offset = end(i) - view;
                        break;
                    }
            }
            scrollTo(offset);
        });
        return b;
    };
    m_left = arrow(Qt::LeftArrow, "ScrollLeft", -1);
    m_right = arrow(Qt::RightArrow, "ScrollRight", 1);
    // Measured once here and again only on a font or style change, since every tab shares this
    // height.
    m_height = measureHeight();
}

int TMapTabStrip::measureHeight() const
{
    QStyleOptionTab o;
    o.initFrom(this);
    o.shape = QTabBar::RoundedNorth;
    o.text = QStringLiteral("0");
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &o, this);
    // The content is a one-character caption's width by the font height plus the style's vertical
    // tab padding; the style grows it to a whole tab and only the height is kept.
    const QSize csz(fontMetrics().horizontalAdvance(o.text), fontMetrics().height() + vframe);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &o, csz, this).height();
}

// As wide as the style makes a tab of this caption.
int TMapTabStrip::measure(const QString &text) const
{
    QStyleOptionTab o;
    o.initFrom(this);
    o.shape = QTabBar::RoundedNorth;
    o.text = text;
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &o, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &o, this);
    const QFontMetrics fm = fontMetrics();
    // TextShowMnemonic measures an ampersand marker as the underline it is drawn as rather than as
    // a character.
    const QSize csz(fm.size(Qt::TextShowMnemonic, text).width() + hframe, fm.height() + vframe);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &o, csz, this).width();
}

QString TMapTabStrip::tabText(int index) const
{
    return index >= 0 && index < count() ? m_tabs[size_t(index)].text : QString();
}

bool TMapTabStrip::isTabVisible(int index) const { return index >= 0 && index < count() && m_tabs[size_t(index)].visible; }

void TMapTabStrip::place() const
{
    // A tab's x is the end of the tab before it, so a hidden tab takes no room: widths 50, 60
    // (hidden) and 40 give x 0, 50 and 50 and a row 90 wide.
    for (int i = std::max(m_placed, 0); i < int(m_tabs.size()); ++i)
        m_tabs[size_t(i)].x = i == 0 ? 0 : end(i - 1);
    m_placed = int(m_tabs.size());
}

int TMapTabStrip::end(int index) const
{
    const Tab &t = m_tabs[size_t(index)];
    // A hidden tab ends where it begins, which keeps the ends rising along the row.
    return t.visible ? t.x + t.width : t.x;
}

int TMapTabStrip::rowWidth() const
{
    place();
    // The last tab's end covers every shown tab before it, even when that last tab is hidden.
    return m_tabs.empty() ? 0 : end(count() - 1);
}

int TMapTabStrip::viewWidth() const
{
    // The arrow buttons take room only while they are shown.
    const int buttons = m_right->isHidden() ? 0 : m_left->width() + m_right->width();
    return std::max(0, width() - buttons);
}

QRect TMapTabStrip::tabRect(int index) const
{
    if (!isTabVisible(index))
        return QRect();
    place();
    const Tab &t = m_tabs[size_t(index)];
    // In strip coordinates: the row position less the scroll offset, so the rectangle may lie
    // partly or wholly outside the view.
    return QRect(t.x - m_offset, 0, t.width, m_height);
}

int TMapTabStrip::tabAt(const QPoint &pos) const
{
    // Points outside the drawn part, including those over the arrow buttons, hit no tab.
    if (pos.y() < 0 || pos.y() >= m_height || pos.x() < 0 || pos.x() >= viewWidth())
        return -1;
    place();
    const int x = pos.x() + m_offset;
    const int i = firstEndingPast(x);
    // i equals count when x lies past the row's end; the x check rejects a point that lies left of
    // the tab found.
    return i < count() && m_tabs[size_t(i)].visible && m_tabs[size_t(i)].x <= x ? i : -1;
}

int TMapTabStrip::firstEndingPast(int x) const
{
    // The right edges rise along the row.
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (end(mid) > x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void TMapTabStrip::insertTab(int index, const QString &text)
{
    // An out-of-range index appends or prepends; the width is measured once, and placing waits for
    // the next reader, so thousands of inserts cost no layout each.
    index = std::clamp(index, 0, count());
    Tab t;
    t.text = text;
    t.width = measure(text);
    m_tabs.insert(m_tabs.begin() + index, std::move(t));
    placeFrom(index);
    // Keeps m_current on the same tab after the ones from index on shift right.
    if (m_current >= index)
        ++m_current;
    updateButtons();
    update();
}

void TMapTabStrip::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    m_tabs.erase(m_tabs.begin() + index);
    placeFrom(index);
    // Removing the current tab leaves none current; the page control then chooses the next one.
    if (m_current == index)
        m_current = -1;
    else if (m_current > index)
        --m_current;
    updateButtons();
    // Clamps the offset to the shorter row.
    scrollTo(m_offset);
    update();
}

void TMapTabStrip::setTabVisible(int index, bool visible)
{
    // An unchanged tab returns at once and keeps the tabs after it placed.
    if (index < 0 || index >= count() || m_tabs[size_t(index)].visible == visible)
        return;
    m_tabs[size_t(index)].visible = visible;
    placeFrom(index);
    update();
}

void TMapTabStrip::relayout()
{
    updateButtons();
    scrollTo(m_offset);
    // Buttons come first because viewWidth depends on whether they are shown; then the offset is
    // clamped and the current tab brought into sight.
    ensureVisible(m_current);
}

void TMapTabStrip::setCurrentIndex(int index)
{
    // Any out-of-range index means no current tab; no signal is sent, since tabChosen comes only
    // from user input.
    m_current = index >= 0 && index < count() ? index : -1;
    ensureVisible(m_current);
    update();
}

int TMapTabStrip::nextVisible(int from, int step) const
{
    // Walks from `from` in the step's direction; a start outside the tabs gives -1 at once.
    for (int i = from; i >= 0 && i < count(); i += step)
        if (m_tabs[size_t(i)].visible)
            return i;
    return -1;
}

int TMapTabStrip::nearestVisible(int index) const
{
    // With tabs 2 and 3 of 0 to 4 hidden, index 2 gives 4, or 1 if 4 is hidden too; min keeps an
    // index past the end, as after removing the last tab, in range.
    const int after = nextVisible(std::max(index, 0), 1);
    return after >= 0 ? after : nextVisible(std::min(index, count() - 1), -1);
}

void TMapTabStrip::ensureVisible(int index)
{
    if (!isTabVisible(index))
        return;
    place();
    const Tab &t = m_tabs[size_t(index)];
    int offset = m_offset;
    const int view = viewWidth();
    // The right edge is checked first, so a tab wider than the view ends with its left edge in
    // sight; a tab at x 500 width 80 in a view of 200 at offset 0 moves the offset to 380.
    if (t.x + t.width > offset + view)
        offset = t.x + t.width - view;
    if (t.x < offset)
        offset = t.x;
    scrollTo(offset);
}

void TMapTabStrip::scrollTo(int offset)
{
    // most is 0 when the row fits, which brings the offset back to 0.
    const int most = std::max(0, rowWidth() - viewWidth());
    offset = std::clamp(offset, 0, most);
    if (offset != m_offset) {
        m_offset = offset;
        update();
    }
    m_left->setEnabled(m_offset > 0);
    m_right->setEnabled(m_offset < most);
}

void TMapTabStrip::updateButtons()
{
    // The buttons sit at the strip's right end, left arrow first.
    const bool scroll = rowWidth() > width();
    const int w = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
    m_left->setGeometry(width() - 2 * w, 0, w, m_height);
    m_right->setGeometry(width() - w, 0, w, m_height);
    m_left->setVisible(scroll);
    m_right->setVisible(scroll);
}

// Asks for no more than 400 pixels of width, however long the row.
QSize TMapTabStrip::sizeHint() const { return QSize(std::min(rowWidth(), 400), m_height); }

QSize TMapTabStrip::minimumSizeHint() const { return QSize(0, m_height); }

void TMapTabStrip::initTab(QStyleOptionTab &o, int index) const
{
    o.initFrom(this);
    o.shape = QTabBar::RoundedNorth;
    o.text = m_tabs[size_t(index)].text;
    o.rect = tabRect(index);
    o.row = 0;
    // Neighbours are the nearest shown tabs, so hidden tabs do not alter how the style draws row
    // ends or the selected tab's neighbours.
    const int before = nextVisible(index - 1, -1), after = nextVisible(index + 1, 1);
    if (before < 0 && after < 0)
        o.position = QStyleOptionTab::OnlyOneTab;
    else if (before < 0)
        o.position = QStyleOptionTab::Beginning;
    else if (after < 0)
        o.position = QStyleOptionTab::End;
    else
        o.position = QStyleOptionTab::Middle;
    if (m_current >= 0 && before == m_current)
        o.selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (m_current >= 0 && after == m_current)
        o.selectedPosition = QStyleOptionTab::NextIsSelected;
    else
        o.selectedPosition = QStyleOptionTab::NotAdjacent;
    if (index == m_current) {
        o.state |= QStyle::State_Selected;
        if (hasFocus())
            o.state |= QStyle::State_HasFocus;
    }
}

void TMapTabStrip::paintEvent(QPaintEvent *)
{
    place();
    QPainter p(this);
    // The clip keeps tabs from being drawn under the arrow buttons.
    p.setClipRect(QRect(0, 0, viewWidth(), height()));
    // The tabs in sight only, the current one last (it lies over its neighbours).
    const int first = firstEndingPast(m_offset);
    const int right = m_offset + viewWidth();
    // Starts at the first tab reaching into sight and stops at the first one beginning past the
    // view's right edge.
    for (int i = first; i < count() && m_tabs[size_t(i)].x < right; ++i) {
        if (!m_tabs[size_t(i)].visible || i == m_current)
            continue;
        QStyleOptionTab o;
        initTab(o, i);
        style()->drawControl(QStyle::CE_TabBarTab, &o, &p, this);
    }
    if (isTabVisible(m_current)) {
        QStyleOptionTab o;
        initTab(o, m_current);
        style()->drawControl(QStyle::CE_TabBarTab, &o, &p, this);
    }
}

void TMapTabStrip::mousePressEvent(QMouseEvent *e)
{
    // Other buttons are ignored so the event goes on to the parent.
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // Only announces the choice; the current index changes when the page control answers.
    const int i = tabAt(e->position().toPoint());
    if (i >= 0)
        emit tabChosen(i);
}

void TMapTabStrip::wheelEvent(QWheelEvent *e)
{
    // The vertical delta is used first, the horizontal one when there is none; a positive delta
    // moves to the previous shown tab, and nothing wraps past either end.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    if (delta == 0 || m_current < 0) {
        e->ignore();
        return;
    }
    const int i = nextVisible(m_current + (delta > 0 ? -1 : 1), delta > 0 ? -1 : 1);
    if (i >= 0)
        emit tabChosen(i);
}

void TMapTabStrip::keyPressEvent(QKeyEvent *e)
{
    int i = -1;
    // Without a current tab, Left finds nothing and Right starts from tab 0.
    if (e->key() == Qt::Key_Left)
        i = nextVisible(m_current - 1, -1);
    else if (e->key() == Qt::Key_Right)
        i = nextVisible(m_current + 1, 1);
    else {
        QWidget::keyPressEvent(e);
        return;
    }
    if (i >= 0)
        emit tabChosen(i);
}

void TMapTabStrip::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    updateButtons();
    scrollTo(m_offset);
    ensureVisible(m_current);
}

void TMapTabStrip::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // Every stored width and the height depend on font and style, so all tabs are measured and
    // placed again, and updateGeometry passes on the new size hint.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        m_height = measureHeight();
        for (Tab &t : m_tabs)
            t.width = measure(t.text);
        placeFrom(0);
        updateButtons();
        updateGeometry();
        update();
    }
}

// --- the page control ----------------------------------------------------------------

TMapPageControl::TMapPageControl(QWidget *parent) : QWidget(parent), m_strip(new TMapTabStrip(this))
{
    // setCurrentIndex ignores a choice of the tab already current.
    connect(m_strip, &TMapTabStrip::tabChosen, this, &TMapPageControl::setCurrentIndex);
}

QWidget *TMapPageControl::widget(int index) const
{
    return index >= 0 && index < count() ? m_pages[size_t(index)] : nullptr;
}

int TMapPageControl::addTab(QWidget *page, const QString &text)
{
    // Every page starts hidden; only the current one is ever shown.
    if (page->parentWidget() != this)
        page->setParent(this);
    page->hide();
    m_pages.push_back(page);
    const int index = count() - 1;
    m_strip->insertTab(index, text);
    // The first tab added becomes current and its page is shown at once.
    if (currentIndex() < 0)
        setCurrentIndex(index);
    return index;
}

void TMapPageControl::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    // Taken before the strip's removal resets its current index to -1.
    const bool wasCurrent = index == currentIndex();
    QWidget *page = m_pages[size_t(index)];
    m_pages.erase(m_pages.begin() + index);
    m_strip->removeTab(index);
    if (page == m_shown) {
        page->hide();
        m_shown = nullptr;
    }
    if (wasCurrent) {
        // After the erase, index names the tab that followed the removed one; currentChanged is
        // sent even when no shown tab is left and next is -1.
        const int next = m_strip->nearestVisible(index);
        m_strip->setCurrentIndex(next);
        showCurrent();
        emit currentChanged(next);
    }
}

void TMapPageControl::clear()
{
    if (m_shown)
        m_shown->hide();
    m_shown = nullptr;
    // Removing from the end shifts no indices; the pages are neither deleted nor reparented here.
    while (m_strip->count() > 0)
        m_strip->removeTab(m_strip->count() - 1);
    m_pages.clear();
    m_strip->setCurrentIndex(-1);
    emit currentChanged(-1);
}

void TMapPageControl::setCurrentIndex(int index)
{
    // A repeated choice of the current tab changes nothing and sends no currentChanged.
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    m_strip->setCurrentIndex(index);
    showCurrent();
    emit currentChanged(index);
}

void TMapPageControl::setTabVisible(int index, bool visible)
{
    if (index < 0 || index >= count())
        return;
    m_strip->setTabVisible(index, visible);
    settleCurrent();
}

void TMapPageControl::setTabsVisible(const std::vector<bool> &visible)
{
    for (int i = 0; i < count() && i < int(visible.size()); ++i)
        m_strip->setTabVisible(i, visible[size_t(i)]);
    settleCurrent();
}

void TMapPageControl::settleCurrent()
{
    const int current = currentIndex();
    // With tab 3 current but now hidden and tab 4 shown, tab 4 becomes current; with no current
    // tab the search starts at tab 0.
    const int next = m_strip->nearestVisible(current < 0 ? 0 : current);
    if (next != current) {
        m_strip->setCurrentIndex(next);
        showCurrent();
        emit currentChanged(next);
    }
    // Runs even when the current tab stays, since the row's width, buttons and offset may have
    // changed.
    m_strip->relayout();
}

QRect TMapPageControl::pageRect() const
{
    QStyleOptionTabWidgetFrame o;
    o.initFrom(this);
    o.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    o.shape = QTabBar::RoundedNorth;
    o.tabBarSize = QSize(width(), m_strip->sizeHint().height());
    // paintEvent builds the same option, so the pages fit inside the frame it draws.
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &o, this);
}

void TMapPageControl::showCurrent()
{
    // The old page is hidden first; the new one gets its geometry before pageShowing so handlers
    // see its final size, and is shown last.
    QWidget *now = currentWidget();
    if (m_shown && m_shown != now)
        m_shown->hide();
    m_shown = now;
    if (now) {
        now->setGeometry(pageRect());
        emit pageShowing(now);
        now->show();
    }
}

void TMapPageControl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Only the shown page is resized here; hidden pages take their size in showCurrent when next
    // shown.
    m_strip->setGeometry(0, 0, width(), m_strip->sizeHint().height());
    if (m_shown)
        m_shown->setGeometry(pageRect());
}

void TMapPageControl::paintEvent(QPaintEvent *)
{
    QStyleOptionTabWidgetFrame o;
    o.initFrom(this);
    o.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    o.shape = QTabBar::RoundedNorth;
    o.tabBarSize = QSize(width(), m_strip->sizeHint().height());
    o.tabBarRect = m_strip->geometry();
    // Moved into this widget's coordinates so the style can join the frame to the selected tab; it
    // is empty when no shown tab is current.
    o.selectedTabRect = m_strip->tabRect(currentIndex()).translated(m_strip->pos());
    o.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &o, this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &o, &p, this);
}
