#include "platform/opening.h"

#include <QEvent>
#include <QShowEvent>
#include <QWidget>

namespace kv {

namespace {

const char *const kName = "kvOpening";

// Follows the hide events of its window: the one that ends an opening is
// not spontaneous (hide, close) and does not come from a minimised frame (a
// sub-window of a document area hides its contents when minimised).
class Opening : public QObject
{
public:
    explicit Opening(QWidget &window) : QObject(&window), m_window(window)
    {
        setObjectName(QLatin1String(kName));
        window.installEventFilter(this);
    }

    bool open = false;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == &m_window && e->type() == QEvent::Hide && !e->spontaneous() && !minimised()) open = false;
        return false;
    }

private:
    // A window of its own is told its minimise by spontaneous events only.
    bool minimised() const
    {
        if (m_window.isWindow()) return false;
        for (const QWidget *w = m_window.parentWidget(); w; w = w->parentWidget()) {
            if (w->isMinimized()) return true;
            if (w->isWindow()) break;
        }
        return false;
    }

    QWidget &m_window;
};

Opening *openingOf(const QWidget &window)
{
    return window.findChild<Opening *>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
}

}   // namespace

bool OpensWindow(QWidget &window, const QShowEvent *e)
{
    Opening *o = openingOf(window);
    if (!o) o = new Opening(window);
    if (o->open || (e && e->spontaneous())) return false;
    o->open = true;
    return true;
}

bool IsOpen(const QWidget &window)
{
    const Opening *o = openingOf(window);
    return o && o->open;
}

}   // namespace kv
