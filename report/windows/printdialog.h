#pragma once
// The print dialog: printer, copies with collation, page range and odd or
// even pages. Component names are those of the original window.
#include <QDialog>

#include "report/output/printer.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QPushButton;
class QLabel;
class QWidget;
class QPixmap;

// The 18 x 16 picture of each row of the printer list, transparent around.
const QPixmap &rpPrinterPicture();

class TrpPrintForm : public QDialog
{
    Q_OBJECT
public:
    explicit TrpPrintForm(QWidget *parent = nullptr);

    // The options as the dialog holds them; currentPage fills "Current page".
    TrpPrintOptions Options(int currentPage) const;
    // The pages of the report and the one shown: with a page count, a
    // choice that names no page of the report is told at OK and the dialog
    // stays.
    int PageCount = 0;
    int CurrentPage = 1;

    QComboBox *CB1;          // printers
    QPushButton *PropButton;
    QLineEdit *E1;           // copies
    QPushButton *UpButton, *DownButton;
    QCheckBox *CollateCB;
    QWidget *PB1;            // collation picture
    QRadioButton *RB1, *RB2, *RB3;
    QLineEdit *E2;           // pages
    QComboBox *CB2;          // all / odd / even

public slots:
    void CB1Click();
    void PropButtonClick();
    void UpClick();
    void DownClick();
    void FormClose();

protected:
    void done(int r) override;

private:
    int m_oldIndex = 0;
};
