// The preview's file and printer roads: Open, Save (the prepared report or
// an export), Print and the page setup.
#include "report/windows/preview.h"

#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QHash>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStandardPaths>

#include "platform/text.h"
#include "platform/ui.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/output/exportfilter.h"
#include "report/output/printer.h"
#include "report/windows/enginectl.h"
#include "report/windows/exportdialogs.h"
#include "report/windows/printdialog.h"
#include "report/windows/progress.h"

namespace {

// The ".rpp" filter and the export filters in registration order, as the
// save dialog lists them ("description|mask" pairs joined by "|").
QString saveFilterText()
{
    QString f = LoadEngineString(55211) + QStringLiteral(" (*.rpp)|*.rpp");
    for (const TrpExportFilterInfo &i : rpExportFilters()) f += QLatin1Char('|') + i.Description + QLatin1Char('|') + i.Mask;
    return f;
}

// An open or save dialog of the preview: the name chosen, "" for Cancel;
// `index` (1-based) is the filter shown first and comes back as the chosen one.
// The name as it will be written (`written` from the name chosen and the
// filter), asked before it replaces a file.
QString runFileDialog(kv::Ui &ui, QWidget *parent, bool save, const QString &filter, int &index,
                      const QString &suggested = {}, std::function<QString(const QString &, int)> written = {})
{
    kv::FileChoice choice;
    choice.save = save;
    choice.filter = filter;
    choice.filterIndex = index;
    choice.fileName = suggested;
    choice.writtenName = std::move(written);
    const QString name = ui.chooseFile(choice, parent);
    if (!name.isEmpty()) index = choice.filterIndex;
    return name;
}

// `name` with its extension replaced by `ext` (".rpp").
QString withExtension(const QString &name, const QString &ext)
{
    const QFileInfo fi(name);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + ext;
}

// Whether what the pages were laid out on lies where the engine printer
// prints their paper: the area inside their margins (the printable area
// of the printer they were built for, for pages stretched to it).
bool pagesFitPrinter(const TrpEMFPages &pages)
{
    QHash<QString, bool> known;   // pages of one paper and metrics answer alike
    for (int i = 0; i < pages.Count(); ++i) {
        const TrpPreparedPage *p = pages.GetPage(i);
        const TrpPageMetrics &was = p->PageMetrics;
        const QString key =
            QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
                .arg(QString::number(p->PaperSize), QString::number(p->PaperWidth), QString::number(p->PaperHeight),
                     QString::number(p->Orientation), QString::number(p->UseMargins), QString::number(p->Margins[0]),
                     QString::number(p->Margins[1]), QString::number(p->Margins[2]), QString::number(p->Margins[3]),
                     QString::number(was.OffsetX), QString::number(was.OffsetY),
                     QString::number(was.PrintableWidth * 100000 + was.PrintableHeight));
        if (auto it = known.constFind(key); it != known.constEnd()) {
            if (!*it) return false;
            continue;
        }
        TrpPaperRequest paper{p->PaperSize, p->PaperWidth, p->PaperHeight, p->PaperBin == 65535 ? -1 : p->PaperBin,
                              p->Orientation};
        TrpPageMetrics now;
        rpApplyPaper(paper, now);
        QRect laid;
        if (p->UseMargins) {
            laid.setCoords(p->Margins[0] ? p->Margins[0] : was.OffsetX, p->Margins[1] ? p->Margins[1] : was.OffsetY,
                           (p->Margins[2] ? was.Width - p->Margins[2] : was.OffsetX + was.PrintableWidth) - 1,
                           (p->Margins[3] ? was.Height - p->Margins[3] : was.OffsetY + was.PrintableHeight) - 1);
        } else {
            laid = rpPrintableTarget(QRect(), was, p->Margins, 1, 1);
        }
        // A unit either way is rounding.
        const QRect can =
            QRect(now.OffsetX, now.OffsetY, now.PrintableWidth, now.PrintableHeight).adjusted(-1, -1, 1, 1);
        const bool fits = !laid.isValid() || can.contains(laid);
        known.insert(key, fits);
        if (!fits) return false;
    }
    return true;
}

// The report's title as a file name in the user's documents (else home).
QString suggestedPdf(const QString &title)
{
    QString name = title.isEmpty() ? LoadEngineString(55209) : title;
    for (QChar &c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32) c = QLatin1Char('_');
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

} // namespace

// ---------------------------------------------------------------- files

void TrpPreviewForm::LoadBtnClick()
{
    // Also without pages: a preview left with none still opens a good file.
    if (!m_report) return;
    int index = 1;
    const QString name = runFileDialog(ui(), this, false, LoadEngineString(55211) + QStringLiteral(" (*.rpp)|*.rpp"), index);
    if (name.isEmpty() || !m_report) return;
    // A refused file leaves the pages shown as they were.
    if (ui().guarded([&] { m_report->LoadPrepared(name); }, this)) resetView(true);
}

void TrpPreviewForm::SaveBtnClick()
{
    if (!m_report || PageCount() == 0) return;
    const QList<TrpExportFilterInfo> &filters = rpExportFilters();
    int index = 1;
    for (int i = 0; i < filters.size(); ++i)
        if (filters[i].Filter && filters[i].Filter->Default) {
            index = i + 2;
            break;
        }
    // Filter 1 saves the prepared report, any other exports with its extension.
    auto written = [&filters](const QString &chosen, int filter) {
        const bool prepared = filter <= 1 || filter - 2 >= filters.size();
        return withExtension(chosen, prepared ? QStringLiteral(".rpp") : filters[filter - 2].Mask.mid(1));
    };
    const QString name = runFileDialog(ui(), this, true, saveFilterText(), index, {}, written);
    if (name.isEmpty() || !m_report) return;
    if (index <= 1 || index - 2 >= filters.size()) {
        ui().guarded([&] { m_report->SavePrepared(name); }, this);
        return;
    }
    const TrpExportFilterInfo &f = filters[index - 2];
    if (!f.Filter->OptionsDialog) f.Filter->OptionsDialog = rpExportOptionsDialog;
    QWidget *shown = m_host ? m_host : this;
    ui().guarded([&] { rpExportWithProgress(*m_report, *f.Filter, name, shown); }, this);
    FormResize();
}

// ---------------------------------------------------------------- printing

void TrpPreviewForm::PrintBtnClick()
{
    if (!m_report || PageCount() == 0 || !PrintBtn->isEnabled()) return;
    TrpPrintOptions options;
    options.Copies = std::max(1, m_report->DefaultCopies);
    options.Collate = m_report->DefaultCollate;
    TrpPrinter &engine = rpPrinter();
    const int printerBefore = engine.PrinterIndex();
    if (m_settings.ShowPrintDialog) {
        // Made with this window: a window closed inside the dialog's loop takes it along.
        kv::Owned<TrpPrintForm> f(new TrpPrintForm(this));
        f->E1->setText(QString::number(options.Copies));
        f->CollateCB->setChecked(options.Collate);
        f->PageCount = PageCount();
        f->CurrentPage = m_curPage;
        if (ui().runModal(*f) != QDialog::Accepted || !f || !m_report) return;
        options = f->Options(m_curPage);
    }
    // A choice that names no page of the report is told before anything
    // else is asked or written.
    QList<int> chosen;
    if (!ui().guarded([&] { chosen = rpChosenPages(options, PageCount()); }, this)) return;
    if (chosen.isEmpty()) {
        ui().error(rpNoChosenPageText(options.Pages, PageCount()), this);
        return;
    }
    const bool changed = engine.PrinterIndex() != printerBefore;
    // Whatever printer the pages go to (the one chosen, or the one standing):
    // pages laid out on what it cannot print are laid out for it; pages read
    // from a file are printed only when the user says so.
    const bool fits = pagesFitPrinter(*Pages());
    if (!fits && m_report->PreparedFromFile) {
        const QString question = QStringLiteral("Страницы подготовлены для другого принтера: на принтере \"%1\" их "
                                                "край попадёт в поле, которое принтер не печатает.\rПечатать?")
                                     .arg(engine.PrinterName());
        if (ui().confirm(question, kv::MsgButtons::YesNo, this) != kv::ModalResult::Yes || !m_report) return;
    }
    if (((m_settings.RebuildPrinter && changed) || !fits) && !m_report->PreparedFromFile) {
        // The pages the user picked were the pages seen: kept to compare.
        const bool some = chosen.size() != PageCount();
        QList<QByteArray> seen;
        if (some)
            for (int i = 0; i < PageCount(); ++i) seen << Pages()->GetPage(i)->ObjectStream;
        // Pages built for one printer are built again for the other.
        if (!m_report->SetPrinterIndex(printerBefore, engine.PrinterIndex())) return;
        bool built = false;
        ui().guarded([&] { built = rpPrepareWithProgress(*m_report); }, this);
        resetView(true);
        if (!built || PageCount() == 0) return;
        bool same = seen.size() == PageCount();
        for (int i = 0; same && i < PageCount(); ++i) same = Pages()->GetPage(i)->ObjectStream == seen[i];
        if (some && !same) {
            // Page numbers of the old layout name other pages now.
            ui().inform(QStringLiteral("Страницы отчёта разложены заново для принтера \"%1\", теперь их %2: на "
                                       "выбранных страницах было бы другое.\rВыберите страницы и напечатайте ещё раз.")
                            .arg(engine.PrinterName(), QString::number(PageCount())),
                        this);
            return;
        }
    }
    QPrinter printer(QPrinter::HighResolution);
    // The virtual printer writes a PDF file that the user names.
    QString pdf;
    if (engine.IsVirtual()) {
        int index = 1;
        pdf = runFileDialog(ui(), this, true, kv::uiText("PDF file") + QStringLiteral(" (*.pdf)|*.pdf"), index,
                            suggestedPdf(m_report->Title), [](const QString &chosen, int) {
                                if (QFileInfo(chosen).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
                                    return chosen;
                                return chosen + QStringLiteral(".pdf");
                            });
        if (pdf.isEmpty() || !m_report) return;
    }
    rpTargetPrinter(printer, pdf);
    ui().guarded([&] { rpPrintWithProgress(*m_report, printer, options); }, this);
    FormResize();
}

void TrpPreviewForm::rebuildAndReset()
{
    if (m_report) rpPrepareWithProgress(*m_report);
    resetView(true);
}

void TrpPreviewForm::PageSetupBtnClick()
{
    TrpEMFPages *pages = Pages();
    if (!m_report || !pages || pages->Count() == 0) return;
    const TrpPreparedPage *first = pages->GetPage(0);
    QPrinter printer(QPrinter::HighResolution);
    rpTargetPrinter(printer);
    printer.setPageSize(rpQtPageSize(first->PaperSize, first->PaperWidth, first->PaperHeight, first->Orientation));
    printer.setPageOrientation(first->Orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Margins: page units to millimetres (x 5 / 18 tenths).
    printer.setPageMargins(QMarginsF(first->Margins[0] * 0.5 / 1.8, first->Margins[1] * 0.5 / 1.8,
                                     first->Margins[2] * 0.5 / 1.8, first->Margins[3] * 0.5 / 1.8),
                           QPageLayout::Millimeter);
    {
        kv::Owned<QPageSetupDialog> d(new QPageSetupDialog(&printer, this));
        d->setObjectName(QStringLiteral("PageSetupDialog"));
        if (ui().runModal(*d) != QDialog::Accepted || !d || !m_report) return;
    }
    const QMarginsF mm = printer.pageLayout().margins(QPageLayout::Millimeter);
    // The printer and paper chosen become the engine printer's, and the pages take
    // what the printer then answers.
    rpTakePrinterChoice(printer);
    TrpPrinter &engine = rpPrinter();
    auto toUnits = [](double m) { return rpRound(m * 100 * 18 / 500); };
    for (int i = 0; i < m_report->Pages().Count(); ++i) {
        TrpPage *page = m_report->Pages().GetPage(i);
        if (page->PageType != ptReport) continue;
        // The build moves the page's objects with the margins.
        page->SetMargins(toUnits(mm.left()), toUnits(mm.top()), toUnits(mm.right()), toUnits(mm.bottom()));
        page->SetPaper(engine.PaperSize, engine.PaperWidth, engine.PaperHeight, engine.Bin, engine.Orientation);
    }
    rebuildAndReset();
}
