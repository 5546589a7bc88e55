/*
 * Implements a self-painted Qt tool button: a glyph strip is cut into cached per-state images, and
 * a caption, a bevel frame and an optional drop-down mark are laid out around it. The press, move
 * and release handlers keep m_state and m_dragging. paintEvent reads them to choose the face, and
 * a release inside fires Click. A press on a button with a menu runs the menu modally and ends the
 * press itself. Buttons with a nonzero group index latch down, and setDown and BroadcastGroup make
 * same-index siblings under one parent release. ComputeLayout and GlyphCountForStrip are static
 * and touch no widget state.
 */
#include "controls/speedbutton.h"

#include "controls/extimer.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

using namespace kv;

TExSpeedButton::TExSpeedButton(QWidget *parent) : QToolButton(parent)
{
    // Starts at the 25 x 25 that sizeHint never goes below. With no focus, keys never reach the
    // button, and without tracking, move events arrive only while a mouse button is held.
    setGeometry(0, 0, 25, 25);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
}

TExSpeedButton::~TExSpeedButton() = default;

TExSpeedButton *TExSpeedButton::Command(QWidget *parent, const QString &name)
{
    auto *b = new TExSpeedButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setGrayedInactive(false);
    b->setSpacing(0);
    return b;
}

QSize TExSpeedButton::sizeHint() const
{
    // Ampersands are removed here as in DrawGlyphAndCaption, so the measured width matches the
    // drawn text.
    const QString caption = text().remove(QLatin1Char('&'));
    // One frame of the strip plus spacing; MaxInt keeps the divisor at least 1. Example: a 64-wide
    // strip of 4 glyphs with spacing 1 gives 17.
    const int glyph = m_glyph.isNull() ? 0 : m_glyph.width() / MaxInt(1, m_numGlyphs) + m_spacing;
    const int mark = m_menu && m_markDropDown ? 9 : 0;
    // An empty caption leaves the hint at 25 even with a glyph. Example: caption 40, glyph 17,
    // mark 9, plus 8 padding gives 74.
    const int w = caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(caption) + glyph + mark + 8;
    return QSize(MaxInt(25, w), 25);
}

// ---- pure layout -------------------------------------------------------

int TExSpeedButton::GlyphCountForStrip(int width, int height, int current)
{
    // An empty strip keeps the current count.
    if (width <= 0 || height <= 0) return current;
    if (width % height != 0) return current;
    const int n = width / height;
    // Only five face states exist, so a longer strip is taken as one image. Examples: 80x16 gives
    // 5, 96x16 gives 1, and 40x16 (not a multiple) keeps current.
    return n > 5 ? 1 : n;
}

// A margin or spacing of -1 means automatic. Positions are first computed relative to the client,
// along the layout axis and across it.
TExSpeedButton::GlyphLayout TExSpeedButton::ComputeLayout(const QRect &client, QSize glyph,
                                                          const QString &caption, int margin,
                                                          int spacing, TButtonLayout layout,
                                                          bool drawMark, bool wordWrap,
                                                          const ExTextMetrics &metrics)
{
    GlyphLayout out;
    const int cw = client.width(), ch = client.height();
    QSize g = glyph;
    // Automatic values count as 0 while sizing the room left for text.
    const int m0 = margin == -1 ? 0 : margin, s0 = spacing == -1 ? 0 : spacing;
    QSize room;
    // The text room is the client minus the glyph along the layout axis, and minus 9 for the mark
    // when laid out sideways; negative room is clamped to zero below.
    if (layout == blGlyphTop || layout == blGlyphBottom)
        room = QSize(cw, ch - g.height() - m0 - s0);
    else
        room = QSize(cw - g.width() - m0 - s0 - (drawMark ? 9 : 0), ch);
    room = room.expandedTo(QSize(0, 0));

    QString text = caption;
    // Without wrapping, each line is shortened to the room width, trailing spaces are trimmed and
    // the text is cut at 255 characters.
    if (!wordWrap) {
        QStringList lines = caption.split(QLatin1Char('\n'));
        for (QString &l : lines) l = ShortenTextToWidth(l, metrics, room.width());
        text = lines.join(QLatin1Char('\n'));
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        text = text.left(255);
    }
    QSize t(0, 0);
    if (!text.isEmpty()) {
        t = metrics.textSize(text, room.width(), wordWrap);
        // Bounding keeps the text inside the room even when the metrics report more.
        t = t.boundedTo(room);
    }
    if (drawMark) {
        // With no glyph or with the glyph on the left, the mark sits after the text, so the text
        // gets 9 more; otherwise the glyph is widened by 6 to carry it.
        if (g.width() == 0 || g.height() == 0 || layout == blGlyphLeft) t.rwidth() += 9;
        else g.rwidth() += 6;
    }
    QPoint gp, tp;
    const bool horiz = layout == blGlyphLeft || layout == blGlyphRight;
    // The cross axis is simply centred; the along-axis position is set below.
    if (horiz) {
        gp.setY(ch / 2 - g.height() / 2);
        tp.setY(ch / 2 - t.height() / 2);
    } else {
        gp.setX(cw / 2 - g.width() / 2);
        tp.setX(cw / 2 - t.width() / 2);
    }
    int m = margin, s = spacing;
    // A gap only makes sense between two things, so spacing is dropped when either is absent.
    if (t.width() == 0 || g.width() == 0) s = 0;
    const int c = horiz ? cw : ch;
    const int ga = horiz ? g.width() : g.height();
    const int ta = horiz ? t.width() : t.height();
    if (m == -1 && s == -1) {
        // Margin and gap share the free length equally. Example: c=60, ga=16, ta=20 gives m=s=8,
        // so the glyph is at 8 and the text at 32.
        m = s = (c - (ga + ta)) / 3;
    } else if (m == -1) {
        // Centres the whole glyph-gap-text block.
        m = c / 2 - (ga + s + ta) / 2;
    } else if (s == -1) {
        // Centres the text in what remains after the margin and glyph.
        s = (c - m - ga) / 2 - ta / 2;
    }
    int gAlong = 0, tAlong = 0;
    switch (layout) {
    case blGlyphLeft:
    case blGlyphTop:
        gAlong = m;
        tAlong = m + ga + s;
        break;
    case blGlyphRight:
    case blGlyphBottom:
        // The glyph sits m from the far edge, and the text is placed before it.
        gAlong = c - m - ga;
        tAlong = gAlong - s - ta;
        break;
    }
    if (horiz) {
        gp.setX(gAlong);
        tp.setX(tAlong);
    } else {
        gp.setY(gAlong);
        tp.setY(tAlong);
    }
    // Converts from client-relative to widget coordinates.
    out.glyphPos = gp + client.topLeft();
    out.glyphSize = g;
    out.textRect = QRect(tp + client.topLeft(), t);
    out.caption = text;
    return out;
}

QPoint TExSpeedButton::DropDownPoint() const
{
    // Without a menu there is no popup point.
    if (!m_menu) return QPoint(0, 0);
    // Menus here always open left-aligned to their point.
    if (m_menuPos == dmpBottom) return QPoint(-1, height());
    return QPoint(width(), -1);
}

// ---- properties ---------------------------------------------------------

void TExSpeedButton::setAllowAllUp(bool v)
{
    // GroupMessage copies m_allowAllUp from the sender, so this spreads the value to group peers.
    if (m_allowAllUp == v) return;
    m_allowAllUp = v;
    BroadcastGroup();
}

void TExSpeedButton::setAllowTimer(bool v)
{
    m_allowTimer = v;
    if (!v) {
        // The repeat timer is recreated on the next press if the timer is allowed again.
        delete m_repeat;
        m_repeat = nullptr;
    }
}

void TExSpeedButton::setGroupIndex(int v)
{
    if (m_groupIndex == v) return;
    m_groupIndex = v;
    // Peers see the new index, then the latch takes the bound action's check state.
    BroadcastGroup();
    FollowCheck(BoundAction());
}

void TExSpeedButton::FollowCheck(QAction *a)
{
    // Only checkable actions on grouped buttons; setDown would force an ungrouped button up
    // anyway.
    if (a && a->isCheckable() && m_groupIndex != 0) setDown(a->isChecked());
}

void TExSpeedButton::actionEvent(QActionEvent *e)
{
    QToolButton::actionEvent(e);
    // With an explicit action, ActionChange does the following via the changed signal instead.
    if (!m_action && e->action() == defaultAction() &&
        (e->type() == QEvent::ActionChanged || e->type() == QEvent::ActionAdded))
        FollowCheck(defaultAction());
}

void TExSpeedButton::setDown(bool v)
{
    // Ungrouped buttons never stay down.
    if (m_groupIndex == 0) v = false;
    if (v == m_down) return;
    // Without AllowAllUp a latched button is released only by GroupMessage when a peer goes down,
    // which sets m_down directly.
    if (m_down && !m_allowAllUp) return;   // a latched button is not released by itself
    m_down = v;
    m_state = v ? bfsExclusive : bfsUp;
    repaint();
    // Only going down needs the peers, since they release only when both are down.
    if (v) BroadcastGroup();
    update();
}

void TExSpeedButton::setDropDownMenu(QMenu *menu)
{
    m_menu = menu;
    // m_menu is a QPointer, so a deleted menu reads null; the menu only affects the mark.
    if (m_markDropDown) update();
}

void TExSpeedButton::setCaption(const QString &c)
{
    setText(c);
    update();
}

// Boolean setters that repaint only on a real change.
#define KV_SETTER(name, field)          \
    void TExSpeedButton::name(bool v)   \
    {                                   \
        if (field == v) return;         \
        field = v;                      \
        update();                       \
    }
KV_SETTER(setFlat, m_flat)
KV_SETTER(setFlatStandard, m_flatStandard)
KV_SETTER(setGrayedInactive, m_grayedInactive)
KV_SETTER(setMarkDropDown, m_markDropDown)
KV_SETTER(setTransparent, m_transparent)
KV_SETTER(setWordWrap, m_wordWrap)
#undef KV_SETTER

void TExSpeedButton::setGlyph(const QImage &img)
{
    // Cached state images belong to the old strip.
    InvalidateImages();
    m_glyph = img;
    if (img.height() > 0 && img.width() > 0) {
        // The key colour comes from BottomLeftColor, and the count is re-derived from the strip
        // shape (64x16 gives 4). An empty image keeps the previous key and count.
        m_transparentColor = BottomLeftColor(img);
        m_numGlyphs = GlyphCountForStrip(img.width(), img.height(), m_numGlyphs);
    }
    update();
}

void TExSpeedButton::setButtonLayout(TButtonLayout l)
{
    if (m_layout == l) return;
    m_layout = l;
    update();
}

void TExSpeedButton::setMargin(int m)
{
    // -1 means automatic; lower values are ignored.
    if (m < -1 || m == m_margin) return;
    m_margin = m;
    update();
}

void TExSpeedButton::setNumGlyphs(int n)
{
    if (n <= 0) return;
    // Zero or negative counts are ignored, and counts are clamped to 5, one per cached face state.
    n = MinInt(n, 5);
    if (n == m_numGlyphs) return;
    InvalidateImages();
    m_numGlyphs = n;
    update();
}

void TExSpeedButton::setSpacing(int s)
{
    if (s == m_spacing) return;
    m_spacing = s;
    update();
}

void TExSpeedButton::setStyle(TButtonStyle s)
{
    if (s == m_style) return;
    m_style = s;
    update();
}

void TExSpeedButton::setAlignment(Qt::Alignment a)
{
    if (a == m_alignment) return;
    m_alignment = a;
    update();
}

void TExSpeedButton::setAction(QAction *a)
{
    // Stops changes from the previous action reaching this button.
    if (m_action) disconnect(m_action, nullptr, this, nullptr);
    m_action = a;
    if (a) {
        connect(a, &QAction::changed, this, &TExSpeedButton::ActionChange);
        // Syncs enabling, visibility, hint and check state at once rather than on the first
        // change.
        ActionChange();
    }
}

void TExSpeedButton::ActionChange()
{
    if (!m_action) return;
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
    setToolTip(m_action->toolTip());
    FollowCheck(m_action);
    // Only taken when no glyph is set, so later icon changes do not replace it once m_glyph is
    // filled.
    if (m_glyph.isNull() && !m_action->icon().isNull()) {
        // The action's image on fuchsia, which then keys out.
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(QColor(0xFF, 0x00, 0xFF));
        QPainter p(&img);
        m_action->icon().paint(&p, img.rect());
        p.end();
        setGlyph(img);
        // setGlyph took the key from the strip, which the icon may cover, so the fill colour is
        // put back as the key.
        m_transparentColor = QColor(0xFF, 0x00, 0xFF);
    }
}

// ---- images ------------------------------------------------------------

void TExSpeedButton::InvalidateImages()
{
    // One slot per face state.
    for (int i = 0; i < 5; ++i) {
        m_images[i] = QImage();
        m_made[i] = false;
    }
}

QImage TExSpeedButton::StateImage(TButtonFaceState s)
{
    int idx = int(s);
    // Strips with fewer than 3 frames have no pressed frame, so down and exclusive share the up
    // image.
    if ((s == bfsDown || s == bfsExclusive) && m_numGlyphs < 3) idx = bfsUp;
    if (m_made[idx]) return m_images[idx];
    // Marked before building, so a null result is cached too until InvalidateImages.
    m_made[idx] = true;
    if (m_glyph.isNull() || m_glyph.width() == 0 || m_glyph.height() == 0) return m_images[idx] = QImage();
    const int w = m_glyph.width() / m_numGlyphs, h = m_glyph.height();
    if (w <= 0) return m_images[idx] = QImage();
    // A state beyond the strip falls back to the first frame.
    const int pick = idx < m_numGlyphs ? idx : 0;
    const QImage glyph = m_glyph.copy(pick * w, 0, w, h);
    // A single-frame strip gets its disabled image from MakeDisabledGlyph on the first frame,
    // keyed on the face colour.
    if (idx == bfsDisabled && m_numGlyphs < 2) {
        m_images[idx] = KeyedImage(MakeDisabledGlyph(m_glyph.copy(0, 0, w, h)), BtnFaceColor());
    } else if (idx == bfsInactive && m_numGlyphs < 5) {
        QImage work = m_glyph.copy(0, 0, w, h).convertToFormat(QImage::Format_RGB32);
        const QRgb key = m_transparentColor.rgb() & 0xFFFFFF, face = BtnFaceColor().rgb() & 0xFFFFFF;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = work.pixel(x, y) & 0xFFFFFF;
                if (c == key || c == face) continue;
                // Luma weights summing to 256. Example: pure red (255,0,0) gives 19635/256 = 76.
                const int g = (77 * qRed(c) + 150 * qGreen(c) + 29 * qBlue(c)) / 256;
                work.setPixel(x, y, qRgb(g, g, g));
            }
        m_images[idx] = KeyedImage(work, m_transparentColor);
    } else {
        m_images[idx] = KeyedImage(glyph, m_transparentColor);
    }
    return m_images[idx];
}

// ---- painting ----------------------------------------------------------

void TExSpeedButton::DrawButtonFace(QPainter &p, QRect &r, bool pressed, bool newLook, bool flat, const QColor &face)
{
    // Draws a one-pixel bevel, top-left in one colour and bottom-right in another, then shrinks r
    // by one.
    auto frame = [&](const QColor &tl, const QColor &br) {
        p.setPen(tl);
        p.drawLine(r.left(), r.bottom(), r.left(), r.top());
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(br);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
        r.adjust(1, 1, -1, -1);
    };
    const QColor hi = BtnHighlightColor(), sh = BtnShadowColor(), fr = WindowFrameColor();
    // Raised faces are light at the top-left; pressed faces reverse that. The non-new look adds an
    // outer ring in the frame colour.
    if (!pressed) {
        if (flat) frame(hi, newLook ? sh : fr);
        else if (newLook) { frame(hi, fr); frame(face, sh); }
        else { frame(fr, fr); frame(hi, sh); }
    } else {
        if (flat) frame(newLook ? sh : fr, hi);
        else if (newLook) { frame(fr, hi); frame(sh, face); }
        else {
            // The old pressed look is a frame ring, then shadow on the top and left only.
            frame(fr, fr);
            p.setPen(sh);
            p.drawLine(r.left(), r.bottom(), r.left(), r.top());
            p.drawLine(r.left(), r.top(), r.right(), r.top());
        }
    }
    // One more pixel of inset; the caller receives the shrunk rectangle through the reference.
    r.adjust(1, 1, -1, -1);
}

QColor TExSpeedButton::FaceColor() const
{
    const QWidget *beneath = parentWidget();
    // The parent's background-role colour, or the button's own window colour when it has no
    // parent.
    return beneath ? beneath->palette().color(beneath->backgroundRole()) : palette().color(QPalette::Window);
}

void TExSpeedButton::paintEvent(QPaintEvent *)
{
    // The disabled state is also set here, so enabling restores exclusive for a latched grouped
    // button.
    if (!isEnabled()) {
        m_state = bfsDisabled;
        m_dragging = false;
    } else if (m_state == bfsDisabled) {
        m_state = (m_down && m_groupIndex != 0) ? bfsExclusive : bfsUp;
    }
    TButtonFaceState paintState = m_state;
    // A flat button away from the mouse paints as inactive.
    if (m_flat && !m_mouseInControl) paintState = bfsInactive;

    QPainter p(this);
    const QColor face = FaceColor();
    // A flat button has no face of its own: the page beneath shows through,
    // as the style painted it (a tab page is lighter than its window).
    if (!m_transparent && !m_flat) p.fillRect(rect(), face);
    QRect r = rect();
    // An inactive, unlatched button draws no frame but insets by 2, as a flat frame does.
    if (!(paintState == bfsInactive && m_state != bfsExclusive)) {
        const bool pressed = m_state == bfsDown || m_state == bfsExclusive;
        DrawButtonFace(p, r, pressed, m_style != bsWin31, m_flat, face);
    } else {
        r.adjust(2, 2, -2, -2);
    }
    // A latched face gets a 2x2 checker brush of face and highlight, extended one pixel over the
    // last inset.
    if (m_state == bfsExclusive && !m_transparent && (!m_flat || paintState == bfsInactive)) {
        QImage checker(2, 2, QImage::Format_RGB32);
        checker.setPixel(0, 0, face.rgb());
        checker.setPixel(1, 1, face.rgb());
        checker.setPixel(1, 0, BtnHighlightColor().rgb());
        checker.setPixel(0, 1, BtnHighlightColor().rgb());
        p.fillRect(r.adjusted(-1, -1, 1, 1), QBrush(checker));
    }
    // The pressed look shifts the content down and right by one.
    if (m_state == bfsDown || m_state == bfsExclusive) r.translate(1, 1);
    TButtonFaceState glyphState = m_state;
    // With GrayedInactive the glyph follows the painted state, so a flat button away from the
    // mouse shows its inactive image.
    if (m_grayedInactive && m_state != bfsDisabled) glyphState = paintState;
    DrawGlyphAndCaption(p, r, m_markDropDown && m_menu, glyphState);
}

void TExSpeedButton::DrawGlyphAndCaption(QPainter &p, const QRect &r, bool drawMark, TButtonFaceState state)
{
    // Shows the ordinary image instead of the grey one; with fewer than 3 frames, exclusive maps
    // to up.
    if (m_flatStandard && state == bfsInactive) state = bfsExclusive;
    QSize g(0, 0);
    if (!m_glyph.isNull() && m_numGlyphs > 0) g = QSize(m_glyph.width() / m_numGlyphs, m_glyph.height());
    p.setFont(font());
    const ExFontMetrics fm(font());
    const GlyphLayout lay = ComputeLayout(r, g, text().remove(QLatin1Char('&')), m_margin, m_spacing,
                                          m_layout, drawMark, m_wordWrap, fm);
    const QImage img = StateImage(state);
    if (!img.isNull()) p.drawImage(lay.glyphPos, img);
    if (!lay.caption.isEmpty()) {
        const int flags = int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                          (m_wordWrap ? Qt::TextWordWrap : 0);
        QRect tr = lay.textRect;
        // Takes back the 9 ComputeLayout added for the mark, so the text does not run under it.
        if (drawMark && (g.width() == 0 || g.height() == 0 || m_layout == blGlyphLeft)) tr.setWidth(tr.width() - 9);
        if (state == bfsDisabled) {
            // Disabled text is embossed: highlight offset by one, then shadow on top.
            p.setPen(BtnHighlightColor());
            p.drawText(tr.translated(1, 1), flags, lay.caption);
            p.setPen(BtnShadowColor());
        } else {
            p.setPen(BtnTextColor());
        }
        p.drawText(tr, flags, lay.caption);
    }
    if (drawMark) {
        int x, y;
        const bool glyphDrawn = !img.isNull();
        // The mark sits one pixel right of the glyph image, vertically centred.
        if (m_layout != blGlyphLeft && glyphDrawn) {
            x = lay.glyphPos.x() + img.width() + 1;
            y = lay.glyphPos.y() + img.height() / 2;
        } else {
            const QRect tr = lay.textRect;
            // Without a caption the 7-wide mark is centred in r (left 2, width 21 gives 9);
            // otherwise it goes 3 in from the 9 reserved at the end of the text.
            x = lay.caption.isEmpty() ? (r.left() + r.left() + r.width() - 7) / 2
                                      : tr.left() + tr.width() - 9 + 3;
            y = tr.top() + tr.height() / 2;
        }
        DrawDropMark(p, x, y, state);
    }
}

void TExSpeedButton::DrawDropMark(QPainter &p, int x, int y, TButtonFaceState s)
{
    // A 7-wide triangle, point down, over four rows from oy-1 to oy+2.
    auto tri = [&](int ox, int oy, const QColor &c) {
        p.setPen(c);
        p.drawLine(ox, oy - 1, ox + 6, oy - 1);
        p.drawLine(ox + 1, oy, ox + 5, oy);
        p.drawLine(ox + 2, oy + 1, ox + 4, oy + 1);
        p.drawPoint(ox + 3, oy + 2);
    };
    if (s == bfsDisabled) {
        tri(x + 1, y + 1, BtnHighlightColor());
        tri(x, y, BtnShadowColor());
    } else {
        tri(x, y, BtnTextColor());
    }
}

// ---- mouse -------------------------------------------------------------

bool TExSpeedButton::inside(const QPoint &pos) const
{
    return pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() <= height();
}

void TExSpeedButton::mousePressEvent(QMouseEvent *e)
{
    if (m_menuTracking) return;   // the press that closes our own menu
    if (m_skipPress) {
        m_skipPress = false;
        return;
    }
    // Any press marks hover for the flat look, even with the right button.
    if (!m_mouseInControl && isEnabled()) {
        m_mouseInControl = true;
        repaint();
    }
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    // A latched button keeps its exclusive face during the press.
    if (!m_down) {
        m_state = bfsDown;
        repaint();
    }
    m_dragging = true;
    // Set before the menu runs so that presses arriving during exec are ignored.
    m_menuTracking = true;
    const QPoint pressPos = e->position().toPoint();
    try {
        if (m_menu) {
            // exec blocks until the menu closes. FinishPress then ends the press with
            // m_menuTracking still true, so a menu button never fires Click, and the later release
            // finds m_dragging already false.
            PopupDropDown();
            FinishPress(pressPos);
            // The click that closed the menu over this button must not press it again.
            if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && inside(mapFromGlobal(QCursor::pos())))
                m_skipPress = true;
        }
    } catch (...) {
        // Clears the flag before rethrowing so later presses are not ignored forever.
        m_menuTracking = false;
        throw;
    }
    m_menuTracking = false;
    // The drag is still on only when no menu ended it; the first tick comes after the initial
    // pause.
    if (m_allowTimer && m_dragging) {
        if (!m_repeat) {
            m_repeat = new ExTimer(this);
            connect(m_repeat, &ExTimer::timeout, this, &TExSpeedButton::RepeatTick);
        }
        m_repeat->start(m_initPause);
    }
}

void TExSpeedButton::PopupDropDown()
{
    if (!m_menu) return;
    QMenu *menu = m_menu;
    // Blocks; DropDownPoint is mapped to screen coordinates.
    menu->exec(mapToGlobal(DropDownPoint()));
}

void TExSpeedButton::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_dragging) return;
    // A latched button stays exclusive; otherwise the face follows whether the pointer is inside.
    TButtonFaceState ns = m_down ? bfsExclusive : (inside(e->position().toPoint()) ? bfsDown : bfsUp);
    if (ns != m_state) {
        m_state = ns;
        repaint();
    }
}

void TExSpeedButton::mouseReleaseEvent(QMouseEvent *e)
{
    m_skipPress = false;
    if (e->button() == Qt::LeftButton) FinishPress(e->position().toPoint());
    // Any button's release stops repeating.
    if (m_repeat) m_repeat->stop();
}

void TExSpeedButton::FinishPress(const QPoint &pos)
{
    if (!m_dragging) return;
    m_dragging = false;
    const bool in = inside(pos);
    // An ungrouped press returns up and drops hover; RefreshHover below restores hover if the
    // pointer is still over the button.
    if (m_groupIndex == 0) {
        m_state = bfsUp;
        m_mouseInControl = false;
        if (in) repaint();
        else update();
    } else if (in) {
        // setDown may refuse the release without AllowAllUp, so m_down may still be true here.
        setDown(!m_down);
        if (m_down) {
            m_state = bfsExclusive;
            repaint();
        }
    } else {
        if (m_down) m_state = bfsExclusive;
        else m_state = bfsUp;
        repaint();
    }
    // Fires only for a release inside, and never from the menu path.
    if (in && !m_menuTracking) Click();
    // Re-reads hover, since m_mouseInControl may have been cleared above.
    RefreshHover();
}

void TExSpeedButton::RepeatTick()
{
    // The first tick waited m_initPause; later ticks use the repeat interval.
    m_repeat->setInterval(m_repeatInterval);
    // Repeats only while held inside; latched buttons are exclusive, never down, so they do not
    // repeat.
    if (m_state == bfsDown && m_dragging) {
        try {
            Click();
        } catch (...) {
            // Stops the timer so a throwing handler is not called again on every tick.
            m_repeat->stop();
            throw;
        }
    }
}

void TExSpeedButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (m_menuTracking) return;
    // The second press of a double click is treated as a press; doubleClicked fires only if the
    // button is then latched.
    mousePressEvent(e);
    if (m_down) emit doubleClicked();
}

void TExSpeedButton::Click()
{
    QDialog *dlg = nullptr;
    // The window is looked up only for a nonzero result and is null unless it is a dialog. It
    // closes after the signal and action, so handlers run first.
    if (m_modalResult != 0) dlg = qobject_cast<QDialog *>(window());
    emit clicked(false);
    if (QAction *a = BoundAction()) a->trigger();
    if (dlg) dlg->done(m_modalResult);
}

void TExSpeedButton::nextCheckState()
{
    if (QAction *a = BoundAction()) a->trigger();
}

void TExSpeedButton::RefreshHover()
{
    // Hover is recomputed from underMouse, and only counts while some application window is
    // active.
    const bool over = isEnabled() && isVisible() && underMouse() && QApplication::activeWindow() != nullptr;
    if (over == m_mouseInControl) return;
    m_mouseInControl = over;
    // Entry repaints a flat button at once; leaving defers the repaint.
    if (over) {
        if (m_flat) repaint();
        emit mouseEntered();
    } else {
        if (m_flat) update();
        emit mouseLeft();
    }
}

void TExSpeedButton::enterEvent(QEnterEvent *)
{
    if (!isEnabled() || m_mouseInControl) return;
    m_mouseInControl = true;
    if (m_flat) repaint();
    emit mouseEntered();
}

void TExSpeedButton::leaveEvent(QEvent *)
{
    // A leave during a drag is ignored; FinishPress and RefreshHover settle hover afterwards.
    if (!isEnabled() || m_dragging || !m_mouseInControl) return;
    m_mouseInControl = false;
    if (m_flat) update();
    emit mouseLeft();
}

void TExSpeedButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        // Enabling is restored in paintEvent.
        if (!isEnabled()) m_state = bfsDisabled;
        update();
    } else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        // Cached images depend on palette colours such as the button face.
        InvalidateImages();
        update();
    } else if (e->type() == QEvent::FontChange) {
        update();
    }
    QToolButton::changeEvent(e);
}

bool TExSpeedButton::event(QEvent *e)
{
    // Shortcut events fire Click directly and are consumed even when the button is disabled.
    if (e->type() == QEvent::Shortcut) {
        if (isEnabled()) Click();
        return true;
    }
    return QToolButton::event(e);
}

// Skips the key handling of QAbstractButton by passing keys straight to QWidget.
void TExSpeedButton::keyPressEvent(QKeyEvent *e) { QWidget::keyPressEvent(e); }
void TExSpeedButton::keyReleaseEvent(QKeyEvent *e) { QWidget::keyReleaseEvent(e); }

void TExSpeedButton::BroadcastGroup()
{
    if (m_groupIndex == 0 || !parentWidget()) return;
    // Only direct children of the same parent are peers; GroupMessage filters by index.
    const auto siblings = parentWidget()->findChildren<TExSpeedButton *>(Qt::FindDirectChildrenOnly);
    for (TExSpeedButton *b : siblings)
        if (b != this) b->GroupMessage(this);
}

void TExSpeedButton::GroupMessage(TExSpeedButton *sender)
{
    if (sender->m_groupIndex != m_groupIndex) return;
    // Releases only when both are down, writing m_down directly so the AllowAllUp guard in setDown
    // does not apply.
    if (sender->m_down && m_down) {
        m_down = false;
        m_state = bfsUp;
        repaint();
    }
    // Copied even when neither is down, so one setAllowAllUp reaches the whole group.
    m_allowAllUp = sender->m_allowAllUp;
}

TExTimerSpeedButton::TExTimerSpeedButton(QWidget *parent) : TExSpeedButton(parent)
{
    // Old-style frame with auto-repeat on, so holding the button calls Click every
    // m_repeatInterval.
    setStyle(bsWin31);
    setAllowTimer(true);
}
