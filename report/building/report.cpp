/*
 * Builds a report's pages, prints and exports the prepared pages, and answers the names, functions
 * and values its scripts and expressions ask for. Prepare saves the template to a buffer and runs
 * one or two passes of BuildPages over per-page builds. It then reloads the template, so changes
 * made by scripts do not outlast the build. A report can also be built as a member of a driver
 * report, sharing the driver's prepared pages and carrying the page position from member to
 * member. Each entry point opens a ReportScope, and the first error message recorded wins, while
 * the stop flag ends building, printing or exporting at its next check.
 */
#include "report/building/report.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <optional>
#include <set>
#include <typeinfo>

#include "platform/filejournal.h"
#include "platform/savefile.h"
#include "platform/text.h"
#include "report/building/band.h"
#include "report/building/pagebuild.h"
#include "report/core/clock.h"
#include "report/core/display_format.h"
#include "report/core/utils.h"
#include "report/model/factory.h"
#include "report/model/memo.h"
#include "report/output/exportfilter.h"
#include "report/output/printer.h"

namespace {

// Puts the report in charge of the engine and the objects for a scope.
class ReportScope
{
public:
    // Saves the engine's report, the objects' report and the interpreter's cancel check before
    // replacing them. Nested scopes, such as Prepare and the saveTemplateForBuild it calls,
    // therefore unwind in reverse order back to what was there before.
    explicit ReportScope(TrpReport *report)
        : m_hooks(rpEngine().Report()), m_link(rpObjects().Report)
    {
        rpEngine().SetReport(report);
        rpObjects().Report = report;
        m_cancel = rpEngine().Interpreter().IsCancelled;
        // The lambda holds the raw report pointer, so the scope must end before the report does;
        // the destructor puts the saved check back.
        rpEngine().Interpreter().IsCancelled = [report] { return report->Stopped(); };
    }
    ~ReportScope()
    {
        rpEngine().SetReport(m_hooks);
        rpObjects().Report = m_link;
        rpEngine().Interpreter().IsCancelled = m_cancel;
    }
    ReportScope(const ReportScope &) = delete;
    ReportScope &operator=(const ReportScope &) = delete;

private:
    // What was in charge before the scope opened, put back by the destructor.
    TrpReportHooks *m_hooks;
    TrpReportLink *m_link;
    std::function<bool()> m_cancel;
};

// The name a failure gives an object (a view, a page).
QString nameOf(const TrpObject *object)
{
    // Only views and pages give a name; any other object, or a null pointer, gives an empty
    // string.
    if (auto *v = dynamic_cast<const TrpView *>(object)) return v->Name;
    if (auto *p = dynamic_cast<const TrpPage *>(object)) return p->Name;
    return QString();
}

} // namespace

TrpReport::TrpReport(QObject *owner) : QObject(owner)
{
    // The dictionary is bound at once, so lookups work before any build binds it again.
    m_host.Owner = owner;
    bindDictionary();
    FileName = LoadEngineString(55209);
}

TrpReport::~TrpReport()
{
    // Each page build was made with a pointer to this report, so the builds are dropped while the
    // report is still whole.
    for (int i = 0; i < m_pages.Count(); ++i) m_pages.GetPage(i)->Build.reset();
}

void TrpReport::BuildError(const QString &message)
{
    // Only the first message is kept. Every call sets the stop flag, so a later failure cannot
    // hide the one that started the trouble.
    if (m_errorText.isEmpty()) m_errorText = message;
    m_stopped = true;
}

void TrpReport::Fail(const kv::Error &e, const TrpObject *object, const QStringList &text)
{
    // An object failure brings its own object name and lines. Otherwise the given object's name
    // and the script text are used, and with no object only the message and file name remain.
    if (auto *own = dynamic_cast<const TrpObjectFailure *>(&e))
        BuildError(BuildCalculationError(own->message(), FileName, own->ObjectName, own->Text));
    else if (object)
        BuildError(BuildCalculationError(e.message(), FileName, nameOf(object), text));
    else
        BuildError(BuildCalculationError(e.message(), FileName));
}

void TrpReport::ShowError(const QString &text)
{
    // Kept in LastBuildError before the base class shows it, so callers can read the message after
    // Prepare returns false.
    LastBuildError = text;
    TrpReportBase::ShowError(text);
}

void TrpReport::Progress(int number)
{
    // A member report sends its progress to the driver, so the handler of the report being built
    // sees the numbers.
    if (m_driver) m_driver->Progress(number);
    else if (OnProgress) OnProgress(number);
}

void TrpReport::ProgressText(const QString &text)
{
    if (m_driver && m_driver != this) m_driver->ProgressText(text);
    else if (OnProgressText) OnProgressText(text);
    // Lets the event loop run after each text, so the interface can redraw and take a stop request
    // during a long build.
    QCoreApplication::processEvents();
}

void TrpReport::FireBeginPage(int pageNo)
{
    // The report's own handler runs first, then the driver's, so both a member and its driver see
    // each page.
    if (OnBeginPage) OnBeginPage(pageNo);
    if (m_driver && m_driver != this && m_driver->OnBeginPage) m_driver->OnBeginPage(pageNo);
}

void TrpReport::FireEndPage(int pageNo)
{
    if (OnEndPage) OnEndPage(pageNo);
    if (m_driver && m_driver != this && m_driver->OnEndPage) m_driver->OnEndPage(pageNo);
}

bool TrpReport::ContinuesOnLastPage(const TrpPage &page)
{
    // The flag is cleared on every call, so only the first call of a build can take the member
    // branch below.
    const bool first = m_firstPage;
    m_firstPage = false;
    TrpEMFPages &pages = EMFPages();
    // Nothing to go on from when the page doesn't ask for it or no page has been prepared yet.
    if (!page.PrintToPrevPage || pages.Count() == 0) return false;
    // After the first call, or when the report is not a member, the page's request alone decides.
    if (!first || !m_driver) return true;
    // The first page of a composite's member goes on on the previous
    // member's last page, and only on paper of the same size and orientation.
    if (!m_afterAnother) return false;
    const TrpPreparedPage *last = pages.GetPage(pages.Count() - 1);
    if (last->Orientation != page.Orientation || last->PaperSize != page.PaperSize) return false;
    // Example: the last page is portrait with paper size 9 and the new page is the same, so it
    // goes on. For paper size 256, the width and height must match as well.
    return page.PaperSize != 256 || (last->PaperWidth == page.PaperWidth && last->PaperHeight == page.PaperHeight);
}

// ---------------------------------------------------------------- preparing

bool TrpReport::saveTemplateForBuild(QIODevice &saved)
{
    // Sets up the build and writes the template into saved. When the template cannot be written it
    // shows the error and returns false, so Prepare stops before any handler or script runs.
    ReportScope scope(this);
    PreparedFromFile = false;
    ChangePrinter(PrinterName);
    // The Now hook, when set, fixes the build date instead of the clock; the value is in days.
    BuildDate = Now ? Now() : rpNowAsDays();
    bindDictionary();
    m_pages.ApplyAlignments(&rpMeasuringCanvas());
    // Clears old messages so that a previous build's text cannot win the first-message rule in
    // BuildError.
    m_errorText.clear();
    LastBuildError.clear();
    try {
        SaveToStream(saved);
    } catch (const kv::Error &e) {
        ShowError(e.message());
        return false;
    }
    return true;
}

void TrpReport::releasePageBuilds()
{
    for (int i = 0; i < m_pages.Count(); ++i) m_pages.GetPage(i)->Build.reset();
    // Watchers holds raw pointers to views of the pages; clearing the list keeps them from
    // outliving the objects that the template reload replaces.
    Watchers.clear();
}

void TrpReport::endBuildState()
{
    // Drops the current band and page pointers and the dictionary cache, which would otherwise
    // point at, or reflect, objects that are about to be reloaded.
    m_building = false;
    CurBand = nullptr;
    CurPage = nullptr;
    Collecting = false;
    releasePageBuilds();
    Dictionary().ClearCache();
}

void TrpReport::runCatching(const std::function<void()> &build)
{
    // An object failure keeps its object name and script lines in the message, while any other
    // kv::Error or std::exception gives its bare text. Only the first message is stored, and
    // exceptions of other types pass through.
    try {
        build();
    } catch (const TrpObjectFailure &e) {
        if (m_errorText.isEmpty()) m_errorText = BuildCalculationError(e.message(), FileName, e.ObjectName, e.Text);
    } catch (const kv::Error &e) {
        if (m_errorText.isEmpty()) m_errorText = e.message();
    } catch (const std::exception &e) {
        if (m_errorText.isEmpty()) m_errorText = QString::fromLocal8Bit(e.what());
    }
}

void TrpReport::restoreTemplateAfterBuild(QIODevice &saved)
{
    ReportScope scope(this);
    endBuildState();
    // scripts and events may have changed the objects: the template comes back
    const QString fileName = FileName;
    // Writing left the buffer at its end, so it must be rewound before reading.
    saved.seek(0);
    LoadFromStream(saved, true);
    FileName = fileName;
}

// Runs in order: save the template, OnBeginDoc, build, clear the build state, OnEndDoc, restore
// the template. Returns true only with no error, no stop and at least one page; an error or a stop
// also empties the prepared pages.
bool TrpReport::Prepare()
{
    ReportScope scope(this);
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    if (!saveTemplateForBuild(saved)) return false;
    if (OnBeginDoc) OnBeginDoc();
    // The build runs inside runCatching, so the cleanup and the template restore below happen even
    // after a failure.
    runCatching([this] { buildPages(); });
    endBuildState();
    if (OnEndDoc) OnEndDoc();
    restoreTemplateAfterBuild(saved);

    if (!m_errorText.isEmpty()) {
        ShowError(m_errorText);
        EMFPages().Clear();
        return false;
    }
    if (m_stopped) {
        EMFPages().Clear();
        return false;
    }
    return EMFPages().Count() > 0;
}

void TrpReport::buildAsMember(TrpReport &driver, bool afterAnother)
{
    ReportScope scope(this);
    // Binds the report to the driver and its prepared pages for this call only; the destructor
    // undoes the binding even when the build throws.
    struct Bind
    {
        TrpReport &r;
        Bind(TrpReport &report, TrpReport &d) : r(report)
        {
            r.m_driver = &d;
            r.m_sharedPages = &d.EMFPages();
        }
        ~Bind()
        {
            r.m_driver = nullptr;
            r.m_sharedPages = nullptr;
            r.m_building = false;
        }
        Bind(const Bind &) = delete;
        Bind &operator=(const Bind &) = delete;
    } bind(*this, driver);
    m_afterAnother = afterAnother;
    m_stopped = false;
    m_errorText.clear();
    m_building = true;
    // The member takes the driver's pass, page total and date, so TOTALPAGES and DATE read the
    // same in every member.
    m_finalPass = driver.m_finalPass;
    TotalPages = driver.TotalPages;
    BuildDate = driver.BuildDate;
    bindDictionary();
    runCatching([this] { BuildPages(); });
    CurBand = nullptr;
    CurPage = nullptr;
    Collecting = false;
    // the bands of a first pass serve the final one
    if (m_finalPass || !m_errorText.isEmpty() || m_stopped) releasePageBuilds();
}

void TrpReport::bindDictionary()
{
    TrpDataDictionary &d = Dictionary();
    // Returns null when the reference names no field, even if a current source exists.
    d.ResolveField = [this](const QString &reference, QString &field) -> TrpFieldSource * {
        TrpFieldSource *source = CurrentFieldSource();
        ResolveFieldReference(reference, &m_host, source, field);
        return field.isEmpty() ? nullptr : source;
    };
    // Looks up an engine variable and reports whether it was found; value is left alone when it is
    // not.
    d.GlobalValue = [](const QString &name, TrpValue &value) {
        const TrpValue *v = rpEngine().Variables().Find(name);
        if (!v) return false;
        value = *v;
        return true;
    };
    d.Evaluate = [](const QString &expression) { return rpEngine().Calculate(expression); };
    // Dropped so that no value cached before the binding is served afterwards.
    d.ClearCache();
}

void TrpReport::ShowPrepared()
{
    if (EMFPages().Count() > 0 && OnShowPrepared) OnShowPrepared(*this);
}

void TrpReport::checkSubreportPages()
{
    // A page printed inside another must not lead back to it, and must exist.
    const int count = m_pages.Count();
    // targets[i] lists the pages that page i's subreports print.
    std::vector<std::vector<int>> targets(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        for (const auto &v : m_pages.GetPage(i)->Views())
            if (auto *sub = dynamic_cast<TrpSubReportView *>(v.get())) {
                // The target must be an existing report page other than the page holding the view.
                // The message shows the page number counted from 1.
                if (sub->TargetPage < 0 || sub->TargetPage >= count || sub->TargetPage == i
                    || m_pages.GetPage(sub->TargetPage)->PageType != ptReport)
                    throw kv::Error(kv::uiText("The subreport \"%1\" names page %2, which cannot be printed in it")
                                        .arg(sub->Name, QString::number(sub->TargetPage + 1)));
                targets[size_t(i)].push_back(sub->TargetPage);
            }
    std::vector<int> state(static_cast<size_t>(count), 0);   // 0 new, 1 on the path, 2 done
    // Depth-first search; meeting a page still on the path means a cycle. Example: page 0 names 1
    // and page 1 names 0, so visiting 0 then 1 finds 0 on the path, and the error names page 0.
    std::function<void(int)> visit = [&](int p) {
        state[size_t(p)] = 1;
        for (int t : targets[size_t(p)]) {
            if (state[size_t(t)] == 1)
                throw kv::Error(
                    kv::uiText("The subreports of page \"%1\" lead back to it").arg(m_pages.GetPage(t)->Name));
            // Finished pages are skipped, so each page is searched once even when several
            // subreports name it.
            if (state[size_t(t)] == 0) visit(t);
        }
        state[size_t(p)] = 2;
    };
    for (int i = 0; i < count; ++i)
        if (state[size_t(i)] == 0) visit(i);
}

void TrpReport::buildPages()
{
    // Starts from no pages and page number 0; m_building stays set until endBuildState.
    m_stopped = false;
    EMFPages().Clear();
    PageNo = 0;
    m_building = true;
    try {
        // The first pass counts pages with TotalPages at 0, and its pages are then thrown away.
        // Example: the first pass yields 7 pages, so TOTALPAGES reads 7 throughout the final pass.
        if (DoublePassReport) {
            m_finalPass = false;
            TotalPages = 0;
            BuildPages();
            TotalPages = EMFPages().Count();
            EMFPages().Clear();
            m_finalPass = true;
            // A stop during the first pass skips the final one.
            if (!m_stopped) BuildPages();
        } else {
            m_finalPass = true;
            TotalPages = 0;
            BuildPages();
        }
    } catch (...) {
        // On any failure the page builds are dropped and the pass is marked final before the
        // exception goes on to runCatching.
        releasePageBuilds();
        m_finalPass = true;
        throw;
    }
    releasePageBuilds();
}

void TrpReport::BuildPages()
{
    // Throws before any page is set up when subreports are misplaced or form a cycle.
    checkSubreportPages();
    Dictionary().ClearCache();
    m_firstPage = true;
    // every page's, a subreport page's too, before any of them is set up
    Watchers.clear();
    for (int i = 0; i < m_pages.Count(); ++i)
        for (const auto &v : m_pages.GetPage(i)->Views())
            if (v->Flags & rpflNotify) Watchers.push_back(v.get());
    // A member picks up the driver's page count and its footer and position state, so its first
    // band lands where the previous member stopped.
    if (m_driver) {
        // a member goes on where the member before it ended
        PageNo = EMFPages().Count();
        FooterDonePage = m_driver->FooterDonePage;
        SavedY = m_driver->SavedY;
        SavedBottom = m_driver->SavedBottom;
        SavedFooterDone = m_driver->SavedFooterDone;
    } else {
        PageNo = 0;
        FooterDonePage = -1;
        SavedY = SavedBottom = 0;
        SavedFooterDone = false;
        // Only a report built on its own starts the progress count.
        Progress(1);
    }
    const int count = m_pages.Count();

    // dialog pages first
    for (int i = 0; i < count && !Stopped(); ++i) {
        TrpPage *p = m_pages.GetPage(i);
        if (p->PageType != ptDialog) continue;
        // Dialog pages produce no page; only their print script runs, and it may stop the report.
        if (!p->PrintScript.isEmpty()) RunScript(p->PrintScript, p);
    }
    if (Stopped()) return;

    // Pages named by a subreport view are left out of the main loop below.
    std::set<int> subreportPages;
    for (int i = 0; i < count; ++i)
        for (const auto &v : m_pages.GetPage(i)->Views())
            if (auto *sub = dynamic_cast<TrpSubReportView *>(v.get())) subreportPages.insert(sub->TargetPage);

    // the pages printed inside others start the final pass afresh too
    for (int i : subreportPages)
        if (TrpPageBuild *b = rpPageBuild(m_pages.GetPage(i)); b && b->Prepared) {
            CurPage = b;
            b->InitBuild();
        }
    std::vector<TrpPageBuild *> builds;
    for (int i = 0; i < count; ++i) {
        TrpPage *p = m_pages.GetPage(i);
        if (p->PageType != ptReport || subreportPages.count(i)) continue;
        // A page's build is made once and kept across passes until releasePageBuilds.
        if (!rpPageBuild(p)) p->Build = std::make_unique<TrpPageBuild>(p, this);
        TrpPageBuild *b = rpPageBuild(p);
        CurPage = b;
        b->InitBuild();
        builds.push_back(b);
    }
    // A multiple report prints the whole set of pages once per record. Example: 3 records and
    // pages A and B give A, B, A, B, A, B.
    const bool multiple = ReportType == rtMultiple && Dataset();
    if (multiple) {
        Dataset()->Init();
        Dataset()->First();
    }
    while (!Stopped()) {
        if (multiple && Dataset()->Eof()) break;
        for (TrpPageBuild *b : builds) {
            if (Stopped()) break;
            CurPage = b;
            if (b->Page->Visible) b->BuildPage();
            else if (!b->Page->PrintScript.isEmpty()) RunScript(b->Page->PrintScript, b->Page);
            Progress(EMFPages().Count());
        }
        if (!multiple) break;
        Dataset()->Next();
    }
    if (multiple) Dataset()->Exit();
    for (TrpPageBuild *b : builds) b->EndBuild();
    CurPage = nullptr;
    // Hands the position back so the next member goes on from here.
    if (m_driver) {
        m_driver->FooterDonePage = FooterDonePage;
        m_driver->SavedY = SavedY;
        m_driver->SavedBottom = SavedBottom;
        m_driver->SavedFooterDone = SavedFooterDone;
    }
}

// ---------------------------------------------------------------- printing

int TrpReport::PrintPrepared(QPrinter &printer, const QString &pageList, int copies, bool collate)
{
    // Packs the page list, copy count and collation into options and prints with them.
    TrpPrintOptions options;
    options.Pages = pageList;
    options.Copies = copies;
    options.Collate = collate;
    return PrintPrepared(printer, options);
}

// Copies each prepared page's paper, bin, metrics and margins into the list the printer walks. The
// callback draws page index onto the canvas and reports progress. Returns 0 without printing when
// no page is prepared, and otherwise returns rpPrintPages' result.
int TrpReport::PrintPrepared(QPrinter &printer, const TrpPrintOptions &chosen)
{
    TrpEMFPages &pages = EMFPages();
    if (pages.Count() == 0) return 0;
    ReportScope scope(this);
    QList<TrpPrintPage> list;
    for (int i = 0; i < pages.Count(); ++i) {
        const TrpPreparedPage *p = pages.GetPage(i);
        TrpPrintPage pp;
        pp.PaperSize = p->PaperSize;
        pp.PaperWidth = p->PaperWidth;
        pp.PaperHeight = p->PaperHeight;
        pp.Orientation = p->Orientation;
        pp.Bin = p->PaperBin;
        pp.Metrics = p->PageMetrics;
        pp.UseMargins = p->UseMargins;
        std::copy(std::begin(p->Margins), std::end(p->Margins), std::begin(pp.Margins));
        list.append(pp);
    }
    TrpPrintOptions options = chosen;
    // A copy count of 0 or less prints one copy.
    options.Copies = std::max(1, chosen.Copies);
    options.Title = Title;
    if (OnPrintReport) OnPrintReport();
    m_stopped = false;
    // Clearing the flag before printing lets Stop end this print job at its next check.
    options.Stopped = [this] { return m_stopped; };
    return rpPrintPages(printer, list, options, [this](int index, TrpCanvas &canvas, const TrpRect &rect) {
        PageNo = index;
        Progress(index + 1);
        EMFPages().DrawPage(index, &canvas, rect.toQRect());
    });
}

void TrpReport::ChangePrinter(const QString &printerName)
{
    // The name is kept even when the printer is not switched below.
    PrinterName = printerName;
    if (PrintToDefault || printerName.isEmpty()) return;
    TrpPrinter &printer = rpPrinter();
    // The name is matched case-insensitively; a printer that is printing is not switched, and an
    // unknown name leaves the current printer selected.
    if (printer.Printing) return;
    const QStringList &names = printer.Printers();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(printerName, Qt::CaseInsensitive) == 0) {
            if (i != printer.PrinterIndex()) printer.SetPrinterIndex(i);
            return;
        }
}

bool TrpReport::SetPrinterIndex(int oldIndex, int newIndex)
{
    TrpPrinter &printer = rpPrinter();
    // Valid only inside the printer list; otherwise the error is shown and the old index is put
    // back.
    const bool ok = newIndex >= 0 && newIndex < printer.Printers().size();
    if (ok) {
        printer.SetPrinterIndex(newIndex);
    } else {
        ShowError(LoadEngineString(55210));
        printer.SetPrinterIndex(oldIndex);
    }
    PrinterName = printer.PrinterName();
    // Each page's paper is applied again so that it fits whichever printer is now selected.
    for (int i = 0; i < m_pages.Count(); ++i) {
        TrpPage *p = m_pages.GetPage(i);
        p->SetPaper(p->PaperSize, p->PaperWidth, p->PaperHeight, p->PaperBin, p->Orientation);
    }
    // True only when the new index was valid and the printer actually holds it.
    return ok && printer.PrinterIndex() == newIndex;
}

// ---------------------------------------------------------------- export

bool TrpReport::ExportPrepared(TrpExportFilter &filter, const QString &fileName, QWidget *parent)
{
    bool goOn = true;
    if (filter.OnBeforeExport) filter.OnBeforeExport(fileName, goOn);
    if (!goOn) return false;
    // The options dialog must answer 1 for the export to go on; any other answer cancels it.
    if (filter.ShowDialog && filter.ShowOptionsDialog(parent) != 1) return false;
    // The old file stays until the last page is written: a failed export
    // leaves it as it was, and says why as every other write does. An export
    // that writes files beside its own keeps its text in hand and writes all
    // of them in one step at the end.
    const bool beside = filter.WritesBeside();
    std::optional<kv::SaveFileStream> file;
    QBuffer inHand;
    // Used only on the direct path, where file has been made.
    const auto failure = [&] { return kv::Error(kv::WriteErrorText(fileName, file->Reason())); };
    if (beside) {
        inHand.open(QIODevice::WriteOnly);
    } else {
        file.emplace(fileName);
        // A file that cannot be opened fails before any handler or page runs.
        if (!file->isOpen()) throw failure();
    }
    ReportScope scope(this);
    bindDictionary();
    filter.Stream = beside ? static_cast<QIODevice *>(&inHand) : &*file;
    filter.FileName = fileName;
    filter.SideFiles.clear();
    TotalPages = EMFPages().Count();
    // While set, ExportObject and ExportText send what ExportPage draws to this filter.
    m_exportFilter = &filter;
    m_stopped = false;
    // Detaches the filter on every way out, so no later drawing reaches a stream that is gone.
    const auto done = [&] {
        m_exportFilter = nullptr;
        filter.Stream = nullptr;
    };
    try {
        filter.BeginDocument();
        for (int i = 0; i < EMFPages().Count(); ++i) {
            PageNo = i;
            filter.BeginPage();
            EMFPages().ExportPage(i);
            filter.EndPage();
            Progress(i + 1);
            // Stopped: the file is not written, an old one stays as it was.
            if (m_stopped) {
                done();
                filter.SideFiles.clear();
                return false;
            }
        }
        filter.EndDocument();
    } catch (...) {
        done();
        filter.SideFiles.clear();
        // A filter tells a failed write only as a stream error.
        if (!beside && file->Failed()) throw failure();
        throw;
    }
    done();
    if (beside) {
        QList<kv::JournalFile> files = filter.SideFiles;
        filter.SideFiles.clear();
        files.append({fileName, inHand.data()});
        // The side files and the main file are saved together through a journal named after the
        // main file.
        kv::SaveFilesTogether(fileName + QStringLiteral(".sav~"), files, kv::JournalNames::Bare);
    } else if (!file->Commit()) {
        throw failure();
    }
    if (filter.OnAfterExport) filter.OnAfterExport();
    return true;
}

namespace {

TrpExportObject exportObjectOf(TrpView *view)
{
    TrpExportObject o;
    o.View = view;
    o.TypeCode = view->TypeCode;
    o.Left = view->Left;
    o.Top = view->Top;
    o.Width = view->Width;
    o.Height = view->Height;
    o.FrameTyp = view->FrameTyp;
    o.FillColor = view->FillColor;
    // A plain memo, the common case of every line exported, is told by its
    // exact type without the casts' search.
    const bool plainMemo = &typeid(*view) == &typeid(TrpMemoView);
    if (auto *m = plainMemo ? static_cast<TrpMemoView *>(view) : dynamic_cast<TrpMemoView *>(view)) {
        o.IsMemo = true;
        o.Font = m->Font;
        o.Alignment = m->Alignment;
    }
    // A plain memo skips the picture check, since its type is known exactly.
    if (auto *p = plainMemo ? nullptr : dynamic_cast<TrpPictureView *>(view)) {
        o.IsPicture = true;
        o.Picture = p->Picture.Image;
        o.PictureIsJpeg = p->Picture.Kind == rppkJPEG;
        // Only JPEG pictures carry their stored bytes along with the image.
        if (o.PictureIsJpeg) o.JpegData = p->Picture.Data;
    }
    return o;
}

} // namespace

void TrpReport::ExportObject(TrpView *view)
{
    // Outside an export, or with no view, nothing is sent.
    if (!m_exportFilter || !view) return;
    const TrpExportObject o = exportObjectOf(view);
    m_exportFilter->ExportObject(view->Left, view->Top, o);
}

void TrpReport::ExportText(const TrpRect &rect, int x, int y, TrpView *view, int frameTyp, const QString &text)
{
    if (!m_exportFilter || !view) return;
    m_exportFilter->ExportText(rect, x, y, exportObjectOf(view), frameTyp, text);
}

// ---------------------------------------------------------------- objects and scripts

QString TrpReport::ExpandBracket(const QString &expression, TrpView *view)
{
    int code = view ? view->DisplayFormat : 0;
    QString formatText = view ? view->DisplayFormatText : QString();
    QString expr = expression;
    // The text after " #" is an inline format for this one bracket. When it does not parse, the
    // view's format stays, but the suffix is still dropped from the expression.
    const qsizetype hash = expr.indexOf(QStringLiteral(" #"));
    if (hash >= 0) {
        int c = 0;
        QString t;
        if (rpParseInlineFormat(expr.mid(hash + 2), c, t)) {
            code = c;
            formatText = t;
        }
        expr = expr.left(hash);
    }
    TrpValue v = TrpValue::null();
    rpEngine().ResolveValue(expr.trimmed(), v);
    // With hide-zeros set on a memo, a numeric zero becomes an empty value and prints as nothing.
    if (view && view->TypeCode == rpgtMemo && (view->Flags & rpmfHideZeros) && v.isNumeric() && rpEqualsZero(v))
        v = TrpValue();
    // Kept so that the name VALUE reads the last value resolved.
    m_currentValue = v;
    // During the collecting pass the value is resolved but no text is made.
    if (Collecting) return QString();
    return rpFormatValue(v, code, formatText, rpEngine().FormatSettings());
}

QString TrpReport::ExpandBrackets(const QString &text, TrpView *view)
{
    // A text without brackets is its own expansion, shared.
    if (!text.contains(QLatin1Char('['))) return text;
    QString out;
    // i is a position counted from 1, so text[i - 1] is the character at i.
    int i = 1;
    const int n = int(text.size());
    while (i <= n) {
        if (text[i - 1] != QLatin1Char('[')) {
            // The plain run up to the next bracket in one piece.
            qsizetype next = text.indexOf(QLatin1Char('['), i - 1);
            if (next < 0) next = n;
            // Plain text is copied in runs up to the next bracket rather than character by
            // character.
            out += QStringView(text).mid(i - 1, next - (i - 1));
            i = int(next) + 1;
            continue;
        }
        int end = i;
        const QString inner = ScanBracketedPart(text, i, end);
        // An end past the text means the bracket never closed, so the rest is copied as it stands.
        if (end > n) {   // no closing bracket: the rest is text
            out += text.mid(i - 1);
            break;
        }
        // The printing view is set for the expansion and restored on every exit, so that CALCWIDTH
        // and Aggregate see this view, and an expansion made inside it returns to the outer one.
        TrpView *saved = m_printingView;
        m_printingView = view;
        try {
            out += ExpandBracket(inner, view);
        } catch (...) {
            m_printingView = saved;
            throw;
        }
        m_printingView = saved;
        i = end + 1;
    }
    return out;
}

bool TrpReport::BeforePrint(QStringList &lines, TrpView *view)
{
    // Returns whether a handler ran, not what it changed in lines.
    if (!OnBeforePrint) return false;
    OnBeforePrint(lines, view);
    return true;
}

void TrpReport::RunScript(const QStringList &script, TrpObject *owner)
{
    // Nothing runs for an empty script or once the report is stopped.
    if (script.isEmpty() || Stopped()) return;
    TrpCompiledScript compiled;
    QStringList errors;
    TInterpretator &interp = rpEngine().Interpreter();
    // a failing script is told with the object it belongs to and its lines
    if (!interp.Compile(script, compiled, errors)) {
        // Only the first compile error is reported. Through Fail, any error stops the build.
        Fail(kv::Error(errors.value(0)), owner, script);
        return;
    }
    try {
        interp.Run(compiled);
    } catch (const kv::Error &e) {
        Fail(e, owner, script);
    }
}

TrpValue TrpReport::Calculate(const QString &expression) { return rpEngine().Calculate(expression); }

// ---------------------------------------------------------------- names

TrpFieldSource *TrpReport::CurrentFieldSource() const
{
    // The report's data set serves dialog pages and times with no current page or band.
    TrpFieldSource *source = Dataset();
    if (!CurPage || !CurBand || CurPage->Page->PageType == ptDialog) return source;
    int level;
    // The band kind picks the data slot whose source answers. Example: a detail footer reads
    // fields of the detail data band's source; kinds not listed fall back to the report's data
    // set.
    switch (CurBand->Kind) {
    case btReportTitle: case btReportSummary: case btPageHeader: case btPageFooter:
    case btMasterHeader: case btMasterData: case btMasterFooter: case btGroupHeader: case btGroupFooter:
        level = btMasterData;
        break;
    case btDetailData: case btDetailFooter: level = btDetailData; break;
    case btSubDetailData: case btSubDetailFooter: level = btSubDetailData; break;
    case btCrossData: case btCrossFooter: level = btCrossData; break;
    default: return source;
    }
    // only a data set with fields answers bare field names
    TrpBand *data = CurPage->Slot(level);
    // An empty slot, or a source that is not a TrpDBDataSet, gives null.
    return data ? dynamic_cast<TrpDBDataSet *>(data->DataSource) : nullptr;
}

void TrpReport::ResolveValue(const QString &name, TrpValue &value) { rpEngine().ResolveValue(name, value); }

void TrpReport::CallFunction(const QString &name, const QString &p1, const QString &p2, const QString &p3, TrpValue &value)
{
    rpEngine().CallFunction(name, p1, p2, p3, value);
}

bool TrpReport::GetReportValue(const QString &name, TrpValue &value)
{
    // The handler works on a copy; value changes only when the handler answers true.
    if (OnGetValue) {
        TrpValue v = value;
        if (OnGetValue(name, v)) {
            value = v;
            return true;
        }
    }
    // Dictionary variables come before the built-in names below, so a variable can take over one
    // of them.
    if (Dictionary().HasVariable(name)) {
        value = Dictionary().VariableValue(name);
        return true;
    }
    if (name == QLatin1String("VALUE")) {
        value = m_currentValue;
        return true;
    }
    // Line numbers come from the band that does the counting for the current band; with no band
    // they read 0.
    const TrpBand *lineBand = CurBand ? CurBand->CountingBand() : nullptr;
    if (name == QLatin1String("PAGE#")) value = TrpValue(PageNo + 1);
    else if (name == QLatin1String("DATE")) value = TrpValue::dateTime(std::floor(BuildDate));
    else if (name == QLatin1String("TIME")) value = TrpValue::dateTime(BuildDate - std::floor(BuildDate));
    else if (name == QLatin1String("LINE#")) value = TrpValue(lineBand ? lineBand->LineNo : 0);
    else if (name == QLatin1String("LINETHROUGH#")) value = TrpValue(lineBand ? lineBand->LineThroughNo : 0);
    else if (name == QLatin1String("COLUMN#")) value = TrpValue(CurPage ? CurPage->CrossColumn : 1);
    else if (name == QLatin1String("CURRENT#")) value = TrpValue(CurPage ? CurPage->CurrentNo : 1);
    else if (name == QLatin1String("TOTALPAGES")) value = TrpValue(TotalPages);
    else if (name == QLatin1String("REPORTCOMMENT")) value = TrpValue(Info.Comment);
    else if (name == QLatin1String("REPORTNAME")) value = TrpValue(Info.Name);
    else if (name == QLatin1String("REPORTAUTOR")) value = TrpValue(Info.Author);
    else if (name == QLatin1String("VMAJOR")) value = TrpValue(Info.VMajor);
    else if (name == QLatin1String("VMINOR")) value = TrpValue(Info.VMinor);
    else if (name == QLatin1String("VRELEASE")) value = TrpValue(Info.VRelease);
    else if (name == QLatin1String("VBUILD")) value = TrpValue(Info.VBuild);
    else if (name == QLatin1String("REPORTDATE")) value = TrpValue::dateTime(Info.CreationDate);
    else if (name == QLatin1String("REPORTLASTCHANGE")) value = TrpValue::dateTime(Info.LastChange);
    else if (name == QLatin1String("CALCWIDTH")) {
        // Uses the view being printed, or else the current view. A memo gives the auto width of
        // its expanded text, any other view its Width, and no view 0.
        TrpView *v = m_printingView ? m_printingView : rpObjects().CurView;
        if (auto *m = dynamic_cast<TrpMemoView *>(v)) value = TrpValue(m->CalcAutoWidth(m->ExpandedMemo));
        else value = TrpValue(v ? v->Width : 0);
    } else return false;
    return true;
}

bool TrpReport::GetSystemValue(const QString &name, TrpValue &value)
{
    // Page geometry names answer only while a page is being built.
    if (CurPage) {
        if (name == QLatin1String("CURY")) { value = TrpValue(CurPage->PrintY); return true; }
        // Example: a print bottom of 1000 with PrintY at 640 leaves 360.
        if (name == QLatin1String("FREESPACE")) { value = TrpValue(CurPage->PrintBottom - CurPage->PrintY); return true; }
        if (name == QLatin1String("PAGEHEIGHT")) { value = TrpValue(CurPage->PrintBottom); return true; }
        if (name == QLatin1String("PAGEWIDTH")) { value = TrpValue(CurPage->RightEdge()); return true; }
    }
    if (name == QLatin1String("FINALPASS")) { value = TrpValue(m_finalPass); return true; }

    // a data field: "source.field" or a field of the current record
    {
        TrpFieldSource *source = CurrentFieldSource();
        QString field;
        ResolveFieldReference(name, &m_host, source, field);
        // A field counts only when both a source and a field name were resolved.
        if (source && !field.isEmpty()) {
            value = source->fieldValue(field);
            return true;
        }
    }
    TrpObject *object = nullptr;
    QString property;
    // Dotted names are read as object and property; an unknown object leaves the name unanswered.
    if (name.contains(QLatin1Char('.')) && ResolveObjectProperty(name, object, property) && object) {
        value = object->GetProperty(property);
        return true;
    }
    return false;
}

bool TrpReport::SetReportValue(const QString &name, const TrpValue &value)
{
    const QString n = kv::upperCase(name);
    // The report's own dictionary first: an application variable made here
    // would override the dictionary of every later report.
    TrpDataDictionary &dictionary = Dictionary();
    // The lookup uses the name as given, while the checks below use its upper-case form. A name
    // starting with a space is never set here.
    if (const int idx = dictionary.VariableList.IndexOf(name); idx >= 0 && !name.startsWith(QLatin1Char(' '))) {
        dictionary.VariableList.SetValueAt(idx, value);
        dictionary.ClearCache();
        return true;
    }
    // Accepted and ignored.
    if (n == QLatin1String("MODALRESULT")) return true;
    if (n == QLatin1String("CURY") && CurPage) {
        // The new position is truncated to a 32-bit integer.
        CurPage->PrintY = rpCoord(value.toInt32());
        // A new page or column asked for in this band keeps the position set.
        if (CurBand && (CurBand->NewPageRequests || CurBand->NewColumnRequests)) CurBand->KeepPosition = true;
        return true;
    }
    TrpObject *object = nullptr;
    QString property;
    if (name.contains(QLatin1Char('.')) && ResolveObjectProperty(name, object, property) && object) {
        object->SetProperty(property, value);
        return true;
    }
    // PROGRESS shows the value as progress text rather than storing it.
    if (n == QLatin1String("PROGRESS")) {
        ProgressText(value.toText());
        return true;
    }
    return false;
}

bool TrpReport::CallReportFunction(const QString &name, const QString &p1, const QString &p2, const QString &p3,
                                   TrpValue &value)
{
    if (name == QLatin1String("STOPREPORT")) {
        // Sets the stop flag; the build ends at its next check.
        Stop();
        return true;
    }
    if (name == QLatin1String("NEWPAGE") || name == QLatin1String("NEWCOLUMN")) {
        // Only the requests are counted here; with no current band the call is accepted and does
        // nothing.
        if (CurBand) {
            if (name == QLatin1String("NEWPAGE")) ++CurBand->NewPageRequests;
            else ++CurBand->NewColumnRequests;
        }
        return true;
    }
    if (name == QLatin1String("SHOWBAND")) {
        if (CurPage) CurPage->PrintBandByName(p1);
        return true;
    }
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        // "Name.Method" calls the method on the named view, with the method name in upper case. A
        // name with no known view falls through to the user handler.
        if (TrpView *v = FindObject(name.left(dot))) {
            value = v->CallMethod(kv::upperCase(name.mid(dot + 1)), TrpValue(p1), TrpValue(p2), TrpValue(p3));
            return true;
        }
    }
    if (OnUserFunction) {
        // The handler gets a copy, so value is changed only on success.
        TrpValue v = value;
        if (OnUserFunction(name, p1, p2, p3, v)) {
            value = v;
            return true;
        }
    }
    return false;
}

bool TrpReport::SetIndexProperty(const QString &objectProperty, const TrpValue &index, const TrpValue &value)
{
    const qsizetype dot = objectProperty.indexOf(QLatin1Char('.'));
    // A missing dot or a dot at the start means no object name, so the call is declined.
    if (dot <= 0) return false;
    TrpView *v = FindObject(objectProperty.left(dot));
    if (!v) return false;
    // The property name is passed upper-cased as the first argument of the view's SETINDEXPROPERTY
    // method.
    v->CallMethod(QStringLiteral("SETINDEXPROPERTY"), TrpValue(kv::upperCase(objectProperty.mid(dot + 1))), index, value);
    return true;
}

bool TrpReport::GetIndexProperty(const QString &objectProperty, const TrpValue &index, TrpValue &value)
{
    const qsizetype dot = objectProperty.indexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    TrpView *v = FindObject(objectProperty.left(dot));
    if (!v) return false;
    value = v->CallMethod(QStringLiteral("GETINDEXPROPERTY"), TrpValue(kv::upperCase(objectProperty.mid(dot + 1))), index,
                          TrpValue());
    return true;
}

bool TrpReport::Aggregate(TrpAggregateKind kind, const QString &expression, const QString &band,
                          const QString &flags, TrpValue &value)
{
    // Only the flag text "1" counts invisible bands.
    const bool countInvisible = flags.trimmed() == QLatin1String("1");
    // In the collecting pass the aggregate is registered on the named data band, or on the band
    // being collected, and reads 0 meanwhile.
    if (Collecting) {
        TrpBand *data = CurPage ? CurPage->FindDataBand(UnquoteName(band)) : nullptr;
        if (!data) data = CollectDataBand;
        if (data && CollectShowBand)
            data->AddAggregate(CollectShowBand, kind, expression.trimmed(), countInvisible,
                               CollectPerColumn ? TrpAggregate::kPerColumn : 0);
        value = TrpValue(0);
        return true;
    }
    // Outside the collecting and the printing pass the result stays empty.
    value = TrpValue();
    // With no page or band the empty value stands.
    if (!CurPage || !CurBand) return true;
    // a column's cross cell in a row that totals: the figure of its column
    int column = 0;
    // A column number is used only when the printing view belongs to a cross data band other than
    // the current band.
    if (const TrpView *v = m_printingView; v && v->OwnerBand && v->OwnerBand != CurBand
        && v->OwnerBand->Kind == btCrossData)
        column = CurPage->CrossColumn;
    TrpBand *data = CurPage->FindDataBand(UnquoteName(band));
    if (!data) data = CurPage->AggregateOwner(CurBand);
    const QString expr = expression.trimmed();
    TrpAggregate *entry = data ? data->FindAggregate(CurBand, kind, expr, countInvisible, column) : nullptr;
    // When the chosen band has no matching entry, every band of the page is searched.
    if (!entry)
        for (const auto &b : CurPage->Bands())
            if ((entry = b->FindAggregate(CurBand, kind, expr, countInvisible, column))) break;
    // a column no record reached: nothing counted there
    if (!entry && column > 0)
        for (const auto &b : CurPage->Bands())
            if (TrpAggregate *t = b->FindAggregate(CurBand, kind, expr, countInvisible, TrpAggregate::kPerColumn)) {
                TrpAggregate none = *t;
                none.Reset();
                value = TrpBand::AggregateValue(none);
                return true;
            }
    if (entry) value = TrpBand::AggregateValue(*entry);
    return true;
}

bool TrpReport::FieldIsNull(const QString &reference)
{
    // The current source serves as the default only when UseDefaultDataSetName is set; otherwise
    // the reference must name its source.
    return ::FieldIsNull(reference, UseDefaultDataSetName ? CurrentFieldSource() : nullptr, &m_host);
}
