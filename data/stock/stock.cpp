/*
 * Runs the warehouse's two working copies, standard sheets and off-cuts, behind TModule's tables.
 * It opens them and filters them by material and off-cut date. It adds sheets, deletes, marks and
 * merges off-cuts, and builds statistics and print queries. It also saves, reloads from the stock
 * tables and restores a saved state. Every file replacement goes through WriteFilesTogether on the
 * save journal, with the affected tables closed by Reopen for the duration. A StockChange stages
 * copies of both working copies, and its Commit writes them back in one step and records in
 * m_lastChange which ones changed. NoteAcceptance queues the variant in m_waiting until a save of
 * a table it changed writes it to the accepted list; reload and restore drop it.
 */
#include "data/stock/stock.h"

#include "data/datamodule.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/rowchecks.h"
#include "data/settings.h"
#include "data/stock/filereplace.h"
#include "data/stock/sheetcount.h"
#include "platform/dates.h"
#include "platform/db/copytable.h"
#include "platform/db/dbffile.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/tablebatch.h"
#include "platform/error.h"
#include "platform/samefile.h"
#include "platform/text.h"
#include "engine/counts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <climits>

namespace kv {

namespace {

const QString kSheetsTemplate = QStringLiteral("Sheets.dbf");
const QString kScrapsTemplate = QStringLiteral("Scraps.dbf");

// A code read as 1e12 gives INT_MAX rather than an out-of-range cast.
int codeOf(DataSet &ds)
{
    // A code of any width a table holds is held to what an int holds.
    return int(std::clamp<qint64>(StockWholeOf(ds.FieldByName(QStringLiteral("CODE"))), INT_MIN, INT_MAX));
}

QString quoted(const QString &path)
{
    return Query::QuotePath(path);
}

// Restores a table's open state when a step that closed it ends, also on failure.
class Reopen
{
public:
    // Remembers whether the table was open, then closes it so its file can be replaced. The
    // destructor reopens it only when it was open and is still closed, so a step that reopened it
    // itself is left as it is.
    explicit Reopen(Table &t) : m_t(t), m_was(t.Active()) { m_t.Close(); }
    ~Reopen()
    {
        if (m_was && !m_t.Active()) {
            try {
                m_t.Open();
            } catch (...) {
                // The caller reports its own failure; a table that cannot be
                // reopened stays closed and the next command says so.
            }
        }
    }
    Reopen(const Reopen &) = delete;
    Reopen &operator=(const Reopen &) = delete;

private:
    Table &m_t;
    bool m_was;
};

// A table left on (or put back on) a working copy that holds unsaved changes.
void openOnCopy(Table &t, const QString &work, const QString &failure)
{
    // Does nothing when the table is already open on the working copy. Any Error while moving it
    // there is replaced by `failure`.
    if (t.Active() && SameFile(t.FullPath(), work)) return;
    try {
        t.Close();
        t.SetFile(work);
        t.Open();
    } catch (const Error &) {
        throw Error(failure);
    }
}

// A staged file that cannot be deleted stays; the caller's outcome does not change because of it.
void dropFile(const QString &path)
{
    try {
        DeleteTableFile(path);
    } catch (const Error &) {
    }
}

QString restoreRefused(const QString &why)
{
    return QStringLiteral("Ошибка восстановления состояния склада.\r%1\rСклад оставлен без изменений.").arg(why);
}

} // namespace

QString CheckDateRange(const DateRange &r)
{
    // Either date unreadable gives the fixed message. A start after the end names both dates, and
    // equal dates pass.
    if (!r.from.isValid() || !r.to.isValid()) return Msg<65123>();
    if (r.from > r.to)
        return QStringLiteral("Начальная дата фильтра (%1) позже конечной (%2).\r\rПовторите ввод ещё раз.")
            .arg(formatDate(r.from), formatDate(r.to));
    return {};
}

std::optional<DateRange> ParseDateRange(const QString &from, const QString &to, QString *message)
{
    const DateRange r{ReadDate(from), ReadDate(to)};
    const QString err = CheckDateRange(r);
    // When a pointer is given, it always receives the check's text, empty on success.
    if (message) *message = err;
    if (!err.isEmpty()) return std::nullopt;
    return r;
}

QString StockFilter::StatusText() const
{
    // Without dates there is no status text, even when a material filter is on.
    if (!dates) return {};
    return QStringLiteral("Установлен фильтр (с %1 по %2 )").arg(formatDate(dates->from), formatDate(dates->to));
}

QString UnknownMaterialName(int code)
{
    return QStringLiteral("<неизвестный материал, код %1>").arg(code);
}

namespace {
QString sheetsTooMany()
{
    return QStringLiteral("Листов одного размера на складе не может быть больше %1.").arg(engine::kMaxRowCount);
}
} // namespace

QString CheckNewSheets(int length, int width, int quantity, bool materialChosen, int *field)
{
    struct Rule
    {
        bool ok;
        int field;
        QString message;
    };
    // Checked in this order, and the first failing rule wins: length, width, quantity above 0,
    // quantity at most kMaxRowCount, material. Length 0 with no material reports field 0 only;
    // `field` becomes -1 when all rules pass.
    const Rule rules[] = {
        {length > 0, 0, Msg<65077>()},     {width > 0, 1, Msg<65078>()},
        {quantity > 0, 2, Msg<65079>()},   {quantity <= engine::kMaxRowCount, 2, sheetsTooMany()},
        {materialChosen, 3, Msg<65080>()},
    };
    for (const Rule &r : rules) {
        if (r.ok) continue;
        if (field) *field = r.field;
        return r.message;
    }
    if (field) *field = -1;
    return {};
}

// ---------------------------------------------------------------------------

StockService::StockService(TModule &module, Settings &settings) : m_module(module), m_settings(settings)
{
    // The callbacks read m_filter as each row is filtered, so a change of m_filter shows at the
    // next filtering. The destructor clears them because they capture this.
    m_module.tblSheets->OnFilterRecord = [this](DataSet &ds, bool &accept) {
        accept = m_filter.AcceptsSheet(codeOf(ds));
    };
    m_module.tblScraps->OnFilterRecord = [this](DataSet &ds, bool &accept) {
        accept = m_filter.AcceptsScrap(codeOf(ds), ds.FieldByName(QStringLiteral("DATE"))->AsDate());
    };
}

StockService::~StockService()
{
    m_module.tblSheets->OnFilterRecord = nullptr;
    m_module.tblScraps->OnFilterRecord = nullptr;
}

const Paths &StockService::GetPaths() const
{
    return *m_module.GetPaths();
}

QStringList StockService::OpenCopies()
{
    QStringList errors;
    // A table that failed and is still the same file was reported already;
    // it stays closed and the other one is used.
    try {
        // A table that failed and whose file is unchanged stays closed without a new message. An
        // unmodified table gets a fresh working copy. A modified one is only put back on its
        // existing working copy, so its unsaved changes stay.
        if (m_module.SheetsFailedUnchanged()) {
        } else if (!m_module.SheetsModified) {
            m_module.OpenSheetsCopy();
        } else {
            openOnCopy(*m_module.tblSheets, GetPaths().TempSheetsTable(), TModule::OpenFailureText(false));
        }
    } catch (const Error &e) {
        errors << e.message();
    }
    try {
        if (m_module.ScrapsFailedUnchanged()) {
        } else if (!m_module.ScrapsModified) {
            m_module.OpenScrapsCopy();
        } else {
            openOnCopy(*m_module.tblScraps, GetPaths().TempScrapsTable(), TModule::OpenFailureText(true));
        }
    } catch (const Error &e) {
        errors << e.message();
    }
    // TModule's pending notices follow the errors. Filters are applied even to a table left
    // closed.
    for (const bool scraps : {false, true})
        if (const QString notice = m_module.TakeNotice(scraps); !notice.isEmpty()) errors << notice;
    applySheetsFilter();
    applyScrapsFilter();
    return errors;
}

void StockService::PostSheets()
{
    if (m_module.tblSheets->Active()) m_module.tblSheets->CheckBrowseMode();
}

void StockService::PostScraps()
{
    if (m_module.tblScraps->Active()) m_module.tblScraps->CheckBrowseMode();
}

bool StockService::SheetsDirty() const
{
    return m_module.SheetsModified;
}

bool StockService::ScrapsDirty() const
{
    return m_module.ScrapsModified;
}

void StockService::SaveSheets() { saveStock(false); }

void StockService::SaveScraps() { saveStock(true); }

void StockService::saveStock(bool scraps)
{
    // The acceptances waiting for this table reach the list of accepted
    // variants in the same step as the table: a kill leaves both as they
    // were, or both saved.
    QList<QPair<QString, AcceptedVariants::Entry>> saved;
    // tables[0] marks the sheets and tables[1] the off-cuts that an acceptance changed.
    for (const WaitingAcceptance &w : m_waiting)
        if (w.tables[scraps]) saved.append({w.key, w.entry});
    try {
        QList<JournalFile> with;
        if (!saved.isEmpty()) {
            const QString list = GetPaths().AcceptedMapsFile();
            // The list's new bytes are prepared without writing and are saved in the same journal
            // step as the table.
            with << JournalFile{list, AcceptedVariants(list).WithAdded(saved)};
        }
        scraps ? m_module.SaveScraps(with) : m_module.SaveSheets(with);
    } catch (const Error &e) {
        throw Error((scraps ? QStringLiteral("Ошибка сохранения базы остатков.\r%1")
                            : QStringLiteral("Ошибка сохранения базы стандартных листов.\r%1"))
                        .arg(e.message()),
                    e.cause());
    }
    // Acceptances leave the queue only after the save succeeded. One that changed both tables
    // stays for the other table's save, and is then written again under the same key.
    m_waiting.removeIf([scraps](const WaitingAcceptance &w) { return w.tables[scraps]; });
}

void StockService::NoteAcceptance(const MapDocument &doc, const QString &fileName, const QDateTime &when)
{
    // A variant that changed nothing has nothing to take out twice.
    if (!m_lastChange[0] && !m_lastChange[1]) return;
    // Records which tables the last Commit changed, so the note waits for the save of each of
    // them.
    m_waiting.append({AcceptedVariants::Key(doc), {when, fileName}, {m_lastChange[0], m_lastChange[1]}});
}

std::optional<AcceptedVariants::Entry> StockService::FindAcceptance(const MapDocument &doc) const
{
    const QString key = AcceptedVariants::Key(doc);
    // Queued acceptances are searched first, since they reach the file only with a save.
    for (const WaitingAcceptance &w : m_waiting)
        if (w.key == key) return w.entry;
    return AcceptedVariants(GetPaths().AcceptedMapsFile()).Find(doc);
}

void StockService::dropAcceptances(bool scraps)
{
    // Each acceptance forgets the table whose copy was replaced. It leaves the queue once no table
    // is left.
    for (WaitingAcceptance &w : m_waiting) w.tables[scraps] = false;
    m_waiting.removeIf([](const WaitingAcceptance &w) { return !w.tables[0] && !w.tables[1]; });
}

void StockService::requireOpen(bool scraps) const
{
    const QString problem = scraps ? m_module.ScrapsProblem() : m_module.SheetsProblem();
    if (!problem.isEmpty()) throw Error(problem);
}

void StockService::reload(bool scraps)
{
    // A table that could not be opened has nothing to drop.
    if (!(scraps ? m_module.ScrapsProblem() : m_module.SheetsProblem()).isEmpty()) {
        (scraps ? m_module.ScrapsModified : m_module.SheetsModified) = false;
        return;
    }
    Table &t = scraps ? *m_module.tblScraps : *m_module.tblSheets;
    const Paths &p = GetPaths();
    // A pending edit is cancelled before the table is closed.
    if (t.Active() && t.State() != DataSetState::Browse) t.Cancel();
    const QString failure = scraps ? QStringLiteral("Ошибка восстановления базы остатков.")
                                   : QStringLiteral("Ошибка восстановления базы стандартных листов.");
    const QString live = scraps ? p.ScrapsTable() : p.SheetsTable();
    const QString work = scraps ? p.TempScrapsTable() : p.TempSheetsTable();
    // The new copy is built under this name beside the working copy, then written over it.
    const QString staged = p.TempFolder() + (scraps ? QStringLiteral("TempSc~r.dbf") : QStringLiteral("TempSh~r.dbf"));
    const bool wasOpen = t.Active();
    {
        // A stock table damaged since it was opened, cut short too, leaves
        // the working copy as it was; the copy is made beside it and
        // replaces it only when it is whole.
        Reopen reopen(t);
        try {
            // The stock table is read once: checked, then copied from the bytes.
            QByteArray liveBytes;
            // The stock table's bytes from this check are handed to MakeWorkingCopy, so the file
            // checked is the file copied.
            if (const QString why = TModule::StockDamage(live, scraps, &liveBytes); !why.isEmpty()) throw Error(why);
            QByteArray copy = m_module.MakeWorkingCopy(
                Paths::FileIn(p.PatternFolder(), scraps ? kScrapsTemplate : kSheetsTemplate), staged, live, liveBytes);
            // When MakeWorkingCopy returns no bytes, the staged file it wrote is checked and read
            // instead.
            if (copy.isEmpty())
                if (const QString why = TModule::StockDamage(staged, scraps, &copy); !why.isEmpty()) throw Error(why);
            // The working copy is replaced only here. A failure up to this point leaves both it
            // and the dirty flag as they were.
            WriteFilesTogether(p.SaveJournal(), {{copy, work}});
        } catch (const Error &e) {
            dropFile(staged);
            throw Error(QStringLiteral("%1\r%2\rФайл оставлен без изменений.").arg(failure, e.message()));
        }
        dropFile(staged);
        // What an acceptance changed in this copy is gone with it.
        dropAcceptances(scraps);
        // A failure to open is reported with the table's open-failure text. When the open
        // succeeds, Reopen finds the table open and does nothing.
        if (wasOpen) {
            try {
                t.Open();
            } catch (const Error &e) {
                throw Error(QStringLiteral("%1\r%2")
                                .arg(TModule::OpenFailureText(scraps), e.message()));
            }
        }
    }
    (scraps ? m_module.ScrapsModified : m_module.SheetsModified) = false;
}

void StockService::ReloadSheets()
{
    reload(false);
}

void StockService::ReloadScraps()
{
    reload(true);
}

bool StockService::CloseQuery(const StockAsk &ask, const std::function<void(const QString &)> &report,
                              const StockDropRow &dropRow)
{
    // A row that cannot be saved is given up or waits: it never holds the
    // close with no way out but finding it.
    for (const bool scraps : {false, true}) {
        Table &t = scraps ? *m_module.tblScraps : *m_module.tblSheets;
        // An empty answer means no pending row holds the close for this table.
        const QString why = PostPendingRow(t);
        if (why.isEmpty()) continue;
        const QString base = scraps ? QStringLiteral("базы остатков") : QStringLiteral("базы стандартных листов");
        if (!dropRow) {
            if (report) report(why);
            return false;
        }
        // With dropRow the user may give the row up, and its edit is then cancelled; refusing
        // keeps the window open.
        if (!dropRow(UnsavedRowQuestion(why, base), scraps)) return false;
        if (t.Active() && t.State() != DataSetState::Browse) t.Cancel();
    }
    bool allowed = true;
    struct Table
    {
        bool dirty;
        QString question;
        bool scraps;
    };
    const Table tables[] = {
        {SheetsDirty(), Msg<65085>(), false},
        {ScrapsDirty(), Msg<65086>(), true},
    };
    // Yes saves, No reloads from the stock table and drops the changes, Cancel keeps the window. A
    // failure of either is reported and also keeps the window, but the other table is still asked.
    for (const Table &t : tables) {
        if (!t.dirty) continue;
        try {
            switch (ask(t.question)) {
            case StockAnswer::Yes:
                t.scraps ? SaveScraps() : SaveSheets();
                break;
            case StockAnswer::No:
                t.scraps ? ReloadScraps() : ReloadSheets();
                break;
            case StockAnswer::Cancel:
                allowed = false;
                break;
            }
        } catch (const Error &e) {
            if (report) report(e.message());
            allowed = false;
        }
    }
    // Both flags are cleared only when every table was dealt with.
    if (allowed) m_module.SheetsModified = m_module.ScrapsModified = false;
    return allowed;
}

// ---- filters

void StockService::applySheetsFilter()
{
    Table &t = *m_module.tblSheets;
    t.Tag = m_filter.material;
    if (t.Active()) t.CheckBrowseMode();
    const bool on = m_filter.material != kAllMaterials;
    // The filtered state changes only when it differs. When it stays on, the same callback is set
    // again so the rows are filtered anew under the new m_filter.
    if (t.Filtered() != on) t.SetFiltered(on);
    else if (on) t.SetOnFilterRecord(t.OnFilterRecord);
    if (t.Active()) t.First();
}

void StockService::applyScrapsFilter()
{
    Table &t = *m_module.tblScraps;
    t.Tag = m_filter.material;
    if (t.Active()) t.CheckBrowseMode();
    // A filter that takes every row (all materials, no dates) is left off:
    // the same rows, without reading each of them at every refresh.
    const bool on = m_filter.material != kAllMaterials || m_filter.dates.has_value();
    if (t.Filtered() != on) t.SetFiltered(on);
    else if (on) t.SetOnFilterRecord(t.OnFilterRecord);
    if (t.Active()) t.First();
}

void StockService::SetCurrentMaterial(int code)
{
    // Pending edits are posted under the old filter before the rows change.
    PostSheets();
    PostScraps();
    m_filter.material = code;
    applyScrapsFilter();
    applySheetsFilter();
}

void StockService::SetDateFilter(const std::optional<DateRange> &range)
{
    if (range) {
        // An invalid range raises before anything changes; nullopt clears the date filter.
        const QString err = CheckDateRange(*range);
        if (!err.isEmpty()) throw Error(err);
    }
    PostScraps();
    m_filter.dates = range;
    applyScrapsFilter();
}

// ---- standard sheets

bool StockService::AddSheets(int length, int width, int quantity, int code)
{
    requireOpen(false);
    // A code below 0, or the all-materials code, counts as no material chosen.
    const QString err = CheckNewSheets(length, width, quantity, code >= 0 && code != kAllMaterials);
    if (!err.isEmpty()) throw Error(err);
    PostSheets();
    // A cursor of its own on the working copy sees every row whatever the
    // window's filter, and leaves the window's position alone.
    Table t;
    t.SetFile(GetPaths().TempSheetsTable());
    t.Open();
    // Locate finds the first row of that length, width and code, and only that row is raised.
    const bool found = t.Locate(QStringLiteral("LENGTH;WIDTH;CODE"),
                                QVariantList{double(length), double(width), double(code)});
    if (found) {
        Field *many = t.FieldByName(QStringLiteral("MANY"));
        // The raised row stays a count a run can take.
        if (StockWholeOf(many) + quantity > engine::kMaxRowCount) {
            t.Close();
            throw Error(sheetsTooMany());
        }
        t.Edit();
        many->SetAsFloat(many->AsFloat() + quantity);
        t.Post();
    } else {
        t.Append();
        t.FieldByName(QStringLiteral("MANY"))->SetAsFloat(quantity);
        t.FieldByName(QStringLiteral("LENGTH"))->SetAsFloat(length);
        t.FieldByName(QStringLiteral("WIDTH"))->SetAsFloat(width);
        t.FieldByName(QStringLiteral("CODE"))->SetAsFloat(code);
        t.Post();
    }
    t.Close();
    m_module.SheetsModified = true;
    if (m_module.tblSheets->Active()) m_module.tblSheets->Refresh();
    // True when a row was appended, false when an existing row was raised.
    return !found;
}

// ---- off-cuts

void StockService::ClearScraps(int code)
{
    requireOpen(true);
    // A negative code deletes nothing, and the all-materials code deletes every row.
    if (code < 0) return;
    PostScraps();
    QString sql = QStringLiteral("Delete from %1 a").arg(quoted(GetPaths().TempScrapsTable()));
    QVariantList params;
    if (code != kAllMaterials) {
        sql += QStringLiteral("\r\nWhere a.\"Code\"=?");
        params << code;
    }
    try {
        Query::Exec(sql, params);
    } catch (const Error &e) {
        throw Error(QStringLiteral("Ошибка очистки базы остатков.\r%1").arg(e.message()));
    }
    m_module.ScrapsModified = true;
    if (m_module.tblScraps->Active()) m_module.tblScraps->Refresh();
}

void StockService::ApplyScrapSettings(const QList<int> &codes, const TScrapSettings &s)
{
    TIniFile &ini = m_settings.Ini();
    ini.Update([&] {
        // The settings of every code are written in one Update before any waste is deleted. A
        // failure of the deletion leaves them written.
        for (int c : codes) PackScrapSettings(ini, MaterialSection(c), s);
    });
    if (s.DeleteWaste) DeleteWaste(codes, s);
}

int StockService::DeleteWaste(int code, const TScrapSettings &s)
{
    return DeleteWaste(QList<int>{code}, s);
}

int StockService::DeleteWaste(const QList<int> &codes, const TScrapSettings &s)
{
    requireOpen(true);
    PostScraps();
    const QString from = QStringLiteral("Delete from %1 a\r\n").arg(quoted(GetPaths().TempScrapsTable()));
    // With a side check off, that side's limit is INT_MAX, so the square rule then depends on area
    // and the other side only.
    const int sl = s.CheckSquareWidth ? s.SquareWidth : INT_MAX;
    const int sb = s.CheckSquareHeight ? s.SquareHeight : INT_MAX;
    struct Cond { QString text; QVariantList params; };
    QList<Cond> conds;
    if (s.CheckLength) conds << Cond{QStringLiteral("a.\"Length\"<?"), {s.Length}};
    if (s.CheckHeight) conds << Cond{QStringLiteral("a.\"Width\"<?"), {s.Height}};
    if (s.CheckSquare)
        conds << Cond{QStringLiteral("(a.\"Length\"*a.\"Width\")<? and (a.\"Length\"<? and a.\"Width\"<?)"),
                      {s.Square, sl, sb}};
    // With no condition checked, nothing is deleted and the copy is not touched.
    if (conds.isEmpty()) return 0;

    QList<Cond> statements;
    // CheckLogicSumma joins the conditions with "and" into one statement. Otherwise each condition
    // is its own statement, so an off-cut meeting any one of them goes.
    if (s.CheckLogicSumma) {
        Cond all;
        for (const Cond &c : conds) {
            if (!all.text.isEmpty()) all.text += QStringLiteral(" and ");
            all.text += c.text;
            all.params += c.params;
        }
        statements << all;
    } else {
        statements = conds;
    }
    int deleted = 0;
    QStringList failures;
    // A statement per condition and block of materials, the working copy
    // written once for all of them.
    constexpr qsizetype kCodesPerStatement = 30000;   // within the 32,766 parameters a statement takes
    UpdateTables({GetPaths().TempScrapsTable()}, [&] {
        for (const Cond &st : statements) {
            // For example, 70000 codes make blocks of 30000, 30000 and 10000, each placed after
            // the condition's own parameters.
            for (qsizetype at = 0; at < codes.size(); at += kCodesPerStatement) {
                const QList<int> block = codes.mid(at, kCodesPerStatement);
                QVariantList params = st.params;
                QStringList marks;
                for (int c : block) {
                    params << c;
                    marks << QStringLiteral("?");
                }
                try {
                    deleted += Query::Exec(from + QStringLiteral("Where ") + st.text +
                                               QStringLiteral(" and a.\"Code\" in (%1)").arg(marks.join(QLatin1Char(','))),
                                           params);
                } catch (const Error &e) {
                    // A failing statement does not stop the others; all failures are raised
                    // together after the refresh.
                    failures << e.message();
                }
            }
        }
    });
    // The copy is marked dirty only when rows actually went.
    if (deleted > 0) m_module.ScrapsModified = true;
    if (m_module.tblScraps->Active()) m_module.tblScraps->Refresh();
    if (!failures.isEmpty())
        throw Error(QStringLiteral("Ошибка удаления отходов со склада.\r%1").arg(failures.join(QLatin1Char('\r'))));
    return deleted;
}

int StockService::MarkScraps(const TMarkSettings &mark, int materialCode, QString *cutWarning)
{
    requireOpen(true);
    PostScraps();
    // The options as the dialog gave them: the last number is the start less
    // one, whatever is given below; codes in stock are skipped, so a marking
    // started at the same number again gives no code twice. They are kept
    // only once the marking has gone through.
    const auto keepOptions = [&] { PackMarkSettings(m_settings.Ini(), MaterialSection(materialCode), mark); };
    Table &t = *m_module.tblScraps;
    // With the off-cut table closed, only the options are kept and no code is given.
    if (!t.Active()) {
        keepOptions();
        return 0;
    }

    // Codes in use per material, over the whole working copy.
    QHash<int, QSet<QString>> taken;
    {
        // Codes in use are read from every row through SQL, including rows the window's filter
        // hides, so new codes avoid those as well.
        Query q;
        q.SetSQL(QStringLiteral("Select a.\"Name\", a.\"Code\" from %1 a").arg(quoted(GetPaths().TempScrapsTable())));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            taken[codeOf(q)].insert(q.FieldByName(QStringLiteral("Name"))->AsString());
        q.Close();
    }

    struct Planned { Bookmark row; QString name; };
    QList<Planned> plan;
    TMarkSettings numbers = mark;
    // Only the copy used for making codes gets 0 when numbering is off; the stored options keep
    // the dialog's value.
    if (!numbers.MarkNumbering) numbers.MarkMaxNumber = 0;
    QString cutCode;   // the first code cut to the name field, as acceptance does
    {
        DataSet::ControlsLock lock(t);
        const Bookmark here = t.GetBookmark();
        for (t.First(); !t.Eof(); t.Next()) {
            // The loop walks the window's table, so only rows its filter shows, and whose name is
            // blank after trimming, get a code.
            if (!t.FieldByName(QStringLiteral("NAME"))->AsString().trimmed().isEmpty()) continue;
            QSet<QString> &used = taken[codeOf(t)];
            QString name;
            try {
                bool cut = false;
                name = NextScrapMark(numbers, [&](const QString &n) { return used.contains(n); }, &cut);
                if (cut && cutCode.isEmpty()) cutCode = name;
            } catch (const Error &) {
                if (here) t.GotoBookmark(here);
                throw;
            }
            // The new code joins the material's used set, so the next row gets another one.
            used.insert(name);
            plan << Planned{t.GetBookmark(), name};
        }
        // Every code given reaches the working copy in one write.
        UpdateTables({GetPaths().TempScrapsTable()}, [&] {
            for (const Planned &p : plan) {
                t.GotoBookmark(p.row);
                t.Edit();
                t.FieldByName(QStringLiteral("NAME"))->SetAsString(p.name);
                t.Post();
            }
        });
    }
    // The cursor ends on the first row, not where it stood.
    t.First();
    keepOptions();
    if (cutWarning && !cutCode.isEmpty())
        *cutWarning = MarkCutMessage(
            materialCode, m_module.FindNameByCode ? m_module.FindNameByCode(materialCode) : QString(), cutCode);
    else if (cutWarning) cutWarning->clear();
    // Returns the number of rows that got a code.
    return int(plan.size());
}

bool StockService::MergeEqualScrapsFile(const QString &scrapsFile)
{
    const Paths &p = GetPaths();
    const QString tmp = p.TempFolder() + QStringLiteral("$$$.dbf");
    bool changed = false;
    try {
        // The merged rows are gathered in an empty table made from the template, then checked and
        // written over the file in one journal step.
        CopyTableFile(Paths::FileIn(p.PatternFolder(), kScrapsTemplate), tmp);
        // Rows equal in name, length, width, code and date become one row with their counts
        // summed; rows that differ only in date stay apart. For example, two "A1" 500x300 rows of
        // 2 and 3 with one date give a row of 5.
        Query::Exec(QStringLiteral("Insert into %1\r\n"
                                   "Select a.\"Name\", a.\"Length\", a.\"Width\", Sum(a.\"Many\") as NewMany, a.\"Code\", "
                                   "a.\"Date\" from %2 a\r\n"
                                   "Group by a.\"Name\", a.\"Length\", a.\"Width\", a.\"Code\", a.\"Date\"")
                        .arg(quoted(tmp), quoted(scrapsFile)));
        QByteArray merged;
        if (const QString why = TModule::StockDamage(tmp, true, &merged); !why.isEmpty()) throw Error(why);
        // True when the file held other bytes before.
        changed = WriteFilesTogether(p.SaveJournal(), {{merged, scrapsFile}}).value(0);
    } catch (...) {
        try {
            DeleteTableFile(tmp);
        } catch (const Error &) {
        }
        throw;
    }
    DeleteTableFile(tmp);
    return changed;
}

void StockService::MergeEqualScraps()
{
    requireOpen(true);
    PostScraps();
    bool changed = false;
    {
        // The window's table is closed while its file is replaced and is opened again when the
        // block ends.
        Reopen reopen(*m_module.tblScraps);
        changed = MergeEqualScrapsFile(GetPaths().TempScrapsTable());
    }
    if (changed) m_module.ScrapsModified = true;
}

// ---- lists and statistics

ScrapLabelLists StockService::FillScrapsLabelLists(const std::function<QString(int)> &materialName)
{
    PostScraps();
    ScrapLabelLists l;
    Table &t = *m_module.tblScraps;
    if (!t.Active()) return l;
    DataSet::ControlsLock lock(t);
    const Bookmark here = t.GetBookmark();
    // One entry per piece: the pieces are counted before any list is made.
    qint64 stickers = 0;
    // StockPiecesAdded keeps rows below 0 from lowering the count.
    for (t.First(); !t.Eof(); t.Next()) stickers = StockPiecesAdded(stickers, StockWholeOf(t.FieldByName(QStringLiteral("MANY"))));
    if (stickers > kMaxStickers) {
        if (here) t.GotoBookmark(here);
        // Above kMaxStickers, the position is put back before CheckStickerCount is called with the
        // count.
        CheckStickerCount(stickers);
    }
    for (t.First(); !t.Eof(); t.Next()) {
        const qint64 many = StockWholeOf(t.FieldByName(QStringLiteral("MANY")));
        const QString name = t.FieldByName(QStringLiteral("NAME"))->AsString();
        const QString size =
            QStringLiteral("%1 x %2").arg(QString::number(StockWholeOf(t.FieldByName(QStringLiteral("LENGTH")))),
                                          QString::number(StockWholeOf(t.FieldByName(QStringLiteral("WIDTH")))));
        const QString mat = materialName ? materialName(codeOf(t)) : QString();
        // A row of n pieces gives n entries in each of the four lists, which stay in step; remarks
        // are empty.
        for (qint64 i = 0; i < many; ++i) {
            l.names << name;
            l.sizes << size;
            l.materials << mat;
            l.remarks << QString();
        }
    }
    if (here) t.GotoBookmark(here);
    return l;
}

QList<StockStatRow> StockService::Statistics(const MaterialList &materials)
{
    PostSheets();
    PostScraps();
    auto sums = [](const QString &table) {
        QMap<int, double> out;
        Query q;
        // Area per code is width × length × count / 1000000; for example, 2000 × 1000 × 3 gives 6.
        q.SetSQL(QStringLiteral("Select a.\"Code\" as Code, Sum(a.\"Width\"*a.\"Length\"*a.\"Many\"/1000000) as Sq "
                                "from %1 a Group by a.\"Code\"")
                     .arg(quoted(table)));
        q.Open();
        // Adds rather than assigns, because different stored codes may map to the same int through
        // codeOf.
        for (q.First(); !q.Eof(); q.Next()) out[codeOf(q)] += q.FieldByName(QStringLiteral("Sq"))->AsFloat();
        q.Close();
        return out;
    };
    QMap<int, double> sheets, scraps;
    try {
        sheets = sums(GetPaths().TempSheetsTable());
        scraps = sums(GetPaths().TempScrapsTable());
    } catch (const Error &) {
        throw Error(Msg<65063>());
    }

    MaterialList sorted = materials;
    // The stable sort by name keeps equal names in the given order. A code listed twice keeps its
    // first entry.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a.second, b.second) < 0; });
    QList<StockStatRow> rows;
    QSet<int> known;
    for (const auto &m : sorted) {
        if (known.contains(m.first)) continue;
        known.insert(m.first);
        rows << StockStatRow{m.first, m.second, sheets.value(m.first), scraps.value(m.first), true};
    }
    // Codes with stock but no known material follow, in code order, marked as unknown.
    QList<int> unknown;
    for (auto it = sheets.cbegin(); it != sheets.cend(); ++it)
        if (!known.contains(it.key())) unknown << it.key();
    for (auto it = scraps.cbegin(); it != scraps.cend(); ++it)
        if (!known.contains(it.key()) && !unknown.contains(it.key())) unknown << it.key();
    std::sort(unknown.begin(), unknown.end());
    for (int c : unknown) rows << StockStatRow{c, UnknownMaterialName(c), sheets.value(c), scraps.value(c), false};
    return rows;
}

QString StockService::PrintListSQL(bool scraps, const QString &materialsTable) const
{
    const QString work = scraps ? GetPaths().TempScrapsTable() : GetPaths().TempSheetsTable();
    // coalesce names codes missing from the materials table the same way UnknownMaterialName does.
    QString sql = QStringLiteral("select a.*, coalesce(m.\"Material\", '<неизвестный материал, код ' || "
                                 "cast(a.\"Code\" as integer) || '>') as MatName from %1 a left join %2 m "
                                 "on a.\"Code\"=m.\"Code\"")
                      .arg(quoted(work), quoted(materialsTable));
    // Only the material filter applies to the print query, not the date filter.
    if (m_filter.material != kAllMaterials) sql += QStringLiteral(" where a.\"Code\"=%1").arg(m_filter.material);
    sql += scraps ? QStringLiteral(" order by MatName, a.\"Name\"") : QStringLiteral(" order by MatName");
    return sql;
}

// ---- changes on copies

std::unique_ptr<StockChange> StockService::BeginChange()
{
    // A variant is not taken out of a stock that could not be read.
    requireOpen(false);
    // Both tables must have opened; the problem text of either is raised before any copy is made.
    requireOpen(true);
    return std::unique_ptr<StockChange>(new StockChange(*this));
}

void StockService::reopenAfterSwap()
{
    applySheetsFilter();
    applyScrapsFilter();
}

QString StockService::RestoreDamage(const QString &sheetsFile, const QString &scrapsFile, StockStateImage *image) const
{
    // Both files are read whole, once, before anything is replaced: a state
    // cut short, no table, the other table's file or records that hold no
    // values never reach the stock; what was checked is what a restore writes.
    StockStateImage read;
    // The first damaged file stops the check with its refusal text, and nothing is written.
    for (const bool scraps : {false, true}) {
        const QString damage = m_module.StockFileDamage(scraps ? scrapsFile : sheetsFile, scraps,
                                                        scraps ? &read.m_scraps : &read.m_sheets);
        if (!damage.isEmpty()) return restoreRefused(damage);
    }
    // The image is filled only when both files passed.
    if (image) *image = read;
    return {};
}

void StockService::RestoreFrom(const QString &sheetsFile, const QString &scrapsFile)
{
    StockStateImage image;
    if (const QString why = RestoreDamage(sheetsFile, scrapsFile, &image); !why.isEmpty()) throw Error(why);
    RestoreFrom(image);
}

void StockService::RestoreFrom(const StockStateImage &image)
{
    const Paths &p = GetPaths();
    // Empty bytes mean the image was never read.
    if (image.m_sheets.isEmpty() || image.m_scraps.isEmpty())
        throw Error(restoreRefused(QStringLiteral("Состояние склада не прочитано.")));
    // Pending edits are cancelled; they belong to the state being replaced.
    for (Table *t : {m_module.tblSheets, m_module.tblScraps})
        if (t->Active() && t->State() != DataSetState::Browse) t->Cancel();
    // A table that could not be opened before is opened on the files that
    // replace it, as is one that was open.
    const bool openAfter[2] = {m_module.tblSheets->Active() || !m_module.SheetsProblem().isEmpty(),
                               m_module.tblScraps->Active() || !m_module.ScrapsProblem().isEmpty()};
    {
        // On failure the tables come back on the files as they were.
        Reopen sh(*m_module.tblSheets);
        Reopen sc(*m_module.tblScraps);
        try {
            // Each state goes to both the stock table and its working copy, so nothing is left
            // unsaved after the restore.
            QList<QPair<QByteArray, QString>> files{{image.m_sheets, p.SheetsTable()},
                                                    {image.m_sheets, p.TempSheetsTable()},
                                                    {image.m_scraps, p.ScrapsTable()},
                                                    {image.m_scraps, p.TempScrapsTable()}};
            // What the list of accepted variants says follows the stock: a
            // variant accepted after the state was saved is not in it.
            QStringList gone;
            // Without m_record the accepted list is left alone. An empty one removes the list file
            // when it exists.
            if (image.m_record) {
                if (!image.m_record->isEmpty()) files.append({*image.m_record, p.AcceptedMapsFile()});
                else if (QFileInfo::exists(p.AcceptedMapsFile())) gone << p.AcceptedMapsFile();
            }
            WriteFilesTogether(p.SaveJournal(), files, gone);
        } catch (const Error &e) {
            throw Error(restoreRefused(e.message()));
        }
        m_module.StockReplaced(false);
        m_module.StockReplaced(true);
        m_module.SheetsModified = m_module.ScrapsModified = false;
        // Queued acceptances belong to the replaced copies, so both tables drop them.
        dropAcceptances(false);
        dropAcceptances(true);
        // Opened here, so that a table that does not open is said.
        QStringList problems;
        for (const bool scraps : {false, true}) {
            Table &t = scraps ? *m_module.tblScraps : *m_module.tblSheets;
            if (!openAfter[scraps]) continue;
            try {
                t.SetFile(scraps ? p.TempScrapsTable() : p.TempSheetsTable());
                t.Open();
            } catch (const Error &e) {
                problems << TModule::OpenFailureText(scraps) + QLatin1Char('\r') + e.message();
            }
        }
        reopenAfterSwap();
        // Open failures are raised after the files were replaced; the restore itself stands.
        if (!problems.isEmpty()) throw Error(problems.join(QLatin1Char('\r')));
    }
}

StockChange::StockChange(StockService &stock) : m_stock(stock)
{
    m_stock.PostSheets();
    m_stock.PostScraps();
    const Paths &p = m_stock.GetPaths();
    // The copies are taken after pending edits are posted, so those edits are included.
    m_sheets = p.TempFolder() + QStringLiteral("TempSh~.dbf");
    m_scraps = p.TempFolder() + QStringLiteral("TempSc~.dbf");
    CopyTableFile(p.TempSheetsTable(), m_sheets);
    CopyTableFile(p.TempScrapsTable(), m_scraps);
}

StockChange::~StockChange()
{
    try {
        // The copies are deleted whether Commit ran or not; a failure to delete is dropped, as a
        // destructor may not throw.
        DeleteTableFile(m_sheets);
        DeleteTableFile(m_scraps);
    } catch (...) {
    }
}

void StockChange::Commit()
{
    // A second Commit raises and changes nothing.
    if (m_done) throw Error(QStringLiteral("Изменение склада уже принято."));
    const Paths &p = m_stock.GetPaths();
    TModule &mod = m_stock.Module();
    m_stock.PostSheets();
    m_stock.PostScraps();
    QList<bool> changed;
    {
        Reopen sh(*mod.tblSheets);
        Reopen sc(*mod.tblScraps);
        // Copies that are no longer whole stock tables never replace the
        // working copies; each is read once, for the check and the write.
        QByteArray bytes[2];
        // Both copies are checked before anything is written, so one damaged copy leaves both
        // working copies as they were.
        for (const bool scraps : {false, true})
            if (const QString why = TModule::StockDamage(scraps ? m_scraps : m_sheets, scraps, &bytes[scraps]);
                !why.isEmpty())
                throw Error(why);
        changed =
            WriteFilesTogether(p.SaveJournal(), {{bytes[0], p.TempSheetsTable()}, {bytes[1], p.TempScrapsTable()}});
    }
    m_done = true;
    // m_lastChange records which working copy held other bytes before, for NoteAcceptance.
    m_stock.m_lastChange[0] = changed.value(0);
    m_stock.m_lastChange[1] = changed.value(1);
    // Flags are only raised here: a commit that changed nothing keeps earlier unsaved changes
    // marked.
    if (changed.value(0)) mod.SheetsModified = true;
    if (changed.value(1)) mod.ScrapsModified = true;
    m_stock.reopenAfterSwap();
    // Changed is emitted after both tables were filtered again.
    emit m_stock.Changed();
}

} // namespace kv
