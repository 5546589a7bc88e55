#include "platform/ui.h"

#include "platform/bounds.h"
#include "platform/error.h"
#include "platform/modalwindow.h"
#include "platform/typednumber.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <QValidator>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>

namespace kv {

namespace {

struct ButtonDef
{
    ModalResult result;
    const char *text;
    QMessageBox::ButtonRole role;
};

std::vector<ButtonDef> buttonDefs(MsgButtons buttons)
{
    const ButtonDef yes{ModalResult::Yes, "Да", QMessageBox::YesRole};
    const ButtonDef no{ModalResult::No, "Нет", QMessageBox::NoRole};
    const ButtonDef cancel{ModalResult::Cancel, "Отмена", QMessageBox::RejectRole};
    const ButtonDef ok{ModalResult::Ok, "ОК", QMessageBox::AcceptRole};
    const ButtonDef retry{ModalResult::Retry, "Повторить", QMessageBox::AcceptRole};
    switch (buttons) {
    case MsgButtons::Ok: return {ok};
    case MsgButtons::YesNo: return {yes, no};
    case MsgButtons::YesNoCancel: return {yes, no, cancel};
    case MsgButtons::RetryCancel: return {retry, cancel};
    case MsgButtons::OkCancel: return {ok, cancel};
    }
    return {ok};
}

QMessageBox::Icon iconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Confirmation: return QMessageBox::Question;
    case MsgKind::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

bool widgetsRun()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// A wait cursor must not stay on while the user reads a box or fills a dialog.
class ArrowWhileAsking
{
public:
    ArrowWhileAsking() : m_busy(QApplication::overrideCursor() != nullptr)
    {
        if (m_busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking()
    {
        if (m_busy) QApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking &) = delete;
    ArrowWhileAsking &operator=(const ArrowWhileAsking &) = delete;

private:
    bool m_busy;
};

// The width the window manager needs to show a window's title whole: the
// title in bold and the frame's icon, buttons and margins beside it (a
// window manager's title of about the window's size; openbox cuts it
// narrower). 0 for no title.
int titleWidth(const QWidget &w)
{
    const QString title = w.windowTitle();
    // A pop-up or a frameless window shows no title bar: its title is never seen.
    const Qt::WindowType type = w.windowType();
    if (title.isEmpty() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
        w.windowFlags().testFlag(Qt::FramelessWindowHint))
        return 0;
    QFont bold = w.font();
    bold.setBold(true);
    const int need = QFontMetrics(bold).horizontalAdvance(title) + 150;
    // A title longer than the screen is cut there, not the window made wider.
    const QScreen *screen = w.screen();
    return screen ? qMin(need, screen->availableGeometry().width()) : need;
}

// A message box sizes itself, fixed, whenever it shows or its contents
// change, as wide as its text and buttons need: then it widens to its title.
class TitledMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent *e) override
    {
        const bool done = QMessageBox::event(e);
        switch (e->type()) {
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::WindowTitleChange:
            widen();
            break;
        case QEvent::Resize:
            keepWhole();
            break;
        default:
            break;
        }
        return done;
    }
    void showEvent(QShowEvent *e) override
    {
        m_sizeBacks = 0;
        QMessageBox::showEvent(e);
        widen();
    }

private:
    int m_sizeBacks = 0;

    // A window manager that answers late may hand the box back a size it
    // had before it was laid out: the box would stand as a strip with its
    // buttons out of reach. It takes its own size again (a few times: a
    // window manager that insists wins).
    void keepWhole()
    {
        if (!isVisible() || minimumSize() != maximumSize() || size() == minimumSize() || m_sizeBacks >= 3) return;
        ++m_sizeBacks;
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && minimumSize() == maximumSize() && size() != minimumSize()) resize(minimumSize());
        });
    }

    void widen()
    {
        // Until it shows, the box has not sized itself: fixed to its title
        // then, it could be made on the screen a strip of the title's width.
        if (!isVisible()) return;
        const int need = titleWidth(*this);
        if (width() >= need && minimumWidth() >= need) return;
        QLayout *lay = layout();
        int height = lay && lay->hasHeightForWidth() ? qMax(lay->totalHeightForWidth(need), minimumHeight())
                                                     : this->height();
        // Never lower than its contents: the buttons stay within reach.
        if (lay) height = qMax(height, lay->totalMinimumSize().height());
        setFixedSize(need, height);
    }
};

// Runs a dialog of our own making. It lives on the heap with its parent, so
// a parent deleted inside the dialog's loop takes the dialog along instead
// of freeing a stack object; the dialog is gone then and null comes back.
// The dialog's answer is read only while it still exists.
template <class D, class Read>
auto runOwned(D *dialog, Read &&read)
{
    QPointer<D> guard(dialog);
    KeepWithProgram(*dialog);
    const int code = dialog->exec();
    using Result = std::invoke_result_t<Read, D &, int>;
    if (!guard) return Result{};
    Result result = read(*dialog, code);
    delete dialog;
    return result;
}

// The sixteen colours a font dialog with effects offers.
struct NamedColor
{
    QRgb rgb;
    const char *name;
};
const NamedColor kFontColors[] = {
    {0x000000, "Черный"},     {0x800000, "Бордовый"},  {0x008000, "Зеленый"},    {0x808000, "Оливковый"},
    {0x000080, "Темно-синий"}, {0x800080, "Фиолетовый"}, {0x008080, "Сине-зеленый"}, {0x808080, "Серый"},
    {0xC0C0C0, "Серебряный"}, {0xFF0000, "Красный"},   {0x00FF00, "Лайм"},       {0xFFFF00, "Желтый"},
    {0x0000FF, "Синий"},      {0xFF00FF, "Фуксия"},    {0x00FFFF, "Морская волна"}, {0xFFFFFF, "Белый"},
};

QIcon colorSwatch(const QColor &c)
{
    QPixmap pm(24, 14);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

// Qt's font dialog finds the style of the font it is shown by name, and a
// font without a style name is named in the words of the installed
// translation ("Полужирный"), which no family's own list carries: the dialog
// would fall on the first style of its list. It is shown the family's own
// style nearest to the font's weight and slant, with that style's weight.
QFont fontAsShown(const QFont &font)
{
    QFont shown(font);
    const QString family = font.family();
    const QStringList styles = QFontDatabase::styles(family);
    const int want = font.weight();
    int best = -1;
    long bestScore = 0;
    QFont bestFont;
    for (int i = 0; i < styles.size(); ++i) {
        // An oblique style slants as an italic one does ("Oblique" of DejaVu).
        const QFont styled = QFontDatabase::font(family, styles[i], 12);
        // Slant first, then the weight, then the plainest name ("Bold" before "Condensed Bold").
        const long score = (styled.italic() != font.italic() ? 1000000L : 0L) +
                           std::abs(styled.weight() - want) * 100L + styles[i].size();
        if (best < 0 || score < bestScore) best = i, bestScore = score, bestFont = styled;
    }
    if (best < 0) return shown;
    shown.setStyleName(styles[best]);
    shown.setWeight(bestFont.weight());
    shown.setStyle(bestFont.style());
    return shown;
}

// What the dialog gives back: the font it was handed when the user took it
// as shown (a style the family lacks stays as it was); else the font chosen.
QFont fontChosen(const QFont &handed, const QFont &shown, const QFont &chosen)
{
    const bool same = QString::compare(chosen.family(), shown.family(), Qt::CaseInsensitive) == 0 &&
                      chosen.weight() == shown.weight() && chosen.style() == shown.style() &&
                      chosen.pointSizeF() == shown.pointSizeF() && chosen.underline() == shown.underline() &&
                      chosen.strikeOut() == shown.strikeOut();
    return same ? handed : chosen;
}

// The size field of Qt's font dialog takes whole numbers to 512 and drops
// a key that does not fit: "10,5" became 105, "150126" 150. Here it keeps
// what a user types, never a key dropped; what it holds is read at OK
// through the one number reader and told when the program cannot hold it.
class TypedSizeValidator : public QIntValidator
{
public:
    using QIntValidator::QIntValidator;
    State validate(QString &input, int &) const override
    {
        const std::optional<double> v = ReadNumber(input);
        return v && *v == std::floor(*v) && *v >= bottom() && *v <= top() ? Acceptable : Intermediate;
    }
    // Nothing mended on Enter: the integer validator's own mending drops a
    // comma as a thousands separator ("10,5" became 105).
    void fixup(QString &) const override {}
};

QLineEdit *fontSizeField(QFontDialog &d)
{
    for (QLineEdit *e : d.findChildren<QLineEdit *>())
        if (qobject_cast<const QIntValidator *>(e->validator())) return e;
    return nullptr;
}

void takeTypedSizes(QFontDialog &d)
{
    if (QLineEdit *e = fontSizeField(d))
        e->setValidator(new TypedSizeValidator(bounds::FontSize.least, bounds::FontSize.most, e));
}

// The size as the field holds it, read from its text ("0", "" and "10,5"
// are no size, whatever the dialog's font kept), bounded by what the
// program holds: told with the size field focused, never stored as another
// size, and nothing then (false). A size read is the chosen font's.
bool fontSizeHeld(QFontDialog &d, QWidget *parent)
{
    QLineEdit *e = fontSizeField(d);
    if (!e) return true;
    bool fraction = false;
    const std::optional<double> size = ReadWholeNumber(e->text(), Fraction::Told, &fraction);
    if (!size || *size < bounds::FontSize.least || *size > bounds::FontSize.most) {
        const QString range = fraction ? WholeNumberMessage(bounds::FontSize.least, bounds::FontSize.most)
                                       : QStringLiteral("Введите число от %1 до %2.")
                                             .arg(QString::number(bounds::FontSize.least),
                                                  QString::number(bounds::FontSize.most));
        ShowError(QStringLiteral("Размер\r") + range, parent);
        e->setFocus();
        e->selectAll();
        return false;
    }
    QFont f = d.currentFont();
    if (f.pointSize() != int(*size)) {
        f.setPointSize(int(*size));
        d.setCurrentFont(f);
    }
    return true;
}

// Qt's font dialog, OK refused while its size is one the program cannot hold.
class HeldFontDialog : public QFontDialog
{
public:
    HeldFontDialog(const QFont &font, QWidget *parent) : QFontDialog(font, parent) { takeTypedSizes(*this); }
    void accept() override
    {
        if (fontSizeHeld(*this, this)) QFontDialog::accept();
    }
};

// Qt's font dialog embedded as a part of another dialog. As a dialog of its
// own it would take Esc (and a close of any kind) itself and hide, leaving
// the outer dialog without its font part; the keys and every close go to the
// outer dialog instead, so Esc cancels and Enter confirms the whole of it.
class EmbeddedFontDialog : public QFontDialog
{
public:
    EmbeddedFontDialog(const QFont &font, QDialog &outer) : QFontDialog(font, &outer), m_outer(outer)
    {
        takeTypedSizes(*this);
    }

    void done(int result) override { m_outer.done(result); }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                           (!e->modifiers() || e->modifiers() == Qt::KeypadModifier);
        if (enter || e->matches(QKeySequence::Cancel)) {
            e->ignore();   // on to the outer dialog, which owns OK and Cancel
            return;
        }
        QFontDialog::keyPressEvent(e);
    }

private:
    QDialog &m_outer;
};

// Qt's font dialog (its own widgets, embedded) with the colour under it.
class FontColorDialog : public QDialog
{
public:
    FontColorDialog(const QFont &font, const QColor &color, QWidget *parent)
        : QDialog(parent), m_handed(font), m_shown(fontAsShown(font))
    {
        setObjectName(QStringLiteral("FontDialog"));
        setWindowTitle(QStringLiteral("Шрифт"));
        m_font = new EmbeddedFontDialog(m_shown, *this);
        m_font->setObjectName(QStringLiteral("FontChooser"));
        m_font->setWindowFlags(Qt::Widget);
        m_font->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
        m_color = new QComboBox(this);
        m_color->setObjectName(QStringLiteral("cbColor"));
        for (const NamedColor &c : kFontColors)
            m_color->addItem(colorSwatch(QColor(c.rgb)), QString::fromUtf8(c.name), QColor(c.rgb));
        int at = m_color->findData(QColor(color.rgb()));
        if (at < 0 && color.isValid()) {
            // A colour of the settings outside the sixteen stays on offer.
            m_color->addItem(colorSwatch(color), QStringLiteral("Другой"), QColor(color.rgb()));
            at = m_color->count() - 1;
        }
        m_color->setCurrentIndex(std::max(0, at));
        auto *label = new QLabel(QStringLiteral("&Цвет:"), this);
        label->setBuddy(m_color);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        // The font part's own hidden OK stays a default button: Enter finds this one only when it is set.
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *colorRow = new QHBoxLayout;
        colorRow->addWidget(label);
        colorRow->addWidget(m_color, 1);
        colorRow->addStretch(2);
        auto *lay = new QVBoxLayout(this);
        lay->addWidget(m_font, 1);
        lay->addLayout(colorRow);
        lay->addWidget(buttons);
    }
    void accept() override
    {
        if (fontSizeHeld(*m_font, this)) QDialog::accept();
    }
    QFont selectedFont() const { return fontChosen(m_handed, m_shown, m_font->currentFont()); }
    QColor selectedColor() const { return m_color->currentData().value<QColor>(); }

private:
    const QFont m_handed, m_shown;
    QFontDialog *m_font;
    QComboBox *m_color;
};

class QtUi final : public Ui
{
public:
    ModalResult message(const ShownMessage &msg, QWidget *parent) override
    {
        if (!widgetsRun()) {
            std::fprintf(stderr, "%s: %s\n", msg.caption.toLocal8Bit().constData(),
                         MessageDisplayText(msg.text).toLocal8Bit().constData());
            return SafestAnswer(msg.buttons);
        }
        auto *box = new TitledMessageBox(iconOf(msg.kind), msg.caption, MessageDisplayText(msg.text),
                                         QMessageBox::NoButton, parent);
        box->setObjectName(QStringLiteral("MessageBox"));
        box->setTextFormat(Qt::PlainText);
        const std::vector<ButtonDef> defs = buttonDefs(msg.buttons);
        std::vector<std::pair<QAbstractButton *, ModalResult>> map;
        for (size_t i = 0; i < defs.size(); ++i) {
            QPushButton *b = box->addButton(QString::fromUtf8(defs[i].text), defs[i].role);
            map.emplace_back(b, defs[i].result);
            if (msg.preset == ModalResult::None ? i == 0 : defs[i].result == msg.preset) box->setDefaultButton(b);
        }
        // Escape gives the Cancel or No answer; a lone OK also closes on Escape.
        for (auto &[b, r] : map)
            if (r == SafestAnswer(msg.buttons)) box->setEscapeButton(b);
        const ArrowWhileAsking arrow;
        return runOwned(box, [&](QMessageBox &b, int) {
            QAbstractButton *clicked = b.clickedButton();
            for (auto &[button, r] : map)
                if (button == clicked) return r;
            return ModalResult::None;
        });
    }

    bool chooseFolder(const QString &title, const QString &root, QString &folder, QWidget *parent) override
    {
        folder.clear();
        if (!widgetsRun()) return false;
        auto *dlg = new QFileDialog(parent, title, root);
        dlg->setFileMode(QFileDialog::Directory);
        dlg->setOption(QFileDialog::ShowDirsOnly);
        folder = runOwned(dlg, [](QFileDialog &d, int code) {
            return code == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().constFirst()
                                                                                 : QString();
        });
        return !folder.isEmpty();
    }

    QString chooseFileName(FileChoice &choice, QWidget *parent) override
    {
        if (!widgetsRun()) return QString();
        const QString filters = QtFileFilter(choice.filter);
        const QStringList names = filters.split(QStringLiteral(";;"));
        auto *dlg = new QFileDialog(parent, choice.title, choice.folder, filters);
        dlg->setObjectName(choice.save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
        dlg->setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg->setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dlg->setDefaultSuffix(choice.defaultExt);
        // Whether a file is replaced is asked once, of the name that will be
        // written (Ui::chooseFile), not of the name as typed.
        if (choice.save) dlg->setOption(QFileDialog::DontConfirmOverwrite);
        if (choice.filterIndex >= 1 && choice.filterIndex <= names.size())
            dlg->selectNameFilter(names[choice.filterIndex - 1]);
        if (!choice.fileName.isEmpty()) dlg->selectFile(choice.fileName);
        return runOwned(dlg, [&](QFileDialog &d, int code) {
            if (code != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
            choice.filterIndex = int(names.indexOf(d.selectedNameFilter())) + 1;
            return d.selectedFiles().constFirst();
        });
    }

    int runModal(QDialog &dialog) override
    {
        if (!widgetsRun()) return QDialog::Rejected;
        const ArrowWhileAsking arrow;
        QPointer<QDialog> guard(&dialog);
        FitWindowTitle(dialog);
        KeepWithProgram(dialog);
        const int r = dialog.exec();
        return guard ? r : int(QDialog::Rejected);
    }

    bool setupPrinter(QPrinter &printer, QWidget *parent) override
    {
        if (!widgetsRun()) return false;
        return runOwned(new QPrintDialog(&printer, parent),
                        [](QPrintDialog &, int code) { return code == QDialog::Accepted; });
    }

    bool chooseFont(QFont &font, QWidget *parent) override
    {
        if (!widgetsRun()) return false;
        const QFont shown = fontAsShown(font);
        auto *dlg = new HeldFontDialog(shown, parent);
        dlg->setOption(QFontDialog::DontUseNativeDialog);
        return runOwned(dlg, [&font, &shown](QFontDialog &d, int code) {
            if (code != QDialog::Accepted) return false;
            font = fontChosen(font, shown, d.selectedFont());
            return true;
        });
    }

    bool chooseFontAndColor(QFont &font, QColor &color, QWidget *parent) override
    {
        if (!widgetsRun()) return false;
        return runOwned(new FontColorDialog(font, color, parent), [&](FontColorDialog &d, int code) {
            if (code != QDialog::Accepted) return false;
            font = d.selectedFont();
            color = d.selectedColor();
            return true;
        });
    }

    bool chooseColor(QColor &color, QWidget *parent) override
    {
        if (!widgetsRun()) return false;
        const QColor chosen = runOwned(new QColorDialog(color, parent), [](QColorDialog &d, int code) {
            return code == QDialog::Accepted ? d.selectedColor() : QColor();
        });
        if (!chosen.isValid()) return false;
        color = chosen;
        return true;
    }

    bool openWithDesktop(const QString &path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

    bool openLink(const QString &url) override { return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)); }

    bool showReport(QObject &report, const std::function<bool()> &show) override
    {
        AttachUi(&report, this);
        return show();
    }

    // The platform knows no main window: the window stays one of its own.
    bool showInFrame(QWidget &) override { return false; }

    void showHelp(QWidget &control, int, const QPoint &at) override
    {
        if (widgetsRun() && !control.toolTip().isEmpty()) QWhatsThis::showText(at, control.toolTip(), &control);
    }
};

// Says which service a window and what lies beneath it reach.
class UiLink : public QObject
{
public:
    UiLink(QObject *owner, Ui *ui) : QObject(owner), ui(ui) { setObjectName(QStringLiteral("kvUiLink")); }
    QPointer<Ui> ui;
};

UiLink *linkOf(const QObject *o)
{
    for (QObject *c : o->children())
        if (auto *l = dynamic_cast<UiLink *>(c)) return l;
    return nullptr;
}

} // namespace

QString MessageCaption(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QStringLiteral("Ошибка");
    case MsgKind::Warning: return QStringLiteral("Предупреждение");
    case MsgKind::Confirmation: return QStringLiteral("Подтверждение");
    case MsgKind::Information: return QStringLiteral("Информация");
    }
    return QString();
}

QStringList MessageButtonTexts(MsgButtons buttons)
{
    QStringList out;
    for (const ButtonDef &b : buttonDefs(buttons)) out << QString::fromUtf8(b.text);
    return out;
}

QString MessageDisplayText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

ModalResult SafestAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return ModalResult::Ok;
    case MsgButtons::YesNo: return ModalResult::No;
    case MsgButtons::YesNoCancel:
    case MsgButtons::OkCancel:
    case MsgButtons::RetryCancel: return ModalResult::Cancel;
    }
    return ModalResult::Cancel;
}

QString QtFileFilter(const QString &systemFilter)
{
    const QStringList parts = systemFilter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i], mask = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (name.contains(QLatin1Char('(')) ? name : name + QStringLiteral(" (") + mask + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

Ui::~Ui() = default;

ModalResult Ui::ask(MsgKind kind, const QString &text, MsgButtons buttons, QWidget *parent, ModalResult preset)
{
    return message(ShownMessage{kind, MessageCaption(kind), text, buttons, preset}, parent);
}

void Ui::error(const QString &text, QWidget *parent)
{
    ask(MsgKind::Error, text, MsgButtons::Ok, parent);
}

void Ui::inform(const QString &text, QWidget *parent)
{
    ask(MsgKind::Information, text, MsgButtons::Ok, parent);
}

ModalResult Ui::warn(const QString &text, MsgButtons buttons, QWidget *parent, ModalResult preset)
{
    return ask(MsgKind::Warning, text, buttons, parent, preset);
}

ModalResult Ui::confirm(const QString &text, MsgButtons buttons, QWidget *parent)
{
    return ask(MsgKind::Confirmation, text, buttons, parent);
}

void Ui::exception(const std::exception &e, QWidget *parent)
{
    if (const auto *err = dynamic_cast<const Error *>(&e))
        error(err->message(), parent);
    else
        error(QString::fromLocal8Bit(e.what()), parent);
}

bool Ui::guarded(const std::function<void()> &action, QWidget *parent)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        exception(e, parent);
    } catch (...) {
        error(QStringLiteral("Внутренняя ошибка."), parent);
    }
    return false;
}

QString ReplaceFileQuestion(const QString &path)
{
    return QStringLiteral("Файл \"%1\" уже существует.\rЗаменить его?").arg(QDir::toNativeSeparators(path));
}

QString Ui::chooseFile(FileChoice &choice, QWidget *parent)
{
    for (;;) {
        QString path = chooseFileName(choice, parent);
        if (path.isEmpty()) return path;
        if (choice.writtenName) path = choice.writtenName(path, choice.filterIndex);
        else if (!choice.defaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + choice.defaultExt;
        // The chooser saw the name as typed; the question is asked of
        // the name that would go (a folder of that name is the writer's to tell).
        const QFileInfo fi(path);
        if (!choice.save || !fi.exists() || fi.isDir()) return path;
        const ModalResult answer = confirm(ReplaceFileQuestion(path), MsgButtons::YesNo, parent);
        if (answer == ModalResult::Yes) return path;
        if (answer != ModalResult::No) return QString();
        choice.folder = fi.absolutePath();
        choice.fileName = fi.fileName();
    }
}

QString Ui::chooseFile(const FileChoice &choice, QWidget *parent)
{
    FileChoice asked = choice;
    return chooseFile(asked, parent);
}

Ui &RealUi()
{
    // Holds no state of a test or a window: the same boxes for everyone.
    static QtUi ui;
    return ui;
}

namespace {
// Keeps a window at least as wide as its title and its contents need: an
// explicit minimum width replaces the one its layout would give, so it is
// worked out again whenever the layout, the title or the font change.
class TitleFit : public QObject
{
public:
    explicit TitleFit(QWidget &w)
        : QObject(&w), m_w(w), m_own(w.minimumWidth()), m_fixed(w.minimumWidth() > 0 && w.minimumWidth() == w.maximumWidth())
    {
        setObjectName(QStringLiteral("kvTitleFit"));
        w.installEventFilter(this);
    }

    static TitleFit *of(QWidget &w)
    {
        return w.findChild<TitleFit *>(QStringLiteral("kvTitleFit"), Qt::FindDirectChildrenOnly);
    }

    void apply()
    {
        const int need = qMax(qMax(m_own, m_w.minimumSizeHint().width()), titleWidth(m_w));
        if (m_w.minimumWidth() == need && (!m_fixed || m_w.maximumWidth() == need)) return;
        // A window not yet shown is still at the size it was made with (a
        // dialog with a parent at 100 x 30): widened alone it would be made
        // on the screen as a strip and only then take its size, and a window
        // manager's late answer to the strip could leave it so. It takes its
        // own size first, as showing would give it.
        const bool unsized = !m_w.isVisible() && !m_w.testAttribute(Qt::WA_Resized);
        if (m_fixed) m_w.setFixedWidth(need);
        else m_w.setMinimumWidth(need);
        if (unsized) {
            m_w.adjustSize();
            m_w.setAttribute(Qt::WA_Resized, false);
        }
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::WindowTitleChange:
        case QEvent::FontChange:
            apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget &m_w;
    const int m_own;   // the window's own minimum width
    const bool m_fixed;
};
} // namespace

void FitWindowTitle(QWidget &window)
{
    TitleFit *fit = TitleFit::of(window);
    if (!fit) fit = new TitleFit(window);
    fit->apply();
}

Ui &UiOf(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent())
        if (UiLink *l = linkOf(o); l && l->ui) return *l->ui;
    return RealUi();
}

void AttachUi(QObject *object, Ui *ui)
{
    if (!object) return;
    UiLink *l = linkOf(object);
    if (!ui) {
        delete l;
        return;
    }
    if (l) l->ui = ui;
    else new UiLink(object, ui);
}

ModalResult MessageBox(MsgKind kind, const QString &text, MsgButtons buttons, QWidget *parent)
{
    return UiOf(parent).ask(kind, text, buttons, parent);
}

void ShowError(const QString &text, QWidget *parent)
{
    UiOf(parent).error(text, parent);
}

void ShowInformation(const QString &text, QWidget *parent)
{
    UiOf(parent).inform(text, parent);
}

ModalResult ShowWarning(const QString &text, MsgButtons buttons, QWidget *parent)
{
    return UiOf(parent).warn(text, buttons, parent);
}

ModalResult ShowConfirmation(const QString &text, MsgButtons buttons, QWidget *parent)
{
    return UiOf(parent).confirm(text, buttons, parent);
}

void ShowException(const std::exception &e, QWidget *parent)
{
    UiOf(parent).exception(e, parent);
}

bool RunGuarded(const std::function<void()> &action, QWidget *parent)
{
    return UiOf(parent).guarded(action, parent);
}

bool BrowseForFolder(const QString &title, const QString &root, QString &folder, QWidget *parent)
{
    folder.clear();
    const bool chosen = UiOf(parent).chooseFolder(title, root, folder, parent);
    if (!chosen) folder.clear();
    return chosen;
}

namespace {
int g_busyCount = 0;
}

void BeginBusyCursor()
{
    if (g_busyCount == 0 && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++g_busyCount;
}

void EndBusyCursor()
{
    if (g_busyCount <= 0) return;
    --g_busyCount;
    if (g_busyCount == 0 && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
}

int BusyCursorDepth()
{
    return g_busyCount;
}

} // namespace kv
