#include "data/stock/accept.h"

#include "data/maps/mapfiles.h"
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

bool fitsName(const QString &name) { return toCp1251(name).size() <= kScrapNameSize; }

// `head` cut from its end until it fits the name field with `tail`.
QString fitWith(QString head, const QString &tail)
{
    while (!fitsName(head + tail) && !head.isEmpty()) head.chop(1);
    return head + tail;
}

// Off-cut codes of the maps longer than the stock's name field, cut to it as
// automatic marking cuts its codes: a number that ends the code stays whole,
// the same code is cut the same way, and codes that differed stay different
// from each other, from the codes the maps bring whole and from the codes the
// material has in stock (a number of its own is put at the end when needed).
class LongCodes
{
public:
    // The codes of the maps' usable off-cuts that fit, kept for themselves.
    void Reserve(int material, const QString &code) { m_whole[material].insert(code.trimmed()); }

    QString Fit(int material, const QString &code, const std::function<bool(const QString &)> &inStock)
    {
        const auto key = qMakePair(material, code);
        if (const auto it = m_cut.constFind(key); it != m_cut.constEnd()) return *it;
        // Blanks at the end are what the field pads with anyway.
        QString text = code;
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
        QString name = text;
        if (!fitsName(text)) {
            qsizetype at = text.size();
            while (at > 0 && text[at - 1] >= QLatin1Char('0') && text[at - 1] <= QLatin1Char('9')) --at;
            // A number as long as half the field is no number to keep.
            const bool number = text.size() - at <= kScrapNameSize / 2;
            const QString head = number ? text.left(at) : text;
            const QString digits = number ? text.mid(at) : QString();
            const auto taken = [&](const QString &n) {
                const QString t = n.trimmed();
                return inStock(t) || m_whole.value(material).contains(t) || m_given.value(material).contains(t);
            };
            name = fitWith(head, digits);
            // Each turn passes a code in use, so the loop ends within as many
            // turns as codes are taken.
            for (int n = 2; taken(name); ++n) name = fitWith(head, digits + QStringLiteral("~%1").arg(n));
            ++m_count;
            if (m_firstCode.isEmpty()) {
                m_firstCode = code;
                m_firstName = name;
            }
        }
        m_cut.insert(key, name);
        m_given[material].insert(name.trimmed());
        return name;
    }

    // The one notice of the codes cut; empty when none was.
    QString Notice() const
    {
        if (m_count == 0) return {};
        QString text = QStringLiteral("Шифр остатка \"%1\" длиннее %2 знаков: на склад он принят как \"%3\".")
                           .arg(m_firstCode, QString::number(kScrapNameSize), m_firstName);
        if (m_count > 1) text += QStringLiteral("\rВсего укорочено шифров остатков: %1.").arg(m_count);
        return text;
    }

private:
    QHash<QPair<int, QString>, QString> m_cut;
    QHash<int, QSet<QString>> m_whole, m_given;
    int m_count = 0;
    QString m_firstCode, m_firstName;
};

// Stock short of what the maps used: `what` is the kind of rows, in the
// genitive ("остатков", "стандартных листов").
QString shortfall(const QString &what, qint64 length, qint64 width, const QString &material, qint64 taken, qint64 used)
{
    return QStringLiteral("На складе было меньше %1 %2x%3 (материал %4), чем использовано в картах раскроя: "
                          "списано %5 из %6.")
        .arg(what, QString::number(length), QString::number(width), material, QString::number(taken),
             QString::number(used));
}

} // namespace

AcceptOutcome AcceptVariant(StockService &stock, Settings &settings, MapDocument &doc, const QDate &today,
                            const std::function<QString(int)> &materialName)
{
    // Maps of values no run gives (a file made elsewhere) change nothing.
    if (const QString bad = MapValuesDamage(doc, true); !bad.isEmpty()) throw Error(bad);
    AcceptOutcome out;
    const auto material = [&](int code) {
        return MaterialInNotice(code, materialName ? materialName(code) : QString());
    };
    LongCodes longCodes;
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
                        out.notices << shortfall(QStringLiteral("остатков"), tab.RealWidth, tab.RealHeight, material(c),
                                                 taken, tab.Quantity);
                }
            }
            // A map cut 0 times leaves no off-cut.
            for (const MapTab &tab : result.Tabs)
                if (tab.Quantity > 0)
                    for (const MapScrap &s : tab.Scraps)
                        if (s.ScrapType == stNormalScrap && fitsName(s.ScrapName))
                            longCodes.Reserve(tab.MaterialCode, s.ScrapName);
            for (MapTab &tab : result.Tabs) {
                const int c = tab.MaterialCode;
                if (tab.Quantity <= 0) continue;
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
                    if (!fitsName(s.ScrapName)) {
                        const QSet<QString> &inStock = used[c];
                        s.ScrapName =
                            longCodes.Fit(c, s.ScrapName, [&](const QString &n) { return inStock.contains(n); });
                        s.Text = s.ScrapName;
                    }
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
                    out.notices << shortfall(QStringLiteral("стандартных листов"), u.length, u.width, material(u.code),
                                             taken, u.used);
            }
        });
        sheets->Close();
    } catch (const Error &e) {
        throw Error(QStringLiteral("ВНИМАНИЕ!\r\rПроизошла ошибка при изменении базы стандартных листов!\r"
                                   "Склад не изменён.\r%1")
                        .arg(e.message()));
    }

    change->Commit();
    if (!cutCode.isEmpty())
        out.notices << MarkCutMessage(cutMaterial, materialName ? materialName(cutMaterial) : QString(), cutCode);
    if (const QString cut = longCodes.Notice(); !cut.isEmpty()) out.notices << cut;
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
        out.failures << e.message();
    }
    if (result.Tabs != doc.Tabs) result.Modified = true;
    doc = std::move(result);
    return out;
}

} // namespace kv
