/*
 * A line edit with a button panel at its right end, and a date edit built on it whose button
 * either drops down a month calendar or runs a select-date dialog. A button press first moves the
 * focus to the edit, then its click reaches DoClick, which opens or closes the pop-up. The pop-up
 * is filled through SetPopupValue and read back through AcceptValue, which the date edit
 * overrides. The date edit keeps its text in the system's date format behind an input mask and
 * holds the date within its minimum and maximum. It also turns pasted, dropped and special keys
 * into whole-date changes. When its check on leaving fails, it puts a file-wide ClickHold on the
 * application so the click that took the focus away does nothing; the button's press handler looks
 * at that same hold.
 */
#include "controls/dateedit.h"

#include "platform/dates.h"
#include "platform/strutils.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace kv;

// ---- button ------------------------------------------------------------

TEditButton::TEditButton(QWidget *parent) : TExSpeedButton(parent)
{
    setObjectName(QStringLiteral("Button"));
}

void TEditButton::paintEvent(QPaintEvent *e)
{
    TExSpeedButton::paintEvent(e);
    // A pressed or exclusive face keeps the base look. Otherwise the leftmost column is drawn over
    // in the face colour, and the next column, one pixel shorter at each end, in the highlight
    // colour.
    if (FaceState() == bfsDown || FaceState() == bfsExclusive) return;
    QPainter p(this);
    p.setPen(FaceColor());
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(BtnHighlightColor());
    p.drawLine(1, 1, 1, height() - 2);
}

// ---- combo edit --------------------------------------------------------

namespace {
// Eats the mouse press that is on its way into one window when a field of
// that window refused to be left, and the release and moves that go with it.
// It sits on the application, so it catches the press whichever control of
// the window it is for (a dialog's button, the calendar button of another
// field); it goes away with the release, or once no button is down.
class ClickHold : public QObject
{
public:
    // Parented to the window, the hold is deleted with it. m_window turns null if the window goes
    // first.
    explicit ClickHold(QWidget *window) : QObject(window), m_window(window) {}
    // Returns true to eat an event. Only mouse presses, double clicks, releases and moves are
    // looked at; every other event passes.
    bool eventFilter(QObject *to, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            break;
        default:
            return false;
        }
        if (!inWindow(to)) {
            // A click elsewhere ends the hold: its press is over.
            if (e->type() == QEvent::MouseButtonRelease) deleteLater();
            return false;
        }
        // Inside the window a press is eaten. If no button is down as it arrives, no release will
        // follow, so the hold ends at once. A release is eaten and ends the hold. Moves are eaten
        // only while a button is down, so hovering afterwards works as usual.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (QGuiApplication::mouseButtons() == Qt::NoButton) deleteLater();
            return true;
        case QEvent::MouseButtonRelease:
            deleteLater();
            return true;
        default:
            return QGuiApplication::mouseButtons() != Qt::NoButton;
        }
    }

private:
    // Widgets match by their top-level window, QWindow objects by the window's handle. Once the
    // window is gone nothing matches, so every event passes and the next release elsewhere ends
    // the hold.
    bool inWindow(QObject *o) const
    {
        if (!m_window) return false;
        if (o->isWidgetType()) return static_cast<QWidget *>(o)->window() == m_window;
        if (o->isWindowType()) return o == static_cast<QObject *>(m_window->windowHandle());
        return false;
    }
    QPointer<QWidget> m_window;
};

// The hold in force, if any.
QPointer<ClickHold> g_clickHold;
} // namespace

namespace {
// The click of the edit's button, with the rules of the combo edit.
class ComboButton : public TEditButton
{
public:
    // The edit owns the panel that owns this button, so the raw pointer lives as long as the
    // button.
    ComboButton(TCustomComboEdit *edit, QWidget *parent) : TEditButton(parent), m_edit(edit) {}
    void Click() override
    {
        // Set by the press that closed the pop-up. Without it, the click on the same release would
        // go to DoClick and open the pop-up again.
        if (skipNextClick) {
            skipNextClick = false;
            return;
        }
        // A read-only edit ignores the button entirely.
        if (!m_edit->ReadOnly()) m_edit->DoClick();
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            if (m_edit->PopupVisible()) {
                m_edit->PopupCloseUp(true);
                skipNextClick = true;
            } else if ((m_edit->focusPolicy() & Qt::TabFocus) && m_edit->isEnabled() && !m_edit->hasFocus()) {
                // setFocus runs the other field's focus-out, which may show a message box and run
                // events. The guard tells whether this button still exists afterwards.
                QPointer<ComboButton> self(this);
                m_edit->setFocus(Qt::MouseFocusReason);
                // The field left refused the focus (its date is wrong): this
                // press is held and goes no further, so the button stays up.
                if (!self || g_clickHold) return;
            }
        }
        // Only a press that got past the focus change reaches the button, which then clicks on
        // release.
        TEditButton::mousePressEvent(e);
    }

private:
    TCustomComboEdit *m_edit;
};
} // namespace

TCustomComboEdit::TCustomComboEdit(QWidget *parent) : QLineEdit(parent)
{
    // Default size; the panel is placed by arrange.
    resize(121, 21);
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("ButtonPanel"));
    // NoFocus keeps the keyboard in the edit; the press handler moves the focus to the edit
    // itself.
    m_button = new ComboButton(this, m_container);
    m_button->setFocusPolicy(Qt::NoFocus);
    // While the pop-up is open, text changes go to PopupKeyChange (empty here) instead of Change.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_popupOpen) PopupKeyChange();
        else emit Change();
    });
    arrange();
}

QImage TCustomComboEdit::EllipsisGlyph(int buttonWidth)
{
    // The glyph is 6 pixels narrower than the button and at least 1 wide, with dots 2×2 on rows 1
    // and 2. For a button 21 wide: w=15, gap g=min(3,(15−6)/2)=3, start x=(15−6−6)/2=1, so the
    // dots sit at x 1, 6 and 11. Pixels that fall outside the image are skipped. For a button 8
    // wide: w=2, g=1, x starts at −3, so only the middle dot's two columns are drawn.
    const int w = qMax(1, buttonWidth - 6);
    QImage img(w, 4, QImage::Format_Mono);
    img.fill(1);   // white
    const int g = qBound(1, (w - 6) / 2, 3);
    int x = (w - 6 - 2 * g) / 2;
    for (int dot = 0; dot < 3; ++dot, x += 2 + g)
        for (int dy = 1; dy <= 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                if (x + dx >= 0 && x + dx < w) img.setPixel(x + dx, dy, 0);
    return img;
}

QPoint TCustomComboEdit::PopupPlacement(const QRect &edit, const QSize &popup, const QSize &screen,
                                        TPopupAlign align)
{
    // The pop-up goes below the edit, or above it when it would pass the bottom of a screen that
    // starts at (0,0) with the given size.
    int y = edit.y() + edit.height();
    if (y + popup.height() > screen.height()) y = edit.y() - popup.height();
    int x;
    // Example: edit at (900,500) 121×21, pop-up 200×150, screen 1024×768, right-aligned. y=521,
    // since 671 ≤ 768, and x=900+121−200=821, with the right edges lined up.
    if (align == epaRight) {
        x = edit.x() + edit.width() - popup.width();
        if (x < 0) x = edit.x();
    } else {
        x = edit.x();
        if (x + popup.width() > screen.width()) x = edit.x() + edit.width() - popup.width();
    }
    // Final clamp into the screen width. qMax keeps the range valid when the pop-up is wider than
    // the screen, which pins it to x=0.
    x = qBound(0, x, qMax(0, screen.width() - popup.width()));
    return QPoint(x, y);
}

void TCustomComboEdit::setButtonWidth(int w)
{
    if (w == m_buttonWidth) return;
    // Widths of 1 or less always pass, because they hide the button rather than take room.
    if (w >= width() && w > 1) return;   // no room left for the text
    m_buttonWidth = w;
    applyGlyph(false);   // the width asked for stays, 1 or less hiding the button
    arrange();
}

// A new kind redraws the glyph and may widen the button to it.
void TCustomComboEdit::setGlyphKind(TGlyphKind k)
{
    m_glyphKind = k;
    applyGlyph();
    arrange();
}

void TCustomComboEdit::setGlyph(const QImage &img)
{
    // Custom kind makes applyGlyph leave this image alone later.
    m_glyphKind = gkCustom;
    m_button->setGlyph(img);
}

QImage TCustomComboEdit::DefaultGlyph(int &count) const
{
    // No default image here, so gkDefault leaves the width unchanged in this class.
    count = 1;
    return QImage();
}

void TCustomComboEdit::applyGlyph(bool kindChanged)
{
    switch (m_glyphKind) {
    case gkCustom:
        break;
    case gkDefault: {
        int count = 1;
        const QImage g = DefaultGlyph(count);
        m_button->setGlyph(g);
        m_button->setNumGlyphs(count);
        // One glyph's width is the strip's width divided by count, plus 6, and the button only
        // grows to it. For the date edit's 30-wide strip of 2 images: 15+6=21, the same as the
        // default width.
        if (!g.isNull() && kindChanged) m_buttonWidth = qMax(g.width() / qMax(1, count) + 6, m_buttonWidth);
        break;
    }
    case gkDropDown: {
        // A 7×4 downward triangle: row i runs from x=i to 6−i, giving 7, 5, 3 and 1 black pixels
        // on a magenta background.
        QImage arrow(7, 4, QImage::Format_RGB32);
        arrow.fill(QColor(0xFF, 0x00, 0xFF));
        for (int i = 0; i < 4; ++i)
            for (int x = i; x < 7 - i; ++x) arrow.setPixel(x, i, qRgb(0, 0, 0));
        m_button->setGlyph(arrow);
        m_button->setNumGlyphs(1);
        // The drop-down kind always takes the style's scroll bar width, whatever was set before.
        m_buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        break;
    }
    case gkEllipsis:
        // Redrawn for the width now in force, which is why setButtonWidth calls applyGlyph.
        m_button->setGlyph(EllipsisGlyph(m_buttonWidth));
        m_button->setNumGlyphs(1);
        break;
    }
}

void TCustomComboEdit::arrange()
{
    // The panel sits inside the frame. Example: width 121, height 21, frame 2, button 21 puts the
    // panel at (98,2) with size 21×17.
    const int f = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int bw = m_buttonWidth;
    m_container->setVisible(bw > 1);
    m_container->setGeometry(width() - f - qMax(bw, 0), f, qMax(bw, 0), height() - 2 * f);
    m_button->setGeometry(0, 0, qMax(bw, 0), m_container->height());
    // The right text margin keeps typed text from running under the button; a hidden button gives
    // the text the full width.
    setTextMargins(0, 0, bw > 1 ? bw : 0, 0);
}

void TCustomComboEdit::setDirectInput(bool v)
{
    m_directInput = v;
    // The line edit is locked when either flag asks for it. m_readOnly alone also stops the button
    // and the pop-up.
    QLineEdit::setReadOnly(m_readOnly || !m_directInput);
}

void TCustomComboEdit::setReadOnly(bool v)
{
    m_readOnly = v;
    QLineEdit::setReadOnly(m_readOnly || !m_directInput);
}

void TCustomComboEdit::setPopup(QWidget *popup)
{
    // Held as a QPointer, so a deleted pop-up reads as null and DoClick then only emits
    // ButtonClick.
    m_popup = popup;
}

void TCustomComboEdit::DoClick()
{
    // Emitted on every click, before and whether or not there is a pop-up.
    emit ButtonClick();
    if (!m_popup) return;
    if (m_popupOpen) PopupCloseUp(true);
    else PopupDropDown(true);
}

void TCustomComboEdit::SetPopupValue() {}
void TCustomComboEdit::AcceptValue() {}

void TCustomComboEdit::PopupDropDown(bool disableEdit)
{
    // Already open, read-only or without a pop-up, nothing happens.
    if (!m_popup || m_readOnly || m_popupOpen) return;
    const QPoint o = mapToGlobal(QPoint(0, 0));
    QScreen *s = screen();
    // Without a screen, a 1024×768 one is assumed for placement.
    const QSize sz = s ? s->geometry().size() : QSize(1024, 768);
    const QPoint at = PopupPlacement(QRect(o, size()), m_popup->size(), sz, m_popupAlign);
    // The pop-up is given the edit's value before it is shown. The focus goes to the edit so its
    // keys and focus-out rule the pop-up.
    SetPopupValue();
    if (!hasFocus()) setFocus();
    m_popup->move(at);
    m_popup->show();
    m_popupOpen = true;
    // The text stays locked while the pop-up is open; PopupCloseUp restores it from the two flags.
    if (disableEdit) QLineEdit::setReadOnly(true);
}

void TCustomComboEdit::PopupCloseUp(bool accept)
{
    if (!m_popupOpen) return;
    if (m_popup) m_popup->hide();
    // Cleared before AcceptValue, so the text change it makes is sent as Change and not to
    // PopupKeyChange.
    m_popupOpen = false;
    if (!hasFocus()) setFocus();
    QLineEdit::setReadOnly(m_readOnly || !m_directInput);
    update();
    // Escape, a click in the edit and the loss of focus pass false, so the pop-up's value is
    // dropped.
    if (accept && AcceptPopup() && !m_readOnly) {
        AcceptValue();
        if (hasFocus()) selectAll();
    }
}

void TCustomComboEdit::keyPressEvent(QKeyEvent *e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Ctrl+Tab and Ctrl+Enter are left to the parent while no pop-up is open.
    if (ctrl && (e->key() == Qt::Key_Tab || enter) && !m_popupOpen) {
        e->ignore();   // the form's keys
        return;
    }
    if (m_popupOpen && (enter || e->key() == Qt::Key_Escape)) {
        PopupCloseUp(e->key() != Qt::Key_Escape);
        e->accept();
        return;
    }
    // The click key, Alt+Down by default, clicks the button and so goes through its read-only
    // check and skip flag.
    if (!m_clickKey.isEmpty() && QKeySequence(e->keyCombination()) == m_clickKey) {
        if (m_buttonWidth > 0) m_button->Click();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TCustomComboEdit::mousePressEvent(QMouseEvent *e)
{
    // A click inside the focused edit closes an open pop-up without taking its value.
    if (e->button() == Qt::LeftButton && hasFocus() && m_popupOpen) PopupCloseUp(false);
    QLineEdit::mousePressEvent(e);
}

void TCustomComboEdit::focusInEvent(QFocusEvent *e)
{
    // Read before the flag is cleared, since the flag belongs to the focus-out just before this.
    const bool comingBack = m_leftForAnotherWindow &&
                            (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason);
    m_leftForAnotherWindow = false;
    QLineEdit::focusInEvent(e);
    // Without direct input nothing is selected, and the cursor alone shows the focus.
    if (!m_directInput) {
        deselect();
        return;
    }
    // Entered by the keyboard or by the program, the whole text is selected
    // (a mask would otherwise put the cursor on its first place and the first
    // key typed would overwrite one character); a click puts the cursor where
    // it is, and coming back from another window finds the edit as it was.
    const bool click = e->reason() == Qt::MouseFocusReason || (QGuiApplication::mouseButtons() & Qt::LeftButton);
    if (m_autoSelect && !click && !comingBack) selectAll();
}

void TCustomComboEdit::focusOutEvent(QFocusEvent *e)
{
    // Remembered for the next focus-in, which then leaves the selection as it was.
    m_leftForAnotherWindow = e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
    if (m_popupOpen) PopupCloseUp(false);
    QLineEdit::focusOutEvent(e);
}

void TCustomComboEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    arrange();
}

void TCustomComboEdit::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) m_button->setEnabled(isEnabled());
    // Font and style changes can change the frame width, so the panel is placed again.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) arrange();
    QLineEdit::changeEvent(e);
}

// ---- date edit ---------------------------------------------------------

QString QtDateFormatOf(const QString &format, QChar separator)
{
    // Example: "DD/MM/YYYY" with '.' gives "dd.MM.yyyy". Year and day letters go to lower case,
    // while MM stays upper case, which Qt reads as the month.
    QString f = upperCase(format);
    f.replace(QLatin1String("YYYY"), QLatin1String("yyyy"));
    f.replace(QLatin1String("YY"), QLatin1String("yy"));
    f.replace(QLatin1String("DD"), QLatin1String("dd"));
    f.replace(QLatin1Char('/'), separator);
    return f;
}

QString QtInputMaskOf(const QString &mask, QChar separator)
{
    // Only the first field of the mask is translated, and the second one is ignored.
    const QStringList parts = mask.split(QLatin1Char(';'));
    QString out;
    for (QChar c : parts.value(0)) {
        if (c == QLatin1Char('!')) continue;
        // The source mask and Qt's use 9 and 0 the other way round, so they are swapped. Example:
        // "!99/99/9999;1; " with '.' gives "00.00.0000; ".
        if (c == QLatin1Char('9')) out += QLatin1Char('0');       // digit, may stay blank
        else if (c == QLatin1Char('0')) out += QLatin1Char('9');  // digit, required
        else if (c == QLatin1Char('/')) out += separator;
        else out += c;
    }
    // The third field's first character becomes Qt's blank; a space is used when that field is
    // missing or empty.
    const QString blank = parts.size() >= 3 && !parts[2].isEmpty() ? parts[2].left(1) : QStringLiteral(" ");
    return out + QLatin1Char(';') + blank;
}

namespace {
QImage dateEditGlyph()
{
    // A small calendar sheet; the second image is the disabled look.
    QImage img(30, 13, QImage::Format_RGB32);
    // Two sheets, 15 pixels apart, on a magenta background: a frame with rows 1 and 12 as edges,
    // row 2 dark red on the enabled sheet, a white body, and a 3×3 grid of dots at x 2, 5, 8 and y
    // 5, 8, 11.
    img.fill(QColor(0xFF, 0x00, 0xFF));
    for (int k = 0; k < 2; ++k) {
        const QRgb ink = k ? qRgb(0x80, 0x80, 0x80) : qRgb(0, 0, 0);
        const int x0 = k * 15 + 1;
        for (int x = 0; x < 13; ++x) {
            img.setPixel(x0 + x, 1, ink);
            img.setPixel(x0 + x, 2, k ? ink : qRgb(0x80, 0, 0));
            img.setPixel(x0 + x, 12, ink);
        }
        for (int y = 1; y < 13; ++y) {
            img.setPixel(x0, y, ink);
            img.setPixel(x0 + 12, y, ink);
        }
        for (int y = 3; y < 12; ++y)
            for (int x = 1; x < 12; ++x) img.setPixel(x0 + x, y, qRgb(255, 255, 255));
        for (int y = 5; y < 12; y += 3)
            for (int x = 2; x < 11; x += 3) img.setPixel(x0 + x, y, ink);
    }
    return img;
}
} // namespace

TDateEdit::TDateEdit(QWidget *parent) : TCustomComboEdit(parent)
{
    m_dialogTitle = QString::fromUtf8("Выбор даты");
    // Called in this constructor's body, the virtual DefaultGlyph already resolves to the date
    // edit's, so the calendar glyph is used.
    setGlyphKind(gkDefault);
    // m_format starts empty, so the first call always sets the mask.
    UpdateFormat();
}

QImage TDateEdit::DefaultGlyph(int &count) const
{
    // The strip holds the enabled and the disabled image.
    count = 2;
    return dateEditGlyph();
}

QString TDateEdit::fmt(const QDate &d) const
{
    // An invalid date gives an empty string.
    return d.isValid() ? d.toString(QtDateFormatOf(m_format, SystemDateLocale().dateSeparator)) : QString();
}

void TDateEdit::UpdateFormat()
{
    // The date is read before the mask changes, so it can be written again in the new format; an
    // empty or unreadable text is dropped.
    const QDate keep = TextIsEmpty() ? QDate() : ReadDate(text());
    const bool four = m_yearDigits == dyFour || (m_yearDigits == dyDefault && FourDigitYearDefault());
    const QString format = DateFormatForLocale(four);
    const QString mask = DateMaskForLocale(m_blanks, four);
    // The edit's own re-formatting is no change of the user's.
    const bool wasBlocked = blockSignals(true);
    // The mask is set only when it changes, because setting a mask rewrites the text.
    if (format != m_format || mask != m_mask) {
        m_format = format;
        m_mask = mask;
        setInputMask(QtInputMaskOf(mask, SystemDateLocale().dateSeparator));
    }
    if (keep.isValid()) setDateText(keep);
    blockSignals(wasBlocked);
}

bool TDateEdit::TextIsEmpty() const
{
    const QString chars = QString(m_blanks) + QLatin1Char(' ') + SystemDateLocale().dateSeparator + QChar(0);
    // The edit's mask shows blanks in unfilled places, so a text holding no digits at all counts
    // as empty.
    return ConsistsOnlyOf(text(), chars);
}

QDate TDateEdit::Date() const
{
    // An empty or unreadable text yields today when m_defaultToday is set, else an invalid date.
    // The result is not clamped.
    const QDate def = m_defaultToday ? TCalendarModel::Today() : QDate();
    if (TextIsEmpty()) return def;
    const QDate d = ReadDate(text());
    return d.isValid() ? d : def;
}

QDate TDateEdit::ClampDate(const QDate &d) const
{
    QDate v = d;
    if (!v.isValid()) return v;
    // An invalid bound means no bound on that side.
    if (m_min.isValid() && v < m_min) v = m_min;
    if (m_max.isValid() && v > m_max) v = m_max;
    return v;
}

void TDateEdit::setDateText(const QDate &d)
{
    setText(fmt(d));
}

void TDateEdit::SetDate(const QDate &date)
{
    QDate d = date;
    // An invalid date becomes the default; with no default today it stays invalid, the range check
    // is skipped and the text is emptied.
    if (!d.isValid()) d = m_defaultToday ? TCalendarModel::Today() : QDate();
    if (!m_autoBetween && d.isValid()) {
        const bool below = m_min.isValid() && d < m_min, above = m_max.isValid() && d > m_max;
        // Out of range without clamping: nothing changes and the error names the bounds that are
        // set, both bounds, only the maximum, or only the minimum.
        if (m_min.isValid() && m_max.isValid() && (below || above))
            throw Error(QString::fromUtf8("\"%1\" - неверная дата. Значение должно быть между \"%2\" и \"%3\"")
                            .arg(fmt(d), fmt(m_min), fmt(m_max)));
        if (above)
            throw Error(QString::fromUtf8("\"%1\" - неверная дата. Значение должно быть не больше \"%2\"")
                            .arg(fmt(d), fmt(m_max)));
        if (below)
            throw Error(QString::fromUtf8("\"%1\" - неверная дата. Значение должно быть не меньше \"%2\"")
                            .arg(fmt(d), fmt(m_min)));
    }
    if (m_autoBetween) d = ClampDate(d);
    const QDate before = Date();
    setDateText(d);
    // QLineEdit::setText clears the modified flag, so it is set again only when the date read back
    // differs. A date rewritten in the same form leaves the field unmodified.
    if (Date() != before) setModified(true);
}

void TDateEdit::SetMinDate(const QDate &d)
{
    // A minimum past the maximum throws, or with clamping moves the maximum to it. Example: max
    // 31.12.2024 and new min 01.03.2025 make both 01.03.2025, and the date is then clamped to it.
    if (d.isValid() && m_max.isValid() && d > m_max) {
        if (!m_autoBetween)
            throw Error(QString::fromUtf8("\"%1\" - неверная минимальная дата. Значение должно быть не больше \"%2\"")
                            .arg(fmt(d), fmt(m_max)));
        m_max = d;
    }
    m_min = d;
    if (m_calendar) m_calendar->Calendar()->Model().SetMinDate(m_min);
    // With clamping, a date already in the field is pulled into the new range.
    if (m_autoBetween && !TextIsEmpty()) SetDate(Date());
}

void TDateEdit::SetMaxDate(const QDate &d)
{
    if (d.isValid() && m_min.isValid() && d < m_min) {
        if (!m_autoBetween)
            throw Error(QString::fromUtf8("\"%1\" - неверная максимальная дата. Значение должно быть не меньше \"%2\"")
                            .arg(fmt(d), fmt(m_min)));
        // The mirror of SetMinDate: a maximum before the minimum throws, or with clamping moves
        // the minimum to it.
        m_min = d;
    }
    m_max = d;
    if (m_calendar) m_calendar->Calendar()->Model().SetMaxDate(m_max);
    if (m_autoBetween && !TextIsEmpty()) SetDate(Date());
}

void TDateEdit::SetDateAutoBetween(bool v)
{
    m_autoBetween = v;
    // Turning clamping on pulls the current date into range at once.
    if (v && !TextIsEmpty()) SetDate(Date());
}

void TDateEdit::SetBlanksChar(QChar c)
{
    // Control characters cannot be mask blanks and become a space.
    if (c.unicode() < 32) c = QLatin1Char(' ');
    if (c == m_blanks) return;
    m_blanks = c;
    UpdateFormat();
}

void TDateEdit::SetYearDigits(TYearDigits d)
{
    if (d == m_yearDigits) return;
    m_yearDigits = d;
    UpdateFormat();
}

void TDateEdit::SetCalendarHints(const QStringList &h)
{
    // Only the first four hints are kept.
    m_hints = h.mid(0, 4);
    if (m_calendar) m_calendar->SetHints(m_hints);
}

void TDateEdit::SetCalendarStyle(TCalendarStyle s)
{
    m_style = s;
    if (s == csPopup && !m_calendar) {
        // The pop-up calendar is made once, on first need, with the settings current at that
        // moment. It is a child of the edit and is deleted with it.
        m_calendar = new TPopupCalendar(this);
        TCalendarModel &m = m_calendar->Calendar()->Model();
        m.SetMinDate(m_min);
        m.SetMaxDate(m_max);
        m.SetStartOfWeek(m_startOfWeek);
        m.SetWeekends(m_weekends);
        m_calendar->Calendar()->SetWeekendColor(m_weekendColor);
        m_calendar->SetHints(m_hints);
        // The calendar's close goes through PopupCloseUp like Escape or Enter, with accept
        // deciding whether its value is taken.
        connect(m_calendar, &TPopupCalendar::CloseUp, this, [this](bool accept) { PopupCloseUp(accept); });
        setPopup(m_calendar);
    } else if (s == csDialog && m_calendar) {
        // The dialog style drops the pop-up, so the base DoClick has nothing to open.
        setPopup(nullptr);
        delete m_calendar;
        m_calendar = nullptr;
    }
}

void TDateEdit::CheckValidDate()
{
    if (TextIsEmpty()) return;
    const QDate d = ReadDate(text());
    // Text that reads as no date throws a message naming the text as typed.
    if (!d.isValid()) throw Error(BadDateMessage(text()));
    // Signals are blocked so the rewrite emits no text change. They are restored on both the
    // normal and the throwing path.
    const bool wasBlocked = blockSignals(true);
    try {
        SetDate(d);
    } catch (...) {
        blockSignals(wasBlocked);
        throw;
    }
    blockSignals(wasBlocked);
}

void TDateEdit::SetPopupValue()
{
    // The calendar gets the raw text, not Date(), so an empty field does not turn into today here.
    if (m_calendar) m_calendar->SetValueText(text());
}

void TDateEdit::AcceptValue()
{
    if (!m_calendar) return;
    QDate d = m_calendar->Value();
    bool accept = true;
    // The hook may change the date or refuse it; a refusal leaves the field untouched.
    if (OnAcceptDate) OnAcceptDate(d, accept);
    if (!accept) return;
    try {
        SetDate(d);
    } catch (const Error &e) {
        ShowError(e.message(), this);
        return;
    }
    // Change is emitted only when SetDate found a different date.
    if (isModified()) emit Change();
}

void TDateEdit::DoClick()
{
    // Base first: ButtonClick, then the pop-up if one is set.
    TCustomComboEdit::DoClick();
    if (m_style != csDialog) return;
    QDate d = Date();
    SelectDateOptions opt;
    opt.caption = m_dialogTitle;
    opt.minDate = m_min;
    opt.maxDate = m_max;
    opt.hints = m_hints;
    opt.weekendColor = m_weekendColor;
    opt.weekends = m_weekends;
    opt.startOfWeek = m_startOfWeek;
    // The dialog edits d in place and returns whether it was confirmed.
    const bool ok = RunSelectDateDialog(this, d, opt);
    // The focus comes back even when the dialog was cancelled.
    setFocus();
    if (!ok) return;
    bool accept = true;
    if (OnAcceptDate) OnAcceptDate(d, accept);
    if (!accept) return;
    try {
        SetDate(d);
    } catch (const Error &e) {
        ShowError(e.message(), this);
        return;
    }
    // The window manager gives the keyboard back to the edit's window only
    // after the dialog is gone: the edit is selected now and finds its
    // selection when the keyboard comes back.
    selectAll();
}

// A date pasted or dropped whole goes through the one reading of dates, not
// through the mask place by place, which would shift it (" 15.01.2026"
// became 01.05.0120): the field takes that date, or the user is told and the
// field stays as it was. A part of a date (a year "26" pasted over the
// year's places) goes in as typed keys would.
bool TDateEdit::PasteWhole(const QString &pasted)
{
    // Each false here leaves the paste to QLineEdit and the mask.
    if (!DirectInput() || ReadOnly() || pasted.isEmpty()) return false;
    const QString t = pasted.trimmed();
    // A part is unpadded, shorter than six characters and all digits. "26" is a part; " 26" and
    // "150126" are read as whole dates.
    const bool part = pasted == t && t.size() < 6 &&
                      std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
    if (part) return false;
    const QDate d = ReadDate(t);
    if (!d.isValid()) {
        ShowError(BadDateMessage(t), this);
        // true means handled: a rejected date is told to the user and the field is kept.
        return true;
    }
    try {
        SetDate(d);
    } catch (const Error &err) {
        ShowError(err.message(), this);
        return true;
    }
    if (isModified()) emit Change();
    selectAll();
    return true;
}

void TDateEdit::dropEvent(QDropEvent *e)
{
    // Text that PasteWhole does not take is dropped the usual way.
    if (e->mimeData()->hasText() && PasteWhole(e->mimeData()->text())) {
        e->acceptProposedAction();
        return;
    }
    TCustomComboEdit::dropEvent(e);
}

void TDateEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The selection pasted with the middle button, on desktops that have one.
    if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        PasteWhole(QGuiApplication::clipboard()->text(QClipboard::Selection))) {
        e->accept();
        return;
    }
    TCustomComboEdit::mouseReleaseEvent(e);
}

void TDateEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // exec runs a nested event loop in which the edit may be deleted, so the action checks self
    // first. unique_ptr deletes the menu afterwards.
    QPointer<TDateEdit> self(this);
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction *a : menu->actions()) {
        if (a->objectName() != QLatin1String("edit-paste")) continue;
        // The menu's paste is a paste like the keys' one.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, [self] {
            if (self && !self->PasteWhole(QGuiApplication::clipboard()->text())) self->paste();
        });
    }
    menu->exec(e->globalPos());
    e->accept();
}

void TDateEdit::keyPressEvent(QKeyEvent *e)
{
    // Paste comes before everything else, so the key paste and the menu paste agree.
    if (e->matches(QKeySequence::Paste) && PasteWhole(QGuiApplication::clipboard()->text())) {
        e->accept();
        return;
    }
    if (DirectInput() && !ReadOnly() && !m_popupOpen) {
        // A blank typed would fill a place of the mask and shift the digits
        // after it into other numbers (" 15.01.2026" became 01.05.0120).
        if (e->text() == QLatin1String(" ")) {
            QApplication::beep();
            e->accept();
            return;
        }
        // The keypad's comma is the point between the numbers, as the one
        // reading of dates takes it.
        if (e->text() == QLatin1String(",") && SystemDateLocale().dateSeparator == QLatin1Char('.')) {
            QKeyEvent point(e->type(), Qt::Key_Period, e->modifiers(), QStringLiteral("."), e->isAutoRepeat());
            TCustomComboEdit::keyPressEvent(&point);
            e->setAccepted(point.isAccepted());
            return;
        }
    }
    // The keypad flag is stripped so that "no other modifier" can be tested.
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    const QString t = e->text();
    // With the calendar open, paging, arrows, +, − and T move the calendar and leave the text
    // alone.
    if (m_popupOpen && m_calendar) {
        const bool nav = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left ||
                         key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        const bool sign = t == QLatin1String("+") || t == QLatin1String("-");
        const bool today = t == QLatin1String("T") || t == QLatin1String("t");
        if (nav || sign || today) {
            m_calendar->HandleKey(key, e->modifiers(), t);
            e->accept();
            return;
        }
    }
    if (DirectInput() && !ReadOnly()) {
        // Keypad + or − moves the date one day on from the field's date, or from today when it has
        // none. A range error is shown and the field stays as it was.
        if (keypad && mods == Qt::NoModifier && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
            const QDate base = Date().isValid() ? Date() : TCalendarModel::Today();
            try {
                SetDate(base.addDays(key == Qt::Key_Plus ? 1 : -1));
            } catch (const Error &err) {
                ShowError(err.message(), this);
            }
            selectAll();
            e->accept();
            return;
        }
        // Any other + or − is swallowed, so it never reaches the mask.
        if (t == QLatin1String("+") || t == QLatin1String("-")) {
            e->accept();
            return;
        }
        // T or t sets today.
        if (t == QLatin1String("T") || t == QLatin1String("t")) {
            try {
                SetDate(TCalendarModel::Today());
            } catch (const Error &err) {
                ShowError(err.message(), this);
            }
            selectAll();
            e->accept();
            return;
        }
    }
    // Everything else, including the Ctrl keys and the click key, goes to the base edit.
    TCustomComboEdit::keyPressEvent(e);
}

void TDateEdit::focusOutEvent(QFocusEvent *e)
{
    // The base closes the pop-up first.
    TCustomComboEdit::focusOutEvent(e);
    // m_checking stops the check from running again while its message box has the focus.
    if (!m_checkOnExit || m_checking || TextIsEmpty()) return;
    // The focus going to another window (a message box, the calendar's
    // pop-up, another program) does not leave the field: it comes back.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    try {
        CheckValidDate();
    } catch (const Error &err) {
        // The message first, then the focus back once the box is gone; the
        // focus change of the box itself must not check again.
        m_checking = true;
        ShowError(err.message(), this);
        // A click that took the focus away (a dialog's OK button, the
        // calendar button of another field) must not act. Its press is
        // delivered on return from here, to whichever control was pressed,
        // so the hold watches the whole window, from now: the box is gone.
        if (QGuiApplication::mouseButtons() != Qt::NoButton || e->reason() == Qt::MouseFocusReason) {
            // Any earlier hold is replaced, so at most one is in force.
            delete g_clickHold;
            g_clickHold = new ClickHold(window());
            // The hold is installed on the application, so it sees the press before whichever
            // control of the window it was meant for.
            qApp->installEventFilter(g_clickHold);
            QPointer<ClickHold> hold = g_clickHold.data();
            // On the next pass of the event loop, if no button is down the press has already
            // ended, so the hold goes.
            QTimer::singleShot(0, hold, [hold] {
                if (hold && QGuiApplication::mouseButtons() == Qt::NoButton) hold->deleteLater();
            });
        }
        QPointer<TDateEdit> self(this);
        // The focus comes back only after the box is gone. m_checking is cleared only after that,
        // so the box's own focus change does not check again.
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            if (self->isEnabled() && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
            self->m_checking = false;
        });
    }
}
