// Every failure of a template's build as the user is told it, with the
// Russian translators the program installs (the test main installs them): a
// name the report does not know, a broken expression, a value of the wrong
// kind, a script that does not compile or runs away, a band whose data source
// is missing or holds no data set. The box says why in Russian; the names
// and the script's key words it quotes stay as written.
#include "platform/testsupport/fakeui.h"
#include "platform/testsupport/memdataset.h"
#include "platform/text.h"
#include "report/building/datasource.h"
#include "report/building/report.h"
#include "report/core/utils.h"
#include "report/model/memo.h"
#include "report/model/page.h"
#include "report/model/views.h"
#include "report/windows/reportui.h"
#include "app/tests/scopedprinter.h"

#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

using namespace kv;

namespace {

// A Latin word of a message outside what it quotes in double quotes, or
// "<no Russian word>" when it has none.
QString englishIn(QString text)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    text.remove(quoted);
    if (const auto m = word.match(text); m.hasMatch()) return m.captured();
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    return text.contains(cyrillic) ? QString() : QStringLiteral("<no Russian word>");
}

struct Case
{
    const char *what;
    std::string text;     // the memo's text
    const char *script;   // the memo's print script, or null
    const char *source;   // the data source of a band of master data, or null
    const char *says;     // in the reason of the box
};

} // namespace

TEST(ReportBuildMessages, EveryFailureOfABuildIsToldInRussian)
{
    const test::ScopedEnginePrinter keepPrinter;
    ASSERT_EQ(LoadEngineString(55206), QStringLiteral("Ошибка"));
    const Case cases[] = {
        {"a name the report does not know", "[Q]", nullptr, nullptr, "Неизвестное имя \"Q\""},
        {"an operand missing", "[1 +]", nullptr, nullptr, "не хватает операнда"},
        {"a call not closed", "[FOO(1]", nullptr, nullptr, "Не хватает \")\""},
        {"an expression nested too deeply", std::string(200, '[') + "1" + std::string(200, ']'), nullptr, nullptr,
         "Слишком глубокая вложенность выражения"},
        {"text where a number is wanted", "['a' - 1]", nullptr, nullptr, "'a' не является числом"},
        {"a number too large for a whole one", "[1e300 mod 2]", nullptr, nullptr, "Не удаётся преобразовать значение типа (Дробный) в тип (Целый)"},
        {"no such date", "[STRTODATE('31.02.2024')]", nullptr, nullptr, "'31.02.2024' не является датой"},
        {"a statement not ended", "x", "begin x := 1", nullptr, "Строка 1/13: Здесь нужно \";\" или \"end\""},
        {"if without then", "x", "if 1 x := 1", nullptr, "Строка 1/6: Здесь нужно \"then\""},
        {"while without do", "x", "while 1 x := 1", nullptr, "Здесь нужно \"do\""},
        {"for without to", "x", "for i := 1 do x := 1", nullptr, "Здесь нужно \"to\""},
        {"repeat without until", "x", "repeat x := 1", nullptr, "Здесь нужно \";\" или \"until\""},
        {"an assignment without :=", "x", "x = 1", nullptr, "Здесь нужно \":=\""},
        {"goto without a number", "x", "goto a", nullptr, "Метка \"goto\" должна быть числом"},
        {"goto to no label", "x", "goto 5", nullptr, "Метка \"5\" не определена"},
        {"a call not closed in a script", "x", "f(1", nullptr, "Здесь нужно \",\" или \")\""},
        {"an index not closed", "x", "a[1 := 2", nullptr, "Здесь нужно \"]\""},
        {"a script that runs away", "x", "while 1 do x := 1", nullptr, "бесконечный цикл"},
        {"a band of a data source the report lacks", "x", nullptr, "Absent", "Не найден объект \"Absent\""},
        {"a band of a data source without its data set", "x", nullptr, "rpdbEmpty", "Не удаётся открыть набор данных \"rpdbEmpty\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setObjectName(QStringLiteral("FormReports"));
        auto *empty = new TrpDBDataSet(&window);
        empty->SetName(QStringLiteral("rpdbEmpty"));
        TrpReport report(&window);
        report.ShowProgress = false;
        report.Pages().Clear();
        TrpPage *page = report.Pages().Add();
        page->Name = QStringLiteral("Page1");
        page->SetPaper(256, 1000, 1000, -1, 0);
        auto band = std::make_unique<TrpBandView>();
        band->SetBandType(c.source ? btMasterData : btReportTitle);
        band->Name = QStringLiteral("Band1");
        band->SetBounds(0, 20, 300, 30);
        if (c.source) band->DisplayFormatText = QString::fromUtf8(c.source);
        page->AddView(std::move(band));
        auto memo = std::make_unique<TrpMemoView>();
        memo->Name = QStringLiteral("Memo1");
        memo->SetBounds(0, 20, 200, 20);
        memo->Memo = QStringList{QString::fromStdString(c.text)};
        if (c.script) memo->PrintScript = QStringList{QString::fromUtf8(c.script)};
        page->AddView(std::move(memo));
        test::FakeUi ui;
        rpConnectUi(report, ui, &window);
        EXPECT_FALSE(report.Prepare());
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
        // The box names the report's file and the object; its last part is
        // the reason.
        const QString reason = ui.shown[0].text.section(QStringLiteral("\r\r"), -1);
        EXPECT_EQ(englishIn(ui.shown[0].text.section(QStringLiteral("\r"), 0, 0)), QString()) << ui.shown[0].text.toStdString();
        EXPECT_EQ(englishIn(reason), QString()) << ui.shown[0].text.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.says))) << ui.shown[0].text.toStdString();
    }
}
