#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <optional>
#include <functional>
#include <QPushButton>
#include <QRegularExpression>

#include <limits>
#include <memory>
#include <random>

#include "platform/filejournal.h"
#include "platform/error.h"
#include "platform/savefile.h"
#include "platform/testsupport/filesizelimit.h"
#include "platform/text.h"
#include "report/output/textexports.h"
#include "report/windows/exportdialogs.h"
#include "platform/testsupport/golden.h"
#include "platform/testsupport/fakeui.h"
#include "platform/ui.h"

namespace {

// A memo as the prepared page hands it over: the object, then its lines one
// by one, 15 units apart (10-point font, line spacing 2), the frame split as
// a memo splits it over its lines.
struct Memo
{
    int left, top, width, height;
    QStringList lines;
    int frame = 0;
    int alignment = 0;
    int size = 10;
    int style = 0;
    TrpColor color = clBlack;
    int gap = 2;   // text x = left + gap
};

struct Picture
{
    int left, top, width, height;
    QImage image;
    bool jpeg = false;
};

struct Page
{
    QList<Memo> memos;
    QList<Picture> pictures;
};

void exportMemo(TrpExportFilter &f, const Memo &m)
{
    TrpExportObject o;
    o.TypeCode = 0;
    o.IsMemo = true;
    o.Left = m.left;
    o.Top = m.top;
    o.Width = m.width;
    o.Height = m.height;
    o.FrameTyp = m.frame;
    o.Alignment = m.alignment;
    o.Font.size = m.size;
    o.Font.style = m.style;
    o.Font.color = m.color;
    f.ExportObject(m.left, m.top, o);
    const TrpRect rect{m.left, m.top, m.left + m.width, m.top + m.height};
    for (int i = 0; i < m.lines.size(); ++i) {
        int frame = m.frame;
        if (m.lines.size() > 1) {
            if (i == 0) frame &= ~2;
            else if (i == m.lines.size() - 1) frame &= ~8;
            else frame &= ~10;
        }
        f.ExportText(rect, m.left + m.gap, m.top + 1 + i * 15, o, frame, m.lines[i]);
    }
}

QByteArray run(TrpExportFilter &f, const QList<Page> &pages, const QString &fileName = QString())
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    f.Stream = &buf;
    f.FileName = fileName;
    f.BeginDocument();
    for (const Page &p : pages) {
        f.BeginPage();
        for (const Picture &pic : p.pictures) {
            TrpExportObject o;
            o.TypeCode = 1;
            o.IsPicture = true;
            o.Left = pic.left;
            o.Top = pic.top;
            o.Width = pic.width;
            o.Height = pic.height;
            o.Picture = pic.image;
            o.PictureIsJpeg = pic.jpeg;
            f.ExportObject(pic.left, pic.top, o);
        }
        for (const Memo &m : p.memos) exportMemo(f, m);
        f.EndPage();
    }
    f.EndDocument();
    f.Stream = nullptr;
    // The files written beside the export reach the disk at its end, as the
    // report's export road writes them.
    if (!f.SideFiles.isEmpty()) {
        const QList<kv::JournalFile> sides = f.SideFiles;
        f.SideFiles.clear();
        kv::SaveFilesTogether(fileName + QStringLiteral(".sav~"), sides, kv::JournalNames::Bare);
    }
    return out;
}

// A line of text at (x, y) without frames.
Memo at(int x, int y, const QString &text)
{
    return Memo{x - 2, y - 1, 100, 15, {text}};
}

// Two pages with Cyrillic texts, a right-aligned number, a framed total, a
// bold red heading and a text with the characters each format must escape.
QList<Page> goldenDocument()
{
    Page p1;
    Memo title{20, 10, 400, 30, {QStringLiteral("Список деталей")}, 0, 0, 20, TrpFont::Bold, clRed};
    p1.memos << title;
    p1.memos << at(20, 50, QStringLiteral("Деталь")) << at(150, 50, QStringLiteral("Длина"));
    p1.memos << at(20, 65, QStringLiteral("Полка <верх> & \"низ\""));
    Memo num{150, 64, 60, 15, {QStringLiteral("1 234,50")}, 0, 1};
    p1.memos << num;
    p1.memos << at(20, 80, QStringLiteral("a;b {c} \\d"));
    Memo box{18, 110, 130, 32, {QStringLiteral("Итого"), QStringLiteral("2 шт.")}, 15};
    p1.memos << box;
    Page p2;
    p2.memos << at(20, 10, QStringLiteral("Страница 2"));
    return {p1, p2};
}

void checkGolden(const QString &name, const QByteArray &bytes)
{
    EXPECT_TRUE(kv::test::MatchesGolden(bytes, name));
}


} // namespace

// ---------------------------------------------------------------- plain text
TEST(TextExport, ColumnsAndSlots)
{
    TrpTextExport f;
    f.PageBreaks = false;
    // x 65 -> column 10; y 7 -> slot 0 (0.5 rounds to even), y 21 -> slot 2.
    EXPECT_EQ(f.SlotOf(7), 0);
    EXPECT_EQ(f.SlotOf(21), 2);
    EXPECT_EQ(f.SlotOf(35), 2);
    Page p;
    p.memos << at(0, 0, "A") << at(65, 0, "B") << at(0, 21, "C");
    EXPECT_EQ(run(f, {p}), QByteArray("A         B\r\nC\r\n"));
    f.KillEmptyLines = false;
    EXPECT_EQ(run(f, {p}), QByteArray("A         B\r\n\r\nC\r\n"));
    f.PageBreaks = true;
    EXPECT_EQ(run(f, {p, p}), QByteArray("A         B\r\n\r\nC\r\n\f\r\nA         B\r\n\r\nC\r\n\f\r\n"));
}

TEST(TextExport, RightAlignedTextEndsAtTheObjectsRightEdge)
{
    TrpTextExport f;
    f.PageBreaks = false;
    Page p;
    p.memos << Memo{0, 0, 65, 15, {"12"}, 0, 1};   // right edge 65 -> column 10
    EXPECT_EQ(run(f, {p}), QByteArray("        12\r\n"));
}

TEST(TextExport, FramesAndSharedBorders)
{
    TrpTextExport f;
    f.PageBreaks = false;
    f.ExportFrames = true;
    // (the text starts one column right of the left edge: x 7 -> column 1)
    Page one;
    one.memos << Memo{0, 14, 26, 15, {"ab"}, 15, 0, 10, 0, clBlack, 7};
    EXPECT_EQ(run(f, {one}), QByteArray("+---+\r\n|ab |\r\n+---+\r\n"));

    Page two;   // boxes touching vertically share one border
    two.memos << Memo{0, 14, 26, 15, {"ab"}, 15, 0, 10, 0, clBlack, 7}
              << Memo{0, 42, 26, 15, {"cd"}, 15, 0, 10, 0, clBlack, 7};
    EXPECT_EQ(run(f, {two}), QByteArray("+---+\r\n|ab |\r\n+---+\r\n|cd |\r\n+---+\r\n"));

    // With the text at the frame's own column the text moves one column right.
    Page close;
    close.memos << Memo{0, 14, 26, 15, {"ab"}, 15};
    EXPECT_EQ(run(f, {close}), QByteArray("+---+\r\n|ab |\r\n+---+\r\n"));

    f.UsePseudographic = true;
    const QByteArray boxed = run(f, {one});
    EXPECT_EQ(boxed, QByteArray("\xDA\xC4\xC4\xC4\xBF\r\n\xB3" "ab \xB3\r\n\xC0\xC4\xC4\xC4\xD9\r\n"));
}

// A frame line takes a column of its own: it never stands on a character of
// a text, whichever edge it comes from (the text's own or a neighbour's,
// left or right). A cell too narrow for its text widens the page before the
// frame that closes it, on every line, so the boxes stay whole. The cells
// below overlap by one unit as the program's lists lay them out, so the
// neighbour's left edge falls one column before the cell's own right edge.
TEST(TextExport, NoCharacterOfATextIsGivenUpToAFrameLine)
{
    struct Case
    {
        const char *what;
        QList<Memo> memos;
        QByteArray expected;
        double scaleY = 1;
    };
    const QList<Case> cases = {
        {"a right-aligned figure before the next cell's left edge",
         {Memo{0, 14, 43, 15, {"716"}, 15, 1}, Memo{42, 14, 46, 15, {"2800"}, 15, 1}},
         "+-----++------+\r\n"
         "|  716||  2800|\r\n"
         "+-----++------+\r\n"},
        {"a left-aligned text after the cell before's right edge",
         {Memo{0, 14, 43, 15, {"ab"}, 15}, Memo{42, 14, 46, 15, {"PVC"}, 15}},
         "+-----++------+\r\n"
         "|ab   ||PVC   |\r\n"
         "+-----++------+\r\n"},
        {"a text at its own left edge",
         {Memo{0, 14, 43, 15, {"Qty"}, 15, 0, 10, 0, clBlack, 0}},
         "+------+\r\n"
         "|Qty   |\r\n"
         "+------+\r\n"},
        {"a text at its own right edge with no left one",
         {Memo{0, 14, 43, 15, {"12345"}, 1, 1}, Memo{42, 14, 46, 15, {"67"}, 4}},
         " 12345||67\r\n"},
        {"a text wider than its cell, with the rows below",
         {Memo{0, 14, 27, 15, {"123456"}, 15, 1}, Memo{26, 14, 27, 15, {"7"}, 15, 1}, Memo{0, 42, 27, 15, {"1"}, 15, 1},
          Memo{26, 42, 27, 15, {"2"}, 15, 1}},
         "+------+---+\r\n"
         "|123456|  7|\r\n"
         "+------+---+\r\n"
         "|     1|  2|\r\n"
         "+------+---+\r\n"},
        {"a left-aligned text wider than its cell",
         {Memo{0, 14, 27, 15, {"Door"}, 15}, Memo{26, 14, 27, 15, {"7"}, 15, 1}},
         "+----+---+\r\n"
         "|Door|  7|\r\n"
         "+----+---+\r\n"},
        {"a title and a total beside a widened table",
         {at(0, 0, "Title"), Memo{0, 14, 27, 15, {"123456"}, 15, 1}, Memo{26, 14, 27, 15, {"7"}, 15, 1},
          Memo{0, 42, 53, 15, {"Total 8"}, 0, 1}},
         "Title\r\n"
         "+------+---+\r\n"
         "|123456|  7|\r\n"
         "+------+---+\r\n"
         "    Total 8\r\n"},
        // (of two texts at one x, the later stands first)
        {"two lines of a cell on one line of the file",
         {Memo{0, 14, 27, 30, {"716", "2800"}, 15, 1}, Memo{26, 14, 27, 30, {"7"}, 15, 1}},
         "+--------+---+\r\n"
         "|2800 716|  7|\r\n"
         "+--------+---+\r\n",
         0.5},
        {"a text without frames between framed cells",
         {Memo{0, 14, 27, 15, {"1"}, 15, 1}, Memo{26, 14, 27, 15, {"99999"}, 0, 1}, Memo{52, 14, 27, 15, {"3"}, 15, 1}},
         "+---+     +---+\r\n"
         "|  1|99999|  3|\r\n"
         "+---+     +---+\r\n"},
        // (its edges fall in one column with its neighbours')
        {"a cell thinner than a column",
         {Memo{0, 14, 27, 15, {"1"}, 15, 1}, Memo{26, 14, 3, 15, {"42"}, 15, 1}, Memo{28, 14, 27, 15, {"3"}, 15, 1}},
         "+---+----+\r\n"
         "|  1|42 3|\r\n"
         "+---+----+\r\n"},
    };
    for (const Case &c : cases) {
        for (const bool pseudo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (pseudo ? ", pseudographics" : ""));
            TrpTextExport f;
            f.PageBreaks = false;
            f.ExportFrames = true;
            f.UsePseudographic = pseudo;
            ASSERT_TRUE(f.SetScaleY(c.scaleY));
            Page p;
            p.memos = c.memos;
            QByteArray expected = c.expected;
            if (pseudo) {
                // the same layout in box characters: corners and crossings by their neighbours
                const QList<QByteArray> lines = expected.split('\n');
                auto at = [&](qsizetype l, qsizetype i) {
                    return l >= 0 && l < lines.size() && i >= 0 && i < lines[l].size() ? lines[l][i] : ' ';
                };
                QByteArray boxed;
                for (qsizetype l = 0; l < lines.size(); ++l) {
                    for (qsizetype i = 0; i < lines[l].size(); ++i) {
                        const char ch = lines[l][i];
                        if (ch == '|') boxed += '\xB3';
                        else if (ch == '-') boxed += '\xC4';
                        else if (ch != '+') boxed += ch;
                        else {
                            const int code = (at(l - 1, i) == '|' || at(l - 1, i) == '+' ? 1 : 0)
                                             | (at(l, i + 1) == '-' || at(l, i + 1) == '+' ? 2 : 0)
                                             | (at(l + 1, i) == '|' || at(l + 1, i) == '+' ? 4 : 0)
                                             | (at(l, i - 1) == '-' || at(l, i - 1) == '+' ? 8 : 0);
                            static const char box[16] = {'+', '+',    '+',    '\xC0', '+',    '\xB3', '\xDA', '\xC3',
                                                         '+', '\xD9', '\xC4', '\xC1', '\xBF', '\xB4', '\xC2', '\xC5'};
                            boxed += box[code];
                        }
                    }
                    if (l + 1 < lines.size()) boxed += '\n';
                }
                expected = boxed;
            }
            EXPECT_EQ(run(f, {p}), expected);
        }
    }
}

// Tables of every shape: columns of any width (thinner than a character
// too), cells side by side or overlapping, of one line or several, figures
// longer than their cells, left- and right-aligned, at several scales. Every figure reads whole in the
// file, and every vertical frame line of a row meets a corner or a frame
// line above and below it, so widened columns keep the boxes closed.
TEST(TextExport, EveryFigureOfAFramedTableReadsWholeAndItsBoxesStayClosed)
{
    std::mt19937 random(65);
    auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const double scales[] = {0.4, 0.65, 1, 1.3, 2.5};
    for (int round = 0; round < 600; ++round) {
        // every other table has cells of up to three lines, at any height of line
        const bool multiLine = round % 2 == 1;
        const int columns = pick(1, 7), rows = pick(1, 4), overlap = pick(0, 2);
        const int rowHeight = multiLine ? pick(15, 60) : pick(15, 40);
        QList<int> widths;
        for (int c = 0; c < columns; ++c) widths << (pick(0, 4) == 0 ? pick(2, 8) : pick(9, 120));
        const bool allFrames = pick(0, 3) > 0;
        Page page;
        QStringList figures;
        for (int r = 0; r < rows; ++r) {
            int left = pick(0, 1) * 13;
            for (int c = 0; c < columns; ++c) {
                QStringList cell;
                for (int n = multiLine ? pick(1, 3) : 1; n > 0; --n) {
                    QString figure;
                    for (int i = pick(1, 14); i > 0; --i) figure += QChar('0' + pick(0, 9));
                    figures << figure;
                    cell << figure;
                }
                const int frame = allFrames ? 15 : pick(0, 15);
                page.memos << Memo{left,       14 + r * (rowHeight - overlap),
                                   widths[c],  rowHeight,
                                   cell,       frame,
                                   pick(0, 1), 10,
                                   0,          clBlack,
                                   pick(0, 4)};
                left += widths[c] - overlap;
            }
        }
        TrpTextExport f;
        f.PageBreaks = false;
        f.ExportFrames = true;
        ASSERT_TRUE(f.SetScaleX(scales[pick(0, 4)]));
        if (multiLine) {
            ASSERT_TRUE(f.SetScaleY(scales[pick(0, 4)]));
        }
        const QByteArray out = run(f, {page});
        SCOPED_TRACE("round " + std::to_string(round) + "\n" + out.toStdString());

        QStringList read = QString::fromLatin1(out).split(QRegularExpression("[^0-9]+"), Qt::SkipEmptyParts);
        read.sort();
        figures.sort();
        ASSERT_EQ(read, figures);

        // (the side lines of a cell of several lines stand on its text lines only)
        if (!allFrames || multiLine) continue;
        const QList<QByteArray> lines = out.split('\n');
        auto at = [&](qsizetype l, qsizetype i) {
            return l >= 0 && l < lines.size() && i < lines[l].size() ? lines[l][i] : ' ';
        };
        for (qsizetype l = 0; l < lines.size(); ++l)
            for (qsizetype i = 0; i < lines[l].size(); ++i)
                if (lines[l][i] == '|') {
                    ASSERT_TRUE(at(l - 1, i) == '+' || at(l - 1, i) == '|') << "line " << l << " column " << i;
                    ASSERT_TRUE(at(l + 1, i) == '+' || at(l + 1, i) == '|') << "line " << l << " column " << i;
                }
    }
}

TEST(TextExport, ControlCharactersOfATextAreWrittenAsTheFramePiecesOfTheirCodes)
{
    // code: the character without and with pseudographics; codes that are no
    // frame piece stay as they are
    struct Case
    {
        char code;
        char plain;
        char pseudo;
    };
    const Case cases[] = {
        {'\t', '+', '\xD9'},      {'\f', '+', '\xBF'},      {'\x05', '|', '\xB3'},    {'\n', '-', '\xC4'},
        {'\r', '+', '\xB4'},      {'\x0B', '+', '\xC1'},    {'\x07', '+', '\xC3'},    {'\x0E', '+', '\xC2'},
        {'\x0F', '+', '\xC5'},    {'\x03', '+', '\xC0'},    {'\x06', '+', '\xDA'},    {'\x02', '\x02', '\x02'},
        {'\x04', '\x04', '\x04'}, {'\x08', '\x08', '\x08'}, {'\x1B', '\x1B', '\x1B'},
    };
    for (const Case &c : cases) {
        for (const bool pseudo : {false, true}) {
            TrpTextExport f;
            f.UsePseudographic = pseudo;
            Page p;
            p.memos << at(0, 0, QStringLiteral("a") + QChar(c.code) + QStringLiteral("b"));
            // the page break of a page stays a form feed
            const QByteArray expected = QByteArray("a") + (pseudo ? c.pseudo : c.plain) + "b\r\n\f\r\n";
            EXPECT_EQ(run(f, {p}), expected) << int(c.code) << (pseudo ? " pseudographic" : "");
        }
    }
    // with frames around and the text converted to DOS
    TrpTextExport f;
    f.PageBreaks = false;
    f.ExportFrames = true;
    f.ConvertToOEM = true;
    Page p;
    p.memos << Memo{0, 14, 40, 15, {QStringLiteral("Я\tя")}, 15, 0, 10, 0, clBlack, 7};
    EXPECT_EQ(run(f, {p}), QByteArray("+-----+\r\n|\x9F+\xEF  |\r\n+-----+\r\n"));
}

TEST(TextExport, GridGrowsPastSlot200AndRefusesBadScales)
{
    TrpTextExport f;
    f.PageBreaks = false;
    Page p;
    p.memos << at(0, 14 * 250, "far");
    const QByteArray out = run(f, {p});
    EXPECT_EQ(out, QByteArray("far\r\n"));
    EXPECT_GE(f.Lines().size(), 251u);

    EXPECT_FALSE(f.SetScaleX(0));
    EXPECT_FALSE(f.SetScaleY(-1));
    EXPECT_FALSE(f.SetScaleX(std::nan("")));
    EXPECT_DOUBLE_EQ(f.ScaleX(), 1.0);
    EXPECT_TRUE(f.SetScaleX(2));
    EXPECT_DOUBLE_EQ(f.ScaleX(), 2.0);

    // A text beyond the largest paper's edge stands at that edge, in every
    // filter: the lines and twips stay in range.
    TrpTextExport text;
    TrpCSVExport csv;
    TrpHTMExport htm;
    TrpRTFExport rtf;
    for (TrpTextExport *filter : std::initializer_list<TrpTextExport *>{&text, &csv, &htm, &rtf}) {
        filter->ExportFrames = true;
        ASSERT_TRUE(filter->SetScaleX(TrpTextExport::MaxScale));
        Page beyond;
        beyond.memos << Memo{2000000000, 0, 100000000, 15, {"far"}, 15, 1}
                     << Memo{-2000000000, 30, 100, 15, {"near"}, 15};
        const QByteArray written = run(*filter, {beyond});
        EXPECT_TRUE(written.contains("far") && written.contains("near")) << written.left(200).toStdString();
        EXPECT_LT(written.size(), 1 << 20) << typeid(*filter).name();
    }
}

// A text above the page's top edge (a view a build or a damaged file put
// there) or far below any page is written by every filter at every vertical
// scale, with the page's other texts: the export neither stops nor drops it.
TEST(TextExport, ATextAboveOrBelowThePageIsWrittenByEveryFilter)
{
    const int tops[] = {-1, -100, -708, -36000, std::numeric_limits<int>::min() + 100, 14 * 200000,
                        std::numeric_limits<int>::max() - 100};
    for (const int top : tops) {
        for (const double scaleY : {TrpTextExport::MinScale, 1.0, TrpTextExport::MaxScale}) {
            TrpTextExport text;
            TrpCSVExport csv;
            TrpHTMExport htm;
            TrpRTFExport rtf;
            for (TrpTextExport *filter : std::initializer_list<TrpTextExport *>{&text, &csv, &htm, &rtf}) {
                SCOPED_TRACE(std::string(typeid(*filter).name()) + " top " + std::to_string(top) + " scale " +
                             std::to_string(scaleY));
                filter->ExportFrames = true;
                filter->KillEmptyLines = false;
                ASSERT_TRUE(filter->SetScaleY(scaleY));
                Page p;
                p.memos << Memo{20, 40, 100, 15, {"1234"}, 15} << Memo{20, top, 100, 15, {"5678"}, 15, 1};
                QByteArray written;
                ASSERT_NO_THROW(written = run(*filter, {p}));
                EXPECT_TRUE(written.contains("1234")) << written.left(300).toStdString();
                EXPECT_TRUE(written.contains("5678")) << written.left(300).toStdString();
                EXPECT_LT(written.size(), 1 << 20);
            }
        }
    }
}

TEST(TextExport, ConvertToDosWritesCodePage866)
{
    TrpTextExport f;
    f.PageBreaks = false;
    f.ConvertToOEM = true;
    Page p;
    p.memos << at(0, 0, QStringLiteral("Ая Ёё"));
    EXPECT_EQ(run(f, {p}), QByteArray("\x80\xEF \xF0\xF1\r\n"));
}

// "Convert to DOS" in every filter that has it: the letters in code page
// 866, and the typographic marks of Windows texts that it lacks as DOS texts
// write them (guillemets and curly quotes as double quotes, single quotes as
// apostrophes, dashes as hyphens, the bullet as DOS's small one). A delimited
// file quotes a cell as it holds it after the conversion.
TEST(TextExport, ConvertToDosWritesEveryMarkAsDosTextsDo)
{
    struct Case
    {
        QString text;
        QByteArray text866, csv866;
    };
    const Case cases[] = {
        {QStringLiteral("Ая Ёё"), "\x80\xEF \xF0\xF1", "\x80\xEF \xF0\xF1"},
        {QStringLiteral("«Полка»"), "\"\x8F\xAE\xAB\xAA\xA0\"", "\"\"\"\x8F\xAE\xAB\xAA\xA0\"\"\""},
        {QStringLiteral("„Дверь“ ”"), "\"\x84\xA2\xA5\xE0\xEC\" \"", "\"\"\"\x84\xA2\xA5\xE0\xEC\"\" \"\"\""},
        {QStringLiteral("‘a’ ‚b‹c›"), "'a' 'b'c'", "'a' 'b'c'"},
        {QStringLiteral("1–2 — 3"), "1-2 - 3", "1-2 - 3"},
        {QStringLiteral("• № 5°"), "\xF9 \xFC 5\xF8", "\xF9 \xFC 5\xF8"},
        {QStringLiteral("«a;b»"), "\"a;b\"", "\"\"\"a;b\"\"\""},
        {QStringLiteral("€"), "?", "?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TrpTextExport text;
        text.PageBreaks = false;
        text.ConvertToOEM = true;
        TrpCSVExport csv;
        csv.ConvertToOEM = true;
        Page p;
        p.memos << at(0, 0, c.text);
        EXPECT_EQ(run(text, {p}), c.text866 + "\r\n");
        EXPECT_EQ(run(csv, {p}), c.csv866 + "\r\n");
    }
}

TEST(TextExport, Golden)
{
    TrpTextExport f;
    f.ExportFrames = true;
    checkGolden("export_golden.txt", run(f, goldenDocument()));
}

// ---------------------------------------------------------------- CSV
TEST(CsvExport, DelimitersQuotesAndColumns)
{
    TrpCSVExport f;
    Page p;
    p.memos << at(0, 0, "a") << at(64, 0, "b") << at(192, 0, "c");
    p.memos << at(0, 14, "x;y") << at(64, 14, QStringLiteral("say \"hi\""));
    EXPECT_EQ(run(f, {p}), QByteArray("a;b;;c\r\n\"x;y\";\"say \"\"hi\"\"\"\r\n"));
    f.Delimiter = QLatin1Char(',');
    Page q;
    q.memos << at(0, 0, "1,5") << at(64, 0, "2");
    EXPECT_EQ(run(f, {q}), QByteArray("\"1,5\",2\r\n"));
}

TEST(CsvExport, Golden)
{
    TrpCSVExport f;
    checkGolden("export_golden.csv", run(f, goldenDocument()));
}

// ---------------------------------------------------------------- HTML
TEST(HtmlExport, CellsBySizeAndColour)
{
    TrpExportTextItem plain;
    plain.Text = "Text";
    plain.FontSize = 12;
    plain.FontColor = clBlack;
    EXPECT_EQ(TrpHTMExport::TextCell(plain), QByteArray("<td>Text</td>"));

    TrpExportTextItem big = plain;
    big.FontSize = 20;
    big.FontColor = clRed;
    big.FontStyle = 2;   // bold (stream bits)
    EXPECT_EQ(TrpHTMExport::TextCell(big), QByteArray("<td><Font Color=\"#FF0000\" Size=5><b>Text</td>"));

    struct Case { int size; const char *tag; };
    const Case sizes[] = {{6, "<Font Size=1>"}, {9, "<Font Size=2>"}, {10, ""}, {13, ""}, {14, "<Font Size=4>"},
                          {23, "<Font Size=5>"}, {24, "<Font Size=6>"}, {36, "<Font Size=7>"}, {5, "<Font Size=7>"}};
    for (const Case &c : sizes) {
        TrpExportTextItem it = plain;
        it.FontSize = c.size;
        it.FontColor = clWhite;   // white is dropped like black
        EXPECT_EQ(TrpHTMExport::TextCell(it), QByteArray("<td>") + c.tag + "Text</td>") << c.size;
    }
}

TEST(HtmlExport, TextIsEscapedAndTheCodePageDeclared)
{
    TrpHTMExport f;
    Page p;
    p.memos << at(0, 0, QStringLiteral("<b>Ш & \"q\" €✓"));
    const QByteArray out = run(f, {p});
    EXPECT_TRUE(out.contains("charset=windows-1251"));
    EXPECT_TRUE(out.contains("<tr><td>&lt;b&gt;\xD8 &amp; &quot;q&quot; \x88&#10003;</td></tr>\r\n"));
    EXPECT_TRUE(out.startsWith("<HTML>\r\n"));
    EXPECT_TRUE(out.endsWith("</Table>\r\n</Body>\r\n</HTML>\r\n"));
}

TEST(HtmlExport, PicturesNeverOverwriteFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile keep(dir.filePath("htm0.bmp"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("precious");
    }
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    TrpHTMExport f;
    f.ExportPictures = true;
    Page p;
    p.pictures << Picture{10, 0, 40, 30, img} << Picture{10, 50, 20, 20, img};
    const QByteArray out = run(f, {p}, dir.filePath("report.htm"));
    QFile keep(dir.filePath("htm0.bmp"));
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("precious"));
    EXPECT_TRUE(QFile::exists(dir.filePath("htm1.bmp")));
    EXPECT_TRUE(QFile::exists(dir.filePath("htm2.bmp")));
    EXPECT_EQ(QImage(dir.filePath("htm1.bmp")).size(), QSize(4, 3));
    EXPECT_TRUE(out.contains("<tr><td><img src=\"htm1.bmp\" width=\"40\" height=\"30\"></td></tr>\r\n"));
    EXPECT_TRUE(out.contains("<td><img src=\"htm2.bmp\" width=\"20\" height=\"20\"></td>"));
}

// A picture cut short by a full disk is told with why, as every written
// file is, and leaves nothing under its name.
TEST(HtmlExport, APictureOnAFullDiskIsToldWithWhyAndLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage img(120, 120, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpeg" : "bitmap");
        TrpHTMExport f;
        f.ExportPictures = true;
        Page p;
        p.pictures << Picture{10, 0, 120, 120, img, jpeg};
        std::optional<QString> told;
        {
            const kv::test::FileSizeLimit full(200);
            try {
                run(f, {p}, dir.filePath("report.htm"));
            } catch (const kv::Error &e) {
                told = e.message();
            }
        }
        const QString picture = dir.filePath(jpeg ? "htm0.jpg" : "htm0.bmp");
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(*told, kv::WriteErrorText(picture, kv::FileErrorReason(EFBIG)));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST(HtmlExport, Golden)
{
    TrpHTMExport f;
    checkGolden("export_golden.htm", run(f, goldenDocument()));
}

// ---------------------------------------------------------------- RTF
TEST(RtfExport, PageBreaksOnlyBetweenPages)
{
    TrpRTFExport f;
    Page p;
    p.memos << at(0, 0, "x");
    const QByteArray one = run(f, {p});
    EXPECT_FALSE(one.contains("\\page"));
    const QByteArray two = run(f, {p, p});
    EXPECT_EQ(two.count("\\page\r\n"), 1);
    f.PageBreaks = false;
    EXPECT_FALSE(run(f, {p, p}).contains("\\page"));
}

TEST(RtfExport, CodePageCharsetAndEscapes)
{
    TrpRTFExport f;
    Page p;
    p.memos << at(0, 0, QStringLiteral("{Ш}\\ ✓"));
    const QByteArray out = run(f, {p});
    EXPECT_TRUE(out.startsWith("{\\rtf1\\ansi\\ansicpg1251\r\n"));
    EXPECT_TRUE(out.contains("{\\fonttbl{\\f0\\fcharset204 Arial;}}\r\n"));
    EXPECT_TRUE(out.contains("\\{\\'d8\\}\\\\ \\u10003?"));
    EXPECT_EQ(TrpRTFExport::Escape(QStringLiteral("a{b}c\\")), QByteArray("a\\{b\\}c\\\\"));
}

TEST(RtfExport, StyleOffAfterABoldItem)
{
    TrpRTFExport f;
    Page p;
    Memo bold = at(0, 0, "B");
    bold.style = TrpFont::Bold;
    p.memos << bold << at(200, 0, "n");
    const QByteArray out = run(f, {p});
    EXPECT_TRUE(out.contains("\\tab\\f0\\fs20\\b\\cf1 B\\tab\\b0 n\\par}")) << out.toStdString();
}

TEST(RtfExport, TableRows)
{
    TrpRTFExport f;
    f.ConvertToTable = true;
    Page p;
    p.memos << at(13, 0, "a") << at(26, 0, "b");
    const QByteArray out = run(f, {p});
    // ScaleX 1.3: x 13 -> 260 twips, 26 -> 520; the last object's right edge 124 -> 2480.
    EXPECT_TRUE(out.contains("\\trowd \\trgaph108\\cellx520\\cellx2480 \\trleft260 \\pard \\intbl "
                             "{\\f0\\fs20\\cf1 a}\\cell {\\f0\\fs20\\cf1 b}\\cell \\pard \\intbl \\row\r\n\\pard\r\n"))
        << out.toStdString();
}

TEST(RtfExport, BitmapsAsMetafilePictures)
{
    TrpRTFExport f;
    f.ExportBitmaps = true;
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::white);
    Page p;
    p.pictures << Picture{13, 13, 20, 10, img};
    const QByteArray out = run(f, {p});
    EXPECT_TRUE(out.contains("\\pard\\phmrg\\posx260\\posy200\\absh200\\absw400{\\pict\\wmetafile8\\picw529\\pich265 "
                             "\\picbmp\\picbpp4\r\n010009000003"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("030000000000}\\par\r\n"));
}

TEST(RtfExport, Golden)
{
    TrpRTFExport f;
    checkGolden("export_golden.rtf", run(f, goldenDocument()));
}

// ---------------------------------------------------------------- registry and dialogs
TEST(ExportFilters, RegisterWithDescriptionAndMask)
{
    const qsizetype before = rpExportFilters().size();
    {
        TrpTextExport t;
        TrpRTFExport r;
        ASSERT_EQ(rpExportFilters().size(), before + 2);
        EXPECT_EQ(rpExportFilters()[before].Description, QStringLiteral("ASCII Text file (*.txt)"));
        EXPECT_EQ(rpExportFilters()[before + 1].Description, QStringLiteral("Rich Text file (*.rtf)"));
        EXPECT_EQ(rpExportFilters()[before + 1].Mask, QStringLiteral("*.rtf"));
        EXPECT_DOUBLE_EQ(r.ScaleX(), 1.3);
    }
    EXPECT_EQ(rpExportFilters().size(), before);
}

// A scale is read with "," or "."; a text that is no scale the filters take
// is none (told by the dialog), never another scale.
TEST(ExportDialogs, ScaleFieldsReadBack)
{
    const struct
    {
        const char *text;
        std::optional<double> scale;
    } cases[] = {{"1,5", 1.5},           {"2.25", 2.25},          {" 0,1 ", 0.1},           {"10", 10.0},
                 {"abc", std::nullopt},  {"0", std::nullopt},     {"-3", std::nullopt},     {"", std::nullopt},
                 {"0,05", std::nullopt}, {"10.01", std::nullopt}, {"100000", std::nullopt}, {"1,5,", std::nullopt}};
    for (const auto &c : cases) EXPECT_EQ(rpScaleFromText(c.text), c.scale) << c.text;
    EXPECT_EQ(rpScaleRangeText(), QStringLiteral("Введите число от 0.1 до 10."));
}

// Every scale field of every options dialog: a scale beyond what the filters
// take ("0,05", "0", "10,5" put there by a paste), on OK and on Enter, is told
// with the field named and focused, the dialog stays and the filter keeps its
// scale; Cancel changes no scale; a sound one, with a comma, is taken.
TEST(ExportDialogs, AScaleOutOfRangeIsToldNeverChanged)
{
    struct Form
    {
        std::function<QDialog *()> make;
        std::function<void(QDialog &, TrpTextExport &)> load, store;
        std::function<TrpTextExport *()> filter;
        std::vector<const char *> fields;
    };
    const Form forms[] = {
        {[] { return new TrpTXTExportForm; },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpTXTExportForm &>(d).Load(f); },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpTXTExportForm &>(d).Store(f); },
         [] { return new TrpTextExport; },
         {"E1", "E2"}},
        {[] { return new TrpCSVExportForm; },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpCSVExportForm &>(d).Load(static_cast<TrpCSVExport &>(f)); },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpCSVExportForm &>(d).Store(static_cast<TrpCSVExport &>(f)); },
         [] { return new TrpCSVExport; },
         {"E1", "E2"}},
        {[] { return new TrpHTMExportForm; },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpHTMExportForm &>(d).Load(static_cast<TrpHTMExport &>(f)); },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpHTMExportForm &>(d).Store(static_cast<TrpHTMExport &>(f)); },
         [] { return new TrpHTMExport; },
         {"E2"}},
        {[] { return new TrpRTFExportForm; },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpRTFExportForm &>(d).Load(static_cast<TrpRTFExport &>(f)); },
         [](QDialog &d, TrpTextExport &f) { static_cast<TrpRTFExportForm &>(d).Store(static_cast<TrpRTFExport &>(f)); },
         [] { return new TrpRTFExport; },
         {"E1", "E2"}},
    };
    enum Road { Ok, Enter, Cancel };
    for (const Form &fm : forms) {
        for (const char *name : fm.fields) {
            for (const char *typed : {"0,05", "0", "10,5", "abc", "0,5"}) {
                for (Road road : {Ok, Enter, Cancel}) {
                    const bool sound = QString::fromLatin1(typed) == "0,5";
                    std::unique_ptr<QDialog> d(fm.make());
                    std::unique_ptr<TrpTextExport> filter(fm.filter());
                    SCOPED_TRACE(d->objectName().toStdString() + " / " + name + " / " + typed + " / "
                                 + std::to_string(int(road)));
                    kv::test::FakeUi ui;
                    kv::AttachUi(d.get(), &ui);
                    ASSERT_TRUE(filter->SetScaleX(2.5) && filter->SetScaleY(2.5));
                    fm.load(*d, *filter);
                    d->show();
                    QApplication::setActiveWindow(d.get());
                    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
                    auto *edit = d->findChild<QLineEdit *>(QLatin1String(name));
                    edit->setFocus();
                    edit->setText(QString::fromLatin1(typed));   // as a paste leaves it
                    if (road == Ok) QTest::mouseClick(d->findChild<QPushButton *>("OkButton"), Qt::LeftButton);
                    else if (road == Enter) QTest::keyClick(edit, Qt::Key_Return);
                    else QTest::mouseClick(d->findChild<QPushButton *>("CancelButton"), Qt::LeftButton);
                    fm.store(*d, *filter);
                    const double got = QString::fromLatin1(name) == "E1" ? filter->ScaleX() : filter->ScaleY();
                    if (sound) {
                        EXPECT_TRUE(ui.shown.empty());
                        EXPECT_FALSE(d->isVisible());
                        EXPECT_DOUBLE_EQ(got, 0.5);
                        continue;
                    }
                    EXPECT_DOUBLE_EQ(got, 2.5);
                    if (road == Cancel) {
                        EXPECT_TRUE(ui.shown.empty());
                        EXPECT_FALSE(d->isVisible());
                        continue;
                    }
                    ASSERT_EQ(ui.shown.size(), 1u);
                    EXPECT_TRUE(ui.shown[0].text.endsWith(QStringLiteral("\rВведите число от 0.1 до 10.")))
                        << ui.shown[0].text.toStdString();
                    EXPECT_TRUE(d->isVisible());
                    EXPECT_TRUE(edit->hasFocus());
                    EXPECT_EQ(edit->text(), QString::fromLatin1(typed));
                }
            }
        }
    }
}

// Every scale of every filter is held where it enters: the setters refuse a
// scale that would spread a page over gigabytes of spaces or crowd it into
// a character, and every scale field of every options dialog says which axis
// it scales and takes from the keyboard only a scale the filters hold.
TEST(ExportDialogs, EveryScaleIsBoundedWhereItEntersAndNamesItsAxis)
{
    TrpTextExport text;
    TrpCSVExport csv;
    TrpHTMExport htm;
    TrpRTFExport rtf;
    for (TrpTextExport *f : std::initializer_list<TrpTextExport *>{&text, &csv, &htm, &rtf}) {
        for (const double bad : {100000.0, 2000.0, 10.01, 0.09, 0.0, -1.0}) {
            EXPECT_FALSE(f->SetScaleX(bad)) << bad;
            EXPECT_FALSE(f->SetScaleY(bad)) << bad;
        }
        for (const double good : {10.0, 0.1, 2.5}) {
            EXPECT_TRUE(f->SetScaleX(good)) << good;
            EXPECT_TRUE(f->SetScaleY(good)) << good;
            EXPECT_DOUBLE_EQ(f->ScaleX(), good);
            EXPECT_DOUBLE_EQ(f->ScaleY(), good);
        }
    }

    TrpTXTExportForm textForm;
    TrpCSVExportForm csvForm;
    TrpHTMExportForm htmForm;
    TrpRTFExportForm rtfForm;
    struct Field
    {
        QDialog *form;
        const char *name;
        const char *label;
    };
    const Field fields[] = {
        {&textForm, "E1", "Scaling factor along X"}, {&textForm, "E2", "Scaling factor along Y"},
        {&csvForm, "E1", "Scaling factor along X"},  {&csvForm, "E2", "Scaling factor along Y"},
        {&htmForm, "E2", "Scaling factor along Y"},  {&rtfForm, "E1", "Scaling factor along X"},
        {&rtfForm, "E2", "Scaling factor along Y"},
    };
    // What is typed is held as typed, never a key dropped ("10.5" once
    // became "10.", "12,5" 1.5); the scale it reads as, none when the
    // dialog's OK must tell of it.
    const struct
    {
        const char *typed;
        std::optional<double> scale;
    } typings[] = {{"100000", std::nullopt}, {"2000", std::nullopt}, {"10.5", std::nullopt}, {"0,65", 0.65},
                   {"1e9", std::nullopt},    {"-3", std::nullopt},   {"12,5", std::nullopt}, {"2,5", 2.5},
                   {"10", 10.0}};
    for (const Field &f : fields) {
        SCOPED_TRACE(f.form->windowTitle().toStdString() + " " + f.name);
        auto *edit = f.form->findChild<QLineEdit *>(QLatin1String(f.name));
        ASSERT_NE(edit, nullptr);
        QLabel *label = nullptr;
        for (QLabel *l : f.form->findChildren<QLabel *>())
            if (l->buddy() == edit) label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().remove(QLatin1Char('&')), QString::fromLatin1(f.label));
        for (const auto &t : typings) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromLatin1(t.typed));
            EXPECT_EQ(edit->text(), QString::fromLatin1(t.typed));
            EXPECT_EQ(rpScaleFromText(edit->text()), t.scale) << t.typed;
        }
    }
    // What a field holds when the dialog closes is what the filter takes.
    auto *e1 = textForm.findChild<QLineEdit *>("E1");
    auto *e2 = textForm.findChild<QLineEdit *>("E2");
    e1->setText("10");
    e2->setText("0,05");
    ASSERT_TRUE(text.SetScaleY(2.5));
    textForm.Store(text);
    EXPECT_DOUBLE_EQ(text.ScaleX(), 10.0);
    EXPECT_DOUBLE_EQ(text.ScaleY(), 2.5);   // no scale: kept, never 0.1
}

TEST(ExportDialogs, TextOptionsFormByComponentNames)
{
    TrpTextExport f;
    TrpTXTExportForm form;
    form.Load(f);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("TXT export options"));
    auto *cb3 = form.findChild<QCheckBox *>("CB3");
    auto *cb4 = form.findChild<QCheckBox *>("CB4");
    auto *e1 = form.findChild<QLineEdit *>("E1");
    ASSERT_TRUE(cb3 && cb4 && e1);
    EXPECT_FALSE(cb4->isEnabled());
    QTest::mouseClick(cb3, Qt::LeftButton, {}, QPoint(4, cb3->height() / 2));
    EXPECT_TRUE(cb3->isChecked());
    EXPECT_TRUE(cb4->isEnabled());
    e1->setText("2,5");
    form.findChild<QLineEdit *>("E2")->setText("-1");
    form.Store(f);
    EXPECT_TRUE(f.ExportFrames);
    EXPECT_DOUBLE_EQ(f.ScaleX(), 2.5);
    EXPECT_DOUBLE_EQ(f.ScaleY(), 1.0);
}

// The delimiter field takes any character but the quote and the line breaks
// (with them the cells of the file could not be told apart), from the
// keyboard and when its text was put there otherwise.
TEST(ExportDialogs, TheDelimiterIsNeverAQuoteOrALineBreak)
{
    const struct
    {
        QString typed;
        QString held;
        QChar delimiter;
    } cases[] = {
        {"|", "|", '|'}, {" ", " ", ' '}, {"\"", "", ';'}, {",\"", ",\"", ','}, {"\"|", "|", '|'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TrpCSVExport csv;
        TrpCSVExportForm form;
        form.Load(csv);
        auto *e3 = form.findChild<QLineEdit *>("E3");
        e3->selectAll();
        QTest::keyClick(e3, Qt::Key_Backspace);
        QTest::keyClicks(e3, c.typed);
        EXPECT_EQ(e3->text(), c.held);
        form.Store(csv);
        EXPECT_EQ(csv.Delimiter, c.delimiter);
    }
    for (const char *put : {"\"", "\r", "\n"}) {
        TrpCSVExport csv;
        TrpCSVExportForm form;
        form.findChild<QLineEdit *>("E3")->setText(QString::fromLatin1(put));
        form.Store(csv);
        EXPECT_EQ(csv.Delimiter, QLatin1Char(';')) << int(put[0]);
    }
}

TEST(ExportDialogs, CsvDelimiterAndRtfFlags)
{
    TrpCSVExport csv;
    TrpCSVExportForm cf;
    cf.Load(csv);
    EXPECT_EQ(cf.findChild<QLineEdit *>("E3")->text(), QStringLiteral(";"));
    cf.findChild<QLineEdit *>("E3")->setText("\t,");
    cf.Store(csv);
    EXPECT_EQ(csv.Delimiter, QLatin1Char('\t'));
    cf.findChild<QLineEdit *>("E3")->clear();
    cf.Store(csv);
    EXPECT_EQ(csv.Delimiter, QLatin1Char('\t'));

    TrpRTFExport rtf;
    TrpRTFExportForm rf;
    rf.Load(rtf);
    EXPECT_EQ(rf.findChild<QLineEdit *>("E1")->text(), QStringLiteral("1.3"));
    rf.findChild<QCheckBox *>("CB3")->setChecked(true);
    rf.Store(rtf);
    EXPECT_TRUE(rtf.ConvertToTable);

    TrpHTMExport htm;
    htm.ShowDialog = false;
    EXPECT_EQ(htm.ShowOptionsDialog(), 1);   // no dialog: OK
}

TEST(ExportDialogs, FiltersAskThroughThePluggedDialog)
{
    // Without a plugged dialog a filter opens no window and goes on.
    TrpCSVExport csv;
    EXPECT_EQ(csv.ShowOptionsDialog(), 1);

    // The windows' dialog of the most derived filter runs; Cancel gives 2 and
    // the edited values are still read back.
    csv.OptionsDialog = rpExportOptionsDialog;
    QString title;
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TrpCSVExportForm *>(QApplication::activeModalWidget());
        if (!form) return;
        title = form->windowTitle();
        form->findChild<QLineEdit *>("E3")->setText("|");
        form->reject();
    });
    EXPECT_EQ(csv.ShowOptionsDialog(), 2);
    EXPECT_FALSE(title.isEmpty());
    EXPECT_EQ(csv.Delimiter, QLatin1Char('|'));

    csv.ShowDialog = false;
    EXPECT_EQ(csv.ShowOptionsDialog(), 1);
}
