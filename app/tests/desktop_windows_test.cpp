// Windows that remember their place, opened and closed again and again on a
// busy machine under a real window manager (scripts/desktop-test.sh starts
// the display): the window manager frames them late, and Qt meanwhile
// reports frames of any size, negative ones too. Each opening must show the window at its
// stored rectangle, as the X server has it, and leave the stored bytes as
// they were.
#include "app/common/appcontext.h"
#include "app/shell/mainform.h"
#include "app/shell/startup.h"
#include "app/materials/materialsform.h"
#include "app/stock/statesview.h"
#include "app/stock/warehouse.h"
#include "app/tests/desktopprogram.h"
#include "app/tests/roadsupport.h"
#include "app/tests/scopedprinter.h"
#include "app/tests/xframe.h"
#include "data/paths.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "report/windows/winpos.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <vector>

using namespace kv;
using namespace roadtest;

namespace {

// Processes that keep every core busy while they live, as other programs on
// a workshop PC do.
class BusyProcesses
{
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            // They go with the test, however it ends.
            p->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
            p->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (p->waitForStarted(5000)) m_procs.push_back(std::move(p));
        }
    }
    ~BusyProcesses()
    {
        for (auto &p : m_procs) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    int count() const { return int(m_procs.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_procs;
};

// The geometry lines of a section as the file holds them, bytes and order.
QByteArray geometryLines(const QString &file, const QString &section)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray out;
    bool in = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            in = line.mid(1, line.size() - 2).toLower() == section.toLatin1().toLower();
            continue;
        }
        static const QRegularExpression keys(QStringLiteral("^(Flags|ShowCmd|PixelsPerInch|MinMaxPos|NormPos)(\\(|=)"));
        if (in && keys.match(QString::fromLatin1(line)).hasMatch()) out += raw + '\n';
    }
    return out;
}

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class DesktopWindows : public DesktopProgramTest
{
protected:
    void run(const std::function<void(TMainForm &)> &road) { DesktopProgramTest::run(road, 300); }
};

} // namespace

// "Materials_Window" and "ViewWHs", each opened and closed 30 times beside
// busy processes: every time the window stands at its stored rectangle and
// closing it leaves the stored bytes as they were. Some openings are closed
// at once, before the window manager has framed the window.
TEST_F(DesktopWindows, WindowsKeepTheirRectangleOnABusyMachine)
{
    struct Window
    {
        const char *section;
        QRect stored;   // the frame: NormPos is left, top, right, bottom
        int wrong = 0, moved = 0;
    };
    Window windows[] = {{"Materials_Window", QRect(275, 350, 502, 325)}, {"ViewWHs", QRect(200, 120, 560, 350)}};
    const QString file = Paths(root).SettingsFile();
    QDir().mkpath(root);
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QString suffix =
            QStringLiteral("(%1x%2)").arg(screen->geometry().width()).arg(screen->geometry().height());
        TIniFile::ClearCache();
        TIniFile ini(file);
        for (const Window &w : windows) {
            const QString sec = QString::fromLatin1(w.section);
            const QRect &r = w.stored;
            const QString norm = QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.left() + r.width()).arg(r.top() + r.height());
            ini.WriteInteger(sec, QStringLiteral("Flags"), 0);
            ini.WriteInteger(sec, QStringLiteral("ShowCmd"), 1);
            ini.WriteInteger(sec, QStringLiteral("PixelsPerInch"), qRound(screen->logicalDotsPerInch()));
            ini.WriteString(sec, QStringLiteral("MinMaxPos") + suffix, QStringLiteral("-1,-1,-1,-1"));
            ini.WriteString(sec, QStringLiteral("MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
            ini.WriteString(sec, QStringLiteral("NormPos") + suffix, norm);
            ini.WriteString(sec, QStringLiteral("NormPos"), norm);
        }
        ini.UpdateFile();
    }
    QByteArray bytes[2];
    for (int i = 0; i < 2; ++i) {
        bytes[i] = geometryLines(file, QString::fromLatin1(windows[i].section));
        ASSERT_EQ(bytes[i].count('\n'), 7) << windows[i].section;
    }

    const int openings = 30, quick = 5;
    QElapsedTimer clock;
    clock.start();
    {
        const BusyProcesses busy(12);
        ASSERT_EQ(busy.count(), 12);
        run([&](TMainForm &form) {
            TfrmWareHouse *house = nullptr;
            for (TMdiChild *c : form.Children())
                if (auto *w = qobject_cast<TfrmWareHouse *>(c)) house = w;
            ASSERT_NE(house, nullptr);
            // A few faults tell enough; each costs the wait for a window that never comes right.
            for (int n = 0; n < openings + quick && windows[0].wrong + windows[0].moved + windows[1].wrong + windows[1].moved < 6; ++n) {
                // The last few are closed as soon as they are shown.
                const bool wait = n < openings;
                for (int i = 0; i < 2; ++i) {
                    Window &w = windows[i];
                    const std::string at = std::string(w.section) + " opening " + std::to_string(n + 1);
                    bool opened = false;
                    auto look = [&](QDialog &d) {
                        opened = true;
                        if (wait) {
                            const QRect got = test::frameOnScreen(&d, w.stored, 8000);
                            if (got != w.stored) {
                                ++w.wrong;
                                ADD_FAILURE() << at << ": at " << text(got).toStdString() << ", stored "
                                              << text(w.stored).toStdString();
                            }
                        }
                        d.reject();
                    };
                    if (i == 0) {
                        onNextModal<TMaterialsForm>(look);
                        form.Action(QStringLiteral("MaterialsAction"))->trigger();
                    } else {
                        onNextModal<TfrmViewWareHouses>(look);
                        house->ViewWareHouseStates();
                    }
                    ASSERT_TRUE(opened) << at;
                    QApplication::processEvents();
                    const QByteArray now = geometryLines(file, QString::fromLatin1(w.section));
                    if (now != bytes[i]) {
                        ++w.moved;
                        ADD_FAILURE() << at << ": stored\n" << now.toStdString() << "instead of\n" << bytes[i].toStdString();
                    }
                }
            }
        });
    }
    for (const Window &w : windows)
        std::printf("%s: %d openings beside 12 busy processes, %d not at the stored rectangle, %d stored "
                    "another (%.0f s in all)\n",
                    w.section, openings + quick, w.wrong, w.moved, clock.elapsed() / 1000.0);
}
