/*
 * Builds and shows two stock reports: the list of standard sheets or off-cuts read through the
 * shared print query, and per-material area statistics held in an in-memory table. Each public
 * function fills a data source parented to a local holder object and passes it to showReport.
 * showReport loads the named template from the reports folder, applies the printer's orientation
 * and the page margins, answers the DATE variable with today's date and shows the report through
 * the UI. The report lives on showReport's stack and the sources die with the holder when the
 * calling function returns.
 */
#include "app/stock/stockprint.h"

#include "print/flows/printflow.h"
#include "app/common/appcontext.h"
#include "data/datamodule.h"
#include "data/materials/materials.h"
#include "data/partbase/partbaseprint.h"
#include "data/paths.h"
#include "data/settings.h"
#include "memdata/memdata.h"
#include "platform/error.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/output/printer.h"
#include "report/windows/preview.h"
#include "report/windows/reportui.h"
#include "resources/stock_reports.h"
#include "platform/clock.h"

#include <QDate>
#include <QObject>

#include <cmath>

using namespace kv;

namespace {

// Loads the template, sets the page and the variable DATE, and shows it.
void showReport(AppContext &ctx, QObject &holder, TrpDataset *source, const QString &templateName,
                const QString &title, QWidget *parent)
{
    // The printer as the user left it: a new report and its template set it
    // to their own paper.
    const bool landscape = rpPrinter().Orientation == 1;
    // The report is a local: it exists only while showReport runs, and is destroyed before the
    // holder that owns the data source.
    TrpReport report(&holder);
    report.Host().Owner = &holder;
    report.SetDataset(source);
    const QString file = Paths::FileIn(ctx.paths().ReportsFolder(), templateName);
    rpConnectUi(report, ctx.ui(), parent);
    // A missing template raises an Error naming the file, and a failed load returns without
    // showing anything. Only a loaded template goes on.
    switch (rpLoadTemplate(report, file)) {
    case TrpLoadResult::Missing: throw Error(QStringLiteral("Ошибка загрузки шаблона отчета \"%1\".").arg(file));
    case TrpLoadResult::Failed: return;
    case TrpLoadResult::Loaded: break;
    }
    report.Title = title;
    // Only the first page takes the orientation and margins; a template with no pages keeps its
    // own settings.
    if (report.Pages().Count() > 0) {
        TrpPage *page = report.Pages()[0];
        // The last argument 1 is the same value the printer's Orientation was tested against. A
        // landscape printer turns the first page while keeping its paper size and bin; a portrait
        // one leaves the template's orientation.
        if (landscape)
            page->SetPaper(page->PaperSize, page->PaperWidth, page->PaperHeight, page->PaperBin, 1);
        SetPageMargins(*page, ctx.settings());
    }
    // The date is formatted once and captured by value, so every DATE lookup in one report gives
    // the same text. The handler returns false for any other variable name.
    const QString today = formatDate(kv::Today());
    report.OnGetValue = [today](const QString &name, TrpValue &value) {
        if (!sameText(name, QStringLiteral("DATE"))) return false;
        value = TrpValue(today);
        return true;
    };
    // The lambda holds the local report by reference, so it is valid only while showReport is
    // running.
    ctx.ui().showReport(report, [&report] { return rpShowReport(report); });
}

} // namespace

void PrintStockList(AppContext &ctx, StockService &stock, bool scraps, QWidget *parent)
{
    // Posts the pending edit of the list being printed before the query reads the table.
    scraps ? stock.PostScraps() : stock.PostSheets();
    Query &q = *ctx.module().qryPrint;
    // Closes the shared print query on every way out, including an exception from the template
    // load or the report.
    struct CloseAfter
    {
        Query &q;
        ~CloseAfter() { q.Close(); }
    } closeAfter{q};
    // Closing first drops whatever query the shared object still held before the new SQL is set.
    q.Close();
    q.SetSQL(stock.PrintListSQL(scraps, ctx.materials().CheckedMaterialsTable()));
    q.Open();
    QObject holder;
    holder.setObjectName(QStringLiteral("frmWareHouse"));
    auto *source = new TrpDBDataSet(&holder);
    source->SetName(kStockSource);
    source->SetDataSet(&q);
    showReport(ctx, holder, source, scraps ? QStringLiteral("Scraps.rpf") : QStringLiteral("StdSheets.rpf"),
               scraps ? QStringLiteral("База остатков") : QStringLiteral("База стандартных листов"), parent);
}

void PrintWareHouseInfo(AppContext &ctx, StockService &stock, QWidget *parent)
{
    MaterialList materials;
    for (const MaterialItem &m : ctx.materials().MaterialItems(false)) materials << qMakePair(m.code, m.name);
    // Materials go in the order MaterialItems(false) gives them.
    const QList<StockStatRow> rows = stock.Statistics(materials);   // "Ошибка создания отчета." on failure

    QObject holder;
    holder.setObjectName(QStringLiteral("MainForm"));
    auto *md = new TMemData(&holder);
    md->setObjectName(QStringLiteral("mdWareHouseInfo"));
    md->AddField(QStringLiteral("Code"), FieldType::Integer);
    md->AddField(QStringLiteral("Material"), FieldType::String, 100);
    md->AddField(QStringLiteral("ShSquare"), FieldType::Float);
    md->AddField(QStringLiteral("ScSquare"), FieldType::Float);
    md->Open();
    // Areas are rounded to SqrDigitsValue decimals: with 2 digits the scale is 100, so 12.3456
    // becomes round(1234.56) / 100 = 12.35.
    const double scale = std::pow(10.0, SqrDigitsValue());
    auto rounded = [scale](double v) { return std::round(v * scale) / scale; };
    for (const StockStatRow &r : rows) {
        md->Append();
        md->FieldByName(QStringLiteral("Code"))->SetAsInteger(r.code);
        md->FieldByName(QStringLiteral("Material"))->SetAsString(r.material);
        md->FieldByName(QStringLiteral("ShSquare"))->SetAsFloat(rounded(r.shSquare));
        md->FieldByName(QStringLiteral("ScSquare"))->SetAsFloat(rounded(r.scSquare));
        md->Post();
    }
    // Rewinds to the first row so the report reads the table from its start.
    md->First();
    auto *source = new TrpDBDataSet(&holder);
    source->SetName(kWareHouseInfoSource);
    source->SetDataSet(md);
    showReport(ctx, holder, source, QStringLiteral("WareHouseInfo.rpf"), QStringLiteral("Статистика по складу"), parent);
}
