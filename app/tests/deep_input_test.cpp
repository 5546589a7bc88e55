// Every reader of the program that follows nesting in its input, fed input
// nested 10,000 and 30,000 deep: each refuses it with its own message and
// the program goes on; moderately nested input is read as before.
#include "app/tests/appfixture.h"
#include "app/tests/scopedprinter.h"
#include "data/imports/partlists.h"
#include "data/maps/mapdoc.h"
#include "data/maps/mapfiles.h"
#include "data/models/modelbase.h"
#include "engine/model.h"
#include "memdata/memdata.h"
#include "platform/db/table.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/testsupport/cfb.h"
#include "report/building/report.h"
#include "report/core/canvas.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/views.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A template of one title band with one memo, written to a file, read back
// and built as the program does: the build's error, or "" and the memo's text.
QString buildTemplate(const QString &file, const QString &text, const QString &script, QString *printed)
{
    {
        // The report that writes the template lives only in this inner scope. The report below
        // therefore starts from what SaveToFile put in the file, not from objects still in memory.
        TrpReport r;
        // Clearing the pages first makes the one page added here page 0, which is the page
        // unpacked after the build.
        r.Pages().Clear();
        TrpPage *p = r.Pages().Add();
        p->SetPaper(256, 1000, 1000, -1, 0);
        auto band = std::make_unique<TrpBandView>();
        band->SetBandType(btReportTitle);
        band->Name = "Title";
        band->SetBounds(0, 20, 300, 30);
        p->AddView(std::move(band));
        auto memo = std::make_unique<TrpMemoView>();
        memo->Name = "Memo1";
        memo->SetBounds(0, 20, 200, 20);
        memo->Memo = QStringList{text};
        // An empty script leaves PrintScript unset, so the expression reader's case builds a memo
        // with no script at all.
        if (!script.isEmpty()) memo->PrintScript = QStringList{script};
        p->AddView(std::move(memo));
        r.SaveToFile(file);
    }
    TrpReport r;
    QStringList shown;
    // Every message passed to the hook is kept, so the build's complaints come back as text the
    // test can compare.
    r.ErrorHook = [&](const QString &t) { shown << t; };
    if (!r.LoadFromFile(file)) return QStringLiteral("not loaded");
    // On a failed build the error is returned and `printed` keeps whatever the caller cleared it
    // to.
    if (!r.Prepare()) return r.LastBuildError;
    // Only memos on the first built page are looked at. With several memos, the last one's text
    // ends up in `printed`.
    for (const auto &v : r.EMFPages().UnpackPage(0)->Views())
        if (auto *m = dynamic_cast<TrpMemoView *>(v.get())) *printed = m->Memo.join('|');
    // After a successful build, "" means the hook received no message.
    return shown.join('|');
}

// The message of the failure, or "" when `f` succeeds.
QString errorOf(const std::function<void()> &f)
{
    // Only Error is caught here; any other exception passes on to gtest as a failure of the whole
    // test.
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(DeepInput, EveryRecursiveReaderRefusesTooDeepNesting)
{
    const kv::test::ScopedEnginePrinter keepPrinter;
    AppFixture app(true);
    const QString folder = app.paths.ProgramFolder();
    // An in-memory table with one field and one record, Code=1, that the in-memory filter case
    // parses its expressions against.
    TMemData memory;
    memory.AddField(QStringLiteral("Code"), FieldType::Integer);
    memory.Open();
    memory.AppendRecord({1});

    struct Reader
    {
        const char *name;
        std::function<QString(int n)> read;   // input nested n deep
        QString refused;                      // in its message; "" when deep input is read
    };
    // The core wrapped in n pairs, e.g. parens(3, "a") gives "(((a)))".
    auto parens = [](int n, const QString &core) { return QString(n, '(') + core + QString(n, ')'); };
    QString printed;
    const Reader readers[] = {
        {"script of a template",
         [&](int n) {
             printed.clear();
             // A script of n unary minus signs before 1, e.g. n=3 gives "x := ---1". The refusal
             // expected below is the script parser's own syntax message rather than a depth
             // message.
             const QString e = buildTemplate(folder + "/deep.rpf", "x", "x := " + QString(n, '-') + "1", &printed);
             // A build with no error still fails the case if the memo did not print its plain text
             // "x".
             return e.isEmpty() && printed != "x" ? QStringLiteral("printed ") + printed : e;
         },
         "Строка 1/262: Здесь нужно \";\" или \"end\""},
        {"expression in a template's memo",
         [&](int n) {
             printed.clear();
             // For n=2 the memo holds "[[1]]". Success means it printed as "1".
             const QString e = buildTemplate(folder + "/deep.rpf", QString(n, '[') + "1" + QString(n, ']'), {}, &printed);
             return e.isEmpty() && printed != "1" ? QStringLiteral("printed ") + printed : e;
         },
         "Слишком глубокая вложенность выражения"},
        {"filter of a table",
         [&](int n) {
             return errorOf([&] {
                 // Turning the filter on makes the table parse it. Turning it off again leaves the
                 // table unfiltered for the depth-20 read that follows.
                 app.module->tblSheets->SetFilter(parens(n, "Many>0"));
                 app.module->tblSheets->SetFiltered(true);
                 app.module->tblSheets->SetFiltered(false);
             });
         },
         "Слишком глубокая вложенность в выражении фильтра"},
        {"filter of an in-memory table",
         [&](int n) {
             return errorOf([&] {
                 // For n=2 this gives "not not Code=1".
                 memory.SetFilter(QString("not ").repeated(n) + "Code=1");
                 memory.SetFiltered(true);
                 memory.SetFiltered(false);
             });
         },
         "Слишком глубокая вложенность в выражении фильтра"},
        {"models base",
         [&](int n) {
             const QString file = folder + "/Models.dat";
             QFile f(file);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             // The models base file is replaced by whatever writeChain builds for depth n.
             f.write(cfbtest::writeChain(n, true, QStringLiteral("MODELS")));
             f.close();
             const QString e = errorOf([&] { OpenModelsBase(file); });
             // Closed even when the open failed, so the next read starts with no base open.
             CloseModelsBase();
             return e;
         },
         "Слишком глубокая вложенность хранилищ."},
        {"prepared report",   // its texts are printed values: read and drawn as they stand
         [&](int n) {
             const QString nested = QString(n, '[') + "1" + QString(n, ']');
             printed.clear();
             // A failure to build the plain template is returned as it is, before the prepared
             // report is touched.
             const QString built = buildTemplate(folder + "/plain.rpf", "x", {}, &printed);
             if (!built.isEmpty()) return built;
             return errorOf([&] {
                 TrpReport r;
                 // An ASSERT here leaves only the lambda: gtest records the failure, and errorOf
                 // then returns "".
                 ASSERT_TRUE(r.LoadFromFile(folder + "/plain.rpf"));
                 ASSERT_TRUE(r.Prepare());
                 for (const auto &v : r.EMFPages().UnpackPage(0)->Views())
                     if (auto *m = dynamic_cast<TrpMemoView *>(v.get())) m->Memo = QStringList{nested};
                 // The edited views are packed back into page 0 before saving.
                 r.EMFPages().PackPage(0);
                 r.SavePrepared(folder + "/deep.rpp");
                 TrpReport back;
                 back.LoadPrepared(folder + "/deep.rpp");
                 QString text;
                 for (const auto &v : back.EMFPages().UnpackPage(0)->Views())
                     if (auto *m = dynamic_cast<TrpMemoView *>(v.get())) text = m->Memo.join('|');
                 // The text must come back character for character. Only its first 40 characters
                 // go into the message.
                 if (text != nested) throw Error(QStringLiteral("read back: ") + text.left(40));
                 QImage page(400, 400, QImage::Format_RGB32);
                 QPainter painter(&page);
                 TrpCanvas canvas(&painter, TrpCanvasKind::Screen);
                 // Drawing the read-back page is the last step. The case passes if no Error was
                 // thrown along the way.
                 back.EMFPages().DrawPage(0, &canvas, QRect(0, 0, 400, 400));
             });
         },
         ""},
        {"settings file",   // sections and values in brackets and quotes, read without recursion
         [&](int n) {
             return errorOf([&] {
                 const QString file = folder + "/deep.ini";
                 // For n=2 the value is the x inside two pairs of quote marks.
                 const QString quoted = QString(n, '"') + "x" + QString(n, '"');
                 const QString section = QString(n, '[') + "S" + QString(n, ']');
                 QFile f(file);
                 f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                 // The deep section comes first and [Plain] after it, so reading [Plain] shows
                 // that the deep lines did not throw the parser off.
                 f.write(kv::toCp1251(QStringLiteral("[%1]\r\nKey=%2\r\n[Plain]\r\nKey=%2\r\n").arg(section, quoted)));
                 f.close();
                 TIniFile ini(file);
                 // One outer pair of quotes is expected to be stripped. For n=2 that leaves x
                 // inside a single pair.
                 const QString expected = n > 0 ? quoted.mid(1, quoted.size() - 2) : quoted;
                 if (ini.ReadString(QStringLiteral("Plain"), QStringLiteral("Key"), {}) != expected)
                     throw Error(QStringLiteral("value read as ") + ini.ReadString("Plain", "Key", {}).left(40));
                 // ReadSections also walks the deep section's name.
                 ini.ReadSections();
             });
         },
         ""},
        {"older map layout",   // its texts in brackets and quotes, read without recursion
         [&](int n) {
             return errorOf([&] {
                 const QString file = folder + "/deep-old.map";
                 // For n=1 this gives a pair of parentheses around the quoted caption.
                 const QString nested = QString(n, '(') + QString(n, '"') + "Щит" + QString(n, '"') + QString(n, ')');
                 QFile f(file);
                 f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                 f.write(kv::toCp1251(QStringLiteral("[Global]\r\nCaption=%1\r\nSheetsCount=1\r\n"
                                                     "[Sheet1]\r\nMatCode=1\r\nWidth=2800\r\nHeigth=2070\r\n"
                                                     "DetalsCount=1\r\nDetWidth1=500\r\nDetHeigth1=400\r\n"
                                                     "DetTitle1=%1\r\n")
                                           .arg(nested)));
                 f.close();
                 MapDocument doc;
                 // The newer reader must turn the file down as not a map file. Only then is it
                 // read as the older layout, which must yield one tab with one part.
                 if (LoadMapsFromFile(file, doc) != mlrNotMapFile) throw Error(QStringLiteral("not read as the older layout"));
                 LoadIniMaps(file, doc);
                 if (doc.Tabs.size() != 1 || doc.Tabs[0].Parts.size() != 1) throw Error(QStringLiteral("maps not read"));
             });
         },
         ""},
        {"part list of the oldest format",   // read without recursion at any depth
         [&](int n) {
             return errorOf([&] {
                 engine::TDetalsList parts;
                 // The one part's list wrapped n deep. For n=1 it becomes doubly parenthesised,
                 // and one part is expected at every depth.
                 ParseOldDetals(parts, parens(n, "(\"Бок\" 700 500 1 2)"));
                 if (parts.Count() != 1) throw Error(QStringLiteral("parts: %1").arg(parts.Count()));
             });
         },
         ""},
    };
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.name);
        // Each reader must first read depth 20 with no message. Otherwise a refusal at depth would
        // prove nothing.
        EXPECT_EQ(r.read(20), "");
        for (int n : {10000, 30000}) {
            SCOPED_TRACE(n);
            const QString e = r.read(n);
            // Readers with an empty `refused` must read the deep input too. The others must give a
            // message containing their own text.
            if (r.refused.isEmpty()) EXPECT_EQ(e, "");
            else EXPECT_TRUE(e.contains(r.refused)) << e.left(300).toStdString();
        }
        EXPECT_EQ(r.read(20), "");   // and the reader works on afterwards
    }
}
