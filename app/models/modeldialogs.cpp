/*
 * Dialogs for the models base. TfrmModelParams picks a section and a name for a model. When it is
 * opened with an empty name, it also stores the given part-base group as a new model on OK.
 * TfrmElementSections edits the sections of the older catalog through a CatalogSectionsEdit and
 * writes them only on OK. Both run modally through the context's ui, and their buttons go through
 * ui().guarded, so an exception is reported instead of leaving the slot. ExecuteModelParams copies
 * the chosen name and section back only when the dialog is accepted and still exists.
 */
#include "app/models/modeldialogs.h"

#include "app/common/appcontext.h"
#include "app/common/smalldialogs.h"
#include "app/models/modelsbase.h"
#include "controls/speedbutton.h"
#include "data/messages.h"
#include "data/models/modelbase.h"
#include "data/models/modelfiles.h"
#include "data/partbase/partbasedoc.h"
#include "data/paths.h"
#include "platform/db/copytable.h"
#include "platform/error.h"
#include "platform/ui.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }

QPushButton *button(QWidget *parent, const char *name, const char *text)
{
    // The object name lets the button be found by name; the caption is a UTF-8 literal.
    auto *b = new QPushButton(u(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

// --- model properties --------------------------------------------------------------------

TfrmModelParams::TfrmModelParams(AppContext &ctx, kv::PartBaseDocument *group, const QString &modelName,
                                 const QString &sectionName, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_group(group), m_adding(modelName.isEmpty())
{
    setObjectName(QStringLiteral("frmModelParams"));
    kv::AttachUi(this, &ctx.ui());
    setWindowTitle(u("Свойства модели"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(u("Название раздела:"), this));
    m_sections = new QListWidget(this);
    m_sections->setObjectName(QStringLiteral("lbxSections"));
    v->addWidget(m_sections);
    v->addWidget(new QLabel(u("Название модели:"), this));
    m_name = new QLineEdit(modelName, this);
    m_name->setObjectName(QStringLiteral("edName"));
    v->addWidget(m_name);
    auto *h = new QHBoxLayout;
    m_ok = button(this, "bbOk", "&Да");
    auto *cancel = button(this, "bbCancel", "&Отмена");
    h->addStretch();
    h->addWidget(m_ok);
    h->addWidget(cancel);
    v->addLayout(h);
    // OK runs through guarded, so an error from adding the model is shown and the dialog stays
    // open.
    connect(m_ok, &QPushButton::clicked, this, [this] { m_ctx.ui().guarded([this] { bbOkClick(); }, this); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The models base is opened before its sections are read.
    kv::OpenModelsBase(ctx.paths().ModelsBaseFile());
    kv::LoadSections(m_list, kv::ModelsRootStorage(), false);
    for (int i = 0; i < m_list.Count(); ++i) {
        m_sections->addItem(m_list[i].Name);
        // Only the first section matching sectionName is preselected. With no match none is
        // selected, and OK will refuse until the user picks one.
        if (kv::SameLatinText(m_list[i].Name, sectionName) && m_sections->currentRow() < 0) m_sections->setCurrentRow(i);
    }
    resize(320, 360);
}

// Surrounding spaces are dropped, so a name made only of spaces counts as empty.
QString TfrmModelParams::ModelName() const { return m_name->text().trimmed(); }

QString TfrmModelParams::SectionName() const
{
    const int row = m_sections->currentRow();
    // The range check covers the no-selection case (-1), which returns an empty name.
    return row >= 0 && row < m_list.Count() ? m_list[row].Name : QString();
}

void TfrmModelParams::bbOkClick()
{
    // Both checks keep the dialog open with an error instead of accepting it.
    if (ModelName().isEmpty()) {
        m_ctx.ui().error(kv::Msg<65065>(), this);
        return;
    }
    if (m_sections->currentRow() < 0) {
        m_ctx.ui().error(kv::Msg<65066>(), this);
        return;
    }
    // Only a dialog started with an empty name stores a model. When editing properties, the dialog
    // just returns the choices.
    if (m_adding) addModel();
    accept();
}

void TfrmModelParams::addModel()
{
    try {
        // A null group is refused by throwing before any table is touched.
        if (!m_group) throw kv::Error(QString());
        // Pending edits are posted first, so the stored image includes the row being edited.
        m_group->PostIfEditing();
        const QByteArray parts = kv::PartBaseDocument::PartsTableImage(m_group->table(), m_ctx.paths());
        kv::TmdlModelSection &section = m_list[m_sections->currentRow()];
        // The model is written with its parts first. The open models-base window, if there is one,
        // is then told, so its view shows the new model.
        const kv::TmdlModelInfo model = kv::AddModelWithParts(m_ctx.paths(), section, ModelName(), parts);
        if (TfrmModelsBase *w = FindModelsBaseWindow(m_ctx)) w->AddModel(section.StorageName, model);
    } catch (const std::exception &) {
        // Any standard exception is replaced by one fixed message, so the original reason is not
        // shown.
        throw kv::Error(kv::Msg<65163>());
    }
}

bool ExecuteModelParams(AppContext &ctx, kv::PartBaseDocument *group, QString &modelName, QString &sectionName,
                        QWidget *parent)
{
    kv::Owned<TfrmModelParams> dlg(new TfrmModelParams(ctx, group, modelName, sectionName, parent));
    // The dialog can be deleted while it is modal, and Owned then reads null. That is checked
    // before its fields are read.
    if (ctx.ui().runModal(*dlg) != QDialog::Accepted || !dlg) return false;
    modelName = dlg->ModelName();
    sectionName = dlg->SectionName();
    return true;
}

void AddModelToGroup(AppContext &ctx, kv::PartBaseDocument *group, QWidget *parent)
{
    QString name, section;
    // The result is not needed here. Adding the model happens inside the dialog's OK, because the
    // name starts empty.
    ExecuteModelParams(ctx, group, name, section, parent);
}

// --- sections of the older catalog -----------------------------------------------------------

TfrmElementSections::TfrmElementSections(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmElementSections"));
    kv::AttachUi(this, &ctx.ui());
    setWindowTitle(u("Разделы базы моделей"));
    // All section changes are held in this edit object until Save.
    m_edit = std::make_unique<kv::CatalogSectionsEdit>(ctx.paths());
    auto *v = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvwSections"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({u("Название раздела")});
    v->addWidget(m_list);
    auto *h = new QHBoxLayout;
    // The list's commands are flat speed buttons; OK and Cancel answer the
    // dialog's keys.
    auto command = [this](const char *name, const char *text) {
        TExSpeedButton *b = TExSpeedButton::Command(this, QString::fromLatin1(name));
        b->setCaption(u(text));
        return b;
    };
    TExSpeedButton *add = command("btnAdd", "Д&обавить");
    TExSpeedButton *edit = command("btnEdit", "&Изменить");
    TExSpeedButton *del = command("btnDelete", "&Удалить");
    m_ok = button(this, "bbOk", "&Да");
    auto *cancel = button(this, "bbCancel", "&Отмена");
    for (TExSpeedButton *b : {add, edit, del}) h->addWidget(b);
    h->addStretch();
    h->addWidget(m_ok);
    h->addWidget(cancel);
    v->addLayout(h);
    // OK starts disabled. fill enables it only once the edit reports a change.
    m_ok->setEnabled(false);
    // Wraps a member slot, so its exceptions go through ui().guarded with this dialog as parent.
    auto guard = [this](void (TfrmElementSections::*m)()) {
        return [this, m] { m_ctx.ui().guarded([this, m] { (this->*m)(); }, this); };
    };
    connect(add, &QAbstractButton::clicked, this, guard(&TfrmElementSections::btnAddClick));
    connect(edit, &QAbstractButton::clicked, this, guard(&TfrmElementSections::btnEditClick));
    connect(del, &QAbstractButton::clicked, this, guard(&TfrmElementSections::btnDeleteClick));
    connect(m_ok, &QPushButton::clicked, this, guard(&TfrmElementSections::bbOkClick));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 300);
    // The column fills the viewport width less a small margin, measured after the resize.
    m_list->setColumnWidth(0, m_list->viewport()->width() - 4);
    fill();
}

TfrmElementSections::~TfrmElementSections() = default;

void TfrmElementSections::fill(const QString &select)
{
    m_list->clear();
    for (const auto &line : m_edit->Sections()) {
        auto *it = new QTreeWidgetItem(m_list, {line.name});
        // The section number is kept on the item. Edit and delete use that number, not the shown
        // name.
        it->setData(0, Qt::UserRole, line.number);
        if (line.number == select) m_list->setCurrentItem(it);
    }
    // When select matches nothing, or is empty, the first row becomes current.
    if (!m_list->currentItem() && m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
    m_ok->setEnabled(m_edit->Changed());
}

void TfrmElementSections::btnAddClick()
{
    QString name;
    if (!InputNameDialog(m_ctx.ui(), name, this)) return;
    // Add returns the new section's number, so the refill selects the new row.
    fill(m_edit->Add(name));
}

void TfrmElementSections::btnEditClick()
{
    QTreeWidgetItem *it = m_list->currentItem();
    if (!it) return;
    QString name = it->text(0);
    if (!InputNameDialog(m_ctx.ui(), name, this)) return;
    const QString number = it->data(0, Qt::UserRole).toString();
    m_edit->Rename(number, name);
    // Refilled with the same number, so the renamed row stays current.
    fill(number);
}

void TfrmElementSections::btnDeleteClick()
{
    QTreeWidgetItem *it = m_list->currentItem();
    if (!it) return;
    if (m_ctx.ui().confirm(kv::Msg<65166>(), kv::MsgButtons::YesNo, this) != kv::ModalResult::Yes) return;
    m_edit->Delete(it->data(0, Qt::UserRole).toString());
    fill();
}

void TfrmElementSections::bbOkClick()
{
    // With deletions pending the user must confirm. Yes saves, No closes and drops every change,
    // and Cancel or closing the box keeps the dialog open.
    if (m_edit->DeletedCount() > 0) {
        const kv::ModalResult r =
            m_ctx.ui().confirm(kv::FormatMsg<65137>({m_edit->DeletedCount()}), kv::MsgButtons::YesNoCancel, this);
        if (r == kv::ModalResult::Cancel || r == kv::ModalResult::None) return;
        if (r == kv::ModalResult::No) {
            reject();
            return;
        }
    }
    // Changes are written only here.
    m_edit->Save();
    accept();
}

void ExecuteElementSections(AppContext &ctx, QWidget *parent)
{
    kv::Owned<TfrmElementSections> dlg(new TfrmElementSections(ctx, parent));
    ctx.ui().runModal(*dlg);
}
