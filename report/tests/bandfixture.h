#pragma once
// A report template built view by view for the tests of bands: bands, memos
// and lines placed on one page, data sets of names, and the template taken
// through the writer and the reader before it is built, as a template from a
// file would be.
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/testsupport/memdataset.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/views.h"
#include "report/tests/templatefixture.h"

namespace kvtest {

class Table : public kv::test::MemDataSet
{
public:
    Table(const QString &name, const QList<QVariantList> &rows, QObject *parent)
        : MemDataSet({kv::FieldDef{QStringLiteral("Name"), kv::FieldType::String, 30}}, rows, parent)
    {
        setObjectName(name);
    }
};

// A report on A4 (756 x 1069 page units, margins 20) whose template goes
// through the writer and the reader before it is built.
struct Template
{
    Template()
    {
        rpMeasuringCanvas().SetMeasurer(std::make_shared<TrpFixedPitchMeasurer>(6));
        window.setObjectName("FormLayout");
        report.Pages().Clear();
        page = report.Pages().Add();
        page->Name = "Page1";
        page->SetPaper(256, 2100, 2970, -1, 0);
        page->MarginLeft = page->MarginTop = page->MarginRight = page->MarginBottom = 20;
    }
    ~Template() { rpMeasuringCanvas().SetMeasurer(nullptr); }
    // Paper in tenths of a millimetre, the same margin on every side.
    static void paper(TrpPage *p, int width, int height, int margin)
    {
        p->SetPaper(256, width, height, -1, 0);
        p->MarginLeft = p->MarginTop = p->MarginRight = p->MarginBottom = margin;
    }
    TrpBandView *band(int kind, int top, int height, const QString &name, const QString &source = QString(),
                      quint16 extraFlags = 0)
    {
        auto v = std::make_unique<TrpBandView>();
        v->SetBandType(kind);
        v->Name = name;
        v->SetBounds(0, top, 700, height);
        v->DisplayFormatText = source;
        v->Flags |= extraFlags;
        return static_cast<TrpBandView *>(page->AddView(std::move(v)));
    }
    TrpMemoView *memo(const QString &name, int left, int top, int width, int height, const QString &text,
                      quint8 align = baNone)
    {
        auto v = std::make_unique<TrpMemoView>();
        v->Name = name;
        v->SetBounds(left, top, width, height);
        v->Memo = text.split(QLatin1Char('\n'));
        v->BandAlign = align;
        v->FrameTyp = rpftLeft | rpftTop | rpftRight | rpftBottom;
        return static_cast<TrpMemoView *>(page->AddView(std::move(v)));
    }
    TrpView *line(const QString &name, int left, int top, int width, int height, quint8 align)
    {
        auto v = std::make_unique<TrpLineView>();
        v->Name = name;
        v->SetBounds(left, top, width, height);
        v->Flags &= ~rpflStretched;
        v->BandAlign = align;
        return page->AddView(std::move(v));
    }
    TrpUserDataset *records(const QString &name)
    {
        auto *s = new TrpUserDataset(&window);
        s->SetName(name);
        return s;
    }
    TrpDBDataSet *table(const QString &name, const QStringList &names)
    {
        QList<QVariantList> rows;
        for (const QString &n : names) rows << QVariantList{n};
        auto *t = new Table(name + QStringLiteral("Table"), rows, &window);
        t->Open();   // as the application's tables are
        auto *s = new TrpDBDataSet(&window);
        s->SetName(name);
        s->SetDataSet(t);
        return s;
    }
    // Through the writer and back, then built.
    bool prepare()
    {
        if (!kvtest::load(report, kvtest::save(report))) return false;
        page = report.Pages().GetPage(0);
        return report.Prepare();
    }
    // Views of a prepared page by name, in the order they were written.
    std::vector<TrpView *> printed(int pageIndex, const QString &name)
    {
        std::vector<TrpView *> out;
        TrpPage *p = report.EMFPages().UnpackPage(pageIndex);
        for (const auto &v : p->Views())
            if (v->Name == name) out.push_back(v.get());
        return out;
    }
    QStringList texts(int pageIndex)
    {
        QStringList out;
        TrpPage *p = report.EMFPages().UnpackPage(pageIndex);
        for (const auto &v : p->Views()) out << v->Memo.join(QLatin1Char('|')).remove(QChar(1));
        return out;
    }

    QObject window;
    TrpReport report{&window};
    TrpPage *page = nullptr;
};

// Where a printed view stands, as a test names it in a fault.
inline QString whereOn(const TrpView &v, int pageIndex)
{
    return QStringLiteral("%1 on page %2 at %3,%4 %5x%6")
        .arg(v.Name)
        .arg(pageIndex + 1)
        .arg(v.Left)
        .arg(v.Top)
        .arg(v.Width)
        .arg(v.Height);
}

// Whether a printed view stands partly off its prepared page's paper.
inline bool offPaper(const TrpView &v, const TrpPreparedPage &page)
{
    return v.Left < 0 || v.Top < 0 || v.Left + v.Width > page.PageMetrics.Width
           || v.Top + v.Height > page.PageMetrics.Height;
}

} // namespace kvtest
