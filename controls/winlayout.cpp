#include "controls/winlayout.h"

#include "platform/strutils.h"
#include "platform/bounds.h"
#include "controls/vclutils.h"
#include "platform/error.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/windowframe.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace kv {

// ---- storages ----------------------------------------------------------

int LayoutStorage::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const int v = readString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? v : def;
}

void LayoutStorage::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

QString IniLayoutStorage::readString(const QString &section, const QString &key, const QString &def) const
{
    return m_ini.ReadString(section, key, def);
}
void IniLayoutStorage::writeString(const QString &section, const QString &key, const QString &value)
{
    m_ini.WriteString(section, key, value);
}
int IniLayoutStorage::readInteger(const QString &section, const QString &key, int def) const
{
    return m_ini.ReadInteger(section, key, def);
}
void IniLayoutStorage::writeInteger(const QString &section, const QString &key, int value)
{
    m_ini.WriteInteger(section, key, value);
}
void IniLayoutStorage::eraseSection(const QString &section)
{
    m_ini.EraseSection(section);
}

const MemIniStorage::Section *MemIniStorage::find(const QString &s) const
{
    for (const Section &sec : m_sections)
        if (sameText(sec.name, s)) return &sec;
    return nullptr;
}

static QString unquoteOnce(const QString &v)
{
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

QString MemIniStorage::readString(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = find(section))
        for (const auto &kv : s->values)
            if (sameText(kv.first, key)) return unquoteOnce(kv.second);
    return def;
}

void MemIniStorage::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *s = const_cast<Section *>(find(section));
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (auto &kv : s->values)
        if (sameText(kv.first, key)) {
            kv.second = value;
            return;
        }
    s->values.emplace_back(key, value);
}

void MemIniStorage::eraseSection(const QString &section)
{
    m_sections.erase(std::remove_if(m_sections.begin(), m_sections.end(),
                                    [&](const Section &s) { return sameText(s.name, section); }),
                     m_sections.end());
}

QStringList MemIniStorage::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const auto &kv : s->values) out << kv.first;
    return out;
}

QString MemIniStorage::raw(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const auto &kv : s->values)
            if (sameText(kv.first, key)) return kv.second;
    return QString();
}

bool MemIniStorage::sectionExists(const QString &section) const
{
    return find(section) != nullptr;
}

QString SettingsLayoutStorage::readString(const QString &section, const QString &key, const QString &def) const
{
    return m_s.value(section + QLatin1Char('/') + key, def).toString();
}
void SettingsLayoutStorage::writeString(const QString &section, const QString &key, const QString &value)
{
    m_s.setValue(section + QLatin1Char('/') + key, value);
}
void SettingsLayoutStorage::eraseSection(const QString &section)
{
    m_s.remove(section);
}

// ---- screen ------------------------------------------------------------

namespace {
const LayoutScreen *g_screenOverride = nullptr;
QPointer<QWidget> g_mainForm;
std::map<QString, FormFactory> &registry()
{
    static std::map<QString, FormFactory> r;
    return r;
}
} // namespace

LayoutScreen CurrentLayoutScreen()
{
    if (g_screenOverride) return *g_screenOverride;
    LayoutScreen out;
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        out.size = s->geometry().size();
        out.pixelsPerInch = qRound(s->logicalDotsPerInch());
    }
    for (QScreen *s : QGuiApplication::screens()) out.workAreas << s->availableGeometry();
    return out;
}

void SetLayoutScreenOverride(const LayoutScreen *screen)
{
    g_screenOverride = screen;
}

QString ScreenSizeSuffix()
{
    const QSize s = CurrentLayoutScreen().size;
    return QStringLiteral("(%1x%2)").arg(QString::number(s.width()), QString::number(s.height()));
}

// ---- values ------------------------------------------------------------

QString LayoutReadString(const LayoutStorage &s, const QString &section, const QString &key, const QString &def)
{
    if (s.kind() == LayoutStorage::Kind::Other) return def;
    return s.readString(section, key, def);
}

void LayoutWriteString(LayoutStorage &s, const QString &section, const QString &key, const QString &value)
{
    switch (s.kind()) {
    case LayoutStorage::Kind::Registry:
        s.writeString(section, key, value);
        break;
    case LayoutStorage::Kind::IniFile: {
        QString v = value;
        // The file drops one pair of enclosing quotes on reading.
        if (!v.isEmpty() && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
            v = QLatin1Char('"') + v + QLatin1Char('"');
        s.writeString(section, key, v);
        break;
    }
    case LayoutStorage::Kind::Other:
        break;
    }
}

int LayoutReadInt(const LayoutStorage &s, const QString &section, const QString &key, int def)
{
    if (s.kind() == LayoutStorage::Kind::Other) return def;
    return s.readInteger(section, key, def);
}

void LayoutWriteInt(LayoutStorage &s, const QString &section, const QString &key, int value)
{
    if (s.kind() != LayoutStorage::Kind::Other) s.writeInteger(section, key, value);
}

void LayoutEraseSection(LayoutStorage &s, const QString &section)
{
    if (s.kind() != LayoutStorage::Kind::Other) s.eraseSection(section);
}

QString ReadSizedKey(const LayoutStorage &s, const QString &section, const QString &key)
{
    QString v = LayoutReadString(s, section, key + ScreenSizeSuffix(), QString());
    if (v.isEmpty()) v = LayoutReadString(s, section, key, QString());
    return v;
}

void WriteSizedKey(LayoutStorage &s, const QString &section, const QString &key, const QString &value)
{
    LayoutWriteString(s, section, key + ScreenSizeSuffix(), value);
    LayoutWriteString(s, section, key, value);
}

// ---- names -------------------------------------------------------------

void SetMainForm(QWidget *w) { g_mainForm = w; }
QWidget *MainForm() { return g_mainForm; }

QString FormClassName(const QObject *o)
{
    if (!o) return QString();
    const QVariant p = o->property("kvClassName");
    if (p.isValid() && !p.toString().isEmpty()) return p.toString();
    QString n = QString::fromLatin1(o->metaObject()->className());
    const qsizetype colon = n.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? n.mid(colon + 2) : n;
}

static bool isForm(const QObject *o)
{
    const auto *w = qobject_cast<const QWidget *>(o);
    return w && (w->isWindow() || qobject_cast<const QMdiSubWindow *>(w->parentWidget()));
}

static QWidget *formOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (isForm(p)) return p;
    return nullptr;
}

QString DefaultSectionOf(const QObject *component)
{
    if (!component) return QString();
    if (isForm(component)) return FormClassName(component);
    QString name = component->objectName();
    if (const auto *w = qobject_cast<const QWidget *>(component)) {
        if (QWidget *f = formOf(w->parentWidget())) name = FormClassName(f) + name;
        else if (w->parentWidget()) name = w->parentWidget()->objectName() + name;
        return name;
    }
    if (isForm(component->parent()))
        return QStringLiteral("%1.%2").arg(FormClassName(component->parent()), name);
    return name;
}

// ---- geometry ----------------------------------------------------------

static QRect moveInto(QRect r, const QRect &area)
{
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

static QRect desktopOf(const QList<QRect> &workAreas)
{
    QRect desk;
    for (const QRect &a : workAreas) desk = desk.united(a);
    return desk;
}

// The area a window opens on: the one it lies on most, else the nearest.
static const QRect &areaOf(const QRect &r, const QList<QRect> &areas)
{
    const QRect *best = &areas.front();
    long long bestArea = -1, bestDist = 0;
    for (const QRect &a : areas) {
        const QRect i = a.intersected(r);
        const long long area = i.isEmpty() ? 0 : (long long)i.width() * i.height();
        const QPoint d = a.center() - r.center();
        const long long dist = (long long)d.x() * d.x() + (long long)d.y() * d.y();
        if (area > bestArea || (area == bestArea && dist < bestDist)) {
            best = &a;
            bestArea = area;
            bestDist = dist;
        }
    }
    return *best;
}

// Whole on the area: no larger than it, then moved onto it. A window with
// only its title bar on a smaller screen had its close button, its buttons
// and its totals out of sight; a modal one looked like a frozen program.
static QRect wholeOn(QRect r, const QRect &area)
{
    r.setSize(r.size().boundedTo(area.size()));
    return moveInto(r, area);
}

QRect KeepOnScreen(const QRect &stored, const QList<QRect> &workAreas)
{
    if (workAreas.isEmpty() || stored.isEmpty()) return stored;
    // All of it seen, on one screen or across screens side by side: as it is.
    QRegion seen;
    for (const QRect &a : workAreas) seen += a;
    if (QRegion(stored).subtracted(seen).isEmpty()) return stored;
    return wholeOn(stored, areaOf(stored, workAreas));
}

namespace {
// A sub-window given a saved place before its frame's window area has its
// size (the frame not shown yet, or maximised a moment later) is fitted
// whole into the area whenever the area changes size, from the saved place,
// until it is moved or resized otherwise.
class FitInArea : public QObject
{
public:
    static void keep(QWidget *sub, QMdiArea *area, const QRect &saved)
    {
        delete sub->findChild<FitInArea *>(QStringLiteral("kvFitInArea"), Qt::FindDirectChildrenOnly);
        new FitInArea(sub, area, saved);
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        if ((e->type() == QEvent::Resize || e->type() == QEvent::Show) && m_area && m_area->viewport()->isVisible())
            QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

private:
    FitInArea(QWidget *sub, QMdiArea *area, const QRect &saved)
        : QObject(sub), m_sub(sub), m_area(area), m_saved(saved), m_placed(sub->geometry())
    {
        setObjectName(QStringLiteral("kvFitInArea"));
        area->viewport()->installEventFilter(this);
    }

    void fit()
    {
        if (!m_area || !m_sub->isVisible() || m_sub->isWindow()) return;
        const QRect area = m_area->viewport()->rect();
        if (area.width() < 50 || area.height() < 50) return;
        if (m_placed && m_sub->geometry() != *m_placed) {
            deleteLater();   // the user's now
            return;
        }
        if (m_sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) return;
        const QRect r = wholeOn(m_saved, area);
        if (m_sub->geometry() != r) m_sub->setGeometry(r);
        m_placed = m_sub->geometry();
        NoteNormalGeometry(m_sub);
    }

    QWidget *m_sub;
    QPointer<QMdiArea> m_area;
    QRect m_saved;
    std::optional<QRect> m_placed;
};
}   // namespace

static QWidget *frameWidgetOf(QWidget *form)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget())) return sub;
    return form;
}

static bool isMdiChild(QWidget *form)
{
    return qobject_cast<QMdiSubWindow *>(form->parentWidget()) != nullptr;
}

static QMdiArea *mdiAreaOf(QWidget *w)
{
    if (!w) return nullptr;
    if (auto *mw = qobject_cast<QMainWindow *>(w)) {
        // The area may sit in a panel with the docks around it.
        QWidget *central = mw->centralWidget();
        if (auto *area = qobject_cast<QMdiArea *>(central)) return area;
        return central ? central->findChild<QMdiArea *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    return qobject_cast<QMdiArea *>(w);
}

static bool isResizable(QWidget *w)
{
    if (w->minimumSize() == w->maximumSize()) return false;
    if (w->windowFlags() & Qt::MSWindowsFixedSizeDialogHint) return false;
    return true;
}

// A sub-window keeps no restore rectangle that can be read: the last normal
// one is noted on it whenever it moves or resizes in the normal state.
static const char *const kNormalGeometry = "kvNormalGeometry";

namespace {
class NormalGeometryKeeper : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
            NoteNormalGeometry(static_cast<QWidget *>(o));
        return false;
    }
};
} // namespace

void NoteNormalGeometry(QWidget *sub)
{
    if (!sub || sub->isWindow()) return;
    if (!sub->property(kNormalGeometry).isValid()) sub->installEventFilter(new NormalGeometryKeeper(sub));
    if (!(sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        sub->setProperty(kNormalGeometry, sub->geometry());
}

QSize SmallestUsableSize(const QWidget *window)
{
    return window ? window->minimumSizeHint().expandedTo(window->minimumSize()) : QSize();
}

bool UsableSize(const QWidget *window, const QSize &size)
{
    const QSize min = SmallestUsableSize(window);
    return size.width() >= min.width() && size.height() >= min.height();
}

QRect NormalGeometry(const QWidget *sub)
{
    const QVariant normal = sub->property(kNormalGeometry);
    const bool normalState = !(sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    return normal.isValid() && !normalState ? normal.toRect() : sub->geometry();
}

// The window manager frames a window only after it is shown, late on a
// busy machine. The last plausible frame seen on a window of the same kind
// stands in while there is none.
static QMargins g_seenFrame[2];   // [0] windows, [1] dialogs

static int frameKind(const QWidget *fw)
{
    return (fw->windowType() == Qt::Dialog || fw->windowType() == Qt::Sheet) ? 1 : 0;
}

static bool normalState(const QWidget *w)
{
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// The frame a window has in the normal state, as seen on it.
static const char *const kNormalFrame = "kvNormalFrame";

// A maximised window's frame is thinner (no borders, a smaller bottom edge),
// and the resize a window manager's maximise brings can come a moment before
// the window learns it is maximised: of the frames seen on a window in the
// normal state, each side keeps the widest.
static QMargins noteNormalFrame(QWidget *fw, QMargins m)
{
    if (const QVariant seen = fw->property(kNormalFrame); seen.isValid()) {
        const QRect r = seen.toRect();
        m = QMargins(std::max(m.left(), r.x()), std::max(m.top(), r.y()), std::max(m.right(), r.width()),
                     std::max(m.bottom(), r.height()));
    }
    fw->setProperty(kNormalFrame, QRect(m.left(), m.top(), m.right(), m.bottom()));
    g_seenFrame[frameKind(fw)] = m;
    return m;
}

// Where a shown window stands in its frame, once it is framed.
static std::optional<FramedPlace> framedPlaceOf(QWidget *fw)
{
    if (!fw->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    auto p = FramedWindowPlace(fw);
    if (p && normalState(fw)) p->margins = noteNormalFrame(fw, p->margins);
    return p;
}

namespace {
// Sees the frame of a window whenever it moves, resizes, shows or changes
// its state in the normal state, so that a window closed maximised stores
// its normal rectangle with the normal frame.
class NormalFrameKeeper : public QObject
{
public:
    explicit NormalFrameKeeper(QWidget *fw) : QObject(fw), m_fw(fw)
    {
        setObjectName(QStringLiteral("kvNormalFrameKeeper"));
        fw->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (m_fw->isVisible() && normalState(m_fw)) framedPlaceOf(m_fw);
            break;
        default: break;
        }
        return false;
    }

private:
    QWidget *m_fw;
};
}   // namespace

static void keepNormalFrame(QWidget *fw)
{
    if (!fw->isWindow()
        || fw->findChild<NormalFrameKeeper *>(QStringLiteral("kvNormalFrameKeeper"), Qt::FindDirectChildrenOnly))
        return;
    new NormalFrameKeeper(fw);
}

// The frame around the window's normal rectangle.
static QMargins frameOrGuess(QWidget *fw)
{
    if (!fw->isWindow() || (fw->windowFlags() & Qt::FramelessWindowHint)) return QMargins();
    if (const auto p = framedPlaceOf(fw); p && normalState(fw)) return p->margins;
    if (const QVariant seen = fw->property(kNormalFrame); seen.isValid()) {
        const QRect m = seen.toRect();
        return QMargins(m.x(), m.y(), m.width(), m.height());
    }
    return g_seenFrame[frameKind(fw)];
}

namespace {
// Holds the rectangle a window was given from the settings until the window
// manager has framed it and it stands there: once the real frame is known,
// asks for the window back where it belongs as often as the window manager
// put it elsewhere. Until it has stood at its rectangle for a moment nothing
// that moved it was the user, so the stored rectangle is the loaded one;
// after that too while it stays where it settled. A window opened and
// closed any number of times keeps it exactly.
class LoadedGeometry : public QObject
{
public:
    // How long it must stand at its rectangle, how long the window manager
    // may take, how often it is asked back and how long a request may take.
    static constexpr int kQuietMs = 400, kPatienceMs = 20000, kMaxCorrections = 8, kCorrectionMs = 250;

    LoadedGeometry(QWidget *fw, const QRect &wanted, bool fixedSize)
        : QObject(fw), m_fw(fw), m_wanted(wanted), m_fixed(fixedSize)
    {
        setObjectName(QStringLiteral("kvLoadedGeometry"));
        m_poll.setInterval(30);
        connect(&m_poll, &QTimer::timeout, this, [this] { check(); });
        fw->installEventFilter(this);
        if (fw->isVisible()) watch();
    }

    static LoadedGeometry *of(QWidget *fw)
    {
        return fw->findChild<LoadedGeometry *>(QStringLiteral("kvLoadedGeometry"), Qt::FindDirectChildrenOnly);
    }

    // The rectangle to store, when the user has not moved or sized the
    // window since it was loaded.
    std::optional<QRect> unchanged() const
    {
        QRect r = m_wanted;
        if (m_fixed)
            if (const auto p = framedPlaceOf(m_fw)) r.setSize(p->frame().size());
        if (!m_settled) return r;
        const QRect n = normalState(m_fw) ? m_fw->geometry() : m_fw->normalGeometry();
        if (n == m_settledAt || n == m_settledOnScreen) return r;
        return std::nullopt;
    }

    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show:
            if (!m_settled) watch();
            break;
        case QEvent::Hide:
            m_poll.stop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (!m_settled) check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch()
    {
        m_shown.start();
        m_poll.start();
    }

    void check()
    {
        if (m_settled || !m_fw->isVisible()) return;
        // A window manager that places it otherwise has the last word.
        if (m_shown.isValid() && m_shown.elapsed() > kPatienceMs) {
            settle(m_fw->geometry());
            return;
        }
        if (!normalState(m_fw)) return;
        const auto p = framedPlaceOf(m_fw);
        if (!p) return;   // not framed yet
        const QRect frame = p->frame();
        if (frame.topLeft() == m_wanted.topLeft() && (m_fixed || frame.size() == m_wanted.size())) {
            if (!m_there.isValid()) m_there.start();
            if (m_there.elapsed() >= kQuietMs) settle(p->window);
            return;
        }
        m_there.invalidate();
        if (m_corrections >= kMaxCorrections) return;
        if (m_corrected.isValid() && m_corrected.elapsed() < kCorrectionMs) return;
        ++m_corrections;
        m_corrected.start();
        QRect place = m_wanted.marginsRemoved(p->margins);
        if (m_fixed) place.setSize(p->window.size());
        PlaceFramedWindow(m_fw, place, p->margins);
    }

    void settle(const QRect &onScreen)
    {
        m_settled = true;
        m_settledAt = normalState(m_fw) ? m_fw->geometry() : m_fw->normalGeometry();
        m_settledOnScreen = onScreen;
        m_poll.stop();
    }

    QWidget *m_fw;
    QRect m_wanted;
    bool m_fixed;
    bool m_settled = false;
    QRect m_settledAt, m_settledOnScreen;   // as Qt had it, and as the screen had it
    QTimer m_poll;
    QElapsedTimer m_shown, m_there, m_corrected;
    int m_corrections = 0;
};
} // namespace

// The normal rectangle with the frame: left, top, right, bottom.
static QRect normalFrameRect(QWidget *fw)
{
    if (!fw->isWindow()) return NormalGeometry(fw);
    if (LoadedGeometry *l = LoadedGeometry::of(fw))
        if (const auto r = l->unchanged()) return *r;
    const QRect n = normalState(fw) ? fw->geometry() : fw->normalGeometry();
    return n.marginsAdded(frameOrGuess(fw));
}

static QString fourInts(int a, int b, int c, int d)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(QString::number(a), QString::number(b), QString::number(c), QString::number(d));
}

void StoreFormGeometry(QWidget *form, LayoutStorage &s, const QString &section)
{
    if (!form) return;
    QWidget *fw = frameWidgetOf(form);
    int flags = 0, showCmd = 1;
    if (fw->isMinimized()) {
        showCmd = 2;
        if (fw->windowState() & Qt::WindowMaximized) flags |= 2;   // restores to maximised
    } else if (fw->isMaximized()) {
        showCmd = 3;
    }
    if (form == MainForm() && form->isMinimized()) showCmd = 2;
    if (isMdiChild(form) && fw->isMinimized()) flags |= 1;
    // A window that opened as a strip (or was squeezed below what it shows)
    // keeps the layout it had: the next start opens it usable again.
    const QRect r = normalFrameRect(fw);
    if (isResizable(fw) && !UsableSize(fw, r.size())) return;
    LayoutWriteInt(s, section, QStringLiteral("Flags"), flags);
    LayoutWriteInt(s, section, QStringLiteral("ShowCmd"), showCmd);
    LayoutWriteInt(s, section, QStringLiteral("PixelsPerInch"), CurrentLayoutScreen().pixelsPerInch);
    WriteSizedKey(s, section, QStringLiteral("MinMaxPos"), fourInts(-1, -1, -1, -1));
    WriteSizedKey(s, section, QStringLiteral("NormPos"),
                  fourInts(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
}

// A coordinate of the settings file, within what a window system places.
static int wordInt(const QString &text, int n, int def)
{
    bool ok = false;
    const int v = NthWord(n, text, QStringLiteral(" ,")).toInt(&ok);
    return ok ? kv::bounds::ScreenCoord(v) : def;
}

void LoadFormGeometry(QWidget *form, const LayoutStorage &s, const QString &section, bool loadState,
                      bool loadPosition)
{
    if (!form || (!loadState && !loadPosition)) return;
    QWidget *fw = frameWidgetOf(form);
    keepNormalFrame(fw);
    const LayoutScreen screen = CurrentLayoutScreen();
    if (loadPosition) {
        const QString minMax = ReadSizedKey(s, section, QStringLiteral("MinMaxPos"));
        const QString norm = ReadSizedKey(s, section, QStringLiteral("NormPos"));
        const int ppi = LayoutReadInt(s, section, QStringLiteral("PixelsPerInch"), screen.pixelsPerInch);
        if ((!minMax.isEmpty() || !norm.isEmpty()) && ppi == screen.pixelsPerInch) {
            const QRect cur = normalFrameRect(fw);
            const int left = wordInt(norm, 1, cur.left());
            const int top = wordInt(norm, 2, cur.top());
            int right = wordInt(norm, 3, cur.left() + cur.width());
            int bottom = wordInt(norm, 4, cur.top() + cur.height());
            if (!isResizable(fw)) {
                right = left + cur.width();
                bottom = top + cur.height();
            }
            QRect r(left, top, right - left, bottom - top);
            std::optional<QRect> savedInArea;
            // A stored strip (settings written while a window had opened too
            // small) leaves the window as it is.
            if (left < right && !(isResizable(fw) && !UsableSize(fw, r.size()))) {
                if (fw->isWindow()) {
                    r = KeepOnScreen(r, screen.workAreas);
                } else if (QMdiArea *area = qobject_cast<QMdiSubWindow *>(fw) ? static_cast<QMdiSubWindow *>(fw)->mdiArea() : nullptr) {
                    // Whole inside the frame's window area (above its status
                    // bar), also once the frame has its size.
                    savedInArea = r;
                    if (area->isVisible()) r = wholeOn(r, area->viewport()->rect());
                }
                // The frame rectangle back to the widget's own geometry.
                const QRect inner = r.marginsRemoved(frameOrGuess(fw));
                if (fw->isWindow()) {
                    if (FramedAroundItsPlace(fw)) {
                        fw->setGeometry(inner);
                    } else {
                        fw->move(r.topLeft());
                        fw->resize(inner.size());
                    }
                    delete LoadedGeometry::of(fw);
                    new LoadedGeometry(fw, r, !isResizable(fw));
                } else {
                    fw->setGeometry(inner);
                    NoteNormalGeometry(fw);
                    if (savedInArea) FitInArea::keep(fw, static_cast<QMdiSubWindow *>(fw)->mdiArea(), *savedInArea);
                }
            }
        }
    }
    if (loadState) {
        const bool isMain = MainForm() == nullptr || MainForm() == form;
        const bool frame = mdiAreaOf(form) != nullptr;
        Qt::WindowState state = (isMain && frame) ? Qt::WindowMaximized : Qt::WindowNoState;
        switch (LayoutReadInt(s, section, QStringLiteral("ShowCmd"), 0)) {
        case 1: case 5: case 9: state = Qt::WindowNoState; break;
        case 2: case 6: case 7: state = Qt::WindowMinimized; break;
        case 3: state = Qt::WindowMaximized; break;
        default: break;
        }
        if (state == Qt::WindowMinimized && isMain) {
            fw->setWindowState(fw->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            QPointer<QWidget> guard(fw);
            QTimer::singleShot(0, fw, [guard] {
                if (guard) guard->setWindowState(guard->windowState() | Qt::WindowMinimized);
            });
            return;
        }
        // A modal window opening while the program lies minimised is
        // minimised with it (platform/modalwindow.h): it stays so.
        const Qt::WindowStates away = fw->isWindow() && fw->isModal() ? fw->windowState() & Qt::WindowMinimized
                                                                      : Qt::WindowStates();
        fw->setWindowState((fw->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | state | away);
    }
    fw->update();
}

void StoreFormGeometry(QWidget *form, TIniFile &ini, const QString &section)
{
    IniLayoutStorage s(ini);
    ini.Update([&] { StoreFormGeometry(form, s, section); });
}

void LoadFormGeometry(QWidget *form, TIniFile &ini, const QString &section, bool loadState, bool loadPosition)
{
    IniLayoutStorage s(ini);
    LoadFormGeometry(form, s, section, loadState, loadPosition);
}

std::optional<QSize> StoredWindowSize(QWidget *window, const QSize &stored)
{
    if (!window || !UsableSize(window, stored)) return std::nullopt;
    // A sub-window too: its frame's area grows with the frame.
    const QList<QRect> areas = CurrentLayoutScreen().workAreas;
    if (areas.isEmpty()) return stored;
    return stored.boundedTo(desktopOf(areas).size()).expandedTo(SmallestUsableSize(window));
}

QSize KeptWindowSize(QWidget *form)
{
    if (!form) return QSize();
    QWidget *fw = frameWidgetOf(form);
    if (!fw->isWindow()) return NormalGeometry(fw).size();
    return normalState(fw) ? fw->size() : fw->normalGeometry().size();
}

void RestoreKeptWindowSize(QWidget *form, const QSize &kept)
{
    if (!form) return;
    QWidget *fw = frameWidgetOf(form);
    const auto size = StoredWindowSize(fw, kept);
    if (!size) return;
    if (fw->isWindow() || normalState(fw)) {
        fw->resize(*size);
        if (!fw->isWindow()) NoteNormalGeometry(fw);
        return;
    }
    // A maximised sub-window takes it as the size it restores to.
    const Qt::WindowStates state = fw->windowState();
    fw->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    fw->resize(*size);
    NoteNormalGeometry(fw);
    fw->setWindowState(state);
}

// ---- grids -------------------------------------------------------------

void StoreColWidths(const QString &section, const QList<int> &widths, LayoutStorage &s)
{
    for (int i = 0; i < widths.size(); ++i)
        LayoutWriteInt(s, section, QStringLiteral("Item%1").arg(i), widths[i]);
}

QList<int> HeaderSectionSizes(const QHeaderView *header)
{
    QList<int> widths;
    if (header)
        for (int i = 0; i < header->count(); ++i) widths << header->sectionSize(i);
    return widths;
}

void ApplyHeaderSectionSizes(QHeaderView *header, const QList<int> &widths)
{
    if (!header) return;
    for (int i = 0; i < header->count() && i < widths.size(); ++i)
        if (widths[i] >= 0) header->resizeSection(i, widths[i]);
}

QList<int> LoadColWidths(const QString &section, const QList<int> &current, const LayoutStorage &s)
{
    QList<int> out;
    for (int i = 0; i < current.size(); ++i)
        out << kv::bounds::ColumnWidth(LayoutReadInt(s, section, QStringLiteral("Item%1").arg(i), current[i]), current[i]);
    return out;
}

// A grid's row header is its indicator column: column 0, stored like any other.
static bool hasIndicator(const QTableView *grid)
{
    return !grid->verticalHeader()->isHidden();
}

static QList<int> widthsOf(QTableView *grid)
{
    QList<int> w;
    if (hasIndicator(grid)) {
        QHeaderView *h = grid->verticalHeader();
        const bool fixed = h->minimumWidth() == h->maximumWidth();
        w << (h->isVisible() ? h->width() : fixed ? h->maximumWidth() : h->sizeHint().width());
    }
    const int n = grid->model() ? grid->model()->columnCount() : 0;
    for (int i = 0; i < n; ++i) w << grid->columnWidth(i);
    return w;
}

void StoreGridColWidths(QTableView *grid, LayoutStorage &s)
{
    if (grid) StoreColWidths(DefaultSectionOf(grid), widthsOf(grid), s);
}

void LoadGridColWidths(QTableView *grid, const LayoutStorage &s)
{
    if (!grid) return;
    const QList<int> w = LoadColWidths(DefaultSectionOf(grid), widthsOf(grid), s);
    const int first = hasIndicator(grid) ? 1 : 0;
    if (first && !w.isEmpty() && w[0] > 0) grid->verticalHeader()->setFixedWidth(w[0]);
    for (int i = first; i < w.size(); ++i) grid->setColumnWidth(i - first, w[i]);
}

void StoreGridColWidths(QTableView *grid, TIniFile &ini)
{
    IniLayoutStorage s(ini);
    ini.Update([&] { StoreGridColWidths(grid, s); });
}

void LoadGridColWidths(QTableView *grid, TIniFile &ini)
{
    IniLayoutStorage s(ini);
    LoadGridColWidths(grid, s);
}

// ---- MDI children -----------------------------------------------------

void RegisterFormClass(const QString &className, FormFactory factory)
{
    registry()[className] = std::move(factory);
}

void UnregisterFormClass(const QString &className)
{
    registry().erase(className);
}

static QMdiArea *requireFrame(QWidget *frame)
{
    QMdiArea *area = mdiAreaOf(frame);
    if (!area) throw Error(QString::fromUtf8("Не могу создать форму. Нет активных MDI форм"));
    return area;
}

void StoreMDIChildList(QWidget *frame, LayoutStorage &s)
{
    QMdiArea *area = requireFrame(frame);
    const QString sec = QStringLiteral("MDI Children");
    LayoutEraseSection(s, sec);
    QList<QMdiSubWindow *> subs = area->subWindowList(QMdiArea::StackingOrder);
    std::reverse(subs.begin(), subs.end());   // the front child first
    if (subs.isEmpty()) return;
    LayoutWriteInt(s, sec, QStringLiteral("Count"), int(subs.size()));
    for (int i = 0; i < subs.size(); ++i)
        LayoutWriteString(s, sec, QStringLiteral("Item%1").arg(i), FormClassName(subs[i]->widget()));
}

void RestoreMDIChildList(QWidget *frame, const LayoutStorage &s)
{
    requireFrame(frame);
    const QString sec = QStringLiteral("MDI Children");
    kv::BusyCursor busy;
    const int count = kv::bounds::WindowCount(LayoutReadInt(s, sec, QStringLiteral("Count"), 0), 0);
    for (int n = count - 1; n >= 0; --n) {
        const QString name = LayoutReadString(s, sec, QStringLiteral("Item%1").arg(n), QString());
        if (registry().count(name)) ShowFormOfClass(frame, name, QString(), false);
    }
}

void StoreMDIChildList(QWidget *frame, TIniFile &ini)
{
    IniLayoutStorage s(ini);
    ini.Update([&] { StoreMDIChildList(frame, s); });
}

void RestoreMDIChildList(QWidget *frame, TIniFile &ini)
{
    IniLayoutStorage s(ini);
    RestoreMDIChildList(frame, s);
}

QWidget *ShowFormOfClass(QWidget *frame, const QString &className, const QString &caption,
                         bool restoreFromMinimized)
{
    QWidget *found = nullptr;
    QMdiArea *area = mdiAreaOf(frame);
    if (area)
        for (QMdiSubWindow *sub : area->subWindowList())
            if (sub->widget() && FormClassName(sub->widget()) == className &&
                (caption.isEmpty() || sub->widget()->windowTitle() == caption)) {
                found = sub->widget();
                break;
            }
    if (!found)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (FormClassName(w) == className && (caption.isEmpty() || w->windowTitle() == caption)) {
                found = w;
                break;
            }
    if (!found) {
        auto it = registry().find(className);
        if (it == registry().end() || !it->second) return nullptr;
        found = it->second();
        if (!found) return nullptr;
        if (!caption.isEmpty()) found->setWindowTitle(caption);
        if (area) area->addSubWindow(found);
    }
    QWidget *fw = frameWidgetOf(found);
    if (restoreFromMinimized && fw->isMinimized()) fw->showNormal();
    found->show();
    fw->show();
    return found;
}

} // namespace kv
