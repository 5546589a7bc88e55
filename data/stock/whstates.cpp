#include "data/stock/whstates.h"

#include "data/messages.h"
#include "data/paths.h"
#include "data/stock/filereplace.h"
#include "platform/dates.h"
#include "platform/db/dbffile.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/text.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace kv {

namespace {

const QString kRoot = QStringLiteral("Root");
const QString kSections = QStringLiteral("Sections");

QByteArray fileBytes(const QString &path)
{
    // A pipe or a device in a file's place would never end the read.
    QFile f(resolvePath(path));
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удаётся открыть файл \"%1\".").arg(path));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) throw Error(QStringLiteral("Ошибка чтения файла \"%1\".").arg(path));
    return bytes;
}

} // namespace

WareHouseStates::WareHouseStates(const Paths &paths) : m_paths(paths) {}

QList<int> WareHouseStates::Sections() const
{
    TIniFile ini(m_paths.WHSaveIniFile());
    QList<int> out;
    // A list of any length is read in one pass: each number is looked for
    // among those before it in a set, not in the list.
    QSet<int> seen;
    for (const QString &item : ini.ReadString(kRoot, kSections, QString()).split(QLatin1Char(','))) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok && n > 0 && !seen.contains(n)) {
            seen.insert(n);
            out << n;
        }
    }
    return out;
}

QList<WareHouseState> WareHouseStates::List() const
{
    TIniFile ini(m_paths.WHSaveIniFile());
    QList<WareHouseState> out;
    // The file is looked at on disk once, not at each of its values.
    ini.Read([&] {
        for (int n : Sections()) {
            const QString sec = QString::number(n);
            out << WareHouseState{n, ini.ReadString(sec, QStringLiteral("Date"), QString()),
                                  ini.ReadString(sec, QStringLiteral("Time"), QString()),
                                  ini.ReadString(sec, QStringLiteral("Remark"), QString())};
        }
    });
    return out;
}

int WareHouseStates::NextNumber() const
{
    const QList<int> list = Sections();
    const QSet<int> used(list.cbegin(), list.cend());
    int n = 1;
    while (used.contains(n)) ++n;
    return n;
}

QString WareHouseStates::SheetsFile(int number) const
{
    return m_paths.WarehouseFolder() + QString::number(number) + QStringLiteral(".wh");
}

QString WareHouseStates::ScrapsFile(int number) const
{
    return m_paths.WarehouseFolder() + QString::number(number) + QStringLiteral("_.wh");
}

QString WareHouseStates::RecordFile(int number) const
{
    return m_paths.WarehouseFolder() + QString::number(number) + QStringLiteral(".acc");
}

QDateTime WareHouseStates::SavedAt(int number) const
{
    TIniFile ini(m_paths.WHSaveIniFile());
    const QString sec = QString::number(number);
    const QDate date = ReadDate(ini.ReadString(sec, QStringLiteral("Date"), QString()));
    const QTime time =
        QTime::fromString(ini.ReadString(sec, QStringLiteral("Time"), QString()).trimmed(), QStringLiteral("HH:mm:ss"));
    if (!date.isValid()) return {};
    return QDateTime(date, time.isValid() ? time : QTime(23, 59, 59));
}

QByteArray WareHouseStates::AcceptedRecord(int number) const
{
    QFile own(RecordFile(number));
    if (QFileInfo(own.fileName()).isFile() && own.open(QIODevice::ReadOnly)) return own.readAll();
    const AcceptedVariants list(m_paths.AcceptedMapsFile());
    const QDateTime at = SavedAt(number);
    // A state whose time is not known keeps the list: a warning too many
    // takes nothing out twice.
    return at.isValid() ? list.NotedUntil(at) : list.Bytes();
}

QString WareHouseStates::sectionsText(const QList<int> &list)
{
    QStringList items;
    for (int n : list) items << QString::number(n);
    return items.join(QLatin1Char(','));
}

int WareHouseStates::Save(const QString &remark, const QDateTime &when)
{
    QList<int> list = Sections();
    const int n = NextNumber();
    list << n;
    try {
        const QByteArray sheets = fileBytes(m_paths.SheetsTable()), scraps = fileBytes(m_paths.ScrapsTable());
        TIniFile ini(m_paths.WHSaveIniFile());
        const QByteArray index = ini.Prepare([&] {
            ini.WriteString(kRoot, kSections, sectionsText(list));
            const QString sec = QString::number(n);
            ini.WriteString(sec, QStringLiteral("Date"), formatDate(when.date()));
            ini.WriteString(sec, QStringLiteral("Time"), when.time().toString(QStringLiteral("HH:mm:ss")));
            ini.WriteString(sec, QStringLiteral("Remark"), remark);
        });
        // The tables, the list of accepted variants they hold and the index
        // in one step: a state is listed only with its files whole.
        WriteFilesTogether(m_paths.SaveJournal(),
                           {{sheets, SheetsFile(n)},
                            {scraps, ScrapsFile(n)},
                            {AcceptedVariants(m_paths.AcceptedMapsFile()).Bytes(), RecordFile(n)},
                            {index, m_paths.WHSaveIniFile()}});
    } catch (const Error &) {
        throw Error(Msg<65087>());
    }
    return n;
}

void WareHouseStates::SetRemark(int number, const QString &remark)
{
    TIniFile ini(m_paths.WHSaveIniFile());
    ini.WriteString(QString::number(number), QStringLiteral("Remark"), remark);
}

void WareHouseStates::Delete(int number)
{
    QList<int> list = Sections();
    list.removeAll(number);
    TIniFile ini(m_paths.WHSaveIniFile());
    const QByteArray index = ini.Prepare([&] {
        ini.WriteString(kRoot, kSections, sectionsText(list));
        ini.EraseSection(QString::number(number));
    });
    // The state leaves the index with its files, in one step.
    QStringList gone;
    for (const QString &f : {SheetsFile(number), ScrapsFile(number), RecordFile(number)})
        if (QFileInfo::exists(f)) gone << f;
    WriteFilesTogether(m_paths.SaveJournal(), {{index, m_paths.WHSaveIniFile()}}, gone);
}

int SaveWareHouseState(StockService &stock, WareHouseStates &states, const StockAsk &ask,
                       const std::function<std::optional<QString>()> &askRemark)
{
    stock.PostSheets();
    stock.PostScraps();
    if (stock.SheetsDirty()) {
        switch (ask(Msg<65085>())) {
        case StockAnswer::Cancel: return 0;
        case StockAnswer::Yes: stock.SaveSheets(); break;
        case StockAnswer::No: break;
        }
    }
    if (stock.ScrapsDirty()) {
        switch (ask(Msg<65086>())) {
        case StockAnswer::Cancel: return 0;
        case StockAnswer::Yes: stock.SaveScraps(); break;
        case StockAnswer::No: break;
        }
    }
    const std::optional<QString> remark = askRemark();
    if (!remark) return 0;
    return states.Save(*remark);
}

bool RestoreWareHouseState(StockService &stock, WareHouseStates &states, int number, const StockAsk &ask,
                           const std::function<std::optional<QString>()> &askRemark)
{
    // A damaged state is refused before the user is asked anything; the
    // files read for the check are what is restored.
    StockStateImage image;
    if (const QString why = stock.RestoreDamage(states.SheetsFile(number), states.ScrapsFile(number), &image);
        !why.isEmpty())
        throw Error(why);
    switch (ask(Msg<65057>())) {
    case StockAnswer::Cancel: return false;
    case StockAnswer::Yes:
        // The user asked for a backup: no backup, no restore.
        if (SaveWareHouseState(stock, states, ask, askRemark) == 0) return false;
        break;
    case StockAnswer::No: break;
    }
    image.SetAcceptedRecord(states.AcceptedRecord(number));
    stock.RestoreFrom(image);
    return true;
}

} // namespace kv
