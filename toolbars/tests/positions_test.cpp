/*
 * Tests saving and loading of tool window positions, both through an in-memory store that records
 * each write in order and through INI files in a temporary directory. The cases cover the exact
 * INI text, the key order, the DockedTo markers, the name checks, a table of stored sections with
 * where the main toolbar ends up, out-of-range rows and floating spots, prefixes, row compaction
 * before saving, and a two-bar round trip. The INI tests call TIniFile::ClearCache between forms
 * and at the end.
 */
#include "toolbars/tests/fixture.h"

#include "platform/error.h"
#include "platform/ini.h"
#include "toolbars/positions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

using namespace kv::tb;

namespace {

// Settings held in memory, behind the generic layer's callbacks.
struct MemoryStore {
    // Maps section to key to text; numbers are stored as text, as in a file.
    QMap<QString, QMap<QString, QString>> sections;
    QStringList order;   // "section/key" as written

    TPositionReadIntProc readInt()
    {
        // The lambda captures this, so the store must outlive the callback. A missing key or text
        // that is not an integer returns def, which the not_a_number case relies on.
        return [this](const QString &n, const QString &k, int def) {
            if (!sections.value(n).contains(k))
                return def;
            bool ok = false;
            int v = sections[n][k].toInt(&ok);
            return ok ? v : def;
        };
    }
    TPositionReadStringProc readString()
    {
        return [this](const QString &n, const QString &k, const QString &def) {
            // Any stored text, even an empty string, wins over def.
            return sections.value(n).contains(k) ? sections[n][k] : def;
        };
    }
    TPositionWriteIntProc writeInt()
    {
        return [this](const QString &n, const QString &k, int v) {
            sections[n][k] = QString::number(v);
            // Every write is recorded, repeats included, so a test can check the exact sequence.
            order << n + '/' + k;
        };
    }
    TPositionWriteStringProc writeString()
    {
        return [this](const QString &n, const QString &k, const QString &v) {
            sections[n][k] = v;
            order << n + '/' + k;
        };
    }
};

// A small second toolbar "tbarSecond" of one button in the dock.
TToolbar *secondBar(TDock *dock)
{
    auto *bar = new TToolbar(dock);
    // The name becomes the bar's section, "tbarSecond".
    bar->setObjectName(QStringLiteral("tbarSecond"));
    auto *b = new TToolbarButton(bar);
    b->resize(30, 22);
    bar->Relayout();
    return bar;
}

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // A missing file gives an empty string, so the text comparison fails instead of the read.
    return QString::fromLatin1(f.readAll());
}

} // namespace

TEST(ToolbarPositions, IniTextOfTheMainToolbar)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Korvalt.ini"));
    MainToolbarForm f;
    // With an empty prefix the section is the bar's own name; the comparison covers CRLF line
    // ends, key order and the FloatRightX key the toolbar adds.
    SaveToolWindowPositionsToIni(f.form.get(), ini, QString());
    EXPECT_EQ(readFile(ini), QStringLiteral("[tbarStandart]\r\nRev=3\r\nVisible=1\r\nDockedTo=Dock1\r\nLastDock=Dock1\r\n"
                                            "DockRow=0\r\nDockPos=0\r\nFloatLeft=0\r\nFloatTop=0\r\nFloatRightX=0\r\n"));
    kv::TIniFile::ClearCache();
}

TEST(ToolbarPositions, KeysInOrderAndFloatingValues)
{
    MainToolbarForm f;
    f.tbar->SetFloatingRightX(200);
    f.tbar->SetFloatingPosition(QPoint(120, 90));
    // Floating the bar at (120, 90) saves DockedTo as "+", while LastDock still names the dock it
    // left.
    f.tbar->SetParentControl(f.form.get());
    MemoryStore s;
    SaveToolWindowPositions(f.form.get(), s.writeInt(), s.writeString());
    EXPECT_EQ(s.order, QStringList({"tbarStandart/Rev", "tbarStandart/Visible", "tbarStandart/DockedTo",
                                    "tbarStandart/LastDock", "tbarStandart/DockRow", "tbarStandart/DockPos",
                                    "tbarStandart/FloatLeft", "tbarStandart/FloatTop", "tbarStandart/FloatRightX"}));
    const auto &sec = s.sections["tbarStandart"];
    EXPECT_EQ(sec["DockedTo"], "+");
    EXPECT_EQ(sec["LastDock"], "Dock1");
    EXPECT_EQ(sec["FloatLeft"], "120");
    EXPECT_EQ(sec["FloatTop"], "90");
    EXPECT_EQ(sec["FloatRightX"], "200");
}

TEST(ToolbarPositions, DockWithoutDraggingSavesEmptyDockedTo)
{
    MainToolbarForm f;
    // A dock that forbids dragging saves DockedTo as an empty string.
    f.dock1->SetAllowDrag(false);
    MemoryStore s;
    SaveToolWindowPositions(f.form.get(), s.writeInt(), s.writeString());
    EXPECT_EQ(s.sections["tbarStandart"]["DockedTo"], "");
}

TEST(ToolbarPositions, NamesMustBeSet)
{
    MainToolbarForm f;
    MemoryStore s;
    // The unnamed dock makes Save throw first; the unnamed bar then makes Load throw after the
    // docks have been suspended.
    f.dock1->setObjectName(QString());
    try {
        SaveToolWindowPositions(f.form.get(), s.writeInt(), s.writeString());
        FAIL();
    } catch (const kv::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot save tool window's position because DockedTo's Name property not set"));
    }
    f.tbar->setObjectName(QString());
    try {
        LoadToolWindowPositions(f.form.get(), s.readInt(), s.readString());
        FAIL();
    } catch (const kv::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot save tool window's position because Name property is not set"));
    }
    // The docks were resumed despite the error.
    EXPECT_FALSE(f.dock1->ArrangeSuspended());
}

struct RestoreCase {
    const char *name;
    QMap<QString, QString> section;
    const char *dock;         // expected dock, or "+" for floating
    bool visible;
    const char *lastDock;
};

class RestoreTable : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreTable, Restores)
{
    const RestoreCase &c = GetParam();
    MainToolbarForm f;
    f.form->activateWindow();
    (void)QTest::qWaitForWindowActive(f.form.get(), 1000);
    MemoryStore s;
    s.sections["tbarStandart"] = c.section;
    LoadToolWindowPositions(f.form.get(), s.readInt(), s.readString());
    if (QString::fromLatin1(c.dock) == "+") {
        EXPECT_TRUE(f.tbar->Floating()) << c.name;
        EXPECT_EQ(f.tbar->DockedTo(), nullptr) << c.name;
    } else {
        ASSERT_NE(f.tbar->DockedTo(), nullptr) << c.name;
        EXPECT_EQ(f.tbar->DockedTo()->objectName(), QString::fromLatin1(c.dock)) << c.name;
    }
    EXPECT_EQ(f.tbar->Visible(), c.visible) << c.name;
    EXPECT_EQ(f.tbar->LastDock() ? f.tbar->LastDock()->objectName() : QString(), QString::fromLatin1(c.lastDock))
        << c.name;
}

using Sec = QMap<QString, QString>;
// The fixture's bar starts docked in Dock1, visible, with LastDock Dock1. A Rev other than 2 or 3
// changes nothing. For floating, Rev 2 ignores LastDock while Rev 3 reads it. An empty or unknown
// DockedTo still applies Visible 0. Dock names must match in case. An unparsable number falls back
// to its default.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTable,
    testing::Values(
        RestoreCase{"no_rev", Sec{{"Visible", "0"}, {"DockedTo", "Dock3"}}, "Dock1", true, "Dock1"},
        RestoreCase{"rev_1", Sec{{"Rev", "1"}, {"Visible", "0"}, {"DockedTo", "Dock3"}}, "Dock1", true, "Dock1"},
        RestoreCase{"rev_2_docked", Sec{{"Rev", "2"}, {"Visible", "1"}, {"DockedTo", "Dock3"}}, "Dock3", true, "Dock3"},
        RestoreCase{"rev_2_float_ignores_last_dock",
                    Sec{{"Rev", "2"}, {"DockedTo", "+"}, {"LastDock", "Dock2"}, {"FloatLeft", "100"}}, "+", true,
                    "Dock1"},
        RestoreCase{"rev_3_float_reads_last_dock",
                    Sec{{"Rev", "3"}, {"DockedTo", "+"}, {"LastDock", "Dock2"}, {"FloatLeft", "100"}}, "+", true,
                    "Dock2"},
        RestoreCase{"empty_docked_to", Sec{{"Rev", "3"}, {"Visible", "0"}, {"DockedTo", ""}}, "Dock1", false, "Dock1"},
        RestoreCase{"unknown_dock", Sec{{"Rev", "3"}, {"Visible", "0"}, {"DockedTo", "Dock9"}}, "Dock1", false, "Dock1"},
        RestoreCase{"case_differs", Sec{{"Rev", "3"}, {"DockedTo", "dock3"}}, "Dock1", true, "Dock1"},
        RestoreCase{"not_a_number", Sec{{"Rev", "3"}, {"Visible", "x"}, {"DockedTo", "Dock4"}, {"DockRow", "?"}},
                    "Dock4", true, "Dock4"}),
    [](const testing::TestParamInfo<RestoreCase> &i) { return std::string(i.param.name); });

TEST(ToolbarPositions, DockThatForbidsDraggingIsNotRestoredInto)
{
    MainToolbarForm f;
    f.dock3->SetAllowDrag(false);
    MemoryStore s;
    // DockedTo names an existing dock that forbids dragging, so the bar stays in Dock1.
    s.sections["tbarStandart"] = Sec{{"Rev", "3"}, {"DockedTo", "Dock3"}};
    LoadToolWindowPositions(f.form.get(), s.readInt(), s.readString());
    EXPECT_EQ(f.tbar->DockedTo(), f.dock1);
}

// Rows and places out of reason in the file: each bar gets a row of the
// dock in the order the numbers give, and the rows saved are 0 and 1.
TEST(ToolbarPositions, RowsOutOfReasonComeBackAsRowsInTheirOrder)
{
    MainToolbarForm f;
    auto *second = secondBar(f.dock1);
    MemoryStore s;
    // -7 and 2147483647 become rows 0 and 1 in that order, and the huge DockPos is pulled back so
    // the bar ends at the dock's right edge.
    s.sections["tbarStandart"] = Sec{{"Rev", "3"}, {"DockedTo", "Dock1"}, {"DockRow", "-7"}};
    s.sections["tbarSecond"] =
        Sec{{"Rev", "3"}, {"DockedTo", "Dock1"}, {"DockRow", "2147483647"}, {"DockPos", "2147483647"}};
    LoadToolWindowPositions(f.form.get(), s.readInt(), s.readString());
    EXPECT_EQ(f.tbar->DockRow(), 0);
    EXPECT_EQ(second->DockRow(), 1);
    EXPECT_EQ(f.dock1->ClientRect().height(), f.tbar->height() + second->height());
    // The second bar is pulled back to end at the dock's end.
    EXPECT_EQ(second->geometry().right(), f.dock1->ClientRect().right());
    EXPECT_GT(second->width(), 0);
    // Saving writes the compacted rows and the laid-out pos, measured from the client rect's left
    // edge.
    SaveToolWindowPositions(f.form.get(), s.writeInt(), s.writeString());
    EXPECT_EQ(s.sections["tbarStandart"]["DockRow"], "0");
    EXPECT_EQ(s.sections["tbarSecond"]["DockRow"], "1");
    EXPECT_EQ(s.sections["tbarSecond"]["DockPos"].toInt(), second->geometry().left() - f.dock1->ClientRect().left());
}

TEST(ToolbarPositions, FloatingSpotOnAMissingMonitorComesBack)
{
    MainToolbarForm f;
    MemoryStore s;
    s.sections["tbarStandart"] = Sec{{"Rev", "3"}, {"DockedTo", "+"}, {"FloatLeft", "-5000"}, {"FloatTop", "-4000"}};
    // A spot far off every screen comes back to the work area's top-left.
    LoadToolWindowPositions(f.form.get(), s.readInt(), s.readString());
    ASSERT_TRUE(f.tbar->Floating());
    const QRect wa = GetWorkAreaOfRect(f.tbar->ScreenRect());
    EXPECT_EQ(f.tbar->ScreenRect().topLeft(), wa.topLeft());
    // Partly on the screen (saved on a larger one): comes whole onto it,
    // every button within reach.
    s.sections["tbarStandart"] = Sec{{"Rev", "3"}, {"DockedTo", "+"}, {"FloatLeft", "-50"}, {"FloatTop", "20"}};
    LoadToolWindowPositions(f.form.get(), s.readInt(), s.readString());
    EXPECT_EQ(f.tbar->ScreenRect().topLeft(), QPoint(wa.left(), 20));
    // A spot 20 in from the right and 10 up from the bottom is moved so the whole bar lies within
    // the work area.
    s.sections["tbarStandart"] = Sec{{"Rev", "3"}, {"DockedTo", "+"}, {"FloatLeft", QString::number(wa.right() - 20)},
                                     {"FloatTop", QString::number(wa.bottom() - 10)}};
    LoadToolWindowPositions(f.form.get(), s.readInt(), s.readString());
    EXPECT_TRUE(wa.contains(f.tbar->ScreenRect())) << f.tbar->ScreenRect().x() << "," << f.tbar->ScreenRect().y();
}

TEST(ToolbarPositions, SaveThenRestoreInANewWindow)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Korvalt.ini"));
    {
        // The first form is destroyed before the second one loads, so only the file carries the
        // state across.
        MainToolbarForm f;
        f.tbar->SetDockedTo(f.dock4);
        f.tbar->SetFloatingRightX(150);
        SaveToolWindowPositionsToIni(f.form.get(), ini, QString());
    }
    kv::TIniFile::ClearCache();
    MainToolbarForm g;
    LoadToolWindowPositionsFromIni(g.form.get(), ini, QString());
    EXPECT_EQ(g.tbar->DockedTo(), g.dock4);
    EXPECT_EQ(g.tbar->FloatingRightX(), 150);
    // The bar now sits in dock4, so dock1 is left with 0 height.
    EXPECT_EQ(g.dock1->height(), 0);
    EXPECT_EQ(g.dock4->width(), 85 + 4 + 1);
    EXPECT_EQ(g.find("tbNewGroup")->geometry(), QRect(14, 11, 60, 35));
    // With a prefix the sections are apart.
    SaveToolWindowPositionsToIni(g.form.get(), ini, QStringLiteral("Main."));
    kv::TIniFile check(ini);
    EXPECT_EQ(check.ReadString(QStringLiteral("Main.tbarStandart"), QStringLiteral("DockedTo"), QString()),
              QStringLiteral("Dock4"));
    kv::TIniFile::ClearCache();
}

TEST(ToolbarPositions, EmptyRowsAreCompactedBeforeSaving)
{
    MainToolbarForm f;
    auto *second = secondBar(f.dock2);
    // Hidden, so the dock has no shown bar and does not arrange its rows.
    second->setVisible(false);
    // Row 3, with no other bar in dock2, is saved as row 0 because saving compacts rows first.
    second->SetDockRow(3);
    MemoryStore s;
    SaveToolWindowPositions(f.form.get(), s.writeInt(), s.writeString());
    EXPECT_EQ(s.sections["tbarSecond"]["DockRow"], "0");
    EXPECT_EQ(s.sections["tbarSecond"]["Visible"], "0");
    EXPECT_EQ(s.sections["tbarSecond"]["DockedTo"], "Dock2");
}

TEST(ToolbarPositions, TwoBarsInOneRowRoundTrip)
{
    MainToolbarForm f;
    f.tbar->SetFullSize(false);
    auto *second = secondBar(f.dock1);
    second->SetDockRow(0);
    // At 620, the second bar lies after the non-full-size main bar in row 0, and the saved pos is
    // at least 595 + 13.
    second->SetDockPos(620);
    f.dock1->ArrangeBars(true);
    EXPECT_EQ(f.tbar->DockRow(), 0);
    EXPECT_EQ(second->DockRow(), 0);
    MemoryStore s;
    SaveToolWindowPositions(f.form.get(), s.writeInt(), s.writeString());
    const int pos = s.sections["tbarSecond"]["DockPos"].toInt();
    EXPECT_GE(pos, 595 + 13);
    MainToolbarForm g;
    g.tbar->SetFullSize(false);
    // In the new form the second bar starts in dock2; loading moves it into dock1 with the saved
    // row and pos, and dock1 becomes 40 high.
    auto *second2 = secondBar(g.dock2);
    LoadToolWindowPositions(g.form.get(), s.readInt(), s.readString());
    EXPECT_EQ(second2->DockedTo(), g.dock1);
    EXPECT_EQ(second2->DockRow(), 0);
    EXPECT_EQ(second2->DockPos(), pos);
    EXPECT_EQ(g.dock1->height(), 40);
}
