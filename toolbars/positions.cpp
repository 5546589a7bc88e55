/*
 * Saves and restores where each tool window of a form sits, through read and write callbacks that
 * the caller supplies. Each window's objectName is the section and a fixed key names each value.
 * DocksOfForm and ToolWindowsOfForm list a form's docks and tool windows in creation order, so
 * saving and loading visit them in a repeatable order. Saving first compacts every dock's rows and
 * then writes eight fixed keys per window, plus whatever WriteExtraPositions adds. Loading
 * suspends arranging on every dock, applies each window's stored state, and resumes the docks in
 * reverse order even when an exception leaves early. The Ini variants bind the callbacks to a
 * TIniFile and put a prefix before each section name.
 */
#include "toolbars/positions.h"

#include "platform/error.h"
#include "platform/ini.h"
#include "toolbars/dock.h"

#include <algorithm>

namespace kv::tb {

namespace {
const QString kNameNotSet = QStringLiteral("Cannot save tool window's position because Name property is not set");
const QString kDockNameNotSet = QStringLiteral("Cannot save tool window's position because DockedTo's Name property not set");
} // namespace

// Collects every TDock under form, since findChildren searches recursively, and sorts them by
// CreationOrder; stable_sort keeps findChildren's order among equal values. A null form gives an
// empty list, so saving and loading then do nothing.
std::vector<TDock *> DocksOfForm(QWidget *form)
{
    std::vector<TDock *> v;
    if (!form)
        return v;
    for (TDock *d : form->findChildren<TDock *>())
        v.push_back(d);
    std::stable_sort(v.begin(), v.end(), [](TDock *a, TDock *b) { return a->CreationOrder() < b->CreationOrder(); });
    return v;
}

// Filters the global AllToolWindows list down to windows whose OwnerForm is form, in
// CreationOrder. It relies on OwnerForm, not on where a window sits in the widget tree. A null
// form gives an empty list.
std::vector<TCustomToolWindow *> ToolWindowsOfForm(QWidget *form)
{
    std::vector<TCustomToolWindow *> v;
    if (!form)
        return v;
    for (TCustomToolWindow *tw : TCustomToolWindow::AllToolWindows())
        if (tw->OwnerForm() == form)
            v.push_back(tw);
    std::stable_sort(v.begin(), v.end(), [](TCustomToolWindow *a, TCustomToolWindow *b) {
        return a->CreationOrder() < b->CreationOrder();
    });
    return v;
}

// Linear search by exact objectName; the comparison is case-sensitive, which the case_differs
// restore test relies on. The first match in creation order wins, and nullptr means there is no
// match.
TDock *FindDockByName(QWidget *form, const QString &name)
{
    for (TDock *d : DocksOfForm(form))
        if (d->objectName() == name)
            return d;
    return nullptr;
}

void SaveToolWindowPositions(QWidget *form, const TPositionWriteIntProc &writeInt,
                             const TPositionWriteStringProc &writeString)
{
    // Rows left empty by bars that went away would come back as gaps.
    for (TDock *d : DocksOfForm(form))
        d->CompactRows();
    for (TCustomToolWindow *tw : ToolWindowsOfForm(form)) {
        const QString name = tw->objectName();
        // A window without a name has no section, so the whole save stops with kv::Error; keys
        // already written for earlier windows stay with the callbacks.
        if (name.isEmpty())
            throw kv::Error(kNameNotSet);
        // dockedTo stays empty for a dock that forbids dragging, and loading reads empty as "leave
        // it where it is"; "+" marks a floating window; otherwise it holds the dock's name, which
        // must be set.
        QString dockedTo;
        if (TDock *d = tw->DockedTo()) {
            if (d->AllowDrag()) {
                if (d->objectName().isEmpty())
                    throw kv::Error(kDockNameNotSet);
                dockedTo = d->objectName();
            }
        } else {
            dockedTo = QStringLiteral("+");
        }
        // Loading accepts Rev 2 and 3 and reads LastDock only for 3, so writing 3 lets LastDock
        // come back.
        writeInt(name, QStringLiteral("Rev"), 3);
        writeInt(name, QStringLiteral("Visible"), tw->Visible() ? 1 : 0);
        writeString(name, QStringLiteral("DockedTo"), dockedTo);
        // LastDock is written as an empty string when there is none.
        writeString(name, QStringLiteral("LastDock"), tw->LastDock() ? tw->LastDock()->objectName() : QString());
        writeInt(name, QStringLiteral("DockRow"), tw->DockRow());
        writeInt(name, QStringLiteral("DockPos"), tw->DockPos());
        writeInt(name, QStringLiteral("FloatLeft"), tw->FloatingPosition().x());
        writeInt(name, QStringLiteral("FloatTop"), tw->FloatingPosition().y());
        // The fixed keys come first and any subclass keys follow; in the tests a toolbar adds
        // FloatRightX here.
        tw->WriteExtraPositions(writeInt, writeString);
    }
}

void LoadToolWindowPositions(QWidget *form, const TPositionReadIntProc &readInt,
                             const TPositionReadStringProc &readString)
{
    // resume holds a reference to this vector, so the vector must be declared before it and
    // outlive it.
    const std::vector<TDock *> docks = DocksOfForm(form);
    for (TDock *d : docks)
        d->BeginArrangeUpdate();
    // The destructor calls EndArrangeUpdate(true) on each dock in the reverse order of the Begin
    // calls, both on a normal return and when the name check throws; the NamesMustBeSet test
    // checks that the dock is no longer suspended afterwards.
    struct Resume {
        const std::vector<TDock *> &docks;
        ~Resume()
        {
            for (auto it = docks.rbegin(); it != docks.rend(); ++it)
                (*it)->EndArrangeUpdate(true);
        }
    } resume{docks};

    for (TCustomToolWindow *tw : ToolWindowsOfForm(form)) {
        const QString name = tw->objectName();
        if (name.isEmpty())
            throw kv::Error(kNameNotSet);
        // A missing Rev reads as 0; any Rev other than 2 or 3 skips the whole section, Visible
        // included, so the no_rev and rev_1 cases stay docked and shown.
        const int rev = readInt(name, QStringLiteral("Rev"), 0);
        if (rev != 2 && rev != 3)
            continue;
        // Visible is applied before DockedTo is checked, so an empty or unknown dock name still
        // takes the stored visibility; the current state is the default.
        tw->setVisible(readInt(name, QStringLiteral("Visible"), tw->Visible() ? 1 : 0) != 0);
        const QString dockedTo = readString(name, QStringLiteral("DockedTo"), QString());
        // An empty DockedTo, which is what a non-draggable dock is saved as, leaves the window
        // where it is, and the remaining keys are not read.
        if (dockedTo.isEmpty())
            continue;
        TDock *dock = nullptr;
        if (dockedTo != QLatin1String("+")) {
            dock = FindDockByName(form, dockedTo);
            // A named dock that is missing or forbids dragging also leaves the window in place.
            if (!dock || !dock->AllowDrag())
                continue;
        }
        // Row and position are stored as read, with no range check; the dock's arrangement later
        // settles out-of-range values.
        tw->SetDockRow(readInt(name, QStringLiteral("DockRow"), tw->DockRow()));
        tw->SetDockPos(readInt(name, QStringLiteral("DockPos"), tw->DockPos()));
        // FloatLeft and FloatTop default to 0 when they are absent.
        const int left = readInt(name, QStringLiteral("FloatLeft"), 0);
        const int top = readInt(name, QStringLiteral("FloatTop"), 0);
        tw->ReadExtraPositions(readInt, readString);
        tw->SetFloatingPosition(QPoint(left, top));
        if (dock) {
            // The spot is kept while docked, to float there later: one not
            // whole on a screen (a smaller monitor, a damaged file) comes
            // back now, as floating would bring it, so that it is not
            // written back as it came.
            const QRect spot(tw->FloatingPosition(), tw->size());
            tw->SetFloatingPosition(KeepOnScreenRect(spot, GetWorkAreaOfRect(spot), false).topLeft());
            tw->SetDockedTo(dock);
        } else {
            // Restoring does not consult DockMode: "+" floats even a bar that cannot float.
            tw->SetParentControl(form);
            // The read spot is set again after SetParentControl(form), so KeepOnScreen starts from
            // the values in the file whatever reparenting did to the position.
            tw->SetFloatingPosition(QPoint(left, top));
            // Whole on the screen, its buttons all within reach.
            tw->KeepOnScreen(false);
            // LastDock is read only for Rev 3 and only when UseLastDock is on. An unknown name
            // keeps the current LastDock, so a Rev 2 floating bar keeps Dock1 in the tests.
            if (rev == 3 && tw->UseLastDock()) {
                const QString last = readString(name, QStringLiteral("LastDock"), QString());
                if (TDock *ld = FindDockByName(form, last))
                    tw->SetLastDock(ld);
            }
        }
        tw->Relayout();
        // PositionsRestored receives the same readers after the window has been placed and laid
        // out.
        tw->PositionsRestored(readInt, readString);
    }
}

void LoadToolWindowPositionsFromIni(QWidget *form, const QString &fileName, const QString &prefix)
{
    // One file object serves every read. Each section is prefix + window name, so several sets of
    // positions can share one file.
    kv::TIniFile ini(fileName);
    LoadToolWindowPositions(
        form,
        [&](const QString &n, const QString &k, int def) { return ini.ReadInteger(prefix + n, k, def); },
        [&](const QString &n, const QString &k, const QString &def) { return ini.ReadString(prefix + n, k, def); });
}

void SaveToolWindowPositionsToIni(QWidget *form, const QString &fileName, const QString &prefix)
{
    kv::TIniFile ini(fileName);
    // Every tool bar's keys reach the file in one write.
    ini.Update([&] {
        SaveToolWindowPositions(
            form,
            [&](const QString &n, const QString &k, int v) { ini.WriteInteger(prefix + n, k, v); },
            [&](const QString &n, const QString &k, const QString &v) { ini.WriteString(prefix + n, k, v); });
    });
}

} // namespace kv::tb
