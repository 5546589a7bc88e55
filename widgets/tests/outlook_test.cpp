/*
 * Google Test cases that drive TgwOutlookList and TgwOutlookBar as real shown widgets. Fixtures
 * build a list or bar inside a host widget; the tests then send mouse, move and leave events, call
 * the scroll timer by hand, grab the painted image, and check geometry, callbacks and drawn text.
 * ListFixture logs each OnItemChange and OnItemClick as a string carrying the item's Tag, so the
 * order of callbacks can be compared as a list. BarFixture turns animation off so that page
 * layouts settle at once, and single tests turn it back on where the animated path is under test.
 * Expected sizes that depend on text come from QFontMetrics of the same fixed font the lists use.
 */
#include "widgets/outlookbar.h"
#include "widgets/outlooklist.h"
#include "platform/error.h"
#include "platform/testsupport/errors.h"

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace kv::gw;

namespace {
// Every list here uses this fixed pixel-size font, so heights and widths computed in the tests
// with QFontMetrics match what the list measures when it lays out and paints.
QFont testFont()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    return f;
}

// Builds a TgwOutlookList of the given number of items filling a 100-pixel-wide host; item i has
// text "Item i" and Tag i, so log entries name items by index.
struct ListFixture {
    QWidget host;
    TgwOutlookList *list;
    // One string per callback, in the order they fired; tests clear it between phases.
    QStringList log;
    explicit ListFixture(int items, int height = 200)
    {
        host.resize(100, height);
        list = new TgwOutlookList(&host);
        list->setFont(testFont());
        list->setGeometry(0, 0, 100, height);
        list->HotTrackStyle = hsItemHilite;
        list->ClickStyle = csSelect;
        for (int i = 0; i < items; ++i) {
            TgwOutlookListItem *it = list->Items()->Add();
            it->SetText(QStringLiteral("Item %1").arg(i));
            it->Tag = i;
        }
        // Both handlers record the item's Tag, so a test can assert which item fired and whether
        // the change came before the click.
        list->OnItemChange = [this](TgwCustomOutlookList *, TgwOutlookListItem *it) { log << QStringLiteral("change %1").arg(it->Tag); };
        list->OnItemClick = [this](TgwCustomOutlookList *, TgwOutlookListItem *it) { log << QStringLiteral("click %1").arg(it->Tag); };
        host.show();
        // Runs after show, once the geometry is final, so hit testing uses the real item
        // positions.
        list->UpdateHitRects();
    }
    // Height of a one-line item with the default spacing of 20 that DefaultsAndSpacing checks; for
    // example, a font height of 13 gives 33.
    int itemHeight() const { return QFontMetrics(testFont()).height() + 20; }
    // Centre of item i, valid only while item 0 is the top item; with h = 33, item 1's centre is
    // (50, 49).
    QPoint centreOf(int i) const { return QPoint(50, i * itemHeight() + itemHeight() / 2); }
};
} // namespace

TEST(OutlookList, DefaultsAndSpacing)
{
    TgwOutlookList l;
    EXPECT_EQ(l.ItemSpacing(), 20);
    // An odd spacing reads back as the next even value: 21 becomes 22.
    l.SetItemSpacing(21);
    EXPECT_EQ(l.ItemSpacing(), 22);
    EXPECT_EQ(l.GetTopItem(), nullptr);
    EXPECT_EQ(l.GetBottomItem(), nullptr);
    EXPECT_EQ(l.GetSelectedItem(), nullptr);
    // Direction 1 scrolls back toward the first item and 2 toward the last, as Geometry shows; an
    // empty list can do neither.
    EXPECT_FALSE(l.CanScroll(1));
    EXPECT_FALSE(l.CanScroll(2));
    TgwOutlookListItem *it = l.Items()->Add();
    EXPECT_EQ(it->Separation(), 10);
    EXPECT_EQ(it->TextAlignment(), taCenter);
}

TEST(OutlookList, TakesNoChildControls)
{
    ListFixture f(2);
    QLabel outside(QStringLiteral("x"));
    // ErrorOf runs the call and returns the message of the error it raised; the label must still
    // have no parent afterwards.
    EXPECT_EQ(kv::test::ErrorOf([&] { f.list->InsertControl(&outside); }),
              "TgwCustomOutlookList does not accept child controls.  Delete TgwCustomOutlookList and/or set the "
              "options property of the TgwControlBar, \"cboAutoCreateOutlookList\", to False");
    EXPECT_EQ(outside.parentWidget(), nullptr);
    // One made with the list as parent never shows over the items; its menu still may pop up.
    auto *inside = new QLabel(QStringLiteral("y"), f.list);
    inside->show();
    EXPECT_TRUE(inside->testAttribute(Qt::WA_DontShowOnScreen));
    auto *menu = new QMenu(f.list);
    EXPECT_FALSE(menu->testAttribute(Qt::WA_DontShowOnScreen));
}

TEST(OutlookList, Geometry)
{
    // Twenty items in a 200-pixel list: items stack from y = 0 in steps of h and span the full
    // 100-pixel width.
    ListFixture f(20, 200);
    const int h = f.itemHeight();
    TgwOutlookListItem *i3 = f.list->Items()->Item(3);
    // Item 3 starts at 3 * h; with h = 33 that is QRect(0, 99, 100, 33).
    EXPECT_EQ(f.list->GetItemRect(i3, 0), QRect(0, 3 * h, 100, h));
    // With h = 33, 200 / 33 = 6, and item 6 starts at y = 198, so only its first two rows show.
    EXPECT_EQ(f.list->GetBottomItem()->Index(), 200 / h);   // first item past the bottom edge
    EXPECT_FALSE(f.list->CanScroll(1));
    EXPECT_TRUE(f.list->CanScroll(2));
    // Scroll buttons are 15-pixel squares whose left edge is 25 pixels from the right side: 100 -
    // 25 = 75. The up button is at y = 10 and the down button at 200 - 25 = 175.
    EXPECT_EQ(f.list->ScrollRect(1), QRect(75, 10, 15, 15));
    EXPECT_EQ(f.list->ScrollRect(2), QRect(75, 175, 15, 15));
    // Bringing the last item into view scrolls to the end, which flips which directions can
    // scroll.
    f.list->MakeVisible(f.list->Items()->Item(19));
    EXPECT_FALSE(f.list->CanScroll(2));
    EXPECT_TRUE(f.list->CanScroll(1));
    // A horizontal list with a fixed item width.
    f.list->SetLayout(loHorizontal);
    f.list->SetItemsWidth(40);
    // In the horizontal layout, once a fixed item width is set, measuring an item gives exactly
    // that width.
    EXPECT_EQ(f.list->MeasureItem(i3, true).width(), 40);
}

TEST(OutlookList, ChangeOnlyWhenSelectionChanges)
{
    ListFixture f(3);
    // The first click on item 1 selects it and clicks it. The repeat click on the already selected
    // item logs only a click. In each case the change comes before the click.
    QTest::mouseClick(f.list, Qt::LeftButton, {}, f.centreOf(1));
    QTest::mouseClick(f.list, Qt::LeftButton, {}, f.centreOf(1));
    QTest::mouseClick(f.list, Qt::LeftButton, {}, f.centreOf(2));
    EXPECT_EQ(f.log, QStringList({"change 1", "click 1", "click 1", "change 2", "click 2"}));
    EXPECT_EQ(f.list->GetSelectedItem()->Tag, 2);

    f.log.clear();
    f.list->ClickStyle = csClick;
    EXPECT_EQ(f.list->GetSelectedItem(), nullptr);   // reads false outside csSelect
    // Under csClick a click reports no change, only the click itself.
    QTest::mouseClick(f.list, Qt::LeftButton, {}, f.centreOf(0));
    EXPECT_EQ(f.log, QStringList({"click 0"}));
}

TEST(OutlookList, PressAndReleaseOutsideClicksNothing)
{
    ListFixture f(3);
    // A press on item 0 released outside the list, and then one released over a different item:
    // neither counts as a click, and item 0's Pressed flag is cleared afterwards.
    QTest::mousePress(f.list, Qt::LeftButton, {}, f.centreOf(0));
    QTest::mouseRelease(f.list, Qt::LeftButton, {}, QPoint(150, 5));
    QTest::mousePress(f.list, Qt::LeftButton, {}, f.centreOf(0));
    QTest::mouseRelease(f.list, Qt::LeftButton, {}, f.centreOf(2));
    EXPECT_TRUE(f.log.isEmpty());
    EXPECT_FALSE(f.list->Items()->Item(0)->Pressed);
}

TEST(OutlookList, ScrollButtonRepeats)
{
    // Thirty items overflow the 200-pixel list, so scrolling down is possible.
    ListFixture f(30, 200);
    const QPoint on2 = f.list->ScrollRect(2).center();
    // Pressing the down button starts the repeat timer and records button 2 as pressed; the test
    // then calls ScrollTimerTick itself instead of waiting for the timer.
    QTest::mousePress(f.list, Qt::LeftButton, {}, on2);
    EXPECT_TRUE(f.list->ScrollTimerActive());
    EXPECT_EQ(f.list->PressedScrollButton(), 2);
    f.list->ScrollTimerTick();
    f.list->ScrollTimerTick();
    // Two beats moved the top from 0 to 2, so the press itself scrolled nothing and each beat
    // scrolls one item.
    EXPECT_EQ(f.list->GetTopItem()->Index(), 2);
    // Off the button the beat does nothing.
    QMouseEvent away(QEvent::MouseMove, QPointF(5, 5), f.list->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // A move with the left button still held, but away from the scroll button, makes the next beat
    // do nothing.
    QApplication::sendEvent(f.list, &away);
    f.list->ScrollTimerTick();
    EXPECT_EQ(f.list->GetTopItem()->Index(), 2);
    QMouseEvent back(QEvent::MouseMove, QPointF(on2), f.list->mapToGlobal(QPointF(on2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // Moving back onto the button before releasing it, so the release below counts as on the
    // button.
    QApplication::sendEvent(f.list, &back);
    // Released on the button: one more step, then the repeat stops.
    QTest::mouseRelease(f.list, Qt::LeftButton, {}, on2);
    EXPECT_EQ(f.list->GetTopItem()->Index(), 3);
    EXPECT_FALSE(f.list->ScrollTimerActive());
    EXPECT_EQ(f.list->PressedScrollButton(), 0);

    // Any release ends the repeat, also one of another button.
    QTest::mousePress(f.list, Qt::LeftButton, {}, f.list->ScrollRect(1).center());
    EXPECT_TRUE(f.list->ScrollTimerActive());
    QTest::mouseRelease(f.list, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f.list->ScrollTimerActive());
}

TEST(OutlookList, SelectionIsSingleAndRemovalForgetsTop)
{
    ListFixture f(5);
    // Selecting item 3 deselects item 1, so at most one item is selected.
    f.list->Items()->Item(1)->SetSelected(true);
    f.list->Items()->Item(3)->SetSelected(true);
    EXPECT_FALSE(f.list->Items()->Item(1)->GetSelected());
    EXPECT_EQ(f.list->GetSelectedItem()->Tag, 3);
    f.list->SetTopItem(f.list->Items()->Item(4));
    // Deleting the object that is the top item makes the list fall back to item 0 as its top.
    delete f.list->Items()->Item(4);
    EXPECT_EQ(f.list->GetTopItem()->Index(), 0);
    // After Clear the list has no top item at all.
    f.list->Items()->Clear();
    EXPECT_EQ(f.list->GetTopItem(), nullptr);
}

namespace {
// Builds a TgwOutlookBar 105 pixels wide with the given number of pages captioned "Page i".
// Animation is disabled before the pages are added, so every layout lands at its target at once.
struct BarFixture {
    QWidget host;
    TgwOutlookBar *bar;
    explicit BarFixture(int pages, int height = 300)
    {
        host.resize(200, height);
        bar = new TgwOutlookBar(&host);
        // Each page's list is named from this object name, as OnePage checks with
        // OutlookBarOutlookList1.
        bar->setObjectName(QStringLiteral("OutlookBar"));
        bar->setGeometry(0, 0, 105, height);
        bar->Animation.Enabled = false;
        for (int i = 0; i < pages; ++i)
            bar->AddPage()->Button->SetCaption(QStringLiteral("Page %1").arg(i));
        host.show();
    }
    TgwOutlookPage *page(int i) const { return bar->OutlookItems()->Page(i); }
};
} // namespace

TEST(OutlookBar, OnePage)
{
    BarFixture f(1);
    TgwOutlookPage *p = f.page(0);
    // The first page added becomes the active one and gets a list created for it.
    EXPECT_EQ(f.bar->ActivePage(), p->Button);
    ASSERT_NE(p->List, nullptr);
    EXPECT_EQ(p->List->objectName(), QStringLiteral("OutlookBarOutlookList1"));
    // Inside a 2-pixel border the width is 105 - 4 = 101. The button takes 20 pixels at the top
    // and the panel the rest: 300 - 4 - 20 = 276.
    EXPECT_EQ(p->Button->geometry(), QRect(2, 2, 101, 20));
    EXPECT_EQ(p->Panel->geometry(), QRect(2, 22, 101, 276));
    EXPECT_TRUE(p->Panel->isVisible());
    // Pressing the only button keeps its page.
    QTest::mouseClick(p->Button, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_TRUE(p->Button->Down());
    EXPECT_EQ(p->Panel->geometry(), QRect(2, 22, 101, 276));
    // With buttons hidden, the panel gets the whole inside: 300 - 4 = 296 high.
    f.bar->SetShowButtons(false);
    EXPECT_FALSE(p->Button->isVisible());
    EXPECT_EQ(p->Panel->geometry(), QRect(2, 2, 101, 296));
}

TEST(OutlookBar, OnlyAPageChangeLetsPendingEventsThrough)
{
    // Counts QEvent::User events delivered to it, to tell whether the bar runs pending posted
    // events while it lays out.
    struct Counter : QObject {
        int seen = 0;
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::User) ++seen;
            return QObject::event(e);
        }
    } counter;
    BarFixture f(2);
    f.bar->Animation.Enabled = true;
    f.bar->Animation.Interval = 0;
    // Flushes events queued while the bar was built, so the only event pending is the one this
    // test posts.
    QCoreApplication::sendPostedEvents();
    // A resize or a setting lays the pages out at once, in the caller's own
    // step (a show or a layout must not run other events half way).
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    f.bar->resize(105, 260);
    f.bar->SetButtonSize(24);
    EXPECT_EQ(counter.seen, 0);
    // The new button size takes effect at once, without waiting for the event loop.
    EXPECT_EQ(f.page(1)->Button->geometry().height(), 24);
    // A page change animates and lets them through, as the user sees it move.
    QTest::mouseClick(f.page(1)->Button, Qt::LeftButton, {}, QPoint(50, 10));
    // The animated change delivered the posted event exactly once.
    EXPECT_EQ(counter.seen, 1);
    EXPECT_TRUE(f.page(1)->Button->Down());
    // Drops anything still queued for counter, which is destroyed when the test ends.
    QCoreApplication::removePostedEvents(&counter);
}

TEST(OutlookBar, ArrangeTargetsByAlignment)
{
    BarFixture f(2);
    // With animation off, selecting page 1 hides page 0's panel and stacks both buttons at the
    // top. Page 1's panel goes below them: 300 - 4 - 2 * 20 = 256 high.
    f.page(1)->Select();
    EXPECT_FALSE(f.page(0)->Panel->isVisible());
    EXPECT_EQ(f.page(0)->Button->geometry(), QRect(2, 2, 101, 20));
    EXPECT_EQ(f.page(1)->Button->geometry(), QRect(2, 22, 101, 20));
    EXPECT_EQ(f.page(1)->Panel->geometry(), QRect(2, 42, 101, 256));
    // paTop moves the active panel to the top and pushes the buttons below it, so page 0's button
    // starts at 2 + 256 = 258.
    f.bar->SetPanelAlignment(paTop);
    EXPECT_EQ(f.page(1)->Panel->geometry(), QRect(2, 2, 101, 256));
    EXPECT_EQ(f.page(0)->Button->geometry(), QRect(2, 258, 101, 20));
    // paBottom gives the same layout as the default alignment checked above.
    f.bar->SetPanelAlignment(paBottom);
    EXPECT_EQ(f.page(1)->Button->geometry(), QRect(2, 22, 101, 20));
    EXPECT_EQ(f.page(1)->Panel->geometry(), QRect(2, 42, 101, 256));
}

TEST(OutlookBar, SmallerThanItsButtons)
{
    BarFixture f(3, 40);
    // 36 pixels inside, three buttons of 20: the free extent is clamped at 0.
    EXPECT_EQ(f.page(0)->Panel->height(), 0);
    // With the panel clamped to 0, the buttons sit at 2, 22 and 42, so the last one lies past the
    // bar's 40-pixel bottom edge.
    EXPECT_EQ(f.page(2)->Button->geometry(), QRect(2, 42, 101, 20));
}

TEST(OutlookBar, PageChangeByButtonAnimatesToTargets)
{
    BarFixture f(2);
    // Animation is enabled here so the click goes through the animated path.
    f.bar->Animation = {true, 0, 3};
    QStringList log;
    f.bar->OnChange = [&](TgwCustomButtonGroup *, TgwButtonGroupItem *o, TgwButtonGroupItem *n) {
        // Logs the old and new item indexes as "old>new", with -1 for a null item.
        log << QStringLiteral("%1>%2").arg(o ? o->Index() : -1).arg(n ? n->Index() : -1);
    };
    QTest::mouseClick(f.page(1)->Button, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(log, QStringList({"0>1"}));
    EXPECT_TRUE(f.page(1)->Panel->isVisible());
    EXPECT_FALSE(f.page(0)->Panel->isVisible());
    // After the animation the panel sits where a direct Select puts it.
    EXPECT_EQ(f.page(1)->Panel->geometry(), QRect(2, 42, 101, 256));
    EXPECT_FALSE(f.page(1)->Button->ClickLocked);
    // The selected button again: no change.
    QTest::mouseClick(f.page(1)->Button, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(log.size(), 1);
}

TEST(OutlookList, SelectedItemLooks)
{
    ListFixture f(3);
    // With no border, item rectangles map straight onto pixels of the grabbed image.
    f.list->SetBorderStyle(bsNone);
    f.list->Items()->Item(1)->SetSelected(true);
    const QRect r = f.list->GetItemRect(f.list->Items()->Item(1), 0);
    QImage shot = f.list->grab().toImage();
    // A checkerboard of the list colour and the dither colour, sunken frame.
    const QPoint in = r.topLeft() + QPoint(3, 3);
    EXPECT_NE(shot.pixel(in), shot.pixel(in + QPoint(1, 0)));
    // The sunken frame has clBtnText along the top-left edge and clBtnFace along the bottom-right,
    // sampled two pixels in from the corners.
    EXPECT_EQ(shot.pixel(r.topLeft() + QPoint(0, 2)), toQColor(clBtnText).rgb());
    EXPECT_EQ(shot.pixel(r.bottomRight() - QPoint(0, 2)), toQColor(clBtnFace).rgb());
    f.list->ItemSelectedDitherColor = clNone;
    shot = f.list->grab().toImage();
    EXPECT_EQ(shot.pixel(in), shot.pixel(in + QPoint(1, 0)));   // no fill, only the frame
    EXPECT_EQ(shot.pixel(r.topLeft() + QPoint(0, 2)), toQColor(clBtnText).rgb());
}

TEST(OutlookList, HotTrackingFollowsTheMouse)
{
    ListFixture f(3);
    // Sends a plain move with no button held, as hovering does.
    auto moveTo = [&](const QPoint &pt) {
        QMouseEvent e(QEvent::MouseMove, QPointF(pt), f.list->mapToGlobal(QPointF(pt)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(f.list, &e);
    };
    moveTo(f.centreOf(1));
    EXPECT_TRUE(f.list->Items()->Item(1)->Hot);
    moveTo(f.centreOf(2));
    EXPECT_FALSE(f.list->Items()->Item(1)->Hot);
    EXPECT_TRUE(f.list->Items()->Item(2)->Hot);
    // Leaving the widget clears hot tracking on the last hot item.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.list, &leave);
    EXPECT_FALSE(f.list->Items()->Item(2)->Hot);
}

// A material name longer than the navigator is wide wraps inside its own
// entry, with or without glyphs: no entry's lines run over the next one.
TEST(OutlookList, LongNamesWrapInsideTheirEntries)
{
    const QStringList names = {QStringLiteral("<все материалы>"), QStringLiteral("ЛДСП Бук 16 мм"),
                               QStringLiteral("ЛДСП Дуб сонома светлый 18 мм с кромкой ПВХ 2 мм"),
                               QStringLiteral("МДФ"), QStringLiteral("Фанера березовая шлифованная 21 мм")};
    struct Case
    {
        int width;
        bool glyphs;
    };
    // Each case pairs a list width with whether an image list gives the items a glyph; the
    // narrower widths make the longer names wrap.
    for (const Case c : {Case{105, false}, Case{105, true}, Case{60, true}, Case{300, false}}) {
        QWidget host;
        host.resize(c.width, 600);
        auto *list = new TgwOutlookList(&host);
        list->setFont(testFont());
        list->setGeometry(0, 0, c.width, 600);
        list->HotTrackStyle = hsItemHilite;
        list->SetItemLayout(blGlyphLeft);
        list->SetItemSpacing(22);
        // A single 16x16 image; it is attached only in the glyph cases.
        kv::ImageList images(16, 16);
        images.add(QImage(16, 16, QImage::Format_ARGB32));
        if (c.glyphs) list->SetImages(&images);
        for (const QString &n : names) {
            TgwOutlookListItem *it = list->Items()->Add();
            it->SetText(n);
            it->SetSeparation(2);
            it->SetTextAlignment(taLeftJustify);
            it->SetGlyphOffset(1);
        }
        host.show();
        list->grab();   // paints every item
        for (int i = 0; i < names.size(); ++i) {
            const TgwOutlookListItem *it = list->Items()->Item(i);
            // The drawn text of each item must stay inside that item's rectangle, and no rectangle
            // may reach into the next item's.
            EXPECT_GE(it->DrawnTextRect.top(), it->ItemRect.top()) << c.width << " " << c.glyphs << " " << i;
            EXPECT_LE(it->DrawnTextRect.bottom(), it->ItemRect.bottom()) << c.width << " " << c.glyphs << " " << i;
            if (i + 1 < names.size()) {
                EXPECT_LE(it->ItemRect.bottom(), list->Items()->Item(i + 1)->ItemRect.top()) << i;
            }
        }
        // A name that fits keeps the one-line entry.
        EXPECT_EQ(list->Items()->Item(3)->ItemRect.height(), QFontMetrics(testFont()).height() + 22) << c.width;
    }
}

// A name about as wide as the navigator keeps clear of its edges: wrapped
// when it would touch them, whatever way the entries are laid out.
TEST(OutlookList, ANameAsWideAsTheListKeepsClearOfItsEdges)
{
    const QString name = QStringLiteral("ЛДСП Бук 16 мм");
    const int advance = QFontMetrics(testFont()).horizontalAdvance(name);
    struct Case
    {
        TButtonLayout layout;
        int glyphOffset;
        int extra;   // the list's width beyond the name's
    };
    // Widths are the name's advance plus 0 to 5 pixels, around the point where the name stops
    // fitting on one line.
    for (const Case c : {Case{blGlyphTop, 0, 0}, Case{blGlyphTop, 0, 1}, Case{blGlyphTop, 0, 3},
                         Case{blGlyphLeft, 1, 0}, Case{blGlyphLeft, 1, 5}, Case{blGlyphTop, 1, 2}}) {
        QWidget host;
        const int width = advance + c.extra;
        host.resize(width, 300);
        auto *list = new TgwOutlookList(&host);
        list->setFont(testFont());
        list->setGeometry(0, 0, width, 300);
        list->HotTrackStyle = hsItemHilite;
        list->SetItemLayout(c.layout);
        for (const QString &n : {QStringLiteral("<все материалы>"), name}) {
            TgwOutlookListItem *it = list->Items()->Add();
            it->SetText(n);
            it->SetSeparation(2);
            it->SetTextAlignment(taLeftJustify);
            it->SetGlyphOffset(c.glyphOffset);
        }
        host.show();
        list->grab();
        const TgwOutlookListItem *it = list->Items()->Item(1);
        const QString at = QStringLiteral("layout %1, offset %2, +%3").arg(int(c.layout)).arg(c.glyphOffset).arg(c.extra);
        // The drawn text keeps at least 2 pixels clear of each side of its entry, whether it
        // wrapped or not.
        EXPECT_GE(it->DrawnTextRect.left(), it->ItemRect.left() + 2) << at.toStdString();
        EXPECT_LE(it->DrawnTextRect.right(), it->ItemRect.right() - 2) << at.toStdString();
        EXPECT_GE(it->DrawnTextRect.top(), it->ItemRect.top()) << at.toStdString();
        EXPECT_LE(it->DrawnTextRect.bottom(), it->ItemRect.bottom()) << at.toStdString();
        EXPECT_LE(list->Items()->Item(0)->ItemRect.bottom(), it->ItemRect.top()) << at.toStdString();
    }
}

// Word break and end ellipsis as the entries draw their names: words that
// fit stay whole, a word wider than the entry ends at its edge with "…",
// and what runs past the last line that fits is cut off it with "…".
TEST(OutlookList, WordsWiderThanTheEntryEndWithAnEllipsis)
{
    const QFont font = testFont();
    const QFontMetrics fm(font);
    // U+2026, the horizontal ellipsis character.
    const QChar dots(0x2026);
    const QString longWord = QStringLiteral("Древесностружечная");
    // Half the long word's advance, so that word can never fit on one line.
    const int narrow = fm.horizontalAdvance(longWord) / 2;
    struct Case {
        QString text;
        int width, maxLines;
        QStringList want;   // "…" at the end of a line: that line is cut there
    };
    // In the first case the width is one pixel more than the second word, so the name splits onto
    // two lines. The last case allows only two lines, so its second line must end cut with the
    // ellipsis.
    const Case cases[] = {
        {QStringLiteral("<все материалы>"), fm.horizontalAdvance(QStringLiteral("материалы>")) + 1, 3,
         {QStringLiteral("<все"), QStringLiteral("материалы>")}},
        {longWord, narrow, 3, {QStringLiteral("…")}},
        {QStringLiteral("ЛДСП ") + longWord, narrow, 3, {QStringLiteral("ЛДСП"), QStringLiteral("…")}},
        {QStringLiteral("один два три четыре"), fm.horizontalAdvance(QStringLiteral("четыре")) + 1, 2,
         {QStringLiteral("один"), QStringLiteral("…")}},
    };
    for (const Case &c : cases) {
        const QStringList got = TgwOutlookListItem::WrapWithEllipsis(c.text, font, c.width, c.maxLines);
        ASSERT_EQ(got.size(), c.want.size()) << c.text.toStdString() << ": " << got.join('|').toStdString();
        for (int i = 0; i < got.size(); ++i) {
            // No returned line may be wider than the width it was wrapped to.
            EXPECT_LE(fm.horizontalAdvance(got[i]), c.width) << c.text.toStdString() << " " << i;
            if (c.want[i] == QStringLiteral("…")) {
                EXPECT_TRUE(got[i].endsWith(dots)) << got[i].toStdString();
                // A cut line keeps at least one character before the ellipsis.
                EXPECT_GT(got[i].size(), 1) << "the word's beginning stays: " << got[i].toStdString();
            } else {
                EXPECT_EQ(got[i], c.want[i]);
            }
        }
    }

    // Painted: the cut word stops short of the list's edge.
    QWidget host;
    host.resize(60, 200);
    auto *list = new TgwOutlookList(&host);
    list->setFont(font);
    list->setGeometry(0, 0, 60, 200);
    // White text and no border, so any white pixel in the last two columns would be text running
    // into the edge.
    list->SetBorderStyle(bsNone);
    list->SetFontColor(clWhite);
    list->HotTrackStyle = hsItemHilite;
    list->SetItemLayout(blGlyphLeft);
    TgwOutlookListItem *it = list->Items()->Add();
    it->SetText(longWord);
    it->SetTextAlignment(taLeftJustify);
    host.show();
    const QImage shot = list->grab().toImage();
    ASSERT_EQ(it->DrawnLines.size(), 1);
    EXPECT_TRUE(it->DrawnLines[0].endsWith(dots)) << it->DrawnLines[0].toStdString();
    for (int y = it->ItemRect.top(); y <= it->ItemRect.bottom(); ++y)
        for (int x = list->width() - 2; x < list->width(); ++x)
            EXPECT_NE(QColor(shot.pixel(x, y)), QColor(Qt::white)) << x << "," << y;
}

// Any item made visible, from any top, in both layouts and with names that
// wrap over several lines: it lies wholly inside the list where a click
// selects it, the list moved no further than that took, and an item larger
// than the list becomes the top one.
TEST(OutlookList, MakeVisibleShowsAnyItemWhole)
{
    struct Case
    {
        const char *name;
        TgwLayout layout;
        int top, target;
    };
    const Case cases[] = {
        {"down to the last", loVertical, 0, 59}, {"down a little", loVertical, 0, 9},
        {"already shown", loVertical, 0, 1},     {"up from the end", loVertical, 50, 3},
        {"up to the first", loVertical, 59, 0},  {"down from the middle", loVertical, 20, 45},
        {"the top itself", loVertical, 30, 30},  {"across to the last", loHorizontal, 0, 59},
        {"across back", loHorizontal, 40, 2},    {"across a little", loHorizontal, 5, 12},
    };
    for (const Case &c : cases) {
        // An empty fixture 160 pixels high; each case adds its own 60 items.
        ListFixture f(0, 160);
        f.list->SetLayout(c.layout);
        // Horizontal cases fix the item width at 45, so items are measured along x.
        if (c.layout == loHorizontal) f.list->SetItemsWidth(45);
        for (int i = 0; i < 60; ++i) {
            TgwOutlookListItem *it = f.list->Items()->Add();
            // Every third name wraps over lines of its own.
            it->SetText(i % 3 ? QStringLiteral("М%1").arg(i)
                              : QStringLiteral("Плита %1 с длинным названием материала").arg(i));
            it->Tag = i;
        }
        f.list->SetTopItem(f.list->Items()->Item(c.top));
        TgwOutlookListItem *target = f.list->Items()->Item(c.target);
        const int before = f.list->GetTopItem()->Index();
        f.list->MakeVisible(target);
        // Hit rectangles are refreshed after the scroll so that the click below is tested against
        // the new positions.
        f.list->UpdateHitRects();
        const QRect r = f.list->GetItemRect(target, 0);
        EXPECT_TRUE(f.list->rect().contains(r))
            << c.name << ": " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        const int top = f.list->GetTopItem()->Index();
        // When moving down or staying put, the new top must be the highest one that still shows
        // the target whole.
        if (c.target >= before) {
            // Moved down only as far as needed: one item more above it would not fit.
            const int limit = c.layout == loVertical ? f.list->height() : f.list->width();
            if (top > before) {
                int above = 0;
                // Example: with top 5 and target 9, the sizes of items 4 to 9 must add up to more
                // than the limit; otherwise top 4 would also have shown item 9 whole.
                for (int i = top - 1; i <= c.target; ++i) above += f.list->Items()->Item(i)->GetSize();
                EXPECT_GT(above, limit) << c.name;
            } else {
                EXPECT_EQ(top, before) << c.name;
            }
        } else {
            // When moving up, the target itself becomes the top item.
            EXPECT_EQ(top, c.target) << c.name;
        }
        f.log.clear();
        // A click at the rectangle's centre must select the target, which ties the reported
        // geometry to hit testing.
        QTest::mouseClick(f.list, Qt::LeftButton, {}, r.center());
        EXPECT_EQ(f.list->GetSelectedItem(), target) << c.name;
    }
}
