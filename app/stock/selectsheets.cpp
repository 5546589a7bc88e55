/*
 * Provides the dialogs the cutting run driver opens when it needs standard sheets.
 * TFormSelectSheets filters the data module's sheets table, standing on the warehouse's working
 * copy, to one material's rows with stock. On OK it reports the chosen length, width and the
 * summed stock of that size, and it keeps its column widths and window size in the "SelectSheet"
 * ini section. TfrmSheetsError offers three ways to go on when sheets run out. TRaskroyDialogs
 * implements the driver's dialog interface: it creates each window on first use, reuses it across
 * calls and shows the engine's UTF-8 texts in the program's message boxes.
 */
#include "app/stock/selectsheets.h"

#include "app/common/appcontext.h"
#include "controls/winlayout.h"
#include "controls/dbgrid.h"
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/sheetcount.h"
#include "platform/bounds.h"
#include "platform/db/table.h"
#include "platform/opening.h"
#include "platform/samefile.h"
#include "platform/ui.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace kv;

namespace {

const char *const kSection = "SelectSheet";

// Uses the string's size rather than a terminator, so the whole std::string converts.
QString fromUtf8(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A missing field or a null value gives 0. Other values are rounded to the nearest whole number,
// so 2440.6 gives 2441. Non-finite values and magnitudes of 2147483647 or more also give 0, which
// keeps the int cast from overflowing.
int wholeOf(const Field *f)
{
    if (!f || f->IsNull()) return 0;
    const double v = f->AsFloat();
    return std::isfinite(v) && std::abs(v) < 2147483647.0 ? int(std::nearbyint(v)) : 0;
}

} // namespace

// --- TFormSelectSheets ----------------------------------------------------------

TFormSelectSheets::TFormSelectSheets(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FormSelectSheets"));
    setWindowTitle(QStringLiteral("Выбор из базы листов"));
    resize(400, 300);

    lblMaterialCaption = new QLabel(QStringLiteral("Материал"), this);
    lblMaterialCaption->setObjectName(QStringLiteral("lblMaterialCaption"));
    lblMaterial = new QLabel(this);
    lblMaterial->setObjectName(QStringLiteral("lblMaterial"));
    QFont bold = lblMaterial->font();
    bold.setBold(true);
    lblMaterial->setFont(bold);
    grdSheets = new TExDBGrid(this);
    grdSheets->setObjectName(QStringLiteral("grdSheets"));
    grdSheets->SetReadOnly(true);
    // Whole-row selection without editing, so the grid only picks a sheet.
    grdSheets->SetOptions((grdSheets->Options() | dgRowSelect) & ~dgEditing);
    grdSheets->SetDataSource(ctx.module().srcSheets2);
    grdSheets->AddColumn(QStringLiteral("LENGTH"), QStringLiteral("Длина"), 120);
    grdSheets->AddColumn(QStringLiteral("WIDTH"), QStringLiteral("Ширина"), 120);
    grdSheets->AddColumn(QStringLiteral("MANY"), QStringLiteral("Количество"), 120);
    grdSheets->AddColumn(QStringLiteral("CODE"))->SetVisible(false);
    // A double-click acts as OK, including the error shown on an empty list.
    grdSheets->OnDblClick = [this](TExDBGrid &) { BBOkClick(); };
    BBOk = new QPushButton(QStringLiteral("&Да"), this);
    BBOk->setObjectName(QStringLiteral("BBOk"));
    BBOk->setDefault(true);
    tbCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    tbCancel->setObjectName(QStringLiteral("tbCancel"));
    connect(BBOk, &QPushButton::clicked, this, &TFormSelectSheets::BBOkClick);
    connect(tbCancel, &QPushButton::clicked, this, &TFormSelectSheets::tbCancelClick);

    auto *top = new QHBoxLayout;
    top->addWidget(lblMaterialCaption);
    top->addWidget(lblMaterial, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BBOk);
    buttons->addWidget(tbCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(grdSheets, 1);
    lay->addLayout(buttons);
}

TFormSelectSheets::~TFormSelectSheets()
{
    grdSheets->SetDataSource(nullptr);
}

void TFormSelectSheets::Prepare(int code)
{
    m_code = code;
    // Cleared on each preparation, so a cancelled pick never reports the sizes of an earlier one.
    m_length = m_width = m_quantity = 0;
    Table *t = m_ctx.module().tblSheets2;
    // The run driver may hold counted sheets in this table's cache: it is
    // refiltered, never reopened, while it stands on the working copy.
    const QString work = m_ctx.paths().TempSheetsTable();
    // Reopens only when the table is closed or on another file. For code 17 the filter is "Code=17
    // and Many>0".
    if (!t->Active() || !kv::SameFile(t->FullPath(), work)) {
        t->Close();
        t->SetFile(work);
        t->SetFilter(QStringLiteral("Code=%1 and Many>0").arg(code));
        t->SetFiltered(true);
        t->Open();
    } else {
        t->SetFilter(QStringLiteral("Code=%1 and Many>0").arg(code));
        t->SetFiltered(true);
    }
    // Positions on the first matching row, so OK without a click takes that row.
    t->First();
}

void TFormSelectSheets::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // TRaskroyDialogs reuses this dialog, so the name and saved layout are applied on each show
    // that kv::OpensWindow reports as opening it.
    if (kv::OpensWindow(*this, e)) FormShow();
}

void TFormSelectSheets::FormShow()
{
    const QString name = m_ctx.materials().GetMaterialName(m_code);
    lblMaterial->setText(name.isEmpty() ? QStringLiteral("<нет данных>") : name);
    TIniFile &ini = m_ctx.settings().Ini();
    const QString sec = QString::fromLatin1(kSection);
    // Each of the first three columns is bounded by kv::bounds::ColumnWidth, with 120 as the
    // default.
    for (int i = 0; i < 3; ++i)
        grdSheets->Columns(i)->SetWidth(
            kv::bounds::ColumnWidth(ini.ReadInteger(sec, QStringLiteral("ColWidth%1").arg(i), 120), 120));
    RestoreKeptWindowSize(this, QSize(ini.ReadInteger(sec, QStringLiteral("Width"), 400),
                                      ini.ReadInteger(sec, QStringLiteral("Height"), 300)));
    // A WinState of 2 means maximized, matching the 2 or 0 that FormClose writes.
    if (ini.ReadInteger(sec, QStringLiteral("WinState"), 0) == 2) setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormSelectSheets::BBOkClick()
{
    Table *t = m_ctx.module().tblSheets2;
    // On a closed or empty table, message 65175 names the material and the dialog stays open with
    // zero results.
    if (!t->Active() || t->IsEmpty()) {
        m_ctx.ui().error(FormatMsg<65175>({m_ctx.materials().GetMaterialName(m_code)}), this);
        return;
    }
    m_length = wholeOf(t->FindField(QStringLiteral("LENGTH")));
    m_width = wholeOf(t->FindField(QStringLiteral("WIDTH")));
    // The stock of the chosen size is every row of it, as the run counts it.
    m_quantity = SheetSizeCount(SheetSizeStock(*t, m_code, m_length, m_width));
    accept();
}

void TFormSelectSheets::tbCancelClick()
{
    reject();
}

// OK, Cancel, Esc and the window's close all end in done, so the layout is saved whichever way the
// dialog closes.
void TFormSelectSheets::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TFormSelectSheets::FormClose()
{
    m_ctx.ui().guarded([&] {
        TIniFile &ini = m_ctx.settings().Ini();
        const QString sec = QString::fromLatin1(kSection);
        ini.Update([&] {
            for (int i = 0; i < 3; ++i)
                ini.WriteInteger(sec, QStringLiteral("ColWidth%1").arg(i), grdSheets->Columns(i)->Width());
            // Read before writing; the size is saved only when UsableSize accepts it, while
            // WinState is always written.
            const bool maximized = windowState() & Qt::WindowMaximized;
            // The size it comes back to, in the measure it is restored in.
            if (const QSize kept = KeptWindowSize(this); UsableSize(this, kept)) {
                ini.WriteInteger(sec, QStringLiteral("Width"), kept.width());
                ini.WriteInteger(sec, QStringLiteral("Height"), kept.height());
            }
            ini.WriteInteger(sec, QStringLiteral("WinState"), maximized ? 2 : 0);
        });
    }, this);
}

// --- TfrmSheetsError ------------------------------------------------------------

TfrmSheetsError::TfrmSheetsError(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSheetsError"));
    setWindowTitle(QStringLiteral("Склад (стандартные листы)"));
    lblMessage = new QLabel(QStringLiteral("На складе закончились стандартные листы ."), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    rgVariants = new QGroupBox(QStringLiteral("Варианты продолжения"), this);
    rgVariants->setObjectName(QStringLiteral("rgVariants"));
    m_group = new QButtonGroup(this);
    auto *g = new QVBoxLayout(rgVariants);
    const QString items[] = {QStringLiteral("Завершить разложение"),
                             QStringLiteral("Продолжить разложение на листах текущего размера"),
                             QStringLiteral("Продолжить разложение на листах другого размера")};
    // Button ids 0 to 2 follow the order of the items, and ItemIndex returns these ids.
    for (int i = 0; i < 3; ++i) {
        auto *rb = new QRadioButton(items[i], rgVariants);
        rb->setObjectName(QStringLiteral("rgVariantsItem%1").arg(i));
        m_group->addButton(rb, i);
        g->addWidget(rb);
    }
    // Opens with "Завершить разложение" checked.
    SetItemIndex(0);
    bbNext = new QPushButton(QStringLiteral("&Далее"), this);
    bbNext->setObjectName(QStringLiteral("bbNext"));
    bbNext->setDefault(true);
    connect(bbNext, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbNext);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lblMessage);
    lay->addWidget(rgVariants);
    lay->addLayout(buttons);
}

int TfrmSheetsError::ItemIndex() const
{
    return m_group->checkedId();
}

void TfrmSheetsError::SetItemIndex(int i)
{
    // An index with no button is ignored, because button() then returns null.
    if (QAbstractButton *b = m_group->button(i)) b->setChecked(true);
}

// --- TRaskroyDialogs ------------------------------------------------------------

TRaskroyDialogs::TRaskroyDialogs(AppContext &ctx, LeftoverFactory leftover, QWidget *parent)
    : m_ctx(ctx), m_leftover(std::move(leftover)), m_parent(parent)
{
}

TRaskroyDialogs::~TRaskroyDialogs()
{
    // A QPointer that is null because the parent already destroyed its window makes the delete a
    // no-op.
    delete m_select.data();
    delete m_error.data();
}

TFormSelectSheets &TRaskroyDialogs::SelectSheets()
{
    // Made once and reused; if the parent has gone, m_parent is null and the window is made
    // without one.
    if (!m_select) m_select = new TFormSelectSheets(m_ctx, m_parent);
    return *m_select;
}

TfrmSheetsError &TRaskroyDialogs::SheetsError()
{
    if (!m_error) m_error = new TfrmSheetsError(m_parent);
    return *m_error;
}

void TRaskroyDialogs::error(const std::string &text)
{
    m_ctx.ui().error(fromUtf8(text), m_parent);
}

bool TRaskroyDialogs::warningYesNo(const std::string &text)
{
    return m_ctx.ui().warn(fromUtf8(text), MsgButtons::YesNo, m_parent) == ModalResult::Yes;
}

bool TRaskroyDialogs::confirmYesNo(const std::string &text)
{
    return m_ctx.ui().confirm(fromUtf8(text), MsgButtons::YesNo, m_parent) == ModalResult::Yes;
}

kv::engine::TUsedUpChoice TRaskroyDialogs::usedUpChoice()
{
    // The QPointer turns null if the window is destroyed during the modal loop, which the check
    // after runModal relies on.
    QPointer<TfrmSheetsError> f(&SheetsError());
    // Saved so that a dismissal restores the previously checked item.
    const int was = f->ItemIndex();
    const int r = m_ctx.ui().runModal(*f);
    if (!f) return kv::engine::TUsedUpChoice::End;   // gone with its window
    // Left by Esc or the window's close: the job ends, as "Завершить
    // разложение" does, and the choice of entry is kept for the next time.
    if (r != QDialog::Accepted) {
        f->SetItemIndex(was);
        return kv::engine::TUsedUpChoice::End;
    }
    // The dialog's radio items stand in the order of the answers.
    return kv::engine::TUsedUpChoice(f->ItemIndex());
}

bool TRaskroyDialogs::chooseStdSheet(int32_t code, engine::TChosenSheet &chosen)
{
    QPointer<TFormSelectSheets> f(&SelectSheets());
    bool ok = false;
    // Prepare can throw while opening the table; guarded shows the error and ok stays false.
    m_ctx.ui().guarded([&] {
        f->Prepare(code);
        ok = m_ctx.ui().runModal(*f) == QDialog::Accepted;
    }, m_parent);
    // A cancel, a failure or a destroyed window each give false, and chosen is left untouched.
    if (!ok || !f) return false;
    chosen.Length = f->SheetLength();
    chosen.Width = f->SheetWidth();
    chosen.Quantity = f->SheetQuantity();
    return true;
}

engine::ILeftoverBase *TRaskroyDialogs::createLeftoverBase(const std::string &caption)
{
    // Without a factory no leftover base is made, and null is returned.
    return m_leftover ? m_leftover(fromUtf8(caption)) : nullptr;
}
