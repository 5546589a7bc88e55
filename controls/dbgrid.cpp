/*
 * Implements the grid's columns, its list of selected rows, and the grid widget's setup, columns,
 * fixed-column overlay and properties. The grid views its data set through a model. Columns are
 * either persistent, added with AddColumn, or default ones that Columns() rebuilds on demand to
 * match the model's fields. Selected rows are held as bookmarks in TBookmarkList, with their
 * 0-based rows kept alongside in the grid's m_selectedRows. Column widths reach the view through
 * applyColumns, which then calls updateFrozen. There, a second table view over the same model and
 * delegate is laid over the left edge, and its vertical scroll follows the main view.
 */
#include "controls/dbgrid_p.h"

#include "platform/db/table.h"
#include "platform/db/tablebatch.h"

// ======================================================================= TColumn

Field *TColumn::Field() const
{
    DataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    // The field is looked up by name on every call, so it is null while the grid has no data set
    // or the name matches no field.
    return ds && !FieldName.isEmpty() ? ds->FindField(FieldName) : nullptr;
}

QString TColumn::Caption() const
{
    // A title wins, then the field's display label, then the bare field name when no field is
    // found.
    if (!Title.isEmpty()) return Title;
    if (kv::Field *f = Field()) return f->DisplayLabel();
    return FieldName;
}

int TColumn::Index() const
{
    // Matches by object identity, so -1 means the column is detached or no longer owned by the
    // grid.
    if (!m_grid) return -1;
    for (size_t i = 0; i < m_grid->m_columns.size(); ++i)
        if (m_grid->m_columns[i].get() == this) return int(i);
    return -1;
}

void TColumn::SetIndex(int index)
{
    if (!m_grid) return;
    const int from = Index();
    auto &v = m_grid->m_columns;
    // The target is clamped into range before the no-op check, so asking for 99 with four columns
    // moves to position 3.
    index = std::clamp(index, 0, int(v.size()) - 1);
    if (from < 0 || from == index) return;
    if (!m_grid->m_persistent) {
        // Default columns follow the data set's field order.
        kv::Field *f = Field();
        // Moves the field to the target column's field index; the default columns then follow on
        // the next Columns() rebuild.
        kv::Field *target = v[size_t(index)]->Field();
        if (f && target) f->SetIndex(target->Index());
        return;
    }
    // Moves the owning pointer, e.g. from 0 to 2 in [A,B,C,D]: the erase gives [B,C,D] and the
    // insert gives [B,C,A,D].
    auto owned = std::move(v[size_t(from)]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + index, std::move(owned));
    m_grid->m_model->relayout();
}

int TColumn::Width() const
{
    // A negative stored width means no explicit width: the field's display width decides, or 64
    // for a column with no grid.
    if (m_width >= 0) return m_width;
    return m_grid ? m_grid->defaultColumnWidth(Field()) : 64;
}

void TColumn::SetWidth(int w)
{
    // Negative widths become 0, which Showing() treats as hidden.
    m_width = std::max(0, w);
    if (m_grid) m_grid->applyColumns();
}

void TColumn::SetVisible(bool v)
{
    if (m_visible == v) return;
    m_visible = v;
    if (m_grid) m_grid->applyColumns();
}

// A zero-width column counts as not showing, so applyColumns hides it even when Visible is true.
bool TColumn::Showing() const { return m_visible && Width() > 0; }

// ================================================================= TBookmarkList

bool TBookmarkList::CurrentRowSelected() const
{
    DataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    // A closed data set or a null bookmark means no selection.
    if (!ds || !ds->Active()) return false;
    const Bookmark b = ds->GetBookmark();
    return !b.isNull() && m_items.contains(b);
}

void TBookmarkList::SetCurrentRowSelected(bool v)
{
    DataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    const Bookmark b = ds->GetBookmark();
    if (b.isNull()) return;
    // The bookmark and its 0-based row go in and out together; RecNo 3 is row 2.
    const int row = ds->RecNo() - 1;
    if (v && !m_items.contains(b)) {
        m_items << b;
        m_grid->m_selectedRows << row;
    } else if (!v && m_items.contains(b)) {
        m_items.removeAll(b);
        m_grid->m_selectedRows.removeAll(row);
    } else {
        // Already in the wanted state: nothing changes and no notification is sent.
        return;
    }
    m_grid->rowSelectedChanged();
}

void TBookmarkList::Clear()
{
    // An empty list returns early so no needless repaint notice is sent.
    if (m_items.isEmpty()) return;
    m_items.clear();
    if (m_grid) {
        m_grid->m_selectedRows.clear();
        m_grid->rowSelectedChanged();
    }
}

bool TBookmarkList::Refresh()
{
    DataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    // Keeps only bookmarks the data set still accepts; with no data set every bookmark is dropped.
    const int before = m_items.size();
    QList<Bookmark> kept;
    for (const Bookmark &b : m_items)
        if (ds && ds->BookmarkValid(b)) kept << b;
    m_items = kept;
    if (m_items.size() != before && m_grid) {
        // The rows in m_selectedRows cannot be recomputed here, so they are marked stale for later
        // resolving.
        m_grid->m_selectionStale = true;
        m_grid->rowSelectedChanged();
    }
    // True only when the count changed, e.g. five selected, two deleted elsewhere, three kept.
    return m_items.size() != before;
}

void TBookmarkList::Delete()
{
    DataSet *ds = m_grid ? m_grid->DataSet() : nullptr;
    if (!ds || !ds->Active() || m_items.isEmpty()) return;
    {
        DataSet::ControlsLock lock(*ds);
        auto deleteAll = [&] {
            // Goes from last to first so removeAt(i) never shifts entries not yet visited; each
            // bookmark is removed even when its record is already gone, so the list ends empty.
            for (int i = int(m_items.size()) - 1; i >= 0; --i) {
                const Bookmark b = m_items[i];
                if (ds->BookmarkValid(b)) {
                    ds->GotoBookmark(b);
                    ds->Delete();
                }
                m_items.removeAt(i);
            }
        };
        // Rows of a table file leave it in one write.
        auto *table = dynamic_cast<kv::Table *>(ds);
        // For a table without cached updates, the whole loop runs inside UpdateTables for its file
        // path.
        if (table && !table->CachedUpdates()) kv::UpdateTables({table->FullPath()}, deleteAll);
        else deleteAll();
    }
    m_grid->m_selectedRows.clear();
    m_grid->rowSelectedChanged();
}

// ===================================================================== TExDBGrid

TExDBGrid::TExDBGrid(QWidget *parent)
    : QTableView(parent), m_model(new TExDBGridModel(this)), m_delegate(new TExDBGridDelegate(this)),
      m_header(new TExDBGridHeader(this)), m_indicator(new TExDBGridIndicator(this)),
      m_iniLink(std::make_unique<TIniLink>())
{
    // The list needs its back pointer before any selection call reaches it.
    m_selected.m_grid = this;
    setHorizontalHeader(m_header);
    setVerticalHeader(m_indicator);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Qt's own item selection and edit triggers are off; selected rows are held in m_selected as
    // bookmarks.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // The fixed-column view copies this scroll bar's value and also scrolls per item, so both
    // views must count in rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(false);

    connect(m_model, &DataSetModel::currentRowChanged, this, [this](int) { syncCurrent(); });
    // The model calls back into the grid to write the editor's pending text into the field.
    m_model->OnUpdateData = [this] { writePendingEdit(); };
    connect(m_model, &DataSetModel::editingChanged, this, [this](bool editing) {
        // The row the editor's text was typed into was given up by another
        // hand than the editor's (a close that dropped it): the text goes
        // with it, never into the next row.
        if (!editing && m_editorModified && EditorMode()) HideEditor(false);
        // Any change to the edit state re-resolves the selected rows, unless a resolve is already
        // running.
        if (!m_resolving && m_selected.Count() > 0) scheduleResolve();
        refreshView();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this]() { afterReset(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this]() {
        refreshView();
    });
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // A user resize is kept as the column's width, except while applyColumns sets widths
        // itself (m_applying) or during resolving.
        if (m_resolving || logical < 0 || logical >= int(m_columns.size())) return;
        if (m_applying) return;
        m_columns[size_t(logical)]->m_width = size;
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this](int logical, int, int newVisual) {
        // Signals are blocked and m_applying is set, so the header's own moveSection calls neither
        // recurse here nor store widths.
        if (m_applying) return;
        // The grid keeps its own column order: put the header back and move the column.
        m_applying = true;
        m_header->blockSignals(true);
        // Moves each logical section i back to visual position i, restoring the identity order.
        for (int i = 0; i < m_header->count(); ++i) m_header->moveSection(m_header->visualIndex(i), i);
        m_header->blockSignals(false);
        m_applying = false;
        TColumn *c = Columns(logical);
        // Deferred and looked up again by field name, because default columns may be rebuilt, and
        // the TColumn pointer with them, before the move runs.
        if (c) QTimer::singleShot(0, this, [this, name = c->FieldName, newVisual]() {
                if (TColumn *cc = ColumnByField(name)) cc->SetIndex(newVisual);
            });
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Popups of the editor (a pick list) are other windows but still the grid's.
        auto inside = [this](QWidget *w) {
            // Walks the parent chain, so popups parented under the grid count as inside; a null
            // widget is outside.
            for (QWidget *p = w; p; p = p->parentWidget())
                if (p == this) return true;
            return false;
        };
        // A box that opens over the grid's window is not the user leaving the
        // grid: the text in its cell waits for the answer, said once.
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *to = now ? now->window() : nullptr;
        const bool underBox =
            (modal && modal != window() && !modal->isAncestorOf(this)) || (to && to != window() && to->isModal());
        // The grid's own window taking the focus (a click on a part of it that
        // takes none, its navigator among them) is no move to another control:
        // the click's own handler decides what is posted, and says it once.
        const bool ownWindow = now && now->isAncestorOf(this);
        // onExit fires only when focus goes from inside to a real widget outside, not under a
        // modal box and not to the grid's own ancestor window.
        if (inside(old) && now && !inside(now) && !underBox && !ownWindow) onExit();
        // Repaints whenever focus crosses the grid's boundary, in either direction.
        if (inside(old) != inside(now)) viewport()->update();
    });

    // Saving and loading share storeLayout; the flag picks the direction.
    m_iniLink->OnSave = [this](TIniLink &l) { storeLayout(l, true); };
    m_iniLink->OnLoad = [this](TIniLink &l) { storeLayout(l, false); };

    // Row height starts at the font height plus 4 pixels.
    m_indicator->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    m_indicator->setMinimumSectionSize(4);
    applyOptions();
}

TExDBGrid::~TExDBGrid()
{
    // Callbacks are cleared and signals cut before the data set is detached, so no lambda
    // capturing this runs during teardown.
    m_iniLink->OnSave = nullptr;
    m_iniLink->OnLoad = nullptr;
    m_iniLink->SetStore(nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(m_model, nullptr, this, nullptr);
    m_model->OnUpdateData = nullptr;
    m_model->SetDataSet(nullptr);
}

void TExDBGrid::refreshView()
{
    // The fixed-column view draws the same model separately, so it and its indicator need their
    // own repaint.
    viewport()->update();
    m_indicator->viewport()->update();
    if (m_frozen) {
        m_frozen->viewport()->update();
        m_frozen->verticalHeader()->viewport()->update();
    }
}

void TExDBGrid::SetDataSource(DataSource *src) { m_model->SetDataSource(src); }
void TExDBGrid::SetDataSet(kv::DataSet *ds) { m_model->SetDataSet(ds); }
DataSet *TExDBGrid::DataSet() const { return m_model->GetDataSet(); }
bool TExDBGrid::LinkActive() const { return DataSet() && DataSet()->Active(); }

// ---- columns

TColumn *TExDBGrid::AddColumn(const QString &fieldName, const QString &title, int width)
{
    // The first persistent column discards the default columns; from then on only added columns
    // show.
    if (!m_persistent) {
        m_columns.clear();
        m_persistent = true;
    }
    auto c = std::make_unique<TColumn>();
    c->m_grid = this;
    c->FieldName = fieldName;
    c->Title = title;
    c->m_width = width;
    TColumn *r = c.get();
    m_columns.push_back(std::move(c));
    m_model->relayout();
    // The column stays owned by the grid; ClearColumns destroys it.
    return r;
}

void TExDBGrid::ClearColumns()
{
    m_persistent = false;
    // Destroys every persistent column; default columns are rebuilt lazily by Columns().
    m_columns.clear();
    m_model->relayout();
}

// The count comes from the model, not from m_columns.
int TExDBGrid::ColumnCount() const { return m_model->columnCount(); }

TColumn *TExDBGrid::Columns(int i) const
{
    // Default columns are checked against the model's fields by name on each call and rebuilt when
    // they differ; pointers handed out earlier are then destroyed.
    if (!m_persistent) {
        // Default columns mirror the visible fields.
        auto *self = const_cast<TExDBGrid *>(this);
        const int n = m_model->columnCount();
        bool same = int(m_columns.size()) == n;
        for (int k = 0; same && k < n; ++k) {
            kv::Field *f = m_model->fieldAt(k);
            same = f && m_columns[size_t(k)]->FieldName == f->FieldName();
        }
        if (!same) {
            std::vector<std::unique_ptr<TColumn>> old = std::move(self->m_columns);
            self->m_columns.clear();
            for (int k = 0; k < n; ++k) {
                auto c = std::make_unique<TColumn>();
                c->m_grid = self;
                c->FieldName = m_model->fieldAt(k)->FieldName();
                for (const auto &o : old)
                    if (o->FieldName == c->FieldName) c->m_width = o->m_width;
                self->m_columns.push_back(std::move(c));
            }
        }
    }
    return i >= 0 && i < int(m_columns.size()) ? m_columns[size_t(i)].get() : nullptr;
}

TColumn *TExDBGrid::ColumnByField(const QString &fieldName) const
{
    for (int i = 0; i < ColumnCount(); ++i)
        if (TColumn *c = Columns(i); c && sameText(c->FieldName, fieldName)) return c;
    return nullptr;
}

void TExDBGrid::SetSelectedIndex(int col)
{
    if (col < 0 || col >= ColumnCount()) return;
    if (col == m_selectedCol) return;
    // If the field refuses the editor's text, the current column stays where it is.
    if (!HideEditor(true)) return;
    m_selectedCol = col;
    syncCurrent();
}

Field *TExDBGrid::SelectedField() const
{
    TColumn *c = Columns(m_selectedCol);
    return c ? c->Field() : nullptr;
}

int TExDBGrid::defaultColumnWidth(const kv::Field *f) const
{
    const QFontMetrics fm(font());
    const int chars = f ? f->DisplayWidth() : 10;
    // The larger of the "0" advance times the display width plus 4 and the label plus 6, capped at
    // 400. With "0" at 7 px, width 20 and a 60 px label this is max(144, 66) = 144; width 100
    // gives 704, capped to 400.
    const int text = std::max(fm.horizontalAdvance(QStringLiteral("0")) * chars + 4,
                              f ? fm.horizontalAdvance(f->DisplayLabel()) + 6 : 0);
    return std::min(text, 400);
}

void TExDBGrid::applyColumns()
{
    // Keeps the sectionResized handler from storing these widths as user resizes.
    m_applying = true;
    for (int i = 0; i < ColumnCount(); ++i) {
        TColumn *c = Columns(i);
        const bool show = c->Showing();
        setColumnHidden(i, !show);
        if (show && columnWidth(i) != c->Width()) setColumnWidth(i, c->Width());
    }
    m_applying = false;
    // The overlay copies the main view's hidden flags and widths, so it is refreshed after them.
    updateFrozen();
}

int TExDBGrid::frozenWidth() const
{
    // E.g. a 12 px indicator and two fixed columns of 80 and 100 give 192.
    int w = (m_options & dgIndicator) ? m_indicator->width() : 0;
    for (int i = 0; i < std::min(m_fixedCols, ColumnCount()); ++i)
        if (!isColumnHidden(i)) w += columnWidth(i);
    return w;
}

void TExDBGrid::updateFrozen()
{
    // With no fixed columns or no columns, the overlay is only hidden, never destroyed.
    if (m_fixedCols <= 0 || ColumnCount() == 0) {
        if (m_frozen) m_frozen->hide();
        return;
    }
    // Created once; it shares the model and delegate so its cells look the same, takes no focus,
    // and gets its mouse input routed through eventFilter.
    if (!m_frozen) {
        m_frozen = new QTableView(this);
        m_frozen->setObjectName(QStringLiteral("FixedColumns"));
        m_frozen->setHorizontalHeader(new TExDBGridHeader(this));
        m_frozen->setVerticalHeader(new TExDBGridIndicator(this));
        m_frozen->setModel(m_model);
        m_frozen->setItemDelegate(m_delegate);
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setSelectionMode(QAbstractItemView::NoSelection);
        m_frozen->setShowGrid(false);
        m_frozen->setWordWrap(false);
        m_frozen->setCornerButtonEnabled(false);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->viewport()->installEventFilter(this);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
    }
    m_frozen->horizontalHeader()->setVisible(m_options & dgTitles);
    m_frozen->verticalHeader()->setVisible(m_options & dgIndicator);
    m_frozen->verticalHeader()->setDefaultSectionSize(RowsHeight());
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    for (int i = 0; i < ColumnCount(); ++i) {
        // Only the first m_fixedCols non-hidden columns show in the overlay, at the main view's
        // widths.
        const bool show = i < m_fixedCols && !isColumnHidden(i);
        m_frozen->setColumnHidden(i, !show);
        if (show) m_frozen->setColumnWidth(i, columnWidth(i));
    }
    // Sized to cover the title row too, so the fixed titles stay in place while scrolling
    // sideways.
    m_frozen->setGeometry(frameWidth(), frameWidth(), frozenWidth(),
                          viewport()->height() + ((m_options & dgTitles) ? horizontalHeader()->height() : 0));
    // The connection only passes on later changes, so the current position is copied once here.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
    m_frozen->raise();
}

void TExDBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (!m_frozen || !m_frozen->isVisible() || !index.isValid() || index.column() < m_fixedCols) return;
    // Keep the cell clear of the fixed columns laid over the left edge.
    const int covered = frozenWidth() - ((m_options & dgIndicator) ? m_indicator->width() : 0);
    const QRect r = visualRect(index);
    if (r.left() < covered)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (covered - r.left()));
}

bool TExDBGrid::eventFilter(QObject *o, QEvent *e)
{
    // Every press, double click and wheel turn on the overlay is consumed, so it never moves its
    // own current cell.
    if (m_frozen && o == m_frozen->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(e);
            fixedPress(m_frozen->rowAt(me->position().toPoint().y()), me);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (OnDblClick) OnDblClick(*this);
            return true;
        case QEvent::Wheel:
            wheelEvent(static_cast<QWheelEvent *>(e));
            return true;
        default:
            break;
        }
    }
    return QTableView::eventFilter(o, e);
}

// A press in the indicator or in a fixed column moves to the row only.
void TExDBGrid::fixedPress(int row, QMouseEvent *e)
{
    // Focus comes first, even for a press below the last row.
    setFocus(Qt::MouseFocusReason);
    if (row < 0 || !LinkActive()) return;
    if (!HideEditor(true)) return;
    guarded([&]() { moveToViewRow(row); });
    if (e->button() == Qt::LeftButton && m_multiSelect) {
        m_selecting = false;
        if (e->modifiers() & Qt::ControlModifier) {
            m_selected.SetCurrentRowSelected(!m_selected.CurrentRowSelected());
        } else {
            m_selected.Clear();
            // Without Ctrl the selection is dropped; with ClearSelection on, the row just reached
            // becomes the only selected row.
            if (m_clearSelection) m_selected.SetCurrentRowSelected(true);
        }
    }
}

// ---- properties

TDBGridOptions TExDBGrid::Options() const
{
    // dgMultiSelect is never kept in m_options; it is reported from m_multiSelect.
    return m_multiSelect ? (m_options | dgMultiSelect) : (m_options & ~dgMultiSelect);
}

void TExDBGrid::SetOptions(TDBGridOptions o)
{
    m_options = o & ~dgMultiSelect;
    applyOptions();
    // Routed through SetMultiSelect so turning it off also clears the selection.
    SetMultiSelect(o & dgMultiSelect);
}

void TExDBGrid::applyOptions()
{
    m_header->setVisible(m_options & dgTitles);
    m_indicator->setVisible(m_options & dgIndicator);
    // dgColumnResize allows both resizing and moving of columns.
    m_header->setSectionResizeMode((m_options & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    m_header->setSectionsMovable((m_options & dgColumnResize) != 0);
    setTabKeyNavigation(m_options & dgTabs);
    refreshView();
}

void TExDBGrid::SetMultiSelect(bool v)
{
    if (m_multiSelect == v) return;
    m_multiSelect = v;
    // Turning multi-select off drops every selected row.
    if (!v) {
        m_selected.Clear();
        m_selecting = false;
    }
    refreshView();
}

void TExDBGrid::SetFixedCols(int n)
{
    m_fixedCols = std::max(0, n);
    // With an open data set at least one column keeps scrolling: five columns and n = 7 give 4.
    if (LinkActive() && ColumnCount() > 1) m_fixedCols = std::min(m_fixedCols, ColumnCount() - 1);
    updateFrozen();
    // A current column that is now fixed moves to the first scrollable one, if there is one.
    if (m_selectedCol < m_fixedCols) {
        const int first = firstScrollableColumn();
        if (first >= 0) {
            m_selectedCol = first;
            syncCurrent();
        }
    }
    refreshView();
}

void TExDBGrid::SetDefaultDrawing(bool v)
{
    m_defaultDrawing = v;
    refreshView();
}

void TExDBGrid::SetShowGlyphs(bool v)
{
    if (m_showGlyphs == v) return;
    m_showGlyphs = v;
    refreshView();
}

void TExDBGrid::SetTitleButtons(bool v)
{
    if (m_titleButtons == v) return;
    m_titleButtons = v;
    // Re-applies the options; the round trip through Options() keeps the multi-select flag.
    SetOptions(Options());
    m_header->viewport()->update();
}

// The indicator's section size is the one source of the row height.
int TExDBGrid::RowsHeight() const { return m_indicator->defaultSectionSize(); }

void TExDBGrid::SetRowsHeight(int h)
{
    if (h <= 0 || h == RowsHeight()) return;
    m_rowsHeight = h;
    m_indicator->setDefaultSectionSize(h);
    // The title row tracks the row height only while titles are shown.
    if (m_options & dgTitles) m_header->setFixedHeight(h + 2);
    updateGeometries();
}

void TExDBGrid::SetReadOnly(bool v)
{
    if (m_readOnly == v) return;
    // Turning read-only on discards the editor's text before the flag is set.
    if (v) HideEditor(false);
    m_readOnly = v;
    refreshView();
}

TFormLayoutStore *TExDBGrid::IniStorage() const { return m_iniLink->Store(); }
void TExDBGrid::SetIniStorage(TFormLayoutStore *store) { m_iniLink->SetStore(store); }

void TExDBGrid::GoToSelectedRow(int index)
{
    // Ignored unless multi-select is on, the data set is open and the index is in range.
    if (!m_multiSelect || !LinkActive() || index < 0 || index >= m_selected.Count()) return;
    guarded([&]() { DataSet()->GotoBookmark(m_selected.Items(index)); });
}

