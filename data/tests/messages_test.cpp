#include "data/messages.h"

#include "engine/messages.h"
#include "platform/text.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace kv;

namespace {

TEST(Messages, TheNumberedSet)
{
    std::set<int> numbers;
    for (const MessageEntry &e : kMessages) {
        EXPECT_TRUE(numbers.insert(e.number).second) << "twice: " << e.number;
        const QString text = LoadMessage(e.number);
        EXPECT_FALSE(text.isEmpty()) << e.number;
        // Every text must survive the code page of the files and reports.
        EXPECT_EQ(fromCp1251(toCp1251(text)), text) << e.number;
    }
    std::set<int> want;
    for (int n = 65056; n <= 65183; ++n)
        if (!(n >= 65069 && n <= 65071) && !(n >= 65168 && n <= 65170)) want.insert(n);
    EXPECT_EQ(numbers, want);
    EXPECT_TRUE(LoadMessage(65069).isEmpty());
}

TEST(Messages, TextsAsWritten)
{
    EXPECT_EQ(Msg<65060>(), "Карты раскроя \"%s\" были изменеы.\rСохранить?");
    EXPECT_EQ(Msg<65123>(), "Ошибка ввода даты!\r\rПовторите ввод ещё раз.");
    EXPECT_EQ(Msg<65171>(), "Приложение 2D-KORVALT уже выполняется!");
    EXPECT_EQ(Msg<65177>(), "ВНИМАНИЕ!\r\rПри слиянии баз деталей изменяется и сохраняется содержимое \r"
                            "текущей базы деталей.\r\rПродолжить?");
    EXPECT_EQ(Msg<65134>(), " мм");
}

TEST(Messages, Formatting)
{
    EXPECT_EQ(FormatMsg<65137>({3}),
              "ВНИМАНИЕ!\r\rБыло удалено 3 разделов базы моделей.\rПодтверждаете сделанные изменения?");
    EXPECT_EQ(QString::number(5) + Msg<65128>(), "5 шт");
    EXPECT_EQ(FormatMsg<65172>({"ЛДСП 16", 2750, 1830}),
              "ВНИМАНИЕ!\rРазложение невозможно!\r\rЛисты <ЛДСП 16> размером 2750x1830 на складе отсутствуют.");
    EXPECT_EQ(FormatText("100%% of %s", {"x"}), "100% of x");
    EXPECT_EQ(FormatText("%s and %s", {"a"}), "a and %s");
}

// The run driver, which has no Qt, keeps its few messages in a table of its
// own: each is the set's text of its number, letter for letter.
TEST(Messages, TheEngineTableIsTheSetsTexts)
{
    for (const engine::EngineMessage &e : engine::kEngineMessages) {
        EXPECT_TRUE(HasMessage(e.number)) << e.number;
        EXPECT_EQ(QString::fromUtf8(e.text), LoadMessage(e.number)) << e.number;
    }
}

// --- every text of the set is written once ---------------------------------

struct Literal
{
    int line;
    QString text;   // escapes resolved, adjacent literals joined
};

// The string literals of a C++ source, comments and character literals left out.
QList<Literal> literalsOf(const QString &src)
{
    QList<Literal> out;
    int line = 1;
    bool joining = false;   // only blanks since the last literal ended
    const qsizetype n = src.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = src.at(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
            continue;
        }
        if (src.mid(i, 2) == QLatin1String("//")) {
            while (i < n && src.at(i) != QLatin1Char('\n')) ++i;
            continue;
        }
        if (src.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = src.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(src.mid(i, stop - i).count(QLatin1Char('\n')));
            i = stop;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar quote = c;
            QString text;
            ++i;
            while (i < n && src.at(i) != quote && src.at(i) != QLatin1Char('\n')) {
                QChar ch = src.at(i);
                if (ch == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = src.at(++i);
                    ch = e == QLatin1Char('r') ? QChar(13) : e == QLatin1Char('n') ? QChar(10) : e;
                }
                text += ch;
                ++i;
            }
            ++i;
            if (quote == QLatin1Char('"')) {
                if (joining && !out.isEmpty()) out.last().text += text;
                else out.append({line, text});
                joining = true;
            }
            continue;
        }
        if (!c.isSpace()) joining = false;
        ++i;
    }
    return out;
}

// "%1".."%9" of Qt and "%d" read as "%s": a text rewritten for QString::arg
// is still the set's text.
QString specifiersAsS(QString s)
{
    static const QRegularExpression numbered(QStringLiteral("%[1-9d]"));
    return s.replace(numbered, QStringLiteral("%s"));
}

// Whether `literal` repeats `text` of the set: the whole text, or, for a
// sentence or a label of some length, the text inside it where it starts a
// phrase (not "Общая длина резов: " for "длина резов: ").
bool repeats(const QString &literal, const QString &text)
{
    if (literal == text) return true;
    const QString t = text.trimmed();
    if (t.size() < 12 || !QStringLiteral(".!?:").contains(t.back())) return false;
    for (qsizetype k = literal.indexOf(t); k >= 0; k = literal.indexOf(t, k + 1)) {
        const QChar prev = k > 0 ? literal.at(k - 1) : QChar();
        const QChar prev2 = k > 1 ? literal.at(k - 2) : QChar();
        if (k == 0 || (!prev.isLetter() && prev != QLatin1Char(' ')) || (prev == QLatin1Char(' ') && !prev2.isLetter()))
            return true;
    }
    return false;
}

TEST(Messages, TheLiteralReaderSeesWhatTheCompilerSees)
{
    const QList<Literal> l = literalsOf(QStringLiteral("a(\"Ошибка \\\"x\\\"\\r\" \n \"дальше\"); // \"комментарий\"\n"
                                                       "/* \"тоже\" */ c = '\"'; b(\"%1\");"));
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].text, QStringLiteral("Ошибка \"x\"\rдальше"));
    EXPECT_EQ(l[1].line, 3);
    EXPECT_EQ(l[1].text, QStringLiteral("%1"));
    EXPECT_TRUE(
        repeats(specifiersAsS(QStringLiteral("Действительно удалить модель <%1>?")), specifiersAsS(Msg<65164>())));
    EXPECT_TRUE(repeats(QStringLiteral("Ошибка экспорта данных!\rНе записаны строки"), Msg<65058>()));
    EXPECT_TRUE(repeats(QStringLiteral("Бесполезный отход:"), Msg<65088>()));
    EXPECT_FALSE(repeats(QStringLiteral("Общая длина резов: "), Msg<65117>()));
    EXPECT_FALSE(repeats(QStringLiteral("Листы "), Msg<65110>()));
}

// No literal of the program's own code (the libraries that reach the set,
// and the engine beside its own table) repeats a text of the set: each is
// written once, in data/messages.h, and taken from there by its number.
TEST(Messages, EveryTextComesFromTheOneSet)
{
    const QString root = QStringLiteral(KV_SOURCE_DIR "/");
    const QStringList homes{QStringLiteral("data/messages.h"), QStringLiteral("engine/messages.h")};
    QStringList found;
    int files = 0;
    for (const char *lib : {"engine", "data", "print", "resources", "app"}) {
        QDirIterator it(root + QLatin1String(lib), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = path.mid(root.size());
            if (homes.contains(rel) || rel.contains(QLatin1String("/tests/"))
                || rel.contains(QLatin1String("/testsupport/")))
                continue;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << rel.toStdString();
            ++files;
            for (const Literal &l : literalsOf(QString::fromUtf8(f.readAll()))) {
                const QString lit = specifiersAsS(l.text);
                for (const MessageEntry &e : kMessages)
                    if (repeats(lit, specifiersAsS(QString::fromUtf8(e.text))))
                        found << QStringLiteral("%1:%2: %3 \"%4\"").arg(rel).arg(l.line).arg(e.number).arg(l.text);
            }
        }
    }
    EXPECT_GT(files, 150);
    EXPECT_TRUE(found.isEmpty()) << "take these from the numbered set:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
