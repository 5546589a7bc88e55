/*
 * Shows a frameless, always-on-top splash window centred on the primary screen, with a bold title
 * above a stage label. SetStage puts the text in the label, records it through StartupStep as
 * "stage:<text>" and paints it at once.
 */
#include "app/shell/splash.h"

#include "app/shell/startupstages.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TfrmStart::TfrmStart(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmStart"));
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *lay = new QVBoxLayout(frame);
    auto *title = new QLabel(QStringLiteral("Программа раскроя листового материала"), frame);
    title->setObjectName(QStringLiteral("lbTitle"));
    QFont f = title->font();
    // The title is four points larger than the default label font.
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(frame);
    m_label->setObjectName(QStringLiteral("lbStage"));
    m_label->setAlignment(Qt::AlignCenter);
    lay->addStretch();
    lay->addWidget(title);
    lay->addStretch();
    lay->addWidget(m_label);
    resize(420, 200);
    // This runs after resize, so rect() already has the final size and the window lands centred.
    if (QScreen *s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmStart::SetStage(const QString &text)
{
    m_label->setText(text);
    kv::StartupStep(QStringLiteral("stage:") + text);
    // repaint paints at once. The start runs its stages one after another without going back to
    // the event loop, so a plain update would not show them.
    if (isVisible()) m_label->repaint();
}
