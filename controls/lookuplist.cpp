/*
 * Implements a data-aware lookup list. TExLookupControl ties a value in an edited data set
 * (through m_dataLink) to the records of a lookup data set (through m_lookupLink); TExDBLookupList
 * draws that lookup data set as a scrolling list of rows. The bound field's text becomes m_value,
 * the key. The list's KeyValueChanged locates that key, RefreshDisplayText takes its display text,
 * and a choice made by key, mouse or typed search moves the lookup cursor and writes the chosen
 * key back through WriteFieldValue. When the bound field is itself a lookup field, lookup mode
 * takes the list, key and result fields from that field instead of from the control's own
 * properties. The list shows a window of records starting at m_top, optionally below one row for
 * the empty value, and LookupDataChanged re-derives that window, the scroll bar and the painting
 * after every move.
 */
#include "controls/lookuplist.h"

#include "controls/findrecord.h"
#include "controls/vclutils.h"
#include "platform/error.h"
#include "platform/ui.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using namespace kv;

namespace {

// A replaceable clock for the search window, held in a function-local static; while it is empty,
// nowMs uses the wall clock in milliseconds.
std::function<qint64()> &clockSlot()
{
    static std::function<qint64()> c;
    return c;
}

qint64 nowMs()
{
    return clockSlot() ? clockSlot()() : QDateTime::currentMSecsSinceEpoch();
}

// The time of the last search key, shared by every list of the program.
qint64 g_lastSearchKey = 0;

// Keys more than this many milliseconds apart, counted from the last key in any list, start a new
// search text.
constexpr int kSearchWindowMs = 2000;
// Upper bound on the length of the typed search text.
constexpr int kMaxSearchText = 32;
// Fastest auto-scroll step, the floor used by AutoScrollInterval.
constexpr int kMinAutoScrollMs = 10;

// Splits a ';' list of field names and drops blanks, so "Name; ;Code ;" gives ["Name", "Code"].
QStringList splitFieldList(const QString &s)
{
    QStringList out;
    for (const QString &p : s.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString n = p.trimmed();
        if (!n.isEmpty()) out << n;
    }
    return out;
}

} // namespace

// ============================================================ TExLookupControl

TExLookupControl::TExLookupControl(QWidget *parent)
    : QAbstractScrollArea(parent), m_emptyItemColor(QColor(255, 255, 255)), m_locate(NewLocateObject(nullptr))
{
    // Strong focus lets the list take both clicks and the keys used for moving and for searching.
    setFocusPolicy(Qt::StrongFocus);
}

TExLookupControl::~TExLookupControl()
{
    // Both links are detached before the members they use are destroyed.
    m_dataLink.SetDataSource(nullptr);
    m_lookupLink.SetDataSource(nullptr);
}

void TExLookupControl::SetSearchClock(std::function<qint64()> clock)
{
    // The clock is shared by every list, and clearing the last key time makes the next key start a
    // fresh search text.
    clockSlot() = std::move(clock);
    g_lastSearchKey = 0;
}

void TExLookupControl::SetDataSource(kv::DataSource *src)
{
    m_dataLink.SetDataSource(src);
}

void TExLookupControl::SetDataField(const QString &name)
{
    // An unchanged name keeps the fields already resolved; any other name re-resolves them.
    if (m_dataFieldName == name) return;
    m_dataFieldName = name;
    dataLinkChanged();
}

// In lookup mode the list reads from the internal source built for the lookup field, so the
// property reports null.
kv::DataSource *TExLookupControl::LookupSource() const { return m_lookupMode ? nullptr : m_lookupSource; }

void TExLookupControl::SetLookupSource(kv::DataSource *src)
{
    // In lookup mode the lookup source and key field come from the bound field, so setting them by
    // hand is refused.
    if (m_lookupMode) throw Error(QStringLiteral("Свойство уже определено поисковым полем (lookup field)"));
    m_lookupSource = src;
    m_lookupLink.SetDataSource(src);
}

QString TExLookupControl::LookupField() const { return m_lookupMode ? QString() : m_lookupFieldName; }

void TExLookupControl::SetLookupField(const QString &name)
{
    if (m_lookupMode) throw Error(QStringLiteral("Свойство уже определено поисковым полем (lookup field)"));
    if (m_lookupFieldName == name) return;
    m_lookupFieldName = name;
    LookupLinkActiveChanged();
}

void TExLookupControl::SetLookupDisplay(const QString &fields)
{
    if (m_lookupDisplay == fields) return;
    m_lookupDisplay = fields;
    LookupLinkActiveChanged();
}

void TExLookupControl::SetLookupDisplayIndex(int i)
{
    // The index picks one of the display fields; an index outside the list falls back to the first
    // field.
    if (m_displayIndex == i) return;
    m_displayIndex = i;
    LookupLinkActiveChanged();
}

void TExLookupControl::SetDisplayEmpty(const QString &text)
{
    if (m_displayEmpty == text) return;
    const QString old = m_displayEmpty;
    m_displayEmpty = text;
    // The previous text goes along, so an override can tell what changed.
    DisplayEmptyChanged(old);
}

void TExLookupControl::SetEmptyItemColor(const QColor &c)
{
    m_emptyItemColor = c;
    viewport()->update();
}

void TExLookupControl::SetListStyle(TLookupListStyle s) { m_listStyle = s; }
void TExLookupControl::SetFieldsDelimiter(QChar c) { m_delimiter = c; }

// Never smaller than the font's line height: with a 16-pixel line and an item height of 12, rows
// are 16 pixels tall.
int TExLookupControl::ItemHeight() const
{
    const int line = QFontMetrics(font()).height();
    return std::max(line, m_itemHeight);
}

void TExLookupControl::SetItemHeight(int h)
{
    m_itemHeight = h;
    viewport()->update();
}

bool TExLookupControl::CanEdit() const
{
    // Editable only with an active list, not read-only, and either without a data source or with a
    // master field that can be modified.
    return m_listActive && !m_readOnly && (!DataSource() || (m_masterField && m_masterField->CanModify()));
}

// Throws when the edited data set would also be the lookup data set, or both links share one
// source, since a selection would then move the record being edited.
void TExLookupControl::checkNotCircular() const
{
    DataSet *edited = m_dataLink.GetDataSet();
    if (!m_dataLink.Active() || !edited) return;
    if ((m_lookupSource && DataSource() == m_lookupSource) || edited == m_lookupLink.GetDataSet())
        throw Error(QStringLiteral("Циклические связи данных не разрешены"));
}

// Both fields are cleared first, so an error while resolving leaves the control unbound instead of
// half bound; the value is re-read at the end in every case.
void TExLookupControl::dataLinkChanged()
{
    m_dataField = nullptr;
    m_masterField = nullptr;
    try {
        if (m_dataLink.Active() && !m_dataFieldName.isEmpty()) {
            checkNotCircular();
            m_dataField = m_dataLink.GetDataSet()->FieldByName(m_dataFieldName);
            m_masterField = m_dataField;
        }
        // A bound lookup field switches the control to lookup mode, anything else switches it
        // back.
        setLookupMode(m_dataField && m_dataField->IsLookup());
    } catch (const std::exception &e) {
        m_dataField = m_masterField = nullptr;
        ShowException(e, this);
    }
    recordChanged(nullptr);
}

// A null field means the whole record; a change to any field other than the master field is
// ignored. A null master value reads as m_emptyValue, and KeyValueChanged runs only when the text
// really changes.
void TExLookupControl::recordChanged(kv::Field *f)
{
    if (f && f != m_masterField) return;
    QString v = m_emptyValue;
    if (m_masterField && m_dataLink.Active()) v = m_masterField->IsNull() ? m_emptyValue : m_masterField->Text();
    if (v != m_value) {
        m_value = v;
        KeyValueChanged();
    }
}

void TExLookupControl::setLookupMode(bool on)
{
    if (on == m_lookupMode) return;
    if (on) {
        DataSet *edited = m_dataLink.GetDataSet();
        // The value held in the edited data set is the lookup field's key field, so that field
        // becomes the master field.
        m_masterField = edited->FieldByName(m_dataField->KeyFields);
        m_internalSource = std::make_unique<kv::DataSource>();
        m_internalSource->SetDataSet(m_dataField->LookupDataSet);
        m_lookupFieldName = m_dataField->LookupKeyFields;
        // m_lookupMode is set before the link is switched, so anything the switch triggers already
        // sees lookup mode.
        m_lookupMode = true;
        m_lookupLink.SetDataSource(m_internalSource.get());
    } else {
        m_lookupMode = false;
        m_lookupFieldName.clear();
        // The link is moved back to the own lookup source before the internal source is destroyed,
        // so it never points at a deleted source.
        m_lookupLink.SetDataSource(m_lookupSource);
        m_internalSource.reset();
        m_masterField = m_dataField;
    }
}

// Errors from re-resolving are shown to the user here instead of being passed on from the link's
// notice.
void TExLookupControl::lookupActiveChanged()
{
    try {
        LookupLinkActiveChanged();
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

// Resets everything first; if FieldByName throws, the list stays inactive. In lookup mode the
// lookup field's result field is shown and put first among the display fields if missing;
// otherwise the field at the display index is shown, and with no display fields the key field
// itself is. With display "Name;Code" and index 5, Name is shown.
void TExLookupControl::LookupLinkActiveChanged()
{
    m_listActive = false;
    m_keyField = nullptr;
    m_displayField = nullptr;
    m_displayFields.clear();
    DataSet *ds = m_lookupLink.GetDataSet();
    m_locate->DataSet = ds;
    if (m_lookupLink.Active() && !m_lookupFieldName.isEmpty()) {
        checkNotCircular();
        m_keyField = ds->FieldByName(m_lookupFieldName);
        for (const QString &n : splitFieldList(m_lookupDisplay)) m_displayFields << ds->FieldByName(n);
        if (m_lookupMode) {
            Field *result = ds->FieldByName(m_dataField->LookupResultField);
            if (!m_displayFields.contains(result)) m_displayFields.prepend(result);
            m_displayField = result;
        } else {
            if (m_displayFields.isEmpty()) m_displayFields << m_keyField;
            m_displayField = m_displayFields.value(m_displayIndex, m_displayFields.first());
        }
        m_listActive = true;
    }
}

QImage TExLookupControl::GetItemImage(bool isEmpty, int &textMargin)
{
    QImage img;
    textMargin = 0;
    // The callback may give an image and the width of the left margin it occupies; without one
    // there is no image and no margin.
    if (OnGetImage) OnGetImage(*this, isEmpty, img, textMargin);
    return img;
}

// The key of the lookup data set's current record, or m_emptyValue when there is no key field or
// no record to read.
QString TExLookupControl::KeyText() const
{
    DataSet *ds = m_lookupLink.GetDataSet();
    if (!m_keyField || !ds || !ds->Active() || ds->IsEmpty()) return m_emptyValue;
    return m_keyField->Text();
}

// The empty value is never searched for. exact false finds a record whose text starts with the
// given text; case counts unless m_ignoreCase. A hit on the display field also makes the found
// record's key the value, and an Error from the search counts as not found.
bool TExLookupControl::LocateKey(kv::Field *field, const QString &text, bool exact)
{
    m_locate->IndexSwitch = m_indexSwitch;
    bool ok = false;
    try {
        if (text != m_emptyValue && field) {
            ok = m_locate->FindRecord(field->FieldName(), text, exact, !m_ignoreCase);
            if (ok && field == m_displayField) m_value = KeyText();
        }
    } catch (const Error &) {
        ok = false;
    }
    RefreshDisplayText();
    return ok;
}

void TExLookupControl::RefreshDisplayText()
{
    DataSet *ds = m_lookupLink.GetDataSet();
    if (m_value == m_emptyValue || !m_displayField || !ds || !ds->Active() || ds->IsEmpty()) m_displayText.clear();
    else m_displayText = m_displayField->DisplayText();
}

// Empty value handling: a blank empty value with m_emptyStrIsNull set clears the field to null;
// otherwise the empty value is written as text.
void TExLookupControl::WriteFieldValue(kv::Field *f, const QString &text)
{
    if (text != m_emptyValue) f->SetText(text);
    else if (!m_emptyValue.isEmpty() || !m_emptyStrIsNull) f->SetText(m_emptyValue);
    else f->Clear();
}

// Changes only the control's own value, without touching the edited data set.
void TExLookupControl::AssignKeyValue(const QString &text)
{
    m_value = text;
    KeyValueChanged();
}

void TExLookupControl::SetLookupValue(const QString &text)
{
    if (text == m_value) return;
    // A value that can be written goes into the field and returns through recordChanged; otherwise
    // only the control's own value changes. NotifyChange follows in both cases.
    if (CanEdit() && DataSource() && m_dataLink.Edit()) {
        WriteFieldValue(m_masterField ? m_masterField : m_dataField, text);
    } else {
        AssignKeyValue(text);
    }
    emit NotifyChange();
}

void TExLookupControl::SelectKeyValue(const QString &text)
{
    // Without a master field the control keeps the value itself; with one, the value is written
    // into the field and m_value is left for recordChanged to update.
    if (!m_masterField) {
        m_value = text;
    } else {
        if (!CanEdit() || !m_dataLink.Edit()) return;
        try {
            WriteFieldValue(m_masterField, text);
        } catch (const std::exception &e) {
            ShowException(e, this);
            return;
        }
    }
    RefreshDisplayText();
    viewport()->update();
    emit Click();
}

void TExLookupControl::ResetToEmpty()
{
    // A bound control whose data set refuses editing keeps its value; an unbound one simply clears
    // its own.
    if (DataSource() && m_masterField && !m_dataLink.Edit()) return;
    if (m_masterField && m_dataLink.Edit()) {
        try {
            WriteFieldValue(m_masterField, m_emptyValue);
        } catch (const std::exception &e) {
            ShowException(e, this);
            return;
        }
    }
    m_value = m_emptyValue;
    m_displayText.clear();
    viewport()->update();
    emit Click();
}

void TExLookupControl::keyPressEvent(QKeyEvent *e)
{
    // Arrows and characters are the list's; any other key (Enter, Esc) goes
    // on to the dialog, whose default and cancel buttons take it.
    e->ignore();
    // incrementalSearch accepts only the keys it uses, so the others stay ignored for the dialog.
    incrementalSearch(e);
}

void TExLookupControl::incrementalSearch(QKeyEvent *e)
{
    if (!m_displayField) return;
    const int key = e->key();
    // Leaving the control or cancelling ends the current search text; the key itself stays
    // ignored.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) {
        m_searchText.clear();
        return;
    }
    const QString t = e->text();
    const bool back = key == Qt::Key_Backspace;
    const bool isChar = !back && t.size() == 1 && t[0].isPrint();
    // Only Backspace and single printable characters search, and only when a choice could be
    // written.
    if (!(back || isChar) || !CanEdit()) return;
    e->accept();
    const qint64 now = nowMs();
    if (now - g_lastSearchKey > kSearchWindowMs) m_searchText.clear();
    g_lastSearchKey = now;
    QString candidate;
    // Backspace drops the last character; a character is appended only while the text is under
    // kMaxSearchText.
    if (back) candidate = m_searchText.left(std::max<qsizetype>(0, m_searchText.size() - 1));
    else if (m_searchText.size() < kMaxSearchText) candidate = m_searchText + t[0];
    bool found = false;
    DataSet *ds = m_lookupLink.GetDataSet();
    // m_lock keeps the list's own change handlers from re-locating the record while the search
    // moves the cursor and writes the key.
    m_lock = true;
    if (!candidate.isEmpty()) {
        found = LocateKey(m_displayField, candidate, false);
        if (found) {
            SelectKeyValue(KeyText());
            // The search text takes the found record's own letters: typing "ab" that finds "Abc"
            // leaves "Ab".
            candidate = m_displayField->DisplayText().left(candidate.size());
        }
    } else if (ds && ds->Active() && !ds->IsEmpty()) {
        try {
            ds->First();
            SelectKeyValue(KeyText());
        } catch (const std::exception &ex) {
            ShowException(ex, this);
        }
    }
    m_lock = false;
    // A text that found nothing is dropped, so the next key extends the last text that did find a
    // record.
    if (found || candidate.isEmpty()) m_searchText = candidate;
}

// ============================================================= TExDBLookupList

TExDBLookupList::TExDBLookupList(QWidget *parent) : TExLookupControl(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The scroll bar has no positions until updateScrollBar finds a full window of records.
    verticalScrollBar()->setRange(0, 0);
    // Scroll bar actions move the lookup cursor instead of scrolling pixels.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int a) { scrollAction(a); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this]() { thumbReleased(); });
    connect(&m_timer, &QTimer::timeout, this, [this]() { autoScrollStep(); });
    viewport()->setMouseTracking(false);
    // Default size: 121 pixels wide and seven rows tall plus the frame.
    resize(121, 7 * ItemHeight() + 2 * frameWidth());
}

// The auto-scroll timer is stopped so no step runs during destruction.
TExDBLookupList::~TExDBLookupList() { m_timer.stop(); }

QSize TExDBLookupList::sizeHint() const { return QSize(121, 7 * ItemHeight() + 2 * frameWidth()); }

void TExDBLookupList::SetListStyle(TLookupListStyle s)
{
    TExLookupControl::SetListStyle(s);
    viewport()->update();
}

void TExDBLookupList::SetFieldsDelimiter(QChar c)
{
    TExLookupControl::SetFieldsDelimiter(c);
    viewport()->update();
}

// Whole rows that fit the viewport, at least one: a 100-pixel viewport with 16-pixel rows gives 6.
int TExDBLookupList::RowCount() const { return std::max(1, viewport()->height() / ItemHeight()); }

void TExDBLookupList::SetRowCount(int n)
{
    // Between 1 and 50 rows; the height includes the frame on both sides.
    n = std::clamp(n, 1, 50);
    resize(width(), n * ItemHeight() + 2 * frameWidth());
}

// Rows left for records once the empty-value row is taken.
int TExDBLookupList::bufferSize() const { return std::max(0, RowCount() - EmptyRows()); }

int TExDBLookupList::totalRecords() const
{
    DataSet *ds = LookupDataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

// Zero-based position of the lookup cursor, or -1 when there is no record.
int TExDBLookupList::currentRow() const
{
    DataSet *ds = LookupDataSet();
    return ds && ds->Active() && !ds->IsEmpty() ? ds->RecNo() - 1 : -1;
}

// Scrolls the window so the current record is inside it, then keeps the window from running past
// the last record. With 5 rows, m_top 0 and the cursor on row 7, m_top becomes 3; with 8 records
// it may not exceed 8 - 5 = 3.
void TExDBLookupList::syncBuffer()
{
    const int total = totalRecords(), buf = bufferSize(), cur = currentRow();
    if (cur >= 0 && buf > 0) {
        if (cur < m_top) m_top = cur;
        if (cur >= m_top + buf) m_top = cur - buf + 1;
    }
    m_top = std::clamp(m_top, 0, std::max(0, total - buf));
}

int TExDBLookupList::RecordCount() const
{
    // Records actually visible: 8 records, m_top 3 and 5 rows give 5; 2 records give 2.
    return std::clamp(totalRecords() - m_top, 0, bufferSize());
}

int TExDBLookupList::RecordIndex() const
{
    const int cur = currentRow();
    // The current record's row inside the window, 0 when there is no current record.
    return cur < 0 ? 0 : std::clamp(cur - m_top, 0, std::max(0, RecordCount() - 1));
}

bool TExDBLookupList::keySelected() const
{
    // True when a key is chosen or the cursor is past the first record; paintEvent marks row 0
    // otherwise.
    return LookupValue() != EmptyValue() || currentRow() > 0;
}

// The bar has five positions only when records fill the window: 0 at the first record, 4 at the
// last and 2 anywhere between, so 20 records with the cursor on row 5 give 2. Positions 1 and 3
// are reached only by dragging the thumb.
void TExDBLookupList::updateScrollBar()
{
    QScrollBar *sb = verticalScrollBar();
    const int n = RecordCount(), cur = currentRow(), total = totalRecords();
    int max = 0, pos = 0;
    if (ListActive() && n > 0 && bufferSize() == n) {
        max = 4;
        pos = cur <= 0 ? 0 : (cur >= total - 1 ? 4 : 2);
    }
    // Signals are blocked so setting the position does not come back as a scroll action and move
    // the cursor.
    sb->blockSignals(true);
    if (sb->maximum() != max) sb->setRange(0, max);
    sb->setPageStep(1);
    sb->setSingleStep(1);
    if (sb->sliderPosition() != pos) sb->setSliderPosition(pos);
    if (sb->value() != pos) sb->setValue(pos);
    sb->blockSignals(false);
}

void TExDBLookupList::moveBy(int distance)
{
    DataSet *ds = LookupDataSet();
    // Zero or an inactive data set does nothing; a failed move is shown, not thrown.
    if (!ds || !ds->Active() || distance == 0) return;
    try {
        ds->MoveBy(distance);
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}

void TExDBLookupList::LookupDataChanged()
{
    // The window must be recomputed first, since the scroll bar and painting read RecordCount and
    // RecordIndex from it.
    syncBuffer();
    updateScrollBar();
    viewport()->update();
}

void TExDBLookupList::LookupLinkActiveChanged()
{
    // A new list starts at its top; on an error the view is refreshed before the error goes on.
    m_top = 0;
    try {
        TExLookupControl::LookupLinkActiveChanged();
    } catch (...) {
        LookupDataChanged();
        throw;
    }
    // An inactive list, or one changed during the control's own selection, only repaints.
    if (!ListActive() || m_lock) {
        LookupDataChanged();
        return;
    }
    // With a bound, active data set the key is re-read from the master field; otherwise the
    // current value is located again in the new list.
    if (Field *m = MasterField(); m && DataSource() && DataSource()->GetDataSet() && DataSource()->GetDataSet()->Active())
        AssignKeyValue(m->IsNull() ? EmptyValue() : m->Text());
    else
        KeyValueChanged();
}

void TExDBLookupList::KeyValueChanged()
{
    DataSet *ds = LookupDataSet();
    // Under m_lock the caller has already placed the cursor. Otherwise an exact search for the key
    // runs, and a key not found puts the cursor on the first record.
    if (ListActive() && !m_lock) {
        if (!LocateKey(KeyField(), LookupValue(), true) && ds && !ds->IsEmpty()) {
            try {
                ds->First();
            } catch (const Error &) {
            }
        }
    }
    RefreshDisplayText();
    LookupDataChanged();
}

void TExDBLookupList::DisplayValueChanged()
{
    DataSet *ds = LookupDataSet();
    if (ListActive() && !m_lock) {
        // Like KeyValueChanged, but matches the display text in the display field.
        if (!LocateKey(DisplayField(), DisplayText(), true) && ds && !ds->IsEmpty()) ds->First();
    }
    LookupDataChanged();
}

void TExDBLookupList::DisplayEmptyChanged(const QString &)
{
    LookupDataChanged();
}

void TExDBLookupList::ResetToEmpty()
{
    TExLookupControl::ResetToEmpty();
    viewport()->update();
}

void TExDBLookupList::selectCurrent()
{
    // m_lock keeps the write-back from re-locating the cursor; m_selectEmpty is used once and
    // cleared.
    m_lock = true;
    if (m_selectEmpty) ResetToEmpty();
    else SelectKeyValue(KeyText());
    m_selectEmpty = false;
    m_lock = false;
    LookupDataChanged();
}

void TExDBLookupList::keyPressEvent(QKeyEvent *e)
{
    m_selectEmpty = false;
    const int E = EmptyRows(), R = RowCount();
    // One page is the record rows less one, but always at least one row and
    // always in the direction of the key.
    const int page = std::max(1, R - E - 1);
    int move = 0;
    bool home = false, end = false, known = true;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left: move = -1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: move = 1; break;
    case Qt::Key_PageUp: move = -page; break;
    case Qt::Key_PageDown: move = page; break;
    case Qt::Key_Home: home = true; break;
    case Qt::Key_End: end = true; break;
    default: known = false; break;
    }
    if (!known) {
        TExLookupControl::keyPressEvent(e);
        return;
    }
    e->accept();
    // The key is accepted even when nothing can be chosen, so arrows and paging never leave the
    // control.
    if (!CanEdit()) return;
    DataSet *ds = LookupDataSet();
    // Up from an empty value with an empty row shown keeps the empty row chosen.
    if (LookupValue() == EmptyValue() && E == 1 && move < 0) m_selectEmpty = true;
    m_searchText.clear();
    try {
        if (home) {
            ds->First();
        } else if (end) {
            ds->Last();
        } else {
            // Looks for the current key among the visible rows so the move starts from its row;
            // when it is not shown, the key is located again and this key press only lands there
            // (move becomes 0).
            int found = -1;
            if (LookupValue() != EmptyValue()) {
                for (int j = 0; j < RecordCount(); ++j) {
                    QString key;
                    ds->WithViewRow(m_top + j, [&]() { key = KeyField()->Text(); });
                    if (key == LookupValue()) {
                        found = j;
                        break;
                    }
                }
            }
            if (found >= 0) {
                ds->MoveBy(m_top + found - currentRow());
            } else {
                KeyValueChanged();
                move = 0;
            }
            // MoveBy reports how far the cursor really went: PageUp by 6 from row 2 moves only -2.
            const int moved = ds->MoveBy(move);
            // Stopped by the beginning on the way up: the empty row is next.
            if (move < 0 && E == 1 && moved > move) m_selectEmpty = true;
        }
    } catch (const std::exception &ex) {
        ShowException(ex, this);
    }
    // The record the cursor reached, or the empty row, is chosen and written.
    selectCurrent();
}

// y is clamped into the viewport. Row 0 above an empty row chooses the empty value; any other row
// moves by its distance from the current row. With one empty row, the cursor in window row 2 and a
// click on row 5, the move is 5 - 2 - 1 = 2, reaching window row 4, the clicked row.
void TExDBLookupList::selectRowAt(int y)
{
    y = std::clamp(y, 0, std::max(0, viewport()->height() - 1));
    const int row = y / ItemHeight();
    const int E = EmptyRows();
    if (row == 0 && E == 1) {
        m_selectEmpty = true;
    } else {
        moveBy(row - RecordIndex() - E);
        // With no records there is nothing to choose.
        if (RecordCount() == 0) return;
    }
    selectCurrent();
}

void TExDBLookupList::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    m_searchText.clear();
    // Clicking takes focus first; without focus or without editing, nothing is chosen and no drag
    // starts.
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    if (!hasFocus()) return;
    if (!CanEdit()) return;
    m_tracking = true;
    m_lastY = e->position().toPoint().y();
    selectRowAt(m_lastY);
}

void TExDBLookupList::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !CanEdit()) return;
    // Rows count from under the empty row, so a double click on the empty row (-1) or outside the
    // current record gives no DblClick.
    const int row = e->position().toPoint().y() / ItemHeight() - EmptyRows();
    if (row == RecordIndex()) emit DblClick();
}

void TExDBLookupList::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_tracking) return;
    m_lastY = e->position().toPoint().y();
    // While dragging, the row under the pointer is chosen, and a pointer outside the viewport
    // starts auto-scrolling.
    selectRowAt(m_lastY);
    autoScrollStep();
}

void TExDBLookupList::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_tracking) return;
    // Tracking ends before the final choice, so that choice cannot start auto-scrolling.
    stopTracking();
    selectRowAt(e->position().toPoint().y());
}

void TExDBLookupList::stopTracking()
{
    m_tracking = false;
    m_timer.stop();
}

int TExDBLookupList::AutoScrollInterval(int distance)
{
    // Shorter as the pointer goes farther out: 4 pixels give 140 ms, 13 or more give the 10 ms
    // floor.
    return std::max(kMinAutoScrollMs, 200 - 15 * distance);
}

// m_lastY changes only on mouse moves, so while the pointer stays outside the viewport each
// timeout moves one more record. Distance counts pixels above the top, or past the last row below.
void TExDBLookupList::autoScrollStep()
{
    const int h = viewport()->height();
    int dir = 0, distance = 0;
    if (m_lastY < 0) {
        dir = -1;
        distance = -m_lastY;
    } else if (m_lastY >= h) {
        dir = 1;
        distance = m_lastY - h + 1;
    }
    // A pointer back inside, or a drag that ended, stops auto-scrolling.
    if (dir == 0 || !m_tracking) {
        m_timer.stop();
        return;
    }
    moveBy(dir);
    selectCurrent();
    m_timer.start(AutoScrollInterval(distance));
}

void TExDBLookupList::scrollAction(int action)
{
    m_searchText.clear();
    DataSet *ds = LookupDataSet();
    if (!ds || !ds->Active()) return;
    // Moves are made relative to window row I. Single steps reach the record just above the window
    // (-I - 1) or just below it (N - I). Page steps go N - 1 rows beyond an edge: with N = 5 and I
    // = 2, 1 - I - N gives -6 and 2N - I - 2 gives 6, after which syncBuffer scrolls the window.
    const int I = RecordIndex(), N = RecordCount();
    try {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: moveBy(-I - 1); break;
        case QAbstractSlider::SliderSingleStepAdd: moveBy(N - I); break;
        case QAbstractSlider::SliderPageStepSub: moveBy(1 - I - N); break;
        case QAbstractSlider::SliderPageStepAdd: moveBy(2 * N - I - 2); break;
        case QAbstractSlider::SliderToMinimum: ds->First(); break;
        case QAbstractSlider::SliderToMaximum: ds->Last(); break;
        default: break;   // thumb tracking does nothing
        }
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
    // Any action except thumb tracking re-syncs the window and snaps the bar back to its
    // three-state position.
    if (action != QAbstractSlider::SliderMove) LookupDataChanged();
}

// A dropped thumb acts by position: 0 first, 1 page up, 3 page down, 4 last, 2 nothing; the
// refresh then puts the thumb back.
void TExDBLookupList::thumbReleased()
{
    DataSet *ds = LookupDataSet();
    const int pos = verticalScrollBar()->sliderPosition();
    const int I = RecordIndex(), N = RecordCount();
    if (ds && ds->Active()) {
        try {
            if (pos == 0) ds->First();
            else if (pos == 1) moveBy(1 - I - N);
            else if (pos == 3) moveBy(2 * N - I - 2);
            else if (pos == 4) ds->Last();
        } catch (const std::exception &e) {
            ShowException(e, this);
        }
    }
    LookupDataChanged();
}

void TExDBLookupList::wheelEvent(QWheelEvent *e)
{
    const int dy = e->angleDelta().y();
    const int before = currentRow();
    // Moves the cursor one record past the bottom or above the top of the window without choosing
    // it.
    if (dy != 0) moveBy(dy < 0 ? RecordCount() - RecordIndex() : -RecordIndex() - 1);
    LookupDataChanged();
    // Accepted only when the cursor moved, so at either end the wheel passes on to the parent.
    e->setAccepted(currentRow() != before);
}

void TExDBLookupList::resizeEvent(QResizeEvent *e)
{
    TExLookupControl::resizeEvent(e);
    // A new height changes RowCount, so the window is recomputed.
    LookupDataChanged();
}

void TExDBLookupList::focusInEvent(QFocusEvent *e)
{
    TExLookupControl::focusInEvent(e);
    viewport()->update();
}

void TExDBLookupList::focusOutEvent(QFocusEvent *e)
{
    TExLookupControl::focusOutEvent(e);
    // Losing focus ends a drag and its auto-scrolling.
    stopTracking();
    viewport()->update();
}

void TExDBLookupList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setFont(font());
    const int H = ItemHeight(), R = RowCount(), E = EmptyRows(), W = viewport()->width();
    const QColor base = palette().color(QPalette::Base);
    DataSet *ds = LookupDataSet();
    const int N = RecordCount();
    // One extra row covers the part-row left at the bottom of the viewport. Row i holds window
    // record i - E; rows without a record are filled with the base colour.
    for (int i = 0; i < R + 1; ++i) {
        const int j = i - E;
        const QRect r(0, i * H, W, H);
        QColor bg = base, fg = palette().color(QPalette::Text);
        // With no key chosen, the cursor on the first record and no empty row, row 0 gets the
        // selected flag (and so the focus frame) without the highlight colour.
        bool selected = !keySelected() && i == 0 && E == 0;
        const bool isEmptyRow = i == 0 && E == 1;
        if (!isEmptyRow && (j < 0 || j >= N || !ds)) {
            p.fillRect(r, bg);
            continue;
        }
        auto drawRow = [&]() {
            if (isEmptyRow) {
                // The empty row is highlighted when the value is empty, otherwise drawn in
                // EmptyItemColor.
                if (LookupValue() == EmptyValue()) {
                    bg = palette().color(QPalette::Highlight);
                    fg = palette().color(QPalette::HighlightedText);
                    selected = true;
                } else {
                    bg = EmptyItemColor();
                }
            } else if (LookupValue() != EmptyValue() && KeyField() && KeyField()->Text() == LookupValue()) {
                bg = palette().color(QPalette::Highlight);
                fg = palette().color(QPalette::HighlightedText);
                selected = true;
            }
            p.fillRect(r, bg);
            p.setPen(fg);
            int margin = 0;
            const QImage img = GetItemImage(isEmptyRow, margin);
            // A margin below 1 means text only; otherwise the image is centred in the margin,
            // clipped to it, and the text starts after it.
            if (margin < 1) {
                DrawItemText(p, r, selected, isEmptyRow);
            } else {
                if (!img.isNull()) {
                    p.save();
                    p.setClipRect(QRect(r.left(), r.top(), margin, H));
                    p.drawImage(r.left() + (margin - img.width()) / 2, r.top() + (H - img.height()) / 2, img);
                    p.restore();
                }
                DrawItemText(p, QRect(r.left() + margin, r.top(), W - margin, H), selected, isEmptyRow);
            }
            if (selected && hasFocus()) {
                p.setPen(QPen(fg, 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
        };
        // WithViewRow makes the fields read the record at m_top + j while drawRow runs.
        if (isEmptyRow) drawRow();
        else ds->WithViewRow(m_top + j, drawRow);
    }
}

// Text is centred vertically in the row. Delimited style joins all display fields with the
// delimiter and a space; column style gives each field a clipped column and the last field
// whatever width is left.
void TExDBLookupList::DrawItemText(QPainter &p, const QRect &r, bool, bool isEmpty)
{
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(QStringLiteral("M"));
    const int top = (r.top() + r.bottom() + 1 - fm.height()) / 2;
    const int baseline = top + fm.ascent();
    if (ListStyle() == TLookupListStyle::lsDelimited) {
        QString text;
        if (isEmpty) {
            text = DisplayEmpty();
        } else {
            QStringList parts;
            for (Field *f : m_displayFields) parts << f->DisplayText();
            text = parts.join(QString(FieldsDelimiter()) + QLatin1Char(' '));
        }
        p.drawText(r.left() + 2, baseline, text);
        return;
    }
    int x = r.left();
    const QColor pen = p.pen().color();
    // The separator uses the button face colour, or the shadow colour when the base already is the
    // face colour, so it stays visible.
    const QColor sep = palette().color(QPalette::Base) == BtnFaceColor() ? BtnShadowColor() : BtnFaceColor();
    for (int k = 0; k < m_displayFields.size(); ++k) {
        // Columns that would begin past the right edge are not drawn.
        if (x >= r.right()) break;
        Field *f = m_displayFields[k];
        const bool last = k == m_displayFields.size() - 1;
        // A field 10 characters wide with an "M" of 8 pixels gets 84 pixels.
        const int cw = last ? r.right() + 1 - x : f->DisplayWidth() * w + 4;
        QString text;
        if (isEmpty) text = k == 0 ? DisplayEmpty() : QString();
        else text = f->DisplayText();
        const int tw = fm.horizontalAdvance(text);
        int tx = x + 2;
        const Qt::Alignment a = f->Alignment() & Qt::AlignHorizontal_Mask;
        // Right-aligned text ends 3 pixels before the column edge; left-aligned text starts 2
        // pixels in.
        if (a & Qt::AlignRight) tx = x + cw - tw - 3;
        else if (a & Qt::AlignHCenter) tx = x + (cw - tw) / 2;
        p.save();
        p.setClipRect(QRect(x, r.top(), cw, r.height()));
        p.setPen(pen);
        p.drawText(tx, baseline, text);
        p.restore();
        x += cw;
        if (!last) {
            p.save();
            p.setPen(sep);
            p.drawLine(x, r.top(), x, r.bottom());
            p.restore();
            x += 1;
        }
    }
}
