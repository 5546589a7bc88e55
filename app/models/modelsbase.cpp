/*
 * Shows the models base in a single MDI window. An outlook-style navigator on the left lists the
 * entries, and a sortable, checkable list on the right shows the models of the selected entry with
 * their quantities. The data lives in m_view. The list items hold raw pointers to its model
 * records under kModelRole, and ShowEntry rebuilds the items after each change to the view.
 * FillNavigator, SelectEntry and ShowEntry chain in that order. m_filling and m_applying mute the
 * click and item-change handlers while the code itself changes the widgets. CreateModelsBaseWindow
 * reuses an open window before making a new one.
 */
#include "app/models/modelsbase.h"
#include "controls/speedbutton.h"

#include "app/common/appcontext.h"
#include "app/common/navigator.h"
#include "app/common/smalldialogs.h"
#include "app/models/groupfill.h"
#include "app/models/modeldialogs.h"
#include "app/models/modelsprint.h"
#include "controls/spinedit.h"
#include "data/messages.h"
#include "data/models/modelfiles.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/bounds.h"
#include "platform/error.h"
#include "platform/ui.h"
#include "widgets/outlookbar.h"
#include "widgets/outlooklist.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }
// The settings section that holds this window's layout keys.
const char *kSection = kv::section::ModelsBase;
// Item data role holding a TmdlModelInfo pointer in column 0. Adding 1 keeps it apart from the
// plain user role.
constexpr int kModelRole = Qt::UserRole + 1;

TExSpeedButton *button(QWidget *parent, const char *name, const char *text, const char *hint)
{
    auto *b = TExSpeedButton::Command(parent, QString::fromLatin1(name));
    b->setCaption(u(text));
    // A null hint leaves the button without a tooltip.
    if (hint) b->setToolTip(u(hint));
    return b;
}

} // namespace

TfrmModelsBase::TfrmModelsBase(AppContext &ctx, QWidget *parent)
    : TMdiChild(ctx, QStringLiteral("TfrmModelsBase"), parent), m_view(ctx.paths())
{
    setObjectName(QStringLiteral("frmModelsBase"));
    setWindowTitle(u("База моделей"));

    auto *root = new QHBoxLayout(this);
    m_bar = new TgwOutlookBar(this);
    kv::NavigatorBar nav;
    nav.caption = u("Разделы");
    m_navigator = kv::SetUpNavigatorBar(m_bar, nav, QStringLiteral("olSections"));
    m_bar->OutlookItems()->Page(0)->Button->setObjectName(QStringLiteral("bbSections"));
    // A click on the shown section reads it again.
    m_navigator->OnItemClick = [this](TgwCustomOutlookList *, TgwOutlookListItem *it) {
        // Ignored while the code itself fills or selects, so a refill does not show the entry a
        // second time.
        if (!m_filling && it) Guarded([this, it] { ShowEntry(it->Index()); });
    };
    root->addWidget(m_bar);

    auto *right = new QVBoxLayout;
    auto *bar = new QHBoxLayout;
    auto *btnCreate = button(this, "btnCreate", "&Создать", "Создать базу деталей");
    m_btnQuantity = button(this, "btnQuantity", "&Кол-во", "Количество элементов");
    auto *btnSelection = button(this, "btnSelection", "&Выделение", nullptr);
    m_btnSections = button(this, "btnSections", "&Разделы", nullptr);
    m_btnModel = button(this, "btnModel", "&Модель", nullptr);
    auto *btnPrint = button(this, "btnPrint", "&Печать", "Печать списка выбранных моделей");
    m_btnExport = button(this, "btnExport", "&Экспорт", "Экспорт в INI - файл");
    auto *btnClose = button(this, "btnClose", "&Закрыть", nullptr);
    for (TExSpeedButton *b : {btnCreate, m_btnQuantity, btnSelection, m_btnSections, m_btnModel, btnPrint, m_btnExport})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(btnClose);
    right->addLayout(bar);

    // Builds a drop-down menu for a speed button. When keep is given, it also receives the actions
    // for later enabling.
    auto menuOf = [this](TExSpeedButton *b, const QList<QPair<const char *, const char *>> &items,
                         QList<QAction *> *keep) {
        auto *menu = new QMenu(b);
        QList<QAction *> actions;
        for (const auto &it : items) {
            QAction *a = menu->addAction(u(it.second));
            a->setObjectName(QString::fromLatin1(it.first));
            actions << a;
        }
        b->setDropDownMenu(menu);
        if (keep) *keep = actions;
        return actions;
    };
    // The selection actions are only connected, never enabled or disabled, so they are not stored.
    const auto sel = menuOf(btnSelection, {{"UncheckAction", "Разотметить"}, {"UncheckAllAction", "Разотметить все"}}, nullptr);
    menuOf(m_btnSections, {{"AddSectionAction", "Добавить новый раздел"},
                           {"RenameSectionAction", "Изменить название раздела"},
                           {"DeleteSectionAction", "Удалить раздел"}}, &m_sectionActions);
    menuOf(m_btnModel, {{"ModelPropsAction", "Изменить свойства модели"},
                        {"OpenModelAction", "Открыть базу деталей"},
                        {"DeleteModelAction", "Удалить модель"}}, &m_modelActions);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvwElements"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({u("Название"), u("Количество")});
    m_list->setColumnWidth(0, 225);
    m_list->setColumnWidth(1, 75);
    m_list->setSortingEnabled(true);
    // Sorted by name, ascending. ShowEntry turns sorting off while inserting and back on once the
    // rows are in.
    m_list->sortByColumn(0, Qt::AscendingOrder);
    // Key presses are filtered, so Enter opens the quantity dialog instead of doing the tree's
    // default.
    m_list->installEventFilter(this);
    right->addWidget(m_list);
    root->addLayout(right, 1);

    connect(btnCreate, &QAbstractButton::clicked, this, GuardedSlot(&TfrmModelsBase::CreateGroupActionExecute));
    connect(m_btnQuantity, &QAbstractButton::clicked, this, GuardedSlot(&TfrmModelsBase::QuantityActionExecute));
    connect(sel[0], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::UncheckActionExecute));
    connect(sel[1], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::UncheckAllActionExecute));
    connect(m_sectionActions[0], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::AddSectionActionExecute));
    connect(m_sectionActions[1], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::RenameSectionActionExecute));
    connect(m_sectionActions[2], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::DeleteSectionActionExecute));
    connect(m_modelActions[0], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::ModelPropsActionExecute));
    connect(m_modelActions[1], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::OpenModelActionExecute));
    connect(m_modelActions[2], &QAction::triggered, this, GuardedSlot(&TfrmModelsBase::DeleteModelActionExecute));
    connect(btnPrint, &QAbstractButton::clicked, this, GuardedSlot(&TfrmModelsBase::PrintActionExecute));
    connect(m_btnExport, &QAbstractButton::clicked, this, GuardedSlot(&TfrmModelsBase::ExportActionExecute));
    connect(btnClose, &QAbstractButton::clicked, this, GuardedSlot(&TfrmModelsBase::CloseActionExecute));
    // Not guarded. itemChanged only adjusts quantities, and the flags filter out the changes the
    // code makes itself.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *it, int col) { itemChanged(it, col); });
    // A double-click opens the same quantity dialog as the button and Enter.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, GuardedSlot(&TfrmModelsBase::QuantityActionExecute));
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { updateActions(); });

    resize(560, 380);
    // The layout is read after the resize, so saved widths replace the built ones.
    readLayout();
    // The base loads inside Guarded, so a load failure is reported and the navigator stays
    // unfilled instead of construction failing.
    Guarded([this] { FormShow(); });
}

TfrmModelsBase::~TfrmModelsBase() = default;

QString TfrmModelsBase::LayoutSection() const { return QString::fromLatin1(kSection); }

// --- showing -------------------------------------------------------------------------

void TfrmModelsBase::FormShow()
{
    // Load reads the sections again. FillNavigator then keeps the previously selected section if
    // its name still exists.
    m_view.Load();
    FillNavigator(QString());
}

void TfrmModelsBase::readLayout()
{
    const kv::TIniFile &ini = Context().settings().Ini();
    // The bar's width is fixed from the settings, and writeLayout stores it back on close.
    m_bar->setFixedWidth(kv::ReadKey(ini, kv::key::ModelsOutLookWidth));
    // Without a key (or with one too narrow to see) a column keeps the width
    // it is built with, "Название" 225 and "Количество" 75: the names are
    // read whole, not as their first letters.
    for (int c = 0; c < 2; ++c) {
        const int built = m_list->columnWidth(c);
        m_list->setColumnWidth(
            c, kv::bounds::ColumnWidth(
                   ini.ReadInteger(QString::fromLatin1(kSection), QStringLiteral("lvw_Width%1").arg(c), built), built));
    }
}

void TfrmModelsBase::writeLayout()
{
    kv::TIniFile &ini = Context().settings().Ini();
    ini.Update([&] {
        kv::WriteKey(ini, kv::key::ModelsOutLookWidth, m_bar->width());
        for (int c = 0; c < 2; ++c)
            ini.WriteInteger(QString::fromLatin1(kSection), QStringLiteral("lvw_Width%1").arg(c), m_list->columnWidth(c));
    });
}

int TfrmModelsBase::CurrentEntry() const
{
    TgwOutlookListItem *it = m_navigator->GetSelectedItem();
    // Returns -1 when nothing is selected. Entries 0 and 1 are the two pseudo-sections.
    return it ? it->Index() : -1;
}

kv::TmdlModelInfo *TfrmModelsBase::CurrentModel() const
{
    QTreeWidgetItem *it = m_list->currentItem();
    // Returns the pointer stored on the item, not a copy, or null without a current row.
    return it ? static_cast<kv::TmdlModelInfo *>(it->data(0, kModelRole).value<void *>()) : nullptr;
}

void TfrmModelsBase::FillNavigator(const QString &select)
{
    QString name = select;
    // An empty select keeps the currently shown section, by name, across the rebuild.
    if (name.isEmpty() && m_navigator->GetSelectedItem()) name = m_navigator->GetSelectedItem()->Text();
    m_filling = true;
    m_navigator->Items()->Clear();
    // Falls back to entry 0 when the name is no longer there, for example after its section is
    // deleted.
    int chosen = 0;
    for (int i = 0; i < m_view.Sections().Count(); ++i) {
        TgwOutlookListItem *it = m_navigator->Items()->Add();
        it->SetText(m_view.Sections()[i].Name);
        it->SetImageIndex(67);
        it->SetSeparation(2);
        it->SetTextAlignment(kv::gw::taLeftJustify);
        it->SetGlyphOffset(1);
        // Tag holds the section's index, the same as its position in m_view.Sections().
        it->Tag = i;
        // The comparison is exact. If two names were equal, the later one would win.
        if (!name.isEmpty() && m_view.Sections()[i].Name == name) chosen = i;
    }
    // Cleared before SelectEntry, which sets and clears the flag again itself.
    m_filling = false;
    SelectEntry(chosen);
}

void TfrmModelsBase::SelectEntry(int entry)
{
    m_filling = true;
    if (TgwOutlookListItem *it = m_navigator->Items()->Item(entry)) {
        it->SetSelected(true);
        // Scrolls to the top first, then brings the selected item into view when the navigator is
        // shown and has height.
        m_navigator->SetTopItem(m_navigator->Items()->Item(0));
        if (m_navigator->isVisible() && m_navigator->height() > 0) m_navigator->MakeVisible(it);
    }
    m_filling = false;
    // ShowEntry runs even when no navigator item matched entry.
    ShowEntry(entry);
}

void TfrmModelsBase::ShowEntry(int entry)
{
    m_filling = true;
    // Sorting is off while filling, so rows keep their insert order. Turning it back on sorts them
    // once.
    m_list->setSortingEnabled(false);
    m_list->clear();
    for (kv::TmdlModelInfo *m : m_view.ModelsOf(entry)) {
        auto *it = new QTreeWidgetItem(m_list);
        it->setText(0, m->Name);
        it->setText(1, QString::number(m->Quantity));
        it->setData(0, kModelRole, QVariant::fromValue<void *>(m));
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // The check mirrors the quantity: any positive count is checked, and 0 is not.
        it->setCheckState(0, m->Quantity > 0 ? Qt::Checked : Qt::Unchecked);
    }
    m_list->setSortingEnabled(true);
    // The first row in sorted order becomes current, so the model actions are enabled whenever the
    // entry has models.
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
    m_filling = false;
    // Run once more at the end, so the actions match the finished list.
    updateActions();
}

void TfrmModelsBase::updateActions()
{
    // A section can be added from any entry, so an empty base on a fresh
    // installation gets its first; the two pseudo-sections keep their names.
    const bool section = CurrentEntry() > 1;
    for (QAction *a : m_sectionActions) a->setEnabled(section);
    // Add is enabled again after the loop, so it stays available from any entry.
    m_sectionActions[0]->setEnabled(true);
    const bool row = m_list->currentItem() != nullptr;
    for (QAction *a : m_modelActions) a->setEnabled(row);
    // Export and quantity need a current model, like the model menu.
    m_btnExport->setEnabled(row);
    m_btnQuantity->setEnabled(row);
}

// --- quantities -----------------------------------------------------------------------

void TfrmModelsBase::setRowQuantity(QTreeWidgetItem *item, int quantity)
{
    // Rows without a model pointer are left as they are.
    auto *m = static_cast<kv::TmdlModelInfo *>(item->data(0, kModelRole).value<void *>());
    if (!m) return;
    m->Quantity = quantity;
    // The previous flag is restored rather than cleared, so a call made during a fill keeps that
    // fill muted.
    const bool was = m_filling;
    m_filling = true;
    item->setText(1, QString::number(quantity));
    // Changing the check raises itemChanged. The flag stops that handler from changing the
    // quantity again.
    item->setCheckState(0, quantity > 0 ? Qt::Checked : Qt::Unchecked);
    m_filling = was;
}

void TfrmModelsBase::itemChanged(QTreeWidgetItem *item, int column)
{
    // Only user clicks on the check column count. Changes made by the code and by model-list
    // applying are ignored.
    if (m_filling || m_applying || column != 0) return;
    auto *m = static_cast<kv::TmdlModelInfo *>(item->data(0, kModelRole).value<void *>());
    if (!m) return;
    // Checking a model with quantity 0 sets it to 1, and unchecking sets 0. A checked row that
    // already has a count keeps it, for example 5 stays 5.
    if (item->checkState(0) == Qt::Checked && m->Quantity == 0)
        setRowQuantity(item, 1);
    else if (item->checkState(0) == Qt::Unchecked && m->Quantity > 0)
        setRowQuantity(item, 0);
}

bool TfrmModelsBase::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_list && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            Guarded([this] { QuantityActionExecute(); });
            // The key is consumed, so the tree never sees Enter.
            return true;
        }
    }
    return TMdiChild::eventFilter(o, e);
}

void TfrmModelsBase::QuantityActionExecute()
{
    QTreeWidgetItem *item = m_list->currentItem();
    kv::TmdlModelInfo *m = CurrentModel();
    if (!item || !m) return;
    kv::Owned<TfrmChangeQuantity> dlg(new TfrmChangeQuantity(this));
    const QRect r = m_list->visualItemRect(item);
    // The dialog opens just under the current row, at its left edge, in screen coordinates.
    dlg->move(m_list->viewport()->mapToGlobal(QPoint(r.left(), r.bottom())));
    dlg->SetQuantity(m->Quantity);
    // Gone with the window when it closes meanwhile; nothing to set then.
    if (ui().runModal(*dlg) != QDialog::Accepted || !dlg) return;
    // Negative entries are clamped to 0, which also unchecks the row.
    setRowQuantity(item, std::max(0, dlg->Quantity()));
}

void TfrmModelsBase::UncheckActionExecute()
{
    // Counts are cleared in the data, and the rows are then rebuilt from it, since the items copy
    // the counts into their text and checks.
    m_view.ClearQuantities(CurrentEntry());
    ShowEntry(CurrentEntry());
}

void TfrmModelsBase::UncheckAllActionExecute()
{
    m_view.ClearAllQuantities();
    ShowEntry(CurrentEntry());
}

void TfrmModelsBase::ApplyModelLists(const QStringList &files, QStringList &notFound, QList<int> &counts)
{
    // Set while the lists are applied, and cleared both on success and before a rethrow, so
    // itemChanged ignores the changes meanwhile.
    m_applying = true;
    try {
        m_view.ApplyModelLists(files, notFound, counts);
    } catch (...) {
        m_applying = false;
        throw;
    }
    m_applying = false;
    // Afterwards entry 1 is shown, when it exists.
    if (m_view.Sections().Count() > 1) SelectEntry(1);
}

void TfrmModelsBase::AddModel(const QString &storageName, const kv::TmdlModelInfo &model)
{
    m_view.AddModel(storageName, model);
    // Only the list of the current entry is refreshed; the navigator is not rebuilt.
    ShowEntry(CurrentEntry());
}

QList<QPair<QString, int>> TfrmModelsBase::PrintList()
{
    QList<QPair<QString, int>> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        auto *m = static_cast<kv::TmdlModelInfo *>(m_list->topLevelItem(i)->data(0, kModelRole).value<void *>());
        // Only nonzero quantities are listed, in the list's current sorted order, and only for the
        // shown entry.
        if (m && m->Quantity != 0) out << qMakePair(m->Name, m->Quantity);
    }
    return out;
}

// --- part base from models ---------------------------------------------------------------

void TfrmModelsBase::CreateGroupActionExecute()
{
    QStringList names, counts;
    QList<kv::ImportedPart> parts;
    QString mergeFailure;
    {
        BusyCursor busy;
        // All sections are passed. PartsFromModels returns the parts and fills names and counts,
        // which are paired by index below.
        parts = kv::PartsFromModels(Context().paths(), m_view.Sections(), names, counts, &mergeFailure);
    }
    // A merge problem is reported, but the window still opens with what was gathered.
    if (!mergeFailure.isEmpty())
        ui().error(mergeFailure, this);
    QList<QPair<QString, QString>> models;
    for (int i = 0; i < names.size(); ++i) models << qMakePair(names[i], counts[i]);
    // A null return (no frame) is ignored here, and an empty parts list still gives a window.
    NewGroupWindowWith(Context(), parts, models, QString());
}

// --- sections ----------------------------------------------------------------------------

QString TfrmModelsBase::askSectionName(const QString &start, int except)
{
    QString name = start;
    // Loops until the name is free or the user cancels. A taken name is offered again for editing.
    while (true) {
        QString text = name;
        if (!InputNameDialog(ui(), text, this)) return QString();
        // except is the index allowed to keep its own name; -1 checks the name against every
        // section.
        if (!m_view.SectionNameTaken(text, except)) return text;
        ui().error(kv::Msg<65145>(), this);
        name = text;
    }
}

void TfrmModelsBase::AddSectionActionExecute()
{
    const QString name = askSectionName(QString(), -1);
    if (name.isEmpty()) return;
    const int at = m_view.AddSection(name);
    // AddSection returns the new index, and that section's name selects it after the rebuild.
    FillNavigator(m_view.Sections()[at].Name);
}

void TfrmModelsBase::RenameSectionActionExecute()
{
    const int entry = CurrentEntry();
    // The pseudo-sections 0 and 1, and the no-selection case, are left alone.
    if (entry <= 1) return;
    const QString name = askSectionName(m_view.Sections()[entry].Name, entry);
    if (name.isEmpty()) return;
    // Renaming may move the section, so the returned index, not entry, names the one to select.
    const int at = m_view.RenameSection(entry, name);
    FillNavigator(m_view.Sections()[at].Name);
}

void TfrmModelsBase::DeleteSectionActionExecute()
{
    const int entry = CurrentEntry();
    if (entry <= 1) return;
    // Two confirmations are asked before deleting. Afterwards entry 0 is shown.
    if (ui().confirm(kv::Msg<65149>(), kv::MsgButtons::YesNo, this) != kv::ModalResult::Yes) return;
    if (ui().warn(kv::Msg<65150>(), kv::MsgButtons::YesNo, this) != kv::ModalResult::Yes) return;
    m_view.DeleteSection(entry);
    FillNavigator(m_view.Sections()[0].Name);
}

// --- models ---------------------------------------------------------------------------------

void TfrmModelsBase::ModelPropsActionExecute()
{
    kv::TmdlModelInfo *m = CurrentModel();
    if (!m) return;
    const int from = m_view.SectionOf(m);
    QString name = m->Name;
    QString section = m_view.Sections()[from].Name;
    // Passing no group makes the dialog only choose a name and section, never add a model.
    if (!ExecuteModelParams(Context(), nullptr, name, section, this)) return;
    const int shown = m_view.ChangeModel(m, name, section);
    // When the model keeps its section, only the row's text is renamed in place, so the current
    // row stays.
    if (shown == from && kv::FindSectionByName(m_view.Sections(), section) == from) {
        if (QTreeWidgetItem *it = m_list->currentItem()) {
            m_filling = true;
            it->setText(0, name);
            m_filling = false;
        }
        return;
    }
    // Otherwise the list is rebuilt. A pseudo-section stays shown, and a real one switches to the
    // section that ChangeModel returned.
    SelectEntry(CurrentEntry() <= 1 ? CurrentEntry() : shown);
}

void TfrmModelsBase::OpenModelActionExecute()
{
    kv::TmdlModelInfo *m = CurrentModel();
    if (!m) return;
    // Raises an error when a window already holds this model's table.
    OpenModelAsGroup(Context(), m->Name, m->PartsTable);
}

void TfrmModelsBase::DeleteModelActionExecute()
{
    kv::TmdlModelInfo *m = CurrentModel();
    if (!m) return;
    const QString name = m->Name;
    if (ui().confirm(kv::FormatMsg<65164>({name}), kv::MsgButtons::YesNo, this) != kv::ModalResult::Yes) return;
    // The entry and the section are read before DeleteModel; m is not used after it.
    const int entry = CurrentEntry();
    const int section = m_view.SectionOf(m);
    // The callback lets the view ask whether a group window has a parts table open.
    m_view.DeleteModel(m, [](const QString &table) { return IsGroupTableOpen(table); });
    // A pseudo-section stays shown; otherwise the model's former section is shown.
    SelectEntry(entry <= 1 ? entry : section);
}

// --- print, export, close ----------------------------------------------------------------------

void TfrmModelsBase::PrintActionExecute() { PrintModelsList(Context(), PrintList(), this); }

void TfrmModelsBase::ExportActionExecute()
{
    kv::TmdlModelInfo *m = CurrentModel();
    if (!m) return;
    kv::FileChoice c;
    c.save = true;
    c.title = u("Экспорт карт раскроя в INI - файл");
    c.filter = u("INI - файлы (*.ini)|*.ini|Все файлы|*.*");
    c.defaultExt = QStringLiteral("ini");
    c.folder = Context().paths().ExportFolder();
    const QString file = ui().chooseFile(c, this);
    if (file.isEmpty()) return;
    BusyCursor busy;
    // Material codes become names through the context; a code with no name gives an empty string.
    kv::ExportModelParts(kv::ModelTablePath(Context().paths(), m->PartsTable), file,
                         [this](int code) { return MaterialNameOf(Context(), code); });
}

void TfrmModelsBase::CloseActionExecute() { CloseChild(); }

// Column and bar widths are saved when the window closes.
void TfrmModelsBase::FormClose() { writeLayout(); }

// --- the one window --------------------------------------------------------------------------

TfrmModelsBase *FindModelsBaseWindow(AppContext &ctx)
{
    if (IMainWindow *frame = ctx.mainWindow())
        return qobject_cast<TfrmModelsBase *>(frame->FindChildOfKind(ChildKind::ModelsBase));
    return nullptr;
}

TfrmModelsBase *CreateModelsBaseWindow(AppContext &ctx)
{
    // An open window is reused rather than a second one being made.
    if (TfrmModelsBase *w = FindModelsBaseWindow(ctx)) return w;
    auto *w = new TfrmModelsBase(ctx);
    // Shown after construction, which has already loaded the base.
    w->ShowChild();
    return w;
}
