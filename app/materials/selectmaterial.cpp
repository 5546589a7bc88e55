/*
 * Holds two material choosers. TfrmSelectMaterial shows the current material's text and a lookup
 * list fed by a query over the materials table, sorted by name. Prepare opens that query and
 * preselects the given code, and Replace is enabled only while the list holds a numeric code.
 * TfrmSelectMaterialDlg lists MaterialsService's material items in a wrapping multi-column list.
 * Its column count comes from a spin edit and is stored in the settings together with the window
 * geometry. Each chooser has an Execute function that runs it modally and hands back the chosen
 * code, or a result meaning that nothing was chosen.
 */
#include "app/materials/selectmaterial.h"

#include "app/common/appcontext.h"
#include "controls/lookuplist.h"
#include "controls/spinedit.h"
#include "controls/winlayout.h"
#include "data/materials/materials.h"
#include "data/messages.h"
#include "data/settings.h"
#include "platform/db/query.h"
#include "platform/error.h"
#include "platform/ui.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace kv;

namespace {

QPushButton *button(QWidget *owner, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, owner);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Selects the first row whose code stored under Qt::UserRole equals code. If no row matches, the
// current row stays unchanged.
void selectCode(QListWidget *list, int code)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toInt() == code) {
            list->setCurrentRow(i);
            return;
        }
    }
}

// The current item counts only while it is also selected. An empty list, or a current row that is
// not selected, gives -1.
int codeOf(const QListWidget *list)
{
    const QListWidgetItem *it = list->currentItem();
    return it && it->isSelected() ? it->data(Qt::UserRole).toInt() : -1;
}

} // namespace

// --- TfrmSelectMaterial ---------------------------------------------------------

TfrmSelectMaterial::TfrmSelectMaterial(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    kv::AttachUi(this, &ctx.ui());
    setObjectName(QStringLiteral("frmSelectMaterial"));
    setWindowTitle(QStringLiteral("Выбор материала"));
    resize(320, 360);

    lblCurrentCaption = new QLabel(QStringLiteral("Текущий материал:"), this);
    lblCurrentCaption->setObjectName(QStringLiteral("lblCurrentCaption"));
    lblCurrent = new QLabel(this);
    lblCurrent->setObjectName(QStringLiteral("lblCurrent"));
    QFont bold = lblCurrent->font();
    bold.setBold(true);
    lblCurrent->setFont(bold);
    dblMaterials = new TExDBLookupList(this);
    dblMaterials->setObjectName(QStringLiteral("dblMaterials"));
    dblMaterials->SetLookupField(QStringLiteral("Code"));
    dblMaterials->SetLookupDisplay(QStringLiteral("Material"));
    dblMaterials->SetIndexSwitch(false);
    ReplaceAction = new QAction(QStringLiteral("&Заменить"), this);
    ReplaceAction->setObjectName(QStringLiteral("ReplaceAction"));
    bbReplace = button(this, "bbReplace", ReplaceAction->text());
    // Enter replaces, as the button does (Esc cancels).
    bbReplace->setDefault(true);
    bbCancel = button(this, "bbCancel", QStringLiteral("&Отмена"));

    auto *top = new QHBoxLayout;
    top->addWidget(lblCurrentCaption);
    top->addWidget(lblCurrent, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbReplace);
    buttons->addWidget(bbCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(dblMaterials, 1);
    lay->addLayout(buttons);

    connect(ReplaceAction, &QAction::triggered, this, &TfrmSelectMaterial::ReplaceActionExecute);
    // The button follows the action's enabled state each time the action changes.
    connect(ReplaceAction, &QAction::changed, this, [this] { bbReplace->setEnabled(ReplaceAction->isEnabled()); });
    // The button triggers the action instead of accepting directly, so a click passes through the
    // same code check as a double click.
    connect(bbReplace, &QPushButton::clicked, ReplaceAction, &QAction::trigger);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(dblMaterials, &TExLookupControl::NotifyChange, this, &TfrmSelectMaterial::ReplaceActionUpdate);
    connect(dblMaterials, &TExLookupControl::Click, this, &TfrmSelectMaterial::ReplaceActionUpdate);
    connect(dblMaterials, &TExLookupControl::DblClick, ReplaceAction, &QAction::trigger);
    ReplaceActionUpdate();
}

TfrmSelectMaterial::~TfrmSelectMaterial()
{
    // The list lets go of the query before the query goes.
    dblMaterials->SetLookupSource(nullptr);
}

bool TfrmSelectMaterial::Prepare(int code, const QString &currentText)
{
    lblCurrent->setText(currentText);
    // The list and the source drop the old query before make_unique replaces it, because that
    // assignment destroys the previous query.
    dblMaterials->SetLookupSource(nullptr);
    m_source.SetDataSet(nullptr);
    m_query = std::make_unique<Query>();
    try {
        m_query->AddSQL(
            QStringLiteral("select * from %1 m").arg(Query::QuotePath(m_ctx.materials().CheckedMaterialsTable())));
        m_query->AddSQL(QStringLiteral("order by m.\"Material\""));
        m_query->Open();
        m_source.SetDataSet(m_query.get());
        dblMaterials->SetLookupSource(&m_source);
    } catch (const std::exception &e) {
        // Everything set up so far is undone, so the dialog is left without a query and Prepare
        // reports failure.
        dblMaterials->SetLookupSource(nullptr);
        m_source.SetDataSet(nullptr);
        m_query.reset();
        // Which file could not be read, and why, after the chooser's own words.
        const auto *why = dynamic_cast<const kv::Error *>(&e);
        // A kv::Error adds its own message on a new line after the general text. Any other
        // exception shows the general text alone.
        m_ctx.ui().error(why ? Msg<65073>() + QLatin1Char('\r') + why->message() : Msg<65073>(), this);
        return false;
    }
    // The code is set as text because the list's key is compared to it as a string just below.
    dblMaterials->SetLookupValue(QString::number(code));
    // A code the base does not hold preselects nothing: it is no choice.
    Field *key = dblMaterials->KeyField();
    if (!key || key->AsString() != dblMaterials->LookupValue()) dblMaterials->SetLookupValue(QString());
    ReplaceActionUpdate();
    return true;
}

int TfrmSelectMaterial::SelectedCode() const
{
    bool ok = false;
    // A lookup value that is not a number gives -1. This includes the empty value set for a code
    // the base does not hold.
    const int code = dblMaterials->LookupValue().toInt(&ok);
    return ok ? code : -1;
}

void TfrmSelectMaterial::ReplaceActionUpdate()
{
    ReplaceAction->setEnabled(SelectedCode() >= 0);
    bbReplace->setEnabled(ReplaceAction->isEnabled());
}

void TfrmSelectMaterial::ReplaceActionExecute()
{
    // The code is checked again here, so a trigger while no numeric code is selected does not
    // accept.
    if (SelectedCode() >= 0) accept();
}

bool ExecuteSelectMaterial(AppContext &ctx, int &code, const QString &currentText, QWidget *parent)
{
    kv::Owned<TfrmSelectMaterial> f(new TfrmSelectMaterial(ctx, parent));
    // A failed Prepare has already shown its error. The dialog is not shown and code keeps the
    // caller's value.
    if (!f->Prepare(code, currentText)) return false;
    if (ctx.ui().runModal(*f) != QDialog::Accepted || !f) return false;
    // code is written only on accept, so a cancel leaves the caller's value as it was.
    code = f->SelectedCode();
    return true;
}

// --- TfrmSelectMaterialDlg ------------------------------------------------------

TfrmSelectMaterialDlg::TfrmSelectMaterialDlg(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    kv::AttachUi(this, &ctx.ui());
    setObjectName(QStringLiteral("SelMatDlg"));
    setProperty("kvClassName", QStringLiteral("SelMatDlg"));
    setWindowTitle(QStringLiteral("Выбор материала"));
    resize(420, 360);

    lbxMaterials = new QListWidget(this);
    lbxMaterials->setObjectName(QStringLiteral("lbxMaterials"));
    lbxMaterials->setFlow(QListView::TopToBottom);
    lbxMaterials->setWrapping(true);
    lbxMaterials->setResizeMode(QListView::Adjust);
    lbxMaterials->setUniformItemSizes(true);
    // Each row is 1.2 times the font height. For a 15-pixel font that gives int(18.0) = 18 pixels.
    m_itemHeight = int(QFontMetrics(lbxMaterials->font()).height() * 1.2);
    // The filter sits on the viewport because a viewport resize is what changes the width
    // available to the columns.
    lbxMaterials->viewport()->installEventFilter(this);
    lblColumns = new QLabel(QStringLiteral("Столбцов: "), this);
    lblColumns->setObjectName(QStringLiteral("lblColumns"));
    seColumns = new TExSpinEdit(this);
    seColumns->setObjectName(QStringLiteral("seColumns"));
    // The spin limits come from the setting's own range, so any stored count can be shown.
    seColumns->setMinValue(key::SelMatDlgColumns.range.least);
    seColumns->setMaxValue(key::SelMatDlgColumns.range.most);
    // Changed by its buttons and arrow keys only, and passed over by Tab.
    seColumns->setEditorEnabled(false);
    seColumns->setFocusPolicy(Qt::ClickFocus);
    lblColumns->setBuddy(seColumns);
    bbOk = button(this, "bbOk", QStringLiteral("&Да"));
    bbOk->setDefault(true);
    bbCancel = button(this, "bbCancel", QStringLiteral("&Отмена"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblColumns);
    bottom->addWidget(seColumns);
    bottom->addStretch(1);
    bottom->addWidget(bbOk);
    bottom->addWidget(bbCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lbxMaterials, 1);
    lay->addLayout(bottom);

    connect(seColumns, &TExSpinEdit::Change, this, &TfrmSelectMaterialDlg::seColumnsChange);
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbxMaterials, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    Settings &s = m_ctx.settings();
    LoadFormGeometry(this, s.Ini(), QString::fromLatin1(section::SelMatDlg), true, true);
    seColumns->setValue(s.Get(key::SelMatDlgColumns));
    // The layout is applied after the stored geometry and column count are set, because both
    // affect the cell width.
    layoutColumns();
}

TfrmSelectMaterialDlg::~TfrmSelectMaterialDlg()
{
    // Column count and geometry are stored when the dialog is destroyed, so they are kept however
    // it ended. Any failure is left to guarded.
    m_ctx.ui().guarded([&] {
        Settings &s = m_ctx.settings();
        s.Set(key::SelMatDlgColumns, seColumns->IntValue());
        StoreFormGeometry(this, s.Ini(), QString::fromLatin1(section::SelMatDlg));
    });
}

void TfrmSelectMaterialDlg::Prepare(int code)
{
    lbxMaterials->clear();
    // Each item's code is stored under Qt::UserRole, where selectCode and codeOf read it.
    for (const MaterialItem &m : m_ctx.materials().MaterialItems(false)) {
        auto *it = new QListWidgetItem(m.name, lbxMaterials);
        it->setData(Qt::UserRole, m.code);
    }
    selectCode(lbxMaterials, code);
    // The layout is applied again after the list is refilled.
    layoutColumns();
}

int TfrmSelectMaterialDlg::SelectedCode() const
{
    return codeOf(lbxMaterials);
}

void TfrmSelectMaterialDlg::seColumnsChange()
{
    layoutColumns();
}

bool TfrmSelectMaterialDlg::eventFilter(QObject *o, QEvent *e)
{
    // The base filter still runs afterwards, so the resize itself goes ahead as usual.
    if (o == lbxMaterials->viewport() && e->type() == QEvent::Resize) layoutColumns();
    return QDialog::eventFilter(o, e);
}

void TfrmSelectMaterialDlg::layoutColumns()
{
    // Items flow downward and wrap into the next column, so the cell width sets how many columns
    // fit. For example, 3 columns on a 390-pixel viewport give 130-pixel cells. A count below 1 is
    // treated as 1, and cells are never narrower than 20 pixels.
    const int cols = std::max(1, seColumns->IntValue());
    const int width = std::max(20, lbxMaterials->viewport()->width() / cols);
    lbxMaterials->setGridSize(QSize(width, m_itemHeight));
}

int ExecuteSelectMaterialDlg(AppContext &ctx, int code, QWidget *parent)
{
    kv::Owned<TfrmSelectMaterialDlg> f(new TfrmSelectMaterialDlg(ctx, parent));
    // A failure while filling the list is reported against parent, and the dialog still opens with
    // whatever was added.
    ctx.ui().guarded([&] { f->Prepare(code); }, parent);
    // The code is read only when the dialog was accepted and f still holds it; otherwise the
    // result is -1.
    return ctx.ui().runModal(*f) == QDialog::Accepted && f ? f->SelectedCode() : -1;
}
