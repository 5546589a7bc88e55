/*
 * Edits the cutting options of each material in a job, one material at a time, through a per-job
 * ini file held in m_job. The file is rebuilt from the settings file on every show. FormShow
 * recreates the job file, fills the navigator and shows the first material. Each switch stores the
 * shown material's fields (saveShown) before loading the next (loadShown), and the switch is
 * refused while a field is invalid. The "..." actions write one option into every material's
 * section at once. OK stores the shown material, copies the job file into the settings file and
 * checks stock before accepting.
 */
#include "app/cutting/raskroyoptions.h"

#include "app/common/appcontext.h"
#include "app/common/mainwindow.h"
#include "app/common/navigator.h"
#include "app/common/programimages.h"
#include "app/materials/findmaterial.h"
#include "app/stock/selectsheets.h"
#include "controls/spinedit.h"
#include "data/datamodule.h"
#include "data/maps/mapfiles.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/settings.h"
#include "engine/driver.h"
#include "platform/db/table.h"
#include "platform/typednumber.h"
#include "platform/ui.h"
#include "widgets/outlookbar.h"
#include "widgets/outlooklist.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <optional>

using namespace kv;

namespace {
// A sheet size typed: whole millimetres a sheet can have, 0 when the text
// is no number; none for a fraction or a size beyond, which is told.
std::optional<int> SheetSizeOf(const QLineEdit *e)
{
    bool fraction = false;
    const std::optional<double> v = ReadWholeNumber(e->text(), Fraction::Told, &fraction);
    // ReadWholeNumber sets the fraction flag, and the range is checked here. Examples: "1830"
    // gives 1830, "abc" gives no value and so 0, "12.5" gives none through the flag, and "-1" or a
    // size above kMaxSheetSize gives none.
    if (fraction || (v && (*v < 0 || *v > kv::engine::kMaxSheetSize))) return std::nullopt;
    return v ? int(*v) : 0;
}

// A tool button shows an action's icon text, which drops a trailing "...":
// the buttons "..." came out blank.
QToolButton *toolFor(QWidget *parent, QAction *a, const char *name)
{
    // The icon text is set before the action is attached, so the button takes it from the action.
    // The button is parented to parent, and the caller places it in a layout.
    a->setIconText(a->text());
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setDefaultAction(a);
    return b;
}
} // namespace

template <class F>
void TfrmRaskroyOptions::guarded(F f)
{
    // Every action, click and navigator handler in this dialog runs its body through here, with
    // the dialog as the owner of anything the UI service shows.
    m_ctx.ui().guarded(f, this);
}

TfrmRaskroyOptions::TfrmRaskroyOptions(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmRaskroyOptions"));
    setWindowTitle(QStringLiteral("Параметры разложения"));
    AttachUi(this, &ctx.ui());
    const QString tmp = ctx.paths().TempSheetsTable();
    // The path is captured by value, so later calls do not go back to the context. Tests replace
    // SheetsOf as a whole.
    SheetsOf = [tmp](int code) { return StdSheetsOfMaterial(tmp, code); };

    // The actions must exist before the options and buttons are built, because those builders read
    // the actions' text and connect buttons and tool buttons to them.
    createActions();
    QWidget *nav = buildNavigator();
    QLayout *opts = buildOptions();
    QLayout *buttons = buildButtons();

    auto *top = new QHBoxLayout;
    top->addWidget(nav);
    // Only the options panel takes the stretch; the navigator keeps the width set in
    // buildNavigator.
    top->addLayout(opts, 1);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
}

void TfrmRaskroyOptions::createActions()
{
    auto action = [this](const char *name, const QString &text, const QString &hint = QString()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        // Plain actions use their text as the tooltip. The four "..." actions pass a hint, because
        // "..." alone says nothing.
        a->setToolTip(hint.isEmpty() ? text : hint);
        addAction(a);
        return a;
    };
    OkAction = action("OkAction", QStringLiteral("&Да"));
    CancelAction = action("CancelAction", QStringLiteral("&Отмена"));
    BaseSheetAction = action("BaseSheetAction", QStringLiteral("&База листов"));
    RemarkAllAction = action("RemarkAllAction", QStringLiteral("..."),
                             QStringLiteral("Комментарий установить\r\nдля всех материалов"));
    SearchModeAllAction = action("SearchModeAllAction", QStringLiteral("..."),
                                 QStringLiteral("Способ перебора установить\r\nдля всех материалов"));
    DepthAllAction = action("DepthAllAction", QStringLiteral("..."),
                            QStringLiteral("Глубину перебора установить\r\nдля всех материалов"));
    AlgorithmAllAction = action("AlgorithmAllAction", QStringLiteral("..."),
                                QStringLiteral("Вид алгоритма установить\r\nдля всех материалов"));
    // The buttons built later only trigger these actions, so a click and the action share this
    // single guarded path.
    connect(OkAction, &QAction::triggered, this, [this] { guarded([this] { OkActionExecute(); }); });
    connect(CancelAction, &QAction::triggered, this, [this] { guarded([this] { CancelActionExecute(); }); });
    connect(BaseSheetAction, &QAction::triggered, this, [this] { guarded([this] { BaseSheetActionExecute(); }); });
    connect(RemarkAllAction, &QAction::triggered, this, [this] { guarded([this] { RemarkAllActionExecute(); }); });
    connect(SearchModeAllAction, &QAction::triggered, this,
            [this] { guarded([this] { SearchModeAllActionExecute(); }); });
    connect(DepthAllAction, &QAction::triggered, this, [this] { guarded([this] { DepthAllActionExecute(); }); });
    connect(AlgorithmAllAction, &QAction::triggered, this,
            [this] { guarded([this] { AlgorithmAllActionExecute(); }); });
}

// The materials of the job, on the left.
QWidget *TfrmRaskroyOptions::buildNavigator()
{
    auto *nav = new TgwOutlookBar(this);
    NavigatorBar setup;
    setup.caption = Msg<65075>();
    setup.width = 105;
    setup.autoBold = true;
    // The page button opens the material finder; bbMaterialsClick guards itself.
    setup.onButton = [this] { bbMaterialsClick(); };
    OutlookList = SetUpNavigatorBar(nav, setup, QStringLiteral("OutlookList"));
    nav->OutlookItems()->Page(0)->Button->setObjectName(QStringLiteral("bbMaterials"));
    // The reference capture is used while the callback runs, so the item and list pointers are
    // still valid when the body runs.
    OutlookList->OnItemClick = [this](TgwCustomOutlookList *l, TgwOutlookListItem *it) {
        guarded([&] { OutlookListItemClick(l, it); });
    };
    return nav;
}

// The page button: the materials' finder, the chosen one selected.
void TfrmRaskroyOptions::bbMaterialsClick()
{
    guarded([this] {
        QList<MaterialItem> items;
        // The finder gets (tag, text) pairs in list order, so the index it returns is also an
        // index into OutlookList.
        for (int i = 0; i < OutlookList->Items()->Count(); ++i)
            items.append({OutlookList->Items()->Item(i)->Tag, OutlookList->Items()->Item(i)->Text()});
        TgwOutlookListItem *sel = OutlookList->GetSelectedItem();
        // The finder starts on the selected material, or on the first when none is selected.
        const int chosen = ExecuteFindMaterial(m_ctx.ui(), items, sel ? sel->Index() : 0, this);
        // A negative result, or one past the end, leaves the dialog as it was.
        if (chosen < 0 || chosen >= OutlookList->Items()->Count())
            return;
        TgwOutlookListItem *it = OutlookList->Items()->Item(chosen);
        it->SetSelected(true);
        OutlookList->MakeVisible(it);
        // This goes through the same path as a click. If the shown material cannot be stored,
        // ShowMaterial selects that material's item again, undoing the selection made just above.
        OutlookListItemClick(OutlookList, it);
    });
}

// The options of the chosen material.
QLayout *TfrmRaskroyOptions::buildOptions()
{
    chbEnabled = new QCheckBox(QStringLiteral("Разложить"), this);
    chbEnabled->setObjectName(QStringLiteral("chbEnabled"));
    // Only clicked is connected, not toggled, so setChecked in loadShown does not run
    // chbEnabledClick.
    connect(chbEnabled, &QCheckBox::clicked, this, [this] { guarded([this] { chbEnabledClick(); }); });

    auto *gbSheet = new QGroupBox(Msg<65110>(), this);
    gbSheet->setObjectName(QStringLiteral("gbSheet"));
    auto *sheetLay = new QGridLayout(gbSheet);
    edSheetWidth = new QLineEdit(gbSheet);
    edSheetWidth->setObjectName(QStringLiteral("edSheetWidth"));
    edSheetHeight = new QLineEdit(gbSheet);
    edSheetHeight->setObjectName(QStringLiteral("edSheetHeight"));
    // The width edit is labelled as the length and the height edit as the width. This matches
    // BaseSheetActionExecute, which fills them from the picked sheet's length and width.
    sheetLay->addWidget(new QLabel(QStringLiteral("Длина"), gbSheet), 0, 0);
    sheetLay->addWidget(edSheetWidth, 0, 1);
    sheetLay->addWidget(new QLabel(QStringLiteral("Ширина"), gbSheet), 1, 0);
    sheetLay->addWidget(edSheetHeight, 1, 1);
    auto *bbBaseSheet = new QPushButton(gbSheet);
    bbBaseSheet->setObjectName(QStringLiteral("bbBaseSheet"));
    bbBaseSheet->setText(BaseSheetAction->text());
    // The button only triggers BaseSheetAction and copies its enabled state on every change, so
    // updateEnabling controls it through the action.
    connect(bbBaseSheet, &QPushButton::clicked, BaseSheetAction, &QAction::trigger);
    connect(BaseSheetAction, &QAction::changed, bbBaseSheet,
            [this, bbBaseSheet] { bbBaseSheet->setEnabled(BaseSheetAction->isEnabled()); });
    sheetLay->addWidget(bbBaseSheet, 0, 2, 2, 1);
    chbStandart = new QCheckBox(QStringLiteral("Контроль количества листов"), gbSheet);
    chbStandart->setObjectName(QStringLiteral("chbStandart"));
    sheetLay->addWidget(chbStandart, 2, 0, 1, 3);

    chbUseScraps = new QCheckBox(QStringLiteral("Использовать базу остатков"), this);
    chbUseScraps->setObjectName(QStringLiteral("chbUseScraps"));

    seExSearch = new TExSpinEdit(this);
    seExSearch->setObjectName(QStringLiteral("seExSearch"));
    // The depth may reach INT_MAX. 1000 is shown only until loadShown sets the material's value.
    seExSearch->setMaxValue(2147483647.0);
    seExSearch->setValue(1000);
    auto *depthRow = new QHBoxLayout;
    depthRow->addWidget(new QLabel(QStringLiteral("Глубина перебора"), this));
    depthRow->addWidget(seExSearch, 1);
    depthRow->addWidget(toolFor(this, DepthAllAction, "bbDepthAll"));

    auto *gbAlg = new QGroupBox(QStringLiteral("Выбор алгоритма"), this);
    gbAlg->setObjectName(QStringLiteral("gbAlgorithm"));
    auto *algLay = new QVBoxLayout(gbAlg);
    // The two algorithm radios and the two search-mode radios have different group boxes as
    // parents, so each pair is exclusive on its own.
    rbAlgorithm1 = new QRadioButton(QStringLiteral("Алгоритм 1"), gbAlg);
    rbAlgorithm1->setObjectName(QStringLiteral("rbAlgorithm1"));
    rbAlgorithm2 = new QRadioButton(QStringLiteral("Алгоритм 2"), gbAlg);
    rbAlgorithm2->setObjectName(QStringLiteral("rbAlgorithm2"));
    cbxOneDimOptimization = new QCheckBox(QStringLiteral("Оптимизировать одноразмерные"), gbAlg);
    cbxOneDimOptimization->setObjectName(QStringLiteral("cbxOneDimOptimization"));
    algLay->addWidget(rbAlgorithm1);
    algLay->addWidget(rbAlgorithm2);
    algLay->addWidget(cbxOneDimOptimization);
    algLay->addWidget(toolFor(this, AlgorithmAllAction, "bbAlgorithmAll"), 0, Qt::AlignRight);

    auto *gbMode = new QGroupBox(QStringLiteral("Способ перебора"), this);
    gbMode->setObjectName(QStringLiteral("gbSearchMode"));
    auto *modeLay = new QVBoxLayout(gbMode);
    rbQuick = new QRadioButton(QStringLiteral("Быстрый"), gbMode);
    rbQuick->setObjectName(QStringLiteral("rbQuick"));
    rbFull = new QRadioButton(QStringLiteral("Полный"), gbMode);
    rbFull->setObjectName(QStringLiteral("rbFull"));
    modeLay->addWidget(rbQuick);
    modeLay->addWidget(rbFull);
    modeLay->addWidget(toolFor(this, SearchModeAllAction, "bbSearchModeAll"), 0, Qt::AlignRight);

    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    // The maps keep the comment in a field of this many bytes, one a character.
    edRemark->setMaxLength(kv::kMapRemarkSize);
    auto *remarkRow = new QHBoxLayout;
    remarkRow->addWidget(new QLabel(QStringLiteral("Комментарий"), this));
    remarkRow->addWidget(edRemark, 1);
    remarkRow->addWidget(toolFor(this, RemarkAllAction, "bbRemarkAll"));

    auto *groups = new QHBoxLayout;
    groups->addWidget(gbAlg);
    groups->addWidget(gbMode);

    auto *opts = new QVBoxLayout;
    opts->addWidget(chbEnabled);
    opts->addWidget(gbSheet);
    opts->addWidget(chbUseScraps);
    opts->addLayout(depthRow);
    opts->addLayout(groups);
    opts->addLayout(remarkRow);
    opts->addStretch(1);
    return opts;
}

QLayout *TfrmRaskroyOptions::buildButtons()
{
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto *bbOk = button("bbOk", OkAction->text());
    // Enter in the dialog presses OK and runs the same checks as the OK action.
    bbOk->setDefault(true);
    connect(bbOk, &QPushButton::clicked, OkAction, &QAction::trigger);
    auto *bbCancel = button("bbCancel", CancelAction->text());
    connect(bbCancel, &QPushButton::clicked, CancelAction, &QAction::trigger);
    bbAutoBounds = button("bbAutoBounds", QStringLiteral("&Авто - размер листов"));
    connect(bbAutoBounds, &QPushButton::clicked, this, [this] { guarded([this] { bbAutoBoundsClick(); }); });
    bbOptions = button("bbOptions", QStringLiteral("&Параметры"));
    connect(bbOptions, &QPushButton::clicked, this, [this] { guarded([this] { bbOptionsClick(); }); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bbOptions);
    buttons->addWidget(bbAutoBounds);
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    return buttons;
}

TfrmRaskroyOptions::~TfrmRaskroyOptions() = default;

void TfrmRaskroyOptions::SetJob(const QStringList &codes, const QStringList &names, const QStringList &remarks)
{
    // FormShow reads these lists, so SetJob must come before Execute. names may be shorter than
    // codes; missing names show as empty text.
    m_codes = codes;
    m_names = names;
    m_remarks = remarks;
}

int TfrmRaskroyOptions::Execute()
{
    // The job file is rebuilt and filled before the modal loop starts.
    FormShow();
    const int r = m_ctx.ui().runModal(*this);
    // The file object goes; the file stays for the job.
    m_job.reset();
    return r;
}

void TfrmRaskroyOptions::FormShow()
{
    // The reset comes first so the ShowMaterial call below has no earlier material to store.
    m_shown = -1;
    const QString file = m_ctx.paths().JobOptionsFile();
    // The old file object is dropped and the ini cache cleared before the file is deleted. A new
    // object is then opened on the same path and filled by PrepareJobFile from the settings file,
    // the codes and the remarks.
    m_job.reset();
    TIniFile::ClearCache();
    QFile::remove(file);
    m_job = std::make_unique<TIniFile>(file);
    PrepareJobFile(m_ctx.settings().Ini(), *m_job, m_codes, m_remarks);

    OutlookList->Items()->Clear();
    for (int i = 0; i < m_codes.size(); ++i) {
        // Each item's Tag holds the material code. itemOf and ShowMaterial find materials by it.
        const int code = m_codes[i].toInt();
        TgwOutlookListItem *it = OutlookList->Items()->Add();
        it->SetText(i < m_names.size() ? m_names[i] : QString());
        it->Tag = code;
        // The icon shows whether the job file enables the material; chbEnabledClick keeps it
        // current while editing.
        it->SetImageIndex(GetOptimEnabled(*m_job, MaterialSection(code)) ? img::MaterialOn : img::MaterialOff);
        it->SetSeparation(2);
        it->SetTextAlignment(gw::taLeftJustify);
        it->SetGlyphOffset(1);
    }
    // An empty job selects nothing, so m_shown stays -1 and updateEnabling disables every field.
    if (OutlookList->Items()->Count() > 0) {
        TgwOutlookListItem *first = OutlookList->Items()->Item(0);
        first->SetSelected(true);
        ShowMaterial(first->Tag);
    }
    updateEnabling();
}

TgwOutlookListItem *TfrmRaskroyOptions::itemOf(int code) const
{
    // This is a linear search by Tag. -1 or an unknown code gives nullptr.
    for (int i = 0; i < OutlookList->Items()->Count(); ++i)
        if (OutlookList->Items()->Item(i)->Tag == code)
            return OutlookList->Items()->Item(i);
    return nullptr;
}

void TfrmRaskroyOptions::OutlookListItemClick(TgwCustomOutlookList *, TgwOutlookListItem *item)
{
    if (item)
        ShowMaterial(item->Tag);
}

void TfrmRaskroyOptions::ShowMaterial(int code)
{
    // Outside Execute there is no job file, and nothing is shown.
    if (!m_job)
        return;
    if (!saveShown()) {
        // The navigator stays on the material whose field is told.
        if (TgwOutlookListItem *it = itemOf(m_shown))
            it->SetSelected(true);
        return;
    }
    // Example: while material 5 is shown, a click on 7 stores 5's fields, then sets m_shown to 7
    // and loads 7's section. A click on 5 again stores and reloads 5.
    m_shown = code;
    loadShown();
}

bool TfrmRaskroyOptions::saveShown()
{
    // With no material shown there is nothing to store, and the switch or OK may go on.
    if (m_shown < 0 || !m_job)
        return true;
    // A depth typed out of range is told, never stored at its bound; so is
    // a sheet size that is no whole number of millimetres.
    if (!TExSpinEdit::CheckRanges(this))
        return false;
    // Width is checked first. Only the first bad size is reported and focused, so the user fixes
    // one field at a time.
    for (QLineEdit *e : {edSheetWidth, edSheetHeight}) {
        if (SheetSizeOf(e)) continue;
        const QString caption = e == edSheetWidth ? QStringLiteral("Длина") : QStringLiteral("Ширина");
        m_ctx.ui().error(caption + QLatin1Char('\r') + WholeNumberMessage(0, kv::engine::kMaxSheetSize), this);
        e->setFocus();
        e->selectAll();
        return false;
    }
    const QString section = MaterialSection(m_shown);
    TOptimSettings o;
    o.Enabled = chbEnabled->isChecked();
    // Both sizes passed the check above, so the optionals hold values here.
    o.SheetWidth = *SheetSizeOf(edSheetWidth);
    o.SheetHeight = *SheetSizeOf(edSheetHeight);
    o.UseScraps = chbUseScraps->isChecked();
    o.Standart = chbStandart->isChecked();
    o.ExSearch = seExSearch->IntValue();
    // 1 stands for the second algorithm radio, and 0 otherwise.
    o.AlgorithmNumber = rbAlgorithm2->isChecked() ? 1 : 0;
    o.DefQuantity = 0;
    // Algorithm is true for the full search mode and false for the quick one.
    o.Algorithm = rbFull->isChecked();
    o.Remark = edRemark->text();
    o.OneDimOpt = cbxOneDimOptimization->isChecked();
    // Every field of the section is written from the form, including those the "..." actions may
    // have changed for this material.
    PackOptimSettings(*m_job, section, o);
    return true;
}

void TfrmRaskroyOptions::loadShown()
{
    // The values are read back from the job file, so changes made by the "..." actions and by
    // AutoBounds appear here.
    const TOptimSettings o = UnpackOptimSettings(*m_job, MaterialSection(m_shown));
    m_loading = true;
    chbEnabled->setChecked(o.Enabled);
    edSheetWidth->setText(QString::number(o.SheetWidth));
    edSheetHeight->setText(QString::number(o.SheetHeight));
    chbUseScraps->setChecked(o.UseScraps);
    chbStandart->setChecked(o.Standart);
    seExSearch->setValue(o.ExSearch);
    if (o.AlgorithmNumber == 0)
        rbAlgorithm1->setChecked(true);
    else if (o.AlgorithmNumber == 1)
        rbAlgorithm2->setChecked(true);
    if (o.Algorithm)
        rbFull->setChecked(true);
    else
        rbQuick->setChecked(true);
    edRemark->setText(o.Remark);
    cbxOneDimOptimization->setChecked(o.OneDimOpt);
    m_loading = false;
    // The fields are enabled or disabled from the loaded Enabled value.
    updateEnabling();
}

void TfrmRaskroyOptions::updateEnabling()
{
    // Fields are editable only while a material is shown and its cutting is enabled. chbEnabled
    // itself stays usable.
    const bool on = chbEnabled->isChecked() && m_shown >= 0;
    for (QWidget *w : std::initializer_list<QWidget *>{edSheetWidth, edSheetHeight, chbUseScraps, chbStandart,
                                                        seExSearch, rbAlgorithm1, rbAlgorithm2, rbQuick, rbFull,
                                                        edRemark, cbxOneDimOptimization})
        w->setEnabled(on);
    // Disabling the actions also disables bbBaseSheet, through its changed connection, and the
    // tool buttons that use them as default actions.
    for (QAction *a : {BaseSheetAction, RemarkAllAction, SearchModeAllAction, DepthAllAction, AlgorithmAllAction})
        a->setEnabled(on);
}

void TfrmRaskroyOptions::chbEnabledClick()
{
    // Only the icon changes now; the Enabled value reaches the job file when saveShown next runs.
    if (TgwOutlookListItem *it = itemOf(m_shown))
        it->SetImageIndex(chbEnabled->isChecked() ? img::MaterialOn : img::MaterialOff);
    updateEnabling();
}

void TfrmRaskroyOptions::BaseSheetActionExecute()
{
    if (m_shown < 0)
        return;
    // The closer is declared before the form, so it is destroyed after it. tblSheets2 is closed
    // once the sheet form is gone, on every return and on an exception.
    struct Closer
    {
        Table *t;
        ~Closer()
        {
            try {
                t->Close();
            } catch (...) {
                // A destructor: closing a read-only view loses nothing.
            }
        }
    } closer{m_ctx.module().tblSheets2};
    Owned<TFormSelectSheets> f(new TFormSelectSheets(m_ctx, this));
    f->Prepare(m_shown);
    if (m_ctx.ui().runModal(*f) != QDialog::Accepted || !f)
        return;
    // The picked sheet's length goes into the width edit and its width into the height edit,
    // matching the labels.
    edSheetWidth->setText(QString::number(f->SheetLength()));
    edSheetHeight->setText(QString::number(f->SheetWidth()));
    chbStandart->setEnabled(true);
    // A size picked from the sheet base turns on the sheet-count check.
    chbStandart->setChecked(true);
}

void TfrmRaskroyOptions::bbAutoBoundsClick()
{
    // The shown material is stored first, so AutoBounds works from the current edits. It stops
    // here when a field is invalid.
    if (!m_job || !saveShown())
        return;
    // AutoBounds writes sheet sizes into the job file for the job's codes, using SheetsOf.
    AutoBounds(*m_job, m_codes, SheetsOf);
    if (m_shown >= 0) {
        int w = 0, h = 0;
        // Only the shown material's sizes are read back into the form; its other fields stay as
        // typed.
        GetOptimSheetSize(*m_job, MaterialSection(m_shown), w, h);
        edSheetWidth->setText(QString::number(w));
        edSheetHeight->setText(QString::number(h));
        chbStandart->setChecked(true);
    }
}

void TfrmRaskroyOptions::bbOptionsClick()
{
    // There may be no main window, and then the button does nothing.
    if (IMainWindow *frame = m_ctx.mainWindow())
        frame->EditDefaultOptions(false);
}

void TfrmRaskroyOptions::RemarkAllActionExecute()
{
    // Each "..." action writes one value from the form into the sections of all the job's codes
    // inside one Update. The other fields are not touched.
    m_job->Update([&] {
        for (const QString &c : m_codes)
            SetOptimRemark(*m_job, MaterialSection(c.toInt()), edRemark->text());
    });
}

void TfrmRaskroyOptions::SearchModeAllActionExecute()
{
    m_job->Update([&] {
        for (const QString &c : m_codes)
            SetOptimAlgorithm(*m_job, MaterialSection(c.toInt()), rbFull->isChecked());
    });
}

void TfrmRaskroyOptions::DepthAllActionExecute()
{
    // An out-of-range depth is reported and not copied to any material.
    if (!TExSpinEdit::CheckRanges(this))
        return;
    // The depth is read once, before the loop, so every material gets the same value.
    const int depth = seExSearch->IntValue();
    m_job->Update([&] {
        for (const QString &c : m_codes)
            SetOptimExSearch(*m_job, MaterialSection(c.toInt()), depth);
    });
}

void TfrmRaskroyOptions::AlgorithmAllActionExecute()
{
    m_job->Update([&] {
        for (const QString &c : m_codes) {
            // The algorithm number and the one-size optimisation are copied together, as one
            // setting of the algorithm box.
            SetOptimAlgorithmNumber(*m_job, MaterialSection(c.toInt()), rbAlgorithm2->isChecked() ? 1 : 0);
            SetOptimOneDimOpt(*m_job, MaterialSection(c.toInt()), cbxOneDimOptimization->isChecked());
        }
    });
}

void TfrmRaskroyOptions::OkActionExecute()
{
    // If the shown material cannot be stored, the dialog stays open with the message already
    // shown.
    if (!m_job || !saveShown())
        return;
    // The settings file gets the job's options before the stock check. When the check reports an
    // error, the dialog stays open with the copy already made.
    CopyJobToSettings(*m_job, m_ctx.settings().Ini());
    const QString error = CheckJobStock(*m_job, m_codes, m_names, SheetsOf);
    if (!error.isEmpty()) {
        m_ctx.ui().error(error, this);
        return;
    }
    accept();
}

// Cancel stores nothing: edits not yet saved by saveShown are dropped, and the settings file is
// left unchanged.
void TfrmRaskroyOptions::CancelActionExecute() { reject(); }
