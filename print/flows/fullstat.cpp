/*
 * Shows the statistics of one cutting variant in a fixed-size dialog and prints them as a report
 * with one record for each counted map. SetVariant fills the labels from the document's totals and
 * keeps the document pointer and the edge banding without code 0; on show, the banding button is
 * enabled only when any banding is left. Printing loads Statistic.rpf and hands the report a user
 * dataset whose OnFirst, OnNext and OnCheckEOF walk m_tab over the tabs that CountsInStatistics
 * accepts. repStatisticGetValue answers the report's variables for the current tab. Button actions
 * run under RunGuarded, so an exception ends in an error box.
 */
#include "print/flows/fullstat.h"

#include "data/messages.h"
#include "platform/opening.h"
#include "platform/ui.h"
#include "print/flows/bordersinfo.h"
#include "report/building/report.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kv;

TfrmFullStat::TfrmFullStat(PrintContext ctx, QWidget *parent) : QDialog(parent), m_ctx(std::move(ctx))
{
    setObjectName(QStringLiteral("frmFullStat"));
    AttachUi(this, &m_ctx.ui);
    setWindowTitle(Msg<65094>());
    auto label = [this](const char *name, const QString &text, bool bold = false) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    lbMaterial = label("lbMaterial", Msg<65135>().trimmed(), true);
    lbMatName = label("lbMatName", QString(), true);
    lbMatName->setStyleSheet(QStringLiteral("color: navy"));
    Label1 = label("Label1", QStringLiteral("Статистика:"), true);
    lb1 = label("lb1", Msg<65088>().trimmed());
    lbLostScraps = label("lbLostScraps", QString());
    lb2 = label("lb2", Msg<65089>().trimmed());
    lbScraps = label("lbScraps", QString());
    lb3 = label("lb3", Msg<65119>().trimmed());
    lbTotalScraps = label("lbTotalScraps", QString());
    lb6 = label("lb6", Msg<65090>().trimmed());
    lbDetalsSquare = label("lbDetalsSquare", QString());
    lb4 = label("lb4", QStringLiteral("Общее кол-во резов:"));
    lbMillCount = label("lbMillCount", QString());
    lb5 = label("lb5", QStringLiteral("Общая длина резов:"));
    lbMillLength = label("lbMillLength", QString());

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    bbPrint = button("bbPrint", QStringLiteral("&Печать"));
    bbBorders = button("bbBorders", QStringLiteral("&Кромки"));
    bbOk = button("bbOk", QStringLiteral("&Закрыть"));
    bbOk->setDefault(true);
    connect(bbPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { bbPrintClick(); }, this); });
    connect(bbBorders, &QPushButton::clicked, this, [this] { RunGuarded([this] { bbBordersClick(); }, this); });
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);

    CreateExportFilters(this, ReportExports::Statistics);
    rpsrcStatistic = new TrpUserDataset(this);
    rpsrcStatistic->SetName(QStringLiteral("rpsrcStatistic"));
    // Record numbers count only the tabs that go into the report: with tab 0 skipped and tabs 1
    // and 2 counted, records 1 and 2 are tabs 1 and 2.
    rpsrcStatistic->OnFirst = [this](TrpDataset &) {
        m_record = 1;
        nextVisible(0);
    };
    rpsrcStatistic->OnNext = [this](TrpDataset &) {
        ++m_record;
        nextVisible(m_tab + 1);
    };
    // The pass ends once nextVisible has run past the last tab, or at once when there is no
    // document.
    rpsrcStatistic->OnCheckEOF = [this](TrpDataset &, bool &eof) {
        eof = !m_doc || m_tab >= int(m_doc->Tabs.size());
    };

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->addWidget(lbMaterial, 0, 0);
    grid->addWidget(lbMatName, 0, 1);
    grid->addWidget(Label1, 1, 0, 1, 2);
    const QList<QPair<QLabel *, QLabel *>> rows = {{lb1, lbLostScraps}, {lb2, lbScraps},     {lb3, lbTotalScraps},
                                                   {lb6, lbDetalsSquare}, {lb4, lbMillCount}, {lb5, lbMillLength}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(rows[i].first, i + 2, 0);
        grid->addWidget(rows[i].second, i + 2, 1);
    }
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bbPrint);
    buttons->addWidget(bbBorders);
    buttons->addStretch();
    buttons->addWidget(bbOk);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFixedSize(380, 260);
}

void TfrmFullStat::SetVariant(const MapDocument *doc, const QString &materialName, const BorderTotals &borders)
{
    m_doc = doc;
    // Code 0 is dropped here, so Borders(), the banding button and the print all see the filtered
    // list.
    m_borders = WithoutNoBorder(borders);
    lbMatName->setText(materialName);
    // Without a document the labels show the figures of a default MapTotals.
    const VariantFigures f = FiguresOf(doc ? doc->Totals() : MapTotals());
    lbLostScraps->setText(f.lost);
    lbScraps->setText(f.scrap);
    lbTotalScraps->setText(f.total);
    lbDetalsSquare->setText(f.detals);
    lbMillCount->setText(f.millCount);
    lbMillLength->setText(f.millLength);
}

void TfrmFullStat::showEvent(QShowEvent *e)
{
    if (kv::OpensWindow(*this, e)) FormShow();
    QDialog::showEvent(e);
}

void TfrmFullStat::FormShow() { bbBorders->setEnabled(!m_borders.isEmpty()); }

// Opens the banding window modally over this dialog, with the same context.
void TfrmFullStat::bbBordersClick() { ShowBordersInfo(m_ctx, WithoutNoBorder(m_borders), this); }

void TfrmFullStat::nextVisible(int from)
{
    // Without a document n is 0, so m_tab simply becomes from and nothing is scanned.
    const int n = m_doc ? int(m_doc->Tabs.size()) : 0;
    m_tab = from;
    while (m_tab < n && !CountsInStatistics(m_doc->Tabs[size_t(m_tab)])) ++m_tab;
}

bool TfrmFullStat::repStatisticGetValue(const QString &name, TrpValue &value)
{
    if (!m_doc) return false;
    // TOTALDATA needs only the document, so it is answered even when m_tab lies outside the tabs.
    if (name == QLatin1String("TOTALDATA")) {
        value = TrpValue(TotalDataText(*m_doc, m_borders, m_ctx.lookups));
        return true;
    }
    if (m_tab < 0 || m_tab >= int(m_doc->Tabs.size())) return false;
    if (name == QLatin1String("NUMBER")) {
        value = TrpValue(m_record);
        return true;
    }
    // DETALSQUARE is always answered with an empty text.
    if (name == QLatin1String("DETALSQUARE")) {
        value = TrpValue(QString());
        return true;
    }
    static const QStringList names = {QStringLiteral("SHEETINFO"),       QStringLiteral("LOSTSCRAP"),
                                      QStringLiteral("SCRAP"),           QStringLiteral("TOTALSCRAP"),
                                      QStringLiteral("MILLLINESCOUNT"),  QStringLiteral("MILLLINESLENGTH"),
                                      QStringLiteral("BORDERSLIST")};
    // The name's index picks the text at the same position in texts below, so both lists must keep
    // the same order; an unknown name goes back to the engine as false.
    const int which = int(names.indexOf(name));
    if (which < 0) return false;
    const SheetReportTexts t = SheetTexts(m_doc->Tabs[size_t(m_tab)], m_ctx.lookups);
    const QString texts[] = {t.sheetInfo, t.lostScrap, t.scrap, t.totalScrap, t.millLinesCount, t.millLinesLength,
                             t.bordersList};
    value = TrpValue(texts[which]);
    return true;
}

void TfrmFullStat::bbPrintClick()
{
    TrpReport report(this);
    report.Host().Owner = this;
    // Without the template nothing is previewed.
    if (!LoadReportTemplate(m_ctx.ui, report, m_ctx.paths, QStringLiteral("Statistic.rpf"), this)) return;
    report.Title = Msg<65094>();
    report.SetDataset(rpsrcStatistic);
    int margins[4];
    // Page margins come from the settings as four values for SetReportPage.
    PageMargins(m_ctx.settings, margins);
    SetReportPage(report, margins, true);
    report.OnGetValue = [this](const QString &name, TrpValue &value) { return repStatisticGetValue(name, value); };
    // Reset so that a value asked for before the dataset's OnFirst sees tab 0 and record 0.
    m_tab = 0;
    m_record = 0;
    PreviewReport(m_ctx.ui, report);
}

void ShowFullStatistics(PrintContext ctx, const MapDocument &doc, const BorderTotals &borders,
                        const QString &materialName, QWidget *parent)
{
    Ui &ui = ctx.ui;
    Owned<TfrmFullStat> w(new TfrmFullStat(std::move(ctx), parent));
    // The dialog keeps only a pointer to doc, which outlives it, because runModal returns and
    // Owned deletes the dialog within this call.
    w->SetVariant(&doc, materialName, borders);
    ui.runModal(*w);
}
