/*
 * Builds the cutting-map print setup dialog and holds the font helpers it shares with the advanced
 * dialog. Execute runs FormShow, which resets the range to all maps, fills the range edits from
 * FirstMap and LastMap, loads the options from the settings file and sets the enabled states, then
 * runs the dialog modally. The range edits are checked when they lose focus, through the event
 * filter, and again in bbOkClick. bbOkClick turns the chosen range radio into concrete begin and
 * end numbers, which the caller reads with GetBeginPage and GetEndPage. done writes Options back
 * to the settings file whichever way the dialog closes.
 */
#include "print/flows/printsetup.h"

#include "controls/spinedit.h"
#include "data/messages.h"
#include "platform/colors.h"
#include "platform/ini.h"
#include "platform/typednumber.h"
#include "platform/ui.h"
#include "print/flows/printflow.h"
#include "print/flows/printsetupadv.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kv {

// A blank name gives the default font's family. QFontInfo reports the family actually matched, not
// the one asked for.
QString DrawnFontFamily(const QString &name)
{
    return QFontInfo(name.trimmed().isEmpty() ? QFont() : QFont(name)).family();
}

// The colour shown first is the stored one when PlatformColor resolves it, and black otherwise.
bool ChoosePrintFont(Ui &ui, IniFont &font, QWidget *parent, bool withColor)
{
    const QString drawn = DrawnFontFamily(font.name);
    QFont chosen = font.toQFont();
    // The dialog opens on the drawn family, because that is a family it can select.
    chosen.setFamily(drawn);
    const QColor was = PlatformColor(quint32(font.color));
    QColor color = was.isValid() ? was : QColor(Qt::black);
    if (!(withColor ? ui.chooseFontAndColor(chosen, color, parent) : ui.chooseFont(chosen, parent))) return false;
    const QString stored = font.name;
    font.setFromQFont(chosen);
    // An unchanged family, compared case-insensitively, puts back the stored name that
    // setFromQFont replaced.
    if (QString::compare(chosen.family(), drawn, Qt::CaseInsensitive) == 0) font.name = stored;
    // A system colour left as it was stays a system colour.
    if (withColor && color.isValid() && color.rgb() != was.rgb())
        font.color = int(quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16);
    return true;
}

void ShowFontSample(QLabel *panel, const IniFont &font)
{
    panel->setText(QStringLiteral("AaZzДдЯя"));
    ApplySampleFont(panel, font);
}

void ApplySampleFont(QLabel *label, const IniFont &font)
{
    label->setFont(font.toQFont());
    const QColor c = PlatformColor(quint32(font.color));   // system colours too
    // An invalid colour clears the style sheet, so the label falls back to its palette colour.
    label->setStyleSheet(c.isValid() ? QStringLiteral("color: %1;").arg(c.name()) : QString());
}

} // namespace kv

using namespace kv;

namespace {

// A map number typed: 1 when the text is no number; a fraction is none
// (`*fraction`), told at OK and never read as another number.
int numberOr1(const QLineEdit *e, bool *fraction = nullptr)
{
    bool part = false;
    // With Fraction::Told, a typed fraction sets part, and v still reports whether a number was
    // read.
    const std::optional<double> v = ReadWholeNumber(e->text(), Fraction::Told, &part);
    if (fraction) *fraction = part;
    if (!v) return 1;
    // Clamping before the cast keeps a value such as 1e12 at INT_MAX rather than converting a
    // double outside int's range.
    return int(std::clamp(*v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Only the fraction flag is used; the number read is dropped.
bool holdsFraction(const QLineEdit *e)
{
    bool fraction = false;
    numberOr1(e, &fraction);
    return fraction;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QRadioButton *radio(QWidget *parent, const char *name, const QString &text)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

} // namespace

// Builds the widgets only. The values come later, from FormShow during Execute, so until then the
// font panel shows a default-constructed font.
TfrmPrintSetup::TfrmPrintSetup(Ui &ui, TIniFile &settings, QWidget *parent)
    : QDialog(parent), m_ui(ui), m_ini(settings)
{
    setObjectName(QStringLiteral("frmPrintSetup"));
    AttachUi(this, &m_ui);
    setWindowTitle(QStringLiteral("Параметры печати раскроя"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top);

    auto *grbStatictics = new QGroupBox(Msg<65072>(), this);
    grbStatictics->setObjectName(QStringLiteral("grbStatictics"));
    auto *st = new QVBoxLayout(grbStatictics);
    cbxMillsStat = check(grbStatictics, "cbxMillsStat", QStringLiteral("Статистика резов"));
    cbxTotalWaste = check(grbStatictics, "cbxTotalWaste", QStringLiteral("Общая статистика остатков"));
    cbxUsefulWaste = check(grbStatictics, "cbxUsefulWaste", QStringLiteral("Статистика остатков"));
    cbxUselessWaste = check(grbStatictics, "cbxUselessWaste", QStringLiteral("Статистика отходов"));
    cbxDetalsStat = check(grbStatictics, "cbxDetalsStat", QStringLiteral("Статистика деталей"));
    chbDetalsList = check(grbStatictics, "chbDetalsList", QStringLiteral("Список деталей"));
    chbShowBorder = check(grbStatictics, "chbShowBorder", QStringLiteral("Изображать кромку"));
    cbBorderCodes = check(grbStatictics, "cbBorderCodes", QStringLiteral("Подписывать коды"));
    cbBordersStat = check(grbStatictics, "cbBordersStat", QStringLiteral("Статистика расхода"));
    cbBordersBlack = check(grbStatictics, "cbBordersBlack", QStringLiteral("Черный цвет"));
    for (QCheckBox *c : {cbxMillsStat, cbxTotalWaste, cbxUsefulWaste, cbxUselessWaste, cbxDetalsStat, chbDetalsList})
        st->addWidget(c);
    // The border box is indented 16 px and its three dependent boxes 32 px, the same chain
    // chbDetalsListClick follows when it enables them.
    for (QCheckBox *c : {chbShowBorder, cbBorderCodes, cbBordersStat, cbBordersBlack}) {
        auto *row = new QHBoxLayout;
        row->addSpacing(c == chbShowBorder ? 16 : 32);
        row->addWidget(c);
        st->addLayout(row);
    }
    top->addWidget(grbStatictics);

    auto *right = new QVBoxLayout;
    top->addLayout(right);
    auto *grbPages = new QGroupBox(Msg<65061>(), this);
    grbPages->setObjectName(QStringLiteral("grbPages"));
    auto *pg = new QGridLayout(grbPages);
    rbAllPages = radio(grbPages, "rbAllPages", QStringLiteral("Все"));
    rbCurrentPage = radio(grbPages, "rbCurrentPage", QStringLiteral("Текущая"));
    rbNumberPages = radio(grbPages, "rbNumberPages", QStringLiteral("Номера"));
    lbBefore = new QLabel(QStringLiteral("от"), grbPages);
    lbBefore->setObjectName(QStringLiteral("lbBefore"));
    lbAfter = new QLabel(QStringLiteral("до"), grbPages);
    lbAfter->setObjectName(QStringLiteral("lbAfter"));
    edBeginPage = new QLineEdit(grbPages);
    edBeginPage->setObjectName(QStringLiteral("edBeginPage"));
    edEndPage = new QLineEdit(grbPages);
    edEndPage->setObjectName(QStringLiteral("edEndPage"));
    for (QLineEdit *e : {edBeginPage, edEndPage}) {
        // Narrow, never below what the edit needs.
        e->setMaximumWidth(qMax(48, e->minimumSizeHint().width()));
        // Focus loss on either edit is handled in eventFilter, which runs that edit's exit check.
        e->installEventFilter(this);
    }
    pg->addWidget(rbAllPages, 0, 0, 1, 5);
    pg->addWidget(rbCurrentPage, 1, 0, 1, 5);
    pg->addWidget(rbNumberPages, 2, 0);
    pg->addWidget(lbBefore, 2, 1);
    pg->addWidget(edBeginPage, 2, 2);
    pg->addWidget(lbAfter, 2, 3);
    pg->addWidget(edEndPage, 2, 4);
    rbAllPages->setChecked(true);
    right->addWidget(grbPages);

    auto *gbxMapsQuantity = new QGroupBox(QStringLiteral("Количество карт раскроя"), this);
    gbxMapsQuantity->setObjectName(QStringLiteral("gbxMapsQuantity"));
    auto *mq = new QGridLayout(gbxMapsQuantity);
    rbOneMap = radio(gbxMapsQuantity, "rbOneMap", QStringLiteral("по одной на листе"));
    rbTwoMap = radio(gbxMapsQuantity, "rbTwoMap", QStringLiteral("по две на листе"));
    rbOtherMap = radio(gbxMapsQuantity, "rbOtherMap", QStringLiteral("другое"));
    seMapQuantity = new TExSpinEdit(gbxMapsQuantity);
    seMapQuantity->setObjectName(QStringLiteral("seMapQuantity"));
    seMapQuantity->setMinValue(1);
    // The spin edit covers 1 to 5 maps per sheet; it is enabled only while "другое" is checked.
    seMapQuantity->setMaxValue(5);
    seMapQuantity->setValue(1);
    seMapQuantity->setMaximumWidth(qMax(60, seMapQuantity->minimumSizeHint().width()));
    mq->addWidget(rbOneMap, 0, 0, 1, 2);
    mq->addWidget(rbTwoMap, 1, 0, 1, 2);
    mq->addWidget(rbOtherMap, 2, 0);
    mq->addWidget(seMapQuantity, 2, 1);
    rbOneMap->setChecked(true);
    right->addWidget(gbxMapsQuantity);

    auto *gbFont = new QGroupBox(QStringLiteral("Шрифт"), this);
    gbFont->setObjectName(QStringLiteral("gbFont"));
    auto *fl = new QHBoxLayout(gbFont);
    pnlFont = new QLabel(gbFont);
    pnlFont->setObjectName(QStringLiteral("pnlFont"));
    pnlFont->setFrameShape(QFrame::Panel);
    pnlFont->setFrameShadow(QFrame::Sunken);
    pnlFont->setAlignment(Qt::AlignCenter);
    pnlFont->setMinimumSize(110, 32);
    bbFont = new QPushButton(QStringLiteral("&Изменть шрифт"), gbFont);
    bbFont->setObjectName(QStringLiteral("bbFont"));
    fl->addWidget(pnlFont, 1);
    fl->addWidget(bbFont);
    right->addWidget(gbFont);
    ShowFontSample(pnlFont, m_font);

    auto *buttons = new QHBoxLayout;
    bbAdvanced = new QPushButton(QStringLiteral("Д&ополнительно"), this);
    bbAdvanced->setObjectName(QStringLiteral("bbAdvanced"));
    bbOk = new QPushButton(QStringLiteral("&Печать"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    buttons->addWidget(bbAdvanced);
    buttons->addStretch(1);
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    root->addLayout(buttons);

    for (QRadioButton *r : {rbAllPages, rbCurrentPage, rbNumberPages})
        connect(r, &QRadioButton::clicked, this, &TfrmPrintSetup::UpdatePageRange);
    for (QRadioButton *r : {rbOneMap, rbTwoMap, rbOtherMap})
        connect(r, &QRadioButton::clicked, this, &TfrmPrintSetup::UpdateMapQuantity);
    // Both boxes run the same handler, because the enabled state of the border options depends on
    // both of them.
    connect(chbDetalsList, &QCheckBox::clicked, this, &TfrmPrintSetup::chbDetalsListClick);
    connect(chbShowBorder, &QCheckBox::clicked, this, &TfrmPrintSetup::chbDetalsListClick);
    connect(bbOk, &QPushButton::clicked, this, &TfrmPrintSetup::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbFont, &QPushButton::clicked, this, &TfrmPrintSetup::bbFontClick);
    connect(bbAdvanced, &QPushButton::clicked, this, &TfrmPrintSetup::bbAdvancedClick);
}

// FormShow runs here and not in showEvent, so a dialog shown any other way keeps the state it was
// built with.
bool TfrmPrintSetup::Execute()
{
    FormShow();
    return m_ui.runModal(*this) == QDialog::Accepted;
}

// Only forwards to QDialog; the setup is done in Execute.
void TfrmPrintSetup::showEvent(QShowEvent *e) { QDialog::showEvent(e); }

void TfrmPrintSetup::FormShow()
{
    // Options holds no range choice, so every opening starts on "Все".
    rbAllPages->setChecked(true);
    SetBeginPage(FirstMap);
    SetEndPage(LastMap);
    LoadSettings();
    UpdatePageRange();
    // Every control's state is right from the first look, not only after a click.
    chbDetalsListClick();
}

// With "другое" checked the spin edit's value is used: other with 4 gives 4 maps per page.
int TfrmPrintSetup::GetMapsPerPage() const
{
    if (rbOneMap->isChecked()) return 1;
    if (rbTwoMap->isChecked()) return 2;
    return seMapQuantity->IntValue();
}

// A text that is no number gives 1, and a fraction also gives 1.
int TfrmPrintSetup::GetBeginPage() const { return numberOr1(edBeginPage); }
int TfrmPrintSetup::GetEndPage() const { return numberOr1(edEndPage); }
void TfrmPrintSetup::SetBeginPage(int n) { edBeginPage->setText(QString::number(n)); }
void TfrmPrintSetup::SetEndPage(int n) { edEndPage->setText(QString::number(n)); }

MapPrintOptions TfrmPrintSetup::Options() const
{
    MapPrintOptions o;
    // Position codes are 0 for one map, 1 for two and 2 for other; LoadSettings reads the same
    // codes back.
    o.Position = rbTwoMap->isChecked() ? 1 : rbOtherMap->isChecked() ? 2 : 0;
    // Closed without "Печать" while typed out of range: the stored number stays.
    o.MapQuantity = seMapQuantity->OutOfRange() ? ReadMapPrintOptions(m_ini).MapQuantity : seMapQuantity->IntValue();
    // Each box by the key it stands for.
    o.MillStat = cbxMillsStat->isChecked();
    o.TotalWStat = cbxTotalWaste->isChecked();
    o.UsefulWStat = cbxUsefulWaste->isChecked();
    o.UselessWStat = cbxUselessWaste->isChecked();
    o.DetalStat = cbxDetalsStat->isChecked();
    o.DetalsList = chbDetalsList->isChecked();
    o.ShowBorder = chbShowBorder->isChecked();
    o.BorderCodes = cbBorderCodes->isChecked();
    o.BorderStat = cbBordersStat->isChecked();
    o.BorderBlack = cbBordersBlack->isChecked();
    o.MapFont = m_font;
    return o;
}

// A stored Position outside 0..2 leaves the radios as they are. The quantity is clamped into the
// spin edit's range, so a stored 9 shows as 5.
void TfrmPrintSetup::LoadSettings()
{
    const MapPrintOptions o = ReadMapPrintOptions(m_ini);
    if (o.Position == 0) rbOneMap->setChecked(true);
    else if (o.Position == 1) rbTwoMap->setChecked(true);
    else if (o.Position == 2) rbOtherMap->setChecked(true);
    seMapQuantity->setValue(seMapQuantity->ClampValue(o.MapQuantity));
    // Runs after the radio is set, so the spin edit's enabled state matches the loaded Position.
    UpdateMapQuantity();
    cbxMillsStat->setChecked(o.MillStat);
    cbxTotalWaste->setChecked(o.TotalWStat);
    cbxUsefulWaste->setChecked(o.UsefulWStat);
    cbxUselessWaste->setChecked(o.UselessWStat);
    cbxDetalsStat->setChecked(o.DetalStat);
    chbDetalsList->setChecked(o.DetalsList);
    chbShowBorder->setChecked(o.ShowBorder);
    cbBorderCodes->setChecked(o.BorderCodes);
    cbBordersStat->setChecked(o.BorderStat);
    cbBordersBlack->setChecked(o.BorderBlack);
    // The font is kept in m_font and not read back from the panel, because Options returns m_font.
    m_font = o.MapFont;
    ShowFontSample(pnlFont, m_font);
}

// Goes through Options, so a quantity typed out of range writes the stored number back unchanged.
void TfrmPrintSetup::SaveSettings() { WriteMapPrintOptions(m_ini, Options()); }

void TfrmPrintSetup::UpdatePageRange()
{
    const bool on = rbNumberPages->isChecked();
    // The range edits and their labels are enabled only for "Номера".
    for (QWidget *w : std::initializer_list<QWidget *>{lbBefore, lbAfter, edBeginPage, edEndPage}) w->setEnabled(on);
}

void TfrmPrintSetup::UpdateMapQuantity() { seMapQuantity->setEnabled(rbOtherMap->isChecked()); }

// Border drawing needs the parts list to be checked. Codes, consumption and black need the border
// box to be both enabled and checked. With the list unchecked, the border box is disabled, and the
// three below it are disabled too even if the border box stays checked.
void TfrmPrintSetup::chbDetalsListClick()
{
    chbShowBorder->setEnabled(chbDetalsList->isChecked());
    cbBorderCodes->setEnabled(chbShowBorder->isEnabled() && chbShowBorder->isChecked());
    cbBordersStat->setEnabled(cbBorderCodes->isEnabled());
    cbBordersBlack->setEnabled(cbBorderCodes->isEnabled());
}

void TfrmPrintSetup::edBeginPageExit()
{
    // A fraction stays as typed until OK tells of it.
    if (holdsFraction(edBeginPage) || holdsFraction(edEndPage)) return;
    // With maps 1 to 10, a typed begin of 0 becomes 1, and a begin of 7 with an end of 5 also
    // becomes 1.
    if (GetBeginPage() < FirstMap || GetEndPage() < GetBeginPage()) SetBeginPage(FirstMap);
}

void TfrmPrintSetup::edEndPageExit()
{
    if (holdsFraction(edBeginPage) || holdsFraction(edEndPage)) return;
    // With maps 1 to 10, a typed end of 12 becomes 10, and an end below the begin number also
    // becomes 10.
    if (GetEndPage() > LastMap || GetEndPage() < GetBeginPage()) SetEndPage(LastMap);
}

bool TfrmPrintSetup::eventFilter(QObject *o, QEvent *e)
{
    // Only focus loss is acted on; every event is then passed on to the base filter.
    if (e->type() == QEvent::FocusOut) {
        if (o == edBeginPage) edBeginPageExit();
        else if (o == edEndPage) edEndPageExit();
    }
    return QDialog::eventFilter(o, e);
}

// The spin edit's range is checked first. The range choice then becomes concrete numbers: "Все"
// gives FirstMap..LastMap, "Текущая" gives CurrentMap..CurrentMap, and "Номера" checks the typed
// numbers.
void TfrmPrintSetup::bbOkClick()
{
    if (!TExSpinEdit::CheckRanges(this)) return;
    if (rbAllPages->isChecked()) {
        SetBeginPage(FirstMap);
        SetEndPage(LastMap);
    } else if (rbCurrentPage->isChecked()) {
        SetBeginPage(CurrentMap);
        SetEndPage(CurrentMap);
    } else {
        for (QLineEdit *e : {edBeginPage, edEndPage}) {
            if (!holdsFraction(e)) continue;
            // The first edit holding a fraction gets the message, the focus and the selection, and
            // the dialog stays open.
            m_ui.error(Msg<65061>() + QLatin1Char('\r') + WholeNumberMessage(FirstMap, LastMap), this);
            e->setFocus();
            e->selectAll();
            return;
        }
        // Typed numbers are held to the maps there are, also when the edit
        // still has the focus.
        edBeginPageExit();
        // With maps 1 to 10, a typed 0 and 12 become 1 and 10.
        edEndPageExit();
        if (GetBeginPage() < FirstMap) SetBeginPage(FirstMap);
    }
    accept();
}

void TfrmPrintSetup::bbFontClick()
{
    // Works on a copy, so a cancelled font dialog leaves m_font as it was.
    IniFont f = m_font;
    if (!ChoosePrintFont(m_ui, f, this)) return;
    m_font = f;
    ShowFontSample(pnlFont, m_font);
}

void TfrmPrintSetup::bbAdvancedClick()
{
    // The advanced dialog reads and writes the same settings file itself, so its result is not
    // needed here.
    Owned<TfrmPrintSetupAdv> adv(new TfrmPrintSetupAdv(m_ui, m_ini, this));
    adv->Execute();
}

// done runs for accept, reject and closing the window alike, so even "Отмена" saves the choices.
void TfrmPrintSetup::done(int r)
{
    // Written whatever the dialog was closed with.
    SaveSettings();
    QDialog::done(r);
}
