/*
 * A modal tool dialog that lists edge-banding names and their lengths in a two-column read-only
 * grid. The grid is filled, when the window opens, from the list given to SetList, and its column
 * widths come from the settings' ini file. The widths are read on show and written back on every
 * close, since done runs for accept, reject and the close button alike. ShowBordersInfo builds the
 * dialog on the heap, fills it and runs it through Owned.
 */
#include "print/flows/bordersinfo.h"

#include "controls/stringgrid.h"
#include "data/settings.h"
#include "platform/bounds.h"
#include "platform/ini.h"
#include "platform/opening.h"
#include "platform/ui.h"

#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kv;

namespace {
const QString kSection = QStringLiteral("BorderInfo_Window");
}

TfrmBordersInfo::TfrmBordersInfo(PrintContext ctx, QWidget *parent) : QDialog(parent), m_ctx(std::move(ctx))
{
    setObjectName(QStringLiteral("frmBordersInfo"));
    // Controls beneath the dialog reach the context's service through UiOf instead of the real
    // one.
    AttachUi(this, &m_ctx.ui);
    setWindowTitle(QStringLiteral("Статиска кромок"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(300, 240);

    Grid = new TColumnsStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetColCount(2);
    Grid->SetRowCount(2);
    Grid->SetReadOnly(true);
    Grid->SetWordWrap(true);
    Grid->verticalHeader()->setDefaultSectionSize(18);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    const struct { const char *title; Qt::Alignment align; } cols[] = {{"Название", Qt::AlignLeft},
                                                                         {"Длина (м)", Qt::AlignRight}};
    for (int i = 0; i < 2; ++i) {
        TColumnHeader *h = Grid->GetColumnHeader(i);
        h->SetCaption(QString::fromUtf8(cols[i].title));
        h->SetDataType(TColumnHeader::dtString);
        h->SetAlignment(cols[i].align);
        h->SetTitleAlignment(Qt::AlignHCenter);
    }
    bbOk = new QPushButton(QStringLiteral("&Да"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbOk->setDefault(true);
    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(bbOk);
    layout->addLayout(row);
}

void TfrmBordersInfo::showEvent(QShowEvent *e)
{
    if (kv::OpensWindow(*this, e)) FormShow();
    QDialog::showEvent(e);
}

void TfrmBordersInfo::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TfrmBordersInfo::FormShow()
{
    const auto &lines = m_list.lines();
    // One header row plus a row for each line; an empty list still keeps one row, showing a blank
    // name and "0".
    Grid->SetRowCount(lines.isEmpty() ? 2 : int(lines.size()) + 1);
    Grid->SetCellText(0, 1, QString());
    Grid->SetCellText(1, 1, QStringLiteral("0"));
    for (int i = 0; i < lines.size(); ++i) {
        Grid->SetCellText(0, i + 1, m_ctx.lookups.BorderName(lines[i].first));
        // Lengths are divided by 1000 before formatting, so 2500 is shown as 2.5.
        Grid->SetCellText(1, i + 1, FormatLength(double(lines[i].second) / 1000.0));
    }
    const TIniFile &ini = m_ctx.settings.Ini();
    for (int c = 0; c < 2; ++c)
        Grid->SetColumnWidth(c, bounds::ColumnWidth(ini.ReadInteger(kSection, QStringLiteral("ColWidth%1").arg(c), 60), 60));
}

void TfrmBordersInfo::FormClose()
{
    TIniFile &ini = m_ctx.settings.Ini();
    // Both widths are written within a single Update call.
    ini.Update([&] {
        ini.WriteInteger(kSection, QStringLiteral("ColWidth0"), Grid->GetColumnWidth(0));
        ini.WriteInteger(kSection, QStringLiteral("ColWidth1"), Grid->GetColumnWidth(1));
    });
}

void ShowBordersInfo(PrintContext ctx, const BorderTotals &list, QWidget *parent)
{
    // The service is taken from ctx before ctx is moved into the dialog.
    Ui &ui = ctx.ui;
    Owned<TfrmBordersInfo> w(new TfrmBordersInfo(std::move(ctx), parent));
    // SetList must come before runModal, because FormShow reads the list when the dialog opens.
    w->SetList(list);
    ui.runModal(*w);
}
