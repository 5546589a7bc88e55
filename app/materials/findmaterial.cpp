/*
 * Builds the material search dialog: a name edit above a keyed list box, where typing moves the
 * list's current row to the index that MaterialsService::FindByPrefix returns for the typed text.
 * SetEntries fills the list from the caller's items and preselects an index. ExecuteFindMaterial
 * runs the dialog modally and reads back the current row. Enter in the edit or the list accepts
 * the dialog, and the edit passes Up, Down, PageUp and PageDown on to the list, so the user can
 * move through it without leaving the edit.
 */
#include "app/materials/findmaterial.h"

#include "controls/listbox.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kv;

TfrmFindMaterial::TfrmFindMaterial(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFindMaterial"));
    setWindowTitle(QStringLiteral("Поиск материала"));
    resize(320, 380);

    lblMaterial = new QLabel(QStringLiteral("Название материала"), this);
    lblMaterial->setObjectName(QStringLiteral("lblMaterial"));
    edMaterial = new QLineEdit(this);
    edMaterial->setObjectName(QStringLiteral("edMaterial"));
    lblMaterial->setBuddy(edMaterial);
    lbxMaterials = new TkvListBox(this);
    lbxMaterials->setObjectName(QStringLiteral("lbxMaterials"));
    bbOk = new QPushButton(QStringLiteral("&Да"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lblMaterial);
    lay->addWidget(edMaterial);
    lay->addWidget(lbxMaterials, 1);
    lay->addLayout(buttons);

    connect(edMaterial, &QLineEdit::textChanged, this, &TfrmFindMaterial::edMaterialChange);
    connect(lbxMaterials, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    edMaterial->installEventFilter(this);
    lbxMaterials->installEventFilter(this);
}

void TfrmFindMaterial::SetEntries(const QList<MaterialItem> &items, int selected)
{
    // Signals are blocked while the edit is cleared, so emptying it does not run edMaterialChange
    // against the list's old contents.
    edMaterial->blockSignals(true);
    edMaterial->clear();
    edMaterial->blockSignals(false);
    lbxMaterials->clear();
    for (const MaterialItem &m : items) lbxMaterials->AddItemWithKey(m.code, m.name);
    // An out-of-range selected value, such as -1 or count(), leaves the current row as clear()
    // left it.
    if (selected >= 0 && selected < lbxMaterials->count()) lbxMaterials->setCurrentRow(selected);
    edMaterial->setFocus();
}

int TfrmFindMaterial::SelectedIndex() const
{
    return lbxMaterials->currentRow();
}

void TfrmFindMaterial::edMaterialChange()
{
    QStringList names;
    // The names are read back from the list each time, so the search always runs over the entries
    // SetEntries loaded last, in list order.
    for (int i = 0; i < lbxMaterials->count(); ++i) names << lbxMaterials->item(i)->text();
    const int i = MaterialsService::FindByPrefix(names, edMaterial->text());
    // A negative result means no match, and the current row stays where it was.
    if (i >= 0) lbxMaterials->setCurrentRow(i);
}

bool TfrmFindMaterial::eventFilter(QObject *o, QEvent *e)
{
    // The filter is installed on both the edit and the list, so Enter accepts from either one.
    if ((o == edMaterial || o == lbxMaterials) && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            accept();
            return true;
        }
        // Up and down in the edit move through the list.
        if (o == edMaterial && (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown)) {
            // The key event is forwarded to the list and then consumed, so the edit's cursor does
            // not also move.
            QCoreApplication::sendEvent(lbxMaterials, e);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

int ExecuteFindMaterial(kv::Ui &ui, const QList<MaterialItem> &items, int selected, QWidget *parent)
{
    // The row is read only when the dialog was accepted and f still holds it; a cancel returns -1.
    // The list is filled in items order, so the row is an index into items.
    kv::Owned<TfrmFindMaterial> f(new TfrmFindMaterial(parent));
    f->SetEntries(items, selected);
    return ui.runModal(*f) == QDialog::Accepted && f ? f->SelectedIndex() : -1;
}
