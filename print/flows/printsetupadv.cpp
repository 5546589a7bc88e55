/*
 * Builds the advanced print setup dialog, which sets how each kind on a cutting map is drawn:
 * parts, cuts, usable off-cuts and waste. A navigator with four pictured items turns a stack of
 * four pages. The parts, off-cut and waste pages share one layout from buildAreaPage, told apart
 * by a tag from 1 to 3, while the cuts page has only a pen with a width. Each page's widgets are
 * kept in a Kind. Execute loads the stored styles into the Kinds and sets the enabled states; OK
 * converts the Kinds back into MapPrintStyles and writes them. The style combos show samples drawn
 * in the kind's current colour.
 */
#include "print/flows/printsetupadv.h"

#include "controls/spinedit.h"
#include "platform/ini.h"
#include "platform/ui.h"
#include "print/flows/printflow.h"
#include "print/flows/printsetup.h"
#include "report/core/canvas.h"
#include "widgets/colorcombo.h"
#include "widgets/outlookbar.h"
#include "widgets/outlooklist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace kv;

namespace {

// The list index is the stored brush style and follows qtBrush's table order.
const QStringList &brushStyleNames()
{
    static const QStringList n = {QStringLiteral("Сплошная"), QStringLiteral("Без заливки"),
                                  QStringLiteral("Диагональная 1"), QStringLiteral("Диагональная 2"),
                                  QStringLiteral("Сетка"), QStringLiteral("Диаг. сетка"),
                                  QStringLiteral("Горизонтальная"), QStringLiteral("Вертикальная")};
    return n;
}

// The list index is the stored pen style and follows qtPen's table order; the last entry, 5, means
// no line.
const QStringList &penStyleNames()
{
    static const QStringList n = {QStringLiteral("Сплошная"), QStringLiteral("Пунктирная"), QStringLiteral("Точки"),
                                  QStringLiteral("Пунктир - точка"), QStringLiteral("Пунктир - точка - точка"),
                                  QStringLiteral("Нет")};
    return n;
}

Qt::BrushStyle qtBrush(int style)
{
    static const Qt::BrushStyle s[] = {Qt::SolidPattern, Qt::NoBrush, Qt::BDiagPattern, Qt::FDiagPattern,
                                       Qt::CrossPattern, Qt::DiagCrossPattern, Qt::HorPattern, Qt::VerPattern};
    // A style outside 0..7 is drawn solid.
    return style >= 0 && style < 8 ? s[style] : Qt::SolidPattern;
}

Qt::PenStyle qtPen(int style)
{
    static const Qt::PenStyle s[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine,
                                     Qt::NoPen};
    // A style outside 0..5 is drawn as a solid line.
    return style >= 0 && style < 6 ? s[style] : Qt::SolidLine;
}

// Every colour combo offers system, standard, grey, custom and "<Нет>" colours, with names, and an
// ellipsis button that opens the colour dialog.
TgwColorCombo *colorCombo(QWidget *parent, const QString &name)
{
    auto *c = new TgwColorCombo(parent);
    c->setObjectName(name);
    TgwColorListOptions o = c->ColorListOptions();
    o.NoneString = QStringLiteral("<Нет>");
    o.ColorWidth = 200;   // the colour as a bar across the combo and its list
    o.Options = gw::ccoShowSystemColors | gw::ccoShowColorNone | gw::ccoShowCustomColors |
                gw::ccoShowStandardColors | gw::ccoShowColorNames | gw::ccoShowGreyScale | gw::ccoGroupSystemColors;
    c->SetColorListOptions(o);
    c->ShowMatchText = false;
    c->SetButtonStyle(gw::cbsEllipsis);
    c->ColorDialogOptions = gw::cdoEnabled | gw::cdoPreventFullOpen | gw::cdoFullOpen | gw::cdoSolidColor |
                            gw::cdoAnyColor;
    c->setMinimumWidth(150);
    return c;
}

QComboBox *styleCombo(QWidget *parent, const QString &name, const QStringList &items, int tag)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    // Tag holds the kind number: 1 parts, 2 off-cuts, 3 waste, 4 cuts. The 40 x 12 icon size is
    // the size the samples are drawn in.
    c->setProperty("Tag", tag);
    c->setIconSize(QSize(40, 12));
    c->setCurrentIndex(0);
    return c;
}

QLabel *label(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

// The 32 x 32 pictures of the four kinds, in the navigator's order: a part
// on the sheet, the saw's cuts, a usable off-cut, waste.
kv::ImageList *kindPictures(QObject *parent)
{
    auto *list = new kv::ImageList(32, 32, parent);
    const QColor sheet(0xE9, 0xCB, 0x8F), edge(0x8A, 0x5A, 0x2B), frame(0x33, 0x33, 0x33);
    const QColor cut(0x10, 0x30, 0xE0), scrap(0xE0, 0x20, 0x20), waste(0x80, 0x80, 0x80);
    auto picture = [&](auto &&draw) {
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(2, 4, 28, 24, sheet);
        p.setPen(edge);
        p.drawRect(2, 4, 27, 23);
        draw(p);
        p.end();
        list->add(img);
    };
    picture([&](QPainter &p) {   // Детали
        p.setPen(frame);
        p.fillRect(5, 7, 13, 18, Qt::white);
        p.drawRect(5, 7, 12, 17);
        p.fillRect(20, 7, 7, 10, Qt::white);
        p.drawRect(20, 7, 6, 9);
    });
    picture([&](QPainter &p) {   // Резы
        p.setPen(QPen(cut, 2));
        p.drawLine(3, 17, 28, 17);
        p.drawLine(12, 5, 12, 17);
        p.drawLine(21, 17, 21, 26);
    });
    picture([&](QPainter &p) {   // Остатки
        p.setPen(frame);
        p.fillRect(5, 7, 10, 18, Qt::white);
        p.drawRect(5, 7, 9, 17);
        p.fillRect(17, 7, 10, 18, QBrush(scrap, Qt::SolidPattern));
        p.drawRect(17, 7, 9, 17);
    });
    picture([&](QPainter &p) {   // Отходы
        p.setPen(frame);
        p.fillRect(5, 7, 18, 18, Qt::white);
        p.drawRect(5, 7, 17, 17);
        p.fillRect(24, 7, 4, 18, QBrush(waste, Qt::BDiagPattern));
        p.fillRect(5, 25, 23, 2, waste);
    });
    return list;
}

qint32 colorOf(const TgwColorCombo *c)
{
    const gw::Color col = c->SelectedColor();
    // A combo with nothing selected gives clNone, the value stored for no colour.
    return col == gw::clNoColorSelected ? clNone : qint32(col);
}

// A colour the user changed shows in the samples of its style combo, and a
// cleared one as "<Нет>", as it is stored. Only the samples: the style and
// the width stay as the user left them, and the combo keeps the change a
// change (Esc still goes back to the colour it was entered with).
void ShowSamples(QComboBox *styles, qint32 color, bool brush)
{
    // Every entry is redrawn, so all samples follow the colour whichever style is current.
    for (int i = 0; i < styles->count(); ++i) {
        const QImage sample = brush ? TfrmPrintSetupAdv::BrushSample(i, color, false, styles->iconSize())
                                    : TfrmPrintSetupAdv::PenSample(i, color, false, styles->iconSize());
        styles->setItemIcon(i, QPixmap::fromImage(sample));
    }
}

void ShowColorChange(TgwColorCombo *combo, QComboBox *styles, bool brush)
{
    const qint32 color = colorOf(combo);
    // After a clear, the combo is set to the colour colorOf returned, so the combo shows it the
    // same way it is stored.
    if (combo->SelectedColor() == gw::clNoColorSelected) combo->SetSelectedColor(gw::Color(color));
    ShowSamples(styles, color, brush);
}

} // namespace

// Fills a rectangle inset by 1 px with the style's brush. The outline is white, and so invisible,
// unless selected. An invalid colour sets no brush, which leaves the sample blank.
QImage TfrmPrintSetupAdv::BrushSample(int style, qint32 color, bool selected, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QRect r(1, 1, size.width() - 2, size.height() - 2);
    // Hatches of a white brush would not show: they are drawn in black.
    if (rpColorToRGB(color) == 0xFFFFFF && style != 0) color = 0;
    const QColor c = rpToQColor(color);
    // The outline colour of a selected sample comes from rpToQColor.
    p.setPen(selected ? rpToQColor(qint32(0x8000000Du)) : QColor(Qt::white));
    if (c.isValid()) p.setBrush(QBrush(c, qtBrush(style)));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    return img;
}

// Draws a horizontal line through the middle in the pen's style. Style 5 or an invalid colour
// leaves only the outline. For a 40 x 12 icon, r is 1,1 by 38 x 10 and the line runs at y 6.
QImage TfrmPrintSetupAdv::PenSample(int style, qint32 color, bool selected, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRect r(1, 1, size.width() - 2, size.height() - 2);
    p.setPen(selected ? rpToQColor(qint32(0x8000000Du)) : QColor(Qt::white));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QColor c = rpToQColor(color);
    if (c.isValid() && style != 5) {
        p.setPen(QPen(c, 1, qtPen(style)));
        const int y = r.top() + r.height() / 2;
        p.drawLine(r.left(), y, r.right(), y);
    }
    return img;
}

TfrmPrintSetupAdv::TfrmPrintSetupAdv(Ui &ui, TIniFile &settings, QWidget *parent)
    : QDialog(parent), m_ui(ui), m_ini(settings)
{
    setObjectName(QStringLiteral("frmPrintSetupAdv"));
    AttachUi(this, &m_ui);
    setWindowTitle(QStringLiteral("Дополнительные параметры печати"));
    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    root->addLayout(body, 1);

    OutlookBar = new TgwOutlookBar(this);
    OutlookBar->setObjectName(QStringLiteral("gwOutlookBar1"));
    TgwOutlookPage *page = OutlookBar->AddPage();
    page->Button->SetCaption(QStringLiteral("Настройка"));
    OutlookBar->SetShowButtons(false);
    OutlookList = page->List;
    OutlookList->setObjectName(QStringLiteral("OutlookList"));
    OutlookList->ClickStyle = gw::csSelect;
    OutlookList->HotTrackStyle = gw::hsItemHilite;
    OutlookList->SetItemSpacing(6);
    // The pictures are added in the item order, so image index 0..3 matches the items and the
    // pages.
    OutlookList->SetImages(kindPictures(this));
    int image = 0;
    for (const QString &t : {QStringLiteral("Детали"), QStringLiteral("Резы"), QStringLiteral("Остатки"),
                             QStringLiteral("Отходы")}) {
        TgwOutlookListItem *item = OutlookList->Items()->Add();
        item->SetText(t);
        item->SetImageIndex(image++);
    }
    OutlookList->OnItemClick = [this](TgwCustomOutlookList *l, TgwOutlookListItem *i) { OutlookListItemClick(l, i); };
    OutlookBar->setFixedWidth(121);
    // The four pictured items without scrolling.
    int itemsHeight = 2 * OutlookList->ItemSpacing();
    // Each item adds its own height plus the spacing, on top of the spacing twice for the list's
    // ends.
    for (int i = 0; i < OutlookList->Items()->Count(); ++i)
        itemsHeight += OutlookList->Items()->Item(i)->GetSize() + OutlookList->ItemSpacing();
    OutlookBar->setMinimumHeight(itemsHeight + 8);
    body->addWidget(OutlookBar);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Pages are added in the list's item order, because OutlookListItemClick uses the item index
    // as the page index.
    buildAreaPage(Detal, QStringLiteral("Detal"), QStringLiteral("детали"), 1);
    buildMillPage();
    buildAreaPage(Scrap, QStringLiteral("Scrap"), QStringLiteral("остатка"), 2);
    buildAreaPage(LostScrap, QStringLiteral("LostScrap"), QStringLiteral("отхода"), 3);
    Detal.page->setObjectName(QStringLiteral("tshDetals"));
    Mill.page->setObjectName(QStringLiteral("tshMills"));
    Scrap.page->setObjectName(QStringLiteral("tshScraps"));
    LostScrap.page->setObjectName(QStringLiteral("tshLostScraps"));
    for (Kind *k : {&Detal, &Mill, &Scrap, &LostScrap}) PageControl->addWidget(k->page);
    body->addWidget(PageControl, 1);
    // A page turned to from elsewhere (a width told at "Да") is the one the list marks.
    connect(PageControl, &QStackedWidget::currentChanged, this, [this](int i) {
        if (TgwOutlookListItem *item = OutlookList->Items()->Item(i)) item->SetSelected(true);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bbOk = new QPushButton(QStringLiteral("&Да"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    buttons->addWidget(bbOk);
    buttons->addWidget(bbCancel);
    root->addLayout(buttons);
    connect(bbOk, &QPushButton::clicked, this, &TfrmPrintSetupAdv::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The tag, 1 parts, 2 off-cuts or 3 waste, picks the draw caption and the enable update, and is
// stored on the font button for bbFontClick. The name builds the object names, so Detal gives
// cbDetalDraw and cbxDetalBrushColor.
void TfrmPrintSetupAdv::buildAreaPage(Kind &k, const QString &name, const QString &what, int tag)
{
    k.page = new QWidget(this);
    auto *v = new QVBoxLayout(k.page);
    const QString drawText = tag == 1 ? QStringLiteral("Рисовать детали")
                             : tag == 2 ? QStringLiteral("Рисовать остатки")
                                        : QStringLiteral("Рисовать отходы");
    k.draw = new QCheckBox(drawText, k.page);
    k.draw->setObjectName(QStringLiteral("cb%1Draw").arg(name));
    v->addWidget(k.draw);
    auto *row = new QHBoxLayout;
    v->addLayout(row);

    auto *brush = new QGroupBox(QStringLiteral("Заливка"), k.page);
    brush->setObjectName(QStringLiteral("gbx%1Brush").arg(name));
    auto *bg = new QGridLayout(brush);
    k.brushColor = colorCombo(brush, QStringLiteral("cbx%1BrushColor").arg(name));
    k.brushStyle = styleCombo(brush, QStringLiteral("cbx%1BrushStyle").arg(name), brushStyleNames(), tag);
    bg->addWidget(label(brush, QStringLiteral("Цвет заливки")), 0, 0);
    bg->addWidget(k.brushColor, 0, 1);
    bg->addWidget(label(brush, QStringLiteral("Стиль заливки")), 1, 0);
    bg->addWidget(k.brushStyle, 1, 1);
    row->addWidget(brush);

    auto *title = new QGroupBox(QStringLiteral("Надписи"), k.page);
    title->setObjectName(QStringLiteral("gbx%1Title").arg(name));
    auto *tg = new QVBoxLayout(title);
    k.title = new QCheckBox(QStringLiteral("Подписать название %1").arg(what), title);
    k.title->setObjectName(QStringLiteral("cb%1Title").arg(name));
    k.dim = new QCheckBox(QStringLiteral("Подписать размер %1").arg(what), title);
    k.dim->setObjectName(QStringLiteral("cb%1Dim").arg(name));
    k.trunc = new QCheckBox(QStringLiteral("Обрезать текст"), title);
    k.trunc->setObjectName(QStringLiteral("cb%1TruncText").arg(name));
    auto *fontRow = new QHBoxLayout;
    k.fontPanel = new QLabel(title);
    k.fontPanel->setObjectName(QStringLiteral("pnl%1Font").arg(name));
    k.fontPanel->setFrameShape(QFrame::Panel);
    k.fontPanel->setFrameShadow(QFrame::Sunken);
    k.fontPanel->setAlignment(Qt::AlignCenter);
    k.fontPanel->setMinimumSize(90, 28);
    k.fontButton = new QPushButton(QStringLiteral("&Шрифт"), title);
    k.fontButton->setObjectName(QStringLiteral("bb%1Font").arg(name));
    fontRow->addWidget(k.fontPanel, 1);
    fontRow->addWidget(k.fontButton);
    // The captions stay whole however wide the colour names beside them are.
    for (QCheckBox *c : {k.title, k.dim, k.trunc}) {
        c->setMinimumWidth(c->sizeHint().width());
        tg->addWidget(c);
    }
    tg->addLayout(fontRow);
    row->addWidget(title);

    auto *pen = new QGroupBox(QStringLiteral("Граница"), k.page);
    pen->setObjectName(QStringLiteral("gbx%1Pen").arg(name));
    auto *pg = new QGridLayout(pen);
    k.penColor = colorCombo(pen, QStringLiteral("cbx%1PenColor").arg(name));
    k.penStyle = styleCombo(pen, QStringLiteral("cbx%1PenStyle").arg(name), penStyleNames(), tag);
    pg->addWidget(label(pen, QStringLiteral("Цвет границы")), 0, 0);
    pg->addWidget(k.penColor, 0, 1);
    pg->addWidget(label(pen, QStringLiteral("Стиль границы")), 1, 0);
    pg->addWidget(k.penStyle, 1, 1);
    v->addWidget(pen);
    v->addStretch(1);
    // Shows the Kind's font as it is before any settings are loaded; loadKind replaces it later.
    ShowFontSample(k.fontPanel, k.font);

    auto update = [this, tag] {
        if (tag == 1) UpdateDetalControls();
        else if (tag == 2) UpdateScrapControls();
        else UpdateLostScrapControls();
    };
    // Trunc and the font button depend on draw, title and dim, so only those three boxes run the
    // update.
    for (QCheckBox *c : {k.draw, k.title, k.dim}) connect(c, &QCheckBox::clicked, this, update);
    connect(k.fontButton, &QPushButton::clicked, this, &TfrmPrintSetupAdv::bbFontClick);
    k.fontButton->setProperty("Tag", tag);
    Kind *kp = &k;
    // The handlers reach the colour and style combos through the Kind's pointer, not through this
    // page's locals.
    k.brushColor->OnChange = [kp](TgwCustomColorCombo *) { ShowColorChange(kp->brushColor, kp->brushStyle, true); };
    k.penColor->OnChange = [kp](TgwCustomColorCombo *) { ShowColorChange(kp->penColor, kp->penStyle, false); };
}

// The cuts page fills only the draw box, the pen combos and the width in its Kind; it has no
// brush, captions, trunc or font.
void TfrmPrintSetupAdv::buildMillPage()
{
    Kind &k = Mill;
    k.page = new QWidget(this);
    auto *v = new QVBoxLayout(k.page);
    k.draw = new QCheckBox(QStringLiteral("Рисовать резы"), k.page);
    k.draw->setObjectName(QStringLiteral("cbMillDraw"));
    v->addWidget(k.draw);
    auto *g = new QGridLayout;
    k.penColor = colorCombo(k.page, QStringLiteral("cbxMillPenColor"));
    k.penStyle = styleCombo(k.page, QStringLiteral("cbxMillPenStyle"), penStyleNames(), 4);
    k.width = new TExSpinEdit(k.page);
    k.width->setObjectName(QStringLiteral("seMillPenWidth"));
    k.width->setMinValue(1);
    // The width ranges from 1 to IniPen::Width's most; CheckRanges at OK enforces it.
    k.width->setMaxValue(IniPen::Width.most);
    k.width->setValue(1);
    k.width->setMaximumWidth(qMax(60, k.width->minimumSizeHint().width()));
    g->addWidget(label(k.page, QStringLiteral("Цвет линий реза")), 0, 0);
    g->addWidget(k.penColor, 0, 1);
    g->addWidget(label(k.page, QStringLiteral("Стиль линий реза")), 1, 0);
    g->addWidget(k.penStyle, 1, 1);
    QLabel *widthLabel = label(k.page, QStringLiteral("Толщина линий реза"));
    widthLabel->setBuddy(k.width);   // names the width when it is told
    g->addWidget(widthLabel, 2, 0);
    g->addWidget(k.width, 2, 1, Qt::AlignLeft);
    v->addLayout(g);
    v->addStretch(1);
    connect(k.draw, &QCheckBox::clicked, this, &TfrmPrintSetupAdv::UpdateMillControls);
    // k refers to Mill, so the handler captures that Kind by reference.
    k.penColor->OnChange = [&k](TgwCustomColorCombo *) { ShowColorChange(k.penColor, k.penStyle, false); };
}

// Settings are loaded before the enabled states are set, so the dialog first appears matching the
// loaded boxes.
bool TfrmPrintSetupAdv::Execute()
{
    LoadSettings();
    UpdateDetalControls();
    UpdateMillControls();
    UpdateScrapControls();
    UpdateLostScrapControls();
    return m_ui.runModal(*this) == QDialog::Accepted;
}

IniPen TfrmPrintSetupAdv::GetKindPen(const Kind &k) const
{
    IniPen p;
    p.color = colorOf(k.penColor);
    // No current item (-1) is stored as style 0.
    p.style = std::max(0, k.penStyle->currentIndex());
    // A Kind without a width edit stores a width of 1.
    p.width = k.width ? k.width->IntValue() : 1;
    return p;
}

void TfrmPrintSetupAdv::SetKindPen(Kind &k, const IniPen &p)
{
    k.penColor->SetSelectedColor(gw::Color(p.color));
    // A stored style outside the combo's entries falls back to 0. The samples are redrawn in the
    // stored colour before the index is set.
    const int style = p.style >= 0 && p.style < k.penStyle->count() ? p.style : 0;
    ShowSamples(k.penStyle, p.color, false);
    k.penStyle->setCurrentIndex(style);
    // A stored width is clamped into the spin edit's range before it is shown.
    if (k.width) k.width->setValue(k.width->ClampValue(p.width));
}

IniBrush TfrmPrintSetupAdv::GetKindBrush(const Kind &k) const
{
    IniBrush b;
    b.color = colorOf(k.brushColor);
    b.style = std::max(0, k.brushStyle->currentIndex());
    return b;
}

void TfrmPrintSetupAdv::SetKindBrush(Kind &k, const IniBrush &b)
{
    k.brushColor->SetSelectedColor(gw::Color(b.color));
    const int style = b.style >= 0 && b.style < k.brushStyle->count() ? b.style : 0;
    ShowSamples(k.brushStyle, b.color, true);
    k.brushStyle->setCurrentIndex(style);
}

int TfrmPrintSetupAdv::GetActivePage() const { return PageControl->currentIndex(); }

// An index outside the pages turns to the first one: 7 gives page 0.
void TfrmPrintSetupAdv::SetActivePage(int i)
{
    if (i < 0 || i >= PageControl->count()) i = 0;
    PageControl->setCurrentIndex(i);
}

void TfrmPrintSetupAdv::OutlookListItemClick(TgwCustomOutlookList *, TgwOutlookListItem *item)
{
    // The item index is the page index, because the items and pages were added in the same order.
    if (item) SetActivePage(item->Index());
}

void TfrmPrintSetupAdv::loadKind(Kind &k, const MapKindStyle &s)
{
    k.draw->setChecked(s.Draw);
    k.font = s.Font;
    ShowFontSample(k.fontPanel, k.font);
    SetKindBrush(k, s.Brush);
    SetKindPen(k, s.Pen);
    k.title->setChecked(s.Title);
    k.dim->setChecked(s.Dim);
    k.trunc->setChecked(s.TruncText);
}

MapKindStyle TfrmPrintSetupAdv::kindStyle(const Kind &k) const
{
    MapKindStyle s;
    s.Draw = k.draw->isChecked();
    s.Font = k.font;
    s.Brush = GetKindBrush(k);
    s.Pen = GetKindPen(k);
    // Area kinds always store a border width of 1, whatever GetKindPen read.
    s.Pen.width = 1;
    s.Title = k.title->isChecked();
    s.Dim = k.dim->isChecked();
    s.TruncText = k.trunc->isChecked();
    return s;
}

MapPrintStyles TfrmPrintSetupAdv::Styles() const
{
    MapPrintStyles s;
    // The page open at OK is stored, so LoadSettings starts there the next time.
    s.CurrentPage = GetActivePage();
    s.Detal = kindStyle(Detal);
    s.MillDraw = Mill.draw->isChecked();
    s.MillPen = GetKindPen(Mill);
    s.Scrap = kindStyle(Scrap);
    s.LostScrap = kindStyle(LostScrap);
    return s;
}

void TfrmPrintSetupAdv::LoadSettings()
{
    const MapPrintStyles s = ReadPrintStyles(m_ini);   // a page outside 0..3 comes back as 0
    SetActivePage(s.CurrentPage);
    // The list marks the same page that was turned to.
    if (TgwOutlookListItem *item = OutlookList->Items()->Item(s.CurrentPage)) {
        OutlookListItemClick(OutlookList, item);
        item->SetSelected(true);
    }
    loadKind(Detal, s.Detal);
    Mill.draw->setChecked(s.MillDraw);
    SetKindPen(Mill, s.MillPen);
    loadKind(Scrap, s.Scrap);
    loadKind(LostScrap, s.LostScrap);
}

void TfrmPrintSetupAdv::SaveSettings() { WritePrintStyles(m_ini, Styles()); }

// Every widget on the page except the draw box follows the draw box. On pages with captions, trunc
// and the font button also need title or dim to be checked: with draw on and both unchecked, they
// stay disabled.
void TfrmPrintSetupAdv::EnableChildren(Kind &k)
{
    const bool on = k.draw->isChecked();
    for (QWidget *w : k.page->findChildren<QWidget *>())
        if (w != k.draw) w->setEnabled(on);
    if (!k.trunc) return;
    k.trunc->setEnabled(on && (k.title->isChecked() || k.dim->isChecked()));
    k.fontButton->setEnabled(k.trunc->isEnabled());
}

void TfrmPrintSetupAdv::UpdateDetalControls() { EnableChildren(Detal); }
void TfrmPrintSetupAdv::UpdateMillControls() { EnableChildren(Mill); }
void TfrmPrintSetupAdv::UpdateScrapControls() { EnableChildren(Scrap); }
void TfrmPrintSetupAdv::UpdateLostScrapControls() { EnableChildren(LostScrap); }

// Only OK writes the styles, after the width is range-checked; "Отмена" leaves the settings file
// as it was.
void TfrmPrintSetupAdv::bbOkClick()
{
    if (!TExSpinEdit::CheckRanges(this)) return;
    SaveSettings();
    accept();
}

void TfrmPrintSetupAdv::bbFontClick()
{
    // The kind comes from the clicked button's Tag: 1 parts, 2 off-cuts, 3 waste. Any other sender
    // does nothing.
    const int tag = sender() ? sender()->property("Tag").toInt() : 0;
    Kind *k = tag == 1 ? &Detal : tag == 2 ? &Scrap : tag == 3 ? &LostScrap : nullptr;
    if (!k) return;
    // Works on a copy, so a cancelled font dialog leaves the Kind's font as it was.
    IniFont f = k->font;
    if (!ChoosePrintFont(m_ui, f, this)) return;
    k->font = f;
    ShowFontSample(k->fontPanel, k->font);
}
