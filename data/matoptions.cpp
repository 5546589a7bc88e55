/*
 * Converts per-material options between typed structs and the comma-text keys Mark, Scrap, Optim
 * and WH of a material section, reading and writing them through TIniFile. Unpacking goes item by
 * item through item, intItem and boolItem, so short or garbled lists fall back to defaults. The
 * Optim getters and setters work on single items by index, and the setters first normalize a list
 * too short for their index. UpgradeSettingsFile backs the file up, then rewrites every version-1
 * material section into the packed keys and sets Version to 2 in one Update. The marking routines
 * build off-cut codes of prefix, number and suffix, held to kScrapNameSize bytes of CP1251, and
 * NewScrapMark stores the last number given back into the section.
 */
#include "data/matoptions.h"

#include "data/settings.h"
#include "engine/driver.h"
#include "engine/raskroy.h"
#include "platform/db/dbffile.h"
#include "platform/error.h"
#include "platform/readfile.h"
#include "platform/text.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace kv {

namespace {

QString item(const QStringList &items, int i)
{
    // An index past the end gives an empty string, so an item absent from a short list reads as
    // empty; e.g. item({"a"}, 3) is "".
    return i < items.size() ? items.at(i) : QString();
}

// A missing or garbled number gives the default: a hand-edited file must not
// stop the program.
int intItem(const QStringList &items, int i, int def = 0)
{
    if (i >= items.size()) return def;
    // The item is trimmed before parsing, so " 12" gives 12, while "x" gives def just like a
    // missing index.
    const std::optional<int> v = TIniFile::parseInteger(items.at(i).trimmed());
    return v ? *v : def;
}

bool boolItem(const QStringList &items, int i, bool def = false)
{
    // The default goes in as 1 or 0, and any nonzero number reads as true: "2" gives true, "0"
    // false, a missing item def.
    return intItem(items, i, def ? 1 : 0) != 0;
}

// Flags are written as "1" or "0", which boolItem reads back through intItem.
QString b(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
QString n(int v) { return QString::number(v); }

QStringList readItems(const TIniFile &ini, const QString &section, const char *key)
{
    // An absent key is read as an empty string before splitting.
    return fromCommaText(ini.ReadString(section, QLatin1String(key), QString()));
}

void writeItems(TIniFile &ini, const QString &section, const char *key, const QStringList &items)
{
    ini.WriteString(section, QLatin1String(key), toCommaText(items));
}

// Sets items of Optim, keeping the others as they stand; a list too short for
// the highest index is normalized first.
void setOptimItems(TIniFile &ini, const QString &section, std::initializer_list<std::pair<int, QString>> values)
{
    // highest is the largest index to be set; e.g. SetOptimSheetSize passes 1 and 2, so a stored
    // list of two items or fewer is normalized first.
    int highest = 0;
    for (const auto &v : values) highest = std::max(highest, v.first);
    // Normalized and set in one write.
    ini.Update([&] {
        QStringList items = readItems(ini, section, matkey::Optim);
        // items[index] needs index < size. PackOptim writes one item per optim index, eleven in
        // all, so after normalizing the reread list reaches every index. Normalizing also turns
        // missing or bad items into their defaults.
        if (items.size() <= highest) {
            NormalizeOptimSettings(ini, section);
            items = readItems(ini, section, matkey::Optim);
        }
        // Only the given indexes change; every other item keeps its stored text, even one that
        // unpacking would not parse.
        for (const auto &v : values) items[v.first] = v.second;
        writeItems(ini, section, matkey::Optim, items);
    });
}

} // namespace

QString PackMark(const TMarkSettings &m)
{
    // The item order is the order UnpackMark reads: numbering flag, prefix, suffix, last number.
    return toCommaText({b(m.MarkNumbering), m.MarkPrefix, m.MarkSuffix, n(m.MarkMaxNumber)});
}

TMarkSettings UnpackMark(const QString &text)
{
    const QStringList it = fromCommaText(text);
    // A missing key unpacks to numbering off, empty prefix and suffix, and last number 0.
    TMarkSettings m;
    m.MarkNumbering = boolItem(it, 0);
    m.MarkPrefix = item(it, 1);
    m.MarkSuffix = item(it, 2);
    m.MarkMaxNumber = intItem(it, 3);
    return m;
}

QString PackScrap(const TScrapSettings &s)
{
    // Twelve items, in the index order UnpackScrap reads them back; DeleteWaste is stored as a
    // number, not a flag.
    return toCommaText({b(s.CheckLogicSumma), b(s.CheckLength), n(s.Length), b(s.CheckHeight), n(s.Height),
                        b(s.CheckSquare), n(s.Square), b(s.CheckSquareWidth), n(s.SquareWidth),
                        b(s.CheckSquareHeight), n(s.SquareHeight), n(s.DeleteWaste)});
}

TScrapSettings UnpackScrap(const QString &text)
{
    const QStringList it = fromCommaText(text);
    TScrapSettings s;
    s.CheckLogicSumma = boolItem(it, 0);
    s.CheckLength = boolItem(it, 1);
    s.Length = intItem(it, 2);
    s.CheckHeight = boolItem(it, 3);
    s.Height = intItem(it, 4);
    s.CheckSquare = boolItem(it, 5);
    s.Square = intItem(it, 6);
    s.CheckSquareWidth = boolItem(it, 7);
    s.SquareWidth = intItem(it, 8);
    s.CheckSquareHeight = boolItem(it, 9);
    s.SquareHeight = intItem(it, 10);
    s.DeleteWaste = intItem(it, 11);
    return s;
}

QString PackOptim(const TOptimSettings &o)
{
    // The positions match the optim enum, which UnpackOptim and the single-item getters and
    // setters use as indexes.
    return toCommaText({b(o.Enabled), n(o.SheetWidth), n(o.SheetHeight), b(o.UseScraps), b(o.Standart),
                        n(o.ExSearch), n(o.AlgorithmNumber), n(o.DefQuantity), b(o.Algorithm), o.Remark,
                        b(o.OneDimOpt)});
}

TOptimSettings UnpackOptim(const QString &text)
{
    const QStringList it = fromCommaText(text);
    TOptimSettings o;
    // Enabled alone defaults to true, so a section without Optim counts as enabled; every other
    // item defaults to 0, false or empty.
    o.Enabled = boolItem(it, optim::Enabled, true);
    o.SheetWidth = intItem(it, optim::SheetWidth);
    o.SheetHeight = intItem(it, optim::SheetHeight);
    o.UseScraps = boolItem(it, optim::UseScraps);
    o.Standart = boolItem(it, optim::Standart);
    o.ExSearch = intItem(it, optim::ExSearch);
    o.AlgorithmNumber = intItem(it, optim::AlgorithmNumber);
    o.DefQuantity = intItem(it, optim::DefQuantity);
    o.Algorithm = boolItem(it, optim::Algorithm);
    o.Remark = item(it, optim::Remark);
    o.OneDimOpt = boolItem(it, optim::OneDimOpt);
    return o;
}

QString PackWH(int count)
{
    // WH holds a single number as one-item comma text.
    return toCommaText({n(count)});
}

int UnpackWH(const QString &text)
{
    // Only the first item counts; an empty key or a non-numeric first item gives 0.
    return intItem(fromCommaText(text), 0);
}

void PackMarkSettings(TIniFile &ini, const QString &section, const TMarkSettings &m)
{
    // Each Pack…Settings writes its whole key, replacing the earlier value; each Unpack…Settings
    // reads with an empty default, so a missing key gives the defaults of its items.
    ini.WriteString(section, QLatin1String(matkey::Mark), PackMark(m));
}

TMarkSettings UnpackMarkSettings(const TIniFile &ini, const QString &section)
{
    return UnpackMark(ini.ReadString(section, QLatin1String(matkey::Mark), QString()));
}

void PackScrapSettings(TIniFile &ini, const QString &section, const TScrapSettings &s)
{
    ini.WriteString(section, QLatin1String(matkey::Scrap), PackScrap(s));
}

TScrapSettings UnpackScrapSettings(const TIniFile &ini, const QString &section)
{
    return UnpackScrap(ini.ReadString(section, QLatin1String(matkey::Scrap), QString()));
}

void PackOptimSettings(TIniFile &ini, const QString &section, const TOptimSettings &o)
{
    ini.WriteString(section, QLatin1String(matkey::Optim), PackOptim(o));
}

TOptimSettings UnpackOptimSettings(const TIniFile &ini, const QString &section)
{
    return UnpackOptim(ini.ReadString(section, QLatin1String(matkey::Optim), QString()));
}

void PackWHSettings(TIniFile &ini, const QString &section, int count)
{
    ini.WriteString(section, QLatin1String(matkey::WH), PackWH(count));
}

int UnpackWHSettings(const TIniFile &ini, const QString &section)
{
    return UnpackWH(ini.ReadString(section, QLatin1String(matkey::WH), QString()));
}

void NormalizeOptimSettings(TIniFile &ini, const QString &section)
{
    // A round trip: the read fills missing or bad items with defaults and PackOptim writes all
    // eleven back. Valid items keep their values; items past the eleventh are not written again.
    PackOptimSettings(ini, section, UnpackOptimSettings(ini, section));
}

void GetOptimSheetSize(const TIniFile &ini, const QString &section, int &width, int &height)
{
    // The list is read directly rather than through UnpackOptim, so only the two items are parsed;
    // a missing key gives 0 by 0.
    const QStringList it = readItems(ini, section, matkey::Optim);
    width = intItem(it, optim::SheetWidth);
    height = intItem(it, optim::SheetHeight);
}

bool GetOptimStandart(const TIniFile &ini, const QString &section)
{
    return boolItem(readItems(ini, section, matkey::Optim), optim::Standart);
}

bool GetOptimEnabled(const TIniFile &ini, const QString &section)
{
    // Same default as UnpackOptim: true when the item is missing.
    return boolItem(readItems(ini, section, matkey::Optim), optim::Enabled, true);
}

void SetOptimSheetSize(TIniFile &ini, const QString &section, int width, int height)
{
    // Both sizes go through one setOptimItems call, so they land in a single write.
    setOptimItems(ini, section, {{optim::SheetWidth, n(width)}, {optim::SheetHeight, n(height)}});
}

void SetOptimStandart(TIniFile &ini, const QString &section, bool value)
{
    setOptimItems(ini, section, {{optim::Standart, b(value)}});
}

void SetOptimExSearch(TIniFile &ini, const QString &section, int value)
{
    setOptimItems(ini, section, {{optim::ExSearch, n(value)}});
}

void SetOptimAlgorithmNumber(TIniFile &ini, const QString &section, int value)
{
    setOptimItems(ini, section, {{optim::AlgorithmNumber, n(value)}});
}

void SetOptimDefQuantity(TIniFile &ini, const QString &section, int value)
{
    setOptimItems(ini, section, {{optim::DefQuantity, n(value)}});
}

void SetOptimAlgorithm(TIniFile &ini, const QString &section, bool value)
{
    setOptimItems(ini, section, {{optim::Algorithm, b(value)}});
}

void SetOptimRemark(TIniFile &ini, const QString &section, const QString &value)
{
    setOptimItems(ini, section, {{optim::Remark, value}});
}

void SetOptimOneDimOpt(TIniFile &ini, const QString &section, bool value)
{
    setOptimItems(ini, section, {{optim::OneDimOpt, b(value)}});
}

void LoadScrapLimits(const TIniFile &settings, int materialCode, engine::TRaskroyParams &p)
{
    // 999 is every material at once: it has no options of its own.
    if (materialCode == 999) {
        engine::ApplyScrapLimits(p, TScrapSettings{});
        return;
    }
    // Any other code reads the Scrap key of its own section; a missing key unpacks with every item
    // 0 or false.
    engine::ApplyScrapLimits(p, UnpackScrapSettings(settings, MaterialSection(materialCode)));
}

namespace {

// Only "Material" followed by a code: "Materials_Window" shares the prefix
// and must keep its own keys.
bool isMaterialSection(const QString &name)
{
    // The first eight characters go through sameText. Anything with a space or '+' after them is
    // refused, whatever toInt makes of it. E.g. "Material12" passes, "Materials_Window" fails
    // because "s_Window" is no number, and "Material" alone fails on the empty rest.
    if (!sameText(name.left(8), QStringLiteral("Material"))) return false;
    const QString rest = name.mid(8);
    bool ok = false;
    rest.toInt(&ok);
    return ok && !rest.isEmpty() && !rest.contains(QLatin1Char(' ')) && !rest.contains(QLatin1Char('+'));
}

// Every per-option key a version-1 material section may hold; any one of them present marks the
// section as not yet migrated.
const char *const kOldKeys[] = {
    "MarkSuffix", "MarkMaxNumber", "MarkPrefix", "MarkNumbering",
    "Length", "CheckHeight", "Height", "CheckSquare", "Square", "CheckSquareWidth", "SquareWidth",
    "CheckSquareHeight", "SquareHeight", "CheckLength", "CheckLogicSumma",
    "SheetHeight", "UseScraps", "Standart", "ExSearch", "AlgorithmNumber", "DefQuantity", "Algorithm",
    "Remark", "OneDimOpt", "SheetWidth", "Enabled", "MinSheetsQuantity",
};

void migrateSection(TIniFile &ini, const QString &sec)
{
    bool hasOld = false;
    for (const char *k : kOldKeys) hasOld = hasOld || ini.ValueExists(sec, QLatin1String(k));
    const bool hasPacked = ini.ValueExists(sec, QLatin1String(matkey::Mark))
                           || ini.ValueExists(sec, QLatin1String(matkey::Scrap))
                           || ini.ValueExists(sec, QLatin1String(matkey::Optim))
                           || ini.ValueExists(sec, QLatin1String(matkey::WH));
    // Already packed (a file that lost its Version key): erasing would lose it.
    if (!hasOld && hasPacked) return;

    // A section with neither old nor packed keys still goes on and gets the four packed keys with
    // their defaults; one with both is rebuilt from its old keys. The lambdas read with defaults
    // 0, false and empty.
    auto i = [&](const char *k, int def = 0) { return ini.ReadInteger(sec, QLatin1String(k), def); };
    auto bl = [&](const char *k, bool def = false) { return ini.ReadBool(sec, QLatin1String(k), def); };
    auto s = [&](const char *k) { return ini.ReadString(sec, QLatin1String(k), QString()); };

    TMarkSettings m;
    m.MarkSuffix = s("MarkSuffix");
    m.MarkMaxNumber = i("MarkMaxNumber");
    m.MarkPrefix = s("MarkPrefix");
    m.MarkNumbering = bl("MarkNumbering");

    TScrapSettings sc;
    sc.Length = i("Length");
    sc.CheckHeight = bl("CheckHeight");
    sc.Height = i("Height");
    sc.CheckSquare = bl("CheckSquare");
    sc.Square = i("Square");
    sc.CheckSquareWidth = bl("CheckSquareWidth");
    sc.SquareWidth = i("SquareWidth");
    sc.CheckSquareHeight = bl("CheckSquareHeight");
    sc.SquareHeight = i("SquareHeight");
    sc.CheckLength = bl("CheckLength");
    sc.CheckLogicSumma = bl("CheckLogicSumma");
    // There is no old key for DeleteWaste; every migrated section gets 1.
    sc.DeleteWaste = 1;

    TOptimSettings o;
    o.SheetHeight = i("SheetHeight");
    o.UseScraps = bl("UseScraps");
    o.Standart = bl("Standart");
    o.ExSearch = i("ExSearch");
    o.AlgorithmNumber = i("AlgorithmNumber");
    o.DefQuantity = i("DefQuantity");
    o.Algorithm = bl("Algorithm");
    o.Remark = s("Remark");
    o.OneDimOpt = bl("OneDimOpt");
    o.SheetWidth = i("SheetWidth");
    // Enabled alone defaults to true, as in UnpackOptim.
    o.Enabled = bl("Enabled", true);

    // MinSheetsQuantity becomes the single item of WH.
    const int wh = i("MinSheetsQuantity");

    // Every value is read before the erase, which removes the old keys it comes from. The erase
    // also drops any other key of the section.
    ini.Update([&] {
        ini.EraseSection(sec);
        PackMarkSettings(ini, sec, m);
        PackScrapSettings(ini, sec, sc);
        PackOptimSettings(ini, sec, o);
        PackWHSettings(ini, sec, wh);
    });
}

} // namespace

bool UpgradeSettingsFile(TIniFile &ini, const QString &backupFile)
{
    // Version above 1 means the file is already packed: nothing is written and the result is
    // false.
    if (ReadKey(ini, key::Version) > 1) return false;

    const QString file = ini.FileName();
    // A file not yet on disk has nothing to back up; only the migration below runs.
    const bool onDisk = QFile::exists(file);
    if (onDisk) {
        ini.UpdateFile();
        // The copy goes to a temporary file that replaces the old backup only
        // when complete, and only a file that reads cleanly becomes the backup:
        // the last good copy is never replaced by a damaged one, nor by an
        // empty file (a new installation's), which is no backup.
        QByteArray bytes;
        ReadWholeFile(file, bytes);
        try {
            // A backup the program may not read is never replaced unseen.
            QByteArray old;
            QString why;
            const QFileInfo backup(backupFile);
            // A backup already there, or a symlink by that name even if dangling, must read back
            // before it may be overwritten; a read failure throws with its reason, which the catch
            // below wraps.
            if ((backup.exists() || backup.isSymLink()) && !ReadWholeFile(backupFile, old, &why)) throw Error(why, why);
            // SettingsTextIsBackup decides whether the current text may become the backup; if not,
            // the old backup stays and the migration still goes ahead.
            if (SettingsTextIsBackup(bytes)) writeFileAtomically(backupFile, bytes);
        } catch (const Error &e) {
            QString text = QStringLiteral("Не удалось создать резервную копию файла настроек \"%1\".\r"
                                          "Файл настроек не обновлён.").arg(backupFile);
            if (!e.cause().isEmpty()) text += QLatin1Char('\r') + e.cause();
            throw Error(text, e.cause());
        }
    }

    // Every section and the version in one write: a kill leaves the file of
    // version 1 or the whole file of version 2.
    ini.Update([&] {
        // Only sections that pass isMaterialSection are rewritten; the others keep their keys.
        for (const QString &sec : ini.ReadSections())
            if (isMaterialSection(sec)) migrateSection(ini, sec);
        WriteKey(ini, key::Version, 2);
    });
    return true;
}

namespace {

QString markTooLong(const QString &name)
{
    return QStringLiteral("Шифр остатка \"%1\" длиннее %2 знаков.\rИзмените префикс или суффикс маркировки.")
        .arg(name, QString::number(kScrapNameSize));
}

bool fitsName(const QString &name)
{
    // The length is counted after conversion to CP1251 and compared with kScrapNameSize, 20.
    return toCp1251(name).size() <= kScrapNameSize;
}

} // namespace

QString MarkCode(const TMarkSettings &mark, int number, bool *cut)
{
    // E.g. prefix "ABCDEFGHIJ", number 12345, suffix "KLMNOPQ" make 22 bytes: the suffix is
    // chopped to "KLMNO" for 20, and the prefix stays whole.
    const QString digits = QString::number(number);
    QString prefix = mark.MarkPrefix, suffix = mark.MarkSuffix;
    // The number is what tells the codes apart: the suffix gives way first,
    // then the prefix, from their ends.
    while (!fitsName(prefix + digits + suffix) && !suffix.isEmpty()) suffix.chop(1);
    while (!fitsName(prefix + digits + suffix) && !prefix.isEmpty()) prefix.chop(1);
    // cut is optional; it reports whether either part lost characters.
    if (cut) *cut = prefix != mark.MarkPrefix || suffix != mark.MarkSuffix;
    return prefix + digits + suffix;
}

QString CheckMarkFits(const TMarkSettings &mark)
{
    // The first number a new code takes: the stored last number plus one with numbering on, else
    // 1, as NewScrapMark counts from 0. A negative or INT_MAX last number gives 1 here, while
    // NextScrapMark throws for it.
    const int start = mark.MarkNumbering && mark.MarkMaxNumber >= 0 && mark.MarkMaxNumber < INT_MAX
                          ? mark.MarkMaxNumber + 1
                          : 1;
    const QString name = mark.MarkPrefix + QString::number(start) + mark.MarkSuffix;
    return fitsName(name) ? QString() : markTooLong(name);
}

QString MaterialInNotice(int materialCode, const QString &materialName)
{
    // A blank or all-space name gives way to the code.
    if (materialName.trimmed().isEmpty()) return QStringLiteral("с кодом %1").arg(materialCode);
    return QStringLiteral("\"%1\"").arg(materialName);
}

QString MarkCutMessage(int materialCode, const QString &materialName, const QString &example)
{
    return QStringLiteral("Префикс и суффикс маркировки остатков (материал %1) вместе с номером длиннее "
                          "%2 знаков: шифры остатков укорочены, например \"%3\".\r"
                          "Измените префикс или суффикс маркировки.")
        .arg(MaterialInNotice(materialCode, materialName), QString::number(kScrapNameSize), example);
}

QString NextScrapMark(TMarkSettings &mark, const std::function<bool(const QString &)> &taken, bool *cut)
{
    QString name;
    // Each turn either finds a free code or passes one in use, so the loop
    // ends within as many turns as codes are taken.
    do {
        // The check comes before the increment, so ++ never overflows; a negative last number is
        // refused the same way.
        if (mark.MarkMaxNumber >= INT_MAX || mark.MarkMaxNumber < 0)
            throw Error(QStringLiteral("Исчерпаны номера для маркировки остатков."));
        ++mark.MarkMaxNumber;
        name = mark.MarkPrefix + QString::number(mark.MarkMaxNumber) + mark.MarkSuffix;
        // Without cut the caller gets an error rather than a shortened code; with it, MarkCode
        // shortens the code and the flag builds up over the turns.
        if (!fitsName(name)) {
            if (!cut) throw Error(markTooLong(name));
            bool shortened = false;
            name = MarkCode(mark, mark.MarkMaxNumber, &shortened);
            *cut = *cut || shortened;
        }
    } while (taken && taken(name));
    return name;
}

QString NewScrapMark(TIniFile &settings, int materialCode, const std::function<bool(const QString &)> &inStock)
{
    const QString sec = MaterialSection(materialCode);
    // 999 is every material at once: nothing is read or kept for it.
    const bool own = materialCode != 999;
    // For 999 the mark starts from the defaults, with numbering off.
    TMarkSettings m = own ? UnpackMarkSettings(settings, sec) : TMarkSettings{};
    // With numbering off every code is counted from 0, so the first free of 1, 2, … is given; e.g.
    // with codes 1 and 2 in stock it gives prefix + 3 + suffix.
    if (!m.MarkNumbering) m.MarkMaxNumber = 0;
    // No cut flag is passed, so a code too long for the name field throws.
    const QString name = NextScrapMark(m, inStock);
    // Written back only with numbering on and only after a free code is found, so a throw leaves
    // the stored number as it was. For 999 this never runs, since the default mark has numbering
    // off.
    if (m.MarkNumbering) PackMarkSettings(settings, sec, m);
    return name;
}

} // namespace kv
