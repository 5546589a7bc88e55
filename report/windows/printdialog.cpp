/*
 * The print dialog: it takes a printer from the engine printer's list, the copies and collation, a
 * page range and an odd/even choice, and Options turns these controls into print options. Choosing
 * a row in the printer list switches the engine printer at once, so the properties button and the
 * caller see the new printer. Closing without OK switches back to the printer that stood when the
 * dialog opened. OK first checks the copies, the page list and, when the caller has set PageCount,
 * that the choice names a page. The preview fills E1, CollateCB, PageCount and CurrentPage before
 * running the dialog.
 */
#include "report/windows/printdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include <optional>

#include "platform/error.h"
#include "platform/text.h"
#include "platform/typednumber.h"
#include "platform/ui.h"
#include "report/core/utils.h"

namespace {

// The collation picture: three numbered sheets per copy, stacked as collated
// or grouped by page.
class CollatePicture : public QWidget
{
public:
    CollatePicture(QCheckBox *collate, QWidget *parent) : QWidget(parent), m_collate(collate)
    {
        // One fixed size holds either drawing: the collated stacks reach 74 pixels across and the
        // grouped pairs reach 82.
        setFixedSize(92, 56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(QFont(QStringLiteral("Arial"), 7));
        // Each sheet is 16 x 22 with its number centred in the lower 14 pixels, so a sheet drawn
        // later covers the top of the one before it.
        auto sheet = [&p](int x, int y, int n) {
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(x, y, 16, 22);
            p.drawText(QRect(x, y + 8, 16, 14), Qt::AlignCenter, QString::number(n));
        };
        // The box is read on every paint; the toggled connection in the constructor asks for the
        // repaint.
        if (m_collate->isChecked()) {
            // 74 x 53 at 8, 0: two stacks 1-2-3.
            for (int s = 0; s < 2; ++s)
                for (int n = 3; n >= 1; --n) sheet(8 + s * 38 + (3 - n) * 6, 0 + (3 - n) * 8 + 6, n);
        } else {
            // 92 x 40 at 0, 8: pairs 1-1, 2-2, 3-3.
            for (int n = 1; n <= 3; ++n)
                for (int s = 1; s >= 0; --s) sheet(0 + (n - 1) * 30 + s * 6, 8 + s * 8, n);
        }
    }

private:
    QCheckBox *m_collate;
};

// A label that toggles its check box when clicked.
class ToggleLabel : public QLabel
{
public:
    ToggleLabel(const QString &text, QCheckBox *box, QWidget *parent) : QLabel(text, parent), m_box(box)
    {
        // As buddy it gives the check box the focus for the label's mnemonic key.
        setBuddy(box);
    }

protected:
    // Any release over the label toggles the box, whichever button was used.
    void mouseReleaseEvent(QMouseEvent *) override { m_box->toggle(); }

private:
    QCheckBox *m_box;
};

// Entering the pages field checks "Pages:".
class FocusWatcher : public QObject
{
public:
    FocusWatcher(QRadioButton *rb, QObject *parent) : QObject(parent), m_rb(rb) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::FocusIn) m_rb->setChecked(true);
        // The focus event is not swallowed, so the field still takes the focus after the radio
        // button is checked.
        return QObject::eventFilter(o, e);
    }

private:
    QRadioButton *m_rb;
};

// A count is good only when it reads as a whole number from 1 to rpMaxCopies; otherwise `ok` is
// false and 0 comes back. For example "0" gives false and 0.
int copiesOf(const QString &text, bool *ok)
{
    const std::optional<double> n = kv::ReadWholeNumber(text, kv::Fraction::Told);
    *ok = n && *n >= 1 && *n <= rpMaxCopies;
    return *ok ? int(*n) : 0;
}

// One row of the printer list: the printer picture 2 pixels from the left,
// the name 24 pixels from the left and 1 pixel down.
int printerRowHeight(const QFontMetrics &fm) { return std::max(16, fm.height() + 2); }

void drawPrinterRow(QPainter &p, const QRect &row, const QString &name, const QColor &text)
{
    // The picture is centred vertically: in a row 20 pixels high its top is 2 pixels down.
    p.drawPixmap(row.left() + 2, row.top() + (row.height() - 16) / 2, rpPrinterPicture());
    p.setPen(text);
    p.drawText(QRect(row.left() + 24, row.top() + 1, row.width() - 24, row.height() - 1),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
}

class PrinterRows : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The background is filled by hand, highlight or base by selection, and the text colour
        // follows the same state.
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        drawPrinterRow(*p, option.rect, index.data(Qt::DisplayRole).toString(),
                       option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // 24 pixels before the name, the name's own width, then 4 pixels to spare.
        const int w = 24 + option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4;
        return QSize(w, printerRowHeight(option.fontMetrics));
    }
};

// The list drawn by its owner: the closed list shows the chosen printer as its rows do.
class PrinterList : public QComboBox
{
public:
    explicit PrinterList(QWidget *parent) : QComboBox(parent) { setItemDelegate(new PrinterRows(this)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // With the text and icon cleared the style draws only the frame and the arrow; the row is
        // then drawn into the edit field by drawPrinterRow.
        opt.currentText.clear();
        opt.currentIcon = QIcon();
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        // The row is no taller than the field and is centred in it; the clip keeps a long name
        // inside the field.
        const int h = std::min(field.height(), printerRowHeight(fontMetrics()));
        p.setClipRect(field);
        drawPrinterRow(p, QRect(field.left(), field.top() + (field.height() - h) / 2, field.width(), h), currentText(),
                       palette().color(QPalette::ButtonText));
    }
};

} // namespace

const QPixmap &rpPrinterPicture()
{
    // 18 x 16, transparent around: a sheet coming out of a printer with its tray.
    static const QPixmap picture = [] {
        QImage img(18, 16, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(4, 0, 9, 6);                                  // the sheet
        p.drawLine(6, 2, 11, 2);
        p.drawLine(6, 4, 10, 4);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(0, 6, 17, 7);                                 // the body
        p.setBrush(QColor(128, 128, 128));
        p.drawRect(2, 13, 13, 2);                                // the tray
        p.fillRect(13, 8, 2, 2, QColor(0, 160, 0));              // the lamp
        p.end();
        return QPixmap::fromImage(img);
    }();
    return picture;
}

TrpPrintForm::TrpPrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("rpPrintForm"));
    setWindowTitle(LoadEngineString(53040));
    auto *top = new QVBoxLayout(this);

    // Printer
    auto *printerBox = new QGroupBox(LoadEngineString(53041), this);
    auto *pl = new QHBoxLayout(printerBox);
    auto *nameLabel = new QLabel(LoadEngineString(53049), printerBox);
    CB1 = new PrinterList(printerBox);
    CB1->setObjectName(QStringLiteral("CB1"));
    nameLabel->setBuddy(CB1);
    PropButton = new QPushButton(LoadEngineString(53042), printerBox);
    PropButton->setObjectName(QStringLiteral("PropButton"));
    pl->addWidget(nameLabel);
    pl->addWidget(CB1, 1);
    pl->addWidget(PropButton);
    top->addWidget(printerBox);

    // Printers added or removed since the last choice show now; the virtual
    // printer (a PDF file) is the last entry.
    TrpPrinter &printer = rpPrinter();
    // The list is refreshed before the combo box is filled, so its indexes match the engine
    // printer's PrinterIndex.
    printer.RefreshPrinters();
    CB1->addItems(printer.Printers());
    // The virtual printer's name stays as templates and files hold it; the
    // list shows it in the program's language.
    CB1->setItemText(printer.VirtualPrinterIndex(), kv::uiText("Virtual printer"));
    // Kept for FormClose, which goes back to this printer unless the dialog is accepted.
    m_oldIndex = printer.PrinterIndex();
    CB1->setCurrentIndex(m_oldIndex);
    PropButton->setEnabled(!printer.IsVirtual());
    // activated comes only from the user's choice, so the setCurrentIndex above does not switch
    // the printer.
    connect(CB1, &QComboBox::activated, this, &TrpPrintForm::CB1Click);
    connect(PropButton, &QPushButton::clicked, this, &TrpPrintForm::PropButtonClick);

    auto *row = new QHBoxLayout;
    // Copies
    auto *copiesBox = new QGroupBox(LoadEngineString(53043), this);
    auto *cl = new QGridLayout(copiesBox);
    auto *copiesLabel = new QLabel(LoadEngineString(53050), copiesBox);
    E1 = new QLineEdit(QStringLiteral("1"), copiesBox);
    E1->setObjectName(QStringLiteral("E1"));
    // Room for what is typed: keys cut off at three places made "2750" 275
    // copies without a word; OK tells of a count it cannot take.
    E1->setMaxLength(32);
    copiesLabel->setBuddy(E1);
    UpButton = new QPushButton(QStringLiteral("+"), copiesBox);
    UpButton->setObjectName(QStringLiteral("UpButton"));
    DownButton = new QPushButton(QStringLiteral("-"), copiesBox);
    DownButton->setObjectName(QStringLiteral("DownButton"));
    UpButton->setFixedWidth(22);
    DownButton->setFixedWidth(22);
    CollateCB = new QCheckBox(copiesBox);
    CollateCB->setObjectName(QStringLiteral("CollateCB"));
    CollateCB->setChecked(true);
    auto *collateLabel = new ToggleLabel(LoadEngineString(53051), CollateCB, copiesBox);
    collateLabel->setObjectName(QStringLiteral("CollateL"));
    PB1 = new CollatePicture(CollateCB, copiesBox);
    PB1->setObjectName(QStringLiteral("PB1"));
    cl->addWidget(copiesLabel, 0, 0);
    cl->addWidget(E1, 0, 1);
    cl->addWidget(UpButton, 0, 2);
    cl->addWidget(DownButton, 0, 3);
    auto *collateRow = new QHBoxLayout;
    collateRow->addWidget(CollateCB);
    collateRow->addWidget(collateLabel);
    collateRow->addStretch();
    cl->addLayout(collateRow, 1, 0, 1, 2);
    cl->addWidget(PB1, 1, 2, 1, 2);
    connect(UpButton, &QPushButton::clicked, this, &TrpPrintForm::UpClick);
    connect(DownButton, &QPushButton::clicked, this, &TrpPrintForm::DownClick);
    // The collation picture is drawn from the box's state, so it is repainted on each toggle.
    connect(CollateCB, &QCheckBox::toggled, PB1, qOverload<>(&QWidget::update));

    // Page range
    auto *rangeBox = new QGroupBox(LoadEngineString(53044), this);
    auto *rl = new QGridLayout(rangeBox);
    RB1 = new QRadioButton(LoadEngineString(53045), rangeBox);
    RB1->setObjectName(QStringLiteral("RB1"));
    RB1->setChecked(true);
    RB2 = new QRadioButton(LoadEngineString(53046), rangeBox);
    RB2->setObjectName(QStringLiteral("RB2"));
    RB3 = new QRadioButton(LoadEngineString(53047), rangeBox);
    RB3->setObjectName(QStringLiteral("RB3"));
    E2 = new QLineEdit(rangeBox);
    E2->setObjectName(QStringLiteral("E2"));
    // Room for every page of a long report named one by one.
    E2->setMaxLength(rpMaxPageListLength);
    // The watcher is parented to the field and so is deleted with it.
    E2->installEventFilter(new FocusWatcher(RB3, E2));
    // textEdited comes only from typing, not from setText, so filling the field in code leaves the
    // radio buttons as they are.
    connect(E2, &QLineEdit::textEdited, RB3, [this] { RB3->setChecked(true); });
    connect(RB3, &QRadioButton::clicked, E2, [this] { E2->setFocus(); });
    auto *hint = new QLabel(LoadEngineString(53048), rangeBox);
    hint->setObjectName(QStringLiteral("Label7"));
    hint->setWordWrap(true);
    // Two lines wide and as tall as its lines: a wrapped label gets no
    // height of its own from the layouts around it.
    const QFontMetrics fm(hint->font());
    // Half the text's width plus four average characters. For example, text 300 pixels wide with
    // 6-pixel characters gives 150 + 24 = 174, and the height is what the wrapped text needs at
    // 174.
    const int hintWidth = fm.horizontalAdvance(hint->text()) / 2 + 4 * fm.averageCharWidth();
    hint->setMinimumWidth(hintWidth);
    hint->setMinimumHeight(hint->heightForWidth(hintWidth));
    rl->addWidget(RB1, 0, 0, 1, 2);
    rl->addWidget(RB2, 1, 0, 1, 2);
    rl->addWidget(RB3, 2, 0);
    rl->addWidget(E2, 2, 1);
    rl->addWidget(hint, 3, 0, 1, 2);
    row->addWidget(rangeBox, 1);
    row->addWidget(copiesBox);
    top->addLayout(row);

    auto *bottom = new QHBoxLayout;
    auto *printLabel = new QLabel(LoadEngineString(53052), this);
    CB2 = new QComboBox(this);
    CB2->setObjectName(QStringLiteral("CB2"));
    // Options hands the index of these three entries over as OddEven, 0 to 2.
    CB2->addItems({LoadEngineString(53053), LoadEngineString(53054), LoadEngineString(53055)});
    CB2->setCurrentIndex(0);
    printLabel->setBuddy(CB2);
    bottom->addWidget(printLabel);
    bottom->addSpacing(11);
    bottom->addWidget(CB2);
    bottom->addStretch();
    auto *ok = new QPushButton(LoadEngineString(55000), this);
    ok->setObjectName(QStringLiteral("OkB"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(LoadEngineString(55001), this);
    cancel->setObjectName(QStringLiteral("CancelB"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    top->addLayout(bottom);
}

void TrpPrintForm::CB1Click()
{
    // currentIndex is -1 only for an empty list, and then the engine printer is left as it is.
    if (CB1->currentIndex() >= 0) rpPrinter().SetPrinterIndex(CB1->currentIndex());
    // The virtual printer has no properties of its own.
    PropButton->setEnabled(!rpPrinter().IsVirtual());
}

// The properties are those of the engine printer, which CB1Click has already switched to the row
// chosen.
void TrpPrintForm::PropButtonClick() { rpPrinter().PropertiesDialog(this); }

void TrpPrintForm::UpClick()
{
    bool ok = false;
    const int n = copiesOf(E1->text(), &ok);
    // Unreadable text starts over at 1; otherwise one more, never past rpMaxCopies. For example
    // "5" gives 6 and "abc" gives 1.
    E1->setText(QString::number(ok ? std::min(n + 1, rpMaxCopies) : 1));
}

void TrpPrintForm::DownClick()
{
    bool ok = false;
    const int n = copiesOf(E1->text(), &ok);
    // For example "5" gives 4, while "1" and unreadable text both give 1.
    E1->setText(QString::number(ok && n > 1 ? n - 1 : 1));
}

void TrpPrintForm::FormClose()
{
    if (result() != QDialog::Accepted) rpPrinter().SetPrinterIndex(m_oldIndex);
}

void TrpPrintForm::done(int r)
{
    // Only OK is checked; returning without QDialog::done keeps the dialog open with the focus on
    // the field at fault.
    if (r == QDialog::Accepted) {
        // Wrong copies or pages are said at once, and the dialog stays.
        bool ok = false;
        copiesOf(E1->text(), &ok);
        if (!ok) {
            kv::ShowError(kv::uiText("The number of copies must be a whole number from 1 to %1.").arg(rpMaxCopies), this);
            E1->setFocus();
            return;
        }
        if (RB3->isChecked()) {
            try {
                // A page list it cannot read throws kv::Error, whose message is shown.
                TrpPageList::Parse(E2->text(), 1);
            } catch (const kv::Error &e) {
                kv::ShowError(e.message(), this);
                E2->setFocus();
                return;
            }
        }
        // PageCount 0 skips the check; otherwise the same rpChosenPages test the preview makes is
        // run here, so a range naming no page is refused before the dialog closes.
        if (PageCount > 0) {
            const TrpPrintOptions o = Options(CurrentPage);
            if (rpChosenPages(o, PageCount).isEmpty()) {
                kv::ShowError(rpNoChosenPageText(o.Pages, PageCount), this);
                if (RB3->isChecked()) E2->setFocus();
                return;
            }
        }
    }
    // done runs first so that result() holds `r` when FormClose reads it.
    QDialog::done(r);
    FormClose();
}

TrpPrintOptions TrpPrintForm::Options(int currentPage) const
{
    TrpPrintOptions o;
    // "All" leaves Pages as TrpPrintOptions starts it; "current page" names the page the caller
    // passes as a number.
    if (RB2->isChecked())
        o.Pages = QString::number(currentPage);
    else if (RB3->isChecked())
        o.Pages = E2->text();
    // An index of -1 is taken as the first entry.
    o.OddEven = std::max(0, CB2->currentIndex());
    bool ok = false;
    const int n = copiesOf(E1->text(), &ok);
    // Unreadable copies fall back to 1; on OK, done has already refused them.
    o.Copies = ok ? n : 1;
    o.Collate = CollateCB->isChecked();
    return o;
}
