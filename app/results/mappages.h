#pragma once
// The pages of the results window: one tab page per map with its sheet
// control and two status bars, and the tab widget that holds thousands of
// them. What a page shows is made when the page is first shown.
#include "app/results/mapctrls.h"

#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <vector>

class QLabel;
class QStyleOptionTab;

// The status bar of a tab: panels sized to their texts.
class TMapStatusBar : public QWidget
{
    Q_OBJECT
public:
    TMapStatusBar(int panels, QWidget *parent);
    void SetTexts(const QStringList &texts);
    QString PanelText(int i) const;
    int PanelCount() const { return m_count; }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The panels are made when the bar is first shown.
    void makePanels();
    void placePanels();
    int m_count;
    QStringList m_texts;
    QList<QLabel *> m_panels;
};

// A tab page: the sheet control at (4, 4) and the two status bars below.
class TMapPage : public QWidget
{
    Q_OBJECT
public:
    TMapPage(kv::MapDocument &doc, int tab, QWidget *parent);
    TSheetCtrl *Sheet() const { return m_sheet; }
    TMapStatusBar *Bar4() const { return m_bar4; }
    TMapStatusBar *Bar5() const { return m_bar5; }
    int BarHeight() const;

signals:
    // After the page took its new size: the window scales its maps to it.
    void Resized();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    TMapStatusBar *m_bar4;
    TMapStatusBar *m_bar5;
    TSheetCtrl *m_sheet;
};

class QToolButton;

// The tab row of the maps: one tab per map, drawn by the style as a tab bar
// draws them, scrolled by two arrow buttons when it is wider than the window.
// A tab is measured once, when it is added; only the tabs in sight are
// drawn. (A tab bar of the toolkit lays out and measures every tab again for
// each one added: a window of thousands of maps took minutes to open.)
class TMapTabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TMapTabStrip(QWidget *parent);

    int count() const { return int(m_tabs.size()); }
    QString tabText(int index) const;
    bool isTabVisible(int index) const;
    int currentIndex() const { return m_current; }
    // Where a tab lies in the row as shown now; empty for a hidden tab.
    QRect tabRect(int index) const;
    int tabAt(const QPoint &pos) const;

    void insertTab(int index, const QString &text);
    void removeTab(int index);
    // Shows or hides a tab; relayout() then places the row's buttons.
    void setTabVisible(int index, bool visible);
    void relayout();
    void setCurrentIndex(int index);
    // The shown tab nearest to `index`: itself, else the next one after it,
    // else the last one before it; -1 when no tab is shown.
    int nearestVisible(int index) const;
    // Scrolls the row so that the tab is in sight.
    void ensureVisible(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tabChosen(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct Tab
    {
        QString text;
        int width = 0;
        int x = 0;          // left edge in the whole row
        bool visible = true;
    };
    int measure(const QString &text) const;
    int measureHeight() const;
    // The tabs from `index` on need their places again.
    void placeFrom(int index) { m_placed = std::min(m_placed, index); }
    void place() const;
    int end(int index) const;    // right edge of a tab in the row (its x when hidden)
    int firstEndingPast(int x) const;   // the first tab whose right edge lies past x
    int rowWidth() const;
    int viewWidth() const;       // the part of the strip the tabs are drawn in
    void updateButtons();
    void scrollTo(int offset);
    int nextVisible(int from, int step) const;
    void initTab(QStyleOptionTab &o, int index) const;

    mutable std::vector<Tab> m_tabs;
    mutable int m_placed = 0;    // tabs before it have their x
    int m_current = -1;
    int m_offset = 0;
    int m_height = 0;
    QToolButton *m_left;
    QToolButton *m_right;
};

// The pages of the maps under their tab row: only the page of the current
// tab is shown, every other one waits hidden.
class TMapPageControl : public QWidget
{
    Q_OBJECT
public:
    explicit TMapPageControl(QWidget *parent);

    int count() const { return int(m_pages.size()); }
    int addTab(QWidget *page, const QString &text);
    // Takes the tab out; the page is the caller's.
    void removeTab(int index);
    // Takes every tab out at once.
    void clear();
    QWidget *widget(int index) const;
    QWidget *currentWidget() const { return widget(m_strip->currentIndex()); }
    int currentIndex() const { return m_strip->currentIndex(); }
    void setCurrentIndex(int index);
    QString tabText(int index) const { return m_strip->tabText(index); }
    bool isTabVisible(int index) const { return m_strip->isTabVisible(index); }
    void setTabVisible(int index, bool visible);
    // Every tab shown or hidden at once (the navigator's material): the
    // current tab stays when it is still shown, else the nearest shown one
    // after it (before it when there is none) becomes current.
    void setTabsVisible(const std::vector<bool> &visible);
    TMapTabStrip *tabBar() const { return m_strip; }
    // The rectangle the pages take.
    QRect pageRect() const;

signals:
    void currentChanged(int index);
    // A page is about to be shown: the last moment to lay it out before it
    // is painted.
    void pageShowing(QWidget *page);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void showCurrent();
    // The current tab stays while shown, else the nearest shown one takes its place.
    void settleCurrent();
    TMapTabStrip *m_strip;
    std::vector<QWidget *> m_pages;
    QWidget *m_shown = nullptr;
};
