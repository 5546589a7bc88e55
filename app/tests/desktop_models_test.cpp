// A damaged models base walked in the running program under a real window
// manager (scripts/desktop-test.sh starts the display): a base whose long
// chain of sibling storages is also reached through a short balanced tree,
// with a model list waiting in "AutoRun". Every start and "Модели" show the
// program's own box over the main window, answered with the X pointer or
// keyboard; the program lives on and the list waits until the base reads
// again.
#include "app/models/modelsbase.h"
#include "app/shell/mainform.h"
#include "app/tests/desktopprogram.h"
#include "app/tests/roadsupport.h"
#include "app/tests/xframe.h"
#include "app/tests/xinput.h"
#include "data/models/modelbase.h"
#include "data/paths.h"
#include "data/testsupport/rawmodels.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "toolbars/toolbarbutton.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace kv;
using namespace roadtest;

namespace {

constexpr unsigned long kReturn = 0xff0d;
constexpr int kChain = 150000;

// Storages "S0".."S149999" linked as one chain of right siblings, and every
// 500th of them also the first child of a storage of a balanced tree beside
// the base's section: short paths to every stretch of the long chain.
QByteArray chainAndTreeBase()
{
    rawmodels::Base b = rawmodels::make(1, 3, cfbtest::Siblings::RightChain);
    std::vector<quint32> chain;
    chain.reserve(kChain);
    for (int k = 0; k < kChain; ++k) {
        b.d.push_back({QStringLiteral("S%1").arg(k), 1, cfbtest::kNone, cfbtest::kNone, cfbtest::kNone, {}});
        chain.push_back(quint32(b.d.size() - 1));
    }
    cfbtest::linkSiblings(b.d, chain, cfbtest::Siblings::RightChain);
    std::vector<quint32> tops;
    for (int k = 0; k < kChain; k += 500) {
        b.d.push_back({QStringLiteral("T%1").arg(k), 1, cfbtest::kNone, cfbtest::kNone, chain[size_t(k)], {}});
        tops.push_back(quint32(b.d.size() - 1));
    }
    tops.push_back(b.sections[0]);   // "ModelSection1" sorts after every "T…"
    b.d[b.models].child = cfbtest::linkSiblings(b.d, tops, cfbtest::Siblings::Balanced);
    return b.bytes();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class DesktopModels : public DesktopProgramTest
{
protected:
    test::XInput x;
    QString out;
    int shots = 0;
    // A box poll still waiting when the test ends touches nothing of it.
    const std::shared_ptr<bool> live = std::make_shared<bool>(true);

    void SetUp() override
    {
        DesktopProgramTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(x.ready()) << "the XTest extension (libXtst.so.6) is not there";
        out = qEnvironmentVariable("KV_DESKTOP_OUT", tmp.path() + QStringLiteral("/shots"));
        QDir().mkpath(out);
    }

    void TearDown() override
    {
        *live = false;
        DesktopProgramTest::TearDown();
    }

    void shot(const QString &step)
    {
        QTest::qWait(200);
        const QString file =
            QStringLiteral("%1/models-%2-%3.png").arg(out).arg(++shots, 2, 10, QLatin1Char('0')).arg(step);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file)) << file.toStdString();
    }

    // The next message box, framed by the window manager and on top, read
    // and answered by `answer` (an X click or key); its text, "" if none came.
    void answerNextBox(QStringList &told, const std::function<void(QMessageBox &)> &answer)
    {
        onNextModal<QMessageBox>([&told, answer, live = live](QMessageBox &m) {
            if (!*live) return;
            EXPECT_TRUE(QTest::qWaitForWindowActive(&m, 10000));
            for (int i = 0; i < 200 && !test::xFrame(m.winId()); ++i) QTest::qWait(50);
            QTest::qWait(200);
            told << m.text();
            // Over the main window's middle, whether the models window was in
            // the frame yet or not.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<TMainForm *>(top);
                if (!form || !form->isVisible()) continue;
                const QPoint off = m.frameGeometry().center() - form->frameGeometry().center();
                EXPECT_TRUE(std::abs(off.x()) <= form->width() / 8 && std::abs(off.y()) <= form->height() / 8)
                    << "the box at " << m.frameGeometry().x() << "," << m.frameGeometry().y() << ", the main window at "
                    << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
                    << form->frameGeometry().width() << "x" << form->frameGeometry().height();
            }
            answer(m);
            EXPECT_TRUE(waitFor([&m] { return !m.isVisible(); }, 5000)) << "the box stayed";
        });
    }

    void clickOk(QMessageBox &m)
    {
        QAbstractButton *ok = nullptr;
        for (QAbstractButton *b : m.buttons())
            if (b->text() == QStringLiteral("ОК")) ok = b;
        ASSERT_NE(ok, nullptr) << "no ОК on the box";
        x.click(ok->mapToGlobal(ok->rect().center()));
    }

    static TfrmModelsBase *modelsWindow(TMainForm &form)
    {
        return qobject_cast<TfrmModelsBase *>(form.FindChildOfKind(ChildKind::ModelsBase));
    }
};

} // namespace

// Two starts over the damaged base: each tells the base's reason in a real
// box (OK clicked, then Return), "Модели" clicked on the toolbar tells it
// again, the program stays up and the model list stays in "AutoRun". A third
// start over a sound base applies the list and removes it.
TEST_F(DesktopModels, ADamagedModelsBaseIsToldAtEveryStartAndByModelsAndTheAutoRunListWaits)
{
    const Paths p(root);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/AutoRun")));
    ASSERT_TRUE(writeFile(p.ModelsBaseFile(), chainAndTreeBase()));
    const QString kmx = root + QStringLiteral("/AutoRun/Кухня.kmx");
    const QByteArray list = toCp1251(QStringLiteral("[MODELS]\r\nCOUNT=1\r\n1=\"%1\",3\r\n").arg(rawmodels::modelName(1, 2)));
    ASSERT_TRUE(writeFile(kmx, list));
    const QString reason = MessageDisplayText(
        QStringLiteral("Файл базы моделей \"%1\" повреждён.\rКаталог файла хранилища повреждён.").arg(p.ModelsBaseFile()));

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        QStringList told;
        answerNextBox(told, [&](QMessageBox &m) {
            if (start == 1) shot(QStringLiteral("damaged-base-at-start"));
            if (start == 1)
                clickOk(m);
            else
                x.key(kReturn);
        });
        run(
            [&](TMainForm &form) {
                EXPECT_EQ(told, QStringList{reason});
                EXPECT_TRUE(form.isVisible());
                EXPECT_TRUE(QFileInfo::exists(kmx));
                // The models window stands empty; closed with its own button.
                TfrmModelsBase *w = modelsWindow(form);
                ASSERT_NE(w, nullptr);
                EXPECT_FALSE(w->IsLoaded());
                EXPECT_EQ(w->lvwElements()->topLevelItemCount(), 0);
                auto *close = child<QAbstractButton>(w, QStringLiteral("btnClose"));
                ASSERT_TRUE(waitFor([close] { return close->isVisible(); }));
                x.click(close->mapToGlobal(close->rect().center()));
                ASSERT_TRUE(waitFor([&] { return modelsWindow(form) == nullptr; }));

                // "Модели" on the toolbar, clicked with the X pointer.
                told.clear();
                answerNextBox(told, [&](QMessageBox &) {
                    if (start == 1) shot(QStringLiteral("damaged-base-by-models"));
                    x.key(kReturn);
                });
                auto *models = child<TToolbarButton>(&form, QStringLiteral("tbModels"));
                ASSERT_NE(models, nullptr);
                x.click(models->mapToGlobal(models->rect().center()));
                EXPECT_TRUE(waitFor([&] { return !told.isEmpty() && !QApplication::activeModalWidget(); }));
                QTest::qWait(300);
                EXPECT_EQ(told, QStringList{reason});
                EXPECT_TRUE(form.isVisible());
                EXPECT_TRUE(QFileInfo::exists(kmx));
                if (TfrmModelsBase *again = modelsWindow(form)) {
                    EXPECT_FALSE(again->IsLoaded());
                }
            },
            500);
        CloseModelsBase();   // as the program's process ends
        EXPECT_TRUE(QFileInfo::exists(kmx));
    }

    // The base sound again: the waiting list reaches its model and goes.
    ASSERT_TRUE(writeFile(p.ModelsBaseFile(), rawmodels::make(1, 3, cfbtest::Siblings::RightChain).bytes()));
    run(
        [&](TMainForm &form) {
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_FALSE(QFileInfo::exists(kmx));
            TfrmModelsBase *w = modelsWindow(form);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->IsLoaded());
            ASSERT_EQ(w->lvwElements()->topLevelItemCount(), 1);
            EXPECT_EQ(w->lvwElements()->topLevelItem(0)->text(0), rawmodels::modelName(1, 2));
            EXPECT_EQ(w->lvwElements()->topLevelItem(0)->text(1), QStringLiteral("3"));
            shot(QStringLiteral("sound-base-list-applied"));
        },
        500);
    CloseModelsBase();
}
