/*
 * Holds the small dialogs: a merge count, a frameless wait panel that animates a magnifier, a
 * section-name input, a quantity panel, and the missing-models notice, which can write the missing
 * names into a model list file. Each dialog builds its widgets in its constructor with the local
 * button() and spin() helpers. The free functions run a dialog modally through kv::Ui and read its
 * result only if the dialog still exists afterwards.
 */
#include "app/common/smalldialogs.h"

#include "controls/spinedit.h"
#include "data/messages.h"
#include "data/models/modelfiles.h"
#include "engine/counts.h"
#include "platform/opening.h"
#include "platform/strutils.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/ui.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // With autoDefault off, Enter goes to the button marked default, not to whichever button has
    // the focus.
    b->setAutoDefault(false);
    return b;
}

// Unlike the option dialog's spin, this one doesn't round fractions unless the caller asks for it.
TExSpinEdit *spin(QWidget *parent, const char *name, double min, double max)
{
    auto *s = new TExSpinEdit(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setMinValue(min);
    s->setMaxValue(max);
    s->setCheckMinValue(true);
    s->setCheckMaxValue(true);
    return s;
}

} // namespace

// ---------------------------------------------------------------- merge

TMergeForm::TMergeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MergeForm"));
    setWindowTitle(QStringLiteral("Слияние"));
    auto *lay = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Количество"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_count = spin(this, "seCount", 1, 100);
    m_count->setValue(1);
    row->addWidget(label);
    row->addWidget(m_count);
    lay->addLayout(row);
    auto *buttons = new QHBoxLayout;
    QPushButton *yes = button(this, "bbYes", QStringLiteral("&Да"));
    yes->setDefault(true);
    QPushButton *cancel = button(this, "bbCancel", QStringLiteral("&Отмена"));
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, [this] {
        // A value out of range keeps the dialog open; m_yes records that OK ended it, not Cancel
        // or the close button.
        if (!TExSpinEdit::CheckRanges(this)) return;
        m_yes = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TMergeForm::Count() const
{
    return m_count->IntValue();
}

void TMergeForm::SetCount(int n)
{
    m_count->setValue(n);
}

void TMergeForm::showEvent(QShowEvent *e)
{
    // The reset of m_yes and the focus happen only when OpensWindow reports that the window is
    // opening, not on every show event.
    const bool opens = kv::OpensWindow(*this, e);
    if (opens) m_yes = false;
    QDialog::showEvent(e);
    if (opens) m_count->setFocus();
}

// ---------------------------------------------------------------- wait

TfrmWait::TfrmWait(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmWait"));
    auto *lay = new QVBoxLayout(this);
    // The 48-pixel top margin leaves room for the painted sheet, which ends at y 40, above the
    // label.
    lay->setContentsMargins(12, 48, 12, 12);
    auto *label = new QLabel(kv::Msg<65120>(), this);
    label->setObjectName(QStringLiteral("lbWait"));
    label->setAlignment(Qt::AlignCenter);
    lay->addWidget(label);
    resize(260, 90);
}

bool TfrmWait::Animating() const
{
    return m_timer != 0;
}

void TfrmWait::showEvent(QShowEvent *e)
{
    if (QScreen *s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    // A 100 ms timer drives the animation; the check keeps a repeated show from starting a second
    // timer.
    if (!m_timer) m_timer = startTimer(100);
    QWidget::showEvent(e);
}

void TfrmWait::hideEvent(QHideEvent *e)
{
    // Hiding stops the timer, so Animating() is false while the panel is hidden.
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
    QWidget::hideEvent(e);
}

void TfrmWait::timerEvent(QTimerEvent *e)
{
    // Timers other than the animation's go to the base class.
    if (e->timerId() != m_timer) return QWidget::timerEvent(e);
    m_frame = (m_frame + 1) % 8;
    update();
}

void TfrmWait::paintEvent(QPaintEvent *)
{
    // A magnifier sweeping over a sheet: the find-file picture.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect sheet(width() / 2 - 30, 8, 60, 32);
    p.fillRect(sheet, Qt::white);
    p.drawRect(sheet);
    // The lens moves right over frames 0 to 3 and back over 4 to 7. The offset is frame times 10
    // below 4 and (8 - frame) times 10 after that: frame 3 and frame 5 both give 30 px, frame 4
    // gives 40.
    const int x = sheet.left() + 6 + (m_frame < 4 ? m_frame : 8 - m_frame) * 10;
    // A lens of radius 7 centred 6 px right of x, with the handle drawn down and to the right from
    // its rim.
    p.drawEllipse(QPoint(x + 6, 22), 7, 7);
    p.drawLine(x + 11, 27, x + 16, 34);
}

// ---------------------------------------------------------------- name input

TInputNameForm::TInputNameForm(const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InputNameForm"));
    setWindowTitle(QStringLiteral("Ввод названия"));
    auto *lay = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Название раздела"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_edit = new QLineEdit(text, this);
    m_edit->setObjectName(QStringLiteral("edName"));
    lay->addWidget(label);
    lay->addWidget(m_edit);
    auto *buttons = new QHBoxLayout;
    m_ok = button(this, "bbOk", QStringLiteral("&Да"));
    m_ok->setDefault(true);
    QPushButton *cancel = button(this, "bbCancel", QStringLiteral("&Отмена"));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    connect(m_edit, &QLineEdit::textChanged, this, &TInputNameForm::edNameChange);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Run once here, so OK starts disabled when the initial text is empty or blank.
    edNameChange();
    resize(320, height());
}

void TInputNameForm::edNameChange()
{
    // Spaces alone don't count as a name.
    m_ok->setEnabled(!m_edit->text().trimmed().isEmpty());
}

bool InputNameDialog(kv::Ui &ui, QString &text, QWidget *parent)
{
    // dlg is tested after the run because it may be null by then; the text is trimmed again and
    // written back only on success.
    kv::Owned<TInputNameForm> dlg(new TInputNameForm(text, parent));
    if (ui.runModal(*dlg) != QDialog::Accepted || !dlg) return false;
    const QString name = dlg->edName()->text().trimmed();
    if (name.isEmpty()) return false;
    text = name;
    return true;
}

// ---------------------------------------------------------------- quantity

// A borderless modal panel, not a pop-up: a pop-up closes as soon as another
// window (the range message) takes the input, and the typed quantity with it.
TfrmChangeQuantity::TfrmChangeQuantity(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmChangeQuantity"));
    setWindowTitle(QStringLiteral("Изменение количества"));
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *lay = new QHBoxLayout(frame);
    auto *label = new QLabel(QStringLiteral("Количество:"), frame);
    label->setObjectName(QStringLiteral("Label1"));
    // Copies of a model are copies of its parts: a part base takes no more.
    m_spin = spin(frame, "seQuantity", 0, kv::engine::kMaxRowCount);
    // The quantity taken is the value rounded: 12,7 copies are 13.
    m_spin->setRoundFraction(true);
    QPushButton *ok = button(frame, "bbOk", QStringLiteral("&Да"));
    ok->setDefault(true);
    lay->addWidget(label);
    lay->addWidget(m_spin);
    lay->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Only a value in range closes the panel; with no cancel button, Escape, through QDialog's
        // reject, is the other way out.
        if (TExSpinEdit::CheckRanges(this)) accept();
    });
}

int TfrmChangeQuantity::Quantity() const
{
    return m_spin->IntValue();
}

void TfrmChangeQuantity::SetQuantity(int n)
{
    // Shown as it is: a quantity beyond the bound (from a model list file)
    // is told at OK, not cut to the bound unseen.
    m_spin->setText(QString::number(n));
}

void TfrmChangeQuantity::showEvent(QShowEvent *e)
{
    // Focus and select-all come after the base show, so typing replaces the quantity at once.
    QDialog::showEvent(e);
    if (!kv::OpensWindow(*this, e)) return;
    m_spin->setFocus();
    m_spin->selectAll();
}

// ---------------------------------------------------------------- missing models

TfrmNotPresentModels::TfrmNotPresentModels(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNotPresentModels"));
    setWindowTitle(QStringLiteral("Модели"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto *text = new QLabel(QStringLiteral("ВНИМАНИЕ!\nОтсутствует информация для следующих моделей"), this);
    text->setObjectName(QStringLiteral("lbText"));
    top->addWidget(icon);
    top->addWidget(text, 1);
    lay->addLayout(top);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("mmModels"));
    m_memo->setReadOnly(true);
    lay->addWidget(m_memo);
    m_ignore = new QRadioButton(QStringLiteral("Проигнорировать"), this);
    m_ignore->setObjectName(QStringLiteral("rbIgnore"));
    // Ignore is preselected, so OK without another choice writes no file.
    m_ignore->setChecked(true);
    m_create = new QRadioButton(QStringLiteral("Создать файл со списком моделей"), this);
    m_create->setObjectName(QStringLiteral("rbCreateFile"));
    lay->addWidget(m_ignore);
    lay->addWidget(m_create);
    auto *buttons = new QHBoxLayout;
    QPushButton *ok = button(this, "bbOk", QStringLiteral("&Да"));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    lay->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(360, 300);
}

void TfrmNotPresentModels::SetModels(const QStringList &names)
{
    m_memo->setPlainText(DistinctModelNames(names).join(QLatin1Char('\n')));
}

QStringList DistinctModelNames(const QStringList &names)
{
    QStringList out;
    // Keeps the first spelling of each name, comparing case-insensitively: "A1", "a1", "B" gives
    // "A1", "B". Each name is checked against every name kept so far.
    for (const QString &n : names) {
        bool seen = false;
        for (const QString &o : out)
            if (o.compare(n, Qt::CaseInsensitive) == 0) seen = true;
        if (!seen) out.append(n);
    }
    return out;
}

QString WriteNotPresentModelsFile(const QString &autoRunFolder, const QStringList &names, const QList<int> &counts)
{
    // FindFreeFileName picks an unused name in the folder from the tmp%d.kmx pattern; an empty
    // result means it found none.
    const QString name = kv::FindFreeFileName(autoRunFolder, QStringLiteral("tmp%d.kmx"));
    if (name.isEmpty()) throw kv::Error(QStringLiteral("Ошибка создания файла со списком моделей."));
    QList<kv::ModelListEntry> entries;
    // names and counts pair by index: a name without a count gets 0, and counts beyond the names
    // are dropped.
    for (int i = 0; i < names.size(); ++i) entries << kv::ModelListEntry{names[i], i < counts.size() ? counts[i] : 0};
    const QString file = QDir(autoRunFolder).filePath(name);
    try {
        kv::WriteModelListFile(file, entries);
    } catch (const kv::Error &e) {
        // A write error is thrown again with the general message first and the cause after a
        // carriage return.
        throw kv::Error(QStringLiteral("Ошибка создания файла со списком моделей.\r%1").arg(e.message()));
    }
    // The full path is returned, not just the file name.
    return file;
}

QString ShowNotPresentModels(kv::Ui &ui, const QStringList &names, const QList<int> &counts,
                             const QString &autoRunFolder, QWidget *parent)
{
    kv::Owned<TfrmNotPresentModels> dlg(new TfrmNotPresentModels(parent));
    dlg->SetModels(names);
    ui.runModal(*dlg);
    // An empty result means no file: either the dialog was deleted during the run or "ignore"
    // stayed checked.
    if (!dlg || !dlg->rbCreateFile()->isChecked()) return {};
    return WriteNotPresentModelsFile(autoRunFolder, names, counts);
}
