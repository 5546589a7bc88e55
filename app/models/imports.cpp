/*
 * Runs the part-base imports and the text export of the menus, plus the unattended AutoRun import.
 * Each import asks for a file, and usually a material. It turns the file into a list of
 * ImportedPart rows and hands them to NewGroupWindowWith through newWindow, which raises an error
 * when no window comes back. ImportAutoRunFiles scans the AutoRun folder. Each .dkm file goes
 * through ImportDesignerBase and is deleted only when that succeeds. Then the .kmx files are
 * applied as model lists through the models-base window and are deleted only when applied.
 * TfrmAutoRun is that run's progress dialog.
 */
#include "app/models/imports.h"

#include "app/common/appcontext.h"
#include "app/common/smalldialogs.h"
#include "app/materials/selectmaterial.h"
#include "app/models/groupfill.h"
#include "app/models/modelsbase.h"
#include "data/messages.h"
#include "data/models/catalogimport.h"
#include "data/imports/partlists.h"
#include "data/partbase/partbasedoc.h"
#include "data/materials/borders.h"
#include "data/paths.h"
#include "data/settings.h"
#include "platform/error.h"
#include "platform/ui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Turns the UTF-8 literals of captions and filters into QString.
QString u(const char *s) { return QString::fromUtf8(s); }

int defaultEdge(AppContext &ctx)
{
    // The edge default is the borders table's own default when that table is available, otherwise
    // the stored setting.
    return ctx.hasBorders() ? ctx.borders().DefBorder() : ctx.settings().Get(kv::key::DefBorder);
}

void newWindow(AppContext &ctx, const QList<kv::ImportedPart> &parts, const QString &suggested = QString(),
               const kv::PartsProgress &progress = {})
{
    // A null window (no main frame) becomes an error here. It uses the same message as a cancelled
    // material choice in the old-version import.
    if (!NewGroupWindowWith(ctx, parts, {}, suggested, progress)) throw kv::Error(kv::Msg<65155>());
}

} // namespace

TfrmAutoRun::TfrmAutoRun(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutoRun"));
    setWindowTitle(u("Импорт баз деталей"));
    auto *v = new QVBoxLayout(this);
    m_kind = new QLabel(this);
    m_kind->setObjectName(QStringLiteral("lblKind"));
    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("lblFile"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbProgress"));
    m_bar->setTextVisible(false);
    m_parts = new QProgressBar(this);
    m_parts->setObjectName(QStringLiteral("pbParts"));
    m_parts->setTextVisible(false);
    // The parts bar stays hidden until a file reports at least 2000 rows. ImportAutoRunFiles shows
    // it and hides it again for each file.
    m_parts->hide();
    v->addWidget(m_kind);
    v->addWidget(m_file);
    v->addWidget(m_bar);
    v->addWidget(m_parts);
    resize(360, 110);
}

// --- imports of the menus -------------------------------------------------------------

void ImportOldVersion(AppContext &ctx, QWidget *parent)
{
    kv::FileChoice c;
    c.filter = u("База деталей версии 1.x (*.de1)|*.de1|Все файлы|*.*");
    c.defaultExt = QStringLiteral("de1");
    c.folder = ctx.paths().DetalsFolder();
    const QString file = ctx.ui().chooseFile(c, parent);
    if (file.isEmpty()) return;
    int material = 0;
    // Cancelling the material aborts with an error here, unlike the text import, which just
    // returns.
    if (!ExecuteSelectMaterial(ctx, material, kv::Msg<65074>(), parent)) throw kv::Error(kv::Msg<65155>());
    kv::engine::TDetalsList list;
    // Only the first line of the file is read and parsed into the list.
    kv::ParseOldDetals(list, kv::ReadFirstLine(file));
    const kv::Settings &s = ctx.settings();
    QList<kv::ImportedPart> parts;
    for (int i = 0; i < list.Count(); ++i) {
        const kv::engine::TDetal &d = list[i];
        // Every row takes the four default edges from the settings and the one chosen material.
        parts << kv::ImportedPart{QString::fromStdString(d.Name), d.Length, d.Width, d.Count, d.RotateMode,
                                  s.GetDefaultLBorder(), s.GetDefaultRBorder(), s.GetDefaultTBorder(),
                                  s.GetDefaultBBorder(), material};
    }
    newWindow(ctx, parts);
}

void ImportVersion2(AppContext &ctx, QWidget *parent)
{
    kv::FileChoice c;
    c.title = kv::Msg<65127>();
    c.filter = u("База деталей версий 2.x (*.det)|*.det|Все файлы|*.*");
    c.defaultExt = QStringLiteral("det");
    c.folder = ctx.paths().DetalsFolder();
    const QString file = ctx.ui().chooseFile(c, parent);
    if (file.isEmpty()) return;
    const kv::DetHeader h = kv::ReadDetHeader(file);
    // The header's material code is the starting choice, and its name is the dialog's prompt.
    int material = h.Code;
    if (!ExecuteSelectMaterial(ctx, material, MaterialNameOf(ctx, h.Code), parent)) throw kv::Error(kv::Msg<65155>());
    // The table is read with the material finally chosen, which may differ from the header's code.
    newWindow(ctx, kv::ReadDetTable(h, material, defaultEdge(ctx)));
}

void ImportTextFile(AppContext &ctx, QWidget *parent)
{
    kv::FileChoice c;
    c.filter = u("Текстовые файлы (*.txt)|*.txt|Все файлы|*.*");
    c.defaultExt = QStringLiteral("txt");
    c.folder = ctx.paths().ExportFolder();
    const QString file = ctx.ui().chooseFile(c, parent);
    if (file.isEmpty()) return;
    int material = 0;
    if (!ExecuteSelectMaterial(ctx, material, kv::Msg<65074>(), parent)) return;
    QList<kv::ImportedPart> parts;
    QString failure;
    try {
        kv::ReadTextFile(file, material, {ctx.settings().GetDefaultRotate(), defaultEdge(ctx)}, parts);
    } catch (const kv::Error &e) {
        failure = e.message();   // the lines read so far are kept
    }
    // With nothing read (a file that is not text, or unreadable) no window opens.
    if (!failure.isEmpty() && parts.isEmpty()) {
        ctx.ui().error(failure, parent);
        return;
    }
    // With a partial read the window opens first with what was read, and the error is shown after
    // it.
    newWindow(ctx, parts);
    if (!failure.isEmpty()) ctx.ui().error(failure, parent);
}

void ImportDesignerBase(AppContext &ctx, const QString &file, QWidget *parent, const kv::PartsProgress &progress)
{
    QString path = file;
    // An empty file name means an interactive run. AutoRun passes a path and skips the dialog.
    if (path.isEmpty()) {
        kv::FileChoice c;
        c.title = u("Импорт из конструкторского модуля");
        c.filter = u("База деталей конструкт. модуля (*.dkm)|*.dkm|Все файлы|*.*");
        c.defaultExt = QStringLiteral("dkm");
        c.folder = ctx.paths().ConstructorFolder();
        path = ctx.ui().chooseFile(c, parent);
        if (path.isEmpty()) return;
    }
    const QList<kv::ImportedPart> parts = kv::ReadDesignerFile(path, ctx.settings().GetDefaultRotate());
    // The suggested save name comes from the source file. For example, "plan.v2.dkm" gives the
    // completeBaseName "plan.v2" and so "plan.v2.kdx".
    newWindow(ctx, parts, QFileInfo(path).completeBaseName() + QStringLiteral(".kdx"), progress);
}

void ExportGroupText(AppContext &ctx, kv::PartBaseDocument &group, QWidget *parent)
{
    kv::FileChoice c;
    c.save = true;
    c.filter = u("Текстовые файлы (*.txt)|*.txt|Все файлы|*.*");
    c.defaultExt = QStringLiteral("txt");
    c.folder = ctx.paths().ExportFolder();
    const QString file = ctx.ui().chooseFile(c, parent);
    if (file.isEmpty()) return;
    // A pending edit is posted first, so the row being typed is exported too.
    group.PostIfEditing();
    QList<kv::ImportedPart> parts;
    {
        BusyCursor busy;
        parts = kv::ReadParts(group.table());
        // Once the rows are read, the current row is set back to the first record.
        group.table().First();
    }
    // WriteTextFile returns the numbers of the rows it refused. They are joined into one message,
    // such as "3, 17".
    const QList<int> refused = kv::WriteTextFile(file, parts);
    if (!refused.isEmpty()) {
        QStringList rows;
        for (int n : refused) rows << QString::number(n);
        ctx.ui().error(kv::Msg<65058>()
                           + u("\rНе записаны строки с символами табуляции или перевода строки "
                               "в шифре детали: %1.")
                                 .arg(rows.join(QStringLiteral(", "))),
                       parent);
    }
}

void ImportModelsCatalogCommand(AppContext &ctx, QWidget *parent)
{
    // Two questions are asked, and a No to either leaves the catalog untouched.
    if (ctx.ui().confirm(kv::Msg<65147>(), kv::MsgButtons::YesNo, parent) != kv::ModalResult::Yes) return;
    if (ctx.ui().warn(kv::Msg<65148>(), kv::MsgButtons::YesNo, parent) != kv::ModalResult::Yes) return;
    // An open models-base window is closed before its base is replaced. It is marked as shutting
    // down first, as in the other close paths.
    if (TfrmModelsBase *w = FindModelsBaseWindow(ctx)) {
        w->SetShuttingDown();
        w->CloseChild();
    }
    TfrmWait wait(parent);
    wait.show();
    // Repainted by hand, so the wait dialog is drawn before the replacement runs on this thread.
    wait.repaint();
    kv::ReplaceModelsBaseFromCatalog(ctx.paths());
}

// --- AutoRun ---------------------------------------------------------------------------

bool ImportAutoRunFiles(AppContext &ctx, QWidget *parent)
{
    const QDir folder(ctx.paths().AutoRunFolder());
    // Hidden and system files are listed too. Matching on the extension below ignores case.
    const QStringList all = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QStringList dkm, kmx;
    for (const QString &name : all) {
        // .dkm names are kept bare and joined to the folder when used. .kmx names are stored as
        // full paths, because ApplyModelLists and the removal loop take them as they are.
        if (name.endsWith(QLatin1String(".dkm"), Qt::CaseInsensitive)) dkm << name;
        if (name.endsWith(QLatin1String(".kmx"), Qt::CaseInsensitive)) kmx << folder.filePath(name);
    }
    // False tells the caller nothing was found. True means something was attempted, whatever the
    // outcome.
    if (dkm.isEmpty() && kmx.isEmpty()) return false;
    TfrmAutoRun progress(parent);
    // The main bar counts .dkm files only. The model-list phase resets it and sets it to its
    // maximum at the end.
    progress.pbProgress()->setRange(0, dkm.size());
    progress.pbProgress()->setValue(0);
    progress.show();
    if (!dkm.isEmpty()) {
        progress.lblKind()->setText(kv::Msg<65082>());
        for (const QString &name : dkm) {
            progress.lblFile()->setText(kv::Msg<65084>() + name);
            // The bar is advanced before the import, so with 3 files it reads 1, 2 and 3 as each
            // one begins.
            progress.pbProgress()->setValue(progress.pbProgress()->value() + 1);
            progress.repaint();
            // A big file shows its parts going in; a file whose import
            // failed stays for the next start.
            auto parts = [&progress](int done, int total) {
                // Files under 2000 rows never show the parts bar.
                if (total < 2000) return;
                QProgressBar *bar = progress.pbParts();
                bar->setRange(0, total);
                bar->setValue(done);
                if (!bar->isVisible()) bar->show();
                bar->repaint();
            };
            // The file is removed only when guarded reports that the import completed.
            if (ctx.ui().guarded([&] { ImportDesignerBase(ctx, folder.filePath(name), parent, parts); }, parent))
                QFile::remove(folder.filePath(name));
            // Hidden after each file, so the next small file does not show the previous file's
            // bar.
            progress.pbParts()->hide();
        }
    }
    if (!kmx.isEmpty()) {
        progress.lblKind()->setText(kv::Msg<65083>());
        progress.lblFile()->clear();
        progress.pbProgress()->setValue(0);
        QStringList missing;
        QList<int> counts;
        // Set only after ApplyModelLists returns. An exception or an unloaded base leaves it
        // false, and the files are kept.
        bool applied = false;
        ctx.ui().guarded([&] {
            TfrmModelsBase *w = CreateModelsBaseWindow(ctx);
            // A base that cannot be read was refused with its reason as the
            // window opened; the files wait for the next start.
            if (!w->IsLoaded()) return;
            w->ApplyModelLists(kmx, missing, counts);
            applied = true;
        }, parent);
        if (applied)
            for (const QString &f : kmx) QFile::remove(f);
        progress.pbProgress()->setValue(progress.pbProgress()->maximum());
        // Models that the lists name but the base lacks are shown with their counts, together with
        // the AutoRun folder.
        if (!missing.isEmpty()) ShowNotPresentModels(ctx.ui(), missing, counts, ctx.paths().AutoRunFolder(), parent);
    }
    progress.hide();
    return true;
}
