#pragma once
// Where a window stands on the X server, as the X utilities tell it: the
// window's place on the root and the frame extents its window manager wrote
// on it. What the desktop tests compare with the rectangles stored in the
// settings file; the program's own reading of the frame is what is tested,
// so it is not used here.
#include <QApplication>
#include <QElapsedTimer>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <optional>

namespace kv::test {

inline QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(10000)) return QString();
    return QString::fromLatin1(p.readAllStandardOutput());
}

inline int xField(const QString &text, const QString &label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The frame of a window as the X server has it; none while the window
// manager has not framed it.
inline std::optional<QRect> xFrame(WId id)
{
    const QString extents = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id),
                                                             QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpression re(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const auto m = re.match(extents);
    if (!m.hasMatch()) return std::nullopt;
    const int left = m.captured(1).toInt(), right = m.captured(2).toInt(), top = m.captured(3).toInt(),
              bottom = m.captured(4).toInt();
    const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    if (!info.contains(QStringLiteral("IsViewable"))) return std::nullopt;
    const QRect client(xField(info, QStringLiteral("Absolute upper-left X")),
                       xField(info, QStringLiteral("Absolute upper-left Y")), xField(info, QStringLiteral("Width")),
                       xField(info, QStringLiteral("Height")));
    return client.marginsAdded(QMargins(left, top, right, bottom));
}

// Waits for the window to stand framed at `expected` on the X server; where
// it stands last when it never does (an empty rectangle: never framed).
inline QRect frameOnScreen(QWidget *w, const QRect &expected, int ms)
{
    QElapsedTimer t;
    t.start();
    QRect last;
    while (t.elapsed() < ms) {
        QApplication::processEvents();
        if (const auto f = xFrame(w->winId())) {
            last = *f;
            if (last == expected) {
                // Still there a moment later: the window manager is done.
                QTest::qWait(100);
                if (const auto again = xFrame(w->winId()); again && *again == expected) return expected;
            }
        }
        QTest::qWait(50);
    }
    return last;
}

} // namespace kv::test
