/*
 * Places the name and the dimensions of a cutting-map item inside its device rectangle, and wraps
 * lines of the parts list to a width. Both take a `measure` callback instead of a font, so the
 * layout choice and the breaking points depend only on the widths it returns. LayoutMapText picks
 * one of four layouts (spread, one line, two lines, horizontal or written upwards) and returns
 * boxes in drawing order. WrapListLine breaks between words and, when a single word is too wide,
 * between characters.
 */
#include "print/objects/maplayout.h"
#include "data/messages.h"

#include <algorithm>

namespace kv {

QList<MapTextItem> LayoutMapText(const MapTextInput &in, const MapTextMetrics &m,
                                 const std::function<int(const QString &)> &measure)
{
    QList<MapTextItem> out;
    if (!in.showTitle && !in.showDim) return out;
    // W and H are the item's drawn size and TH is one text line. A width term is zero when its
    // text is hidden.
    const int W = in.w, H = in.h, TH = m.textHeight;
    const int NW = in.showTitle ? m.nameWidth : 0;
    const int WW = in.showDim ? m.widthWidth : 0;
    const int HW = in.showDim ? m.heightWidth : 0;
    const int XD = in.showDim ? m.xWidth : 0;
    // C is the room one line holding everything needs (name, both numbers, the x widths); D is the
    // room the dimensions alone need on a line of their own.
    const int C = NW + HW + WW + m.xWidth + XD;
    const int D = HW + WW + XD;

    // Spread puts the name on top, the width at the bottom and the height upright at the left.
    // Example: TH 10, HW 20, H 50, W 100, NW 60, WW 20: 50 - 20 = 30 >= 20 and 100 covers both
    // widths, so spread is chosen.
    bool spread = H - 2 * TH >= HW && W >= NW && W >= WW;
    bool oneLineH = false, twoLinesH = false, oneLineV = false, twoLinesV = false;
    if (!spread) {
        oneLineH = W >= C;
        twoLinesH = W >= D && W >= NW && 2 * TH < H;
        oneLineV = H >= C;
        twoLinesV = H >= D && H >= NW && W > 2 * TH;
        // When no layout fits, spread is tried under looser terms; failing that, the texts are
        // forced onto two horizontal lines when cut to the box, or onto one horizontal line when
        // allowed to overflow.
        if (!oneLineH && !twoLinesH && !oneLineV && !twoLinesV) {
            spread = (H - 2 * TH >= HW && W >= WW) || W >= NW;
            if (!spread) (in.truncText ? twoLinesH : oneLineH) = true;
        }
    }

    auto add = [&out](int x, int y, int bw, int bh, const QString &text, int align, bool vertical) {
        // Hidden texts come in empty and produce no box, so the caller never draws an empty
        // string.
        if (text.isEmpty()) return;
        out.append({x, y, bw, bh, text, align, vertical});
    };
    const QString dims = QStringLiteral("%1x%2").arg(QString::number(in.width), QString::number(in.height));
    if (spread) {
        if (in.showTitle)
            add(in.left, in.top, in.truncText ? W : std::max(W, NW), TH, in.name, 0, false);
        if (in.showDim) {
            add(in.left, in.top + H - TH, in.truncText ? W : std::max(W, WW), TH, QString::number(in.width), 2, false);
            add(in.left, in.top, TH, in.truncText ? H : std::max(H, HW), QString::number(in.height), 2, true);
        }
        return out;
    }

    QString line1, line2;
    if (oneLineH || oneLineV) {
        line1 = in.showTitle ? in.name + QLatin1Char(' ') : QString();
        if (in.showDim) line1 += dims;
    } else {
        line1 = in.showTitle ? in.name : QString();
        line2 = in.showDim ? dims : QString();
        // With no title the dimensions move up to the first line, so a lone text never starts one
        // line down.
        if (line1.isEmpty()) std::swap(line1, line2);
    }
    // Horizontal wins whenever a horizontal layout fits, even if an upright one fits too.
    const bool horizontal = oneLineH || twoLinesH;
    const int L = in.left, T = in.top;
    if (in.truncText) {
        if (horizontal) {
            add(L, T, W, H, line1, 0, false);
            add(L, T + TH, W, H - TH, line2, 0, false);
        } else {
            add(L, T, W, H, line1, 0, true);
            add(L + TH, T, W - TH, H, line2, 0, true);
        }
    } else if (horizontal) {
        // Without cutting, a box grows to its text's measured width so nothing is clipped by the
        // box.
        add(L, T, std::max(W, measure(line1)), TH, line1, 0, false);
        add(L, T + TH, std::max(W, measure(line2)), TH, line2, 0, false);
    } else {
        add(L, T, TH, measure(line1), line1, 0, true);
        add(L + TH, T, TH, measure(line2), line2, 0, true);
    }
    return out;
}

QStringList WrapListLine(const QString &line, int first, int rest, const std::function<int(const QString &)> &measure)
{
    // An empty line, or one that fits the first line's width, is returned unchanged as a single
    // line.
    if (line.isEmpty() || measure(line) <= first) return {line};
    QStringList words;
    for (const QString &w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The word equal to Msg<65129>() is glued to the word before it, so the two always land on
        // the same line.
        if (w == Msg<65129>() && !words.isEmpty()) words.last() += QLatin1Char(' ') + w;
        else words << w;
    }
    QStringList out;
    QString cur;
    // Only the first output line has `first` room; every later line has `rest`.
    auto room = [&] { return out.isEmpty() ? first : rest; };
    auto flush = [&] {
        out << cur;
        cur.clear();
    };
    for (QString w : words) {
        if (!cur.isEmpty()) {
            if (measure(cur + QLatin1Char(' ') + w) <= room()) {
                cur += QLatin1Char(' ') + w;
                continue;
            }
            flush();
        }
        // A word too wide for a line of its own goes on in pieces.
        while (measure(w) > room() && w.size() > 1) {
            qsizetype n = 1;
            while (n + 1 < w.size() && measure(w.left(n + 1)) <= room()) ++n;
            cur = w.left(n);
            flush();
            w = w.mid(n);
        }
        // The tail that fits, or a single character, starts the next line and can still take more
        // words.
        cur = w;
    }
    if (!cur.isEmpty()) flush();
    return out;
}

} // namespace kv
