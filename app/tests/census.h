#pragma once
// The census of the program's windows: every dialog a user can open, found
// by walking what a user presses (the menus and the toolbar of the main
// window with each kind of window in front, the buttons of the windows, the
// buttons and toolbars of each dialog in turn, a grid cell's "..." and its
// right-click, a file chooser's filters), each kept as the road to it; a
// road walked again opens its dialog anew. Nothing is listed by hand.
//
// The UI service of the census records every box and answers it as a user
// who goes on does, but never yes to deleting, clearing or accepting; file
// choosers are answered with a file of the folder when one fits, folder,
// printer and colour choosers are cancelled; the reports' previews run.
#include "app/common/mdichild.h"
#include "app/shell/mainform.h"
#include "controls/dbgrid.h"
#include "platform/testsupport/fakeui.h"
#include "platform/ui.h"
#include "toolbars/toolbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace census {

using namespace kv;

// One thing a user does on the way to a window.
struct Step
{
    enum Kind {
        Child,     // the window of this class brought to the front
        Action,    // a command (of the main window's menus, of a toolbar), by name
        Click,     // a button of the window or dialog in front, by name
        Cell,      // the "..." of a grid's cell: grid name, column's field
        Context,   // a right click on a grid's cell: grid name, column's field
        File,      // the next file chooser answered with its filter `index` (1-based)
    } kind;
    QString name, detail;
    int index = 0;
    QString text() const
    {
        switch (kind) {
        case Child:
            return QStringLiteral("[") + name + (detail.isEmpty() ? QString() : QLatin1Char(':') + detail) +
                   QLatin1Char(']');
        case Action:
        case Click: return name;
        case Cell: return name + QLatin1Char('.') + detail + QStringLiteral("[...]");
        case Context: return name + QLatin1Char('.') + detail + QStringLiteral("[right click]");
        case File: return QStringLiteral("(file, filter %1)").arg(index);
        }
        return {};
    }
};

struct Road
{
    std::vector<Step> steps;
    QString what;   // the window at its end: "class name "title"", or a font dialog
    bool font() const { return what.startsWith(QLatin1String("font")); }
    QString text() const
    {
        QStringList s;
        for (const Step &st : steps) s << st.text();
        return s.join(QStringLiteral(" > ")) + QStringLiteral(" => ") + what;
    }
};

inline QString describe(const QDialog &d)
{
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(d.metaObject()->className()), d.objectName(), d.windowTitle());
}

inline QString plain(QString t) { return t.remove(QLatin1Char('&')).trimmed(); }

// Turns the pages that hide `w` (tabs, stacked pages) to it, outermost first.
inline void bringIntoView(QWidget *w)
{
    QList<QWidget *> chain;
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) chain.prepend(p);
    for (QWidget *p : chain) {
        auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget());
        if (!stack) continue;
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget())) tabs->setCurrentWidget(p);
        else stack->setCurrentWidget(p);
    }
    QApplication::processEvents();
}

// Captions of what ends a dialog (its OK, Cancel, Close, Yes, No).
inline bool endingCaption(const QString &caption)
{
    static const QStringList ends = {QStringLiteral("Да"),     QStringLiteral("Отмена"), QStringLiteral("ОК"),
                                     QStringLiteral("OK"),     QStringLiteral("Ok"),     QStringLiteral("Закрыть"),
                                     QStringLiteral("Нет"),    QStringLiteral("Cancel"), QStringLiteral("Close"),
                                     QStringLiteral("Выход")};
    return ends.contains(plain(caption));
}

// The widgets a user presses to reach another window from `in`: named
// buttons (the ones that end a dialog or act as a switch aside) and the
// program's own kinds of button, on whatever page holds them.
inline QStringList clickables(QWidget *in, bool dialog)
{
    QStringList out;
    std::set<QString> names;
    for (QWidget *w : in->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || !names.insert(w->objectName()).second) continue;
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        auto *b = qobject_cast<QAbstractButton *>(w);
        const bool own = cls == QLatin1String("TrpTBButton") || cls == QLatin1String("TToolbarButton");
        if (!b && !own) continue;
        if (b) {
            if (b->isCheckable()) continue;
            bool inBox = false;
            for (QWidget *p = b->parentWidget(); p && p != in; p = p->parentWidget())
                if (qobject_cast<QDialogButtonBox *>(p)) inBox = true;
            if (inBox) continue;
            if (dialog)
                if (auto *push = qobject_cast<QPushButton *>(b); push && push->isDefault()) continue;
            if (endingCaption(b->text())) continue;
        }
        if (own && dialog && w->property("kvCaption").toString().isEmpty() && endingCaption(w->toolTip())) continue;
        out << w->objectName();
    }
    return out;
}

// The named commands of a window's toolbars and a dialog's own toolbars.
inline QStringList toolbarActions(QWidget *in)
{
    QStringList out;
    for (QToolBar *bar : in->findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            if (!a->objectName().isEmpty() && !a->isSeparator() && !a->isCheckable() && !endingCaption(a->text()))
                out << a->objectName();
    return out;
}

// Every command of the main window's menus, by name, sub-menus walked.
inline void menuActions(const QMenu &menu, QStringList &out)
{
    for (QAction *a : menu.actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) menuActions(*a->menu(), out);
        else if (!a->objectName().isEmpty()) out << a->objectName();
    }
}

// The UI service of the census.
class CensusUi : public kv::test::FakeUi
{
public:
    CensusUi()
    {
        realReports = true;
        onMessage = [this](const ShownMessage &m) {
            messages << m.text;
            static const QRegularExpression loses(QStringLiteral("удал|очист|уничтож|принять"),
                                                  QRegularExpression::CaseInsensitiveOption);
            if (m.buttons == MsgButtons::Ok || loses.match(m.text).hasMatch()) return SafestAnswer(m.buttons);
            return m.buttons == MsgButtons::OkCancel ? ModalResult::Ok : ModalResult::Yes;
        };
        onFile = [this](FileChoice &c) { return answerFile(c); };
    }
    QStringList messages;
    // Files a chooser to open is answered with, by their extension.
    std::map<QString, QString> openable;
    QString saveFolder;
    // The filter the next chooser is answered with; 0: it is cancelled.
    int nextFilter = 0;
    // Each chooser asked: whether it saves and how many filters it offers.
    std::function<void(const FileChoice &)> onChooser;

private:
    QString answerFile(FileChoice &c)
    {
        if (onChooser) onChooser(c);
        const QStringList parts = c.filter.split(QLatin1Char('|'));
        const int filters = int(parts.size() / 2);
        if (!c.save) {
            for (int i = 0; i < filters; ++i) {
                const QString pattern = parts[2 * i + 1];
                for (const auto &[ext, file] : openable)
                    if (pattern.contains(QStringLiteral("*.") + ext, Qt::CaseInsensitive)) {
                        c.filterIndex = i + 1;
                        return file;
                    }
            }
            return QString();
        }
        const int index = std::exchange(nextFilter, 0);
        if (index < 1 || index > filters) return QString();
        c.filterIndex = index;
        QString ext = parts[2 * (index - 1) + 1].section(QLatin1Char(';'), 0, 0).section(QLatin1Char('.'), 1);
        if (ext.contains(QLatin1Char('*')) || ext.isEmpty()) ext = c.defaultExt;
        return saveFolder + QStringLiteral("/census.") + ext;
    }
};

// Walks roads: from the main window's front through the presses of each
// step, with `atDialog` (or `atFont`) run on the window at the road's end,
// inside its own loop. Windows that open on the way and are not the road's
// (a preview a button builds) are closed at once.
class Walker
{
public:
    Walker(TMainForm &form, CensusUi &ui) : m_form(form), m_ui(ui) {}

    TMainForm &form() { return m_form; }
    // Finding windows: a font dialog at the end of a road with no window named.
    std::function<void(const QString &kind)> onFontAtEnd;

    // Does what `s` says in `in` (the main window or a dialog); false when
    // it cannot be done there (nothing of that name, greyed).
    bool press(QWidget *in, const Step &s)
    {
        switch (s.kind) {
        case Step::Child:
            for (TMdiChild *c : m_form.Children())
                if (c->ClassName() == s.name) {
                    if (auto *sub = qobject_cast<QMdiSubWindow *>(c->parentWidget())) {
                        sub->showNormal();
                        m_form.MdiArea()->setActiveSubWindow(sub);
                    }
                    // The page of the window the commands act on.
                    if (!s.detail.isEmpty())
                        if (auto *tabs = c->findChild<QTabWidget *>()) tabs->setCurrentIndex(s.detail.toInt());
                    QApplication::processEvents();
                    m_form.updateActions();
                    return true;
                }
            return false;
        case Step::Action: {
            QAction *a = in == &m_form ? m_form.Action(s.name) : nullptr;
            if (!a)
                for (QAction *each : in->findChildren<QAction *>(s.name)) a = each;
            if (!a) return false;
            if (in == &m_form) m_form.updateActions();
            if (!a->isEnabled()) return false;
            a->trigger();
            return true;
        }
        case Step::Click:
            for (QWidget *w : in->findChildren<QWidget *>(s.name)) {
                bringIntoView(w);
                if (!w->isEnabled() || !w->isVisible()) continue;
                if (auto *b = qobject_cast<QAbstractButton *>(w)) b->click();
                else QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
                return true;
            }
            return false;
        case Step::Cell:
        case Step::Context: {
            auto *grid = in->findChild<TExDBGrid *>(s.name);
            if (!grid || !grid->DataSet() || !grid->DataSet()->Active()) return false;
            for (int c = 0; c < grid->ColumnCount(); ++c) {
                TColumn *col = grid->Columns(c);
                if (!col || col->FieldName != s.detail) continue;
                bringIntoView(grid);
                grid->setFocus();
                grid->SetSelectedIndex(c);
                if (s.kind == Step::Context) {
                    const QRect cell = grid->visualRect(grid->model()->index(0, c));
                    if (!cell.isValid()) return false;
                    // A menu the click pops up is closed: only windows are walked.
                    QTimer::singleShot(50, [] {
                        if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
                    });
                    QContextMenuEvent e(QContextMenuEvent::Mouse, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
                    QApplication::sendEvent(grid->viewport(), &e);
                    return true;
                }
                grid->ShowEditor();
                QWidget *editor = grid->InplaceEditor();
                if (!editor) return false;
                for (QAction *a : editor->findChildren<QAction *>(QStringLiteral("EditButton"))) {
                    a->trigger();
                    return true;
                }
                return false;
            }
            return false;
        }
        case Step::File:
            m_ui.nextFilter = s.index;
            return true;
        }
        return false;
    }

    // Walks `road`; true when its window opened (and `atDialog` or `atFont` ran).
    bool walk(const Road &road, const std::function<void(QDialog &)> &atDialog,
              const std::function<void(QFontDialog &)> &atFont = {})
    {
        m_road = road;
        m_pos = 1;
        m_reached = false;
        m_atDialog = atDialog;
        m_atFont = atFont;
        const auto modal = m_ui.onModal;
        const auto font = m_ui.onFont;
        const auto fontColor = m_ui.onFontColor;
        m_ui.onModal = [this](QDialog &d) { return opened(d); };
        m_ui.onFont = [this](QFont &f) {
            return fontOpened(QStringLiteral("font dialog"), [&] { return RealUi().chooseFont(f, nullptr); });
        };
        m_ui.onFontColor = [this](QFont &f, QColor &c) {
            return fontOpened(QStringLiteral("font and colour dialog"),
                              [&] { return RealUi().chooseFontAndColor(f, c, nullptr); });
        };
        if (press(&m_form, road.steps.front())) {
            // Commands are the main window's; buttons and cells the window's in front.
            const Step &first = road.steps.size() > 1 ? road.steps[1] : road.steps.front();
            QWidget *child = m_form.ActiveChild();
            pressNext(first.kind == Step::Action || !child ? static_cast<QWidget *>(&m_form) : child);
        }
        QApplication::processEvents();
        m_ui.onModal = modal;
        m_ui.onFont = font;
        m_ui.onFontColor = fontColor;
        m_ui.nextFilter = 0;
        return m_reached;
    }

private:
    // The steps left in `in`: the ones that answer choosers, then the press
    // that opens the next window.
    void pressNext(QWidget *in)
    {
        while (m_pos < m_road.steps.size()) {
            const Step &s = m_road.steps[m_pos++];
            if (!press(in, s)) return;
            if (s.kind != Step::File) return;
        }
    }

    bool fontOpened(const QString &kind, const std::function<bool()> &run)
    {
        if (m_reached || m_pos < m_road.steps.size()) return false;
        if (m_road.what.isEmpty()) {   // finding windows: the font dialog is one
            m_reached = true;
            if (onFontAtEnd) onFontAtEnd(kind);
            return false;
        }
        if (!m_road.font()) return false;
        m_reached = true;
        if (!m_atFont) return false;
        // Worked on from inside its loop, once it shows; never after it.
        auto running = std::make_shared<bool>(true);
        auto poll = std::make_shared<std::function<void(int)>>();
        std::weak_ptr<std::function<void(int)>> weak = poll;
        *poll = [this, weak, running](int tries) {
            if (!*running) return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<QDialog *>(w);
                if (!d || !d->isVisible()) continue;
                auto *chooser = qobject_cast<QFontDialog *>(d);
                if (!chooser) chooser = d->findChild<QFontDialog *>();
                if (!chooser) continue;
                m_atFont(*chooser);
                if (d->isVisible()) d->reject();
                return;
            }
            if (auto self = weak.lock(); self && tries > 0)
                QTimer::singleShot(10, [self, tries] { (*self)(tries - 1); });
        };
        QTimer::singleShot(0, [poll] { (*poll)(300); });
        const bool chosen = run();
        *running = false;
        return chosen;
    }

    int opened(QDialog &d)
    {
        d.setResult(QDialog::Rejected);
        if (m_reached) return QDialog::Rejected;   // not on the road
        if (m_pos < m_road.steps.size()) {
            d.show();
            QApplication::processEvents();
            QPointer<QDialog> self(&d);
            pressNext(&d);
            QApplication::processEvents();
            if (self && d.isVisible()) d.reject();
            return self ? d.result() : int(QDialog::Rejected);
        }
        if (m_road.font() || (!m_road.what.isEmpty() && describe(d) != m_road.what)) return QDialog::Rejected;
        m_reached = true;
        QPointer<QDialog> self(&d);
        m_atDialog(d);
        if (self && d.isVisible()) d.reject();
        return self ? d.result() : int(QDialog::Rejected);
    }

    TMainForm &m_form;
    CensusUi &m_ui;
    Road m_road;
    size_t m_pos = 0;
    bool m_reached = false;
    std::function<void(QDialog &)> m_atDialog;
    std::function<void(QFontDialog &)> m_atFont;
};

// Every dialog a user can open, and the road to it.
class Discovery
{
public:
    Discovery(TMainForm &form, CensusUi &ui) : m_walker(form, ui), m_ui(ui) {}

    // Main-window commands that leave the windows to census (ending the
    // program, closing, arranging or adding windows, bars shown or not).
    static bool leavesTheWindows(const QString &action)
    {
        static const QStringList names = {
            QStringLiteral("ExitAction"),        QStringLiteral("CloseChildAction"),  QStringLiteral("CascadeAction"),
            QStringLiteral("TileHorAction"),     QStringLiteral("TileVerAction"),     QStringLiteral("ArrangeAction"),
            QStringLiteral("MinimizeAllAction"), QStringLiteral("NextChildAction"),   QStringLiteral("PreviousChildAction"),
            QStringLiteral("NewAction"),         QStringLiteral("WarehouseAction"),   QStringLiteral("ModelsBaseAction"),
            QStringLiteral("StandardToolbarAction")};
        return names.contains(action);
    }

    std::vector<Road> roads;

    void walkAll()
    {
        TMainForm &form = m_walker.form();
        QStringList main;
        for (QAction *top : form.menuBar()->actions())
            if (top->menu()) menuActions(*top->menu(), main);
        for (QWidget *item : form.StandardToolbar()->Items())
            if (!item->objectName().isEmpty()) main << QStringLiteral("click:") + item->objectName();
        m_ui.onChooser = [this](const FileChoice &c) {
            if (c.save && c.filter.count(QLatin1Char('|')) >= 3) m_choosers.push_back({m_current, c});
        };
        QList<QPointer<TMdiChild>> children;
        for (TMdiChild *c : form.Children()) children << c;
        for (const QPointer<TMdiChild> &c : children) {
            if (!c) continue;
            const Step child{Step::Child, c->ClassName(), {}};
            // The window's own cells and buttons first, while its rows are as
            // they were made; then the commands of the menus and the toolbar.
            for (const Step &s : gridSteps(c)) candidate({child, s});
            if (!c) continue;
            for (const QString &name : clickables(c, false)) {
                if (!c) break;
                // A button of a command the menus hold is walked with the menus.
                const QString action = actionOf(c, name);
                if (leavesTheWindows(action) || main.contains(action)) continue;
                candidate({child, {Step::Click, name, {}}});
            }
            if (!c) continue;
            // The commands on each page of the window: some act on one page only.
            const auto *tabs = c->findChild<QTabWidget *>();
            for (int page = 0; page < (tabs ? tabs->count() : 1); ++page) {
                const Step onPage{Step::Child, c->ClassName(), tabs ? QString::number(page) : QString()};
                for (const QString &name : main) {
                    if (name.startsWith(QLatin1String("click:"))) {
                        candidate({onPage, {Step::Click, name.mid(6), {}}});
                        continue;
                    }
                    if (leavesTheWindows(name)) continue;
                    candidate({onPage, {Step::Action, name, {}}});
                }
            }
        }
        // The filters of each chooser that saves: an export's options.
        m_ui.onChooser = nullptr;
        const auto choosers = std::exchange(m_choosers, {});
        std::set<QString> tried;
        for (const auto &[road, choice] : choosers) {
            if (!tried.insert(road.text()).second) continue;
            const int filters = int(choice.filter.count(QLatin1Char('|')) + 1) / 2;
            for (int f = 1; f <= filters; ++f) {
                std::vector<Step> steps = road.steps;
                steps.insert(steps.end() - 1, Step{Step::File, {}, {}, f});
                candidate(steps);
            }
        }
        m_ui.onChooser = nullptr;
    }

private:
    QString actionOf(QWidget *in, const QString &button)
    {
        auto *tool = in->findChild<QToolButton *>(button);
        return tool && tool->defaultAction() ? tool->defaultAction()->objectName() : QString();
    }

    static std::vector<Step> gridSteps(QWidget *in)
    {
        std::vector<Step> out;
        for (TExDBGrid *g : in->findChildren<TExDBGrid *>()) {
            if (g->objectName().isEmpty()) continue;
            for (int i = 0; i < g->ColumnCount(); ++i) {
                TColumn *col = g->Columns(i);
                if (!col || col->FieldName.isEmpty() || !col->Visible()) continue;
                if (col->ButtonStyle == TColumnButtonStyle::cbsEllipsis)
                    out.push_back({Step::Cell, g->objectName(), col->FieldName});
                out.push_back({Step::Context, g->objectName(), col->FieldName});
            }
        }
        return out;
    }

    // Walks the road; a window at its end is kept, and what can be
    // pressed in it is tried in turn, each by a road of its own.
    void candidate(const std::vector<Step> &steps)
    {
        Road r{steps, {}};
        std::vector<Step> inside;
        bool found = false;
        m_current = r;
        m_walker.onFontAtEnd = [&](const QString &kind) { keep(Road{steps, kind}); };
        m_walker.walk(r, [&](QDialog &d) {
            r.what = describe(d);
            if (!keep(r)) return;
            found = true;
            d.show();
            QApplication::processEvents();
            for (const QString &name : clickables(&d, true)) inside.push_back({Step::Click, name, {}});
            for (const QString &name : toolbarActions(&d)) inside.push_back({Step::Action, name, {}});
            for (const Step &s : gridSteps(&d)) inside.push_back(s);
        });
        m_walker.onFontAtEnd = nullptr;
        if (!found) return;
        for (const Step &s : inside) {
            std::vector<Step> deeper = steps;
            deeper.push_back(s);
            candidate(deeper);
        }
    }

    // Each window once, by the shortest road to it; true when it is new.
    bool keep(const Road &r)
    {
        for (Road &known : roads)
            if (known.what == r.what) {
                if (r.steps.size() < known.steps.size()) known = r;
                return false;
            }
        roads.push_back(r);
        return true;
    }

    Walker m_walker;
    CensusUi &m_ui;
    Road m_current;
    std::vector<std::pair<Road, FileChoice>> m_choosers;
};

} // namespace census
