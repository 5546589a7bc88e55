/*
 * Reads and writes the program's INI settings through TIniFile and typed key descriptors, and
 * keeps the number-format digit counts in file-level state that the format functions use. Fonts,
 * pens, brushes and column widths are stored as keys under a shared prefix, and related writes are
 * grouped in one TIniFile::Update. Settings wraps one TIniFile and caches the page margins, which
 * LoadProcessValues fills and the margin setters keep in step with the file. The settings file is
 * checked line by line: RepairSettingsFile restores a damaged one from its backup or keeps its
 * sound lines, and RefreshSettingsBackup copies a sound file over the backup.
 */
#include "data/settings.h"

#include "platform/bounds.h"
#include "platform/db/dbffile.h"
#include "platform/error.h"
#include "platform/readfile.h"
#include "platform/strutils.h"
#include "platform/text.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The digit counts start at the keys' defaults, so anything formatted before LoadDigits runs uses
// those.
int g_lenDigits = key::LenDigits.def;
int g_sqrDigits = key::SqrDigits.def;

// Key descriptors hold their section, key and default as UTF-8 C strings; this turns one into a
// QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

QString MaterialSection(int materialCode)
{
    return QStringLiteral("Material") + QString::number(materialCode);
}

int ReadKey(const TIniFile &ini, const IntKey &k)
{
    // The value read, or the default when the key is absent, is passed through the key's own range
    // together with the default.
    return k.range(ini.ReadInteger(s(k.section), s(k.key), k.def), k.def);
}

bool ReadKey(const TIniFile &ini, const BoolKey &k)
{
    return ini.ReadBool(s(k.section), s(k.key), k.def);
}

QString ReadKey(const TIniFile &ini, const StrKey &k)
{
    return ini.ReadString(s(k.section), s(k.key), s(k.def));
}

void WriteKey(TIniFile &ini, const IntKey &k, int value)
{
    ini.WriteInteger(s(k.section), s(k.key), value);
}

void WriteKey(TIniFile &ini, const BoolKey &k, bool value)
{
    ini.WriteBool(s(k.section), s(k.key), value);
}

void WriteKey(TIniFile &ini, const StrKey &k, const QString &value)
{
    ini.WriteString(s(k.section), s(k.key), value);
}

// --- Number formats -------------------------------------------------------

void SetNumberDigits(int lenDigits, int sqrDigits)
{
    // Out-of-range counts are clamped rather than refused: 25 becomes 18 and -1 becomes 0.
    g_lenDigits = std::clamp(lenDigits, 0, 18);
    g_sqrDigits = std::clamp(sqrDigits, 0, 18);
}

int LenDigitsValue() { return g_lenDigits; }
int SqrDigitsValue() { return g_sqrDigits; }

QString FormatWithDigits(double v, int digits)
{
    return formatFixed(v, digits);
}

QString FormatLength(double v) { return formatFixed(v, g_lenDigits); }
QString FormatSquare(double v) { return formatFixed(v, g_sqrDigits); }
QString FormatPercent(double v) { return formatFixed(v, kPercentDigits); }

double StrToFloatOrZero(const QString &text)
{
    // The decimal separator is "." for the whole program: "2,5" is no number.
    if (text.contains(QLatin1Char(','))) return 0.0;
    bool ok = false;
    const double v = parseFloat(text, &ok);
    // A parse failure and an infinite or NaN result all give 0.0, the same as the text "0".
    return ok && std::isfinite(v) ? v : 0.0;
}

// --- Key families -----------------------------------------------------------

QFont IniFont::toQFont() const
{
    QFont f(name);
    // A size of 0 or below keeps the default point size of the QFont.
    if (size > 0) f.setPointSize(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    return f;
}

void IniFont::setFromQFont(const QFont &f)
{
    name = f.family();
    // A font set in pixels reports a point size of -1, so the stored size is left as it was.
    if (f.pointSize() > 0) size = f.pointSize();
    bold = f.bold();
    italic = f.italic();
    underline = f.underline();
    strikeOut = f.strikeOut();
}

void ReadFontFromIni(const TIniFile &ini, const QString &section, const QString &prefix, IniFont &font)
{
    // The default name, colour, size and charset come from a default-built IniFont, while the four
    // styles default to false.
    const IniFont def;
    font.name = ini.ReadString(section, prefix + QStringLiteral("_Name"), def.name);
    font.color = ini.ReadInteger(section, prefix + QStringLiteral("_Color"), def.color);
    font.size = bounds::FontSize(ini.ReadInteger(section, prefix + QStringLiteral("_Size"), def.size), def.size);
    font.charset = ini.ReadInteger(section, prefix + QStringLiteral("_Charset"), def.charset);
    font.bold = ini.ReadBool(section, prefix + QStringLiteral("_Style_B"), false);
    font.italic = ini.ReadBool(section, prefix + QStringLiteral("_Style_I"), false);
    font.underline = ini.ReadBool(section, prefix + QStringLiteral("_Style_U"), false);
    font.strikeOut = ini.ReadBool(section, prefix + QStringLiteral("_Style_S"), false);
}

void WriteFontToIni(TIniFile &ini, const QString &section, const QString &prefix, const IniFont &font)
{
    // The eight keys are written inside one Update call, together.
    ini.Update([&] {
        ini.WriteString(section, prefix + QStringLiteral("_Name"), font.name);
        ini.WriteInteger(section, prefix + QStringLiteral("_Color"), font.color);
        ini.WriteInteger(section, prefix + QStringLiteral("_Size"), font.size);
        ini.WriteInteger(section, prefix + QStringLiteral("_Charset"), font.charset);
        ini.WriteBool(section, prefix + QStringLiteral("_Style_B"), font.bold);
        ini.WriteBool(section, prefix + QStringLiteral("_Style_I"), font.italic);
        ini.WriteBool(section, prefix + QStringLiteral("_Style_U"), font.underline);
        ini.WriteBool(section, prefix + QStringLiteral("_Style_S"), font.strikeOut);
    });
}

void ReadPenFromIni(const TIniFile &ini, const QString &section, const QString &prefix, IniPen &pen)
{
    const IniPen def;
    pen.color = ini.ReadInteger(section, prefix + QStringLiteral("_Color"), def.color);
    pen.style = ini.ReadInteger(section, prefix + QStringLiteral("_Style"), def.style);
    // The width read goes through IniPen::Width, with the default width passed along.
    pen.width = IniPen::Width(ini.ReadInteger(section, prefix + QStringLiteral("_Width"), def.width), def.width);
}

void WritePenToIni(TIniFile &ini, const QString &section, const QString &prefix, const IniPen &pen)
{
    ini.Update([&] {
        ini.WriteInteger(section, prefix + QStringLiteral("_Color"), pen.color);
        ini.WriteInteger(section, prefix + QStringLiteral("_Style"), pen.style);
        ini.WriteInteger(section, prefix + QStringLiteral("_Width"), pen.width);
    });
}

void ReadBrushFromIni(const TIniFile &ini, const QString &section, const QString &prefix, IniBrush &brush)
{
    const IniBrush def;
    brush.color = ini.ReadInteger(section, prefix + QStringLiteral("_Color"), def.color);
    brush.style = ini.ReadInteger(section, prefix + QStringLiteral("_Style"), def.style);
}

void WriteBrushToIni(TIniFile &ini, const QString &section, const QString &prefix, const IniBrush &brush)
{
    ini.Update([&] {
        ini.WriteInteger(section, prefix + QStringLiteral("_Color"), brush.color);
        ini.WriteInteger(section, prefix + QStringLiteral("_Style"), brush.style);
    });
}

void ReadListViewColumns(const TIniFile &ini, const QString &section, const QString &view, QList<int> &widths)
{
    // The list's length decides how many columns are read, and each entry serves as its own
    // default; the keys are the view name plus "_Width" and the index, e.g. "_Width0".
    for (qsizetype i = 0; i < widths.size(); ++i)
        widths[i] = bounds::ColumnWidth(
            ini.ReadInteger(section, view + QStringLiteral("_Width") + QString::number(i), widths[i]), widths[i]);
}

void WriteListViewColumns(TIniFile &ini, const QString &section, const QString &view, const QList<int> &widths)
{
    ini.Update([&] {
        for (qsizetype i = 0; i < widths.size(); ++i)
            ini.WriteInteger(section, view + QStringLiteral("_Width") + QString::number(i), widths[i]);
    });
}

// --- INI utilities --------------------------------------------------------

void WriteIniSectionValues(const QString &fileName, const QString &section, const QStringList &lines)
{
    TIniFile ini(fileName);
    // The section is written whole or not at all.
    ini.Update([&] {
        // Erasing first drops keys absent from `lines`. Each line is split at its first "=", so
        // "a=b=c" gives key "a" with value "b=c", and a line with no "=" becomes a key with an
        // empty value.
        ini.EraseSection(section);
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) ini.WriteString(section, line, QString());
            else ini.WriteString(section, line.left(eq), line.mid(eq + 1));
        }
    });
}

void CopyIniSection(const QString &srcFile, const QString &srcSection,
                    const QString &dstFile, const QString &dstSection)
{
    // The source section is read as "key=value" lines, and the destination section is replaced by
    // them as a whole.
    const QStringList lines = TIniFile(srcFile).ReadSectionValues(srcSection);
    WriteIniSectionValues(dstFile, dstSection, lines);
}

void CopyIniSectionKeys(const QString &srcFile, const QString &srcSection,
                        const QString &dstSection, const QString &dstFile)
{
    const TIniFile src(srcFile);
    TIniFile dst(dstFile);
    // The destination file comes after the destination section in this function's parameters.
    // Destination keys that the source section lacks are kept, unlike in CopyIniSection.
    dst.Update([&] {
        for (const QString &k : src.ReadSection(srcSection))
            dst.WriteString(dstSection, k, src.ReadString(srcSection, k, QString()));
    });
}

int AddNumberedIniValue(const QString &fileName, const QString &section, const QString &value)
{
    TIniFile ini(fileName);
    // The first free number counting from 1 is taken: with keys "1", "2" and "4" present, the
    // value goes under "3" and 3 is returned.
    int n = 1;
    while (ini.ValueExists(section, QString::number(n))) ++n;
    ini.WriteString(section, QString::number(n), value);
    return n;
}

QString NormalizeFolderPath(const QString &path)
{
    // Characters with codes up to and including the space are trimmed from both ends before the
    // trailing backslash is ensured.
    qsizetype b = 0, e = path.size();
    while (b < e && path.at(b).unicode() <= ' ') ++b;
    while (e > b && path.at(e - 1).unicode() <= ' ') --e;
    return WithTrailingBackslash(path.mid(b, e - b));
}

// --- Settings ---------------------------------------------------------------


QString Settings::FileProblem(const QString &fileName)
{
    const QFileInfo fi(fileName);
    // A missing file is no problem, because the program starts on defaults.
    if (!fi.exists()) return {};
    const QString native = QDir::toNativeSeparators(fi.absoluteFilePath());
    if (!fi.isFile())
        return QStringLiteral("На месте файла настроек \"%1\" находится папка или другой объект, а не файл.\r"
                              "Программа не может хранить настройки и будет закрыта.\r"
                              "Удалите или переименуйте его и запустите программу снова.")
            .arg(native);
    // A file the program may not read (no permission, another user's) holds
    // settings it cannot see: running on defaults would write them over it.
    QByteArray bytes;
    QString why;
    // A file that reads whole is accepted here without judging its content; RepairSettingsFile
    // checks the lines.
    if (ReadWholeFile(fileName, bytes, &why)) return {};
    return QStringLiteral("Файл настроек \"%1\" не удаётся прочитать.\r%2\r"
                          "Программа не может взять из него настройки, не заменив их, и будет закрыта.\r"
                          "Файл и его резервная копия оставлены без изменений.\r"
                          "Проверьте права доступа к файлу и запустите программу снова.")
        .arg(native, why);
}

Settings::Settings(const QString &fileName)
    : m_ini(fileName)
{
}

// Each setter writes its key first and then updates the cached margin that callers read.
void Settings::SetPageLeft(int v) { Set(key::PageLeft, v); m_pageLeft = v; }
void Settings::SetPageRight(int v) { Set(key::PageRight, v); m_pageRight = v; }
void Settings::SetPageTop(int v) { Set(key::PageTop, v); m_pageTop = v; }
void Settings::SetPageBottom(int v) { Set(key::PageBottom, v); m_pageBottom = v; }

void Settings::SetPageMargins(int left, int right, int top, int bottom)
{
    // All four margins go into one Update, and the cached values are set only after it returns.
    m_ini.Update([&] {
        Set(key::PageLeft, left);
        Set(key::PageRight, right);
        Set(key::PageTop, top);
        Set(key::PageBottom, bottom);
    });
    m_pageLeft = left;
    m_pageRight = right;
    m_pageTop = top;
    m_pageBottom = bottom;
}

IniFont Settings::MapFont() const
{
    IniFont f;
    f.name = Get(key::FontName);
    f.bold = Get(key::FontBold);
    f.italic = Get(key::FontItalic);
    f.underline = Get(key::FontUnderline);
    f.strikeOut = Get(key::FontStrikeOut);
    f.size = Get(key::FontSize);
    f.color = Get(key::FontColor);
    f.charset = Get(key::FontCharSet);
    return f;
}

void Settings::SetMapFont(const IniFont &f)
{
    m_ini.Update([&] {
        Set(key::FontName, f.name);
        Set(key::FontBold, f.bold);
        Set(key::FontItalic, f.italic);
        Set(key::FontUnderline, f.underline);
        Set(key::FontStrikeOut, f.strikeOut);
        Set(key::FontColor, f.color);
        Set(key::FontSize, f.size);
        Set(key::FontCharSet, f.charset);
    });
}

void Settings::LoadDigits()
{
    // The digit keys only take effect through SetNumberDigits, so the formats ignore a changed key
    // until LoadDigits runs again.
    SetNumberDigits(Get(key::LenDigits), Get(key::SqrDigits));
}

void Settings::LoadProcessValues()
{
    LoadDigits();
    // The margins are read into members here, and the Set functions above keep them current.
    m_pageLeft = GetPageLeft();
    m_pageRight = GetPageRight();
    m_pageTop = GetPageTop();
    m_pageBottom = GetPageBottom();
    LoadDefBorder();
}

// --- A damaged settings file ---------------------------------------------

namespace {

bool cleanLine(QByteArray line)
{
    // The text is split on LF, so a CRLF file leaves a CR that must not count as a control
    // character.
    if (line.endsWith('\r')) line.chop(1);
    for (char ch : line) {
        const auto c = quint8(ch);
        // Control characters, and the one byte code page 1251 leaves unused.
        if ((c < 0x20 && c != '\t') || c == 0x7F || c == 0x98) return false;
    }
    const QByteArray t = line.trimmed();
    // A blank line or a ";" comment passes, and a "[" line must end in "]". Otherwise the line
    // needs a non-blank key before "=": "=5" fails, while "a=" passes.
    if (t.isEmpty() || t.startsWith(';')) return true;
    if (t.startsWith('[')) return t.endsWith(']');
    const qsizetype eq = t.indexOf('=');
    return eq > 0 && !t.left(eq).trimmed().isEmpty();
}

QByteArray readBytes(const QString &path, bool *ok, QString *why = nullptr)
{
    QByteArray bytes;
    *ok = ReadWholeFile(path, bytes, why);
    return bytes;
}

} // namespace

bool SettingsTextIsClean(const QByteArray &bytes)
{
    // A single bad line marks the whole text damaged; an empty text splits into one empty line and
    // so counts as clean.
    for (const QByteArray &line : bytes.split('\n'))
        if (!cleanLine(line)) return false;
    return true;
}

bool SettingsTextIsBackup(const QByteArray &bytes)
{
    // A text fit to serve as a backup must be clean and hold at least one key line; sections and
    // comments alone do not qualify.
    if (!SettingsTextIsClean(bytes)) return false;
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(';') && !t.startsWith('[')) return true;
    }
    return false;
}

QString RepairSettingsFile(const QString &file, const QString &backupFile, const QString &damagedCopy)
{
    // A missing file needs no repair, and the empty result means nothing was done.
    if (!QFile::exists(file)) return QString();
    bool ok = false;
    const QByteArray bytes = readBytes(file, &ok);
    if (ok && SettingsTextIsClean(bytes)) return QString();
    const auto native = [](const QString &p) { return QDir::toNativeSeparators(p); };
    if (!ok)
        throw Error(QStringLiteral("Файл настроек \"%1\" не удаётся прочитать.").arg(native(file)));

    // The damaged file itself is kept: nothing of it is lost.
    writeFileAtomically(damagedCopy, bytes);
    bool haveBackup = false;
    const bool backupThere = QFileInfo::exists(backupFile);
    const QByteArray backup = backupThere ? readBytes(backupFile, &haveBackup) : QByteArray();
    QString used;
    // The backup is used only when it exists, reads whole, is clean and holds a key; otherwise
    // haveBackup or the check leaves it aside.
    if (haveBackup && SettingsTextIsBackup(backup)) {
        writeFileAtomically(file, backup);
        used = QStringLiteral("Используется резервная копия \"%1\".").arg(native(backupFile));
    } else {
        QByteArray kept;
        // The damaged file's clean lines are kept in their order with CRLF endings, and every bad
        // line is dropped.
        for (QByteArray line : bytes.split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            if (cleanLine(line)) kept += line + "\r\n";
        }
        writeFileAtomically(file, kept);
        // An empty backup holds no settings: taking it would drop every one.
        const QString why = !haveBackup ? (backupThere ? QStringLiteral("Резервную копию \"%1\" не удаётся прочитать")
                                                       : QStringLiteral("Резервной копии \"%1\" нет"))
                            : SettingsTextIsClean(backup) ? QStringLiteral("Резервная копия \"%1\" пуста")
                                                          : QStringLiteral("Резервная копия \"%1\" тоже повреждена");
        used = why.arg(native(backupFile)) +
               QStringLiteral(": используются настройки, которые удалось прочитать,\r"
                              "остальные взяты по умолчанию.");
    }
    TIniFile::ClearCache();
    return QStringLiteral("Файл настроек \"%1\" повреждён.\r%2\rПовреждённый файл сохранён как \"%3\".")
        .arg(native(file), used, native(damagedCopy));
}

bool RefreshSettingsBackup(const QString &file, const QString &backupFile)
{
    bool ok = false;
    // A missing, unreadable, damaged or key-less settings file leaves the backup untouched and
    // gives false.
    const QByteArray bytes = QFile::exists(file) ? readBytes(file, &ok) : QByteArray();
    if (!ok || !SettingsTextIsBackup(bytes)) return false;
    const QString native = QDir::toNativeSeparators(QFileInfo(backupFile).absoluteFilePath());
    const QFileInfo backupInfo(backupFile);
    // A symbolic link whose target is gone reports exists() as false, so it is checked separately
    // and is not written over.
    if (backupInfo.exists() || backupInfo.isSymLink()) {
        // A backup the program may not read (or something else in its
        // place) is the user's to look at: it is never replaced unseen.
        bool haveBackup = false;
        QString why;
        const QByteArray backup = readBytes(backupFile, &haveBackup, &why);
        if (!haveBackup)
            throw Error(QStringLiteral("Резервную копию настроек \"%1\" не удаётся прочитать.\r%2\r"
                                       "Она оставлена без изменений и не обновляется.")
                            .arg(native, why),
                        why);
        // A backup that already matches byte for byte is not rewritten.
        if (backup == bytes) return true;
    }
    try {
        writeFileAtomically(backupFile, bytes);
    } catch (const Error &e) {
        // The rethrown error names the backup and carries the original cause, or the message when
        // there is no cause.
        throw Error(QStringLiteral("Резервную копию настроек \"%1\" не удаётся обновить.\r%2")
                        .arg(native, e.cause().isEmpty() ? e.message() : e.cause()),
                    e.cause());
    }
    return true;
}

} // namespace kv
