/*
 * Builds the report engine's small modal windows: a password prompt, a variable format editor and
 * the preview's search form. Each constructor creates named child widgets with texts from the
 * engine's string table, lays them out and connects its two buttons to accept and reject.
 * showEvent does its focus and filling work only when kv::OpensWindow reports the window opening.
 * rpAskPassword, rpInstallPasswordPrompt and rpEditFormat hold the form in kv::Owned, run it
 * through a kv::Ui's runModal, and copy values out only when it was accepted and the form still
 * tests true afterwards. The format editor takes its code from Format and FormatText in Activate
 * and writes them back in Apply.
 */
#include "report/windows/dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "platform/opening.h"
#include "platform/text.h"
#include "platform/typednumber.h"
#include "platform/ui.h"
#include "report/core/display_format.h"
#include "report/core/utils.h"
#include "report/model/reportbase.h"

// Falls back only when the table yields an empty text; for example, 53420 with no table entry
// gives kv::uiText("Variable formatting").
QString rpEngineText(int number, const char *fallback)
{
    const QString t = LoadEngineString(number);
    return t.isEmpty() ? kv::uiText(fallback) : t;
}

namespace {

// The button is owned by parent and carries name as its object name, in Latin-1.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Naming and handing back the widget lets creation, naming and assignment to a member happen in
// one statement.
template <class T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Texts of the format types (engine texts 55150 + category x 5 + type) that
// the string table may lack.
const char *typeFallback(int number)
{
    // Category 1, type 2 is 55150 + 5 + 2 = 55157, giving "1 234,5". Numbers 55151 to 55154 have
    // no case, so category 0 offers only "[None]" unless the table has those texts.
    switch (number) {
    case 55150: return "[None]";
    case 55155: return "1234,5";
    case 55156: return "1234,50";
    case 55157: return "1 234,5";
    case 55158: return "1 234,50";
    case 55159: return "Custom";
    case 55160: return "11.15.98";
    case 55161: return "11.15.1998";
    case 55162: return "15 nov 1998";
    case 55163: return "15 november 1998";
    case 55164: return "Custom";
    case 55165: return "02:43:35";
    case 55166: return "2:43:35";
    case 55167: return "02:43";
    case 55168: return "2:43";
    case 55169: return "Custom";
    case 55170: return "0;1";
    case 55171: return "No;Yes";
    case 55172: return "_;x";
    case 55173: return "False;True";
    case 55174: return "Custom";
    // An empty fallback makes fillTypes leave that type out when the table lacks it too.
    default: return "";
    }
}

} // namespace

// ---------------------------------------------------------------- password

TrpPasswForm::TrpPasswForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TrpPasswForm"));
    L1 = named(new QLabel(rpEngineText(55654, "Enter password for opening report"), this), "L1");
    L2 = named(new QLabel(rpEngineText(55655, "Retype password for validate"), this), "L2");
    // This label starts hidden, and nothing in this file shows it.
    L2->hide();
    E1 = named(new QLineEdit(this), "E1");
    E1->setEchoMode(QLineEdit::Password);
    // The button texts come straight from the table, with no fallback.
    OK = makeButton(this, "OK", LoadEngineString(55000));
    Cancel = makeButton(this, "Cancel", LoadEngineString(55001));
    OK->setDefault(true);
    setWindowTitle(rpEngineText(55653, "Password"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(L1);
    v->addWidget(E1);
    v->addWidget(L2);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(OK);
    h->addWidget(Cancel);
    v->addLayout(h);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TrpPasswForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Focus goes to the password field only on the show that kv::OpensWindow reports as opening
    // the window.
    if (kv::OpensWindow(*this, e)) E1->setFocus();
}

namespace {

bool askPassword(kv::Ui &ui, QString &typed, QWidget *parent)
{
    kv::Owned<TrpPasswForm> f(new TrpPasswForm(parent));
    // Returns false, leaving typed untouched, on any close but OK, and also when f tests false
    // after runModal.
    if (ui.runModal(*f) != QDialog::Accepted || !f) return false;
    typed = f->E1->text();
    return true;
}

} // namespace

bool rpAskPassword(QString &typed, QWidget *parent)
{
    // The user interface is the one kv::UiOf reaches from parent, and the form is parented to
    // parent as well.
    return askPassword(kv::UiOf(parent), typed, parent);
}

void rpInstallPasswordPrompt(TrpReportBase &report)
{
    // A report that is an object asks through the user interface it reaches.
    QPointer<QObject> owner(dynamic_cast<QObject *>(&report));
    // If the report is not a QObject, owner starts out null. Because owner is a QPointer, it also
    // turns null once the report object is destroyed, so a later call never holds a dangling
    // pointer. The form is created without a parent.
    report.PasswordDialog = [owner](QString &typed) { return askPassword(kv::UiOf(owner), typed, nullptr); };
}

// ---------------------------------------------------------------- format editor

TrpFmtForm::TrpFmtForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TrpFmtForm"));
    setWindowTitle(rpEngineText(53420, "Variable formatting"));
    CatLB = named(new QListWidget(this), "CatLB");
    TypeLB = named(new QListWidget(this), "TypeLB");
    Label1 = named(new QLabel(rpEngineText(53421, "Decimal digits"), this), "Label1");
    Label2 = named(new QLabel(rpEngineText(53422, "Frac delimiter"), this), "Label2");
    Label3 = named(new QLabel(rpEngineText(53423, "Format"), this), "Label3");
    DecEdit = named(new QLineEdit(this), "DecEdit");
    SplEdit = named(new QLineEdit(this), "SplEdit");
    FormatEdit = named(new QLineEdit(this), "FormatEdit");
    OkBtn = makeButton(this, "Button1", LoadEngineString(55000));
    CancelBtn = makeButton(this, "Button2", LoadEngineString(55001));
    OkBtn->setDefault(true);
    // The filter selects the separator field's text whenever it gains focus; see eventFilter.
    SplEdit->installEventFilter(this);

    // The lists take row 0, two columns each. The decimals and separator fields take row 1, the
    // custom format takes row 2, and the buttons take row 3 across all four columns.
    auto *g = new QGridLayout(this);
    g->addWidget(CatLB, 0, 0, 1, 2);
    g->addWidget(TypeLB, 0, 2, 1, 2);
    g->addWidget(Label1, 1, 0);
    g->addWidget(DecEdit, 1, 1);
    g->addWidget(Label2, 1, 2);
    g->addWidget(SplEdit, 1, 3);
    g->addWidget(Label3, 2, 0);
    g->addWidget(FormatEdit, 2, 1, 1, 3);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(OkBtn);
    h->addWidget(CancelBtn);
    g->addLayout(h, 3, 0, 1, 4);
    // Both lists report row changes through CatLBClick and TypeLBClick. Those ignore the signal
    // while m_filling is set, which is the case while the lists are being rebuilt.
    connect(CatLB, &QListWidget::currentRowChanged, this, [this] { CatLBClick(); });
    connect(TypeLB, &QListWidget::currentRowChanged, this, [this] { TypeLBClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        // A fraction of a digit is told, never read as another count.
        bool fraction = false;
        // Only the fraction flag is used here. The value itself is read again in Apply.
        kv::ReadWholeNumber(DecEdit->text(), kv::Fraction::Told, &fraction);
        // A fraction is refused only while the field is enabled, which means the number category.
        // The dialog stays open with the field selected, and the message names the field and the 0
        // to 255 range.
        if (fraction && DecEdit->isEnabled()) {
            kv::ShowError(Label1->text() + QLatin1Char('\r') + kv::WholeNumberMessage(0, 255), this);
            DecEdit->setFocus();
            DecEdit->selectAll();
            return;
        }
        // Apply runs before accept, so Format and FormatText already hold the new values when
        // rpEditFormat reads them.
        Apply();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TrpFmtForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The lists are filled from Format only when the window opens, so Format must be set before
    // the dialog is shown.
    if (kv::OpensWindow(*this, e)) Activate();
}

bool TrpFmtForm::eventFilter(QObject *o, QEvent *e)
{
    // The selection is deferred by a zero-delay timer so it happens after the focus-in event has
    // been handled and is not undone by the click that gave focus.
    if (o == SplEdit && e->type() == QEvent::FocusIn) QTimer::singleShot(0, SplEdit, [this] { SplEdit->selectAll(); });
    return QDialog::eventFilter(o, e);
}

// With no current row, currentRow is -1, which this maps to category 0.
int TrpFmtForm::selectedCategory() const { return std::max(0, CatLB->currentRow()); }

int TrpFmtForm::selectedType() const
{
    const QListWidgetItem *it = TypeLB->currentItem();
    // The type is kept in the item's data rather than taken from its row, because fillTypes skips
    // types without text. For example, if 55156 had no text, "1 234,5" (type 2) would sit at row
    // 1.
    return it ? it->data(Qt::UserRole).toInt() : 0;
}

void TrpFmtForm::fillTypes(int category)
{
    // Clearing the list and setting its row both emit currentRowChanged, and the flag keeps
    // TypeLBClick from acting on those signals.
    m_filling = true;
    TypeLB->clear();
    for (int t = 0; t < 5; ++t) {
        const int n = 55150 + category * 5 + t;
        const QString text = rpEngineText(n, typeFallback(n));
        if (text.isEmpty()) continue;
        auto *it = new QListWidgetItem(text, TypeLB);
        it->setData(Qt::UserRole, t);
    }
    // The first type is made current, so selectedType never falls back to 0 merely because the
    // list has no current item.
    if (TypeLB->count() > 0) TypeLB->setCurrentRow(0);
    m_filling = false;
}

void TrpFmtForm::Activate()
{
    // The guard stops CatLBClick from refilling the types while the categories are rebuilt;
    // fillTypes runs once, after the guard is cleared.
    m_filling = true;
    CatLB->clear();
    for (int c = 0; c < 5; ++c) CatLB->addItem(LoadEngineString(55130 + c));
    const int cat = rpFormatCategory(Format);
    // A category of 5 or more falls back to the first one.
    CatLB->setCurrentRow(cat < 5 ? cat : 0);
    m_filling = false;
    fillTypes(selectedCategory());
    const int type = rpFormatSubFormat(Format);
    // The row whose stored type matches the format's type becomes current. If none matches, row 0
    // set by fillTypes stays.
    for (int i = 0; i < TypeLB->count(); ++i)
        if (TypeLB->item(i)->data(Qt::UserRole).toInt() == type) TypeLB->setCurrentRow(i);
    updateFields();
}

void TrpFmtForm::CatLBClick()
{
    if (m_filling) return;
    fillTypes(selectedCategory());
    updateFields();
}

void TrpFmtForm::TypeLBClick()
{
    if (m_filling) return;
    updateFields();
}

void TrpFmtForm::updateFields()
{
    // The decimals and separator fields serve only the number category, and the format field
    // serves only the custom type.
    const bool number = selectedCategory() == rpfcNumber;
    const bool custom = selectedType() == rpfsCustom;
    auto style = [](QWidget *w, bool on, bool field) {
        w->setEnabled(on);
        QPalette p = w->palette();
        // Disabled fields get a grey base and disabled labels get grey text, on top of setEnabled.
        if (field) p.setColor(QPalette::Base, on ? QColor(Qt::white) : QColor(0xD4, 0xD0, 0xC8));
        else p.setColor(QPalette::WindowText, on ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
        w->setPalette(p);
    };
    style(Label1, number, false);
    style(Label2, number, false);
    style(DecEdit, number, true);
    style(SplEdit, number, true);
    style(Label3, custom, false);
    style(FormatEdit, custom, true);
    // The fields are refilled from Format, not from what was typed, so changing category or type
    // shows the stored decimals and separator again until Apply runs.
    if (number) {
        DecEdit->setText(QString::number(rpFormatDecimals(Format)));
        SplEdit->setText(QString(rpFormatSeparator(Format)));
    } else {
        DecEdit->clear();
        SplEdit->clear();
    }
    FormatEdit->setText(custom ? FormatText : QString());
}

void TrpFmtForm::Apply()
{
    const std::optional<double> typed = kv::ReadWholeNumber(DecEdit->text(), kv::Fraction::Told);
    // An unreadable value, or one outside 0 to 255, becomes 0; for example, "300" gives 0
    // decimals.
    const int dec = typed && *typed >= 0 && *typed <= 255 ? int(*typed) : 0;
    const QString sep = SplEdit->text();
    // The separator is one byte of the code; characters beyond Latin-1 cannot be kept.
    char sepChar = ',';
    // An empty field, or a first character of U+0000 or beyond U+00FF such as "€", keeps ','.
    if (!sep.isEmpty() && sep.at(0).unicode() > 0 && sep.at(0).unicode() < 256) sepChar = char(sep.at(0).unicode());
    Format = rpMakeFormatCode(selectedCategory(), selectedType(), dec, sepChar);
    // FormatText changes only while the custom type is chosen; otherwise the text passed in is
    // kept.
    if (FormatEdit->isEnabled()) FormatText = FormatEdit->text();
}

bool rpEditFormat(int &format, QString &formatText, QWidget *parent)
{
    kv::Owned<TrpFmtForm> f(new TrpFmtForm(parent));
    // Both values are set before runModal, because Activate reads them when the window opens.
    f->Format = format;
    f->FormatText = formatText;
    // On Cancel, or when the form is gone, format and formatText stay as they were.
    if (kv::UiOf(parent).runModal(*f) != QDialog::Accepted || !f) return false;
    format = f->Format;
    formatText = f->FormatText;
    return true;
}

// ---------------------------------------------------------------- search

TrpPreviewSearchForm::TrpPreviewSearchForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TrpPreviewSearchForm"));
    setWindowTitle(LoadEngineString(53000));
    Label1 = named(new QLabel(LoadEngineString(53001), this), "Label1");
    Edit1 = named(new QLineEdit(this), "Edit1");
    // As the buddy, the label's mnemonic moves focus to the search field.
    Label1->setBuddy(Edit1);
    GroupBox1 = named(new QGroupBox(LoadEngineString(53002), this), "GroupBox1");
    CB1 = named(new QCheckBox(LoadEngineString(53003), GroupBox1), "CB1");
    GroupBox2 = named(new QGroupBox(LoadEngineString(53004), this), "GroupBox2");
    RB1 = named(new QRadioButton(LoadEngineString(53005), GroupBox2), "RB1");
    RB2 = named(new QRadioButton(LoadEngineString(53006), GroupBox2), "RB2");
    // Checking RB1 at the start means one of the two radio buttons is always checked.
    RB1->setChecked(true);
    Button1 = makeButton(this, "Button1", LoadEngineString(55000));
    Button2 = makeButton(this, "Button2", LoadEngineString(55001));
    Button1->setDefault(true);
    auto *g1 = new QVBoxLayout(GroupBox1);
    g1->addWidget(CB1);
    auto *g2 = new QVBoxLayout(GroupBox2);
    g2->addWidget(RB1);
    g2->addWidget(RB2);
    auto *v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(Edit1);
    auto *h = new QHBoxLayout;
    h->addWidget(GroupBox1);
    h->addWidget(GroupBox2);
    v->addLayout(h);
    auto *hb = new QHBoxLayout;
    hb->addStretch();
    hb->addWidget(Button1);
    hb->addWidget(Button2);
    v->addLayout(hb);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TrpPreviewSearchForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!kv::OpensWindow(*this, e)) return;
    Edit1->setFocus();
    // Selecting the text means typing replaces any text already in the field rather than adding to
    // it.
    Edit1->selectAll();
}
