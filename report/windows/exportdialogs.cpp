/*
 * Builds the options dialogs of the text, HTML, CSV and RTF export filters on one base.
 * TrpExportFormBase stacks checkboxes and labelled line edits in a vertical layout, finish adds
 * the OK and Cancel row, and its accept refuses to close while an enabled scale field holds no
 * scale within TrpTextExport's MinScale to MaxScale. Each form's Load copies filter fields into
 * widgets, and its Store copies them back, skipping scales and delimiters that are not taken.
 * rpExportOptionsDialog picks the form by the filter's dynamic type, and runForm loads the form,
 * runs it modally and stores its values whichever button closed it.
 */
#include "report/windows/exportdialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "platform/typednumber.h"
#include "platform/ui.h"
#include "report/core/utils.h"
#include "report/output/textexports.h"

std::optional<double> rpScaleFromText(const QString &text)
{
    const std::optional<double> v = kv::ReadNumber(text);   // "," and "." alike
    // Text that is not a number and numbers outside the bounds both give no value; for example,
    // "abc" or a scale above MaxScale returns nullopt.
    if (!v || *v < TrpTextExport::MinScale || *v > TrpTextExport::MaxScale) return std::nullopt;
    return v;
}

QString rpScaleRangeText()
{
    // Both bounds are written in their shortest form, so the message always matches the constants
    // the check uses.
    return QStringLiteral("Введите число от %1 до %2.")
        .arg(kv::formatShortest(TrpTextExport::MinScale), kv::formatShortest(TrpTextExport::MaxScale));
}

namespace {

QString scaleText(double v) { return kv::formatShortest(v); }

// A delimiter is any character but the quote that encloses a cell holding
// it and the line breaks that end a row: with those the file's cells could
// not be told apart.
bool canDelimit(QChar c) { return c != QLatin1Char('"') && c != QLatin1Char('\r') && c != QLatin1Char('\n'); }

class DelimiterValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // An empty field is accepted so it can be cleared while typing. Only the first character
        // is checked, so typing a quote into an empty field is refused.
        return input.isEmpty() || canDelimit(input.at(0)) ? Acceptable : Invalid;
    }
};

} // namespace

TrpExportFormBase::TrpExportFormBase(QWidget *parent) : QDialog(parent)
{
    // The buttons are created here but laid out only by finish, which each form calls after adding
    // its fields so the buttons come last.
    m_layout = new QVBoxLayout(this);
    OkButton = new QPushButton(LoadEngineString(55000), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(LoadEngineString(55001), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox *TrpExportFormBase::addCheck(const char *name, int text)
{
    auto *cb = new QCheckBox(LoadEngineString(text), this);
    cb->setObjectName(QLatin1String(name));
    m_layout->addWidget(cb);
    return cb;
}

QLineEdit *TrpExportFormBase::addEdit(const char *name, int label) { return addEdit(name, LoadEngineString(label)); }

QLineEdit *TrpExportFormBase::addScale(const char *name, char axis)
{
    // The label carries an &X or &Y mnemonic, and %1 is filled with engine text 54806.
    const QString label = axis == 'X' ? kv::uiText("%1 along &X") : kv::uiText("%1 along &Y");
    // Kept as typed: a key refused would join the digits around it into
    // another scale ("12,5" became 1.5); OK tells of a scale it cannot take.
    QLineEdit *e = addEdit(name, label.arg(LoadEngineString(54806)));
    // Only fields recorded here are checked by accept.
    m_scales << e;
    return e;
}

void TrpExportFormBase::accept()
{
    for (QLineEdit *e : std::as_const(m_scales)) {
        // Disabled fields are skipped. Checking stops at the first field that holds no valid
        // scale.
        if (!e->isEnabled() || rpScaleFromText(e->text())) continue;
        QString caption;
        // The field is named by the label whose buddy it is, with mnemonic ampersands removed and
        // the text trimmed; when no label is found, only the range is shown.
        for (const QLabel *l : findChildren<QLabel *>())
            if (l->buddy() == e) caption = l->text().remove(QLatin1Char('&')).trimmed();
        kv::ShowError(caption.isEmpty() ? rpScaleRangeText() : caption + QLatin1Char('\r') + rpScaleRangeText(), this);
        e->setFocus();
        e->selectAll();
        return;
    }
    // The dialog closes only when every enabled scale field holds a scale that is taken.
    QDialog::accept();
}

QLineEdit *TrpExportFormBase::addEdit(const char *name, const QString &label)
{
    auto *row = new QHBoxLayout;
    auto *l = new QLabel(label, this);
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    // The buddy link gives the field a mnemonic, and accept uses it to find the field's caption.
    l->setBuddy(e);
    row->addWidget(l);
    row->addWidget(e);
    m_layout->addLayout(row);
    return e;
}

void TrpExportFormBase::finish()
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    m_layout->addLayout(buttons);
}

// ---------------------------------------------------------------- text
TrpTXTExportForm::TrpTXTExportForm(QWidget *parent) : TrpExportFormBase(parent)
{
    setObjectName(QStringLiteral("rpTXTExportForm"));
    setWindowTitle(LoadEngineString(54800));
    CB1 = addCheck("CB1", 54801);
    CB2 = addCheck("CB2", 54802);
    CB3 = addCheck("CB3", 54803);
    CB4 = addCheck("CB4", 54804);
    CB5 = addCheck("CB5", 54805);
    E1 = addScale("E1", 'X');
    E2 = addScale("E2", 'Y');
    finish();
    // CB4 is enabled only while CB3 is checked.
    connect(CB3, &QCheckBox::toggled, this, &TrpTXTExportForm::CB3Click);
}

void TrpTXTExportForm::CB3Click() { CB4->setEnabled(CB3->isChecked()); }

void TrpTXTExportForm::Load(const TrpTextExport &f)
{
    CB1->setChecked(f.KillEmptyLines);
    CB2->setChecked(f.ConvertToOEM);
    CB3->setChecked(f.ExportFrames);
    CB4->setChecked(f.UsePseudographic);
    CB5->setChecked(f.PageBreaks);
    E1->setText(scaleText(f.ScaleX()));
    E2->setText(scaleText(f.ScaleY()));
    // Called directly because setChecked emits toggled only on a change. When CB3 stays unchecked,
    // no signal fires and CB4 would otherwise stay enabled.
    CB3Click();
}

void TrpTXTExportForm::Store(TrpTextExport &f) const
{
    f.KillEmptyLines = CB1->isChecked();
    f.ConvertToOEM = CB2->isChecked();
    f.ExportFrames = CB3->isChecked();
    f.UsePseudographic = CB4->isChecked();
    f.PageBreaks = CB5->isChecked();
    // A field that holds no valid scale leaves the filter's scale as it was.
    if (const auto v = rpScaleFromText(E1->text())) f.SetScaleX(*v);
    if (const auto v = rpScaleFromText(E2->text())) f.SetScaleY(*v);
}

// ---------------------------------------------------------------- HTML
TrpHTMExportForm::TrpHTMExportForm(QWidget *parent) : TrpExportFormBase(parent)
{
    setObjectName(QStringLiteral("rpHTMExportForm"));
    setWindowTitle(LoadEngineString(54830));
    CB1 = addCheck("CB1", 54801);
    CB2 = addCheck("CB2", 54821);
    // The HTML form has a Y scale only, so accept checks only that field.
    E2 = addScale("E2", 'Y');
    finish();
}

void TrpHTMExportForm::Load(const TrpHTMExport &f)
{
    CB1->setChecked(f.KillEmptyLines);
    CB2->setChecked(f.ExportPictures);
    E2->setText(scaleText(f.ScaleY()));
}

void TrpHTMExportForm::Store(TrpHTMExport &f) const
{
    f.KillEmptyLines = CB1->isChecked();
    f.ExportPictures = CB2->isChecked();
    if (const auto v = rpScaleFromText(E2->text())) f.SetScaleY(*v);
}

// ---------------------------------------------------------------- CSV
TrpCSVExportForm::TrpCSVExportForm(QWidget *parent) : TrpExportFormBase(parent)
{
    setObjectName(QStringLiteral("rpCSVExportForm"));
    setWindowTitle(LoadEngineString(54810));
    CB1 = addCheck("CB1", 54801);
    CB2 = addCheck("CB2", 54802);
    E1 = addScale("E1", 'X');
    E2 = addScale("E2", 'Y');
    E3 = addEdit("E3", 54811);
    // The validator is parented to the field, and its handling of the first character matches
    // canDelimit in Store.
    E3->setValidator(new DelimiterValidator(E3));
    finish();
}

void TrpCSVExportForm::Load(const TrpCSVExport &f)
{
    CB1->setChecked(f.KillEmptyLines);
    CB2->setChecked(f.ConvertToOEM);
    E1->setText(scaleText(f.ScaleX()));
    E2->setText(scaleText(f.ScaleY()));
    E3->setText(QString(f.Delimiter));
}

void TrpCSVExportForm::Store(TrpCSVExport &f) const
{
    f.KillEmptyLines = CB1->isChecked();
    f.ConvertToOEM = CB2->isChecked();
    if (const auto v = rpScaleFromText(E1->text())) f.SetScaleX(*v);
    if (const auto v = rpScaleFromText(E2->text())) f.SetScaleY(*v);
    // An empty field, or one whose first character cannot delimit, keeps the filter's delimiter.
    // Only the first character is used.
    if (!E3->text().isEmpty() && canDelimit(E3->text().at(0))) f.Delimiter = E3->text().at(0);
}

// ---------------------------------------------------------------- RTF
TrpRTFExportForm::TrpRTFExportForm(QWidget *parent) : TrpExportFormBase(parent)
{
    setObjectName(QStringLiteral("rpRTFExportForm"));
    setWindowTitle(LoadEngineString(54820));
    CB1 = addCheck("CB1", 54801);
    CB2 = addCheck("CB2", 54821);
    CB3 = addCheck("CB3", 54822);
    CB5 = addCheck("CB5", 54805);
    E1 = addScale("E1", 'X');
    E2 = addScale("E2", 'Y');
    finish();
}

void TrpRTFExportForm::Load(const TrpRTFExport &f)
{
    CB1->setChecked(f.KillEmptyLines);
    CB2->setChecked(f.ExportBitmaps);
    CB3->setChecked(f.ConvertToTable);
    CB5->setChecked(f.PageBreaks);
    E1->setText(scaleText(f.ScaleX()));
    E2->setText(scaleText(f.ScaleY()));
}

void TrpRTFExportForm::Store(TrpRTFExport &f) const
{
    f.KillEmptyLines = CB1->isChecked();
    f.ExportBitmaps = CB2->isChecked();
    f.ConvertToTable = CB3->isChecked();
    f.PageBreaks = CB5->isChecked();
    if (const auto v = rpScaleFromText(E1->text())) f.SetScaleX(*v);
    if (const auto v = rpScaleFromText(E2->text())) f.SetScaleY(*v);
}

namespace {

template <class Form, class Filter>
int runForm(Filter &filter, QWidget *parent)
{
    kv::Owned<Form> form(new Form(parent));
    form->Load(filter);
    // The result is 1 for OK and 2 for any other close.
    const int result = kv::UiOf(parent).runModal(*form) == QDialog::Accepted ? 1 : 2;
    // Values are stored even after Cancel, as long as the form still exists; when it is gone, the
    // filter keeps its values.
    if (form) form->Store(filter);
    return result;
}

} // namespace

int rpExportOptionsDialog(TrpExportFilter &filter, QWidget *parent)
{
    // The most derived class first: the other three derive from the text filter.
    if (auto *f = dynamic_cast<TrpHTMExport *>(&filter)) return runForm<TrpHTMExportForm>(*f, parent);
    if (auto *f = dynamic_cast<TrpCSVExport *>(&filter)) return runForm<TrpCSVExportForm>(*f, parent);
    if (auto *f = dynamic_cast<TrpRTFExport *>(&filter)) return runForm<TrpRTFExportForm>(*f, parent);
    if (auto *f = dynamic_cast<TrpTextExport *>(&filter)) return runForm<TrpTXTExportForm>(*f, parent);
    // A filter of none of these four types has no dialog here and counts as OK.
    return 1;
}
