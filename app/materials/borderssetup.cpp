/*
 * Edits the edge-banding table in a grid with cached updates, so edits stay in memory until Save
 * or OK writes them to the file in one go. m_codes holds the codes of all rows and is refreshed
 * after each post and delete. It is used to check typed codes and to give new rows, and rows left
 * without a code, a free one. All exits (OK, Cancel, closing the window) pass through done, and
 * done asks through closeQuery whether to save changes. m_closing records that the question is
 * already settled. OK and a confirmed save on close reload the context's edge lists.
 */
#include "app/materials/borderssetup.h"

#include "app/common/appcontext.h"
#include "controls/dbgrid.h"
#include "data/materials/borders.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "data/settings.h"
#include "engine/counts.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/opening.h"
#include "platform/ui.h"
#include "widgets/gwcolors.h"

#include <QAction>
#include <QCloseEvent>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace kv;

namespace {

// The colour a "COLOR" cell holds, whatever number a table of another
// program put there: its low 32 bits of a value held to what converts.
gw::Color cellColor(const kv::Field *f)
{
    const double v = f->AsFloat();
    // Non-finite values become 0, and the clamp keeps the value inside qint64 before the mask.
    // Examples: -1.0 becomes 0xFFFFFFFF, and 4294967301.0 keeps only 5.
    return gw::Color(quint32(qint64(std::isfinite(v) ? std::clamp(v, -9.0e15, 9.0e15) : 0.0) & 0xFFFFFFFF));
}

QAction *action(QWidget *owner, const char *name, const QString &text, const QString &hint)
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    // The action is not added here; the constructor places it on the toolbar.
    a->setToolTip(MessageDisplayText(hint));
    return a;
}

} // namespace

TfrmBordersSetup::TfrmBordersSetup(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    kv::AttachUi(this, &ctx.ui());
    setObjectName(QStringLiteral("frmBordersSetup"));
    setWindowTitle(QStringLiteral("Настройка кромок"));
    resize(460, 320);

    tblBorders = new Table(this);
    tblBorders->setObjectName(QStringLiteral("tblBorders"));
    // Cached updates keep posts and deletes in memory until ApplyChanges writes them, and
    // closeTable drops them.
    tblBorders->SetCachedUpdates(true);
    // The fields must exist before the data source, the grid columns and the FieldByName calls
    // below use them.
    defineFields();
    srcBorders = new DataSource(this);
    srcBorders->setObjectName(QStringLiteral("srcBorders"));
    srcBorders->SetDataSet(tblBorders);

    ColorAction = action(this, "ColorAction", QStringLiteral("&Цвет"), QStringLiteral("Изменить цвет\r\nобозначения кромки"));
    DeleteAction = action(this, "DeleteAction", QStringLiteral("&Удалить"), QStringLiteral("Удалить запись"));
    SaveAction = action(this, "SaveAction", QStringLiteral("&Сохранить"), QStringLiteral("Сохранить базу кромок"));
    OkAction = action(this, "OkAction", QStringLiteral("&Да"), QStringLiteral("Сохранить изменения и\r\nзакрыть окно"));
    CancelAction = action(this, "CancelAction", QStringLiteral("&Отмена"), QStringLiteral("Закрыть окно"));
    connect(ColorAction, &QAction::triggered, this, &TfrmBordersSetup::ColorActionExecute);
    connect(DeleteAction, &QAction::triggered, this, &TfrmBordersSetup::DeleteActionExecute);
    connect(SaveAction, &QAction::triggered, this, &TfrmBordersSetup::SaveActionExecute);
    connect(OkAction, &QAction::triggered, this, &TfrmBordersSetup::OkActionExecute);
    connect(CancelAction, &QAction::triggered, this, &TfrmBordersSetup::CancelActionExecute);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *a : {ColorAction, DeleteAction, SaveAction}) ToolBar->addAction(a);
    ToolBar->addSeparator();
    ToolBar->addAction(OkAction);
    ToolBar->addAction(CancelAction);

    grdBorders = new TExDBGrid(this);
    grdBorders->setObjectName(QStringLiteral("grdBorders"));
    grdBorders->SetDataSource(srcBorders);
    grdBorders->AddColumn(QStringLiteral("CODE"), QStringLiteral("Код"), 50);
    grdBorders->AddColumn(QStringLiteral("NAME"), QStringLiteral("Название"), 195);
    // The raw colour number stays hidden. COLOR2 shows it as its cell background instead.
    grdBorders->AddColumn(QStringLiteral("COLOR"), QString(), 60)->SetVisible(false);
    const QString allowance = QStringLiteral("Припуск (мм)");
    grdBorders->AddColumn(QStringLiteral("PRIPUSK"), allowance,
                          std::max(79, grdBorders->fontMetrics().horizontalAdvance(allowance) + 16));
    TColumn *color = grdBorders->AddColumn(QStringLiteral("COLOR2"), QStringLiteral("Цвет"), 75);
    color->ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    grdBorders->OnGetCellParams = [](TExDBGrid &g, Field *f, QFont &, QColor &, QColor &background, bool highlight) {
        // A highlighted cell keeps the grid's colours, and a null colour leaves the default
        // background.
        if (highlight || !f || f->FieldName() != QLatin1String("COLOR2")) return;
        Field *c = g.DataSet()->FindField(QStringLiteral("COLOR"));
        if (c && !c->IsNull()) background = gw::toQColor(cellColor(c));
    };
    // The cell's ellipsis button opens the same colour chooser as ColorAction.
    grdBorders->OnEditButtonClick = [this](TExDBGrid &) { ColorActionExecute(); };

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(ToolBar);
    lay->addWidget(grdBorders, 1);

    // Code rules: typed codes are checked, new rows get the smallest free one.
    tblBorders->OnNewRecord = [this](DataSet &ds) {
        m_modified = true;
        // The new code is taken from m_codes, which holds only posted rows. That is enough,
        // because only one row can be unposted at a time.
        ds.FieldByName(QStringLiteral("CODE"))->SetAsInteger(BordersService::NextBorderCode(m_codes));
        ds.FieldByName(QStringLiteral("PRIPUSK"))->SetAsInteger(0);   // no allowance until one is typed
    };
    tblBorders->FieldByName(QStringLiteral("CODE"))->OnSetText = [this](Field &f, const QString &text) {
        int code = 0;
        // The row's own current code is passed (0 when null), so typing it again is not a
        // duplicate. An error message is thrown and the text is not stored.
        const QString msg = BordersService::CheckBorderCode(text, f.IsNull() ? 0 : f.AsInteger(), m_codes, &code);
        if (!msg.isEmpty()) throw Error(msg);
        f.SetAsInteger(code);
    };
    tblBorders->BeforePost = [](DataSet &ds) {
        // A code put in any other way than typing still keeps to the range.
        Field *f = ds.FieldByName(QStringLiteral("CODE"));
        if (f->IsNull()) return;   // given a free code when the base is saved
        // Passing -1 and an empty list checks the range only; duplicates are checked when a code
        // is typed.
        const QString msg = BordersService::CheckBorderCode(QString::number(f->AsInteger()), -1, {});
        if (!msg.isEmpty()) throw Error(msg);
    };
    // An allowance is added to every banded edge's length: a size, bounded as sizes are.
    tblBorders->FieldByName(QStringLiteral("PRIPUSK"))->SetDisplayLabel(QStringLiteral("Припуск (мм)"));
    // The check is kept in a member for the dialog's lifetime. It bounds PRIPUSK by the largest
    // sheet size.
    m_allowanceCheck = std::make_unique<PositiveFieldsCheck>(
        *tblBorders, std::vector<CheckedField>{{QStringLiteral("PRIPUSK"), {}, true, engine::kMaxSheetSize}});
    auto changed = [this](DataSet &) {
        m_modified = true;
        // Posting and deleting change the set of codes, so m_codes is rebuilt for the next check
        // or free code.
        collectCodes();
    };
    tblBorders->AfterPost = changed;
    tblBorders->AfterDelete = changed;
    // An inserted row is not posted yet, so its code is not collected until AfterPost.
    tblBorders->AfterInsert = [this](DataSet &) { m_modified = true; };
}

TfrmBordersSetup::~TfrmBordersSetup()
{
    // The grid is detached before the table closes, so it never reads a closed data set.
    grdBorders->SetDataSource(nullptr);
    tblBorders->Close();
}

void TfrmBordersSetup::defineFields()
{
    tblBorders->AddField(QStringLiteral("CODE"), FieldType::Integer);
    tblBorders->AddField(QStringLiteral("NAME"), FieldType::String, 20);
    tblBorders->AddField(QStringLiteral("COLOR"), FieldType::Float);
    tblBorders->AddField(QStringLiteral("PRIPUSK"), FieldType::Float);
    // COLOR2 is a calculated, read-only placeholder that always holds an empty string. It exists
    // only for the colour background and the ellipsis button.
    Field *c2 = tblBorders->AddField(QStringLiteral("COLOR2"), FieldType::String, 1, FieldKind::Calculated);
    c2->SetReadOnly(true);
    tblBorders->OnCalcFields = [](DataSet &ds) { ds.FieldByName(QStringLiteral("COLOR2"))->SetAsString(QString()); };
}

void TfrmBordersSetup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The table is loaded only when OpensWindow accepts this show event.
    if (kv::OpensWindow(*this, e)) FormShow();
}

void TfrmBordersSetup::FormShow()
{
    tblBorders->Close();
    try {
        // The file path comes from the context's edge service, which checks the table before the
        // dialog opens it.
        tblBorders->SetFile(m_ctx.borders().CheckedBordersTable());
        tblBorders->Open();
        collectCodes();
        tblBorders->First();
    } catch (const kv::Error &e) {
        // A table that cannot be read whole is told: the dialog edits nothing.
        tblBorders->Close();
        m_ctx.ui().error(e.message(), this);
    } catch (const std::exception &) {
        tblBorders->Close();
    }
    // Opening counts as no change, so closing right away does not ask to save.
    m_modified = false;
}

void TfrmBordersSetup::collectCodes()
{
    m_codes.clear();
    if (!tblBorders->Active()) return;
    Field *f = tblBorders->FieldByName(QStringLiteral("CODE"));
    // Rows are read through the view by index, so every row is covered without moving the cursor.
    // Null codes are skipped: rows coded 3, null and 7 give {3, 7}.
    for (int row = 0; row < tblBorders->ViewRowCount(); ++row) {
        const QVariant v = tblBorders->ViewValue(row, f->Index());
        if (v.isValid() && !v.isNull()) m_codes << v.toInt();
    }
}

void TfrmBordersSetup::postPending()
{
    // The table is put back into browse mode before it is read or written as a whole. A row that
    // fails its checks throws here.
    if (tblBorders->Active()) tblBorders->CheckBrowseMode();
}

void TfrmBordersSetup::ColorActionExecute()
{
    m_ctx.ui().guarded([&] {
        if (!tblBorders->Active() || tblBorders->IsEmpty()) return;
        Field *f = tblBorders->FieldByName(QStringLiteral("COLOR"));
        // A null colour starts the chooser on 0.
        gw::Color color = f->IsNull() ? 0 : cellColor(f);
        if (!gw::ChooseColor(m_ctx.ui(), color, this)) return;
        tblBorders->Edit();
        // The colour is stored as its unsigned 32-bit value, a number cellColor reads back
        // unchanged.
        f->SetAsFloat(double(quint32(color)));
        // The post runs AfterPost, which marks the table modified.
        tblBorders->Post();
    }, this);
}

void TfrmBordersSetup::DeleteActionExecute()
{
    m_ctx.ui().guarded([&] {
        if (!tblBorders->Active() || tblBorders->IsEmpty()) return;
        if (m_ctx.ui().confirm(QStringLiteral("Действительно удалить запись?"), MsgButtons::YesNo, this) == ModalResult::Yes)
            tblBorders->Delete();
    }, this);
}

void TfrmBordersSetup::SaveActionExecute()
{
    m_ctx.ui().guarded([&] {
        // The open row is posted before the question, so a bad row is reported before the user
        // confirms.
        postPending();
        if (m_ctx.ui().confirm(QStringLiteral("Действительно сохранить изменения базы кромок?"), MsgButtons::YesNo, this) ==
            ModalResult::Yes)
            ApplyChanges();
    }, this);
}

void TfrmBordersSetup::ApplyChanges()
{
    if (tblBorders->Active()) {
        postPending();
        // Rows left without a code get a free one before anything is
        // written: the table reaches the file in one write, and the file
        // never holds a record without a code (no road would open it).
        collectCodes();
        Field *code = tblBorders->FieldByName(QStringLiteral("CODE"));
        for (tblBorders->First(); !tblBorders->Eof(); tblBorders->Next()) {
            if (!code->IsNull()) continue;
            // Each Post below runs AfterPost, which rebuilds m_codes, so the next row without a
            // code cannot get the same one.
            const int free = BordersService::RandomUnusedCode(m_codes, 999);
            tblBorders->Edit();
            code->SetAsInteger(free);
            tblBorders->Post();
        }
        // The cached changes are written, then committed, so the cache starts empty and later
        // edits count from here.
        tblBorders->ApplyUpdates();
        tblBorders->CommitUpdates();
        tblBorders->First();
        // The codes are read again after the write, for the rows as the file now holds them.
        collectCodes();
    }
    m_modified = false;
}

void TfrmBordersSetup::OkActionExecute()
{
    const bool ok = m_ctx.ui().guarded([&] {
        postPending();
        // Unchanged data is not written again, but the edge lists are reloaded either way.
        if (m_modified) ApplyChanges();
        m_ctx.borders().LoadBorders();
        m_ctx.borders().LoadDefBorder();
    }, this);
    // A failed save or reload keeps the dialog open with every change.
    if (!ok) return;
    // Setting m_closing lets done close without asking again.
    m_closing = true;
    accept();
}

void TfrmBordersSetup::CancelActionExecute()
{
    reject();
}

bool TfrmBordersSetup::closeQuery()
{
    // The question is asked only when changes exist and no exit has already settled it.
    if (m_closing || !m_modified) return true;
    // The question runs a modal loop that may delete the dialog. Each step checks self before
    // using it again.
    const QPointer<TfrmBordersSetup> self(this);
    switch (m_ctx.ui().warn(QStringLiteral("Сохранить изменения в базе кромок?"), MsgButtons::YesNoCancel, this)) {
    case ModalResult::Yes:
        if (!self) return false;
        // A row that cannot be saved is given up or waits to be put right.
        if (const QString why = PostPendingRow(*tblBorders); !why.isEmpty()) {
            if (m_ctx.ui().warn(UnsavedRowQuestion(why, QStringLiteral("базы кромок")), MsgButtons::YesNo, this)
                    != ModalResult::Yes
                || !self)
                return false;
            // A row the user gives up is cancelled, so the apply below writes only the rows
            // already posted.
            if (tblBorders->State() != DataSetState::Browse) tblBorders->Cancel();
        }
        // A save that fails keeps the dialog and every change in it.
        return m_ctx.ui().guarded(
            [&] {
                ApplyChanges();
                m_ctx.borders().LoadBorders();
            },
            this);
    // No closes without saving; done's closeTable then drops the cached changes.
    case ModalResult::No: return true;
    // Cancel, or any other answer, keeps the dialog open.
    default: return false;
    }
}

void TfrmBordersSetup::closeTable()
{
    if (tblBorders->Active()) {
        // The open edit is cancelled, then the cached changes are dropped, so nothing unsaved
        // reaches the file.
        if (tblBorders->State() != DataSetState::Browse) tblBorders->Cancel();
        tblBorders->CancelUpdates();
    }
    tblBorders->Close();
    // Clearing the codes keeps m_codes empty while the table is closed.
    m_codes.clear();
}

void TfrmBordersSetup::closeEvent(QCloseEvent *e)
{
    if (!closeQuery()) {
        e->ignore();
        return;
    }
    // QDialog's close handling goes on to done. The flag stops done from asking the same question
    // a second time.
    m_closing = true;
    QDialog::closeEvent(e);
}

void TfrmBordersSetup::done(int r)
{
    // This is reached on every exit. The question is skipped when OK or closeEvent has already
    // settled it.
    if (!m_closing && !closeQuery()) return;
    // The flag is cleared for the next time the dialog is shown.
    m_closing = false;
    closeTable();
    QDialog::done(r);
}

bool ExecuteBordersSetup(AppContext &ctx, QWidget *parent)
{
    kv::Owned<TfrmBordersSetup> f(new TfrmBordersSetup(ctx, parent));
    // True only when the dialog closed through OK.
    return ctx.ui().runModal(*f) == QDialog::Accepted;
}
