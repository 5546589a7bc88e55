#include "data/stock/accept.h"

#include "data/matoptions.h"
#include "data/messages.h"
#include "data/paths.h"
#include "data/settings.h"
#include "data/stock/sheetcount.h"
#include "data/stock/stock.h"
#include "platform/db/table.h"
#include "platform/db/tablebatch.h"
#include "platform/error.h"
#include "platform/text.h"

#include <QHash>
#include <QSet>

#include <map>
#include <memory>

namespace kv {

namespace {

const QString kName = QStringLiteral("NAME"), kLength = QStringLiteral("LENGTH"), kWidth = QStringLiteral("WIDTH"),
              kMany = QStringLiteral("MANY"), kCode = QStringLiteral("CODE");

std::unique_ptr<Table> openFile(const QString &path)
{
    auto t = std::make_unique<Table>();
    t->SetFile(path);
    t->Open();
    return t;
}

qint64 intOf(DataSet &t, const QString &field)
{
    return StockWholeOf(t.FieldByName(field));
}

// Codes in use per material in the off-cut table, so automatic codes skip them.
QHash<int, QSet<QString>> codesInUse(Table &t)
{
    QHash<int, QSet<QString>> used;
    for (t.First(); !t.Eof(); t.Next())
        used[int(intOf(t, kCode))].insert(t.FieldByName(kName)->AsString().trimmed());
    return used;
}

void checkName(const QString &name)
{
    if (toCp1251(name).size() > kScrapNameSize)
        throw Error(QStringLiteral("Шифр остатка \"%1\" длиннее %2 знаков.").arg(name).arg(kScrapNameSize));
}

// Stock short of what the maps used: `what` is the kind of rows, in the
// genitive ("остатков", "стандартных листов").
QString shortfall(const QString &what, qint64 length, qint64 width, int code, qint64 taken, qint64 used)
{
    return QStringLiteral("На складе было меньше %1 %2x%3 (материал %4), чем использовано в картах раскроя: "
                          "списано %5 из %6.")
        .arg(what)
        .arg(length)
        .arg(width)
        .arg(code)
        .arg(taken)
        .arg(used);
}

} // namespace

AcceptOutcome AcceptVariant(StockService &stock, Settings &settings, MapDocument &doc, const QDate &today)
{
    AcceptOutcome out;
    const bool autoMark = settings.Ini().ReadBool(QStringLiteral("Default"), QStringLiteral("AutoScrapsMark"), false);
    std::unique_ptr<StockChange> change = stock.BeginChange();
    MapDocument result = doc;
    std::map<int, TMarkSettings> marks; // per material, numbers given so far
    QString cutCode;    // the first automatic code cut to the name field
    int cutMaterial = 0;
    {
        std::unique_ptr<Table> scraps = openFile(change->ScrapsFile());
        QHash<int, QSet<QString>> used = codesInUse(*scraps);
        // Every row taken and added reaches the copy in one write.
        UpdateTables({change->ScrapsFile()}, [&] {
            // The stock off-cuts come out before any off-cut a map leaves
            // comes in: a stock short of them never takes a new one.
            for (const MapTab &tab : result.Tabs) {
                const int c = tab.MaterialCode;
                if (tab.IsScraps && tab.Quantity > 0) {
                    // The map cut `Quantity` off-cuts of that size (and name,
                    // when it has one): they come out of every row they
                    // stand in, as sheets do, and only those.
                    const qint64 taken = TakeScraps(*scraps, c, tab.RealWidth, tab.RealHeight, tab.SheetName,
                                                    tab.Quantity, &out.scrapsTaken);
                    if (taken < tab.Quantity)
                        out.warnings << shortfall(QStringLiteral("остатков"), tab.RealWidth, tab.RealHeight, c, taken,
                                                  tab.Quantity);
                }
            }
            for (MapTab &tab : result.Tabs) {
                const int c = tab.MaterialCode;
                for (MapScrap &s : tab.Scraps) {
                    if (s.ScrapType != stNormalScrap) continue;
                    if (autoMark && s.ScrapName.trimmed().isEmpty()) {
                        auto it = marks.find(c);
                        if (it == marks.end()) {
                            TMarkSettings m = UnpackMarkSettings(settings.Ini(), MaterialSection(c));
                            if (!m.MarkNumbering) m.MarkMaxNumber = 0;
                            it = marks.emplace(c, m).first;
                        }
                        const QSet<QString> &taken = used[c];
                        // A prefix and suffix too long for the field with the
                        // number make a shorter code, and the variant is
                        // still accepted.
                        bool cut = false;
                        const QString code =
                            NextScrapMark(it->second, [&](const QString &n) { return taken.contains(n); }, &cut);
                        if (cut && cutCode.isEmpty()) {
                            cutCode = code;
                            cutMaterial = c;
                        }
                        s.ScrapName = code;
                        s.Text = code;
                    }
                    checkName(s.ScrapName);
                    used[c].insert(s.ScrapName.trimmed());
                    scraps->AppendRecord({s.ScrapName, double(s.RealWidth), double(s.RealHeight), double(tab.Quantity),
                                          double(c), today});
                    ++out.scrapsAdded;
                }
            }
        });
        scraps->Close();
    }

    try {
        stock.MergeEqualScrapsFile(change->ScrapsFile());
    } catch (const Error &e) {
        throw Error(Msg<65173>() + QLatin1Char('\r') + e.message());
    }

    try {
        // The sheets the maps used come out of the rows of their size, not
        // an overwrite with the count left: rows split in two, or stock
        // changed since the run, keep every sheet the maps did not use.
        std::unique_ptr<Table> sheets = openFile(change->SheetsFile());
        UpdateTables({change->SheetsFile()}, [&] {
            for (const UsedSheetSize &u : SheetsUsed(result.UsingSheets)) {
                if (u.used <= 0) continue;
                const qint64 taken = TakeSheets(*sheets, u.code, u.length, u.width, u.used);
                if (taken > 0) ++out.sheetsUpdated;
                if (taken < u.used)
                    out.warnings << shortfall(QStringLiteral("стандартных листов"), u.length, u.width, u.code, taken,
                                              u.used);
            }
        });
        sheets->Close();
    } catch (const Error &e) {
        throw Error(QStringLiteral("ВНИМАНИЕ!\r\rПроизошла ошибка при изменении базы стандартных листов!\r"
                                   "Склад не изменён.\r%1")
                        .arg(e.message()));
    }

    change->Commit();
    if (!cutCode.isEmpty()) out.warnings << MarkCutMessage(cutMaterial, cutCode);
    // The warehouse has changed: what follows must not undo the acceptance.
    // The counters of every material reach the settings in one write.
    try {
        settings.Ini().Update([&] {
            for (const auto &[code, m] : marks) {
                TMarkSettings saved = UnpackMarkSettings(settings.Ini(), MaterialSection(code));
                if (!saved.MarkNumbering) continue;
                saved.MarkMaxNumber = m.MarkMaxNumber;
                PackMarkSettings(settings.Ini(), MaterialSection(code), saved);
            }
        });
    } catch (const Error &e) {
        out.warnings << e.message();
    }
    if (result.Tabs != doc.Tabs) result.Modified = true;
    doc = std::move(result);
    return out;
}

} // namespace kv
