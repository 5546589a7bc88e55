/*
 * Implements a line edit with a drop-down button child at its right end that opens and closes a
 * drop-down widget supplied by the descendant through GetDropDownContainer. DropDownSize and
 * DropDownGeometry size and place that widget, and the combo installs itself as its event filter
 * so keys typed in the open list come back to keyPressEvent. Enter, Esc, Tab, focus loss or an
 * outside hide close it again. A private Link forwards data-set notifications to DataChange,
 * EditingChange and UpdateData, which tie the shown value and read-only state to a bound field.
 * m_modified marks user changes since focus entry, and Reset restores the text RememberEntry
 * captured then.
 */
#include "widgets/combo.h"

#include "platform/db/dataset.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>

using namespace kv::gw;

TgwDropDownButton::TgwDropDownButton(TgwCustomCombo *combo) : QWidget(combo), m_combo(combo)
{
    setCursor(Qt::ArrowCursor);
    // The button never takes focus, so pressing it leaves the keyboard focus in the edit.
    setFocusPolicy(Qt::NoFocus);
}

void TgwDropDownButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Painting goes through the combo's virtual DrawButton, so descendants choose the button's
    // look.
    m_combo->DrawButton(p, rect(), m_pressed);
}

void TgwDropDownButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    repaint();
    // ButtonMouseDown is virtual and may run nested event loops in which this button is deleted;
    // the QPointer turns null then and the flag below is left alone.
    QPointer<TgwDropDownButton> self(this);
    m_combo->ButtonMouseDown();
    // A dialog run from the press took its release: the button comes up.
    if (self && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        m_pressed = false;
        update();
    }
}

void TgwDropDownButton::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    update();
}

// Relays data-link notifications to the combo; a record change with a null field means the whole
// record, so it refreshes too, otherwise only changes to the bound field do.
class TgwCustomCombo::Link : public kv::DataLink {
public:
    explicit Link(TgwCustomCombo *c) : combo(c) {}
    TgwCustomCombo *combo;
    void ActiveChanged() override { combo->DataChange(); }
    void DataSetChanged() override { combo->DataChange(); }
    void DataSetScrolled(int) override { combo->DataChange(); }
    void RecordChanged(kv::Field *f) override { if (!f || f == combo->BoundField()) combo->DataChange(); }
    void EditingChanged() override { combo->EditingChange(); }
    void UpdateData() override { combo->UpdateData(); }
};

TgwCustomCombo::TgwCustomCombo(QWidget *parent)
    : QLineEdit(parent), m_button(new TgwDropDownButton(this)), m_link(new Link(this))
{
    // The button is the style's scroll-bar width but at least 15 wide; its height of 17 is
    // replaced by UpdateButtonPosition to fill the combo.
    const int sb = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_button->resize(std::max(sb, 15), 17);
    resize(121, 21);
    UpdateButtonPosition();
    // textEdited fires only for user edits, not setText, so programmatic changes leave m_modified
    // alone.
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

TgwCustomCombo::~TgwCustomCombo()
{
    // m_link is not a QObject child and is freed by hand; the button is a child widget and Qt
    // deletes it.
    delete m_link;
}

kv::DataSource *TgwCustomCombo::DataSource() const { return m_link->GetDataSource(); }

void TgwCustomCombo::SetDataSource(kv::DataSource *src)
{
    m_link->SetDataSource(src);
    // Refreshes at once so the shown value follows the new source.
    DataChange();
}

void TgwCustomCombo::SetDataField(const QString &name)
{
    m_dataField = name;
    DataChange();
}

bool TgwCustomCombo::IsDataBound() const
{
    return m_link->GetDataSet() && !m_dataField.isEmpty();
}

kv::Field *TgwCustomCombo::BoundField() const
{
    kv::DataSet *ds = m_link->GetDataSet();
    return ds && !m_dataField.isEmpty() ? ds->FindField(m_dataField) : nullptr;
}

bool TgwCustomCombo::IsReadOnly() const
{
    if (m_readOnly)
        return true;
    kv::Field *f = BoundField();
    // An unbound combo is read-only only through its own flag; a bound one also when the field or
    // its data set refuses changes.
    return f && (!f->CanModify() || !m_link->GetDataSet()->CanModify());
}

bool TgwCustomCombo::EditCanModify()
{
    if (IsReadOnly())
        return false;
    // For a bound field, putting the record into edit mode decides; its result is returned.
    if (BoundField())
        return m_link->Edit();
    return true;
}

void TgwCustomCombo::EditingChange()
{
    kv::DataSet *ds = m_link->GetDataSet();
    if (!BoundField() || !ds)
        return;
    const bool editing = ds->State() == kv::DataSetState::Edit || ds->State() == kv::DataSetState::Insert;
    // Only bound combos get here: text stays writable only while the data set is in Edit or Insert
    // and the combo is neither flagged read-only nor list-only.
    setReadOnly(!editing || m_readOnly || m_style == kv::gw::csDropDownList);
}

void TgwCustomCombo::SetStyle(TgwComboStyle s)
{
    m_style = s;
    // A list-only combo shows the arrow over its text.
    if (s == csDropDownList)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::IBeamCursor);
    setReadOnly(m_readOnly || s == csDropDownList);
}

void TgwCustomCombo::SetShowButton(bool v)
{
    m_button->setVisible(v);
    UpdateButtonPosition();
    update();
}

QRect TgwCustomCombo::EditRect() const
{
    // Example: width 121 with a frame puts a 15-wide button at x 104, so the right edge here is
    // 102; without the button it is two pixels inside the combo.
    const int left = (hasFrame() ? 0 : 1) + GetLeftIndent();
    const int right = ShowButton() ? m_button->x() - 1 : width() - 2;
    return QRect(QPoint(left, 0), QPoint(right - 1, height() - 1));
}

void TgwCustomCombo::SetEditRect()
{
    const QRect r = EditRect();
    // Continuing the example, the right margin is 121 - 102 - 1 - 2 = 16, keeping text clear of
    // the button.
    setTextMargins(r.left(), 0, width() - r.right() - 1 - (hasFrame() ? 2 : 0), 0);
}

void TgwCustomCombo::UpdateButtonPosition()
{
    const int fw = hasFrame() ? 2 : 0;
    // The button is inset by the two-pixel frame at top and right; its height is kept at least 1
    // for tiny combos.
    m_button->setGeometry(width() - m_button->width() - fw, fw, m_button->width(), std::max(1, height() - 2 * fw));
    SetEditRect();
}

void TgwCustomCombo::resizeEvent(QResizeEvent *e)
{
    // The base handles the resize first, then the button and text margins follow the new width.
    QLineEdit::resizeEvent(e);
    UpdateButtonPosition();
}

QRect TgwCustomCombo::ScreenRect() const
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Falls back from the widget's screen to the primary screen, and to a fixed 1024x768 rectangle
    // when neither exists.
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QRect TgwCustomCombo::DropDownGeometry(const QRect &combo, int w, int h, const QRect &screen)
{
    int x = combo.left(), y = combo.top();
    // Example: on a 1024x768 screen a 121x21 combo at (900, 700) with a 200x150 drop-down
    // overflows right, so x becomes 821.
    if (screen.left() + screen.width() < x + w)
        x = x + combo.width() - w;
    // The same combo overflows the bottom, so y becomes 529 and the result starts at 550, ending
    // at row 699, just above the combo.
    if (y + combo.height() + h > screen.top() + screen.height())
        y = y - combo.height() - h;
    return QRect(x, y + combo.height(), w, h);
}

QSize TgwCustomCombo::DropDownSize() const
{
    // The item count and size accessors are non-const virtuals, hence the cast.
    auto *self = const_cast<TgwCustomCombo *>(this);
    const int count = self->GetItemCount();
    const QSize item = self->GetItemSize();
    const int border = 2;
    // Example: 20 items 16 high with DropDownCount 8 give 128 plus borders, 132; no items give the
    // combo's height plus 4.
    int h = count > 0 ? item.height() * std::min(m_dropDownCount, count) : height();
    h += 2 * border;
    const int sb = qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int w = std::max(width(), 2 * sb + 2 * border + item.width());
    return QSize(w, h);
}

bool TgwCustomCombo::IsDroppedDown() const
{
    auto *self = const_cast<TgwCustomCombo *>(this);
    QWidget *c = self->GetDropDownContainer();
    // No separate open flag: a container hidden by anything counts as closed.
    return c && c->isVisible();
}

void TgwCustomCombo::DropDown()
{
    // OnDropDown runs before sizing, so a handler that changes the items changes the drop-down's
    // size.
    if (OnDropDown)
        OnDropDown(this);
    QWidget *container = GetDropDownContainer();
    if (!container)
        return;
    const QSize s = DropDownSize();
    const QRect g = DropDownGeometry(QRect(mapToGlobal(QPoint(0, 0)), size()), s.width(), s.height(), ScreenRect());
    container->setGeometry(g);
    // The filter lets keys and hiding of the open list reach eventFilter.
    container->installEventFilter(this);
    container->show();
    container->raise();
}

void TgwCustomCombo::CloseUp(bool)
{
    // The accept flag is unused here; descendants act on it.
    selectAll();
    QWidget *container = GetDropDownContainer();
    if (container && container->isVisible()) {
        // The filter is removed before hiding, so a deliberate close never reaches the hide
        // handling in eventFilter.
        container->removeEventFilter(this);
        container->hide();
        update();
        if (!hasFocus() && isVisible())
            setFocus(Qt::PopupFocusReason);
    }
}

void TgwCustomCombo::Reset()
{
    setText(m_savedText);
    selectAll();
    m_modified = false;
}

void TgwCustomCombo::ButtonMouseDown()
{
    if (IsDroppedDown()) {
        CloseUp(true);
        return;
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    DropDown();
}

void TgwCustomCombo::DrawButton(QPainter &p, const QRect &r, bool pressed)
{
    if (m_buttonStyle == cbsEllipsis)
        DrawEllipsisButton(p, r, pressed ? 2 : 0, 0);
    else
        DrawComboArrow(p, r, pressed, 0, isEnabled());
}

void TgwCustomCombo::keyPressEvent(QKeyEvent *e)
{
    const bool alt = e->modifiers() & Qt::AltModifier;
    const int key = e->key();
    // Esc while closed undoes typed changes; a second Esc, with nothing modified, falls through to
    // the ignore below and reaches the parent.
    if (key == Qt::Key_Escape && m_modified && !IsDroppedDown()) {
        Reset();
        e->accept();
        return;
    }
    if (IsDroppedDown() && !alt && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        CloseUp(key != Qt::Key_Escape);
        e->accept();
        return;
    }
    if (alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        ToggleDropDown();
        e->accept();
        return;
    }
    // Tab closes the list accepting it, then still goes on to the base handling.
    if (key == Qt::Key_Tab && IsDroppedDown())
        CloseUp(true);
    // Enter and Esc of a closed combo belong to the dialog.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && !IsDroppedDown()) {
        e->ignore();
        return;
    }
    // Printable keys are swallowed in read-only mode, so they neither edit nor travel on to the
    // parent.
    if (m_readOnly && !e->text().isEmpty() && e->text()[0].isPrint()) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

bool TgwCustomCombo::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *container = GetDropDownContainer();
    if (watched == container) {
        if (event->type() == QEvent::KeyPress) {
            // The open list hands its keys to the combo.
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
        if (event->type() == QEvent::Hide) {
            // Closed by a click outside: no change.
            QMetaObject::invokeMethod(this, [this] { if (!IsDroppedDown()) CloseUp(false); }, Qt::QueuedConnection);
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TgwCustomCombo::focusInEvent(QFocusEvent *e)
{
    // Entering the combo starts a new change; the focus coming back from its
    // own list or from a dialog it ran does not.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) {
        RememberEntry();
        SetModified(false);
    }
    QLineEdit::focusInEvent(e);
}

void TgwCustomCombo::focusOutEvent(QFocusEvent *e)
{
    QWidget *container = GetDropDownContainer();
    // Opening the drop-down as a pop-up takes the focus from the combo: that
    // is the drop-down getting it, not the focus going elsewhere.
    const bool toDropDown = (e->reason() == Qt::PopupFocusReason && QApplication::activePopupWidget() == container) ||
                            (container && container->isAncestorOf(QApplication::focusWidget())) ||
                            QApplication::focusWidget() == container;
    // Any other focus loss while open closes the list, keeping the choice.
    if (IsDroppedDown() && !toDropDown)
        CloseUp(true);
    QLineEdit::focusOutEvent(e);
}

bool TgwCustomCombo::EndsDoubleClick(ulong time, const QPoint &globalAt)
{
    // Example: presses at 1000 and 1300 ms within a 400 ms interval and the drag distance end a
    // double click and clear m_pressed, so a third press fails the check and sets m_pressed again.
    // The time order test guards the unsigned subtraction.
    const bool ends = m_pressed && time >= m_pressTime &&
                      time - m_pressTime <= ulong(std::max(0, QApplication::doubleClickInterval())) &&
                      (globalAt - m_pressAt).manhattanLength() <= QApplication::startDragDistance();
    m_pressed = !ends;
    m_pressTime = time;
    m_pressAt = globalAt;
    return ends;
}

void TgwCustomCombo::mousePressEvent(QMouseEvent *e)
{
    // Only single presses are recorded; double-click events are left to EndsDoubleClick in
    // descendants.
    if (e->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonPress) {
        m_pressed = true;
        m_pressTime = e->timestamp();
        m_pressAt = e->globalPosition().toPoint();
    }
    // A list-only combo skips the base press, so no cursor is placed: a left press toggles the
    // list, and any other button closes it.
    if (m_style == csDropDownList) {
        if (IsDroppedDown() || e->button() != Qt::LeftButton)
            CloseUp(true);
        else
            DropDown();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TgwCustomCombo::paintEvent(QPaintEvent *e)
{
    QLineEdit::paintEvent(e);
    QPainter p(this);
    // AfterPaint draws over the finished edit, such as into the left indent GetLeftIndent
    // reserves.
    AfterPaint(p);
}
