/*
 * Implements a numeric line edit whose text is its value, plus the two spin controls it can carry:
 * a custom-painted two-half button and a style-drawn up-down pair. Each control turns a left press
 * into one immediate click and then repeats it through a lazily created ExTimer, first after 400
 * ms and then every 100 ms; each click calls StepUp or StepDown on the edit. The edit reads its
 * text through typedValue according to the value type, writes it back through setValue held within
 * the bounds, and keeps a typed out-of-range number as typed until focusNextPrevChild or
 * CheckRanges reports it. m_sound holds the last value left sound in the field, and a disabled
 * field with bad or empty text reads it instead. rebuildButton creates the control for the chosen
 * kind, and arrangeButton places it and reserves text margins; it reruns on resize, font and
 * direction changes.
 */
#include "controls/spinedit.h"

#include "controls/extimer.h"
#include "controls/vclutils.h"
#include "platform/text.h"
#include "platform/typednumber.h"
#include "platform/ui.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QStyleOptionSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

using namespace kv;

// ---- spin button -------------------------------------------------------

TExSpinButton::TExSpinButton(QWidget *parent) : QWidget(parent)
{
    // A starting size only; once the button sits inside an edit's panel, arrangeButton sets its
    // real geometry.
    resize(20, 20);
}

// Diagonal style: the divider runs from (0, h) to (w, 0), so at x the line lies at y = h -
// (h/w)·x. With w = h = 20, the point (15, 10) has line y 5, and 10 > 5 gives bottom; (5, 10) has
// line y 15, which gives top. Classic style with h = 20 gives y = 10 as top, because the test is
// strict.
TExSpinButton::Half TExSpinButton::HalfAt(TrSpinButtonStyle style, int w, int h, int x, int y)
{
    if (style == sbsClassic) return y > h / 2 ? shBottom : shTop;
    // A zero or negative width would divide by zero in the slope, so every point counts as the top
    // half.
    if (w <= 0) return shTop;
    return double(y) > double(h) - (double(h) / double(w)) * double(x) ? shBottom : shTop;
}

void TExSpinButton::setButtonStyle(TrSpinButtonStyle s)
{
    m_style = s;
    update();
}

void TExSpinButton::setUpGlyph(const QImage &img)
{
    m_up = img;
    update();
}

void TExSpinButton::setDownGlyph(const QImage &img)
{
    m_down = img;
    update();
}

// Light top and left edges with dark bottom and right edges look raised, and the colours swap when
// sunken. The two flags let the diagonal style sink only the top-left or only the bottom-right
// pair.
static void softEdge(QPainter &p, const QRect &r, bool sunken, bool topLeft, bool bottomRight)
{
    const QColor a = sunken ? BtnShadowColor() : BtnHighlightColor();
    const QColor b = sunken ? BtnHighlightColor() : BtnShadowColor();
    if (topLeft) {
        p.setPen(a);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
    }
    if (bottomRight) {
        p.setPen(b);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

// The default arrows: small solid triangles.
static void arrow(QPainter &p, QPoint c, bool up, const QColor &col)
{
    // Three rows 1, 3 and 5 pixels wide, centred on c. Up puts the 1-pixel row at c.y-1, so the
    // point is on top. Down puts it at c.y+1, so the point is at the bottom.
    p.setPen(col);
    for (int i = 0; i < 3; ++i) {
        const int y = up ? c.y() - 1 + i : c.y() + 1 - i;
        p.drawLine(c.x() - i, y, c.x() + i, y);
    }
}

// A glyph image, when set, replaces the drawn triangle and is centred on the same point, with
// BottomLeftColor of the image passed as the key colour. Disabled buttons draw the triangles in
// GrayTextColor.
void TExSpinButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), BtnFaceColor());
    const QColor glyphColor = isEnabled() ? BtnTextColor() : GrayTextColor();
    auto drawGlyph = [&](const QImage &img, QPoint c, bool up) {
        if (img.isNull()) arrow(p, c, up, glyphColor);
        else DrawBitmapKeyed(p, c.x() - img.width() / 2, c.y() - img.height() / 2, img, BottomLeftColor(img));
    };
    // In the diagonal style the top-left edges belong to the top half and the bottom-right edges
    // to the bottom half, so each half sinks on its own.
    if (m_style == sbsDefault) {
        const QRect r = rect().adjusted(0, 0, -1, -1);
        softEdge(p, r, m_pressed == shTop, true, false);
        softEdge(p, r, m_pressed == shBottom, false, true);
        QColor c1 = BtnShadowColor(), c2 = WindowFrameColor(), c3 = BtnHighlightColor();
        if (m_pressed == shTop) {
            c1 = BtnFaceColor();
            c2 = BtnHighlightColor();
        } else if (m_pressed == shBottom) {
            c2 = BtnShadowColor();
            c3 = WindowFrameColor();
        }
        // Three adjacent one-pixel diagonals draw the groove between the halves. Their colours
        // change with the pressed half so the groove shades as part of the sunken side.
        const QRect in = r.adjusted(1, 1, -1, -1);
        p.setPen(c1);
        p.drawLine(in.left(), in.bottom() - 1, in.right() - 1, in.top() - 1);
        p.setPen(c2);
        p.drawLine(in.right() - 1, in.top(), in.left(), in.bottom() - 1);
        p.setPen(c3);
        p.drawLine(in.left() + 1, in.bottom() - 1, in.right(), in.top());
        // As on a pressed button, the up glyph moves one pixel further right and down while
        // pressed. With w = h = 20 it sits at (6, 6), or (7, 7) when pressed, and the down glyph
        // sits at (14, 14).
        const int upShift = m_pressed == shTop ? 2 : 1;
        drawGlyph(m_up, QPoint(w / 4 + upShift, h / 4 + upShift), true);
        drawGlyph(m_down, QPoint(3 * w / 4 - 1, 3 * h / 4 - 1), false);
    } else {
        // Classic style: two stacked halves, the top one a row taller while it is not pressed. For
        // odd heights the bottom half takes the extra row, e.g. h = 21 gives a bottom half of 11
        // rows starting at row 10.
        const QRect top(0, 0, w, h / 2 + (m_pressed == shTop ? 0 : 1));
        const QRect bottom(0, h / 2, w, h - h / 2);
        softEdge(p, top.adjusted(0, 0, -1, -1), m_pressed == shTop, true, true);
        softEdge(p, bottom.adjusted(0, 0, -1, -1), m_pressed == shBottom, true, true);
        // Clipping keeps a large glyph image from spilling into the other half.
        p.save();
        p.setClipRect(top);
        drawGlyph(m_up, top.center(), true);
        p.restore();
        p.save();
        p.setClipRect(bottom);
        drawGlyph(m_down, bottom.center(), false);
        p.restore();
    }
}

// shNone emits nothing, so a release or pointer outside the button never steps.
void TExSpinButton::fire(Half h)
{
    if (h == shTop) emit topClick();
    else if (h == shBottom) emit bottomClick();
}

// Repaints only on a real change, so mouse moves within the same half do not repaint.
void TExSpinButton::setPressed(Half h)
{
    if (h == m_pressed) return;
    m_pressed = h;
    update();
}

// Only a left press on an enabled button acts.
void TExSpinButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    // The edit is focused first, so the step and any message that follows happen with the edit
    // focused. A control that takes no Tab focus is left alone.
    if (m_focus && m_focus->focusPolicy() & Qt::TabFocus && m_focus->isEnabled() && !m_focus->hasFocus())
        m_focus->setFocus(Qt::MouseFocusReason);
    // A press while a half is still down (no release seen) neither fires nor restarts the repeat.
    if (m_pressed == shNone) {
        const QPoint pos = e->position().toPoint();
        m_pressHalf = HalfAt(m_style, width(), height(), pos.x(), pos.y());
        setPressed(m_pressHalf);
        fire(m_pressHalf);
        // Created once and parented to the button, so Qt deletes it with the button.
        if (!m_repeat) {
            m_repeat = new ExTimer(this);
            connect(m_repeat, &ExTimer::timeout, this, &TExSpinButton::repeatTick);
        }
        // The first repeat comes after 400 ms; repeatTick then shortens the interval to 100 ms.
        m_repeat->start(400);
    }
    m_dragging = true;
}

// While held, the pressed look follows the pointer. Leaving the button or crossing into the other
// half releases it, and returning to the half first pressed presses it again, so the repeat pauses
// and resumes with it.
void TExSpinButton::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_dragging) return;
    const QPoint pos = e->position().toPoint();
    // Inclusive of width() and height(), so the far edge still counts as inside.
    const bool in = pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
    Half h = shNone;
    if (in && HalfAt(m_style, width(), height(), pos.x(), pos.y()) == m_pressHalf) h = m_pressHalf;
    setPressed(h);
}

void TExSpinButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    // Wherever the release happens, the button comes up and the repeat ends.
    m_dragging = false;
    m_pressHalf = shNone;
    if (m_repeat) m_repeat->stop();
    setPressed(shNone);
}

// Fires only while a half is shown pressed and the mouse is held, so a pointer dragged away pauses
// the steps without stopping the timer.
void TExSpinButton::repeatTick()
{
    m_repeat->setInterval(100);
    if (m_pressed != shNone && m_dragging) {
        // If a step throws, the timer is stopped before the exception passes on, so it does not
        // keep firing into the same failure.
        try {
            fire(m_pressed);
        } catch (...) {
            m_repeat->stop();
            throw;
        }
    }
}

// Repaints so the glyph colour follows the enabled state.
void TExSpinButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}

// ---- up-down control ---------------------------------------------------

TExUpDown::TExUpDown(QWidget *parent) : QWidget(parent)
{
    // Clicking the arrows does not take focus; the edit's Click handler focuses the edit itself.
    setFocusPolicy(Qt::NoFocus);
}

// Only activeSubControls of opt is used: it tells which half to draw sunken. Each half is drawn as
// a bevel panel with the style's arrow primitive on top.
void TExUpDown::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionSpinBox opt;
    opt.initFrom(this);
    opt.frame = false;
    opt.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.stepEnabled = isEnabled() ? (QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled)
                                  : QAbstractSpinBox::StepNone;
    if (m_pressed) {
        opt.activeSubControls = m_button == btNext ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown;
        opt.state |= QStyle::State_Sunken;
    }
    // Each half a button of its own, as the platform's control draws them.
    const QRect up(0, 0, width(), height() / 2), down(0, height() / 2, width(), height() - height() / 2);
    // With height 21, the upper button covers rows 0–9 and the lower one rows 10–20.
    p.fillRect(rect(), palette().button());
    for (const auto &[r, sub, arrow] : {std::tuple{up, QStyle::SC_SpinBoxUp, QStyle::PE_IndicatorArrowUp},
                                        std::tuple{down, QStyle::SC_SpinBoxDown, QStyle::PE_IndicatorArrowDown}}) {
        QStyleOptionButton b;
        b.initFrom(this);
        b.rect = r;
        if (m_pressed && opt.activeSubControls == sub) b.state |= QStyle::State_Sunken;
        else b.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &b, &p, this);
        QStyleOption a;
        a.initFrom(this);
        // The arrow is inset 2 pixels at the sides and 1 at the top and bottom of its half.
        a.rect = r.adjusted(2, 1, -2, -1);
        style()->drawPrimitive(arrow, &a, &p, this);
    }
}

// ButtonAt puts the middle row in the lower button (y < height/2 is next).
void TExUpDown::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    m_pressed = true;
    m_button = ButtonAt(e->position().toPoint().y());
    update();
    emit Click(m_button);
    // The lambda stops the timer itself once the press has ended, so a tick after release emits
    // nothing.
    if (!m_repeat) {
        m_repeat = new kv::ExTimer(this);
        connect(m_repeat, &kv::ExTimer::timeout, this, [this] {
            m_repeat->setInterval(100);
            if (m_pressed) emit Click(m_button);
            else m_repeat->stop();
        });
    }
    // A Click handler that disables this control clears m_pressed through changeEvent, so no
    // repeat starts.
    if (m_pressed) m_repeat->start(400);
}

// Any button's release ends the press; this is the only place a normal press ends.
void TExUpDown::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    if (m_repeat) m_repeat->stop();
    update();
}

// Disabling mid-press ends the press and the repeat, so a disabled control sends no more clicks.
void TExUpDown::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        m_pressed = false;
        if (m_repeat) m_repeat->stop();
        update();
    }
    QWidget::changeEvent(e);
}

// ---- spin edit ---------------------------------------------------------

TExSpinEdit::TExSpinEdit(QWidget *parent) : QLineEdit(parent)
{
    // Set before the textChanged connection, so no Change is emitted for it, and it matches
    // m_sound's starting 0.
    setText(QStringLiteral("0"));
    // Fires for both program writes and typing. Change is held back while step writes the text,
    // and step emits it itself only if the text really changed.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Written by the program, not being typed: the value to fall back on.
        if (!hasFocus()) keepSound();
        if (!m_stepping) emit Change();
    });
    // A decimal comma, typed, pasted or dropped, is the program's point.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_type == vtHex || !t.contains(QLatin1Char(','))) return;
        // Each replacement is one character for one, so the saved cursor position stays valid.
        const int pos = cursorPosition();
        // Replaced as typing does, so the edit's undo and modified state hold.
        for (qsizetype i; (i = text().indexOf(QLatin1Char(','))) >= 0;) {
            // Each pass removes one comma, so the loop ends.
            setSelection(int(i), 1);
            insert(QStringLiteral("."));
        }
        setCursorPosition(pos);
    });
    // Builds the default control, which is the diagonal spin button since m_kind starts as
    // bkDiagonal.
    rebuildButton();
}

// Any text change during teardown then emits no Change to receivers.
TExSpinEdit::~TExSpinEdit()
{
    m_stepping = true;
}

// The minimum is applied first and the maximum last, so with min 10 and max 5, v = 3 becomes 10
// and then 5: the maximum wins when the bounds cross.
double TExSpinEdit::ClampValue(double v) const
{
    if (m_checkMin && v < m_min) v = m_min;
    if (m_checkMax && v > m_max) v = m_max;
    return v;
}

double TExSpinEdit::typedValue(bool *number, bool *fractional) const
{
    // Leading and trailing spaces never make text unreadable.
    const QString t = text().trimmed();
    if (number) *number = true;
    if (fractional) *fractional = false;
    // Only an empty field stands for the minimum; other text that is no
    // number ("-", "1 000" pasted) is told like a number out of range.
    auto noNumber = [&](double fallback) {
        if (number) *number = t.isEmpty();
        return fallback;
    };
    // On failure, each type returns the minimum (rounded for whole types) with number set false,
    // unless the text is empty.
    switch (m_type) {
    case vtFloat: {
        const std::optional<double> v = ReadNumber(t);
        if (!v) return noNumber(m_min);
        return m_roundFraction ? roundHalfEven(*v) : *v;
    }
    case vtInteger: {
        // The digits around a separator are never joined: "12,5" is twelve
        // and a half, rounded where the field's value is, else told.
        bool fraction = false;
        // In Told mode, a fraction sets `fraction`. The text then counts as no number and as
        // fractional, so RangeText can choose WholeNumberMessage.
        const std::optional<double> v =
            ReadWholeNumber(t, m_roundFraction ? Fraction::Rounded : Fraction::Told, &fraction);
        if (fraction) {
            if (number) *number = false;
            if (fractional) *fractional = true;
            return roundHalfEven(m_min);
        }
        if (!v) return noNumber(roundHalfEven(m_min));
        return *v;
    }
    case vtHex: {
        const std::optional<double> v = ReadHexNumber(t);
        if (!v) return noNumber(roundHalfEven(m_min));
        return *v;
    }
    }
    // Reached only for a value outside the three enumerators.
    return m_min;
}

// What is typed, not held at a bound: a dialog that reads a field while it
// is being typed ("2" of "2027") sees that, and one that stores it checks
// OutOfRange (CheckRanges) first.
double TExSpinEdit::Value() const
{
    // An enabled field returns what is typed, even out of range. A disabled one never returns bad
    // or empty text: it reads m_sound.
    if (!isEnabled() && (typedOutOfRange() || text().trimmed().isEmpty())) return m_sound;
    return typedValue();
}

// Empty or out-of-range text leaves m_sound as it was, so it only ever holds a value that was in
// range.
void TExSpinEdit::keepSound()
{
    if (!text().trimmed().isEmpty() && !typedOutOfRange()) m_sound = typedValue();
}

// Whole-number types are also held to 32 bits even without bounds: 5e9 in an integer field becomes
// 2147483647.
double TExSpinEdit::limited(double v) const
{
    v = ClampValue(v);
    if (m_type != vtFloat) v = std::clamp(v, double(std::numeric_limits<qint32>::min()),
                                          double(std::numeric_limits<qint32>::max()));
    return v;
}

// Rounded first, then clamped, so it never wraps: 3e9 gives 2147483647 and 2.5 gives 2.
int TExSpinEdit::IntValue() const
{
    const double v = std::clamp(roundHalfEven(Value()), double(std::numeric_limits<qint32>::min()),
                                double(std::numeric_limits<qint32>::max()));
    return int(v);
}

bool TExSpinEdit::OutOfRange() const { return isEnabled() && typedOutOfRange(); }

// Empty text reads as the minimum. That counts as in range unless crossed bounds move it to the
// maximum.
bool TExSpinEdit::typedOutOfRange() const
{
    bool number = true;
    const double v = typedValue(&number);
    return !number || limited(v) != v;
}

// A whole-number field always names both ends, using the 32-bit limits for an unchecked side. A
// float field names only the checked sides.
QString TExSpinEdit::RangeText() const
{
    const bool whole = m_type != vtFloat;
    bool fractional = false;
    typedValue(nullptr, &fractional);
    auto bound = [&](double b) {
        switch (m_type) {
        case vtFloat: return formatFixed(b, m_decimal);
        // A negative hex bound shows as its 32-bit two's complement, the same as setValue writes
        // it: -1 gives FFFFFFFF.
        case vtHex: return QString::number(qulonglong(quint32(qint32(roundToInt64(b)))), 16).toUpper();
        case vtInteger: break;
        }
        return QString::number(roundToInt64(b));
    };
    const bool lo = m_checkMin || whole, hi = m_checkMax || whole;
    const double min = m_checkMin ? m_min : std::numeric_limits<qint32>::min();
    const double max = m_checkMax ? std::min(m_max, whole ? double(std::numeric_limits<qint32>::max()) : m_max)
                                  : std::numeric_limits<qint32>::max();
    // Uses min(min, max) like the range message, so crossed bounds report the maximum at both
    // ends, matching ClampValue.
    if (fractional) return WholeNumberMessage(roundToInt64(std::min(min, max)), roundToInt64(max));
    // With min 10 and max 5 this reads "от 5 до 5", since ClampValue lets the maximum win.
    if (lo && hi) return QStringLiteral("Введите число от %1 до %2.").arg(bound(std::min(min, max)), bound(max));
    if (hi) return QStringLiteral("Введите число не больше %1.").arg(bound(max));
    return QStringLiteral("Введите число не меньше %1.").arg(bound(min));
}

// findChildren searches all descendants, not just direct children. Disabled fields are passed over
// because OutOfRange is false for them.
TExSpinEdit *TExSpinEdit::FirstOutOfRange(const QWidget *root)
{
    // Null means nothing to check, and CheckRanges then reports success.
    if (!root) return nullptr;
    // A greyed field is not in use: what it holds never blocks a road, and
    // it reads as its last sound value (Value), so nothing bad is stored.
    for (TExSpinEdit *e : root->findChildren<TExSpinEdit *>())
        if (e->OutOfRange()) return e;
    return nullptr;
}

QString TExSpinEdit::Caption() const
{
    const QWidget *top = window();
    // Searches every label in the field's top-level window, so the label need not share its
    // parent.
    for (const QLabel *l : top->findChildren<QLabel *>())
        if (l->buddy() == this) {
            // Mnemonic ampersands and one trailing colon are dropped: "&Ширина:" gives "Ширина".
            QString t = l->text().remove(QLatin1Char('&')).trimmed();
            if (t.endsWith(QLatin1Char(':'))) t.chop(1);
            return t;
        }
    return QString();
}

QString TExSpinEdit::RangeMessage() const
{
    const QString caption = Caption();
    // Caption and range text are joined by '\r'; a field without a caption gives the range text
    // alone.
    return caption.isEmpty() ? RangeText() : caption + QLatin1Char('\r') + RangeText();
}

void TExSpinEdit::BringIntoView()
{
    // The pages that hide it are turned to it, from the outermost in.
    QList<QWidget *> pages;
    // Collects the field and its ancestors below the window, outermost first.
    for (QWidget *w = this; w && !w->isWindow(); w = w->parentWidget()) pages.prepend(w);
    // Outer pages turn before inner ones, so each inner stack is switched inside a page already
    // shown.
    for (QWidget *page : pages) {
        auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
        if (!stack) continue;
        // A stack inside a QTabWidget is its tab page stack; switching through the tab widget
        // keeps the tab bar in step.
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget())) tabs->setCurrentWidget(page);
        else stack->setCurrentWidget(page);
    }
}

bool TExSpinEdit::CheckRanges(QWidget *dialog)
{
    TExSpinEdit *e = FirstOutOfRange(dialog);
    if (!e) return true;
    // Told with the field in sight and named where a page holds more than one kind.
    e->BringIntoView();
    // The field is brought into view before the message, so it can be seen behind the message.
    ShowError(e->RangeMessage(), dialog);
    // Focus and selection come after the message, so the user can retype at once.
    e->setFocus();
    e->selectAll();
    return false;
}

void TExSpinEdit::setValue(double v)
{
    // Bounds and, for whole types, 32 bits apply before formatting; setText then passes through
    // the textChanged handler.
    v = limited(v);
    switch (m_type) {
    case vtFloat:
        setText(formatFixed(v, m_decimal));
        break;
    case vtHex: {
        const long long n = roundToInt64(v);
        // Negatives are written as 32-bit two's complement (-1 gives FFFFFFFF). Non-negatives are
        // held to at most 7FFFFFFF by limited.
        setText(QString::number(n < 0 ? qulonglong(quint32(qint32(n))) : qulonglong(n), 16).toUpper());
        break;
    }
    case vtInteger:
        setText(QString::number(roundToInt64(v)));
        break;
    }
}

void TExSpinEdit::setValueType(TValueType t)
{
    // Read under the old type, then written under the new one, so the number carries over in its
    // new form.
    const double v = typedValue();
    m_type = t;
    setValue(v);
    if (t != vtFloat) {
        // A whole-number increment of 0.4 rounds to 0 and becomes 1, so a step always moves.
        m_increment = roundHalfEven(m_increment);
        if (m_increment == 0) m_increment = 1;
    }
}

void TExSpinEdit::setDecimal(int d)
{
    const double v = typedValue();
    // Clamped to 0..18 digits, and the text is reformatted at once.
    m_decimal = std::clamp(d, 0, 18);
    setValue(v);
}

void TExSpinEdit::setCheckMinValue(bool v)
{
    // A nonzero minimum is always checked; only a zero minimum can be unchecked.
    if (m_min != 0) v = true;
    m_checkMin = v;
    setValue(typedValue());
}

void TExSpinEdit::setCheckMaxValue(bool v)
{
    if (m_max != 0) v = true;
    m_checkMax = v;
    setValue(typedValue());
}

void TExSpinEdit::setMinValue(double v)
{
    if (v == m_min) return;
    const double cur = typedValue();
    // Recorded before m_min changes. If the max check matched the old auto state, it follows the
    // new one.
    const bool wasAuto = m_checkMin == autoCheck();
    // Only a change between zero and nonzero can change autoCheck.
    const bool crossed = (m_min == 0) != (v == 0);
    m_min = v;
    // Example: both bounds 0 and unchecked, then setMinValue(1). autoCheck becomes true, so
    // checkMin is set; checkMax was false, which matched the old autoCheck, so it is set too.
    if (crossed && m_autoMin) {
        setCheckMinValue(autoCheck());
        if (wasAuto && m_autoMax) setCheckMaxValue(autoCheck());
    }
    setValue(cur);
}

void TExSpinEdit::setMaxValue(double v)
{
    if (v == m_max) return;
    const double cur = typedValue();
    const bool wasAuto = m_checkMax == autoCheck();
    const bool crossed = (m_max == 0) != (v == 0);
    m_max = v;
    if (crossed && m_autoMax) {
        setCheckMaxValue(autoCheck());
        if (wasAuto && m_autoMin) setCheckMinValue(autoCheck());
    }
    setValue(cur);
}

bool TExSpinEdit::AcceptsChar(QChar c) const
{
    // With typing off, only control characters other than backspace pass.
    if (!m_editorEnabled) return c.unicode() < 32 && c != QChar(8);
    // keyPressEvent filters only characters from space up, so this branch serves other callers of
    // the virtual.
    if (c.unicode() < 32) return true;
    // Signs and digits pass at any position; the result is judged when read, not while typing.
    if (c == QLatin1Char('+') || c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        return true;
    if (m_type != vtHex) {
        // What stays of the text once the character replaces the selection.
        QString kept = text();
        // The selection is removed because a character that replaces it also replaces any 'E' in
        // it.
        if (hasSelectedText()) kept.remove(selectionStart(), selectedText().size());
        // A comma is the decimal separator a Russian user types; it becomes
        // ".". Every separator is taken, in a whole-number field too: one
        // refused would join the digits around it into another number
        // ("12,5" 125, "15.01.2026" 15.012026); the field tells of its text.
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            return true;
        // A float field takes one exponent mark in either case.
        if (m_type == vtFloat && (c == QLatin1Char('E') || c == QLatin1Char('e'))
            && !kept.toUpper().contains(QLatin1Char('E')))
            return true;
    }
    // Hex fields take A–F in either case, but no separator or exponent.
    if (m_type == vtHex) {
        const QChar u = c.toUpper();
        if (u >= QLatin1Char('A') && u <= QLatin1Char('F')) return true;
    }
    return false;
}

// Starts from Value(), the typed number even if out of range, and setValue clamps the result. In
// an integer field with bounds 0–10 holding "10", a step up writes "10" again: no Change is
// emitted, but topClicked still is.
void TExSpinEdit::step(double delta, bool up)
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    // Compared case-insensitively, so a hex rewrite of "ff" to "FF" is not a change.
    const QString before = text();
    // Holds back the textChanged handler's Change for this write.
    m_stepping = true;
    setValue(Value() + delta);
    m_stepping = false;
    // Marked modified as if typed, so the edit's modified flag reflects the step.
    if (QString::compare(before, text(), Qt::CaseInsensitive) != 0) {
        setModified(true);
        emit Change();
    }
    if (up) emit topClicked();
    else emit bottomClicked();
}

void TExSpinEdit::StepUp() { step(m_increment, true); }
void TExSpinEdit::StepDown() { step(-m_increment, false); }

// Up and Down step with Shift allowed; Ctrl or Alt leaves the key to QLineEdit.
void TExSpinEdit::keyPressEvent(QKeyEvent *e)
{
    if (m_arrowKeys && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (e->key() == Qt::Key_Up) StepUp();
        else StepDown();
        e->accept();
        return;
    }
    // Paste and cut are swallowed when typing is off or the edit is read-only.
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) {
        if (!m_editorEnabled || isReadOnly()) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Backspace and Delete are refused with a beep when typing is off.
    if (!m_editorEnabled && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)) {
        QApplication::beep();
        e->accept();
        return;
    }
    const QString t = e->text();
    // Only single printable characters without Ctrl are filtered; composed or multi-character
    // input goes straight to QLineEdit.
    if (t.size() == 1 && t.at(0).unicode() >= 32 && !(e->modifiers() & Qt::ControlModifier)) {
        if (!AcceptsChar(t.at(0))) {
            QApplication::beep();
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

// Leaving the field records its text as the sound value, if it is one.
void TExSpinEdit::focusOutEvent(QFocusEvent *e)
{
    keepSound();
    QLineEdit::focusOutEvent(e);
}

// Keyboard focus selects the whole number for retyping; a left click keeps its caret where it
// lands.
void TExSpinEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

// A number typed beyond the bounds is never held at a bound without a word
// (70000 sheets typed would become 65535): it stays as typed when the focus
// leaves, the dialog's OK tells of it (CheckRanges), and Tab does not leave it.
bool TExSpinEdit::focusNextPrevChild(bool next)
{
    // Returning true tells Qt the move was handled, so focus stays on the field with its text
    // selected.
    if (OutOfRange() && isEnabled() && !isReadOnly()) {
        ShowError(RangeMessage(), this);
        if (isVisible() && !hasFocus()) setFocus(Qt::OtherFocusReason);
        selectAll();
        return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}

void TExSpinEdit::setButtonKind(TSpinButtonKind k)
{
    if (k == m_kind) return;
    m_kind = k;
    rebuildButton();
}

// Drops are accepted only when typing is on.
void TExSpinEdit::setEditorEnabled(bool v)
{
    m_editorEnabled = v;
    setAcceptDrops(v);
}

// The standard menu; while only the buttons may change the text, the edit is
// read-only for as long as the menu is open, so the menu's paste, cut,
// delete, undo and redo are off and do nothing.
void TExSpinEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // The edit's own read-only state is saved and restored, so a field already read-only stays so.
    const bool wasReadOnly = isReadOnly();
    if (!m_editorEnabled) setReadOnly(true);
    // exec runs a nested event loop in which the edit may be deleted, so read-only is restored
    // only if it still exists.
    QPointer<TExSpinEdit> self(this);
    {
        // The menu is deleted before the state is restored.
        std::unique_ptr<QMenu> menu(createStandardContextMenu());
        menu->exec(e->globalPos());
    }
    if (self) setReadOnly(wasReadOnly);
    e->accept();
}

// The drag is refused outright when typing is off, so no drop cursor shows.
void TExSpinEdit::dragEnterEvent(QDragEnterEvent *e)
{
    if (!m_editorEnabled) {
        e->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(e);
}

// Read-only is checked here too, since dragEnter lets a read-only edit through.
void TExSpinEdit::dropEvent(QDropEvent *e)
{
    if (!m_editorEnabled || isReadOnly()) {
        e->ignore();
        return;
    }
    QLineEdit::dropEvent(e);
}

// The spin button is a child of the panel, so deleting the panel deletes it. Only the panel and
// the up-down control are deleted, and all three pointers are cleared.
void TExSpinEdit::rebuildButton()
{
    delete m_panel;
    delete m_upDown;
    m_panel = nullptr;
    m_button = nullptr;
    m_upDown = nullptr;
    if (m_kind == bkStandard) {
        m_upDown = new TExUpDown(this);
        m_upDown->setObjectName(QStringLiteral("UpDown"));
        m_upDown->setEnabled(isEnabled());
        connect(m_upDown, &TExUpDown::Click, this, [this](TExUpDown::TUDBtnType b) {
            // The up-down control takes no focus, so the edit focuses itself before stepping.
            if (focusPolicy() & Qt::TabFocus && isEnabled() && isVisible() && !hasFocus()) setFocus(Qt::MouseFocusReason);
            if (b == TExUpDown::btNext) StepUp();
            else StepDown();
        });
        m_upDown->show();
        arrangeButton();
        return;
    }
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("SpinPanel"));
    m_button = new TExSpinButton(m_panel);
    m_button->setObjectName(QStringLiteral("SpinButton"));
    m_button->setButtonStyle(m_kind == bkDiagonal ? TExSpinButton::sbsDefault : TExSpinButton::sbsClassic);
    // Pressing the button moves focus to this edit.
    m_button->setFocusControl(this);
    m_button->setEnabled(isEnabled());
    connect(m_button, &TExSpinButton::topClick, this, &TExSpinEdit::StepUp);
    connect(m_button, &TExSpinButton::bottomClick, this, &TExSpinEdit::StepDown);
    m_panel->show();
    arrangeButton();
}

void TExSpinEdit::arrangeButton()
{
    // The control sits inside the frame. The inner area is cw × ch.
    const int f = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int cw = width() - 2 * f, ch = height() - 2 * f;
    // Width 100, height 24 and frame 1 give cw 98 and ch 22. The up-down control gets (84, 1, 15,
    // 22), and the right text margin is 17.
    const int a = 15;   // scroll-arrow width
    if (m_upDown) {
        // The arrow width, the edit's height, at the right (left right-to-left).
        QRect r(cw - a, 0, a, ch);
        // Right-to-left layouts put the control at the left and move the text margin there.
        if (layoutDirection() == Qt::RightToLeft) r.moveLeft(0);
        m_upDown->setGeometry(r.translated(f, f));
        if (layoutDirection() == Qt::RightToLeft) setTextMargins(a + 1, 0, 0, 0);
        else setTextMargins(0, 0, a + 2, 0);
        return;
    }
    if (!m_panel) return;
    QRect r;
    // The diagonal button is a square as tall as the field: at 100×24 the panel is 22×22 at (77,
    // 1).
    if (m_kind == bkDiagonal) r = QRect(cw - ch, 0, ch, ch);
    else r = QRect(cw - a, 0, a, ch);
    if (layoutDirection() == Qt::RightToLeft) r.moveLeft(0);
    m_panel->setGeometry(r.translated(f, f));
    // The button is inset one pixel from the panel's top and left, and the text keeps two pixels
    // clear of the panel.
    m_button->setGeometry(1, 1, r.width() - 1, r.height() - 1);
    if (layoutDirection() == Qt::RightToLeft) setTextMargins(r.width() + 1, 0, 0, 0);
    else setTextMargins(0, 0, r.width() + 2, 0);
}

void TExSpinEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    arrangeButton();
}

// The control's enabled state mirrors the edit's, and font or direction changes rerun the layout.
void TExSpinEdit::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange && m_button) m_button->setEnabled(isEnabled());
    if (e->type() == QEvent::EnabledChange && m_upDown) m_upDown->setEnabled(isEnabled());
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange) arrangeButton();
    QLineEdit::changeEvent(e);
}
