/*
 * Tests TExSpeedButton at two levels: the static helpers ComputeLayout and GlyphCountForStrip are
 * called with fixed numbers and fixed metrics, and real buttons are driven with QTest mouse
 * events, signal spies and a fake clock. The layout cases check where glyph and caption land for
 * each margin, spacing and glyph side, plus how captions are shortened and how the drop-down mark
 * widens them. The glyph cases cut a strip into per-state images. The rest cover group latching,
 * click on release, auto-repeat, drop-down menus, modal results, QAction binding and the pixels a
 * flat button paints.
 */
#include "controls/extimer.h"
#include "controls/speedbutton.h"
#include "controls/vclutils.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using SB = TExSpeedButton;

TEST(SpeedButtonLayout, MarginAndSpacingCases)
{
    // Fixed metrics keep the expected pixels independent of the installed font; with them "Abc"
    // measures 18 px, as the case comment says.
    const kv::ExFixedMetrics m(6, 13);
    const QRect client(0, 0, 100, 30);
    // A margin or spacing of -1 asks for centring; glyphX and textX are the expected left edges in
    // the 100 px client.
    struct Case { int margin, spacing; int glyphX, textX; };
    // Glyph 16 wide, caption "Abc" 18 wide, glyph left of the caption.
    const Case cases[] = {
        {-1, -1, (100 - 34) / 3, 2 * ((100 - 34) / 3) + 16},   // both centre: 22, 60
        {-1, 4, 50 - (16 + 4 + 18) / 2, 50 - 19 + 16 + 4},      // margin centres the pair
        {5, -1, 5, 5 + 16 + ((100 - 5 - 16) / 2 - 18 / 2)},      // spacing centres the caption
        {5, 2, 5, 23},
    };
    for (const Case &c : cases) {
        const auto lay = SB::ComputeLayout(client, QSize(16, 16), "Abc", c.margin, c.spacing,
                                           SB::blGlyphLeft, false, false, m);
        EXPECT_EQ(lay.glyphPos.x(), c.glyphX) << c.margin << "," << c.spacing;
        EXPECT_EQ(lay.textRect.x(), c.textX) << c.margin << "," << c.spacing;
        // Vertical placement ignores margin and spacing: glyph and caption stay centred on row 15
        // of the 30 px client.
        EXPECT_EQ(lay.glyphPos.y(), 15 - 8);
        EXPECT_EQ(lay.textRect.y(), 15 - 6);
    }
    // Right layout mirrors; no caption means no spacing.
    auto r = SB::ComputeLayout(client, QSize(16, 16), "Abc", 5, 2, SB::blGlyphRight, false, false, m);
    // Mirrored: the glyph ends 5 px from the right edge at 79, and the caption ends 2 px before
    // it: 79-2-18=59.
    EXPECT_EQ(r.glyphPos.x(), 100 - 5 - 16);
    EXPECT_EQ(r.textRect.x(), 79 - 2 - 18);
    auto g = SB::ComputeLayout(client, QSize(16, 16), "", -1, 7, SB::blGlyphTop, false, false, m);
    // With no caption the 16 px glyph is centred horizontally: (100-16)/2 = 42.
    EXPECT_EQ(g.glyphPos, QPoint(42, 15 - 8));   // spacing dropped: (30-16)/2
    // A long caption is shortened to the room left by glyph, margin and spacing.
    auto s = SB::ComputeLayout(QRect(0, 0, 60, 20), QSize(16, 16), "Печать карт", 2, 2,
                               SB::blGlyphLeft, false, false, m);
    // Room is 60 minus margin 2, glyph 16 and spacing 2, which is 40 px.
    EXPECT_EQ(s.caption, QString::fromUtf8("Печ..."));   // room 40 px: 6 characters fit
    // The drop-down mark takes 9 px beside a caption, 6 beside a top glyph.
    auto d = SB::ComputeLayout(client, QSize(16, 16), "", -1, -1, SB::blGlyphTop, true, false, m);
    // The mark adds 6 px to the 16 px top glyph.
    EXPECT_EQ(d.glyphSize, QSize(22, 16));
    auto dc = SB::ComputeLayout(client, QSize(0, 0), "Abc", -1, -1, SB::blGlyphLeft, true, false, m);
    // The 18 px caption plus the 9 px mark gives 27.
    EXPECT_EQ(dc.textRect.width(), 27);
}

TEST(SpeedButtonGlyphs, CountFromStrip)
{
    // A 64 px strip of 16 px glyphs holds exactly 4.
    EXPECT_EQ(SB::GlyphCountForStrip(64, 16, 1), 4);
    EXPECT_EQ(SB::GlyphCountForStrip(112, 16, 2), 1);   // 7 is too many
    EXPECT_EQ(SB::GlyphCountForStrip(40, 16, 2), 2);    // uneven: unchanged
    // A zero strip width or zero glyph width leaves the requested count as it is.
    EXPECT_EQ(SB::GlyphCountForStrip(0, 16, 3), 3);     // empty strip
    EXPECT_EQ(SB::GlyphCountForStrip(16, 0, 3), 3);
    SB b;
    QImage none(0, 16, QImage::Format_RGB32);
    // An empty image resets the count to 1 and leaves no state image.
    b.setGlyph(none);
    EXPECT_EQ(b.NumGlyphs(), 1);
    EXPECT_TRUE(b.StateImage(SB::bfsUp).isNull());
    b.setNumGlyphs(9);
    // The requested 9 is capped at 5.
    EXPECT_EQ(b.NumGlyphs(), 5);
}

// Builds a 32 px strip of two 16 px glyphs on a fuchsia background, each with a 4x4 square at
// 4..7.
static QImage twoGlyphs()
{
    QImage img(32, 16, QImage::Format_RGB32);
    img.fill(QColor(0xFF, 0x00, 0xFF));
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) {
            img.setPixel(x, y, qRgb(200, 0, 0));        // glyph 1: red
            img.setPixel(16 + x, y, qRgb(0, 0, 200));   // glyph 2: blue
        }
    return img;
}

TEST(SpeedButtonGlyphs, StateImages)
{
    SB b;
    b.setGlyph(twoGlyphs());
    EXPECT_EQ(b.NumGlyphs(), 2);
    EXPECT_EQ(b.StateImage(SB::bfsUp).pixel(5, 5), qRgb(200, 0, 0) | 0xFF000000);
    // The second glyph is the disabled image; with only two glyphs, down and exclusive reuse the
    // first.
    EXPECT_EQ(b.StateImage(SB::bfsDisabled).pixel(5, 5), qRgb(0, 0, 200) | 0xFF000000);
    EXPECT_EQ(b.StateImage(SB::bfsDown).pixel(5, 5), qRgb(200, 0, 0) | 0xFF000000);
    EXPECT_EQ(b.StateImage(SB::bfsExclusive).pixel(5, 5), qRgb(200, 0, 0) | 0xFF000000);
    // Only the red channel is non-zero, so the grey is red times 77/256: 15400/256 = 60.
    const int g = (77 * 200) / 256;
    EXPECT_EQ(b.StateImage(SB::bfsInactive).pixel(5, 5), qRgb(g, g, g) | 0xFF000000);
    // Pixel (0,0) is background fuchsia, which the state image turns transparent.
    EXPECT_EQ(qAlpha(b.StateImage(SB::bfsUp).pixel(0, 0)), 0);   // fuchsia keyed out

    // One glyph, disabled: the embossed image of its black pixels.
    QImage one(16, 16, QImage::Format_RGB32);
    one.fill(Qt::white);
    one.setPixel(3, 3, qRgb(0, 0, 0));
    SB c;
    c.setGlyph(one);
    const QImage dis = c.StateImage(SB::bfsDisabled);
    // With one glyph the disabled image is built from it: the black pixel at (3,3) becomes shadow,
    // and its copy one pixel down-right becomes highlight.
    EXPECT_EQ(QColor(dis.pixel(3, 3)), kv::BtnShadowColor());
    EXPECT_EQ(QColor(dis.pixel(4, 4)), kv::BtnHighlightColor());
}

TEST(SpeedButton, DownWithoutGroupStaysUp)
{
    SB b;
    // No group index is set, so the request to stay down is ignored.
    b.setDown(true);
    EXPECT_FALSE(b.Down());
}

TEST(SpeedButton, LatchingWithAndWithoutAllowAllUp)
{
    QWidget parent;
    auto *a = new SB(&parent);
    auto *b = new SB(&parent);
    a->setObjectName("tbA");
    b->setObjectName("tbB");
    b->move(30, 0);
    a->setGroupIndex(1);
    b->setGroupIndex(1);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicks(a, &SB::clicked);
    QTest::mouseClick(parent.findChild<SB *>("tbA"), Qt::LeftButton);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicks.count(), 1);
    // In a group without AllowAllUp, clicking the button that is down keeps it down.
    QTest::mouseClick(a, Qt::LeftButton);   // cannot release itself
    EXPECT_TRUE(a->Down());
    QTest::mouseClick(b, Qt::LeftButton);   // the other one takes over
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());

    // Setting AllowAllUp on one member sets it on every button of the group, so b can now be
    // released and both stay up.
    b->setAllowAllUp(true);                 // the group agrees
    EXPECT_TRUE(a->AllowAllUp());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(a->Down());
}

TEST(SpeedButton, ReleaseOutsideDoesNotClick)
{
    QWidget parent;
    auto *a = new SB(&parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicks(a, &SB::clicked);
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(a->FaceState(), SB::bfsDown);
    // The release point lies outside the button, so no click fires and the face returns to up.
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(a->FaceState(), SB::bfsUp);
}

TEST(SpeedButton, AutoRepeatHold750)
{
    kv::FakeClock clock;
    QWidget parent;
    auto *a = new SB(&parent);
    a->setAllowTimer(true);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicks(a, &SB::clicked);
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(5, 5));
    // One millisecond short of the first repeat.
    clock.advance(499);
    EXPECT_EQ(clicks.count(), 0);
    clock.advance(251);   // 750 ms: clicks at 500, 600, 700
    EXPECT_EQ(clicks.count(), 3);
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(5, 5));
    // The release itself adds one more click, and afterwards the advanced clock adds none.
    EXPECT_EQ(clicks.count(), 4);   // the final click of the release
    clock.advance(1000);
    EXPECT_EQ(clicks.count(), 4);
}

TEST(SpeedButton, DropDownMenuOnPressWithoutClick)
{
    QWidget parent;
    auto *a = new SB(&parent);
    a->setObjectName("tbPrint");
    QMenu menu;
    menu.addAction("Печать");
    a->setDropDownMenu(&menu);
    parent.move(200, 200);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicks(a, &SB::clicked);
    bool shown = false;
    QPoint at;
    // The test expects mousePress to return only after the menu closes, so this timer runs while
    // the menu is open and closes it.
    QTimer::singleShot(50, &menu, [&] {
        shown = menu.isVisible();
        at = menu.pos();
        // While the menu is open, a press on the button does not reopen it.
        EXPECT_TRUE(a->MenuTracking());
        menu.close();
    });
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(shown);
    // The menu opens at the button's bottom edge, one pixel left of it.
    EXPECT_EQ(at, a->mapToGlobal(QPoint(-1, a->height())));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(a->FaceState(), SB::bfsUp);
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 0);
}

TEST(SpeedButton, ModalResultClosesDialog)
{
    QDialog dlg;
    auto *ok = new SB(&dlg);
    ok->setModalResult(QDialog::Accepted);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The click closes the dialog with the result set on the button.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(SpeedButton, ActionDrivesClickAndDown)
{
    QWidget parent;
    auto *a = new SB(&parent);
    QAction act("Сохранить");
    act.setCheckable(true);
    a->setGroupIndex(3);
    a->setAllowAllUp(true);
    a->setAction(&act);
    QSignalSpy trig(&act, &QAction::triggered);
    // Click triggers the bound action; checking or disabling the action then latches the button
    // down or disables it.
    a->Click();
    EXPECT_EQ(trig.count(), 1);
    act.setChecked(true);
    EXPECT_TRUE(a->Down());
    act.setEnabled(false);
    EXPECT_FALSE(a->isEnabled());
}

// What a flat button paints, by its pixels, on a window of its own colour
// (lighter than the old grey button face): away from the mouse nothing but
// the window's colour around its caption, no grey box; under the mouse a
// raised frame (light top-left, shadow bottom-right) on that same face;
// pressed, the frame sunk.
TEST(SpeedButton, AFlatButtonShowsTheWindowsFaceAndAFrameOnlyUnderTheMouse)
{
    QWidget window;
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    window.setPalette(pal);
    window.resize(200, 80);
    // Built by Command; the checks below expect it to paint flat.
    SB *b = SB::Command(&window, QStringLiteral("sbPrint"));
    b->setText(QStringLiteral("Печать"));
    b->setGeometry(20, 20, 90, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QColor face(0xEF, 0xEF, 0xEF);
    const auto at = [&](int x, int y) {
        // Grabs one window pixel at a point given relative to the button.
        return QColor(window.grab(QRect(b->geometry().topLeft() + QPoint(x, y), QSize(1, 1))).toImage().pixel(0, 0));
    };
    // Last column and row of the button, where the frame's bottom-right edge lies.
    const int r = b->width() - 1, btm = b->height() - 1;
    struct Look { const char *state; QColor topLeft, bottomRight, inside; };
    const QColor light = kv::BtnHighlightColor(), shadow = kv::BtnShadowColor();
    // Away from the mouse.
    Look got{"away", at(0, 0), at(r, btm), at(3, btm - 3)};
    EXPECT_EQ(got.topLeft, face) << got.state;
    EXPECT_EQ(got.bottomRight, face) << got.state;
    EXPECT_EQ(got.inside, face) << got.state;
    // Under the mouse.
    QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), b->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(b, &enter);
    got = {"hover", at(0, 0), at(r, btm), at(3, btm - 3)};
    EXPECT_EQ(got.topLeft, light) << got.state;
    EXPECT_EQ(got.bottomRight, shadow) << got.state;
    EXPECT_EQ(got.inside, face) << got.state;
    // Pressed.
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    got = {"pressed", at(0, 0), at(r, btm), at(3, btm - 3)};
    // Pressed, the frame colours swap: shadow top-left and light bottom-right.
    EXPECT_EQ(got.topLeft, shadow) << got.state;
    EXPECT_EQ(got.bottomRight, light) << got.state;
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Gone again.
    QEvent leave(QEvent::Leave);
    // After the leave event the frame disappears and only the window's face remains.
    QApplication::sendEvent(b, &leave);
    got = {"left", at(0, 0), at(r, btm), at(3, btm - 3)};
    EXPECT_EQ(got.topLeft, face) << got.state;
    EXPECT_EQ(got.bottomRight, face) << got.state;
}
