/*
 * Implements the base of every child window. Each child carries the shared context and its UI, and
 * goes into the context's main window when there is one, or shows alone otherwise. Actions run
 * through Guarded(), whose messages sit over the window, or over the frame before the window is
 * placed. Closing asks CloseQuery(), stores the geometry under LayoutSection() and runs
 * FormClose(); the question and FormClose() are both skipped once SetShuttingDown() was called.
 */
#include "app/common/mdichild.h"

#include <QPointer>

#include "app/common/appcontext.h"
#include "controls/winlayout.h"
#include "data/settings.h"
#include "platform/ui.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

TMdiChild *IMainWindow::FindChildOfKind(ChildKind kind) const
{
    // The first child of that kind wins; nullptr when there is none.
    for (TMdiChild *c : Children())
        if (c->Kind() == kind) return c;
    return nullptr;
}

TMdiChild::TMdiChild(AppContext &ctx, const QString &className, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_className(className)
{
    setProperty("kvClassName", className);
    kv::AttachUi(this, &ctx.ui());
    // The widget deletes itself once a close is accepted, so no pointer to it stays valid after
    // closeEvent accepts.
    setAttribute(Qt::WA_DeleteOnClose);
}

TMdiChild::~TMdiChild() = default;

kv::Ui &TMdiChild::ui() const
{
    return m_ctx.ui();
}

void TMdiChild::ShowChild()
{
    // Inside a frame, placing and showing are left to AddChild; LoadLayout and show run here only
    // for a window on its own.
    if (IMainWindow *frame = m_ctx.mainWindow()) {
        frame->AddChild(this);
        return;
    }
    LoadLayout();
    show();
}

void TMdiChild::CloseChild()
{
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    frame->close();
}

QSize TMdiChild::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(kSmallest);
}

void TMdiChild::LoadLayout()
{
    const QString section = LayoutSection();
    if (!section.isEmpty()) Guarded([&] { kv::LoadFormGeometry(this, m_ctx.settings().Ini(), section); });
}

void TMdiChild::StoreLayout()
{
    const QString section = LayoutSection();
    if (!section.isEmpty()) Guarded([&] { kv::StoreFormGeometry(this, m_ctx.settings().Ini(), section); });
}

bool TMdiChild::Guarded(const std::function<void()> &action)
{
    // A window not yet put into the frame (the work of its constructor)
    // shows its message over the frame, not at a corner of the screen.
    QWidget *over = this;
    if (!parentWidget() && !isVisible())
        if (IMainWindow *frame = m_ctx.mainWindow(); frame && frame->Frame()) over = frame->Frame();
    return ui().guarded(action, over);
}

void TMdiChild::closeEvent(QCloseEvent *event)
{
    bool ok = true;
    // The question may run a nested loop in which this window is deleted.
    const QPointer<TMdiChild> self(this);
    if (!m_shuttingDown && !Guarded([&] { ok = CloseQuery(); })) ok = false;
    // self is null when the window was deleted during the question; touching members after that
    // would use freed memory.
    if (!self) return;
    if (!ok) {
        event->ignore();
        return;
    }
    // The layout is stored even at shut-down; only the question and the close step are skipped
    // then.
    StoreLayout();
    if (!m_shuttingDown) Guarded([this] { FormClose(); });
    event->accept();
}
