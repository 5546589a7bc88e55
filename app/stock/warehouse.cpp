/*
 * MDI child window for the stock of standard sheets and off-cuts: a materials navigator on the
 * left picks the material, and two tabbed grids edit the module's sheet and scrap tables through
 * the StockService. On its first show it opens the service's working copies, restores column
 * widths, size, state and navigator width from the settings, and selects the stored material.
 * Switching material, sorting and most commands post pending grid edits first, and a grid that
 * loses the focus posts too. A user's close only minimises the window; the layout is stored once,
 * at shutdown or in the destructor, which also closes the tables and deletes the temporary copies.
 */
#include "app/stock/warehouse.h"

#include "app/common/appcontext.h"
#include "app/common/materialsmenu.h"
#include "app/common/navigator.h"
#include "app/common/programimages.h"
#include "app/materials/findmaterial.h"
#include "app/stock/minsheets.h"
#include "app/stock/statesview.h"
#include "app/stock/stockprint.h"
#include "app/stock/stockdialogs.h"
#include "controls/dbgrid.h"
#include "controls/speedbutton.h"
#include "controls/winlayout.h"
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "data/settings.h"
#include "data/stock/minsheets.h"
#include "data/stock/whstates.h"
#include "platform/bounds.h"
#include "platform/db/copytable.h"
#include "platform/error.h"
#include "platform/ui.h"
#include "widgets/outlookbar.h"
#include "widgets/outlooklist.h"
#include "platform/clock.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace kv;

namespace {

// Column widths go to a section per grid; size, window state, material and panel width are all
// kept under the scraps section.
const QString kSheetsSection = QStringLiteral("Sheets_Window");
const QString kScrapsSection = QStringLiteral("Scraps_Window");
// Columns whose widths the settings keep: the first 3 of the sheets (LENGTH,
// WIDTH, MANY) and the first 6 of the off-cuts (NAME, LENGTH, WIDTH, MANY,
// the hidden CODE, DATE).
const int kSheetCols = 3;
const int kScrapCols = 6;

} // namespace

TfrmWareHouse::TfrmWareHouse(AppContext &ctx, QWidget *parent)
    : TMdiChild(ctx, QStringLiteral("TfrmWareHouse"), parent),
      m_stock(&ctx.stock())
{
    setObjectName(QStringLiteral("frmWareHouse"));
    setWindowTitle(QStringLiteral("Склад"));
    // The window lives for the whole run; a close only minimises it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    TModule &mod = ctx.module();
    // The dirty flags stay as the stock service left them: a variant
    // accepted before the window was made is still to be saved.
    mod.FindNameByCode = [this](int code) { return MaterialName(code); };

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    OutlookBar = new TgwOutlookBar(splitter);
    NavigatorBar nav;
    nav.caption = Msg<65075>();
    nav.autoBold = true;
    // The navigator's page button runs the materials finder under Guarded.
    nav.onButton = [this] { Guarded([this] { bbMaterialsClick(); }); };
    olMaterials = SetUpNavigatorBar(OutlookBar, nav, QStringLiteral("olMaterials"));
    OutlookBar->OutlookItems()->Page(0)->Button->setObjectName(QStringLiteral("bbMaterials"));
    // The splitter sizes the bar (its width is kept in the settings).
    OutlookBar->setMinimumWidth(85);
    OutlookBar->setMaximumWidth(QWIDGETSIZE_MAX);
    olMaterials->OnItemClick = [this](TgwCustomOutlookList *l, TgwOutlookListItem *i) { olMaterialsItemClick(l, i); };

    pcWareHouse = new QTabWidget(splitter);
    pcWareHouse->setObjectName(QStringLiteral("pcWareHouse"));
    // Only the tab pages stretch when the window grows, and the navigator cannot be collapsed
    // away.
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(0, false);

    // Standard sheets.
    tsSheets = new QWidget;
    tsSheets->setObjectName(QStringLiteral("tsSheets"));
    auto *sheetsBar = new QHBoxLayout;
    // Each button runs its member slot through GuardedSlot, set up in button().
    for (TExSpeedButton *b : {button("tbAddSheet", "Добавить", &TfrmWareHouse::AddSheetActionExecute, tsSheets),
                           button("tbDelSheet", "Удалить", &TfrmWareHouse::DeleteSheetActionExecute, tsSheets),
                           button("tbSaveSheets", "Сохранить", &TfrmWareHouse::SaveSheetsActionExecute, tsSheets),
                           button("tbPrintSheets", "Печать", &TfrmWareHouse::PrintSheetsActionExecute, tsSheets),
                           button("tbMinSheets", "Минимум", &TfrmWareHouse::MinSheetsActionExecute, tsSheets),
                           button("tbCheckSheets", "Проверить", &TfrmWareHouse::CheckSheetsActionExecute, tsSheets)})
        sheetsBar->addWidget(b);
    sheetsBar->addStretch();
    dbgSheets = new TExDBGrid(tsSheets);
    dbgSheets->setObjectName(QStringLiteral("dbgSheets"));
    dbgSheets->SetDataSource(mod.srcSheets);
    dbgSheets->AddColumn(QStringLiteral("LENGTH"), QStringLiteral("Длина"), 120);
    dbgSheets->AddColumn(QStringLiteral("WIDTH"), QStringLiteral("Ширина"), 120);
    dbgSheets->AddColumn(QStringLiteral("MANY"), QStringLiteral("Количество"), 120);
    // The material code stands hidden where the stored layouts count it.
    dbgSheets->AddColumn(QStringLiteral("CODE"), QStringLiteral("CODE"), 120)->SetVisible(false);
    // MatName is read-only and shown only while all materials are selected; see
    // SetCurrentMaterial.
    dbgSheets->AddColumn(QStringLiteral("MatName"), QStringLiteral("Материал"), 160)->ReadOnly = true;
    auto *sv = new QVBoxLayout(tsSheets);
    sv->addLayout(sheetsBar);
    sv->addWidget(dbgSheets, 1);
    pcWareHouse->addTab(tsSheets, QStringLiteral("Стандартные листы"));

    // Off-cuts.
    tsScraps = new QWidget;
    tsScraps->setObjectName(QStringLiteral("tsScraps"));
    auto *scrapsBar = new QHBoxLayout;
    for (TExSpeedButton *b :
         {button("tbDelScrap", "Удалить", &TfrmWareHouse::DeleteScrapActionExecute, tsScraps),
          button("tbSaveScraps", "Сохранить", &TfrmWareHouse::SaveScrapsActionExecute, tsScraps),
          button("tbPrintScraps", "Печать", &TfrmWareHouse::PrintScrapsActionExecute, tsScraps),
          button("tbScrapsParams", "Параметры", &TfrmWareHouse::ScrapsParamsActionExecute, tsScraps),
          button("tbClearScraps", "Очистить", &TfrmWareHouse::ClearScrapsActionExecute, tsScraps),
          button("tbMarkScraps", "Маркировать", &TfrmWareHouse::MarkScrapsActionExecute, tsScraps),
          button("tbFilterScraps", "Задать фильтр", &TfrmWareHouse::FilterScrapsActionExecute, tsScraps)})
        scrapsBar->addWidget(b);
    scrapsBar->addStretch();
    dbgScraps = new TExDBGrid(tsScraps);
    dbgScraps->setObjectName(QStringLiteral("dbgScraps"));
    dbgScraps->SetDataSource(mod.srcScraps);
    dbgScraps->AddColumn(QStringLiteral("NAME"), QStringLiteral("Шифр"), 120);
    dbgScraps->AddColumn(QStringLiteral("LENGTH"), QStringLiteral("Длина"), 120);
    dbgScraps->AddColumn(QStringLiteral("WIDTH"), QStringLiteral("Ширина"), 120);
    dbgScraps->AddColumn(QStringLiteral("MANY"), QStringLiteral("Количество"), 120);
    // The hidden CODE column sits at index 4, so the six stored widths of the off-cuts reach DATE
    // at index 5.
    dbgScraps->AddColumn(QStringLiteral("CODE"), QStringLiteral("CODE"), 120)->SetVisible(false);
    // The ellipsis button of the DATE cell opens the date picker in dbgScrapsEditButtonClick.
    dbgScraps->AddColumn(QStringLiteral("DATE"), QStringLiteral("Дата"), 120)->ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    dbgScraps->AddColumn(QStringLiteral("MatName"), QStringLiteral("Материал"), 160)->ReadOnly = true;
    dbgScraps->OnEditButtonClick = [this](TExDBGrid &) { Guarded([this] { dbgScrapsEditButtonClick(); }); };
    sbScraps = new QStatusBar(tsScraps);
    sbScraps->setObjectName(QStringLiteral("sbScraps"));
    sbScraps->setSizeGripEnabled(false);
    auto *cv = new QVBoxLayout(tsScraps);
    cv->addLayout(scrapsBar);
    cv->addWidget(dbgScraps, 1);
    cv->addWidget(sbScraps);
    pcWareHouse->addTab(tsScraps, QStringLiteral("Остатки"));

    // The sort pop-up of both grids.
    pmSort = new QMenu(this);
    pmSort->setObjectName(QStringLiteral("pmSort"));
    auto *orders = new QActionGroup(pmSort);
    // One menu serves both grids: each action sorts whichever grid last opened it, as recorded in
    // m_sortScraps by PrepareSortMenu.
    const struct { const char *name, *text; SortOrder order; } items[] = {
        {"miNoSort", "Без сортировки", soNone},
        {"miSortName", "По имени", soName},
        {"miSortLength", "По длине", soLength},
        {"miSortWidth", "По ширине", soWidth},
    };
    for (const auto &it : items) {
        QAction *a = pmSort->addAction(QString::fromUtf8(it.text));
        a->setObjectName(QString::fromLatin1(it.name));
        a->setCheckable(true);
        orders->addAction(a);
        const SortOrder order = it.order;
        connect(a, &QAction::triggered, this, [this, order] { Guarded([this, order] { SetSortOrder(m_sortScraps, order); }); });
    }
    for (TExDBGrid *g : {dbgSheets, dbgScraps}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        const bool scraps = g == dbgScraps;
        connect(g, &QWidget::customContextMenuRequested, this, [this, g, scraps](const QPoint &pos) {
            // The menu is prepared for the grid clicked on, then opened at the click point in
            // screen coordinates.
            Guarded([&] { PrepareSortMenu(scraps)->popup(g->mapToGlobal(pos)); });
        });
    }

    // A row is typed as in the part base, Tab from cell to cell: leaving the
    // grid on Tab sent the rest of the row to the buttons and back into the
    // code cell.
    for (TExDBGrid *g : {dbgSheets, dbgScraps}) g->SetOptions(g->Options() | dgTabs);

    // A grid that loses the focus posts its pending edit.
    dbgSheets->installEventFilter(this);
    dbgScraps->installEventFilter(this);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(splitter);
    resize(400, 300);

    // An accepted variant changed the working copies under the grids.
    connect(m_stock, &StockService::Changed, this, &TfrmWareHouse::stockChanged);
}

void TfrmWareHouse::stockChanged()
{
    // Before the first show nothing is on screen; after it, reselecting the current material
    // refreshes the grids from the changed copies.
    if (!m_shown) return;
    try {
        SetCurrentMaterial(CurrentMaterial());
    } catch (const std::exception &) {
        ui().error(Msg<65154>(), this);
    }
}

TfrmWareHouse::~TfrmWareHouse()
{
    TModule &mod = Context().module();
    // Stores the layout here only when StoreLayout has not already done it at shutdown.
    if (m_shown && !m_layoutStored) ui().guarded([this] { storeLayout(); });
    ui().guarded([&] {
        for (Table *t : {mod.tblSheets, mod.tblScraps}) {
            // A pending edit is cancelled, not posted, before each table closes.
            if (t->Active() && t->State() != DataSetState::Browse) t->Cancel();
            t->Close();
        }
    });
    mod.FindNameByCode = nullptr;
    // Tied to m_shown, like the OpenCopies call in FormShow.
    if (m_shown) {
        ui().guarded([&] {
            DeleteTableFile(Context().paths().TempSheetsTable());
            DeleteTableFile(Context().paths().TempScrapsTable());
        });
        // The service outlives the window: no unsaved change is left in
        // copies that are gone.
        mod.SheetsModified = mod.ScrapsModified = false;
    }
}

TExSpeedButton *TfrmWareHouse::button(const char *name, const char *text, void (TfrmWareHouse::*slot)(), QWidget *parent)
{
    // The name is Latin-1, the caption UTF-8 so the Cyrillic texts survive.
    TExSpeedButton *b = TExSpeedButton::Command(parent, QString::fromLatin1(name));
    b->setCaption(QString::fromUtf8(text));
    connect(b, &QAbstractButton::clicked, this, GuardedSlot(slot));
    return b;
}

namespace {
// Ties are broken by the other size, so equal lengths come in width order.
const char *const kSortFields[] = {"", "NAME;LENGTH;WIDTH", "LENGTH;WIDTH", "WIDTH;LENGTH"};
} // namespace

// The order is read back from the table's index field names, not stored: sheets indexed by
// "LENGTH;WIDTH" give soLength, and names matching no entry give soNone.
TfrmWareHouse::SortOrder TfrmWareHouse::CurrentSortOrder(bool scraps) const
{
    const Table *t = scraps ? Context().module().tblScraps : Context().module().tblSheets;
    for (int i = soName; i <= soWidth; ++i)
        if (t->IndexFieldNames() == QLatin1String(kSortFields[i])) return SortOrder(i);
    return soNone;
}

QMenu *TfrmWareHouse::PrepareSortMenu(bool scraps)
{
    m_sortScraps = scraps;
    // The sheets have no NAME column, so the by-name item is hidden for them. The names array
    // follows the SortOrder values, so the current order's item gets checked.
    pmSort->findChild<QAction *>(QStringLiteral("miSortName"))->setVisible(scraps);
    const char *const names[] = {"miNoSort", "miSortName", "miSortLength", "miSortWidth"};
    pmSort->findChild<QAction *>(QString::fromLatin1(names[CurrentSortOrder(scraps)]))->setChecked(true);
    return pmSort;
}

void TfrmWareHouse::SetSortOrder(bool scraps, SortOrder order)
{
    // The pending row is posted before the index reorders the table.
    if (scraps) PostScraps();
    else PostSheets();
    Table *t = scraps ? Context().module().tblScraps : Context().module().tblSheets;
    // A by-name order reaching the sheets falls back to no sort.
    if (!scraps && order == soName) order = soNone;
    t->SetIndexFieldNames(QString::fromLatin1(kSortFields[order]));
}

// Looks the code up by its decimal text; an unknown code gives an empty name.
QString TfrmWareHouse::MaterialName(int code) const { return m_nameOfCode.value(QString::number(code)); }

// ---- show, layout, navigator

void TfrmWareHouse::showEvent(QShowEvent *e)
{
    TMdiChild::showEvent(e);
    // FormShow runs on the first show only.
    if (!m_shown) FormShow();
}

void TfrmWareHouse::FormShow()
{
    if (m_shown) return;
    m_shown = true;
    // Each error from opening the copies is shown without stopping. Layout and navigator run in
    // separate Guarded calls, so a failure in one does not skip the other.
    for (const QString &err : m_stock->OpenCopies()) ui().error(err, this);
    Guarded([this] { loadLayout(); });
    Guarded([this] { buildNavigator(); });
    const int stored = Context().settings().Ini().ReadInteger(kScrapsSection, QStringLiteral("Material"), 0);
    // The stored material if the navigator still has it, else all materials when the list is
    // empty, else the first code: stored 7 with codes "3", "5" gives 3.
    SetCurrentMaterial(m_codes.contains(QString::number(stored)) ? stored
                       : m_codes.isEmpty()                       ? kAllMaterials
                                                                 : m_codes.first().toInt());
}

void TfrmWareHouse::loadLayout()
{
    TIniFile &ini = Context().settings().Ini();
    // A missing key gives 120, and each width passes through bounds::ColumnWidth.
    const auto readColumns = [&](TExDBGrid *grid, const QString &section, int count) {
        for (int i = 0; i < count; ++i)
            grid->Columns(i)->SetWidth(
                kv::bounds::ColumnWidth(ini.ReadInteger(section, QStringLiteral("ColWidth%1").arg(i), 120), 120));
    };
    readColumns(dbgSheets, kSheetsSection, kSheetCols);
    readColumns(dbgScraps, kScrapsSection, kScrapCols);
    // The frame is the MDI sub-window when there is one, otherwise this widget.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    // Without a stored size the window keeps the one it opened with, which
    // fits its buttons; a stored one too small for them is not taken.
    const QSize opened = KeptWindowSize(this);
    RestoreKeptWindowSize(this, QSize(ini.ReadInteger(kScrapsSection, QStringLiteral("Width"), opened.width()),
                                      ini.ReadInteger(kScrapsSection, QStringLiteral("Height"), opened.height())));
    if (ini.ReadInteger(kScrapsSection, QStringLiteral("WinState"), 0) == 2) frame->showMaximized();
    // The navigator at its stored width, never narrower than its least nor
    // so wide that the pages' buttons leave the screen.
    const int pages = splitter->handleWidth() + pcWareHouse->minimumSizeHint().width();
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1024;
    const int least = OutlookBar->minimumWidth();
    const int panel = std::clamp(kv::bounds::PanelWidth(ini.ReadInteger(kScrapsSection, QStringLiteral("PanelWidth"), 100), 100), least,
                                 std::max(least, screenWidth - pages));
    // A window too narrow for the navigator at that width beside the pages'
    // buttons grows, rather than squeeze the navigator's names.
    const int need = panel + pages;
    // A maximised frame is not resized. After growing, the layout is activated so that the
    // splitter width used below is the new one.
    if (splitter->width() < need && !frame->isMaximized()) {
        frame->resize(frame->width() + need - splitter->width(), frame->height());
        if (layout()) layout()->activate();
    }
    // The pages take the rest of the splitter, at least 1 pixel.
    splitter->setSizes({panel, std::max(1, splitter->width() - splitter->handleWidth() - panel)});
}

void TfrmWareHouse::StoreLayout()
{
    // Kept once at the end of the program, while the sub-window is whole; the
    // close that follows would only write the same values again.
    if (!m_shown || m_layoutStored) return;
    // m_layoutStored is set only when Guarded returns true, so a failed store is tried again by
    // the destructor.
    if (Guarded([this] { storeLayout(); })) m_layoutStored = true;
}

void TfrmWareHouse::storeLayout()
{
    TIniFile &ini = Context().settings().Ini();
    ini.Update([&] {
        // All values are written inside ini.Update.
        for (int i = 0; i < kSheetCols; ++i)
            ini.WriteInteger(kSheetsSection, QStringLiteral("ColWidth%1").arg(i), dbgSheets->Columns(i)->Width());
        for (int i = 0; i < kScrapCols; ++i)
            ini.WriteInteger(kScrapsSection, QStringLiteral("ColWidth%1").arg(i), dbgScraps->Columns(i)->Width());
        auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
        QWidget *frame = sub ? static_cast<QWidget *>(sub) : this;
        // WinState: 2 maximised, 1 minimised, 0 normal; loadLayout acts only on 2.
        const int state = frame->isMaximized() ? 2 : frame->isMinimized() ? 1 : 0;
        // The size it comes back to, in the measure it is restored in: not
        // known once its sub-window is being destroyed around it.
        if (sub || isWindow()) {
            const QSize kept = KeptWindowSize(this);
            // The size is written only when UsableSize accepts it for the frame; otherwise the
            // stored size stays as it was.
            if (UsableSize(frame, kept)) {
                ini.WriteInteger(kScrapsSection, QStringLiteral("Width"), kept.width());
                ini.WriteInteger(kScrapsSection, QStringLiteral("Height"), kept.height());
            }
        }
        ini.WriteInteger(kScrapsSection, QStringLiteral("WinState"), state);
        ini.WriteInteger(kScrapsSection, QStringLiteral("Material"), CurrentMaterial());
        // The navigator's current width, read back as PanelWidth by loadLayout.
        ini.WriteInteger(kScrapsSection, QStringLiteral("PanelWidth"), OutlookBar->width());
    });
}

void TfrmWareHouse::buildNavigator()
{
    // The navigator and all three lists are rebuilt from nothing; without materials everything
    // stays empty.
    olMaterials->Items()->Clear();
    m_names.clear();
    m_codes.clear();
    m_nameOfCode.clear();
    if (!Context().hasMaterials()) return;
    Context().materials().LoadMaterialsLists(m_names, m_codes, true);
    for (int i = 0; i < m_codes.size() && i < m_names.size(); ++i)
        if (!m_nameOfCode.contains(m_codes[i])) m_nameOfCode.insert(m_codes[i], m_names[i]);
    for (int i = 0; i < m_names.size(); ++i) {
        TgwOutlookListItem *item = olMaterials->Items()->Add();
        item->SetText(m_names[i]);
        // The item's Tag holds the code as an integer, which SetCurrentMaterial and
        // bbMaterialsClick match on.
        item->Tag = m_codes[i].toInt();
        item->SetImageIndex(img::Material);
        item->SetSeparation(2);
        item->SetTextAlignment(gw::taLeftJustify);
        item->SetGlyphOffset(1);
    }
}

void TfrmWareHouse::RefreshMaterials()
{
    Guarded([this] {
        // The current code survives the rebuild, with the same fallback as in FormShow.
        const int code = CurrentMaterial();
        buildNavigator();
        SetCurrentMaterial(m_codes.contains(QString::number(code)) ? code
                           : m_codes.isEmpty()                     ? kAllMaterials
                                                                   : m_codes.first().toInt());
    });
}

// The page button: the materials' finder, the chosen one shown.
void TfrmWareHouse::bbMaterialsClick()
{
    QList<MaterialItem> items;
    for (int i = 0; i < olMaterials->Items()->Count(); ++i)
        items.append({olMaterials->Items()->Item(i)->Tag, olMaterials->Items()->Item(i)->Text()});
    TgwOutlookListItem *sel = olMaterials->GetSelectedItem();
    // The finder gets every navigator item's Tag and text and returns an index; any index outside
    // the list changes nothing.
    const int chosen = ExecuteFindMaterial(Context().ui(), items, sel ? sel->Index() : 0, this);
    if (chosen < 0 || chosen >= olMaterials->Items()->Count()) return;
    TgwOutlookListItem *it = olMaterials->Items()->Item(chosen);
    it->SetSelected(true);
    olMaterials->MakeVisible(it);
    // From here on it is the same path as a click on the item.
    olMaterialsItemClick(olMaterials, it);
}

void TfrmWareHouse::olMaterialsItemClick(TgwCustomOutlookList *, TgwOutlookListItem *item)
{
    if (item) SetCurrentMaterial(item->Tag);
}

void TfrmWareHouse::SetCurrentMaterial(int code)
{
    auto select = [this](int c) {
        for (int i = 0; i < olMaterials->Items()->Count(); ++i) {
            TgwOutlookListItem *item = olMaterials->Items()->Item(i);
            if (item->Tag != c) continue;
            if (!item->GetSelected()) item->SetSelected(true);
            olMaterials->MakeVisible(item);
            break;
        }
    };
    // Both pending edits are posted first. A refused row keeps the old material highlighted in the
    // navigator and the switch is dropped.
    try {
        PostSheets();
        PostScraps();
    } catch (const Error &e) {
        // A row that cannot go in says why, and its material stays shown.
        ui().error(e.message(), this);
        select(CurrentMaterial());
        return;
    }
    try {
        // On failure the error is shown and the columns and navigator selection are left as they
        // were.
        m_stock->SetCurrentMaterial(code);
    } catch (const std::exception &) {
        ui().error(Msg<65156>(), this);
        return;
    }
    // The material name column is shown only when rows of every material are listed together.
    const bool all = code == kAllMaterials;
    dbgSheets->ColumnByField(QStringLiteral("MatName"))->SetVisible(all);
    dbgScraps->ColumnByField(QStringLiteral("MatName"))->SetVisible(all);
    // select stops at the first item with that Tag; a code with no navigator item selects nothing.
    select(code);
    updateStatus();
}

void TfrmWareHouse::updateStatus()
{
    // Refreshed after each material switch and each change of the date filter.
    sbScraps->showMessage(m_stock->Filter().StatusText());
}

void TfrmWareHouse::PostSheets()
{
    m_stock->PostSheets();
}

void TfrmWareHouse::PostScraps()
{
    m_stock->PostScraps();
}

bool TfrmWareHouse::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(e);
        // The grid's own in-place editor takes the focus without leaving it.
        QWidget *grid = qobject_cast<QWidget *>(o);
        QWidget *to = QApplication::focusWidget();
        // A box opened over the window (the message of a row just refused)
        // is not the user leaving the row: posting again would repeat it.
        const bool boxOpened = QApplication::activeModalWidget() != nullptr;
        // Posts when the focus leaves the grid, except to a popup, while a modal box is open, or
        // into a widget inside the grid. Posting errors go through ui().guarded, and the event is
        // always passed on.
        if (fe->reason() != Qt::PopupFocusReason && !boxOpened && !(to && grid && grid->isAncestorOf(to)))
            ui().guarded([&] { o == dbgSheets ? PostSheets() : PostScraps(); }, this);
    }
    return TMdiChild::eventFilter(o, e);
}

// ---- closing

bool TfrmWareHouse::CloseQuery()
{
    // A row the user keeps is shown, to be put right.
    return StockCloseQuery(*m_stock, ui(), this, [this](bool scraps) {
        // StockCloseQuery calls this with the table whose row is kept; its tab comes to the front
        // and the focus goes to it.
        pcWareHouse->setCurrentWidget(scraps ? tsScraps : tsSheets);
        TExDBGrid *grid = scraps ? dbgScraps : dbgSheets;
        // Into the cell's editor when it is open: the grid itself would take
        // its text out of it.
        QWidget *editor = grid->InplaceEditor();
        (editor ? editor : grid)->setFocus(Qt::OtherFocusReason);
    });
}

void TfrmWareHouse::closeEvent(QCloseEvent *e)
{
    // At shutdown the close goes through as usual.
    if (ShuttingDown()) {
        TMdiChild::closeEvent(e);
        return;
    }
    bool ok = false;
    Guarded([&] { ok = CloseQuery(); });
    // Ignored before the check, so no path of a user's close destroys the window; a failed or
    // refused CloseQuery leaves it as it is.
    e->ignore();
    if (!ok) return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->showMinimized();
    else showMinimized();
}

// ---- commands of the main window

bool TfrmWareHouse::CommandEnabled(MainCommand cmd) const
{
    TModule &mod = Context().module();
    switch (cmd) {
    case MainCommand::AllMaterials: return true;
    case MainCommand::PrintScrapsLabels: return true;   // carried out by the print room
    case MainCommand::DeleteSheet: return mod.tblSheets->Active() && !mod.tblSheets->IsEmpty();
    case MainCommand::DeleteScrap: return mod.tblScraps->Active() && !mod.tblScraps->IsEmpty();
    // Every other command is disabled here, and ExecuteCommand ignores it.
    default: return false;
    }
}

void TfrmWareHouse::ExecuteCommand(MainCommand cmd)
{
    switch (cmd) {
    case MainCommand::AllMaterials: SetCurrentMaterial(kAllMaterials); break;
    case MainCommand::DeleteSheet: DeleteSheetActionExecute(); break;
    case MainCommand::DeleteScrap: DeleteScrapActionExecute(); break;
    default: break;
    }
}

// ---- standard sheets

void TfrmWareHouse::AddSheetActionExecute()
{
    // The dialog lists the navigator's materials with the current one chosen. The dialog pointer
    // is checked again after the modal run.
    PostSheets();
    Owned<TfrmAddSheets> d(new TfrmAddSheets(this));
    MaterialList list;
    for (int i = 0; i < m_codes.size(); ++i) list << qMakePair(m_codes[i].toInt(), m_names[i]);
    d->SetMaterials(list, CurrentMaterial());
    if (ui().runModal(*d) != QDialog::Accepted || !d) return;
    m_stock->AddSheets(d->SheetLength(), d->SheetWidth(), d->Quantity(), d->MaterialCode());
}

void TfrmWareHouse::SaveSheetsActionExecute()
{
    m_stock->SaveSheets();
}

void TfrmWareHouse::MinSheetsActionExecute()
{
    PostSheets();
    // Only runs when a navigator item is selected.
    if (olMaterials->GetSelectedItem()) ExecuteMinSheetsQuantity(Context(), CurrentMaterial(), this);
}

void TfrmWareHouse::CheckSheetsActionExecute()
{
    PostSheets();
    CheckStdSheetsStock(Context(), true, this);
}

void TfrmWareHouse::DeleteSheetActionExecute()
{
    Table &t = *Context().module().tblSheets;
    // Deletes the current row after a Yes; a failing Delete shows an error instead of propagating.
    if (!t.Active() || t.IsEmpty()) return;
    if (ui().confirm(Msg<65157>(), MsgButtons::YesNo, this) != ModalResult::Yes) return;
    try {
        t.Delete();
    } catch (const std::exception &) {
        ui().error(Msg<65158>(), this);
    }
}

// ---- off-cuts

void TfrmWareHouse::SaveScrapsActionExecute()
{
    m_stock->SaveScraps();
}

void TfrmWareHouse::DeleteScrapActionExecute()
{
    Table &t = *Context().module().tblScraps;
    if (!t.Active() || t.IsEmpty()) return;
    if (ui().confirm(Msg<65159>(), MsgButtons::YesNo, this) != ModalResult::Yes) return;
    try {
        t.Delete();
    } catch (const std::exception &) {
        ui().error(Msg<65160>(), this);
    }
}

void TfrmWareHouse::ClearScrapsActionExecute()
{
    PostScraps();
    const int code = CurrentMaterial();
    // Negative codes are ignored. All materials gets the wording about the whole base.
    if (code < 0) return;
    const QString q = code == kAllMaterials
                          ? QStringLiteral("ВНИМАНИЕ!\r\rДействительно очистить ВСЮ базу остатков?")
                          : QStringLiteral("ВНИМАНИЕ!\r\rДействительно очистить базу остатков текущего материала?");
    if (ui().confirm(q, MsgButtons::YesNo, this) != ModalResult::Yes) return;
    m_stock->ClearScraps(code);
}

void TfrmWareHouse::ScrapsParamsActionExecute()
{
    PostScraps();
    try {
        // Equal off-cuts are merged first; a failure is reported and the dialog still opens.
        m_stock->MergeEqualScraps();
    } catch (const std::exception &) {
        ui().error(Msg<65173>(), this);
    }
    const int code = CurrentMaterial();
    TIniFile &ini = Context().settings().Ini();
    Owned<TfmClearScraps> d(new TfmClearScraps(this));
    d->SetMaterialName(MaterialName(code));
    // "<все материалы>" keeps options of its own under its code 999.
    d->Load(UnpackScrapSettings(ini, MaterialSection(code)));
    if (ui().runModal(*d) != QDialog::Accepted || !d) return;
    const TScrapSettings s = d->Read();
    // For all materials the settings go to each navigator code, otherwise to the current one only.
    QList<int> codes;
    if (code == kAllMaterials)
        for (const QString &c : m_codes) codes << c.toInt();
    else
        codes << code;
    QString failure;
    try {
        m_stock->ApplyScrapSettings(codes, s);
    } catch (const Error &e) {
        failure = e.message();
    }
    // Marked modified whether or not applying failed; the error is shown afterwards.
    Context().module().ScrapsModified = true;
    if (!failure.isEmpty()) ui().error(failure, this);
}

void TfrmWareHouse::MarkScrapsActionExecute()
{
    PostScraps();
    const int code = CurrentMaterial();
    TIniFile &ini = Context().settings().Ini();
    Owned<TfrmInputMarkerData> d(new TfrmInputMarkerData(this));
    d->Load(UnpackMarkSettings(ini, MaterialSection(code)));
    // A prefix and suffix that cannot take the start number in the name
    // field are refused, and the dialog comes back with what was typed.
    for (;;) {
        if (ui().runModal(*d) != QDialog::Accepted || !d) return;
        const QString why = CheckMarkFits(d->Read());
        if (why.isEmpty()) break;
        ui().error(why, this);
        if (!d) return;
    }
    QString cut;
    // cut receives the codes that were cut, shown only as information.
    m_stock->MarkScraps(d->Read(), code, &cut);
    // The marking went through: the cut codes are a notice.
    if (!cut.isEmpty()) ui().inform(cut, this);
}

void TfrmWareHouse::FilterScrapsActionExecute()
{
    PostScraps();
    Owned<TfrmInputDateFilter> d(new TfrmInputDateFilter(this));
    const QDate today = kv::Today();
    // The dialog starts at the current filter's range, or today to today when there is none;
    // ShowAll removes the filter.
    d->SetRange(m_stock->Filter().dates.value_or(DateRange{today, today}));
    if (ui().runModal(*d) != QDialog::Accepted || !d) return;
    if (d->ShowAll()) m_stock->SetDateFilter(std::nullopt);
    else m_stock->SetDateFilter(d->Range());
    updateStatus();
}

void TfrmWareHouse::dbgScrapsEditButtonClick()
{
    Table &t = *Context().module().tblScraps;
    if (!t.Active()) return;
    Field *f = t.FieldByName(QStringLiteral("DATE"));
    // Starts at the row's date, or today for an empty table or a null date.
    QDate date = t.IsEmpty() || f->IsNull() ? kv::Today() : f->AsDate();
    if (!m_selectDate) m_selectDate = new TfrmSelectDate(this);
    if (!m_selectDate->Execute(ui(), date)) return;
    // The day picked is the last thing the user did: a date typed into the
    // cell before goes, or leaving the row would write it over the day.
    dbgScraps->HideEditor(false);
    // In browse state an empty table gets a new row and otherwise the current row is edited; a row
    // already being edited keeps its state.
    if (t.State() == DataSetState::Browse) {
        if (t.IsEmpty()) t.Append();
        else t.Edit();
    }
    t.FieldByName(QStringLiteral("DATE"))->SetAsDate(date);
}

void TfrmWareHouse::FillScrapsLabelLists(QStringList &names, QStringList &sizes, QStringList &materials,
                                         QStringList &remarks)
{
    // Cleared first, so on any failure except TooManyStickers the lists end empty and an error is
    // shown.
    names.clear();
    sizes.clear();
    materials.clear();
    remarks.clear();
    try {
        const ScrapLabelLists l = m_stock->FillScrapsLabelLists([this](int code) {
            // A code missing from the navigator gets UnknownMaterialName.
            const QString n = MaterialName(code);
            return n.isEmpty() ? UnknownMaterialName(code) : n;
        });
        names = l.names;
        sizes = l.sizes;
        materials = l.materials;
        remarks = l.remarks;
    } catch (const kv::TooManyStickers &) {
        throw;   // told as it is by the labels' road
    } catch (const std::exception &) {
        names.clear();
        sizes.clear();
        materials.clear();
        ui().error(Msg<65103>(), this);
    }
}

// ---- saved states

void TfrmWareHouse::SaveWareHouseState()
{
    WareHouseStates states(Context().paths());
    // The service saves the state; the callbacks ask the user a question and for the state's name.
    kv::SaveWareHouseState(*m_stock, states, [this](const QString &q) { return AskStockQuestion(ui(), q, false, this); },
                       [this] { return TfrmSaveWareHouse::Ask(ui(), QString(), this); });
}

void TfrmWareHouse::ViewWareHouseStates()
{
    // Modal viewer of the saved states over the context and the stock service.
    Owned<TfrmViewWareHouses> v(new TfrmViewWareHouses(Context(), *m_stock, this));
    ui().runModal(*v);
}

// ---- printing

void TfrmWareHouse::PrintSheetsActionExecute()
{
    printList(false);
}

void TfrmWareHouse::PrintScrapsActionExecute()
{
    printList(true);
}

void TfrmWareHouse::printList(bool scraps)
{
    // PrintStockList posts the pending edit of the printed table itself.
    PrintStockList(Context(), *m_stock, scraps, this);
}

void TfrmWareHouse::ShowWareHouseInfo()
{
    // The statistics report runs under Guarded.
    Guarded([this] { PrintWareHouseInfo(Context(), *m_stock, this); });
}
