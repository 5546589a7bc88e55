#pragma once
// What the desktop tables of dialogs share: what the program folder holds
// before and after a road, the first field a user changes with the keys,
// what it shows, and the change itself as the keys make it.
#include "controls/spinedit.h"
#include "platform/testsupport/userinput.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIntValidator>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace dialogroads {

namespace test = kv::test;

// A settings file by its keys: "[section] key" to the value.
inline std::map<QString, QString> iniKeys(const QByteArray &bytes)
{
    std::map<QString, QString> out;
    QString section;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw.trimmed());
        if (line.startsWith(QLatin1Char('['))) section = line;
        else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0)
            out[section + QLatin1Char(' ') + line.left(eq)] = line.mid(eq + 1);
    }
    return out;
}

// Where a window stands and how its grid is laid out: every window stores
// them when it closes, however it closes.
inline bool layoutKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral(
        " (Flags|ShowCmd|PixelsPerInch|MinMaxPos|NormPos|ColWidth\\d*|Item\\d+|\\w+_Width\\d+|WinState)(\\(.*\\))?$"
        "|^\\[SelectSheet\\] (Width|Height)$"));
    return re.match(key).hasMatch();
}

struct Snapshot
{
    std::map<QString, QByteArray> files;   // every file but the settings
    std::map<QString, QString> settings;   // the settings' keys but window layouts
};

inline Snapshot snapshotOf(const QString &root)
{
    Snapshot s;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString name = QDir(root).relativeFilePath(path);
        const QByteArray bytes = f.readAll();
        if (name == QLatin1String("Korvalt.ini")) {
            for (const auto &[k, v] : iniKeys(bytes))
                if (!layoutKey(k)) s.settings[k] = v;
        } else {
            s.files[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        }
    }
    return s;
}

template <class Map>
QStringList differingIn(const Map &a, const Map &b)
{
    QStringList out;
    for (const auto &[name, v] : a)
        if (!b.count(name) || b.at(name) != v) out << name;
    for (const auto &[name, v] : b)
        if (!a.count(name)) out << name;
    return out;
}

inline QStringList differing(const Snapshot &a, const Snapshot &b)
{
    return differingIn(a.files, b.files) + differingIn(a.settings, b.settings);
}

// The first field of the dialog a user can change with the keys, in the
// order Tab visits them: a switch, a number or a text.
inline QWidget *firstField(QDialog &d)
{
    for (QWidget *w = d.nextInFocusChain(); w && w != &d; w = w->nextInFocusChain()) {
        if (!w->isVisibleTo(&d) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) continue;
        if (qobject_cast<QCheckBox *>(w) || qobject_cast<TExSpinEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w;
        if (auto *r = qobject_cast<QRadioButton *>(w); r && r->isChecked()) return w;
        if (auto *e = qobject_cast<QLineEdit *>(w);
            e && !e->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
            return w;
    }
    return nullptr;
}

// What the field shows.
inline QString shownIn(QWidget *w)
{
    if (auto *c = qobject_cast<QCheckBox *>(w)) return c->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]");
    if (auto *r = qobject_cast<QRadioButton *>(w)) {
        for (QRadioButton *b : r->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
            if (b->isChecked()) return b->text();
        return QString();
    }
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) return s->text();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    return QString();
}

// A change as a user makes it: Space on a switch; a number one step inside
// its bounds, or a word, typed over the whole text.
inline void changeWithKeys(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (qobject_cast<QCheckBox *>(w)) {
        test::UserKey(w, Qt::Key_Space);
        return;
    }
    if (qobject_cast<QRadioButton *>(w)) {
        // The arrows check the next choice of the group; at the last, the one before.
        const QString was = shownIn(w);
        test::UserKey(w, Qt::Key_Down);
        if (shownIn(w) == was) test::UserKey(w, Qt::Key_Up);
        return;
    }
    QString typed = QStringLiteral("Проверка");
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text() == typed) typed = QStringLiteral("Другой");
        const QDate date = QDate::fromString(e->text(), QStringLiteral("dd.MM.yyyy"));
        if (date.isValid()) typed = date.addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
        // A field that takes whole numbers only (a font's size): the next one.
        bool whole = false;
        const int v = e->text().toInt(&whole);
        if (whole && qobject_cast<const QIntValidator *>(e->validator())) typed = QString::number(v + 1);
    }
    if (auto *s = qobject_cast<TExSpinEdit *>(w)) {
        const double v = s->Value();
        typed = QString::number(v + 1 <= s->MaxValue() || s->MaxValue() <= s->MinValue() ? v + 1 : v - 1);
    } else if (auto *b = qobject_cast<QAbstractSpinBox *>(w)) {
        bool ok = false;
        const int v = b->text().toInt(&ok);
        typed = QString::number(ok ? v + 1 : 1);
        Q_UNUSED(b);
    }
    test::UserKey(w, Qt::Key_A, Qt::ControlModifier);
    for (const QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, w->window()->windowHandle(), Qt::Key_unknown, ch, Qt::NoModifier);
    QApplication::processEvents();
}

// Runs `f` on the first modal window in front that `take` accepts, from
// inside its own loop, looking every 10 ms `tries` times, until the handle
// it gives back is let go of.
template <class W>
std::shared_ptr<bool> onModalWhere(std::function<bool(W &)> take, std::function<void(W &)> f, int tries = 1500)
{
    auto armed = std::make_shared<bool>(true);
    auto count = std::make_shared<int>(0);
    std::weak_ptr<bool> weak = armed;
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [take, f, tries, count, weak, self] {
        const auto alive = weak.lock();
        const auto me = self.lock();
        if (!alive || !*alive || !me) return;
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget()); w && take(*w)) {
            *alive = false;
            f(*w);
            return;
        }
        if (++*count < tries) QTimer::singleShot(10, [me] { (*me)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
    return armed;
}

// Runs `f` on the next modal window named `name`, from inside its own loop,
// until the handle it gives back is let go of.
inline std::shared_ptr<bool> onNextModalNamed(const QString &name, std::function<void(QDialog &)> f)
{
    return onModalWhere<QDialog>([name](QDialog &d) { return d.objectName() == name; }, std::move(f), 1000);
}


} // namespace dialogroads
