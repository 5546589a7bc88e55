// Every failure of the report engine's file roads as the user meets it, with
// the Russian translators the program installs (the test main installs
// them): a prepared report opened through the preview's "Открыть" that is
// empty, cut, compressed, of no pages or damaged in any record; a prepared
// report or an export saved where a folder stands; a template with an object
// class the program lacks; a wrong copies count or page list in the print
// dialog. Each is told once, in Russian, and the pages shown stay; "Открыть"
// opens a good file after any of them, also in a preview left with no page.
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/scoped.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "print/flows/printflow.h"
#include "print/objects/registration.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/model/factory.h"
#include "report/model/memo.h"
#include "report/model/views.h"
#include "report/output/printer.h"
#include "report/output/textexports.h"
#include "report/windows/enginectl.h"
#include "report/windows/preview.h"
#include "report/windows/printdialog.h"
#include "report/windows/reportui.h"
#include "resources/reports.h"
#include "app/tests/scopedprinter.h"
#include "data/paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

using namespace kv;

namespace {

// An object of a class the program does not have.
class Foreign : public TrpView
{
public:
    QString ClassName() const override { return QStringLiteral("TKvForeign"); }
};

void addMemo(TrpEMFPages &pages, int page, const QString &text)
{
    TrpMemoView m;
    m.Name = QStringLiteral("Memo%1").arg(page + 1);
    m.SetBounds(40, 100, 400, 24);
    m.Memo = {text};
    pages.AppendView(page, m);
}

QByteArray preparedFile(TrpEMFPages &pages)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    pages.WritePreparedFile(b);
    return b.data();
}

// A prepared report of `count` pages, each with a line of text; the first
// also with a picture and a line.
QByteArray goodFile(int count)
{
    TrpEMFPages pages;
    TrpPage page;
    for (int i = 0; i < count; ++i) {
        pages.AddPage(page);
        addMemo(pages, i, QStringLiteral("Страница отчёта %1").arg(i + 1));
    }
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    image.save(&jpeg, "JPG");
    TrpPictureView picture;
    picture.Name = QStringLiteral("Picture1");
    picture.SetBounds(40, 200, 40, 40);
    picture.Picture.load(rppkJPEG, jpeg.data());
    pages.AppendView(0, picture);
    TrpLineView line;
    line.Name = QStringLiteral("Line1");
    line.SetBounds(40, 260, 400, 0);
    pages.AppendView(0, line);
    return preparedFile(pages);
}

// One page whose packed records are `records` (after the version byte unless
// `whole`).
QByteArray onePageOf(const QByteArray &records, bool whole = false)
{
    TrpEMFPages pages;
    pages.AddPage(TrpPage());
    pages.GetPage(0)->ObjectStream = whole ? records : QByteArray(1, char(25)) + records;
    return preparedFile(pages);
}

// One page of text on paper of the code and size given (tenths of a mm).
QByteArray onPaper(int code, int width, int height)
{
    TrpEMFPages pages;
    pages.AddPage(TrpPage());
    addMemo(pages, 0, QStringLiteral("Текст"));
    TrpPreparedPage *e = pages.GetPage(0);
    e->PaperSize = code;
    e->PaperWidth = width;
    e->PaperHeight = height;
    return preparedFile(pages);
}

QByteArray fromHex(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

// English in a message: a word of Latin letters outside the quoted names
// (files, page lists) other than the name of the template format and the
// class name of the foreign object.
QString englishIn(QString text)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    text.remove(quoted);
    for (auto m = word.globalMatch(text); m.hasNext();) {
        const QString w = m.next().captured();
        if (w != QLatin1String("RPF") && w != QLatin1String("TKvForeign")) return w;
    }
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    return text.contains(cyrillic) ? QString() : QStringLiteral("<no Russian word>");
}

class ReportFileMessages : public ::testing::Test
{
protected:
    const test::ScopedEnginePrinter keepPrinter;
    QTemporaryDir dir;
    test::FakeUi ui;
    TrpReport report;
    std::unique_ptr<TrpPreviewForm> form;

    void SetUp() override
    {
        // The translators of the program are in place (the test main's).
        ASSERT_EQ(LoadEngineString(55206), QStringLiteral("Ошибка"));
        ASSERT_EQ(uiText("Stream read error"), QStringLiteral("Ошибка чтения потока"));
        rpPrinter().SetPrinterIndex(rpPrinter().VirtualPrinterIndex());
        QBuffer b;
        b.setData(goodFile(3));
        b.open(QIODevice::ReadOnly);
        report.EMFPages().ReadPreparedFile(b);
        form = std::make_unique<TrpPreviewForm>();
        AttachUi(form.get(), &ui);
        form->resize(640, 480);
        form->Connect(report);
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    void click(const char *button)
    {
        auto *b = form->findChild<TrpTBButton *>(QLatin1String(button));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // "Открыть" clicked and `path` chosen; the boxes it showed.
    std::vector<ShownMessage> open(const QString &path)
    {
        ui.shown.clear();
        const auto chooser = test::ScopedSet(ui.onFile, [&](FileChoice &c) {
            EXPECT_FALSE(c.save);
            return path;
        });
        click("LoadBtn");
        return ui.shown;
    }

    // The one box of a refusal: an error, in Russian, saying `says`.
    static void expectTold(const std::vector<ShownMessage> &shown, const QString &says)
    {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, MsgKind::Error);
        EXPECT_EQ(englishIn(shown[0].text), QString()) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.contains(says, Qt::CaseInsensitive)) << shown[0].text.toStdString();
    }

    void expectPagesKept(int count)
    {
        EXPECT_EQ(form->PageCount(), count);
        EXPECT_EQ(form->Label1->text(), QStringLiteral("Стр. %1/%2").arg(form->CurPage()).arg(count));
    }
};

} // namespace

TEST_F(ReportFileMessages, EveryDamagedShapeOfAPreparedReportIsRefusedInRussianAndThePagesStay)
{
    const QByteArray good = goodFile(3);
    QByteArray compressed = good;
    compressed[1] = char(1);
    QByteArray compressedFF = good;
    compressedFF[1] = char(255);
    QByteArray manyPages = good;
    manyPages[5] = manyPages[6] = manyPages[7] = manyPages[8] = char(0x7F);
    QByteArray badPosition = good;
    badPosition[9] = badPosition[10] = badPosition[11] = char(0);
    // a memo record cut after its name
    const QByteArray memoRecords = [] {
        TrpEMFPages p;
        p.AddPage(TrpPage());
        addMemo(p, 0, QStringLiteral("Текст"));
        return p.GetPage(0)->ObjectStream.mid(1);
    }();
    // type code 10 and the class name (a 16-bit length, the bytes, a zero byte)
    const QByteArray foreign = fromHex("0A 0A00") + QByteArray("TKvForeign") + QByteArray(1, '\0');
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *says;
    };
    const Case cases[] = {
        {"zero bytes", QByteArray(), "пуст"},
        {"5,000 zero bytes", QByteArray(5000, '\0'), "нет ни одной страницы"},
        {"the header of no pages", fromHex("19 00 00 00 00 00 00 00 00 00"), "нет ни одной страницы"},
        {"the header alone, without the page count", fromHex("19 00 00 00 00"), "обрезан"},
        {"cut in its first page", good.left(good.size() / 3), "повреждён"},
        {"cut before its last byte", good.left(good.size() - 1), "обрезан"},
        {"compressed", compressed, "сжат"},
        {"compressed (255)", compressedFF, "сжат"},
        {"a page count beyond the file", manyPages, "число страниц"},
        {"a page position before its header", badPosition, "положение страницы 1"},
        {"a page without its version byte", onePageOf(QByteArray(), true), "без номера версии"},
        {"a page of a later version", onePageOf(QByteArray(1, char(31)), true), "версии 31"},
        {"a page on paper of no size", onPaper(256, 0, 0), "размер бумаги страницы 1"},
        {"a page on paper of a negative size", onPaper(256, -2100, -2970), "размер бумаги страницы 1"},
        {"a page on paper of no width", onPaper(256, 1, 2970), "размер бумаги страницы 1"},
        {"a page on paper of an unknown code and no size", onPaper(65535, 0, 0), "размер бумаги страницы 1"},
        {"an object of an unknown type", onePageOf(QByteArray(1, char(7))), "Неизвестный тип объекта 7"},
        {"a record cut short", onePageOf(memoRecords.left(memoRecords.size() / 2)), "запись на странице 1"},
        {"an object of a class the program lacks", onePageOf(foreign), "TKvForeign"},
        {"the oldest layout with a picture that is none", QByteArray("Printer\r\0", 9) + fromHex("01000000 25000000 0900 34080000 9A0B0000 00 01") + QByteArray(8, 'x'), "рисунок страницы 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = write(QStringLiteral("отчёт.rpp"), c.bytes);
        expectTold(open(file), QString::fromUtf8(c.says));
        expectTold(ui.shown, QStringLiteral("отчёт.rpp"));
        expectPagesKept(3);
    }
    // A file it cannot open at all: a folder chosen as the file.
    QDir(dir.path()).mkdir(QStringLiteral("папка.rpp"));
    expectTold(open(dir.filePath(QStringLiteral("папка.rpp"))), QStringLiteral("Не удаётся открыть файл"));
    expectPagesKept(3);
}

// Any byte of a good file spoiled: the file opens, or it is refused in Russian
// and the pages shown stay.
TEST_F(ReportFileMessages, AnySpoiledByteOpensOrIsRefusedInRussian)
{
    const QByteArray good = goodFile(2);
    int refused = 0;
    for (int i = 0; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        QByteArray bytes = good;
        bytes[i] = char(~bytes[i]);
        const std::vector<ShownMessage> shown = open(write(QStringLiteral("испорчен.rpp"), bytes));
        if (shown.empty()) {
            ASSERT_GT(form->PageCount(), 0);
            continue;
        }
        ++refused;
        expectTold(shown, QStringLiteral("испорчен.rpp"));
        // the pages shown before stay: the last good file opened
        EXPECT_GT(form->PageCount(), 0);
        ASSERT_TRUE(open(write(QStringLiteral("хороший.rpp"), good)).empty());
    }
    EXPECT_GT(refused, 0);
}

// A good file cut at any length (a copy broken off, a full disk) is refused
// in Russian, and the pages shown stay.
TEST_F(ReportFileMessages, AFileCutAtAnyLengthIsRefusedInRussian)
{
    const QByteArray good = goodFile(2);
    for (int size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        const std::vector<ShownMessage> shown = open(write(QStringLiteral("обрезан.rpp"), good.left(size)));
        expectTold(shown, QStringLiteral("обрезан.rpp"));
        expectPagesKept(3);
    }
}

TEST_F(ReportFileMessages, OpenWorksInAPreviewWithoutPages)
{
    TrpReport empty;
    form->Connect(empty);
    ASSERT_EQ(form->PageCount(), 0);
    EXPECT_TRUE(open(write(QStringLiteral("пустой.rpp"), fromHex("19 00 00 00 00 00 00 00 00 00"))).size() == 1);
    EXPECT_EQ(form->PageCount(), 0);
    EXPECT_TRUE(open(write(QStringLiteral("два.rpp"), goodFile(2))).empty());
    EXPECT_EQ(form->PageCount(), 2);
    EXPECT_EQ(form->CurPage(), 1);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Стр. 1/2"));
    // and with Ctrl+O as well, in the window on screen
    ui.shown.clear();
    const auto chooser = test::ScopedSet(ui.onFile, [&](FileChoice &) { return dir.filePath(QStringLiteral("три.rpp")); });
    write(QStringLiteral("три.rpp"), goodFile(3));
    TrpReport none;
    form->Connect(none);
    ASSERT_EQ(form->PageCount(), 0);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::keyClick(form->PBox, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->PageCount(), 3);
    EXPECT_TRUE(ui.shown.empty());
}

// "Сохранить" to a name where a folder stands, or in a folder that is not
// there or is a file, for the prepared report and every export the save
// list offers: the box says why, and what stands there stays.
TEST_F(ReportFileMessages, SavingWhereAFolderStandsIsToldInRussian)
{
    TrpTextExport text;
    TrpCSVExport csv;
    TrpHTMExport html;
    TrpRTFExport rtf;
    for (TrpExportFilter *f : std::initializer_list<TrpExportFilter *>{&text, &csv, &html, &rtf}) f->ShowDialog = false;
    QStringList masks = {QStringLiteral("*.rpp")};
    for (const TrpExportFilterInfo &info : rpExportFilters()) masks << info.Mask;
    ASSERT_GE(masks.size(), 5);
    write(QStringLiteral("файл"), "не папка");
    const struct
    {
        const char *what;
        QString chosen;   // the name chosen in the save dialog
        bool folderStands;
        const char *says;
    } places[] = {
        {"a folder under the name", dir.filePath(QStringLiteral("ведомость")), true, "Под этим именем находится папка"},
        {"a folder that is not there", dir.filePath(QStringLiteral("нет/ведомость")), false, "Папка или файл не найдены"},
        {"a file for the folder", dir.filePath(QStringLiteral("файл/ведомость")), false, "Папка или файл не найдены"},
    };
    for (const auto &place : places)
        for (int index = 1; index <= masks.size(); ++index) {
            const QString mask = masks[index - 1];
            SCOPED_TRACE(std::string(place.what) + ", " + mask.toStdString());
            const QString target = place.chosen + mask.mid(1);
            if (place.folderStands) {
                ASSERT_TRUE(QDir().mkpath(target));
            }
            ui.shown.clear();
            const auto chooser = test::ScopedSet(ui.onFile, [&](FileChoice &c) {
                EXPECT_TRUE(c.save);
                c.filterIndex = index;
                return place.chosen;
            });
            click("SaveBtn");
            expectTold(ui.shown, QString::fromUtf8(place.says));
            EXPECT_EQ(QFileInfo(target).isDir(), place.folderStands);
            expectPagesKept(3);
        }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("нет"))));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("файл"))).isFile());
    // A template saved where a folder stands (the templates written at start-up).
    const QString folder = dir.filePath(QStringLiteral("Шаблон.rpf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TrpReport r;
    try {
        r.SaveToFile(folder);
        ADD_FAILURE() << "saved over a folder";
    } catch (const Error &e) {
        EXPECT_EQ(englishIn(e.message()), QString()) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("папка"))) << e.message().toStdString();
    }
}

TEST_F(ReportFileMessages, ATemplateWithAClassTheProgramLacksIsToldInRussian)
{
    TrpReport made;
    auto f = std::make_unique<Foreign>();
    f->Name = QStringLiteral("Foreign1");
    made.Pages().GetPage(0)->AddView(std::move(f));
    const QString reports = dir.filePath(QStringLiteral("Reports"));
    QDir().mkpath(reports);
    made.SaveToFile(QDir(reports).filePath(QStringLiteral("Чужой.rpf")));
    TrpReport r;
    EXPECT_FALSE(LoadReportTemplate(ui, r, Paths(dir.path()), QStringLiteral("Чужой.rpf"), nullptr));
    expectTold(ui.shown, QStringLiteral("TKvForeign"));
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Отчёт содержит"))) << ui.shown[0].text.toStdString();
}

// Wrong copies or pages typed into the print dialog and OK clicked: the box
// says what is wanted and the dialog stays open for the field.
TEST_F(ReportFileMessages, WrongCopiesOrPagesInThePrintDialogAreToldInRussian)
{
    struct Case
    {
        const char *copies;
        const char *pages;   // typed into the page list (null: all pages)
        const char *says;    // null: printed
    };
    const Case cases[] = {
        {"", nullptr, "Число копий должно быть целым числом от 1 до 999"},
        {"0", nullptr, "от 1 до 999"},
        {"1.5", nullptr, "от 1 до 999"},
        {"1", "1,,3", "Неверный список страниц"},
        {"1", "1,3,", "Неверный список страниц"},
        {"1", "x", "Неверный список страниц"},
        {"1", "2-", nullptr},
        {"2", "1,3", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.copies) + " / " + (c.pages ? c.pages : "all"));
        ui.shown.clear();
        auto *d = new TrpPrintForm(form.get());
        d->show();
        d->E1->selectAll();
        QTest::keyClick(d->E1, Qt::Key_Delete);
        QTest::keyClicks(d->E1, QString::fromUtf8(c.copies));
        if (c.pages) QTest::keyClicks(d->E2, QString::fromUtf8(c.pages));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("OkB")), Qt::LeftButton);
        if (!c.says) {
            EXPECT_TRUE(ui.shown.empty());
            EXPECT_EQ(d->result(), int(QDialog::Accepted));
        } else {
            expectTold(ui.shown, QString::fromUtf8(c.says));
            EXPECT_TRUE(d->isVisible());
            if (c.pages) {
                EXPECT_TRUE(ui.shown[0].text.contains(LoadEngineString(53048)));
            }
        }
        delete d;
    }
}

// A prepared report that opens is shown and saved by every export the save
// list offers without a word: any byte of a good file set to 0, 0x80 or 0xFF
// (a view moved above the page among them) opens, or is refused in Russian.
TEST_F(ReportFileMessages, EveryPreparedReportThatOpensIsShownAndSavedByEveryExport)
{
    TrpTextExport text;
    TrpCSVExport csv;
    TrpHTMExport html;
    TrpRTFExport rtf;
    text.ExportFrames = true;
    html.ExportPictures = true;
    rtf.ExportBitmaps = true;
    for (TrpExportFilter *f : std::initializer_list<TrpExportFilter *>{&text, &csv, &html, &rtf}) f->ShowDialog = false;
    const int exports = int(rpExportFilters().size());
    ASSERT_GE(exports, 4);
    // Thousands of files: in a folder in memory where the system has one.
    const bool memory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir out(memory ? QStringLiteral("/dev/shm/kv-rpp-XXXXXX") : QDir::tempPath() + "/kv-rpp-XXXXXX");
    ASSERT_TRUE(out.isValid());
    // (the exports' progress window is another test's business)
    report.ShowProgress = false;
    form->show();
    const QByteArray good = goodFile(2);
    int opened = 0;
    for (int i = 0; i < good.size(); ++i) {
        for (const char value : {'\x00', '\x80', '\xFF'}) {
            if (good[i] == value) continue;
            SCOPED_TRACE(std::to_string(i) + " = " + std::to_string(uchar(value)));
            QByteArray bytes = good;
            bytes[i] = value;
            const QString file = out.filePath(QStringLiteral("испорчен.rpp"));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            const std::vector<ShownMessage> shown = open(file);
            if (!shown.empty()) {
                expectTold(shown, QStringLiteral("испорчен.rpp"));
                continue;
            }
            ++opened;
            form->grab();
            for (int index = 2; index < 2 + exports; ++index) {
                const auto chooser = test::ScopedSet(ui.onFile, [&](FileChoice &c) {
                    c.filterIndex = index;
                    // A new file each time: replacing one is asked first.
                    for (const QString &old : QDir(out.path()).entryList(QDir::Files)) QFile::remove(out.filePath(old));
                    return out.filePath(QStringLiteral("ведомость"));
                });
                click("SaveBtn");
                for (const ShownMessage &m : ui.shown) ADD_FAILURE() << "export " << index << ": " << m.text.toStdString();
                ui.shown.clear();
            }
        }
    }
    EXPECT_GT(opened, 0);
}

// Every template the program ships, damaged at positions of a fixed seed in
// every way a byte can be (cleared, set, inverted, the file cut there): it
// loads, or the one box that refuses it speaks Russian and names what it
// names in readable text, never in the bytes of the file.
TEST_F(ReportFileMessages, EveryDamagedTemplateIsRefusedInRussianAndReadably)
{
    RegisterPrintObjects();
    const QString reports = dir.filePath(QStringLiteral("Reports"));
    ASSERT_TRUE(QDir().mkpath(reports));
    WriteMissingReports(reports + QLatin1Char('/'));
    const QStringList names = QDir(reports).entryList({QStringLiteral("*.rpf")});
    ASSERT_GE(names.size(), 10);
    std::mt19937 random(65);
    int refused = 0;
    for (const QString &name : names) {
        QFile f(QDir(reports).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray good = f.readAll();
        f.close();
        for (int round = 0; round < 150; ++round) {
            const int at = int(random() % quint32(good.size()));
            QByteArray bytes = good;
            switch (round % 5) {
            case 0: bytes[at] = char(~bytes[at]); break;
            case 1: bytes[at] = '\0'; break;
            case 2: bytes[at] = '\x80'; break;
            case 3: bytes[at] = '\xFF'; break;
            default: bytes.truncate(at); break;
            }
            SCOPED_TRACE(name.toStdString() + " byte " + std::to_string(at) + " way " + std::to_string(round % 5));
            write(QStringLiteral("Reports/Испорчен.rpf"), bytes);
            ui.shown.clear();
            TrpReport r;
            if (LoadReportTemplate(ui, r, Paths(dir.path()), QStringLiteral("Испорчен.rpf"), nullptr)) {
                EXPECT_TRUE(ui.shown.empty());
                continue;
            }
            // (a byte that marks the template protected asks for its
            // password, and a cancelled prompt is the user's own choice)
            if (r.LastRead() == TrpTemplateRead::PasswordCancelled) continue;
            ++refused;
            ASSERT_EQ(ui.shown.size(), 1u);
            const QString &text = ui.shown[0].text;
            EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
            // (the classes the program lacks are named as the file names them)
            const QString header = uiText("Report contains the following non-plugged components:");
            EXPECT_EQ(englishIn(text.startsWith(header) ? text.section(QLatin1Char('\r'), 0, 0) + text.section(QLatin1Char('\r'), -1)
                                                         : text),
                      QString())
                << text.toStdString();
            for (const QChar c : text)
                if (c.unicode() < 32 && c != QLatin1Char('\r')) {
                    ADD_FAILURE() << "a byte " << int(c.unicode()) << " of the file in: " << text.toStdString();
                    break;
                }
        }
    }
    EXPECT_GT(refused, 0);
}
