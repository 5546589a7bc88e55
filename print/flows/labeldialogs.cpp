/*
 * Builds one sticker printing dialog that serves both parts and off-cuts. The constructor lays out
 * the size, text, alignment and font controls. Settings are read from the kind's ini section on
 * first show and written back on close. Printing loads the report template and binds a user
 * dataset whose cursor m_index walks the stickers. It then sets the sticker memo's font, frame and
 * alignment and tiles the page by the label grid. Before preview the font shrinks until every
 * distinct sticker text fits, or each text is cut with an ellipsis; the report then reads DATA for
 * each record through repLabelsGetValue.
 */
#include "print/flows/labeldialogs.h"

#include "controls/spinedit.h"
#include "data/rowchecks.h"
#include "data/settings.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/opening.h"
#include "platform/ui.h"
#include "print/flows/pageform.h"
#include "print/flows/printsetup.h"
#include "report/building/report.h"
#include "report/core/bounds.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/views.h"
#include "report/script/scriptengine.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>

using namespace kv;


namespace {

// Keys for the four label page margins, in the order of the m arrays used below: m[0] left, m[1]
// right, m[2] top, m[3] bottom.
const char *const kMarginKeys[4] = {"Left", "Right", "Top", "Bottom"};

// Fills m with the four label page margins, each missing key read as 0 and then passed through
// key::PageMargin with a default of 0.
void readMargins(const TIniFile &ini, int m[4])
{
    for (int i = 0; i < 4; ++i)
        m[i] = key::PageMargin(ini.ReadInteger(kLabelPageSection, QString::fromLatin1(kMarginKeys[i]), 0), 0);
}

// Integer spin edit bounded to 0..max with both bounds checked; the dialog uses it for the sticker
// width and height.
TExSpinEdit *spin(QWidget *parent, const char *name, double max)
{
    auto *e = new TExSpinEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValueType(TExSpinEdit::vtInteger);
    e->setMinValue(0);
    e->setMaxValue(max);
    e->setCheckMinValue(true);
    e->setCheckMaxValue(true);
    // The sizes are stored rounded to whole millimetres: 52,5 is read so.
    e->setRoundFraction(true);
    return e;
}

// The smallest size a sticker's text is shrunk to; below it the lines are
// cut where they show. A smaller size chosen is used as it is.
constexpr int kLeastLabelFont = 6;

// Example: a chosen size of 10 gives 6, so shrinking stops at 6; a chosen size of 4 gives 4, so
// only 4 is tried.
int leastLabelFont(int size) { return std::min(size, kLeastLabelFont); }

// The largest size from the chosen `size` down to the least at which the
// text of every sticker stands whole in `memo`, by its width, height and
// wrapping, as the memo lays it out; 0 when none does.
int fittedLabelFont(TrpMemoView &memo, const QStringList &texts, int size)
{
    // The measuring canvas is shared, so its font is saved here and put back before returning.
    TrpCanvas &c = rpMeasuringCanvas();
    const TrpCanvasFont keep = c.Font;
    // Width left inside the two horizontal gaps; a laid-out line wider than this fails the size
    // being tried.
    const int room = memo.Width - 2 * memo.GapX;
    // The memo's font size changes for each trial and is restored at the end, so the caller's memo
    // keeps its own size.
    const int keepSize = memo.Font.size;
    int fitted = 0;
    // Tries sizes downward and stops at the first one that fits every text. Example: size 10 tries
    // 10, 9, 8… and returns 8 if 8 is the first fit; it returns 0 if 6 fails too.
    for (int s = size; s >= leastLabelFont(size) && !fitted; --s) {
        memo.Font.size = s;
        c.SetFont(memo.Font);
        bool fits = true;
        for (QString t : texts) {
            // The line break that ends the last line leaves nothing to hold.
            while (t.endsWith(QLatin1Char('\r'))) t.chop(1);
            // LayoutText works from ExpandedMemo, so each text is placed there before laying it
            // out at the trial font.
            memo.ExpandedMemo = TrpView::SplitLines(t);
            for (QString line : memo.LayoutText()) {
                // Characters of code 1 are dropped from the laid-out line before its width is
                // measured.
                line.remove(QChar(1));
                if (c.TextWidth(line) > room) fits = false;
            }
            // A size fails when any line is too wide or the laid-out text is taller than the memo;
            // one failing text ends the trial of that size.
            if (!fits || memo.TextHeight > memo.Height) {
                fits = false;
                break;
            }
        }
        if (fits) fitted = s;
    }
    memo.Font.size = keepSize;
    // ExpandedMemo is emptied so the last measured text does not stay in the memo.
    memo.ExpandedMemo.clear();
    c.Font = keep;
    return fitted;
}

// `text` cut to what a sticker of `memo` holds at its font: the lines that
// stand whole, each no wider than the sticker; a line shortened or followed
// by lines that do not fit ends in "…", so the cut shows on the sticker.
QString cutLabelText(TrpMemoView &memo, QString text)
{
    TrpCanvas &c = rpMeasuringCanvas();
    const TrpCanvasFont keep = c.Font;
    c.SetFont(memo.Font);
    const int room = memo.Width - 2 * memo.GapX;
    while (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    memo.ExpandedMemo = TrpView::SplitLines(text);
    const QStringList lines = memo.LayoutText();
    // Whole lines the height holds inside both vertical gaps. Example: Height 100, GapY 5 and
    // LineHeight 30 give 90 / 30 = 3. A LineHeight of 0 gives 0 lines, and then only the ellipsis
    // is returned.
    const int fit = memo.LineHeight > 0 ? std::max(0, (memo.Height - 2 * memo.GapY) / memo.LineHeight) : 0;
    const QString more = QStringLiteral("\u2026");
    QStringList out;
    for (int i = 0; i < lines.size() && i < fit; ++i) {
        QString line = lines[i];
        line.remove(QChar(1));
        // The last line that fits gets the ellipsis when more lines follow it, so dropped lines
        // show as a cut.
        const bool last = i == fit - 1 && lines.size() > fit;
        if (last || c.TextWidth(line) > room) {
            while (!line.isEmpty() && c.TextWidth(line + more) > room) line.chop(1);
            line += more;
        }
        out << line;
    }
    // When not even one line fits, the sticker shows only the ellipsis.
    if (out.isEmpty() && !lines.isEmpty()) out << more;
    memo.ExpandedMemo.clear();
    c.Font = keep;
    // Lines are joined with '\r', the same break the input is trimmed of at its end.
    return out.join(QLatin1Char('\r'));
}

} // namespace

// m_section picks the ini section by kind. Only parts get a borders checkbox; for off-cuts
// cbxBorders stays null, and every use of it checks for that.
TfrmPrintLabel::TfrmPrintLabel(PrintContext ctx, bool parts, QWidget *parent)
    : QDialog(parent), m_ctx(std::move(ctx)), m_parts(parts), m_section(parts ? kDetalsLabelSection : kScrapsLabelSection)
{
    setWindowTitle(parts ? QStringLiteral("Печать ярлычков деталей") : QStringLiteral("Печать ярлычков остатков"));
    AttachUi(this, &m_ctx.ui);
    // Buttons are not auto-default, so Enter only triggers bbPrint, which is made the default
    // button.
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bbPrint = button("bbPrint", QStringLiteral("&Печать"));
    bbPrint->setDefault(true);
    bbCancel = button("bbCancel", QStringLiteral("&Закрыть"));
    bbFont = button("bbFont", QStringLiteral("Параметры &шрифта"));
    bbPageParams = button("bbPageParams", QStringLiteral("Параметры &страницы"));
    // Each handler runs inside RunGuarded with this dialog as its parent.
    connect(bbPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { bbPrintClick(); }, this); });
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbFont, &QPushButton::clicked, this, [this] { RunGuarded([this] { bbFontClick(); }, this); });
    connect(bbPageParams, &QPushButton::clicked, this, [this] { RunGuarded([this] { bbPageParamsClick(); }, this); });

    gbxDim = new QGroupBox(QStringLiteral("Размер ярлычка"), this);
    gbxDim->setObjectName(QStringLiteral("gbxDim"));
    seWidth = spin(gbxDim, "seWidth", LabelSettings::Size.most);
    seHeight = spin(gbxDim, "seHeight", LabelSettings::Size.most);
    auto *dim = new QGridLayout(gbxDim);
    dim->addWidget(new QLabel(QStringLiteral("Длина"), gbxDim), 0, 0);
    dim->addWidget(seWidth, 0, 1);
    dim->addWidget(new QLabel(QStringLiteral("мм"), gbxDim), 0, 2);
    dim->addWidget(new QLabel(QStringLiteral("Высота"), gbxDim), 1, 0);
    dim->addWidget(seHeight, 1, 1);
    dim->addWidget(new QLabel(QStringLiteral("мм"), gbxDim), 1, 2);

    gbxText = new QGroupBox(QStringLiteral("Текст"), this);
    gbxText->setObjectName(QStringLiteral("gbxText"));
    auto check = [](QWidget *parent, const char *name, const QString &text) {
        auto *c = new QCheckBox(text, parent);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    cbxName = check(gbxText, "cbxName", parts ? QStringLiteral("Шифр детали") : QStringLiteral("Шифр остатка"));
    cbxDim = check(gbxText, "cbxDim", parts ? QStringLiteral("Размер детали") : QStringLiteral("Размер остатка"));
    cbxMaterial = check(gbxText, "cbxMaterial", QStringLiteral("Название материала"));
    cbxComment = check(gbxText, "cbxComment", QStringLiteral("Комментарий"));
    cbxBorders = parts ? check(gbxText, "cbxBorders", QStringLiteral("Кромки")) : nullptr;
    auto *text = new QVBoxLayout(gbxText);
    for (QCheckBox *c : {cbxName, cbxDim, cbxMaterial, cbxComment, cbxBorders})
        if (c) text->addWidget(c);

    rgrAlignment = new QGroupBox(QStringLiteral("Выравнивание"), this);
    rgrAlignment->setObjectName(QStringLiteral("rgrAlignment"));
    auto *align = new QVBoxLayout(rgrAlignment);
    // Order left, right, centre is the stored alignment index and matches the aligns table in
    // bbPrintClick.
    const char *items[3] = {"по левому краю", "по правому краю", "по центру"};
    for (int i = 0; i < 3; ++i) {
        rbAlignment[i] = new QRadioButton(QString::fromUtf8(items[i]), rgrAlignment);
        rbAlignment[i]->setObjectName(QStringLiteral("rgrAlignment%1").arg(i));
        align->addWidget(rbAlignment[i]);
    }
    cbDrawBorder = check(this, "cbDrawBorder", QStringLiteral("Рисовать рамку"));
    cbxWordWrap = check(this, "cbxWordWrap", QStringLiteral("Переносить текст"));

    // The dataset has no rows of its own. Its callbacks move m_index, and it ends when m_index
    // reaches StickerCount(), so the report prints one record per sticker.
    rpsrcLabels = new TrpUserDataset(this);
    rpsrcLabels->SetName(QStringLiteral("rpsrcLabels"));
    rpsrcLabels->OnFirst = [this](TrpDataset &) { m_index = 0; };
    rpsrcLabels->OnNext = [this](TrpDataset &) { ++m_index; };
    rpsrcLabels->OnCheckEOF = [this](TrpDataset &, bool &eof) { eof = m_index >= StickerCount(); };

    auto *left = new QVBoxLayout;
    left->addWidget(gbxDim);
    left->addWidget(rgrAlignment);
    left->addWidget(cbDrawBorder);
    left->addWidget(cbxWordWrap);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(gbxText);
    right->addWidget(bbFont);
    right->addWidget(bbPageParams);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbPrint);
    buttons->addWidget(bbCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    // Defaults fill the controls and m_font before FormShow applies the stored settings.
    ApplySettings(LabelSettings());
}

// Index 0..2 of the checked alignment button, or -1 when none is checked.
int TfrmPrintLabel::AlignmentIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (rbAlignment[i]->isChecked()) return i;
    return -1;
}

// Snapshot of the controls. A missing alignment is stored as 0, a font without a point size as 10,
// and borders as false when there is no borders box.
LabelSettings TfrmPrintLabel::CurrentSettings() const
{
    LabelSettings s;
    s.width = seWidth->IntValue();
    s.height = seHeight->IntValue();
    s.name = cbxName->isChecked();
    s.dim = cbxDim->isChecked();
    s.material = cbxMaterial->isChecked();
    s.comment = cbxComment->isChecked();
    s.borders = cbxBorders ? cbxBorders->isChecked() : false;
    s.drawBorder = cbDrawBorder->isChecked();
    s.wordWrap = cbxWordWrap->isChecked();
    s.alignment = std::max(AlignmentIndex(), 0);
    s.fontName = m_font.family();
    s.fontSize = m_font.pointSize() > 0 ? m_font.pointSize() : 10;
    s.bold = m_font.bold();
    s.italic = m_font.italic();
    s.charset = m_charset;
    return s;
}

// An alignment outside 0..2 checks the first button instead.
void TfrmPrintLabel::ApplySettings(const LabelSettings &s)
{
    seWidth->setValue(s.width);
    seHeight->setValue(s.height);
    cbxName->setChecked(s.name);
    cbxDim->setChecked(s.dim);
    cbxMaterial->setChecked(s.material);
    cbxComment->setChecked(s.comment);
    if (cbxBorders) cbxBorders->setChecked(s.borders);
    cbDrawBorder->setChecked(s.drawBorder);
    cbxWordWrap->setChecked(s.wordWrap);
    rbAlignment[s.alignment >= 0 && s.alignment <= 2 ? s.alignment : 0]->setChecked(true);
    m_font = QFont(s.fontName, s.fontSize);
    m_font.setBold(s.bold);
    m_font.setItalic(s.italic);
    m_charset = s.charset;
}

void TfrmPrintLabel::showEvent(QShowEvent *e)
{
    // FormShow runs only when kv::OpensWindow returns true for this event, not on every show.
    if (kv::OpensWindow(*this, e)) FormShow();
    QDialog::showEvent(e);
}

// Accept and reject both pass through done, so settings are saved and lists cleared whichever
// button closes the dialog.
void TfrmPrintLabel::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TfrmPrintLabel::FormShow() { ApplySettings(ReadLabelSettings(m_ctx.settings.Ini(), m_section, m_parts)); }

void TfrmPrintLabel::FormClose()
{
    ClearLists();
    LabelSettings s = CurrentSettings();
    // Closed without printing while a size is typed out of range: the stored size stays.
    const LabelSettings stored = ReadLabelSettings(m_ctx.settings.Ini(), m_section, m_parts);
    if (seWidth->OutOfRange()) s.width = stored.width;
    if (seHeight->OutOfRange()) s.height = stored.height;
    WriteLabelSettings(m_ctx.settings.Ini(), m_section, m_parts, s);
}

// QFont::pointSize() is -1 for pixel-sized fonts, so 10 is offered in that case.
void TfrmPrintLabel::bbFontClick()
{
    IniFont f;
    f.name = m_font.family();
    f.size = m_font.pointSize() > 0 ? m_font.pointSize() : 10;
    f.bold = m_font.bold();
    f.italic = m_font.italic();
    // The label keys hold no colour.
    if (!ChoosePrintFont(m_ctx.ui, f, this, false)) return;
    m_font = QFont(f.name, f.size);
    m_font.setBold(f.bold);
    m_font.setItalic(f.italic);
}

// The four margins are written only when Edit returns true, as one ini update.
void TfrmPrintLabel::bbPageParamsClick()
{
    TIniFile &ini = m_ctx.settings.Ini();
    int m[4];
    readMargins(ini, m);
    Owned<TPageForm> margins(new TPageForm(m_ctx.ui, this));
    if (!margins->Edit(m)) return;
    ini.Update([&] {
        for (int i = 0; i < 4; ++i) ini.WriteInteger(kLabelPageSection, QString::fromLatin1(kMarginKeys[i]), m[i]);
    });
}

// Answers only the DATA variable. The value is the current sticker's text, replaced by its cut
// form when bbPrintClick stored one in m_cut.
bool TfrmPrintLabel::repLabelsGetValue(const QString &name, TrpValue &value)
{
    if (name != QLatin1String("DATA")) return false;
    const QString text = StickerText(m_index, m_printing);
    value = TrpValue(m_cut.value(text, text));
    return true;
}

namespace {

// The template's sticker text "Memo1" and the band it lies on; raises
// kv::Error when the template has none.
TrpMemoView *stickerMemo(TrpReport &report, TrpBandView *&band)
{
    // The memo is found by name; band becomes the first band on page 0 whose vertical span holds
    // the memo's top.
    auto *memo = dynamic_cast<TrpMemoView *>(report.FindView(QStringLiteral("Memo1")));
    TrpPage *page = report.Pages().GetPage(0);
    band = nullptr;
    if (page)
        for (int i = 0; i < page->ViewCount() && !band; ++i) {
            auto *b = dynamic_cast<TrpBandView *>(page->View(i));
            // Example: a band with Top 20 and Height 40 covers memo tops 20 to 59.
            if (b && memo && memo->Top >= b->Top && memo->Top < b->Top + b->Height) band = b;
        }
    if (!memo || !band)
        throw Error(QStringLiteral("В шаблоне отчета \"ScrapsLbl.rpf\" нет текста ярлычка \"Memo1\"."));
    return memo;
}

// The stickers tile the page for the margins in force: the data band is one
// sticker high and prints as many columns as whole stickers fit across.
LabelGrid layStickers(TrpReport &report, const LabelSettings &printing)
{
    TrpPage *page = report.Pages().GetPage(0);
    TrpBandView *band = nullptr;
    TrpMemoView *memo = stickerMemo(report, band);
    page->TakeMarginsAsDesigned();
    // The room runs across from the left margin to the right edge and down from the top margin to
    // the paper's bottom edge; LabelLayout splits it into sticker cells.
    const LabelGrid grid = LabelLayout(printing.width, printing.height, page->RightEdge() - page->LeftMarginUsed(),
                                       page->BottomEdgeOfPaper() - page->TopMarginUsed());
    // A failing grid leaves the band untouched and is returned so the caller can show grid.error.
    if (!grid.ok()) return grid;
    band->Height = grid.cellHeight;
    band->Columns = grid.columns;
    band->ColumnWidth = grid.cellWidth;
    // No gap, so each column step is exactly one sticker width and neighbouring stickers touch.
    band->ColumnGap = 0;
    memo->SetBounds(page->LeftMarginUsed(), band->Top, grid.cellWidth, grid.cellHeight);
    return grid;
}

} // namespace

void TfrmPrintLabel::bbPrintClick()
{
    // Printing stops when CheckRanges returns false.
    if (!TExSpinEdit::CheckRanges(this)) return;
    int m[4];
    readMargins(m_ctx.settings.Ini(), m);
    // m_printing fixes the settings for this print; repLabelsGetValue and OnBeginDoc read it
    // during the preview.
    m_printing = CurrentSettings();
    TrpReport report(this);
    report.Host().Owner = this;
    if (!LoadReportTemplate(m_ctx.ui, report, m_ctx.paths, QStringLiteral("ScrapsLbl.rpf"), this)) return;
    report.Title = QStringLiteral("Ярлычки отходов");
    report.SetDataset(rpsrcLabels);

    // Script variables give the template the sticker sizes in label units and frame type 15 or 0;
    // alignment is set only when a button is checked.
    TrpVariables &vars = rpEngine().Variables();
    vars.SetValue(QStringLiteral("CELLHEIGHT"), TrpValue(LabelUnits(m_printing.height)));
    vars.SetValue(QStringLiteral("CELLWIDTH"), TrpValue(LabelUnits(m_printing.width)));
    vars.SetValue(QStringLiteral("FRAMETYPE"), TrpValue(m_printing.drawBorder ? 15 : 0));
    if (AlignmentIndex() >= 0) vars.SetValue(QStringLiteral("TEXTALIGNMENT"), TrpValue(AlignmentIndex()));

    TrpBandView *band = nullptr;
    TrpMemoView *memo = stickerMemo(report, band);

    TrpFont font;
    font.name = m_printing.fontName;
    font.size = m_printing.fontSize;
    font.style = (m_printing.bold ? TrpFont::Bold : 0) | (m_printing.italic ? TrpFont::Italic : 0);
    font.charset = m_printing.charset;
    memo->SetFont(font);
    if (m_printing.wordWrap) memo->Flags |= rpmfWordWrap;
    memo->FrameTyp = quint16(m_printing.drawBorder ? 15 : 0);
    const int aligns[3] = {rptaLeft, rptaRight, rptaCenter};
    // Only the low three bits of Alignment are replaced by the chosen alignment; the other bits
    // are kept.
    memo->Alignment = aligns[m_printing.alignment] | (memo->Alignment & ~0x7);

    // The margins are applied to the page before layStickers reads them.
    SetReportPage(report, m, true);
    const LabelGrid grid = layStickers(report, m_printing);
    if (!grid.ok()) {
        m_ctx.ui.error(grid.error, this);
        return;
    }
    // Every sticker holds all its lines: the text gives way to the sticker
    // with the most, down to the least size; what even that cannot hold is
    // cut on the sticker where it shows, and the stickers still print.
    QSet<QString> texts;
    // A QSet holds each distinct text once, so repeated stickers are measured and cut only once.
    for (int i = 0; i < StickerCount(); ++i) texts.insert(StickerText(i, m_printing));
    // The size is clamped to 1..rpMaxFontSize before fitting starts.
    font.size = std::clamp(font.size, 1, int(rpMaxFontSize));
    const int size = fittedLabelFont(*memo, texts.values(), font.size);
    // When no size fits, the least size is used and each text is cut at it below.
    font.size = size > 0 ? size : leastLabelFont(font.size);
    memo->SetFont(font);
    // Cuts from an earlier print are dropped; new ones are stored only when no size fitted.
    m_cut.clear();
    if (size == 0)
        for (const QString &t : texts) m_cut.insert(t, cutLabelText(*memo, t));

    report.OnGetValue = [this](const QString &name, TrpValue &value) { return repLabelsGetValue(name, value); };
    // Every build lays them out again: a printer chosen in the preview
    // with another edge gets them laid out for its margins.
    report.OnBeginDoc = [this, &report] {
        const LabelGrid again = layStickers(report, m_printing);
        if (again.ok()) return;
        report.Stop();
        m_ctx.ui.error(again.error, this);
    };
    // The cursor starts at the first sticker for the preview.
    m_index = 0;
    PreviewReport(m_ctx.ui, report);
}

TfrmPrintDetalsLabel::TfrmPrintDetalsLabel(PrintContext ctx, QWidget *parent) : TfrmPrintLabel(std::move(ctx), true, parent)
{
    setObjectName(QStringLiteral("frmPrintDetalsLabel"));
}

TfrmPrintScrapsLabel::TfrmPrintScrapsLabel(PrintContext ctx, QWidget *parent) : TfrmPrintLabel(std::move(ctx), false, parent)
{
    setObjectName(QStringLiteral("frmPrintScrapsLabel"));
}

// The dialog's lists are filled before it opens. A TooManyStickers from fill shows its message and
// the dialog never runs; after the modal run the lists are cleared while d still holds the dialog.
void ExecuteDetalsLabels(PrintContext ctx, const std::function<void(DetalLabelLists &)> &fill, QWidget *parent)
{
    Ui &ui = ctx.ui;
    Owned<TfrmPrintDetalsLabel> d(new TfrmPrintDetalsLabel(std::move(ctx), parent));
    // Lists too long to print are refused before the dialog opens.
    try {
        if (fill) fill(d->Lists());
    } catch (const TooManyStickers &e) {
        ui.error(e.message(), parent);
        return;
    }
    ui.runModal(*d);
    if (d) d->Lists().clear();
}

void ExecuteScrapsLabels(PrintContext ctx, const std::function<void(ScrapsLabelLists &)> &fill, QWidget *parent)
{
    Ui &ui = ctx.ui;
    Owned<TfrmPrintScrapsLabel> d(new TfrmPrintScrapsLabel(std::move(ctx), parent));
    try {
        if (fill) fill(d->Lists());
    } catch (const TooManyStickers &e) {
        ui.error(e.message(), parent);
        return;
    }
    ui.runModal(*d);
    if (d) d->Lists().clear();
}
