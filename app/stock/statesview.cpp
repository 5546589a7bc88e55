/*
 * Lists the saved warehouse states and lets the user edit a state's remark, delete a state or
 * restore one, and asks the stock's save questions before a close. The viewer holds a
 * WareHouseStates store built from the context's paths. It fills a three-column list from that
 * store, keeping each state's number in the row so the actions can find it. Every action goes
 * through a QAction mirrored by a button, and each action's slot runs inside the Ui's guarded
 * call. Geometry and column widths are read when the window opens and written back when it is
 * destroyed.
 */
#include "app/stock/statesview.h"

#include "app/common/appcontext.h"
#include "app/stock/stockdialogs.h"
#include "controls/winlayout.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/opening.h"
#include "platform/ui.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace kv;

namespace {

const QString kSection = QStringLiteral("ViewWHs");
const QString kList = QStringLiteral("lvwWHs");

} // namespace

TfrmSaveWareHouse::TfrmSaveWareHouse(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSaveWareHouse"));
    setWindowTitle(QStringLiteral("Сохрание состояния склада"));
    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setMinimumWidth(320);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Описание"), edRemark);
    auto *bbOk = new QPushButton(QStringLiteral("&Да"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    auto *bbCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    edRemark->setFocus();
}

std::optional<QString> TfrmSaveWareHouse::Ask(Ui &ui, const QString &preset, QWidget *parent)
{
    // The dialog is checked again after the modal run, so the remark is read only from a dialog
    // that still exists; Cancel, or a dialog that is gone, gives nullopt.
    Owned<TfrmSaveWareHouse> d(new TfrmSaveWareHouse(parent));
    d->edRemark->setText(preset);
    if (ui.runModal(*d) != QDialog::Accepted || !d) return std::nullopt;
    return d->edRemark->text();
}

StockAnswer AskStockQuestion(Ui &ui, const QString &question, bool confirmation, QWidget *parent)
{
    const ModalResult r = confirmation ? ui.confirm(question, MsgButtons::YesNoCancel, parent)
                                       : ui.warn(question, MsgButtons::YesNoCancel, parent);
    // Any answer other than Yes or No, such as closing the box, counts as Cancel.
    return r == ModalResult::Yes ? StockAnswer::Yes : r == ModalResult::No ? StockAnswer::No : StockAnswer::Cancel;
}

bool StockCloseQuery(StockService &stock, Ui &ui, QWidget *parent, const std::function<void(bool scraps)> &rowKept)
{
    // The QPointer goes null if the parent widget is destroyed while a message box is open, so the
    // callbacks can tell whether the window still exists.
    const QPointer<QWidget> guard(parent);
    return stock.CloseQuery([&](const QString &q) { return AskStockQuestion(ui, q, false, parent); },
                            [&](const QString &msg) { ui.error(msg, parent); },
                            [&](const QString &q, bool scraps) {
                                // Yes gives the unsaved row up and lets the close go on; any other
                                // answer keeps the row and refuses the close.
                                if (ui.warn(q, MsgButtons::YesNo, parent) == ModalResult::Yes) return true;
                                // The window may have gone while the box was open.
                                if (rowKept && (guard || !parent)) rowKept(scraps);
                                return false;
                            });
}

TfrmViewWareHouses::TfrmViewWareHouses(AppContext &ctx, StockService &stock, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_stock(stock), m_states(ctx.paths())
{
    AttachUi(this, &ctx.ui());
    setObjectName(QStringLiteral("frmViewWareHouses"));
    setWindowTitle(QStringLiteral("Просмотр состояний склада"));
    lvwWHs = new QTreeWidget(this);
    lvwWHs->setObjectName(kList);
    lvwWHs->setRootIsDecorated(false);
    lvwWHs->setColumnCount(3);
    lvwWHs->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Описание")});
    lvwWHs->header()->resizeSection(2, 240);

    // Pairs each action with a button: the button's click triggers the action, and every later
    // change to the action's enabled state is copied to the button. The button's text is copied
    // from the action once, at creation.
    auto makeAction = [this](const char *name, const char *text) {
        auto *a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        auto *b = new QPushButton(a->text(), this);
        b->setObjectName(QStringLiteral("btn") + a->objectName());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        return std::make_pair(a, b);
    };
    auto [edit, bEdit] = makeAction("EditAction", "Изменить");
    auto [del, bDel] = makeAction("DeleteAction", "Удалить");
    auto [restore, bRestore] = makeAction("RestoreAction", "Восстановить");
    auto [close, bClose] = makeAction("CloseAction", "Закрыть");
    EditAction = edit, DeleteAction = del, RestoreAction = restore, CloseAction = close;
    // Wraps a member slot so that it runs through the Ui's guarded call with this window passed
    // along.
    auto guarded = [this](void (TfrmViewWareHouses::*slot)()) {
        return [this, slot] { m_ctx.ui().guarded([this, slot] { (this->*slot)(); }, this); };
    };
    connect(EditAction, &QAction::triggered, this, guarded(&TfrmViewWareHouses::EditActionExecute));
    connect(DeleteAction, &QAction::triggered, this, guarded(&TfrmViewWareHouses::DeleteActionExecute));
    connect(RestoreAction, &QAction::triggered, this, guarded(&TfrmViewWareHouses::RestoreActionExecute));
    connect(CloseAction, &QAction::triggered, this, &QDialog::accept);
    connect(lvwWHs, &QTreeWidget::itemSelectionChanged, this, &TfrmViewWareHouses::UpdateActions);
    // A double click and the Enter key both go through EditAction, so the list and the button
    // share one path; EditActionExecute returns at once when no row is selected.
    connect(lvwWHs, &QTreeWidget::itemDoubleClicked, EditAction, &QAction::trigger);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {bEdit, bDel, bRestore}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(bClose);
    auto *h = new QHBoxLayout(this);
    h->addWidget(lvwWHs, 1);
    h->addLayout(buttons);
    // This is only the first size; showEvent loads the stored geometry over it when the window
    // opens.
    resize(520, 300);
    UpdateActions();
}

TfrmViewWareHouses::~TfrmViewWareHouses()
{
    // The guarded call gets no window because this one is being destroyed.
    m_ctx.ui().guarded([this] {
        TIniFile &ini = m_ctx.settings().Ini();
        StoreFormGeometry(this, ini, kSection);
        WriteListViewColumns(ini, kSection, kList, HeaderSectionSizes(lvwWHs->header()));
    });
}

void TfrmViewWareHouses::showEvent(QShowEvent *e)
{
    if (kv::OpensWindow(*this, e)) {
        m_ctx.ui().guarded([this] {
            TIniFile &ini = m_ctx.settings().Ini();
            LoadFormGeometry(this, ini, kSection, true, true);
            // The header's current widths are the defaults; ReadListViewColumns replaces only
            // those that the ini file holds.
            QList<int> widths = HeaderSectionSizes(lvwWHs->header());
            ReadListViewColumns(ini, kSection, kList, widths);
            ApplyHeaderSectionSizes(lvwWHs->header(), widths);
            // The list is read from the store each time the window opens, so it shows the states
            // as they are then.
            FillList();
        }, this);
    }
    QDialog::showEvent(e);
}

void TfrmViewWareHouses::keyPressEvent(QKeyEvent *e)
{
    // Enter on the list edits the selected row instead of going to the dialog's default-button
    // handling.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && lvwWHs->hasFocus()) {
        EditAction->trigger();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmViewWareHouses::FillList()
{
    // clear() drops the selection, so UpdateActions afterwards disables the row actions until a
    // row is picked.
    lvwWHs->clear();
    for (const WareHouseState &s : m_states.List()) {
        auto *item = new QTreeWidgetItem(lvwWHs, {s.date, s.time, s.remark});
        // The state's number goes under Qt::UserRole in column 0, where selectedNumber reads it
        // back.
        item->setData(0, Qt::UserRole, s.number);
    }
    UpdateActions();
}

int TfrmViewWareHouses::selectedNumber() const
{
    QTreeWidgetItem *item = lvwWHs->currentItem();
    // Gives 0 when there is no current row or the current row is not selected, so 0 means "no
    // state".
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TfrmViewWareHouses::UpdateActions()
{
    // Only a positive number enables the actions; a row whose number is 0 leaves them off.
    const bool on = selectedNumber() > 0;
    for (QAction *a : {EditAction, DeleteAction, RestoreAction}) a->setEnabled(on);
}

void TfrmViewWareHouses::EditActionExecute()
{
    QTreeWidgetItem *item = lvwWHs->currentItem();
    const int n = selectedNumber();
    if (!n) return;
    // The dialog opens on the row's present remark from column 2. On Cancel neither the store nor
    // the row changes.
    const std::optional<QString> text = TfrmSaveWareHouse::Ask(m_ctx.ui(), item->text(2), this);
    if (!text) return;
    m_states.SetRemark(n, *text);
    item->setText(2, *text);
}

void TfrmViewWareHouses::DeleteActionExecute()
{
    const int n = selectedNumber();
    if (!n) return;
    if (m_ctx.ui().confirm(Msg<65056>(), MsgButtons::YesNo, this) != ModalResult::Yes) return;
    m_states.Delete(n);
    // Deleting the QTreeWidgetItem also removes it from the list; the store was updated first, so
    // both agree.
    delete lvwWHs->currentItem();
    UpdateActions();
}

void TfrmViewWareHouses::RestoreActionExecute()
{
    const int n = selectedNumber();
    if (!n) return;
    const bool restored = RestoreWareHouseState(
        m_stock, m_states, n,
        [this](const QString &q) { return AskStockQuestion(m_ctx.ui(), q, q == Msg<65057>(), this); },
        [this] { return TfrmSaveWareHouse::Ask(m_ctx.ui(), QString(), this); });
    // A successful restore closes the viewer. Otherwise the list is read again, so it matches
    // whatever the restore attempt left in the store.
    if (restored) accept();
    else FillList();
}
