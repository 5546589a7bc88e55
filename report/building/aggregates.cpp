// The aggregates a data band keeps for the bands that show them: one figure
// each, or one per column of a cross-tab row for the cells of total rows.
#include "report/building/band.h"

#include "platform/error.h"
#include "report/building/pagebuild.h"
#include "report/building/report.h"
#include "report/script/scriptengine.h"

TrpAggregate *TrpBand::FindAggregate(const TrpBand *showBand, TrpAggregateKind kind, const QString &expression,
                                     bool countInvisible, int column)
{
    for (TrpAggregate &a : Aggregates)
        if (a.ShowBand == showBand && a.Kind == kind && a.Expression == expression
            && a.CountInvisible == countInvisible && a.Column == column)
            return &a;
    return nullptr;
}

TrpAggregate &TrpBand::AddAggregate(const TrpBand *showBand, TrpAggregateKind kind, const QString &expression,
                                    bool countInvisible, int column)
{
    if (TrpAggregate *a = FindAggregate(showBand, kind, expression, countInvisible, column)) return *a;
    TrpAggregate a;
    a.Holder = Page->Report->CollectHolder;
    a.HolderText = Page->Report->CollectHolderText;
    a.ShowBand = showBand;
    a.Kind = kind;
    a.Expression = expression;
    a.CountInvisible = countInvisible;
    a.Column = column;
    a.Reset();
    Aggregates.push_back(a);
    return Aggregates.back();
}

void TrpAggregate::Fail(TrpReport &report, const kv::Error &e) const
{
    // told with the text that holds the call, not the band's last view
    report.Fail(e, Holder, HolderText);
}

void TrpBand::FailCondition(const kv::Error &e)
{
    // told with the group header and its condition, not the view printed last
    Page->Report->Fail(e, View, {View ? View->DataSource() : QString()});
}

TrpValue TrpBand::AggregateValue(const TrpAggregate &a)
{
    if (a.Kind == TrpAggregateKind::Avg) return a.Count == 0 ? TrpValue(0) : TrpValue(a.Value.toFloat() / a.Count);
    return a.Value;
}

void TrpBand::InitAggregates()
{
    if (Kind == btGroupHeader) {
        for (TrpBand *g = this; g; g = g->NextOfKind) {
            if (g->Condition.isEmpty()) continue;
            try {
                g->LastConditionValue = rpEngine().Parser().EvaluatePostfix(g->Condition);
                g->HasLastCondition = true;
            } catch (const kv::Error &e) {
                g->FailCondition(e);
                return;
            }
        }
        return;
    }
    for (const auto &b : Page->Bands())
        for (TrpAggregate &a : b->Aggregates)
            if (a.ShowBand == this) a.Reset();
}

namespace {

// Adds the record's value to an entry; false when it cannot be computed
// (told, the build stops).
bool addRecord(TrpReport &report, TrpAggregate &a, QString &lastExpr, TrpValue &lastValue, bool &haveLast)
{
    TrpValue v(0);
    if (a.Kind != TrpAggregateKind::Count) {
        if (haveLast && a.Expression == lastExpr) {
            v = lastValue;
        } else {
            try {
                v = rpEngine().Calculate(a.Expression);
            } catch (const kv::Error &e) {
                a.Fail(report, e);
                return false;
            }
            lastExpr = a.Expression;
            lastValue = v;
            haveLast = true;
        }
        if (v.isNull() || v.isEmpty()) v = TrpValue(0);
    }
    try {
        switch (a.Kind) {
        case TrpAggregateKind::Sum:
        case TrpAggregateKind::Avg: a.Value = rpAdd(a.Value, v); break;
        case TrpAggregateKind::Min:
            if (rpCompare(v, a.Value, TrpRelation::Lt).toInteger()) a.Value = v;
            break;
        case TrpAggregateKind::Max:
            if (a.Count == 0 || rpCompare(v, a.Value, TrpRelation::Gt).toInteger()) a.Value = v;
            break;
        case TrpAggregateKind::Count: a.Value = rpAdd(a.Value, TrpValue(1)); break;
        }
    } catch (const kv::Error &e) {
        a.Fail(report, e);
        return false;
    }
    ++a.Count;
    return true;
}

} // namespace

void TrpBand::Accumulate()
{
    TrpReport *report = Page->Report;
    QString lastExpr;
    TrpValue lastValue;
    bool haveLast = false;
    for (TrpAggregate &a : Aggregates) {
        if (a.Column != 0) continue;   // the columns' figures come as the row prints its cells
        if (!Visible && !a.CountInvisible) continue;
        if (!addRecord(*report, a, lastExpr, lastValue, haveLast)) return;
    }
}

void TrpBand::AccumulateColumn(int column)
{
    if (column <= 0) return;
    // a record's row printed over two bands of a chain counts once
    if (column <= m_columnsDone) return;
    m_columnsDone = column;
    TrpReport *report = Page->Report;
    std::vector<size_t> perColumn;
    for (size_t i = 0; i < Aggregates.size(); ++i)
        if (Aggregates[i].Column == TrpAggregate::kPerColumn) perColumn.push_back(i);
    QString lastExpr;
    TrpValue lastValue;
    bool haveLast = false;
    for (size_t i : perColumn) {
        const TrpAggregate t = Aggregates[i];
        if (!Visible && !t.CountInvisible) continue;
        TrpAggregate *a = FindAggregate(t.ShowBand, t.Kind, t.Expression, t.CountInvisible, column);
        if (!a) {
            // the column's figure begins with the first record that reaches it
            TrpAggregate copy = t;
            copy.Column = column;
            copy.Reset();
            Aggregates.push_back(copy);
            a = &Aggregates.back();
        }
        if (!addRecord(*report, *a, lastExpr, lastValue, haveLast)) return;
    }
}
