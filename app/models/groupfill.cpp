/*
 * Builds part-base windows for the models room and fills them. A new group window is asked of the
 * main frame, and its document is found by comparing the open documents before and after. Parts
 * and model entries then go into that document's table. Opening a model as a group refuses a table
 * already held by a window, and it closes the new window again if the model fails to load. The
 * document pointer is stored on the window as the "kvDocument" property. Material names come
 * through the context only when its look-ups exist.
 */
#include "app/models/groupfill.h"

#include "app/common/appcontext.h"
#include "app/common/mainwindow.h"
#include "app/common/mdichild.h"
#include "data/messages.h"
#include "platform/ui.h"
#include "data/materials/materials.h"
#include "data/models/modelfiles.h"
#include "data/partbase/partbasedoc.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "platform/error.h"

#include <QSet>

namespace {

// The window the frame just made: its document is the one not open before.
kv::PartBaseDocument *newDocument(const QList<kv::PartBaseDocument *> &before)
{
    const QList<kv::PartBaseDocument *> now = kv::PartBaseDocument::OpenDocuments();
    // Searches from the newest end of the list, so if several documents appeared, the last one
    // listed is taken. Returns null when the frame added none.
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (!before.contains(*it)) return *it;
    return nullptr;
}
}   // namespace

// Begin and end pair up by scope. Copying is deleted, so one object can never end the cursor
// twice.
BusyCursor::BusyCursor() { kv::BeginBusyCursor(); }
BusyCursor::~BusyCursor() { kv::EndBusyCursor(); }

TMdiChild *NewGroupWindowWith(AppContext &ctx, const QList<kv::ImportedPart> &parts,
                              const QList<QPair<QString, QString>> &models, const QString &suggestedName,
                              const kv::PartsProgress &progress)
{
    IMainWindow *frame = ctx.mainWindow();
    if (!frame) return nullptr;
    // Snapshot taken before the window is made. newDocument compares against it to find the
    // window's own document.
    const QList<kv::PartBaseDocument *> before = kv::PartBaseDocument::OpenDocuments();
    TMdiChild *w = frame->NewGroupWindow();
    if (!w) return nullptr;
    kv::PartBaseDocument *doc = newDocument(before);
    // A missing document or one without a table is raised as an error, not returned as null.
    if (!doc || !doc->HasTable()) throw kv::Error(kv::Msg<65167>());
    w->setProperty("kvDocument", QVariant::fromValue<void *>(doc));
    for (const auto &m : models) doc->Models.append(kv::ModelEntry{m.first, m.second});
    if (!suggestedName.isEmpty()) {
        doc->SuggestedName = suggestedName;
        doc->CaptionName = suggestedName;
    }
    {
        BusyCursor busy;
        // What a file brought is kept as it is; the cutting points at a wrong row.
        kv::PositiveFieldsCheck::Suspend unchecked(doc->RowChecks());
        // The window hears of the rows once, when all are in: its totals are
        // summed once per import, not once per row.
        kv::DataSet::ControlsLock quiet(doc->table());
        // At the closing brace these guards are destroyed in reverse order. The whole-records
        // scope ends first, then the controls lock, then the row checks resume, and the busy
        // cursor ends last.
        kv::PartBaseDocument::WholeRecords whole(*doc);
        kv::AppendParts(doc->table(), parts, progress);
        // Puts the current row on the first record once all rows are in.
        doc->table().First();
        doc->Modified = true;
    }
    // An empty list appends no rows, so the window is refreshed here instead.
    if (parts.isEmpty()) w->RefreshGroup();
    w->setWindowTitle(doc->Caption());
    return w;
}

void OpenModelAsGroup(AppContext &ctx, const QString &modelName, const QString &tableStem)
{
    IMainWindow *frame = ctx.mainWindow();
    if (!frame) return;
    const QString table = kv::ModelTablePath(ctx.paths(), tableStem);
    // An empty path skips the duplicate check, so only a resolved table can be refused as already
    // open.
    if (!table.isEmpty() && kv::PartBaseDocument::FindGroupByTable(table))
        throw kv::Error(kv::FormatMsg<65180>({modelName}));
    const QList<kv::PartBaseDocument *> before = kv::PartBaseDocument::OpenDocuments();
    TMdiChild *w = frame->NewGroupWindow();
    if (!w) return;
    kv::PartBaseDocument *doc = newDocument(before);
    if (!doc) return;
    w->setProperty("kvDocument", QVariant::fromValue<void *>(doc));
    // If loading throws, the new window is marked as shutting down and closed before the exception
    // passes on, so no empty group window is left.
    try {
        doc->OpenModel(modelName, tableStem);
    } catch (...) {
        w->SetShuttingDown();
        w->CloseChild();
        throw;
    }
    w->RefreshGroup();
    w->setWindowTitle(doc->Caption());
}

bool IsGroupTableOpen(const QString &tablePath) { return kv::PartBaseDocument::FindGroupByTable(tablePath) != nullptr; }

QString MaterialNameOf(AppContext &ctx, int code)
{
    // Without the materials look-ups every code yields an empty name rather than an error.
    if (!ctx.hasMaterials()) return QString();
    return ctx.materials().GetMaterialName(code);
}
