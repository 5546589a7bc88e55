/*
 * Adds layout saving, event forwarding, multi-row selection, in-place editing and keyboard and
 * mouse navigation to a data-bound QTableView grid. Most key and mouse paths first call
 * HideEditor(true) to write the cell's typed text, then move the data set's cursor inside
 * guarded(), which shows any std::exception as a message instead of letting it escape. The
 * selection is kept as bookmarks in m_selected, and m_selectedRows caches their view rows. That
 * cache is rebuilt by a zero-delay scheduleResolve/resolveSelectionRows pass after resets. Column
 * layout goes either into per-column entries of the grid's own section (m_persistent) or through
 * the fields' display widths and the field layout routines.
 */
#include "controls/dbgrid_p.h"
#include "platform/bounds.h"

// ---- layout

void TExDBGrid::SaveColumnLayout(LayoutStorage &s, const QString &section)
{
    kv::DataSet *ds = DataSet();
    // Non-persistent grids keep no entries of their own: pixel widths become field display widths
    // in characters, which StoreFieldLayout then writes.
    if (!m_persistent) {
        if (!ds) return;
        // Widths the user dragged become the fields' display widths.
        const int cw = std::max(1, QFontMetrics(font()).horizontalAdvance(QStringLiteral("0")));
        for (int i = 0; i < ColumnCount(); ++i) {
            TColumn *c = Columns(i);
            kv::Field *f = c->Field();
            // Pixels become characters after 4 pixels of padding, rounded to nearest, minimum 1.
            // For example, width 84 with cw 8 gives (80 + 4) / 8 = 10. A negative m_width is the
            // unset marker and leaves the field untouched.
            if (f && c->m_width >= 0) f->SetDisplayWidth(std::max(1, (c->m_width - 4 + cw / 2) / cw));
        }
        StoreFieldLayout(ds, s, section);
        return;
    }
    const QString sec = section.isEmpty() ? DefaultSectionOf(this) : section;
    // The section is erased first so that columns no longer in the grid leave no stale keys
    // behind.
    LayoutEraseSection(s, sec);
    for (int i = 0; i < ColumnCount(); ++i) {
        TColumn *c = Columns(i);
        // Key is "<grid name>.<field name>" and value is "position,width", e.g. "2,120". Load
        // reads the value back in the same order.
        LayoutWriteString(s, sec, QStringLiteral("%1.%2").arg(objectName(), c->FieldName),
                          QStringLiteral("%1,%2").arg(QString::number(i), QString::number(c->Width())));
    }
}

void TExDBGrid::LoadColumnLayout(const LayoutStorage &s, const QString &section)
{
    kv::DataSet *ds = DataSet();
    // Unlike saving, loading needs a data set even in persistent mode.
    if (!ds) return;
    if (!m_persistent) {
        LoadFieldLayout(ds, s, section, false);
        // Every column's width is reset to the -1 unset marker before applyColumns rebuilds the
        // columns from the freshly loaded fields.
        for (int i = 0; i < ColumnCount(); ++i) Columns(i)->m_width = -1;
        applyColumns();
        return;
    }
    const QString sec = section.isEmpty() ? DefaultSectionOf(this) : section;
    std::vector<std::pair<TColumn *, int>> stored;
    for (int i = 0; i < ColumnCount(); ++i) {
        TColumn *c = Columns(i);
        // Without a stored entry, or with an unparsable first word, the column keeps its current
        // position.
        int index = i;
        const QString value =
            LayoutReadString(s, sec, QStringLiteral("%1.%2").arg(objectName(), c->FieldName), QString());
        if (!value.isEmpty()) {
            const QStringList w = LayoutWords(value);
            bool ok = false;
            // w.value(0) yields an empty string when the word is missing, so toInt fails and ok
            // stays false.
            const int v = w.value(0).toInt(&ok);
            if (ok) index = v;
            const int width = w.value(1).toInt(&ok);
            // The stored width goes through bounds::ColumnWidth, with the current width as the
            // second argument.
            if (ok) c->m_width = kv::bounds::ColumnWidth(width, c->m_width);
        }
        stored.push_back({c, index});
    }
    std::vector<std::unique_ptr<TColumn>> &v = m_columns;
    // For each target position in turn, the first column stored for it is moved there. Its
    // position is re-read from Index() on each pass because earlier moves shift the others. With
    // duplicate positions only the first column moves; positions no column claims are skipped.
    for (int i = 0; i < int(stored.size()); ++i) {
        for (const auto &e : stored) {
            if (e.second != i) continue;
            const int from = e.first->Index();
            if (from != i && i < int(v.size())) {
                auto owned = std::move(v[size_t(from)]);
                v.erase(v.begin() + from);
                v.insert(v.begin() + i, std::move(owned));
            }
            break;
        }
    }
    // The model must relayout so the view picks up the reordered m_columns.
    m_model->relayout();
}

void TExDBGrid::SaveColumnLayout(TIniFile &ini, const QString &section)
{
    IniLayoutStorage s(ini);
    ini.Update([&] { SaveColumnLayout(s, section); });
}

void TExDBGrid::LoadColumnLayout(TIniFile &ini, const QString &section)
{
    IniLayoutStorage s(ini);
    LoadColumnLayout(s, section);
}

void TExDBGrid::storeLayout(TIniLink &link, bool save)
{
    LayoutStorage *s = link.IniObject();
    // Persistent keys are built from objectName, so a grid without a name neither saves nor loads.
    if (objectName().isEmpty() || !s) return;
    const QString root = link.RootSection();
    QString sec;
    // Persistent grids use root plus their default section. Non-persistent ones use root plus the
    // data set's section when both exist; otherwise sec stays empty and the Save/Load overloads
    // choose their own default.
    if (m_persistent) sec = root + DefaultSectionOf(this);
    else if (!root.isEmpty() && DataSet()) sec = root + DataSetLayoutSection(DataSet(), QString());
    if (save) SaveColumnLayout(*s, sec);
    else LoadColumnLayout(*s, sec);
}

// ---- events

void TExDBGrid::TitleButtonClicked(int col, kv::Field *field)
{
    if (OnTitleBtnClick) OnTitleBtnClick(*this, col, field);
}

void TExDBGrid::TitleButtonEnabled(int col, int, bool &enabled)
{
    // A column index outside the grid forces the button off; otherwise enabled keeps the caller's
    // value unless OnCheckButton changes it.
    if (col < 0 || col >= ColumnCount()) {
        enabled = false;
        return;
    }
    if (OnCheckButton) OnCheckButton(*this, col, Columns(col)->Field(), enabled);
}

void TExDBGrid::EditorTextChanged()
{
    if (OnEditChange) OnEditChange(*this);
}

void TExDBGrid::QueryCellColors(kv::Field *field, QFont &font, QColor &fontColor, QColor &background,
                                bool highlight)
{
    // OnGetCellParams takes precedence and receives the highlight flag itself; OnGetCellProps is
    // only the fallback.
    if (OnGetCellParams) {
        OnGetCellParams(*this, field, font, fontColor, background, highlight);
        return;
    }
    if (!OnGetCellProps) return;
    if (highlight) {
        // Under the highlight the handler cannot change the colours.
        const QColor savedFont = fontColor;
        // The handler gets a throwaway copy of the background, and the font colour is restored
        // afterwards, so only font changes survive under the highlight.
        QColor scratch = background;
        OnGetCellProps(*this, field, font, fontColor, scratch);
        fontColor = savedFont;
    } else {
        OnGetCellProps(*this, field, font, fontColor, background);
    }
}

// ---- selection

bool TExDBGrid::RowSelected(int row) const
{
    kv::DataSet *ds = DataSet();
    if (!m_multiSelect || !ds || !ds->Active() || m_selected.Count() == 0) return false;
    int dataRow = row;
    // While inserting, the new row sits at the current view row but is not yet a data row. It is
    // never selected, and rows below it map one lower: with the insert at view row 3, view row 5
    // is data row 4.
    if (ds->State() == DataSetState::Insert) {
        const int ins = ds->ViewCurrentRow();
        if (row == ins) return false;
        if (row > ins) --dataRow;
    } else if (row == ds->ViewCurrentRow()) {
        return m_selected.CurrentRowSelected();
    }
    // A stale cache still answers now with the old rows, but a resolve is queued; const_cast is
    // needed because RowSelected is const.
    if (m_selectionStale) const_cast<TExDBGrid *>(this)->scheduleResolve();
    return m_selectedRows.contains(dataRow);
}

void TExDBGrid::rowSelectedChanged()
{
    refreshView();
}

void TExDBGrid::scheduleResolve()
{
    m_selectionStale = true;
    // m_resolveQueued merges many requests into a single zero-delay callback on the event loop.
    if (m_resolveQueued) return;
    m_resolveQueued = true;
    QTimer::singleShot(0, this, [this]() {
        m_resolveQueued = false;
        resolveSelectionRows();
    });
}

// The data set tells no row's bookmark without moving to it, so the rows of
// the selected bookmarks are found again by visiting them after the rows
// changed.
void TExDBGrid::resolveSelectionRows()
{
    kv::DataSet *ds = DataSet();
    if (!m_selectionStale) return;
    if (!ds || !ds->Active() || m_selected.Count() == 0) {
        m_selectedRows.clear();
        m_selectionStale = false;
        return;
    }
    // While editing or outside browse mode, moving the cursor would disturb the edit, so it
    // returns with the stale flag still set for a later attempt.
    if (ds->State() != DataSetState::Browse || EditorMode()) return;
    QList<int> rows;
    // m_resolving stops afterReset from queuing another resolve for the resets that visiting the
    // bookmarks causes.
    m_resolving = true;
    try {
        const Bookmark here = ds->GetBookmark();
        {
            DataSet::ControlsLock lock(*ds);
            QList<Bookmark> kept;
            for (const Bookmark &b : m_selected.m_items) {
                // Bookmarks that are no longer valid are dropped from m_selected altogether, not
                // just skipped.
                if (!ds->BookmarkValid(b)) continue;
                ds->GotoBookmark(b);
                // RecNo is 1-based, while cached rows are 0-based view rows.
                rows << ds->RecNo() - 1;
                kept << b;
            }
            m_selected.m_items = kept;
            // The cursor returns to where it started; a null or vanished start bookmark leaves it
            // on the last visited row.
            if (!here.isNull() && ds->BookmarkValid(here)) ds->GotoBookmark(here);
        }
    } catch (const Error &) {
    }
    // After an Error, the rows gathered before the failure become the cache and the stale flag is
    // cleared anyway.
    m_resolving = false;
    m_selectedRows = rows;
    m_selectionStale = false;
    rowSelectedChanged();
}

void TExDBGrid::dropSelection()
{
    // The bookmarks are cleared only when m_clearSelection is set, but any shift-range in progress
    // always ends.
    if (m_clearSelection) m_selected.Clear();
    m_selecting = false;
}

// ---- editing

bool TExDBGrid::canEditGrid() const
{
    kv::DataSet *ds = DataSet();
    return ds && ds->Active() && (m_options & dgEditing) && !m_readOnly && ds->CanModify();
}

bool TExDBGrid::canAppend() const { return canEditGrid(); }

bool TExDBGrid::FieldHasPicture(const kv::Field *f) const
{
    if (!m_showGlyphs || !f) return false;
    if (!kv::isBlobType(f->DataType())) return false;
    // A blob field is drawn as a picture unless the grid is writable and the field is editable
    // through both text handlers.
    return !(!m_readOnly && f->CanModify() && f->OnGetText && f->OnSetText);
}

bool TExDBGrid::canShowEditorAt(int col) const
{
    if (!canEditGrid() || (m_options & dgRowSelect)) return false;
    TColumn *c = Columns(col);
    kv::Field *f = c ? c->Field() : nullptr;
    if (!c || !f || c->ReadOnly || !f->CanModify() || !c->Showing()) return false;
    // Fixed columns and picture fields never get an in-place editor.
    if (col < m_fixedCols) return false;
    return !FieldHasPicture(f);
}

bool TExDBGrid::EditorMode() const
{
    return m_delegate->editor && state() == QAbstractItemView::EditingState;
}

QWidget *TExDBGrid::InplaceEditor() const { return EditorMode() ? m_delegate->editor.data() : nullptr; }

bool TExDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Qt's own edit triggers are refused; only ShowEditor opens an editor, by raising
    // m_openingEditor around its call.
    if (!m_openingEditor) return false;
    return QTableView::edit(index, trigger, event);
}

void TExDBGrid::ShowEditor()
{
    if (EditorMode() || !canShowEditorAt(m_selectedCol)) return;
    kv::DataSet *ds = DataSet();
    bool allow = true;
    if (OnShowEditor) OnShowEditor(*this, Columns(m_selectedCol)->Field(), allow);
    if (!allow) return;
    // An empty view first gets an appended row so there is something to edit; if the append fails,
    // its error is shown and no editor opens.
    if (ds->ViewRowCount() == 0 && !guarded([&]() { ds->Append(); })) return;
    const QModelIndex idx = m_model->index(ds->ViewCurrentRow(), m_selectedCol);
    if (!idx.isValid()) return;
    m_openingEditor = true;
    QTableView::edit(idx);
    m_openingEditor = false;
    m_editorModified = false;
    if (QWidget *w = InplaceEditor()) w->setFocus(Qt::OtherFocusReason);
}

bool TExDBGrid::HideEditor(bool commit)
{
    QWidget *w = InplaceEditor();
    if (!w) {
        m_editorModified = false;
        return true;
    }
    // Only text actually typed (m_editorModified) is written back; an untouched editor just
    // closes.
    if (commit && m_editorModified) {
        const QModelIndex idx = m_delegate->editIndex;
        m_delegate->setModelData(w, m_model, idx);
        // A refused value keeps the editor open with focus and returns false. Callers then stop
        // before moving the cursor, so the typed text is not lost.
        if (!m_model->error().isEmpty()) {
            const QString msg = m_model->error();
            ShowError(msg, this);
            if (QWidget *e = InplaceEditor()) e->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    m_editorModified = false;
    if (QWidget *e = InplaceEditor()) {
        // Focus is checked before closing, so the grid takes focus back only when the editor or
        // one of its children held it.
        const bool hadFocus = e->hasFocus() || e->isAncestorOf(QApplication::focusWidget());
        closeEditor(e, QAbstractItemDelegate::NoHint);
        if (hadFocus) setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// A post that does not come from the grid (a button that takes no focus,
// the window's commands) first takes the text still typed in the cell of the
// row being posted, as leaving the cell would: it is never posted without
// it, and text the field refuses stops the post with the field's message.
void TExDBGrid::writePendingEdit()
{
    QWidget *w = InplaceEditor();
    // Text typed into a cell of a row other than the current one is left alone.
    if (!w || !m_editorModified || m_delegate->editIndex.row() != m_model->currentRow()) return;
    m_delegate->setModelData(w, m_model, m_delegate->editIndex);
    if (!m_model->error().isEmpty()) throw kv::Error(m_model->error());
    m_editorModified = false;
}

void TExDBGrid::editorChanged()
{
    kv::DataSet *ds = DataSet();
    if (!ds || !EditorMode()) return;
    m_editorModified = true;
    // The first change in a browsing data set puts it into Edit. If that fails, the error is shown
    // and the editor closes without writing.
    if (ds->State() == DataSetState::Browse) {
        if (!guarded([&]() { ds->Edit(); })) {
            HideEditor(false);
            return;
        }
    }
    EditorTextChanged();
    // The indicator column is repainted so it can show the row's new state.
    m_indicator->viewport()->update();
}

void TExDBGrid::editButtonClicked()
{
    if (OnEditButtonClick) OnEditButtonClick(*this);
}

bool TExDBGrid::guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        ShowException(e, this);
        return false;
    }
}

// ---- moves

int TExDBGrid::visibleRowCount() const
{
    // Row 0's height is used when positive, otherwise RowsHeight, at least 1. A 200-pixel viewport
    // with 18-pixel rows gives 11.
    const int h = std::max(1, rowHeight(0) > 0 ? rowHeight(0) : RowsHeight());
    return std::max(1, viewport()->height() / h);
}

int TExDBGrid::firstScrollableColumn() const
{
    for (int i = m_fixedCols; i < ColumnCount(); ++i)
        if (Columns(i)->Showing()) return i;
    // -1 means no column past the fixed ones is showing.
    return -1;
}

void TExDBGrid::moveWithSelection(int distance, bool shift)
{
    kv::DataSet *ds = DataSet();
    bool add = false;
    if (m_multiSelect && ds && ds->Active()) {
        if (!shift) {
            dropSelection();
        } else if (m_selecting) {
            // Shift with a range in progress: add is false only when CompareBookmarks(current,
            // anchor) equals -distance, e.g. 1 when moving by -1. Then the row being left is
            // deselected and the row reached is not added, so the range shrinks.
            const Bookmark anchor = Bookmark::fromString(m_anchor);
            add = ds->CompareBookmarks(ds->GetBookmark(), anchor) != -distance;
            if (!add) m_selected.SetCurrentRowSelected(false);
        } else {
            // The first shift move stores the anchor as text and selects the row it starts from.
            m_anchor = ds->GetBookmark().toString();
            m_selected.SetCurrentRowSelected(true);
            m_selecting = true;
            add = true;
        }
    }
    if (distance != 0) ds->MoveBy(distance);
    if (add) m_selected.SetCurrentRowSelected(true);
}

void TExDBGrid::nextRow(bool shift)
{
    kv::DataSet *ds = DataSet();
    // An untouched inserted row is cancelled by Down unless it is the last view row; then Down
    // does nothing, so no second blank row is appended.
    if (ds->State() == DataSetState::Insert && !ds->Modified()) {
        if (ds->ViewCurrentRow() >= ds->ViewRowCount() - 1) return;
        ds->Cancel();
        return;
    }
    moveWithSelection(1, shift);
    // Moving past the last row appends a new one when the grid may edit.
    if (ds->Eof() && canAppend()) ds->Append();
}

void TExDBGrid::priorRow(bool shift)
{
    kv::DataSet *ds = DataSet();
    // Up on an untouched inserted row at the end cancels it instead of moving.
    if (ds->State() == DataSetState::Insert && !ds->Modified() && ds->ViewCurrentRow() >= ds->ViewRowCount() - 1) {
        ds->Cancel();
        return;
    }
    moveWithSelection(-1, shift);
}

void TExDBGrid::moveToViewRow(int viewRow)
{
    kv::DataSet *ds = DataSet();
    if (!ds || !ds->Active()) return;
    const bool inserting = ds->State() == DataSetState::Insert;
    int dataRow = viewRow;
    if (inserting) {
        const int ins = ds->ViewCurrentRow();
        if (viewRow == ins) return;
        if (viewRow > ins) --dataRow;
    } else if (viewRow == ds->ViewCurrentRow()) {
        return;
    }
    // The record counts before and after CheckBrowseMode show whether that post added a row or
    // dropped one from the view.
    const int before = ds->RecordCount();
    const int editedRow = inserting ? -1 : ds->RecNo() - 1;
    ds->CheckBrowseMode();
    const int after = ds->RecordCount();
    if (inserting && after == before + 1) {
        // The posted row landed somewhere; rows at or after it moved down.
        if (ds->RecNo() - 1 <= dataRow) ++dataRow;
    } else if (!inserting && after == before - 1 && editedRow >= 0 && editedRow < dataRow) {
        --dataRow;   // the edited row left the filter
    }
    // SetRecNo is 1-based and clamped to the rows left; with no rows, after is 0 and the target
    // becomes 1.
    ds->SetRecNo(std::clamp(dataRow + 1, 1, std::max(1, after)));
}

void TExDBGrid::tab(bool forward)
{
    const int n = ColumnCount();
    if (n == 0) return;
    int col = m_selectedCol;
    const int original = col;
    // The 2n + 2 bound stops the loop when no column is showing; a wrap past either end moves to
    // the next or prior row.
    for (int guard = 0; guard < 2 * n + 2; ++guard) {
        col += forward ? 1 : -1;
        if (col >= n) {
            nextRow(false);
            col = 0;
        } else if (col < 0) {
            priorRow(false);
            col = n - 1;
        }
        // Coming back to the starting column stops the search; in a one-column grid each Tab
        // therefore just moves one row.
        if (col == original) return;
        if (col >= m_fixedCols && Columns(col)->Showing()) {
            m_selectedCol = col;
            syncCurrent();
            return;
        }
    }
}

void TExDBGrid::escape()
{
    kv::DataSet *ds = DataSet();
    // With typed text only the editor is dropped, and a data set still in Edit with nothing
    // modified is also cancelled. Otherwise any editing state is cancelled.
    if (EditorMode() && m_editorModified) {
        HideEditor(false);
        if (ds->State() == DataSetState::Edit && !ds->Modified()) ds->Cancel();
    } else {
        HideEditor(false);
        if (isEditingState(ds->State())) ds->Cancel();
    }
}

void TExDBGrid::deleteRecords()
{
    kv::DataSet *ds = DataSet();
    // With selected bookmarks all of them are deleted; with none, only the current record is
    // deleted. The confirmation text follows that count.
    const int n = m_selected.Count();
    bool yes = true;
    if (m_options & dgConfirmDelete)
        yes = ShowConfirmation(n <= 1 ? QStringLiteral("Удалить запись?") : QStringLiteral("Удалить все выбранные записи?"),
                               MsgButtons::YesNo, this) == ModalResult::Yes;
    if (!yes) return;
    HideEditor(false);
    if (n > 0) m_selected.Delete();
    else ds->Delete();
    m_selecting = false;
}

bool TExDBGrid::handleKey(int key, Qt::KeyboardModifiers mods)
{
    // A character without a key code (an input method's) is no key the
    // handler could have taken.
    if (OnKeyDown && key != 0) {
        // A handler that sets the key to 0 consumes it.
        OnKeyDown(*this, key, mods);
        if (key == 0) return true;
    }
    kv::DataSet *ds = DataSet();
    if (!ds || !ds->Active()) return false;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
    const int n = ColumnCount();

    // Ctrl keys are handled first; those the switch below leaves with break fall through to the
    // plain-key handling.
    if (ctrl) {
        switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Up:
        case Qt::Key_Down:
            dropSelection();
            if (!HideEditor(true)) return true;
            guarded([&]() {
                // top is the first visible row, or 0 when rowAt finds none; Ctrl+PageDown goes to
                // the last visible row, clamped to the last row.
                const int top = rowAt(0) < 0 ? 0 : rowAt(0);
                if (key == Qt::Key_Home) ds->First();
                else if (key == Qt::Key_End) ds->Last();
                else if (key == Qt::Key_Up) priorRow(false);
                else if (key == Qt::Key_Down) nextRow(false);
                else if (key == Qt::Key_PageUp) moveToViewRow(top);
                else moveToViewRow(std::min(ds->ViewRowCount() - 1, top + visibleRowCount() - 1));
            });
            return true;
        case Qt::Key_Left:
            // Without fixed columns, Ctrl+Left behaves like plain Left.
            if (m_fixedCols >= 1) {
                if (int f = firstScrollableColumn(); f >= 0) SetSelectedIndex(f);
                return true;
            }
            break;
        case Qt::Key_Delete:
            // On a read-only or empty grid Ctrl+Delete is returned unhandled so the window can
            // take it.
            if (!m_readOnly && ds->CanModify() && !ds->IsEmpty()) {
                guarded([&]() { deleteRecords(); });
                return true;
            }
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ctrl+Enter in an ellipsis column acts as its button.
            if (EditorMode() && Columns(m_selectedCol)->ButtonStyle == TColumnButtonStyle::cbsEllipsis) {
                editButtonClicked();
                return true;
            }
            break;
        default:
            break;
        }
    }

    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!HideEditor(true)) return true;
        guarded([&]() {
            if (key == Qt::Key_Up) priorRow(shift);
            else nextRow(shift);
        });
        // With dgAlwaysShowEditor the editor reopens on the row reached.
        if ((m_options & dgAlwaysShowEditor) && !EditorMode()) ShowEditor();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        dropSelection();
        if (!HideEditor(true)) return true;
        guarded([&]() { ds->MoveBy(key == Qt::Key_PageUp ? -visibleRowCount() : visibleRowCount()); });
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // In the editor, Home and End stay with the editor's text.
        if (EditorMode()) return false;
        if (n <= 1 || (m_options & dgRowSelect)) dropSelection();
        int col = -1;
        if (key == Qt::Key_Home) {
            // Home with fixed columns targets the first scrollable column; a result of -1 means no
            // move.
            col = m_fixedCols >= 1 ? firstScrollableColumn() : 0;
            while (col >= 0 && col < n && !Columns(col)->Showing()) ++col;
        } else {
            col = n - 1;
            while (col >= 0 && !Columns(col)->Showing()) --col;
        }
        if (col >= 0 && col < n) SetSelectedIndex(col);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (EditorMode()) return false;
        if (m_options & dgRowSelect) {
            dropSelection();
            return true;
        }
        const int step = key == Qt::Key_Left ? -1 : 1;
        const int first = m_fixedCols >= 1 ? firstScrollableColumn() : 0;
        int col = m_selectedCol + step;
        while (col >= 0 && col < n && !Columns(col)->Showing()) col += step;
        // Left and Right never step into fixed columns and stay put at either edge.
        if (col >= std::max(0, first) && col < n) SetSelectedIndex(col);
        return true;
    }
    case Qt::Key_Escape:
        // Nothing typed or being edited: the key is the dialog's Cancel.
        if (!(EditorMode() && m_editorModified) && !(ds && isEditingState(ds->State()))) return false;
        dropSelection();
        guarded([&]() { escape(); });
        return true;
    case Qt::Key_Insert:
        // Ctrl+Insert and Shift+Insert are left unhandled.
        if (!canAppend() || ctrl || shift) return false;
        dropSelection();
        if (!HideEditor(true)) return true;
        guarded([&]() { ds->Insert(); });
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Unhandled Tab goes on to keyPressEvent, which passes it to the focus chain.
        if (!(m_options & dgTabs) || (mods & Qt::AltModifier)) return false;
        if (!HideEditor(true)) return true;
        guarded([&]() { tab(key == Qt::Key_Tab && !shift); });
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (EditorMode()) {
            if (!HideEditor(true)) return true;
            if (m_options & dgAlwaysShowEditor) ShowEditor();
        } else {
            // A grid that edits nothing leaves Enter to its window: the
            // dialog's default button chooses the current row.
            if (!canEditGrid() || (m_options & dgRowSelect)) return false;
            ShowEditor();
        }
        return true;
    case Qt::Key_F2:
        // F2 is consumed even when no editor can open.
        if (!EditorMode()) ShowEditor();
        return true;
    default:
        return false;
    }
}

void TExDBGrid::handleChar(QChar c)
{
    if (OnKeyPress) {
        OnKeyPress(*this, c);
        // A handler that nulls the character consumes it.
        if (c.isNull()) return;
    }
    if (!c.isPrint() || EditorMode() || !canShowEditorAt(m_selectedCol)) return;
    ShowEditor();
    if (QWidget *w = InplaceEditor()) {
        // The typed character replaces the editor's text and marks it modified, so typing on a
        // cell starts editing with that character.
        TExDBGridDelegate::setTextOf(w, QString(c));
        editorChanged();
    }
}

void TExDBGrid::keyPressEvent(QKeyEvent *e)
{
    if (handleKey(e->key(), e->modifiers())) {
        e->accept();
        return;
    }
    const QString t = e->text();
    // Single printable characters without Ctrl or Alt go to handleChar.
    if (t.size() == 1 && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        handleChar(t[0]);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        // QTableView's own key handling is skipped here.
        QAbstractScrollArea::keyPressEvent(e);   // focus chain
        return;
    }
    e->ignore();
}

void TExDBGrid::mousePressEvent(QMouseEvent *e)
{
    setFocus(Qt::MouseFocusReason);
    if (!LinkActive()) return;
    const QModelIndex idx = indexAt(e->position().toPoint());
    kv::DataSet *ds = DataSet();
    // A click outside every cell only writes the editor's text.
    if (!idx.isValid()) {
        HideEditor(true);
        return;
    }
    const int row = idx.row(), col = idx.column();
    if (col < m_fixedCols) {
        fixedPress(row, e);
        return;
    }
    const bool onCurrent = row == ds->ViewCurrentRow() && col == m_selectedCol;
    // A plain left click on the current cell opens the editor; in multi-select grids it goes on to
    // the selection handling instead.
    if (onCurrent && e->button() == Qt::LeftButton && !EditorMode() && !(e->modifiers() & Qt::ControlModifier)) {
        if (!m_multiSelect) {
            ShowEditor();
            return;
        }
    }
    // If writing the editor's text fails, the click does nothing more and the cursor stays on its
    // row.
    if (!HideEditor(true)) return;
    if (!guarded([&]() { moveToViewRow(row); })) return;
    m_selectedCol = col;
    syncCurrent();
    if (e->button() == Qt::LeftButton && m_multiSelect) {
        m_selecting = false;
        // Ctrl+click toggles the row. A plain click clears the selection, and selects the clicked
        // row only when m_clearSelection is set.
        if (e->modifiers() & Qt::ControlModifier) {
            m_selected.SetCurrentRowSelected(!m_selected.CurrentRowSelected());
        } else {
            m_selected.Clear();
            if (m_clearSelection) m_selected.SetCurrentRowSelected(true);
        }
    }
}

// Empty overrides keep the base view from starting drag selection or its own editing on move and
// release.
void TExDBGrid::mouseMoveEvent(QMouseEvent *) {}
void TExDBGrid::mouseReleaseEvent(QMouseEvent *) {}

void TExDBGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(*this);
}

void TExDBGrid::wheelEvent(QWheelEvent *e)
{
    kv::DataSet *ds = DataSet();
    const int dy = e->angleDelta().y();
    if (!ds || !ds->Active() || dy == 0) {
        e->ignore();
        return;
    }
    if (!HideEditor(true)) return;
    // Each wheel event moves one record whatever its size; turning down (negative dy) goes to the
    // next record.
    guarded([&]() { ds->MoveBy(dy < 0 ? 1 : -1); });
    e->accept();
}

void TExDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // A vertical scroll ends any header tracking in progress.
    if (dy != 0) m_header->endTracking();
    if (OnTopLeftChanged) OnTopLeftChanged(*this);
}

void TExDBGrid::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    // The frozen overlay is kept in step with the view's size and geometry.
    if (m_frozen && m_frozen->isVisible()) updateFrozen();
}

void TExDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (m_frozen && m_frozen->isVisible()) updateFrozen();
}

void TExDBGrid::currentChanged(const QModelIndex &, const QModelIndex &)
{
    refreshView();
}

void TExDBGrid::syncCurrent()
{
    kv::DataSet *ds = DataSet();
    const int row = ds && ds->Active() ? ds->ViewCurrentRow() : -1;
    // The selected column is clamped after columns shrink, e.g. to 3 when only 4 remain.
    if (m_selectedCol >= ColumnCount()) m_selectedCol = std::max(0, ColumnCount() - 1);
    if (row < 0 || ColumnCount() == 0) {
        // NoUpdate moves only the current index; rows selected in m_selected are untouched.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        const QModelIndex idx = m_model->index(row, m_selectedCol);
        if (idx != currentIndex()) selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        scrollTo(idx);
    }
    refreshView();
}

void TExDBGrid::afterReset()
{
    // The modified flag survives a reset only while the editor is still open.
    m_editorModified = m_editorModified && EditorMode();
    // Resets caused by resolveSelectionRows itself queue nothing, which prevents an endless
    // resolve loop.
    if (!m_resolving && m_selected.Count() > 0) scheduleResolve();
    applyColumns();
    // A selected column that is fixed or hidden moves to the first scrollable one.
    if (m_selectedCol < m_fixedCols || (Columns(m_selectedCol) && !Columns(m_selectedCol)->Showing())) {
        const int first = firstScrollableColumn();
        if (first >= 0) m_selectedCol = first;
    }
    syncCurrent();
}

void TExDBGrid::onExit()
{
    // m_inExit stops a nested call made during this exit work from running it a second time.
    if (m_inExit) return;
    kv::DataSet *ds = DataSet();
    if (!ds || !ds->Active()) return;
    m_inExit = true;
    const bool written = HideEditor(true);
    // With dgCancelOnExit, an untouched inserted row is cancelled when the grid is left.
    if (written && (m_options & dgCancelOnExit) && ds->State() == DataSetState::Insert && !ds->Modified())
        guarded([&]() { ds->Cancel(); });
    // OnExit runs only when the editor's text was written or there was none.
    if (written && OnExit) guarded([&]() { OnExit(*this); });
    m_inExit = false;
}

