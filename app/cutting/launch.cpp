/*
 * Starts a cutting job from a part-base window. The window's rows become plain part rows, the
 * materials are collected, the options dialog runs, then a TRaskroyJob runs and its remarks are
 * merged into the kept list. tbRaskroyClick packs the caption, file name and rows together with
 * callbacks that open a leftover window and move the cursor to a refused part. RaskroyGroup
 * refuses while another job is busy. The job counter lives as a dynamic property of the window and
 * is written back only while the window still exists.
 */
#include "app/cutting/launch.h"

#include "app/common/appcontext.h"
#include "app/cutting/jobresults.h"
#include "app/cutting/raskroyoptions.h"
#include "app/common/mainwindow.h"
#include "app/partbase/raskroygroup.h"
#include "data/materials/materials.h"
#include "data/messages.h"
#include "data/partbase/partbasedoc.h"
#include "data/rowchecks.h"
#include "platform/db/table.h"
#include "platform/ui.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

std::vector<kv::engine::TPartRow> PartRowsOf(kv::PartBaseDocument &doc)
{
    std::vector<kv::engine::TPartRow> rows;
    // A document without a table yields no rows.
    if (!doc.HasTable())
        return rows;
    // Posting first makes the scan read the values being edited, not the stored ones.
    doc.PostIfEditing();
    kv::Table &t = doc.table();
    // The record number is saved because the scan below moves the cursor to the end.
    const int current = t.RecNo();
    // A damaged number is held to 32 bits: the driver refuses what is too large.
    auto num = [&t](const char *name) {
        const double v = t.FieldByName(QString::fromLatin1(name))->AsFloat();
        // std::round rounds halves away from zero, so 2.5 becomes 3; 3e10 is held to 2147483647,
        // and NaN or infinity becomes 0.
        return std::isfinite(v) ? int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0)) : 0;
    };
    for (t.First(); !t.Eof(); t.Next()) {
        kv::engine::TPartRow r;
        // Row is the 0-based position in the result; showPart turns it back into record number Row
        // + 1.
        r.Row = int32_t(rows.size());
        r.Name = t.FieldByName(QStringLiteral("Name"))->AsString().toStdString();
        r.Length = num("Length");
        r.Width = num("Width");
        r.Many = num("Many");
        r.Rotate = num("Rotate");
        r.LBorder = num("LBorder");
        r.RBorder = num("RBorder");
        r.TBorder = num("TBorder");
        r.BBorder = num("BBorder");
        r.Material = num("Material");
        rows.push_back(std::move(r));
    }
    // A record number of 0 or less is not restored.
    if (current > 0)
        t.SetRecNo(current);
    return rows;
}

QStringList &MaterialRemarks(AppContext &ctx)
{
    // Without a frame the static list below lasts for the whole run of the program.
    if (IMainWindow *frame = ctx.mainWindow())
        return frame->MaterialRemarks();
    static QStringList remarks;
    return remarks;
}

namespace {
// The job's lines replace those of their codes; remarks of the materials
// of other jobs stay for the next time they are cut.
void MergeRemarks(QStringList &list, const QStringList &job)
{
    for (const QString &line : job) {
        // The prefix keeps the '=', so "12=oak" gives "12=" and does not match a line of code 1.
        const QString prefix = line.left(line.indexOf(QLatin1Char('=')) + 1);
        // Only the first line with that prefix is replaced.
        auto it = std::find_if(list.begin(), list.end(), [&](const QString &l) { return l.startsWith(prefix); });
        if (it != list.end())
            *it = line;
        else
            list << line;
    }
}
} // namespace

IJobResults *RaskroyGroup(AppContext &ctx, RaskroyGroupData data, int &jobCounter)
{
    // One job at a time: a second one could change the tables and flags of the first.
    if (TRaskroyJob::Busy())
        return nullptr;
    // names and codes are filled in step, one entry per distinct material in row order.
    QStringList names, codes;
    CollectMaterials(
        data.rows, [&ctx](int code) { return ctx.hasMaterials() ? ctx.materials().GetMaterialName(code) : QString(); },
        names, codes);
    if (codes.isEmpty()) {
        ctx.ui().error(kv::Msg<65162>(), data.window);
        return nullptr;
    }
    {
        // The QPointer turns null if the part-base window is destroyed while the modal dialog
        // runs.
        QPointer<QWidget> window(data.window);
        kv::Owned<TfrmRaskroyOptions> options(new TfrmRaskroyOptions(ctx, data.window));
        options->SetJob(codes, names, MaterialRemarks(ctx));
        // The part-base window may be gone once the dialog is answered.
        if (options->Execute() != QDialog::Accepted || !options || (data.window && !window))
            return nullptr;
    }
    // data is moved into the job and not used here afterwards.
    TRaskroyJob job(ctx, std::move(data));
    // The job is numbered counter + 1: with a counter of 2 the caption says 3, and the counter
    // becomes 3 only when a results window comes back.
    IJobResults *results = job.Run(jobCounter + 1);
    // Remarks are merged even when no results window is returned.
    MergeRemarks(MaterialRemarks(ctx), job.MaterialRemarks());
    if (results)
        ++jobCounter;
    return results;
}

namespace {
// The rows of the parts left over go into a part-base window; it owns this
// and frees it with itself.
class LeftoverRows : public QObject, public kv::engine::ILeftoverBase
{
public:
    // The window is the QObject parent, so this object is freed with the window.
    explicit LeftoverRows(TfrmRaskroyGroup *w) : QObject(w), m_w(w) {}
    void appendPart(const kv::engine::TPartRow &r) override
    {
        // The guarded pointer turns null once the window is destroyed, and rows are then dropped.
        if (!m_w || !m_w->Document().HasTable())
            return;
        kv::Table &t = m_w->Document().table();
        // Parts laid out in full come with a quantity 0.
        kv::PositiveFieldsCheck::Suspend unchecked(m_w->Document().RowChecks());
        t.Append();
        t.FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromStdString(r.Name));
        const std::pair<const char *, int> values[] = {{"LENGTH", r.Length},   {"WIDTH", r.Width},
                                                       {"MANY", r.Many},       {"ROTATE", r.Rotate},
                                                       {"LBORDER", r.LBorder}, {"RBORDER", r.RBorder},
                                                       {"TBORDER", r.TBorder}, {"BBORDER", r.BBorder},
                                                       {"MATERIAL", r.Material}};
        for (const auto &[name, v] : values)
            t.FieldByName(QString::fromLatin1(name))->SetAsInteger(v);
        t.Post();
    }
    void refreshTotals() override
    {
        if (m_w)
            m_w->UpdateTotals();
    }

private:
    QPointer<TfrmRaskroyGroup> m_w;
};
} // namespace

void tbRaskroyClick(TfrmRaskroyGroup &group)
{
    AppContext &ctx = group.Context();
    RaskroyGroupData d;
    d.window = &group;
    d.caption = group.windowTitle();
    d.fileName = QFileInfo(group.DocumentFileName()).fileName();
    d.rows = PartRowsOf(group.Document());
    // Returns null without a frame or when the new window is not a part-base window.
    d.createLeftover = [&ctx](const QString &caption) -> kv::engine::ILeftoverBase * {
        IMainWindow *frame = ctx.mainWindow();
        auto *w = frame ? qobject_cast<TfrmRaskroyGroup *>(frame->NewGroupWindow()) : nullptr;
        if (!w)
            return nullptr;
        w->setWindowTitle(caption);
        // The window becomes the parent of the new object and frees it.
        return new LeftoverRows(w);
    };
    // Both the callback and the counter write-back check this guard because the window may close
    // during the job.
    QPointer<TfrmRaskroyGroup> alive(&group);
    d.showPart = [alive](int row) {
        if (!alive || !alive->Document().HasTable())
            return;
        kv::Table &t = alive->Document().table();
        // The cursor moves only in Browse state, so an edit in progress is not disturbed; row 0 is
        // record 1.
        if (t.State() == kv::DataSetState::Browse && row >= 0 && row < t.RecordCount())
            t.SetRecNo(row + 1);
    };
    // A window with no such property starts at 0.
    int counter = group.property("kvRaskroyJobs").toInt();
    RaskroyGroup(ctx, std::move(d), counter);
    if (alive)
        alive->setProperty("kvRaskroyJobs", counter);
}
