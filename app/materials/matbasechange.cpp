/*
 * Lets the user choose between the local materials base and an external one kept in a folder. The
 * constructor loads the base kind and folder from the settings. When no folder is stored, it falls
 * back to an "Inbase" folder under a path read from the registry. The folder field is enabled only
 * for the external choice. A folder counts as usable only when Paths::ExternalMaterialsBase gives
 * a non-empty path that exists for it, and both the browse loop and OK enforce this. OK writes
 * kind and folder in one settings update, and RunMatBaseChange then reconnects the materials base.
 */
#include "app/materials/matbasechange.h"

#include "app/common/appcontext.h"
#include "controls/dateedit.h"
#include "data/materials/materials.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/registry.h"
#include "platform/ui.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kv;

namespace {

// The folder is normalized first. An empty result path or a path with no file behind it both give
// false.
bool hasListMat(const QString &folder)
{
    const QString f = Paths::ExternalMaterialsBase(NormalizeFolderPath(folder));
    return !f.isEmpty() && QFileInfo::exists(f);
}

} // namespace

TfrmMatBaseChange::TfrmMatBaseChange(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    kv::AttachUi(this, &ctx.ui());
    setObjectName(QStringLiteral("frmMatBaseChange"));
    setWindowTitle(QStringLiteral("Базы материалов"));

    gbUse = new QGroupBox(QStringLiteral("Использовать"), this);
    gbUse->setObjectName(QStringLiteral("gbUse"));
    rbLocalBase = new QRadioButton(QStringLiteral("локальную базу материалов"), gbUse);
    rbLocalBase->setObjectName(QStringLiteral("rbLocalBase"));
    rbLocalBase->setChecked(true);
    rbExternalBase = new QRadioButton(QStringLiteral("внешнюю базу материалов"), gbUse);
    rbExternalBase->setObjectName(QStringLiteral("rbExternalBase"));
    // The folder is chosen through the button only.
    cedPath = new TComboEdit(gbUse);
    cedPath->setObjectName(QStringLiteral("cedPath"));
    cedPath->setMinimumWidth(280);
    cedPath->setDirectInput(false);
    cedPath->setGlyph(TCustomComboEdit::EllipsisGlyph(cedPath->ButtonWidth()));
    cedPath->setNumGlyphs(1);

    auto *pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(18, 0, 0, 0);
    pathRow->addWidget(cedPath, 1);
    auto *g = new QVBoxLayout(gbUse);
    g->addWidget(rbLocalBase);
    g->addWidget(rbExternalBase);
    g->addLayout(pathRow);

    bbOk = new QPushButton(QStringLiteral("&Да"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(gbUse);
    lay->addLayout(buttons);

    // The local button's toggled signal fires on both check and uncheck, so rbBaseClick runs on
    // every switch between the two choices.
    connect(rbLocalBase, &QRadioButton::toggled, this, &TfrmMatBaseChange::rbBaseClick);
    connect(cedPath, &TCustomComboEdit::ButtonClick, this, &TfrmMatBaseChange::BrowseClick);
    connect(bbOk, &QPushButton::clicked, this, &TfrmMatBaseChange::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The settings are loaded once, here in the constructor, and not again each time the dialog is
    // shown.
    FormShow();
}

void TfrmMatBaseChange::rbBaseClick()
{
    const bool ext = rbExternalBase->isChecked();
    // Disabling the field keeps its text, and OK stores that text even when the local base is
    // chosen.
    cedPath->setEnabled(ext);
}

void TfrmMatBaseChange::FormShow()
{
    try {
        Settings &s = m_ctx.settings();
        (s.Get(key::BaseType) == 1 ? rbExternalBase : rbLocalBase)->setChecked(true);
        QString path = s.Get(key::BasePath);
        // A stored path that is blank or only spaces is replaced by the registry fallback. If the
        // registry gives nothing, the blank path is shown unchanged.
        if (path.trimmed().isEmpty()) {
            const QString prog = Registry::ReadString(QString::fromLatin1(HKEY_LOCAL_MACHINE_NAME),
                                                      QString::fromLatin1(kSiblingKey),
                                                      QString::fromLatin1(kSiblingValue));
            // The program path is normalized before "Inbase" is appended and again afterwards, so
            // the result takes NormalizeFolderPath's form.
            if (!prog.isEmpty()) path = NormalizeFolderPath(NormalizeFolderPath(prog) + QStringLiteral("Inbase"));
        }
        cedPath->setText(path);
    } catch (const std::exception &) {
        // After a failed settings read the error is shown and the code still reaches rbBaseClick,
        // so the field's state matches whichever button is checked.
        m_ctx.ui().error(Msg<65140>(), this);
    }
    rbBaseClick();
}

void TfrmMatBaseChange::BrowseClick()
{
    // Repeats until the chooser is cancelled or the user picks a folder that holds the external
    // base file. Each wrong pick shows an error and reopens the chooser, starting from the field's
    // current text.
    for (;;) {
        QString folder;
        if (!m_ctx.ui().chooseFolder(QStringLiteral("Выберите папку c внешней базой материалов"), cedPath->text(), folder, this))
            return;
        if (hasListMat(folder)) {
            cedPath->setText(folder);
            return;
        }
        m_ctx.ui().error(Msg<65139>(), this);
    }
}

void TfrmMatBaseChange::bbOkClick()
{
    const bool external = rbExternalBase->isChecked();
    // The folder is checked only for the external choice. The local choice is accepted with any
    // folder text.
    if (external && !hasListMat(cedPath->text())) {
        m_ctx.ui().error(Msg<65139>(), this);
        return;
    }
    try {
        // Path and kind of base change together, or neither does.
        Settings &s = m_ctx.settings();
        s.Ini().Update([&] {
            s.Set(key::BasePath, cedPath->text());
            s.Set(key::BaseType, external ? 1 : 0);
        });
    } catch (const std::exception &) {
        // If the settings write fails, the dialog stays open so the user can try again or cancel.
        m_ctx.ui().error(Msg<65141>(), this);
        return;
    }
    accept();
}

bool ExecuteMatBaseChange(AppContext &ctx, QWidget *parent)
{
    kv::Owned<TfrmMatBaseChange> f(new TfrmMatBaseChange(ctx, parent));
    return ctx.ui().runModal(*f) == QDialog::Accepted;
}

bool RunMatBaseChange(AppContext &ctx, QWidget *parent)
{
    // When the dialog is cancelled there is no reconnect, so nothing is reloaded.
    if (!ExecuteMatBaseChange(ctx, parent)) return false;
    // Connecting tells every material view through MaterialsChanged.
    ctx.materials().ConnectMaterialsBase();
    return true;
}
