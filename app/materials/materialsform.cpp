/*
 * Implements the materials window. The constructor builds the toolbar actions, the external-base
 * notice and the grid. FormShow runs when kv::OpensWindow reports that the show event opens the
 * window. It opens the working copy through MaterialsService, binds the grid to the data module's
 * DataSource with one Material column, and makes both grid and table read-only while an external
 * base is in use. Save and OK write the working copy back. FormClose runs once, from done or the
 * destructor: it cancels any pending edit, stores the column width and window geometry, unbinds
 * the grid and closes the working copy.
 */
#include "app/materials/materialsform.h"

#include "app/common/appcontext.h"
#include "controls/dbgrid.h"
#include "controls/speedbutton.h"
#include "controls/winlayout.h"
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/messages.h"
#include "data/settings.h"
#include "platform/db/table.h"
#include "platform/opening.h"
#include "platform/ui.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

using namespace kv;

namespace {

const char *const kSection = section::MaterialsWindow;

// The action is parented to the owner, so it is deleted together with the window.
QAction *action(QWidget *owner, const char *name, const QString &text)
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

TMaterialsForm::TMaterialsForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    kv::AttachUi(this, &ctx.ui());
    setObjectName(QStringLiteral("MaterialsForm"));
    setProperty("kvClassName", QStringLiteral("TMaterialsForm"));
    setWindowTitle(Msg<65075>());
    resize(400, 380);

    SaveAction = action(this, "SaveAction", QStringLiteral("&Сохранить"));
    OkAction = action(this, "OkAction", QStringLiteral("&Да"));
    CancelAction = action(this, "CancelAction", QStringLiteral("&Отмена"));
    DeleteAction = action(this, "DeleteAction", QStringLiteral("&Удалить"));
    CancelEditAction = action(this, "CancelEditAction", QStringLiteral("Отменить правку"));
    connect(SaveAction, &QAction::triggered, this, &TMaterialsForm::SaveActionExecute);
    connect(OkAction, &QAction::triggered, this, &TMaterialsForm::OkActionExecute);
    connect(CancelAction, &QAction::triggered, this, &TMaterialsForm::CancelActionExecute);
    connect(DeleteAction, &QAction::triggered, this, &TMaterialsForm::DeleteActionExecute);
    connect(CancelEditAction, &QAction::triggered, this, &TMaterialsForm::CancelEditActionExecute);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    // Flat speed buttons: framed only under the mouse.
    auto button = [this](QAction *a, const char *name) {
        TExSpeedButton *b = TExSpeedButton::Command(ToolBar, QString::fromLatin1(name));
        b->setDefaultAction(a);
        ToolBar->addWidget(b);
    };
    button(SaveAction, "tbSave");
    button(DeleteAction, "tbDelete");
    button(CancelEditAction, "tbCancelEdit");
    ToolBar->addSeparator();
    button(OkAction, "tbOk");
    button(CancelAction, "tbCancel");

    lblExternal = new QLabel(this);
    lblExternal->setObjectName(QStringLiteral("lblExternal"));
    lblExternal->setWordWrap(true);
    lblExternal->setText(QStringLiteral("Внешняя база материалов открыта только для чтения.\n"
                                        "Список ведётся в файле ListMat.ini внешней базы."));
    lblExternal->hide();

    grdMaterials = new TExDBGrid(this);
    grdMaterials->setObjectName(QStringLiteral("grdMaterials"));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(ToolBar);
    lay->addWidget(lblExternal);
    lay->addWidget(grdMaterials, 1);
}

TMaterialsForm::~TMaterialsForm()
{
    // FormClose runs here only if the window is still open and done has not already run it, so the
    // working copy is closed once.
    if (kv::IsOpen(*this) && !m_closed) FormClose();
}

void TMaterialsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (kv::OpensWindow(*this, e)) FormShow();
}

void TMaterialsForm::FormShow()
{
    MaterialsService &mats = m_ctx.materials();
    m_readOnly = mats.UsesExternalBase();
    // The title becomes the window name followed by the external-base text in parentheses.
    if (m_readOnly) setWindowTitle(FormatText(QStringLiteral("%s (%s)"), {Msg<65075>(), Msg<65076>()}));
    lblExternal->setVisible(m_readOnly);
    LoadFormGeometry(this, m_ctx.settings().Ini(), QString::fromLatin1(kSection), true, true);
    Table *t = m_ctx.module().Table;
    // guarded reports a failure to open the working copy and setup goes on. The grid may then be
    // bound to an inactive table, and updateActions turns editing off.
    m_ctx.ui().guarded([&] { mats.OpenWorkingCopy(); }, this);
    grdMaterials->SetDataSource(m_ctx.module().DataSource);
    grdMaterials->ClearColumns();
    TColumn *name = grdMaterials->AddColumn(QStringLiteral("Material"), QStringLiteral("Материал"),
                                            m_ctx.settings().Get(key::MaterialsColWidth));
    name->TitleAlignment = Qt::AlignCenter;
    grdMaterials->SetReadOnly(m_readOnly);
    // The table is made read-only as well as the grid. FormClose clears this flag on the table
    // again.
    t->SetReadOnly(m_readOnly);
    // Clicking the grid checks again whether the table is open and updates the actions.
    connect(grdMaterials, &TExDBGrid::clicked, this, &TMaterialsForm::updateActions);
    updateActions();
}

void TMaterialsForm::updateActions()
{
    // All three editing actions follow one rule: they are enabled only for an open table of a
    // writable base.
    const bool open = m_ctx.module().Table->Active();
    SaveAction->setEnabled(open && !m_readOnly);
    DeleteAction->setEnabled(open && !m_readOnly);
    CancelEditAction->setEnabled(open && !m_readOnly);
}

void TMaterialsForm::save()
{
    m_ctx.materials().SaveWorkingCopy();
}

void TMaterialsForm::SaveActionExecute()
{
    m_ctx.ui().guarded([&] { save(); }, this);
}

void TMaterialsForm::OkActionExecute()
{
    const bool ok = m_ctx.ui().guarded([&] {
        // Saving tells every material view through MaterialsChanged; a base
        // that could not be opened (and was told) has nothing to save.
        if (!m_readOnly && m_ctx.module().Table->Active()) save();
    }, this);
    // When saving fails, guarded returns false and the window stays open instead of accepting.
    if (ok) accept();
}

void TMaterialsForm::CancelActionExecute()
{
    reject();
}

void TMaterialsForm::DeleteActionExecute()
{
    m_ctx.ui().guarded([&] {
        Table *t = m_ctx.module().Table;
        // Nothing is deleted when the table is closed or has no rows.
        if (t->Active() && !t->IsEmpty()) t->Delete();
    }, this);
}

void TMaterialsForm::CancelEditActionExecute()
{
    m_ctx.ui().guarded([&] {
        Table *t = m_ctx.module().Table;
        if (t->Active()) t->Cancel();
    }, this);
}

void TMaterialsForm::done(int r)
{
    // done runs for OK, Cancel and closing the window alike, so FormClose happens before the
    // dialog finishes however it is closed.
    if (!m_closed && kv::IsOpen(*this)) FormClose();
    QDialog::done(r);
}

void TMaterialsForm::FormClose()
{
    // The flag is set first, so the destructor and any later done skip FormClose even if the steps
    // below fail.
    m_closed = true;
    m_ctx.ui().guarded([&] {
        Table *t = m_ctx.module().Table;
        // Read-only is lifted before the working copy closes, so the module's table is not left
        // read-only after this window.
        t->SetReadOnly(false);
        // An edit still pending at this point is cancelled, not posted.
        if (t->Active() && t->State() != DataSetState::Browse) t->Cancel();
        if (TColumn *c = grdMaterials->ColumnByField(QStringLiteral("Material")))
            m_ctx.settings().Set(key::MaterialsColWidth, c->Width());
        StoreFormGeometry(this, m_ctx.settings().Ini(), QString::fromLatin1(kSection));
        // The grid lets go of the data source before CloseWorkingCopy runs, so it does not stay
        // bound while the copy closes.
        grdMaterials->SetDataSource(nullptr);
        m_ctx.materials().CloseWorkingCopy();
    }, this);
}

bool ExecuteMaterials(AppContext &ctx, QWidget *parent)
{
    kv::Owned<TMaterialsForm> f(new TMaterialsForm(ctx, parent));
    return ctx.ui().runModal(*f) == QDialog::Accepted;
}
