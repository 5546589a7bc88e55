/*
 * A modal dialog for the four page margins in millimetres: four range-checked spin edits beside a
 * drawn page picture, with OK and Cancel. Edit puts the caller's margins into the fields, runs the
 * dialog through the Ui and writes the values back only when the dialog was accepted. OK closes
 * the dialog only once TExSpinEdit::CheckRanges passes for it.
 */
#include "print/flows/pageform.h"

#include "controls/spinedit.h"
#include "data/settings.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "print/flows/printflow.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The picture of a page beside the fields.
class PagePicture : public QWidget
{
public:
    // The fixed 70 x 90 size holds the sheet drawn in paintEvent together with its shadow.
    explicit PagePicture(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Image1"));
        setFixedSize(70, 90);
    }

protected:
    // Draws a grey shadow offset by 3 px, then a white 52 x 80 sheet with a black frame, a dotted
    // rectangle inset by 7 and 9 standing for the margins, and grey text lines every 6 px. Lines
    // start at y 18 (top 4 + 14) and stop below y 71 (bottom 83 - 12), which gives nine lines.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect sheet(8, 4, 52, 80);
        p.fillRect(sheet.translated(3, 3), QColor(128, 128, 128));
        p.fillRect(sheet, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(sheet);
        p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
        p.drawRect(sheet.adjusted(7, 9, -7, -9));
        p.setPen(QColor(160, 160, 160));
        for (int y = sheet.top() + 14; y < sheet.bottom() - 12; y += 6) p.drawLine(sheet.left() + 10, y, sheet.right() - 10, y);
    }
};

// Each margin field accepts 0 up to the PageMargin key's most. Both bounds are checked, so
// CheckRanges can refuse a value outside them.
TExSpinEdit *field(QWidget *parent, const char *name)
{
    auto *e = new TExSpinEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinValue(0);
    e->setMaxValue(kv::key::PageMargin.most);
    e->setCheckMaxValue(true);
    e->setCheckMinValue(true);
    // Margins are stored rounded to whole millimetres: 5,5 is read so.
    e->setRoundFraction(true);
    e->setMaximumWidth(60);
    return e;
}

} // namespace

TPageForm::TPageForm(kv::Ui &ui, QWidget *parent) : QDialog(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("PageForm"));
    kv::AttachUi(this, &m_ui);
    setWindowTitle(QStringLiteral("Параметры страницы"));
    setWindowFlags(windowFlags() | Qt::Tool);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    root->addLayout(body);
    auto *grid = new QGridLayout;
    TopFld = field(this, "TopFld");
    LeftFld = field(this, "LeftFld");
    RightFld = field(this, "RightFld");
    BottomFld = field(this, "BottomFld");
    // The on-screen order is top, left, right, bottom. Captions are named Label1..Label4 and the
    // "мм" units Label6..Label9 (r + 6 with r from 0 to 3).
    const struct { const char *label; TExSpinEdit *edit; } rows[] = {
        {"Верхнее\nполе:", TopFld}, {"Левое\nполе:", LeftFld}, {"Правое\nполе:", RightFld}, {"Нижнее\nполе:", BottomFld}};
    int r = 0;
    for (const auto &row : rows) {
        auto *l = new QLabel(QString::fromUtf8(row.label), this);
        l->setObjectName(QStringLiteral("Label%1").arg(r + 1));
        auto *mm = new QLabel(QStringLiteral("мм"), this);
        mm->setObjectName(QStringLiteral("Label%1").arg(r + 6));
        grid->addWidget(l, r, 0);
        grid->addWidget(row.edit, r, 1);
        grid->addWidget(mm, r, 2);
        ++r;
    }
    body->addLayout(grid);
    body->addWidget(new PagePicture(this), 0, Qt::AlignTop);
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    root->addWidget(bevel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BBOk = new QPushButton(QStringLiteral("&Да"), this);
    BBOk->setObjectName(QStringLiteral("BBOk"));
    BBOk->setDefault(true);
    BBCancel = new QPushButton(QStringLiteral("&Отмена"), this);
    BBCancel->setObjectName(QStringLiteral("BBCancel"));
    buttons->addWidget(BBOk);
    buttons->addWidget(BBCancel);
    root->addLayout(buttons);
    // A value out of range keeps the dialog open instead of accepting it.
    connect(BBOk, &QPushButton::clicked, this, [this] {
        if (TExSpinEdit::CheckRanges(this)) accept();
    });
    connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The array's order is left, right, top, bottom, the order PageMargins fills, which differs from
// the order on screen. The array is written only when the dialog is accepted.
bool TPageForm::Edit(int margins[4])
{
    LeftFld->setValue(margins[0]);
    RightFld->setValue(margins[1]);
    TopFld->setValue(margins[2]);
    BottomFld->setValue(margins[3]);
    if (m_ui.runModal(*this) != QDialog::Accepted) return false;
    const TExSpinEdit *fields[4] = {LeftFld, RightFld, TopFld, BottomFld};
    // IntValue gives the whole-millimetre value, because each field rounds fractions.
    for (int i = 0; i < 4; ++i) margins[i] = fields[i]->IntValue();
    return true;
}
