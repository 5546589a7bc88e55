// What a back-end gets from DataSet beyond the record store: the wider field
// types, events held back while it fills itself, writes into a read-only set
// while loading, redisplay of the current record, and the filter handler setter.
#include "platform/clock.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "platform/testsupport/memdataset.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A back-end that can fill itself, as a table loaded from a file does.
class LoadingSet : public test::MemDataSet
{
public:
    // Read back through InternalLoading, so it marks the back-end's own fill; it is true only
    // while load runs, which lets a read-only set accept those appends.
    bool loading = false;

    LoadingSet() : MemDataSet({{"Code", FieldType::Integer, 0, 0, false}, {"Name", FieldType::String, 10, 0, false}}) {}
    // addRow puts the row straight into the record store, not through the cursor, so rows can
    // exist before Open is called.
    void add(int code, const QString &name) { addRow({code, name}); }

    // Fills the set through the cursor, holding `held` back meanwhile.
    void load(const QList<int> &codes, DataSetEvents held, const std::function<void()> &midway = {})
    {
        // The hold lasts for the whole loop, and its destructor ends it even when Post throws;
        // HoldsNestAndEndOnAFailure checks this by finding held() empty after a failed load.
        EventHold hold(*this, held);
        // The catch clears the flag before rethrowing. Otherwise a failed load would leave the set
        // reporting that it is still loading, and it would keep accepting writes despite being
        // read-only.
        loading = true;
        try {
            for (int c : codes) {
                Append();
                FieldByName("Code")->SetValue(c);
                Post();
                // Runs after each Post while the hold is still active and the flag still set, so
                // tests can inspect the set mid-load or assign handlers during the hold.
                if (midway) midway();
            }
        } catch (...) {
            loading = false;
            throw;
        }
        loading = false;
    }
    // Gives tests the events held right now; it should be empty once every EventHold has gone out
    // of scope.
    DataSetEvents held() const { return HeldEvents(); }
    // Records the held events twice: while the inner hold is open, and again after it closes but
    // before the outer one does.
    void nestedHold(DataSetEvents outer, DataSetEvents inner, DataSetEvents *during, DataSetEvents *after)
    {
        EventHold a(*this, outer);
        {
            EventHold b(*this, inner);
            *during = HeldEvents();
        }
        *after = HeldEvents();
    }
    void redisplay() { RedisplayCurrent(); }

protected:
    // Tells DataSet that the current writes come from the back-end itself; the read-only test
    // shows CanModify turning true only while this returns true.
    bool InternalLoading() const override { return loading; }
};

// Turns each link notification into a short string, so a test can compare the exact sequence of
// notifications received.
class Recorder : public DataLink
{
public:
    QStringList log;
    void DataSetChanged() override { log << "data"; }
    void DataSetScrolled(int d) override { log << QString("scroll%1").arg(d); }
    // A null field means the whole record changed, and that is logged as "record"; otherwise the
    // field's name is logged.
    void RecordChanged(Field *f) override { log << (f ? "field " + f->FieldName() : QString("record")); }
};

// Reads through ViewRowCount and ViewValue, so it lists what the view shows, after filtering and
// in display order, rather than the raw record store.
QStringList codes(const DataSet &ds)
{
    QStringList out;
    for (int r = 0; r < ds.ViewRowCount(); ++r) out << ds.ViewValue(r, ds.FindField("Code")->Index()).toString();
    return out;
}

} // namespace

// ---------------------------------------------------------------- field types

TEST(DbDataSetTypes, WiderTypesBehaveAsTheirFamily)
{
    // Each case holds the expected family flags, the value set, the value stored after Post, Text
    // and DisplayText after Post, and the DisplayText of the still-null field while appending.
    struct Case
    {
        FieldType type;
        bool string, numeric, memo, blob;
        QVariant in;
        QVariant stored;
        QString text, display, nullDisplay;
    };
    // The length is given explicitly so the array holds exactly the two bytes.
    const QByteArray bytes("\x01\x02", 2);
    // With size 4, the WideString case keeps "Ωmeg" out of "Ωmegaway", so the size counts
    // characters: Ω is two bytes in UTF-8 but counts as one. Blob-like fields display their type
    // name in capitals when they hold a value and in lower case when null.
    const Case cases[] = {
        {FieldType::BCD, false, true, false, false, QString("12.3456"), 12.3456, "12.3456", "12.3456", ""},
        {FieldType::WideString, true, false, false, false, QString::fromUtf8("Ωmegaway"), QString::fromUtf8("Ωmeg"),
         QString::fromUtf8("Ωmeg"), QString::fromUtf8("Ωmeg"), ""},
        {FieldType::FmtMemo, true, false, true, true, QString("{\\rtf1 x}"), QString("{\\rtf1 x}"), "{\\rtf1 x}",
         "(FMTMEMO)", "(fmtmemo)"},
        {FieldType::Graphic, false, false, false, true, bytes, bytes, "\x01\x02", "(GRAPHIC)", "(graphic)"},
        {FieldType::ParadoxOle, false, false, false, true, bytes, bytes, "\x01\x02", "(PARADOXOLE)", "(paradoxole)"},
        {FieldType::DBaseOle, false, false, false, true, bytes, bytes, "\x01\x02", "(DBASEOLE)", "(dbaseole)"},
        {FieldType::TypedBinary, false, false, false, true, bytes, bytes, "\x01\x02", "(TYPEDBINARY)", "(typedbinary)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(isStringType(c.type), c.string);
        EXPECT_EQ(isNumericType(c.type), c.numeric);
        EXPECT_EQ(isMemoType(c.type), c.memo);
        EXPECT_EQ(isBlobType(c.type), c.blob);
        // None of the wider types counts as an integer type, not even BCD, which is numeric.
        EXPECT_FALSE(isIntegerType(c.type));

        LoadingSet ds;
        // The definitions are replaced before Open, so the set opens with a Value field of the
        // tested type and size 4 in place of the constructor's Name field.
        ds.defs = {{"Code", FieldType::Integer, 0, 0, false}, {"Value", c.type, 4, 0, false}};
        ds.Open();   // default fields of the wider types
        Field *f = ds.FieldByName("Value");
        EXPECT_EQ(f->DataType(), c.type);
        ds.Append();
        EXPECT_EQ(f->DisplayText(), c.nullDisplay);
        f->SetValue(c.in);
        ds.Post();
        EXPECT_EQ(f->Value(), c.stored);
        EXPECT_EQ(f->Text(), c.text);
        EXPECT_EQ(f->DisplayText(), c.display);
        // Only the numeric family aligns right; in this table that is BCD alone.
        EXPECT_EQ(f->Alignment(), c.numeric ? Qt::AlignRight : Qt::AlignLeft);
    }
}

TEST(DbDataSetTypes, BadNumberForABcdFieldIsRefused)
{
    // The message names the field as its grid shows it, once it has a label.
    const struct { const char *label, *message; } cases[] = {
        {"", "'12,x' - неверное число для поля 'Price'"},
        {"Цена", "'12,x' - неверное число для поля 'Цена'"},
    };
    for (const auto &c : cases) {
        LoadingSet ds;
        ds.defs = {{"Price", FieldType::BCD, 0, 4, false}};
        ds.Open();
        // An empty label means the message falls back to the field name "Price"; a non-empty label
        // replaces it.
        ds.FieldByName("Price")->SetDisplayLabel(QString::fromUtf8(c.label));
        ds.Append();
        try {
            // The comma is accepted as a decimal separator elsewhere, so it is the trailing "x"
            // that makes this text fail to parse.
            ds.FieldByName("Price")->SetText("12,x");
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// Text typed into a number or a date field (a grid cell) is read by the one
// reader of each: a comma is the decimal separator, a whole-number field
// refuses a fraction rather than joining its digits, digits alone are a
// whole date, and text that is no date is refused, never read as another.
TEST(DbDataSetTypes, TypedTextIsReadAsTheUserMeantItOrRefused)
{
    const struct
    {
        const char *field, *typed;
        // An invalid QVariant marks a case whose text must be refused; message then holds the
        // exact refusal.
        QVariant stored;       // invalid: refused
        const char *message;   // the refusal
    } cases[] = {
        {"Many", "12", 12, nullptr},
        {"Many", " 7 ", 7, nullptr},
        {"Many", "150126", 150126, nullptr},
        {"Many", "12,0", 12, nullptr},
        {"Many", "12,5", QVariant(), "'12,5' - неверное целое значение для поля 'Many'"},
        {"Many", "12.5", QVariant(), "'12.5' - неверное целое значение для поля 'Many'"},
        {"Many", "1 000", QVariant(), "'1 000' - неверное целое значение для поля 'Many'"},
        {"Len", "2750,5", 2750.5, nullptr},
        {"Len", "12.5", 12.5, nullptr},
        {"Len", "12,x", QVariant(), "'12,x' - неверное число для поля 'Len'"},
        {"Day", "150126", QDate(2026, 1, 15), nullptr},
        {"Day", "15012026", QDate(2026, 1, 15), nullptr},
        {"Day", " 15.01.2026", QDate(2026, 1, 15), nullptr},
        {"Day", "15.01.26", QDate(2026, 1, 15), nullptr},
        {"Day", "20260115", QVariant(), "'20260115' - неверная дата для поля 'Day'"},
        {"Day", "2026-01-15", QVariant(), "'2026-01-15' - неверная дата для поля 'Day'"},
        {"Day", "0", QVariant(), "'0' - неверная дата для поля 'Day'"},
        {"Day", "15,01,2026", QDate(2026, 1, 15), nullptr},   // the keypad's comma
        {"Day", "12,5", QDate(kv::Today().year(), 5, 12), nullptr},
        {"Day", "12/5", QVariant(), "'12/5' - неверная дата для поля 'Day'"},
    };
    // A fresh set is built for each case, so an earlier case's value or refusal cannot leak into
    // the next one.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " / " + c.typed);
        test::MemDataSet ds({{"Many", FieldType::Integer, 0, 0, false},
                             {"Len", FieldType::Float, 0, 0, false},
                             {"Day", FieldType::Date, 0, 0, false}});
        ds.Open();
        ds.Append();
        Field *f = ds.FieldByName(QLatin1String(c.field));
        try {
            f->SetText(QString::fromUtf8(c.typed));
            // Reaching this line means SetText accepted the text, which is only right when the
            // case expects a stored value.
            EXPECT_TRUE(c.stored.isValid()) << "accepted";
            EXPECT_EQ(f->Value(), c.stored);
        } catch (const Error &e) {
            EXPECT_FALSE(c.stored.isValid()) << e.message().toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message ? c.message : ""));
            // A refused text must leave the field null rather than partly set.
            EXPECT_TRUE(f->IsNull());
        }
        // Empty text clears any value, whether the case stored one or was refused.
        f->SetText(QString());   // emptied: no value
        EXPECT_TRUE(f->IsNull());
    }
}

// ---------------------------------------------------------------- held events

TEST(DbDataSetEvents, HeldEventsDoNotFireWhileTheBackEndLoads)
{
    LoadingSet ds;
    ds.Open();
    QStringList fired;
    ds.BeforeInsert = [&](DataSet &) { fired << "BeforeInsert"; };
    ds.AfterInsert = [&](DataSet &) { fired << "AfterInsert"; };
    ds.OnNewRecord = [&](DataSet &) { fired << "OnNewRecord"; };
    ds.BeforePost = [&](DataSet &) { fired << "BeforePost"; };
    ds.AfterPost = [&](DataSet &) { fired << "AfterPost"; };
    ds.AfterScroll = [&](DataSet &) { fired << "AfterScroll"; };

    // Every insert and post event is held, but AfterScroll is not, so the one Append still reports
    // exactly one scroll.
    ds.load({1}, DataSetEvent::BeforeInsert | DataSetEvent::AfterInsert | DataSetEvent::OnNewRecord |
                     DataSetEvent::BeforePost | DataSetEvent::AfterPost);
    EXPECT_EQ(fired, QStringList{"AfterScroll"});   // not held: still fires
    // Once load returns, its hold has ended and nothing remains held.
    EXPECT_EQ(ds.held(), DataSetEvents());

    // A handler assigned while loading is kept, and fires afterwards.
    int late = 0;
    fired.clear();
    // The handler is assigned after record 2 is posted, while AfterPost is held. It is kept but
    // does not fire for record 2; the unheld load of record 3 fires it exactly once.
    ds.load({2}, DataSetEvent::AfterPost, [&] { ds.AfterPost = [&](DataSet &) { ++late; }; });
    EXPECT_EQ(late, 0);
    ds.load({3}, {});
    EXPECT_EQ(late, 1);
    EXPECT_EQ(codes(ds), (QStringList{"1", "2", "3"}));
}

TEST(DbDataSetEvents, HoldsNestAndEndOnAFailure)
{
    LoadingSet ds;
    ds.Open();
    DataSetEvents during, after;
    // The inner hold repeats AfterPost. While both holds are open the result is the union; closing
    // the inner hold leaves the outer AfterPost held, and only closing the outer hold clears it.
    ds.nestedHold(DataSetEvent::AfterPost, DataSetEvent::BeforeOpen | DataSetEvent::AfterPost, &during, &after);
    EXPECT_EQ(during, DataSetEvent::BeforeOpen | DataSetEvent::AfterPost);
    EXPECT_EQ(after, DataSetEvents(DataSetEvent::AfterPost));
    EXPECT_EQ(ds.held(), DataSetEvents());

    // Throws while posting record 2, so load leaves its loop with record 2 appended but not
    // posted.
    ds.BeforePost = [](DataSet &d) {
        if (d.FieldByName("Code")->AsInteger() == 2) throw Error("нет");
    };
    EXPECT_THROW(ds.load({1, 2}, DataSetEvent::AfterPost), Error);
    EXPECT_EQ(ds.held(), DataSetEvents());
    // The failed Post leaves record 2 in insert state; Cancel discards it, leaving only record 1
    // in the store.
    ds.Cancel();
    EXPECT_EQ(codes(ds), QStringList{"1"});
}

// ---------------------------------------------------------------- read-only

TEST(DbDataSetReadOnly, ReadOnlySetTakesOnlyTheBackEndsOwnLoad)
{
    LoadingSet ds;
    ds.Open();
    ds.SetReadOnly(true);
    EXPECT_FALSE(ds.CanModify());
    bool readOnlySeen = false, couldModify = false;
    // Checked mid-load: ReadOnly stays true while CanModify is true, because InternalLoading
    // overrides the flag only for the back-end's own fill.
    ds.load({7, 8}, {}, [&] {
        readOnlySeen = ds.ReadOnly();     // the flag itself stays as the owner set it
        couldModify = ds.CanModify();
    });
    EXPECT_TRUE(readOnlySeen);
    EXPECT_TRUE(couldModify);
    EXPECT_EQ(codes(ds), (QStringList{"7", "8"}));
    // After loading, the read-only set refuses changes again, both as a set and field by field.
    EXPECT_FALSE(ds.CanModify());
    EXPECT_FALSE(ds.FieldByName("Code")->CanModify());
    try {
        ds.Append();
        ADD_FAILURE() << "appended";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Невозможно изменить набор данных, открытый только для чтения"));
    }
    EXPECT_THROW(ds.Edit(), Error);
    EXPECT_THROW(ds.Delete(), Error);
    EXPECT_EQ(codes(ds), (QStringList{"7", "8"}));
}

TEST(DbDataSetReadOnly, BackEndThatRefusesChangesRefusesThemWhileLoadingToo)
{
    LoadingSet ds;
    // The store's own refusal applies even while InternalLoading is true, so loading does not get
    // past it and the store stays empty.
    ds.refuses = true;
    ds.Open();
    EXPECT_THROW(ds.load({1}, {}), Error);
    EXPECT_TRUE(ds.recs.isEmpty());
}

// ---------------------------------------------------------------- redisplay

TEST(DbDataSetRedisplay, CurrentRecordIsReadAgainAndShown)
{
    LoadingSet ds;
    ds.add(1, "a");
    ds.add(2, "b");
    ds.Open();
    ds.Next();
    Recorder rec;
    rec.SetDataSet(&ds);
    // Row index 1 is the current record and column 1 is Name; writing there bypasses the cursor,
    // so the field still shows "b" until redisplay.
    ds.recs[1].v[1] = QString("changed");      // behind the cursor's back
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "b");
    ds.redisplay();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "changed");
    EXPECT_EQ(ds.ViewValue(1, 1).toString(), "changed");
    // Redisplay produces exactly one RecordChanged with no field, and no scroll or data-changed
    // notification.
    EXPECT_EQ(rec.log, QStringList{"record"});
    // RecNo is one-based, so 2 confirms the cursor stayed on the second record.
    EXPECT_EQ(ds.RecNo(), 2);

    // Locate on the record that is already current shows it again too.
    ds.recs[1].v[1] = QString("again");
    rec.log.clear();
    // Locating the record that is already current still re-reads it from the store and notifies
    // once.
    EXPECT_TRUE(ds.Locate("Code", 2));
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "again");
    EXPECT_EQ(rec.log, QStringList{"record"});
}

TEST(DbDataSetRedisplay, PendingEditIsNotLost)
{
    LoadingSet ds;
    ds.add(1, "a");
    ds.Open();
    ds.Edit();
    ds.FieldByName("Name")->SetValue("mine");
    ds.recs[0].v[1] = QString("theirs");
    // Redisplay during Edit keeps the pending buffer, so "mine" survives and Post writes it over
    // "theirs".
    ds.redisplay();
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "mine");
    ds.Post();
    EXPECT_EQ(ds.recs[0].v[1].toString(), "mine");
}

// ---------------------------------------------------------------- filter handler

TEST(DbDataSetFilter, HandlerAssignedWhileFilteringFiltersAtOnce)
{
    LoadingSet ds;
    for (int c : {1, 2, 3, 4, 5}) ds.add(c, QString::number(c));
    ds.Open();
    // Filtering is switched on with no handler, so every row passes.
    ds.SetFiltered(true);               // nothing to filter with yet
    EXPECT_EQ(ds.RecordCount(), 5);
    // Makes Code 4 current. After the filter is applied the cursor moves to the first shown row,
    // Code 2, at RecNo 1, even though Code 4 also passes.
    ds.SetRecNo(4);
    Recorder rec;
    rec.SetDataSet(&ds);

    ds.SetOnFilterRecord([](DataSet &d, bool &accept) { accept = d.FieldByName("Code")->AsInteger() % 2 == 0; });
    EXPECT_EQ(codes(ds), (QStringList{"2", "4"}));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("Code")->AsInteger(), 2);
    // Applying the handler notifies exactly once, as a data change.
    EXPECT_EQ(rec.log, QStringList{"data"});

    // Taking the handler away shows every row and keeps the current one.
    ds.Next();
    ds.SetOnFilterRecord(nullptr);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.FieldByName("Code")->AsInteger(), 4);
}

TEST(DbDataSetFilter, HandlerAssignedWithoutFilteringWaitsAndPostsAPendingEditFirst)
{
    LoadingSet ds;
    for (int c : {1, 2, 3}) ds.add(c, QString::number(c));
    ds.Open();
    // Filtering is off, so assigning the handler changes nothing shown until SetFiltered turns it
    // on.
    ds.SetOnFilterRecord([](DataSet &d, bool &accept) { accept = d.FieldByName("Code")->AsInteger() != 2; });
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.SetFiltered(true);
    EXPECT_EQ(codes(ds), (QStringList{"1", "3"}));

    // An edit under way is posted before the rows are filtered again.
    ds.Edit();
    ds.FieldByName("Code")->SetValue(6);
    ds.SetOnFilterRecord([](DataSet &d, bool &accept) { accept = d.FieldByName("Code")->AsInteger() > 2; });
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(codes(ds), (QStringList{"6", "3"}));
}
