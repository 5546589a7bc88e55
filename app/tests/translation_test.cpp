// The report engine's windows and the colour combos are written in English
// in the code and shown in Russian through the program's translation file;
// without it the code's own texts stand.
#include "app/shell/startup.h"
#include "platform/text.h"
#include "report/core/utils.h"
#include "report/output/textexports.h"
#include "report/windows/enginectl.h"
#include "report/windows/dialogs.h"
#include "report/windows/exportdialogs.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "report/windows/progress.h"
#include "widgets/colorcombo.h"
#include "platform/testsupport/translators.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The program's translation installed for the life of the object.
struct Russian
{
    // Declared before loaded so the translator exists when LoadProgramTranslation fills it during
    // member initialisation.
    QTranslator translator;
    bool loaded = kv::LoadProgramTranslation(translator);
    // The translator is installed only when loading succeeded; the destructor always removes it,
    // and for a translator that was never installed QCoreApplication::removeTranslator returns
    // false and changes nothing.
    Russian() { if (loaded) QCoreApplication::installTranslator(&translator); }
    ~Russian() { QCoreApplication::removeTranslator(&translator); }
};

// Builds a new preview form on each call, so the caption reflects the translators installed at
// that moment; a missing button yields a "<no name>" text, so the comparison fails with a readable
// value instead of a crash.
QString previewButton(const char *name)
{
    TrpPreviewForm form;
    auto *b = form.findChild<TrpTBButton *>(QLatin1String(name));
    return b ? b->Caption() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

QString previewMenu(const char *name)
{
    TrpPreviewForm form;
    auto *a = form.findChild<QAction *>(QLatin1String(name));
    return a ? a->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Builds a list with standard and system colours, names and the none entry, and reports whether
// the given name appears in it.
bool colourListHas(const QString &name)
{
    TgwCustomColorList list;
    list.SetOptions(kv::gw::ccoShowStandardColors | kv::gw::ccoShowSystemColors | kv::gw::ccoShowColorNames |
                    kv::gw::ccoShowColorNone);
    return list.IndexOfName(name) >= 0;
}

} // namespace

TEST(Translation, EngineWindowsAndColoursInEnglishAsWrittenAndInRussianWithTheProgramsFile)
{
    // One row per checked text: a label for the failure message, a function that produces the text
    // now, and the expected English and Russian forms.
    struct Case { const char *what; std::function<QString()> text; const char *english, *russian; };
    const Case cases[] = {
        {"preview caption", [] { return LoadEngineString(55207); }, "Preview", "Просмотр"},
        {"open", [] { return previewButton("LoadBtn"); }, "Open", "Открыть"},
        {"save", [] { return previewButton("SaveBtn"); }, "Save", "Сохранить"},
        {"print", [] { return previewButton("PrintBtn"); }, "Print", "Печать"},
        {"find", [] { return previewButton("FindBtn"); }, "Find", "Найти"},
        {"close", [] { return previewButton("ExitBtn"); }, "Close", "Закрыть"},
        {"zoom menu", [] { return previewMenu("N1"); }, "&Page width", "По &ширине страницы"},
        {"page counter", [] { return LoadEngineString(55004); }, "Page", "Стр."},
        {"print dialog", [] { return LoadEngineString(53040); }, "Print", "Печать"},
        {"copies", [] { return LoadEngineString(53050); }, "Number of &copies:", "&Число копий:"},
        {"search dialog", [] { return LoadEngineString(53000); }, "Find text", "Поиск текста"},
        {"progress", [] { return LoadEngineString(55203); }, "Preparing report", "Построение отчёта"},
        {"text filter", [] { return TrpTextExport().Description(); }, "ASCII Text file (*.txt)", "Текстовый файл (*.txt)"},
        {"RTF filter", [] { return TrpRTFExport().Description(); }, "Rich Text file (*.rtf)", "Файл RTF (*.rtf)"},
        {"CSV filter", [] { return TrpCSVExport().Description(); }, "CSV File (*.csv)", "Файл CSV (*.csv)"},
        {"HTML filter", [] { return TrpHTMExport().Description(); }, "HTML file (*.htm)", "Файл HTML (*.htm)"},
        {"PDF filter", [] { return kv::uiText("PDF file") + QStringLiteral(" (*.pdf)"); }, "PDF file (*.pdf)", "Файл PDF (*.pdf)"},
        {"white", [] { return QString::number(colourListHas(QStringLiteral("White"))) + QString::number(colourListHas(QStringLiteral("Белый"))); }, "10", "01"},
        {"sky blue", [] { return QString::number(colourListHas(QStringLiteral("SkyBlue"))) + QString::number(colourListHas(QStringLiteral("Небесно-голубой"))); }, "10", "01"},
        // What templates and scripts read stays as written.
        {"boolean format", [] { return LoadEngineString(55171); }, "No;Yes", "No;Yes"},
        {"band name", [] { return LoadEngineString(55082); }, "Master data", "Master data"},
        {"virtual printer", [] { return LoadEngineString(55007); }, "Virtual printer", "Virtual printer"},
    };
    {
        // Inside this block texts are expected exactly as written in the code; Russian is
        // installed only after it ends.
        const kv::test::ScopedUntranslated asWritten;
        for (const Case &c : cases) EXPECT_EQ(c.text(), QString::fromUtf8(c.english)) << c.what;
    }
    Russian ru;
    ASSERT_TRUE(ru.loaded);
    // For the colour rows, "01" means the English name is gone from the list and the Russian one
    // is present.
    for (const Case &c : cases) EXPECT_EQ(c.text(), QString::fromUtf8(c.russian)) << c.what;
}

// Every text the engine shows and every colour name has its Russian line:
// the engine's numbered texts, the English literals its windows and the
// widgets name in the code, and the colours of the lists.
TEST(Translation, EveryEngineTextHasARussianTranslation)
{
    // Held by pointer so the untranslated mode can be ended at 430, in the middle of the test,
    // before Russian is installed.
    auto asWritten = std::make_unique<kv::test::ScopedUntranslated>();
    QMap<QString, QString> english;   // what -> text
    // Every non-empty engine text in the range 53000–55999 is collected under the key "text N".
    for (int n = 53000; n < 56000; ++n)
        if (const QString t = LoadEngineString(n); !t.isEmpty()) english.insert(QStringLiteral("text %1").arg(n), t);
    // (a literal's escaped quotes belong to it)
    static const QRegularExpression literal(
        QStringLiteral("(?:uiText|rpEngineText)\\((?:[0-9]+, )?\"((?:[^\"\\\\]|\\\\.)+)\"\\)"));
    for (const char *folder : {"report", "widgets"}) {
        QDirIterator it(QStringLiteral(KV_SOURCE_DIR "/") + QLatin1String(folder), {QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // Sources under a tests folder are skipped, as are files that fail to open.
            if (f.fileName().contains(QLatin1String("/tests/")) || !f.open(QIODevice::ReadOnly)) continue;
            const QString code = QString::fromUtf8(f.readAll());
            for (auto m = literal.globalMatch(code); m.hasNext();) {
                // The capture keeps escape sequences, so escaped quotes are turned back into plain
                // quotes; for example, a captured a \"b\" becomes a "b".
                const QString t = m.next().captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
                // The key carries the file name, so the same literal in two files gives two
                // entries, while repeats within one file collapse into one.
                english.insert(QStringLiteral("%1: %2").arg(QFileInfo(f.fileName()).fileName(), t), t);
            }
        }
    }
    // Each colour ident is stored with its first two characters dropped, and that is the text
    // expected to change under translation.
    for (const auto &id : kv::gw::ColorIdents()) english.insert(QStringLiteral("colour ") + id.first, id.first.mid(2));
    // Stops early if the collection is too small to be a real scan.
    ASSERT_GT(english.size(), 100);
    // The captions of the preview's tool buttons.
    QMap<QString, QString> buttons;
    {
        TrpPreviewForm form;
        // Only captions with a Latin letter are recorded, taken while texts are still
        // untranslated.
        static const QRegularExpression word(QStringLiteral("[A-Za-z]"));
        for (auto *b : form.findChildren<TrpTBButton *>())
            if (b->Caption().contains(word)) buttons.insert(b->objectName(), b->Caption());
    }
    ASSERT_GE(buttons.size(), 6);
    asWritten.reset();
    Russian ru;
    ASSERT_TRUE(ru.loaded);
    QStringList missing;
    {
        TrpPreviewForm form;
        // A new form is built after the translation is installed; a button that is missing, or
        // whose caption did not change, counts as untranslated.
        for (auto it = buttons.constBegin(); it != buttons.constEnd(); ++it)
            if (auto *b = form.findChild<TrpTBButton *>(it.key()); !b || b->Caption() == it.value())
                missing << QStringLiteral("preview button ") + it.key();
    }
    for (auto it = english.constBegin(); it != english.constEnd(); ++it) {
        const bool numbered = it.key().startsWith(QLatin1String("text "));
        const int n = numbered ? it.key().mid(5).toInt() : 0;
        // Texts in these ranges must stay identical in Russian, and any other text that comes back
        // unchanged is listed as missing.
        const bool readByTemplates = n == 55007 || (n >= 55077 && n <= 55099) || (n >= 55170 && n <= 55182);
        // Numbered texts are loaded again by number; literals pass through uiText, so they go
        // through the same lookup the code uses.
        const QString shown = numbered ? LoadEngineString(n) : kv::uiText(it.value());
        if (readByTemplates) {
            EXPECT_EQ(shown, it.value()) << it.key().toStdString();
        } else if (shown == it.value()) {
            missing << it.key() + QStringLiteral(" \"") + it.value() + QLatin1Char('"');
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

// Every text a window of the report engine shows the user, as it is shown
// (the window on screen), with the program's translation: its title, the
// labels, buttons, boxes, hints and menu items. None is English; the page
// counter and the scale button show figures.
TEST(Translation, EveryEngineWindowSpeaksRussian)
{
    Russian ru;
    ASSERT_TRUE(ru.loaded);
    // Each entry builds a new engine window; the windows are checked one at a time.
    const struct
    {
        const char *what;
        std::function<QWidget *()> make;
    } windows[] = {
        {"preview", [] { return new TrpPreviewForm; }},
        {"print dialog", [] { return new TrpPrintForm; }},
        {"search", [] { return new TrpPreviewSearchForm; }},
        {"password", [] { return new TrpPasswForm; }},
        {"progress", [] { return new TrpProgressForm; }},
        {"text export", [] { return new TrpTXTExportForm; }},
        {"CSV export", [] { return new TrpCSVExportForm; }},
        {"HTML export", [] { return new TrpHTMExportForm; }},
        {"RTF export", [] { return new TrpRTFExportForm; }},
    };
    // (names of file formats are no English)
    static const QRegularExpression english(QStringLiteral("\\b(?!(?:DOS|CSV|HTML|RTF|PDF|TXT)\\b)[A-Za-z]{2,}"));
    // Collects every visible text that still contains a Latin word of two or more letters, other
    // than the listed file-format names; for example, "Файл CSV (*.csv)" passes and "Save" is
    // reported.
    QStringList found;
    for (const auto &w : windows) {
        // The owning pointer deletes each window once its texts have been checked.
        std::unique_ptr<QWidget> window(w.make());
        window->show();
        // The window is shown and events are processed, so texts set on showing are present when
        // they are read.
        QCoreApplication::processEvents();
        QStringList texts{window->windowTitle()};
        for (auto *l : window->findChildren<QLabel *>())
            if (l->isVisibleTo(window.get())) texts << l->text();
        for (auto *b : window->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(window.get())) texts << b->text() << b->toolTip();
        for (auto *g : window->findChildren<QGroupBox *>()) texts << g->title();
        for (auto *b : window->findChildren<TrpTBButton *>())
            if (b->isVisibleTo(window.get())) texts << b->Caption() << b->toolTip();
        for (auto *a : window->findChildren<QAction *>()) texts << a->text();
        for (auto *c : window->findChildren<QComboBox *>())
            for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
        for (const QString &t : texts)
            if (t.contains(english)) found << QStringLiteral("%1: \"%2\"").arg(QLatin1String(w.what), t);
        window->hide();
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
