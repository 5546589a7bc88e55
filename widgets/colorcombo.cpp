/*
 * Keeps a colour list and a combo that edits one colour through it. The list keeps a master list
 * of "name=hexvalue" lines built from the fixed colour table, the custom colours and colours met
 * as "RGB:" text; it sorts them and shows the lines that pass the filter callback as items, each
 * holding its colour in Qt::UserRole. The combo creates one such list on first need as a pop-up,
 * fills it before each drop-down, and turns accepted items, typed names, arrow keys and the colour
 * dialog into one colour through changeTo, which writes any bound field and calls OnChange. Reset
 * and CloseUp return to colours saved at entry and at drop-down.
 */
#include "widgets/colorcombo.h"

#include "platform/db/dataset.h"
#include "platform/text.h"
#include "platform/ui.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

using namespace kv::gw;

// --- colour values ---------------------------------------------------------------------

QString kv::gw::ColorValueText(Color c)
{
    // Six upper-case hex digits, zero-padded: 0xFF gives "0000FF". A value wider than 24 bits
    // gives more digits.
    return QStringLiteral("%1").arg(quint32(c), 6, 16, QLatin1Char('0')).toUpper();
}

const QList<QPair<QString, Color>> &kv::gw::ColorIdents()
{
    // Built once on first call. The display names come from these identifiers with their first two
    // characters dropped.
    static const QList<QPair<QString, Color>> idents{
        {QStringLiteral("clBlack"), clBlack}, {QStringLiteral("clMaroon"), clMaroon},
        {QStringLiteral("clGreen"), clGreen}, {QStringLiteral("clOlive"), clOlive},
        {QStringLiteral("clNavy"), clNavy}, {QStringLiteral("clPurple"), clPurple},
        {QStringLiteral("clTeal"), clTeal}, {QStringLiteral("clGray"), clGray},
        {QStringLiteral("clSilver"), clSilver}, {QStringLiteral("clRed"), clRed},
        {QStringLiteral("clLime"), clLime}, {QStringLiteral("clYellow"), clYellow},
        {QStringLiteral("clBlue"), clBlue}, {QStringLiteral("clFuchsia"), clFuchsia},
        {QStringLiteral("clAqua"), clAqua}, {QStringLiteral("clWhite"), clWhite},
        {QStringLiteral("clMoneyGreen"), clMoneyGreen}, {QStringLiteral("clSkyBlue"), clSkyBlue},
        {QStringLiteral("clCream"), clCream}, {QStringLiteral("clMedGray"), clMedGray},
        {QStringLiteral("clActiveBorder"), clActiveBorder}, {QStringLiteral("clActiveCaption"), clActiveCaption},
        {QStringLiteral("clAppWorkSpace"), clAppWorkSpace}, {QStringLiteral("clBackground"), clBackground},
        {QStringLiteral("clBtnFace"), clBtnFace}, {QStringLiteral("clBtnHighlight"), clBtnHighlight},
        {QStringLiteral("clBtnShadow"), clBtnShadow}, {QStringLiteral("clBtnText"), clBtnText},
        {QStringLiteral("clCaptionText"), clCaptionText},
        {QStringLiteral("clGradientActiveCaption"), clGradientActiveCaption},
        {QStringLiteral("clGradientInactiveCaption"), clGradientInactiveCaption},
        {QStringLiteral("clGrayText"), clGrayText}, {QStringLiteral("clHighlight"), clHighlight},
        {QStringLiteral("clHighlightText"), clHighlightText}, {QStringLiteral("clHotLight"), sysColor(26)},
        {QStringLiteral("clInactiveBorder"), clInactiveBorder}, {QStringLiteral("clInactiveCaption"), clInactiveCaption},
        {QStringLiteral("clInactiveCaptionText"), clInactiveCaptionText}, {QStringLiteral("clInfoBk"), clInfoBk},
        {QStringLiteral("clInfoText"), clInfoText}, {QStringLiteral("clMenu"), clMenu},
        {QStringLiteral("clMenuText"), clMenuText}, {QStringLiteral("clNone"), clNone},
        {QStringLiteral("clScrollBar"), clScrollBar}, {QStringLiteral("cl3DDkShadow"), cl3DDkShadow},
        {QStringLiteral("cl3DLight"), cl3DLight}, {QStringLiteral("clWindow"), clWindow},
        {QStringLiteral("clWindowFrame"), clWindowFrame}, {QStringLiteral("clWindowText"), clWindowText},
    };
    return idents;
}

// Sorts a colour into a class from the order of its channels, after system colours are turned into
// RGB. A channel is close when it is within 16% of the largest channel and weak when it is below
// 16% of it. For example R=200, G=180, B=0 takes the R > G > B branch; (200-180)*100 = 2000 <
// 3200, so G is close and the class is 2.
int kv::gw::HueClass(Color c)
{
    const Color v = colorToRGB(c);
    const int R = redOf(v), G = greenOf(v), B = blueOf(v);
    const int mx = std::max({R, G, B});
    auto close = [mx](int x) { return (mx - x) * 100 < 16 * mx; };
    auto weak = [mx](int x) { return x * 100 < 16 * mx; };
    // Greys, black and white included, come first and share one class.
    if (R == G && G == B) return 15;
    if (R > G && G > B) return close(G) ? 2 : !weak(G) ? 1 : 14;
    if (R == G && G > B) return 2;
    if (R == B && B > G) return 12;
    if (R > B && B > G) return close(B) ? 12 : !weak(B) ? 13 : 14;
    if (R > G && G == B) return 14;
    if (G > B && B > R) return close(B) ? 7 : weak(B) ? 4 : 6;
    if (G > R && R > B) return (weak(R) && !close(R)) ? 4 : 3;
    if (G > R && R == B) return 5;
    if (G == B && B > R) return 7;
    if (B > G && G > R) return close(G) ? 7 : weak(G) ? 9 : 8;
    if (B > R && R == G) return 10;
    if (B > R && R > G) return close(R) ? 12 : weak(R) ? 9 : 11;
    // Cases the branches above do not cover.
    return 15;
}

int kv::gw::ColorSortKey(Color c, TgwColorSortBy by, bool groupSystem)
{
    // clNone sorts before every other colour in each ordering.
    if (c == clNone)
        return 0;
    int key = 0;
    if (by == csoByRGB)
        key = HueClass(c);
    else if (by == csoByIntensity) {
        const Color v = colorToRGB(c);
        // Grey colours sort after coloured ones.
        key = (redOf(v) == greenOf(v) && greenOf(v) == blueOf(v)) ? 2 : 1;
    } else if (by == csoByName)
        key = isSystemColor(c) ? 2 : 1;
    // The extra 16 is larger than any class above, so system colours follow all other colours. A
    // name sort already separates them with keys 1 and 2.
    if (groupSystem && isSystemColor(c) && by != csoByName)
        key += 16;
    return key;
}

bool kv::gw::ParseRGBText(const QString &text, Color &c)
{
    // Case-insensitive, with free spaces around each part. "rgb: 12, 34 ,255" matches. At most
    // three digits per channel.
    static const QRegularExpression re(QStringLiteral("^\\s*RGB:\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int r = m.captured(1).toInt(), g = m.captured(2).toInt(), b = m.captured(3).toInt();
    // Three digits still allow up to 999, so "RGB:256,0,0" is refused here.
    if (r > 255 || g > 255 || b > 255)
        return false;
    c = rgb(r, g, b);
    return true;
}

namespace {
// Reads the ValueAt text of line i as hex. Text that does not parse gives clNoColorSelected, which
// matches no real colour.
Color lineColor(const QStringList &l, int i)
{
    bool ok = false;
    const quint32 v = ValueAt(l, i).toUInt(&ok, 16);
    return ok ? Color(v) : clNoColorSelected;
}

// Draws every row through the list's own DrawColorItem, so the pop-up and a standalone list look
// the same.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    explicit ColorItemDelegate(TgwCustomColorList *list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        m_list->DrawColorItem(*p, opt.rect, Color(index.data(Qt::UserRole).toUInt()), index.data().toString(),
                              opt.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The width is fixed. Only the height follows the list option, and uniform item sizes let
        // the view ask just once.
        return QSize(100, m_list->ItemHeight());
    }

private:
    TgwCustomColorList *m_list;
};
} // namespace

// --- list ----------------------------------------------------------------------------------

TgwCustomColorList::TgwCustomColorList(QWidget *parent) : QListWidget(parent)
{
    // The delegate is parented to the list and is deleted with it.
    setItemDelegate(new ColorItemDelegate(this));
    setUniformItemSizes(true);
    // Tracking is needed so that hovering can move the current row while the list is dropped from
    // a combo.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The default warning handler. Callers may replace it or clear it to silence duplicate-name
    // warnings.
    OnWarning = [this](const QString &text) {
        kv::ShowWarning(text, kv::MsgButtons::Ok, this);
    };
    // Builds the list at once, so a fresh list already shows the colours its default options
    // allow.
    BuildColorList();
}

bool TgwCustomColorList::SetGreyScaleIncrement(int v)
{
    // An increment outside 1..255 is refused and leaves the grey scale as it was.
    if (v < 1 || v > 255)
        return false;
    m_opt.GreyScaleIncrement = v;
    BuildColorList();
    return true;
}

void TgwCustomColorList::SetItemHeight(int v)
{
    // Clamps to at least one pixel. doItemsLayout makes the view ask the delegate's sizeHint
    // again.
    m_opt.ItemHeight = std::max(1, v);
    doItemsLayout();
}

bool TgwCustomColorList::SetCustomColors(const QStringList &list)
{
    // The list is kept as given; building adds a name only once, and the
    // user is told of the first name given twice.
    m_custom = list;
    // Builds before checking, so a list with duplicates is still applied; AddColor drops the later
    // line of each duplicated name.
    BuildColorList();
    // Compares each name with every earlier one and stops at the first pair found, so only one
    // warning is given.
    for (int i = 0; i < list.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (kv::sameText(NameAt(list, i), NameAt(list, j))) {
                if (OnWarning)
                    OnWarning(QStringLiteral("Duplicate Color Name Not Allowed: ") + NameAt(list, i));
                return false;
            }
    return true;
}

void TgwCustomColorList::ApplyOptions(const TgwColorListOptions &o)
{
    m_opt = o;
    // An increment out of range becomes 10, whatever the options carried.
    if (m_opt.GreyScaleIncrement < 1 || m_opt.GreyScaleIncrement > 255)
        m_opt.GreyScaleIncrement = 10;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toQColor(o.Color));
    setPalette(pal);
    setFont(o.Font);
    BuildColorList();
}

bool TgwCustomColorList::AddColor(const QString &nameIn, Color value)
{
    QString name = nameIn;
    bool accept = true;
    // A name starting with "RGB:" marks a colour seen only as a value. Only such colours are
    // offered to OnAddNewColor, which may rename or refuse them.
    const bool unnamed = name.startsWith(QLatin1String("RGB:"));
    // Not during a rebuild: colours re-added from m_rgb were offered when they first arrived.
    if (unnamed && OnAddNewColor && !m_building)
        OnAddNewColor(this, value, name, accept);
    if (!accept)
        return false;
    // The first line holding a value or a name wins. BuildColorList's order therefore decides
    // which name a shared value keeps.
    for (int i = 0; i < m_master.size(); ++i)
        if (lineColor(m_master, i) == value || kv::sameText(NameAt(m_master, i), name))
            return false;
    m_master << name + QLatin1Char('=') + ColorValueText(value);
    // Remembered in m_rgb, so the colour survives later rebuilds. It is then sorted and shown at
    // once.
    if (unnamed && !m_building) {
        m_rgb << m_master.last();
        SortColorList();
    }
    return true;
}

void TgwCustomColorList::BuildColorList()
{
    // The selection is saved by value and restored once the new items are shown.
    const Color keep = SelectedColor();
    // Keeps AddColor from calling OnAddNewColor and from growing m_rgb while the table is
    // re-added.
    m_building = true;
    m_master.clear();
    const int o = m_opt.Options;
    if (o & ccoShowColorNone)
        AddColor(kv::uiText(m_opt.NoneString), clNone);
    for (const auto &id : ColorIdents()) {
        const QString name = kv::uiText(id.first.mid(2));
        if (id.second == clNone)
            continue;
        // Black is taken with the standard colours alone, whatever the value test below would say.
        if (id.second == clBlack) {
            if (o & ccoShowStandardColors)
                AddColor(name, id.second);
            continue;
        }
        // A colour whose low 24 bits exceed 28 counts as standard; any other counts as system.
        const bool standard = (quint32(id.second) & 0xFFFFFF) > 28;
        if ((standard && (o & ccoShowStandardColors)) || (!standard && (o & ccoShowSystemColors)))
            AddColor(name, id.second);
    }
    if (o & ccoShowCustomColors)
        for (int i = 0; i < m_custom.size(); ++i)
            AddColor(NameAt(m_custom, i), lineColor(m_custom, i));
    for (int i = 0; i < m_rgb.size(); ++i)
        AddColor(NameAt(m_rgb, i), lineColor(m_rgb, i));
    // Greys start at 0 and step by the increment: with 128 they are rgb(0,0,0) and
    // rgb(128,128,128). n counts only the greys that were added, so the numbering has no gaps
    // where a value was already present.
    if (o & ccoShowGreyScale) {
        int n = 1;
        for (int v = 0; v < 256; v += m_opt.GreyScaleIncrement)
            if (AddColor(kv::uiText("Grey") + QString::number(n), rgb(v, v, v)))
                ++n;
    }
    m_building = false;
    SortColorList();
    // Restores the selection only if something was selected before.
    if (keep != clNoColorSelected)
        SetSelectedColor(keep);
}

void TgwCustomColorList::SortColorList()
{
    const TgwColorSortBy by = m_opt.SortBy;
    const bool group = m_opt.Options & ccoGroupSystemColors;
    // A plain name sort. Every other ordering goes through the sort keys.
    if (by == csoByName && !group) {
        std::stable_sort(m_master.begin(), m_master.end(), [](const QString &a, const QString &b) {
            return kv::compareText(a.section(QLatin1Char('='), 0, 0), b.section(QLatin1Char('='), 0, 0)) < 0;
        });
    } else if (by != csoNone) {
        // Reads everything after the first '=' as hex.
        auto colorOf = [](const QString &line) {
            bool ok = false;
            const quint32 v = line.section(QLatin1Char('='), 1).trimmed().toUInt(&ok, 16);
            return ok ? Color(v) : clNoColorSelected;
        };
        // Stable, so entries with equal keys and brightness keep their build order. csoNone skips
        // sorting and keeps that order as it is.
        std::stable_sort(m_master.begin(), m_master.end(), [&](const QString &a, const QString &b) {
            const Color ca = colorOf(a), cb = colorOf(b);
            const int ka = ColorSortKey(ca, by, group), kb = ColorSortKey(cb, by, group);
            if (ka != kb)
                return ka < kb;
            if (by == csoByName)
                return kv::compareText(a.section(QLatin1Char('='), 0, 0), b.section(QLatin1Char('='), 0, 0)) < 0;
            // Within one key, orders by the average of the three channels.
            const Color va = colorToRGB(ca), vb = colorToRGB(cb);
            const int ba = (redOf(va) + greenOf(va) + blueOf(va)) / 3;
            const int bb = (redOf(vb) + greenOf(vb) + blueOf(vb)) / 3;
            // An even RGB class puts brighter colours first; any other case puts darker first.
            const bool brighterFirst = by == csoByRGB && (ka % 2 == 0);
            return brighterFirst ? ba > bb : ba < bb;
        });
    }
    // Sorting alone changes nothing on screen, so every sort also rebuilds the items.
    ShowColorList();
}

void TgwCustomColorList::ShowColorList()
{
    const Color keep = SelectedColor();
    // Blocked so that clearing and refilling do not emit row-change signals for a selection that
    // is about to be restored.
    blockSignals(true);
    clear();
    for (int i = 0; i < m_master.size(); ++i) {
        const QString name = NameAt(m_master, i);
        const Color c = lineColor(m_master, i);
        bool accept = true;
        // The filter only hides lines from view. They stay in m_master, so a later rebuild shows
        // them again if the filter allows.
        if (OnFilterColor)
            OnFilterColor(this, c, name, accept);
        if (!accept)
            continue;
        auto *item = new QListWidgetItem(name, this);
        item->setData(Qt::UserRole, quint32(c));
    }
    blockSignals(false);
    if (keep != clNoColorSelected)
        SetSelectedColor(keep);
}

Color TgwCustomColorList::GetItemColor(int index) const
{
    const QListWidgetItem *it = item(index);
    // A row out of range gives clNoColorSelected, not a colour.
    return it ? Color(it->data(Qt::UserRole).toUInt()) : clNoColorSelected;
}

QString TgwCustomColorList::GetItemName(int index) const
{
    const QListWidgetItem *it = item(index);
    return it ? it->text() : QString();
}

int TgwCustomColorList::IndexOfColor(Color c) const
{
    // By value: "0000FF" and "FF" name the same colour.
    for (int i = 0; i < count(); ++i)
        if (GetItemColor(i) == c)
            return i;
    return -1;
}

int TgwCustomColorList::IndexOfName(const QString &name) const
{
    for (int i = 0; i < count(); ++i)
        if (kv::sameText(GetItemName(i), name))
            return i;
    return -1;
}

Color TgwCustomColorList::SelectedColor() const
{
    // No current row gives clNoColorSelected.
    return currentRow() >= 0 ? GetItemColor(currentRow()) : clNoColorSelected;
}

void TgwCustomColorList::SetSelectedColor(Color c)
{
    const int i = IndexOfColor(c);
    // A colour not shown gives -1 and clears the current row.
    setCurrentRow(i);
    if (i >= 0)
        scrollToItem(item(i));
}

void TgwCustomColorList::DrawColorItem(QPainter &p, const QRect &r, Color c, const QString &name, bool selected) const
{
    p.save();
    // A dropped-down list draws its selection as highlighted even though the list itself lacks
    // focus.
    const bool highlight = hasFocus() || DroppedFromCombo;
    const Color bg = selected ? (highlight ? clHighlight : clBtnFace) : m_opt.Color;
    p.fillRect(r, toQColor(bg));
    // The swatch is the row height less 4, and also that wide unless ColorWidth is set. With a
    // 20-pixel row: a 16x16 box, 2 pixels in from the left.
    const int h = r.height() - 4;
    const int w = m_opt.ColorWidth > 0 ? m_opt.ColorWidth : h;
    const bool names = m_opt.Options & ccoShowColorNames;
    QRect box;
    // Without names the swatch fills the whole row, less a 2-pixel margin.
    if (!names)
        box = r.adjusted(2, 2, -2, -2);
    else if (!ColorOnRight)
        box = QRect(r.left() + 2, r.top() + (r.height() - h) / 2, std::min(w, std::max(0, r.width() - 4)), h);
    else
        box = QRect(r.right() - 1 - std::min(w, r.width() - 4), r.top() + (r.height() - h) / 2, std::min(w, r.width() - 4), h);
    // clNone is drawn as a white box with a cross. Without names it also carries the none text,
    // falling back to "None".
    if (c == clNone) {
        p.fillRect(box, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.bottomLeft(), box.topRight());
        if (!names) {
            p.drawText(box, Qt::AlignCenter, kv::uiText(m_opt.NoneString.isEmpty() ? QStringLiteral("None") : m_opt.NoneString));
        }
    } else {
        p.fillRect(box, toQColor(c));
        p.setPen(Qt::black);
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (names) {
        const Color bgv = colorToRGB(bg);
        const int bright = (redOf(bgv) + greenOf(bgv) + blueOf(bgv)) / 3;
        // A dark background (average channel at most 128) under a selected row gets the highlight
        // text colour.
        p.setPen(toQColor(selected && bright <= 128 ? clHighlightText : clWindowText));
        // The text takes the side of the row away from the swatch.
        QRect tr = ColorOnRight ? QRect(r.left() + 2, r.top(), box.left() - r.left() - 6, r.height())
                                : QRect(box.right() + 5, r.top(), r.right() - box.right() - 5, r.height());
        p.setFont(font());
        const int align = Alignment == taCenter ? Qt::AlignHCenter : Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(tr, align | Qt::AlignVCenter, name);
    }
    p.restore();
}

void TgwCustomColorList::mouseMoveEvent(QMouseEvent *e)
{
    // In the pop-up, hover moves the current row so that a release or Return takes what is under
    // the cursor. The base class's drag selection is skipped.
    if (DroppedFromCombo) {
        const QModelIndex i = indexAt(e->position().toPoint());
        if (i.isValid())
            setCurrentRow(i.row());
        return;
    }
    QListWidget::mouseMoveEvent(e);
}

bool TgwCustomColorList::event(QEvent *e)
{
    // The open pop-up gets every press on the screen; one outside the list
    // reaches the list itself, not its viewport.
    // The second press of a double click comes as the double click itself.
    if (DroppedFromCombo && isWindow() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        // Only press types reach this point, so the cast is valid.
        auto *me = static_cast<QMouseEvent *>(e);
        // rect() is in the list's own coordinates, so any point outside it lies beyond the pop-up.
        if (!rect().contains(me->position().toPoint())) {
            emit pressedOutside(me);
            return true;
        }
    }
    return QListWidget::event(e);
}

void TgwCustomColorList::mousePressEvent(QMouseEvent *e)
{
    // Remembered for the release: only a press that started on the viewport can cancel.
    m_pressedInside = viewport()->rect().contains(e->position().toPoint());
    QListWidget::mousePressEvent(e);
}

void TgwCustomColorList::mouseReleaseEvent(QMouseEvent *e)
{
    if (DroppedFromCombo) {
        const QPoint pt = e->position().toPoint();
        const QModelIndex i = indexAt(pt);
        // A release on an item accepts it and closes the combo through itemAccepted.
        if (viewport()->rect().contains(pt) && i.isValid()) {
            setCurrentRow(i.row());
            emit itemAccepted();
        } else if (m_pressedInside) {
            // Dragged out of the list: no change. (The release that follows
            // the opening click on the combo's button keeps the list open.)
            emit itemRejected();
        }
        // Cleared, so the next release counts only after a new press inside.
        m_pressedInside = false;
        return;
    }
    QListWidget::mouseReleaseEvent(e);
}

// --- combo ------------------------------------------------------------------------------------

namespace {

// Hands the next release that reaches a window, and no control, to `target`;
// gone after the next release either way.
class ReleaseForwarder : public QObject {
public:
    // The filter is installed on the whole application, so it sees the next release wherever it
    // goes.
    explicit ReleaseForwarder(QWidget *target) : m_target(target) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::MouseButtonRelease)
            return false;
        // Removed on the first release of any kind, forwarded or not.
        deleteLater();
        qApp->removeEventFilter(this);
        // Forwards only a release that reached a bare QWindow, not any widget, and only while the
        // target still exists.
        if (!m_target || watched->isWidgetType() || !qobject_cast<QWindow *>(watched))
            return false;
        auto *me = static_cast<QMouseEvent *>(e);
        // Rebuilt in the target's coordinates, keeping the original global and scene positions,
        // button and modifiers.
        QMouseEvent release(QEvent::MouseButtonRelease, m_target->mapFromGlobal(me->globalPosition()),
                            me->scenePosition(), me->globalPosition(), me->button(), me->buttons(), me->modifiers());
        QApplication::sendEvent(m_target, &release);
        return true;
    }

private:
    QPointer<QWidget> m_target;
};

} // namespace

TgwCustomColorCombo::TgwCustomColorCombo(QWidget *parent) : TgwCustomCombo(parent)
{
    // Starts as a list-only combo. The text margin leaves room on the left for the swatch that
    // AfterPaint draws.
    SetStyle(csDropDownList);
    m_listOptions.Font = font();
    setTextMargins(GetLeftIndent(), 0, 0, 0);
    SetEditRect();
}

TgwCustomColorCombo::~TgwCustomColorCombo()
{
    delete m_list;   // before the base class's link and button go
}

TgwCustomColorList *TgwCustomColorCombo::ColorList()
{
    // Created on first need. Every caller goes through here, so the list exists before it is used.
    if (!m_list) {
        m_list = new TgwColorList(this);
        m_list->setWindowFlags(Qt::Popup);
        m_list->DroppedFromCombo = true;
        // The combo's callbacks are looked up at each call, so handlers set or changed after
        // creation still take effect.
        m_list->OnAddNewColor = [this](QObject *s, kv::gw::Color c, QString &n, bool &a) { if (OnAddNewColor) OnAddNewColor(s, c, n, a); };
        m_list->OnFilterColor = [this](QObject *s, kv::gw::Color c, const QString &n, bool &a) { if (OnFilterColor) OnFilterColor(s, c, n, a); };
        // The list gets the combo's stored options and custom colours, which may have been set
        // before it existed.
        m_list->ApplyOptions(m_listOptions);
        m_list->SetCustomColors(m_custom);
        m_list->ColorOnRight = ColorOnRight;
        // An accepted item and a rejected drag both go through CloseUp, so the combo's colour
        // follows the pop-up's outcome.
        connect(m_list, &TgwCustomColorList::itemAccepted, this, [this] { CloseUp(true); });
        connect(m_list, &TgwCustomColorList::itemRejected, this, [this] { CloseUp(false); });
        // Presses outside the open list are handled here, never replayed by
        // the platform: one on the combo would open the list again.
        m_list->setAttribute(Qt::WA_NoMouseReplay);
        connect(m_list, &TgwCustomColorList::pressedOutside, this, [this](QMouseEvent *press) {
            // On the combo (its text or its button) the press closes the list
            // taking the item. Elsewhere the list closes without a change and
            // the press goes on to the control of the form that was clicked.
            const QPoint at = press->globalPosition().toPoint();
            // Tested in combo coordinates, so both the text area and the button count.
            const bool onCombo = rect().contains(mapFromGlobal(at));
            // The second press of a double click whose first one opened
            // the list: the list closes without a change, the colour
            // dialog opens.
            const bool onButton = ShowButton() && Button()->geometry().contains(mapFromGlobal(at));
            if (onCombo && !onButton && press->button() == Qt::LeftButton &&
                takeDoubleClick(press->timestamp(), at)) {
                CloseUp(false);
                return;
            }
            // A press on the combo accepts the current item; anywhere else the previous colour
            // comes back.
            CloseUp(onCombo);
            if (onCombo)
                return;
            QPointer<QWidget> target = QApplication::widgetAt(at);
            // The press is replayed only to an enabled control of the same window. Anything else
            // simply closes the list.
            if (!target || target->window() != window() || !target->isEnabled())
                return;
            const QPointF local = target->mapFromGlobal(press->globalPosition());
            // Rebuilt in the target's local coordinates, keeping the original global position,
            // button and modifiers.
            QMouseEvent replay(QEvent::MouseButtonPress, local, press->scenePosition(), press->globalPosition(),
                               press->button(), press->buttons(), press->modifiers());
            QApplication::sendEvent(target, &replay);
            // The window drops the release of a press that closed a pop-up:
            // it is handed to the control that got the press.
            new ReleaseForwarder(target);
        });
    }
    return m_list;
}

void TgwCustomColorCombo::SetColorListOptions(const TgwColorListOptions &o)
{
    // Stored even when no list exists yet, so ColorList applies the options on creation.
    m_listOptions = o;
    if (m_list)
        m_list->ApplyOptions(o);
    // Shown again so that the text follows the new names option and a colour missing from the
    // rebuilt list is added back.
    if (m_color != clNoColorSelected)
        showColor(m_color);
    SetEditRect();
    update();
}

void TgwCustomColorCombo::SetCustomColors(const QStringList &l)
{
    m_custom = l;
    // Creates the list if needed; a duplicate name is reported through the list's OnWarning.
    ColorList()->SetCustomColors(l);
}

QString TgwCustomColorCombo::ColorToName(kv::gw::Color c)
{
    const int i = ColorList()->IndexOfColor(c);
    // Takes the name of the first item holding that value. A colour not shown falls back to its
    // RGB text.
    return i >= 0 ? ColorList()->GetItemName(i) : ColorToRGBText(c);
}

void TgwCustomColorCombo::SetSelectedColor(kv::gw::Color c)
{
    // The colour it shows already: no new starting point for Reset, so a
    // window that shows a change back in its combo keeps it a change.
    if (c == m_color)
        return;
    showColor(c);
    // A window that shows the user's change in its own terms (a cleared
    // colour as "none") while the change is pending keeps it a change: Esc
    // still goes back to the colour the combo was entered with.
    if (m_modified) return;
    // Sets the colour and text that Reset and Esc return to.
    m_savedColor = c;
    m_savedText = text();
}

void TgwCustomColorCombo::showColor(kv::gw::Color c)
{
    m_color = c;
    TgwCustomColorList *l = ColorList();
    // No selection clears both the list's row and the text.
    if (c == clNoColorSelected) {
        l->setCurrentRow(-1);
        setText(QString());
    } else {
        // A colour missing from the list is added under its RGB text. This goes through AddColor,
        // so OnAddNewColor may rename it or refuse it.
        if (l->IndexOfColor(c) < 0)
            l->AddColor(ColorToRGBText(c), c);
        l->SetSelectedColor(c);
        // The text is shown only when names are shown or typing matches names; otherwise the
        // swatch alone shows the colour.
        setText((ShowMatchText || (m_listOptions.Options & ccoShowColorNames)) ? ColorToName(c) : QString());
    }
    update();
}

void TgwCustomColorCombo::changeTo(kv::gw::Color c)
{
    // The same colour changes nothing and calls no OnChange.
    if (c == m_color)
        return;
    if (BoundField() && !EditCanModify())
        return;   // a field that cannot change keeps its colour
    // Shown first and flagged modified before the field is written, so OnChange sees the new
    // colour and field value.
    showColor(c);
    m_modified = true;
    if (BoundField())
        UpdateData();
    if (OnChange)
        OnChange(this);
}

void TgwCustomColorCombo::DataChange()
{
    kv::Field *f = BoundField();
    if (!f)
        return;
    // An inactive dataset or a null value shows no colour.
    if (!f->GetDataSet()->Active() || f->IsNull()) {
        SetSelectedColor(clNoColorSelected);
        return;
    }
    const kv::FieldType t = f->DataType();
    // Integer fields hold the colour value itself.
    if (t == kv::FieldType::Integer || t == kv::FieldType::SmallInt || t == kv::FieldType::LargeInt) {
        SetSelectedColor(f->AsInteger());
        return;
    }
    // A text field holds the colour's name (or its "RGB:" text).
    const QString text = f->AsString();
    kv::gw::Color c;
    // A name is tried before "RGB:" text, so "RGB: 10,20,30" reaches ParseRGBText only when no
    // item has that exact name. Text that is neither clears the colour.
    const int i = ColorList()->IndexOfName(text);
    if (i >= 0)
        SetSelectedColor(ColorList()->GetItemColor(i));
    else if (ParseRGBText(text, c))
        SetSelectedColor(c);
    else
        SetSelectedColor(clNoColorSelected);
}

void TgwCustomColorCombo::UpdateData()
{
    kv::Field *f = BoundField();
    if (!f)
        return;
    const kv::FieldType t = f->DataType();
    if (t == kv::FieldType::Integer || t == kv::FieldType::SmallInt || t == kv::FieldType::LargeInt) {
        // No selection clears the field. Otherwise the field is written only when its value
        // differs, so it is not modified needlessly.
        if (m_color == clNoColorSelected)
            f->Clear();
        else if (f->IsNull() || f->AsInteger() != m_color)
            f->SetAsInteger(m_color);
    } else if (f->AsString() != text()) {
        // Text fields get the shown text: an item name, an RGB text, or empty when names are
        // hidden.
        f->SetAsString(text());
    }
}

QSize TgwCustomColorCombo::GetItemSize()
{
    return QSize(width(), m_listOptions.ItemHeight);
}

QRect TgwCustomColorCombo::GetColorBoxRect() const
{
    const int itemH = m_listOptions.ItemHeight;
    // With ItemHeight 20 and no ColorWidth the swatch is 16 wide. A 24-pixel-high combo with a
    // frame and its button at x 100 gives right = 98, bw = min(16, 94) = 16, h = 16, centred y =
    // 4: the box is (3, 4, 16, 16).
    const int w = m_listOptions.ColorWidth > 0 ? m_listOptions.ColorWidth : itemH - 4;
    const int h = std::min(itemH, height()) - 4;
    const int frame = hasFrame() ? 2 : 1;
    const int right = ShowButton() ? Button()->x() - 2 : width() - frame - 1;
    const int bw = std::min(w, std::max(0, right - frame - 2));
    // Not centred: placed just inside the frame, but never so low that the box leaves the combo.
    const int y = AlignmentVertical() == gwavCenter ? (height() - h) / 2 : std::max(0, std::min(frame + 1, height() - h));
    if (ColorOnRight)
        return QRect(right - bw, y, bw, h);
    return QRect(frame + 1, y, bw, h);
}

int TgwCustomColorCombo::GetLeftIndent() const
{
    // A swatch on the right needs no left text indent.
    if (ColorOnRight)
        return 0;
    const int itemH = m_listOptions.ItemHeight;
    const int w = m_listOptions.ColorWidth > 0 ? m_listOptions.ColorWidth : itemH - 4;
    // Example: width 100 gives min(16, 70) + 4 = 20; width 40 gives min(16, 10) + 4 = 14, leaving
    // room for the text.
    return std::min(w, std::max(0, width() - 30)) + 4;
}

void TgwCustomColorCombo::AfterPaint(QPainter &p)
{
    // Nothing selected draws no swatch.
    if (m_color == clNoColorSelected)
        return;
    const QRect box = GetColorBoxRect();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    p.save();
    if (m_color == clNone) {
        p.fillRect(box, Qt::white);
    } else {
        p.fillRect(box, toQColor(m_color));
    }
    // The outline is white while the combo has focus and is closed; otherwise it is black.
    p.setPen(hasFocus() && !IsDroppedDown() ? Qt::white : Qt::black);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    // clNone gets its cross only when names are shown, as in the list.
    if (m_color == clNone && (m_listOptions.Options & ccoShowColorNames)) {
        p.setPen(Qt::black);
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.bottomLeft(), box.topRight());
    }
    p.restore();
}

bool TgwCustomColorCombo::IsDroppedDown() const
{
    return m_list && m_list->isVisible();
}

bool TgwCustomColorCombo::IsTextEditable() const
{
    // Only a closed list-only combo that does not match typed names refuses text editing.
    return !(Style() == csDropDownList && !ShowMatchText && !IsDroppedDown());
}

void TgwCustomColorCombo::Reset()
{
    // "other" means the colour moved since the saved point; only then are the field written and
    // OnChange called.
    bool other = m_color != m_savedColor;
    if (other && BoundField() && !EditCanModify())
        other = false;   // a field that cannot change keeps its colour
    else
        showColor(other ? m_savedColor : m_color);   // the text too
    if (other && BoundField())
        UpdateData();
    // Selected, so the next key replaces the text.
    selectAll();
    m_modified = false;
    if (other && OnChange)
        OnChange(this);
}

bool TgwCustomColorCombo::takeDoubleClick(ulong time, const QPoint &globalAt)
{
    // Only with the dialog enabled and when EndsDoubleClick reports that this press completes a
    // double click. The flag tells mouseDoubleClickEvent whether the dialog was already asked for.
    if (!EndsDoubleClick(time, globalAt) || !(ColorDialogOptions & cdoEnabled)) {
        m_doubleTaken = false;
        return false;
    }
    m_doubleTaken = true;
    // Not inside the press: the dialog's loop would run under the list's
    // pop-up or the press's grab.
    askColorDialog();
    return true;
}

void TgwCustomColorCombo::askColorDialog()
{
    // Once, however many roads asked for it before it opens.
    if (m_dialogAsked) return;
    // The flag drops repeat requests until the queued call runs and clears it.
    m_dialogAsked = true;
    // A zero-time timer runs the dialog from the event loop, after the current press or key has
    // finished.
    QTimer::singleShot(0, this, [this] {
        m_dialogAsked = false;
        ExecuteColorDialog();
    });
}

void TgwCustomColorCombo::mousePressEvent(QMouseEvent *e)
{
    // Only a plain press can complete a double click here. A taken press does not reach the base
    // class.
    if (e->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonPress &&
        takeDoubleClick(e->timestamp(), e->globalPosition().toPoint()))
        return;
    TgwCustomCombo::mousePressEvent(e);
}

void TgwCustomColorCombo::ButtonMouseDown()
{
    if (ButtonStyle() == cbsEllipsis) {
        // The ellipsis button opens the dialog directly from the button press.
        ExecuteColorDialog();
        return;
    }
    TgwCustomCombo::ButtonMouseDown();
}

void TgwCustomColorCombo::DropDown()
{
    // Every road that opens the combo (its button, a click on its text,
    // Alt+Down, Alt+Up) opens the colour dialog when the button is the
    // ellipsis: the list is never shown then. Not inside the press or key
    // that asked: the dialog's loop would run under its grab.
    if (ButtonStyle() == cbsEllipsis) {
        askColorDialog();
        return;
    }
    TgwCustomColorList *l = ColorList();
    // Options are applied again at every drop-down, so changes made while closed show up.
    l->ApplyOptions(m_listOptions);
    l->ColorOnRight = ColorOnRight;
    // The colour that Escape or a rejected release returns to.
    m_colorAtDrop = m_color;
    // A current colour missing from the list is added, so it can be shown selected.
    if (m_color != clNoColorSelected && l->IndexOfColor(m_color) < 0)
        l->AddColor(ColorToRGBText(m_color), m_color);
    l->SetSelectedColor(m_color);
    TgwCustomCombo::DropDown();
}

void TgwCustomColorCombo::CloseUp(bool accept)
{
    // Read before the base closes the pop-up, since afterwards the list is no longer visible.
    const bool was = IsDroppedDown();
    TgwCustomCombo::CloseUp(accept);
    if (!m_list)
        return;
    // An accept takes the list's row only if the list was open; an accept with no row changes
    // nothing.
    if (accept && was) {
        const kv::gw::Color c = m_list->SelectedColor();
        if (c != clNoColorSelected)
            changeTo(c);
    } else if (!accept) {
        // Escape or a release outside: back to the colour of the opening.
        m_list->SetSelectedColor(m_colorAtDrop);
        changeTo(m_colorAtDrop);
    }
    // Called for both outcomes, after the colour is settled.
    DoCloseUp(accept);
}

bool TgwCustomColorCombo::ExecuteColorDialog()
{
    // No colour and clNone both start the dialog at black.
    kv::gw::Color c = m_color == clNoColorSelected || m_color == clNone ? clBlack : m_color;
    bool ok;
    if (ColorDialogRunner) {
        // A set runner replaces the dialog entirely and decides both the outcome and the colour.
        ok = ColorDialogRunner(this, c);
    } else {
        QPointer<TgwCustomColorCombo> self(this);
        // The QPointer guards used below tell whether the combo or the dialog was destroyed during
        // the modal loop.
        kv::Owned<QColorDialog> dlg(new QColorDialog(toQColor(c), this));
        dlg->setObjectName(QStringLiteral("ColorDialog"));
        // At most the first 16 custom colours fill the dialog's custom slots; lines whose value
        // does not parse are skipped.
        for (int i = 0; i < std::min<int>(16, int(m_custom.size())); ++i) {
            bool valid = false;
            const quint32 v = ValueAt(m_custom, i).toUInt(&valid, 16);
            if (valid)
                QColorDialog::setCustomColor(i, toQColor(Color(v)));
        }
        // The platform's dialog always shows its full form: the full-open,
        // solid and any-colour switches have nothing to act on.
        if (OnInitColorDialog)
            OnInitColorDialog(this, dlg.get());
        const int result = kv::UiOf(this).runModal(*dlg);
        // A combo closed inside the dialog's loop took the dialog along.
        if (!self || !dlg)
            return false;
        ok = result == QDialog::Accepted;
        if (OnCloseColorDialog)
            OnCloseColorDialog(this, dlg.get(), ok, result);
        // The selected colour if the dialog has one, else the current one. It is applied only when
        // ok.
        c = fromQColor(dlg->selectedColor().isValid() ? dlg->selectedColor() : dlg->currentColor());
    }
    if (ok)
        changeTo(c);
    return ok;
}

void TgwCustomColorCombo::RefreshColorList()
{
    // A full rebuild keeps the selection by value.
    ColorList()->BuildColorList();
}

void TgwCustomColorCombo::step(int delta, bool toEdge)
{
    TgwCustomColorList *l = ColorList();
    const int n = l->count();
    if (n == 0)
        return;
    // Example: 10 items, current row 3, Page Up with a page of 9 gives clamp(-6) = 0. A colour not
    // in the list starts from the first row going down and from the last going up.
    int row = l->IndexOfColor(m_color);
    if (toEdge)
        row = delta < 0 ? 0 : n - 1;
    else if (row < 0)
        row = delta > 0 ? 0 : n - 1;
    else
        row = std::clamp(row + delta, 0, n - 1);
    // The row is set before changeTo, so an open list shows it selected.
    l->setCurrentRow(row);
    changeTo(l->GetItemColor(row));
}

void TgwCustomColorCombo::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool alt = e->modifiers() & Qt::AltModifier;
    // A page moves one less than the drop-down count, but at least one row.
    const int page = std::max(1, DropDownCount() - 1);
    if (!shift && !alt) {
        switch (key) {
        case Qt::Key_Up: step(-1, false); return;
        case Qt::Key_Down: step(1, false); return;
        case Qt::Key_PageUp: step(-page, false); return;
        case Qt::Key_PageDown: step(page, false); return;
        // Home and End jump to the ends only while the list is open; otherwise they reach the
        // text.
        case Qt::Key_Home: if (IsDroppedDown()) { step(-1, true); return; } break;
        case Qt::Key_End: if (IsDroppedDown()) { step(1, true); return; } break;
        default: break;
        }
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
        ((key == Qt::Key_Up || key == Qt::Key_Down) && alt) || key == Qt::Key_Tab) {
        if (key == Qt::Key_Return && IsDroppedDown()) {
            TgwCustomCombo::keyPressEvent(e);
            return;
        }
        TgwCustomCombo::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    const bool listOnly = Style() == csDropDownList;
    if (key == Qt::Key_Backspace) {
        // In a list-only combo with all text selected, Backspace clears the colour when
        // AllowClearKey is set.
        if (listOnly && AllowClearKey && selectedText() == text() && !text().isEmpty()) {
            changeTo(clNoColorSelected);
            return;
        }
        if (listOnly && ShowMatchText) {
            // Moves the selection start back one character, so the matched prefix shrinks. "Green"
            // selected from 2 gives setSelection(5, -4), leaving "G" typed.
            const int start = selectionStart() >= 0 ? selectionStart() : cursorPosition();
            const int from = std::max(0, start - 1);
            setSelection(int(text().size()), from - int(text().size()));
            return;
        }
        // Without name matching the text carries no prefix, so Backspace clears the colour.
        if (!ShowMatchText) {
            changeTo(clNoColorSelected);
            return;
        }
    }
    if (key == Qt::Key_Delete && !ShowMatchText) {
        changeTo(clNoColorSelected);
        return;
    }
    if (!t.isEmpty() && t[0].isPrint() && !alt) {
        // A typed "." does not open the list.
        if (AutoDropDown && ButtonStyle() != cbsEllipsis && !IsDroppedDown() && t != QLatin1String("."))
            DropDown();
        if (ShowMatchText) {
            // The typed prefix is the text before the selection, plus the new character.
            const int upto = selectionStart() >= 0 ? selectionStart() : cursorPosition();
            const QString typed = text().left(upto) + t;
            TgwCustomColorList *l = ColorList();
            const int n = l->count();
            // The search starts at the current colour's row and wraps, so repeating a letter does
            // not jump back to the first match.
            const int from = std::max(0, l->IndexOfColor(m_color));
            for (int k = 0; k < n; ++k) {
                const int i = (from + k) % n;
                if (l->GetItemName(i).startsWith(typed, Qt::CaseInsensitive)) {
                    changeTo(l->GetItemColor(i));
                    const QString name = l->GetItemName(i);
                    setText(name);
                    // Selects the rest of the name after the typed part: "Green" after "Gr"
                    // selects "een".
                    setSelection(int(name.size()), int(typed.size()) - int(name.size()));
                    return;
                }
            }
            if (listOnly)
                return;   // no match: the key is refused
            TgwCustomCombo::keyPressEvent(e);
            kv::gw::Color c;
            // Editable styles read the edited text as an RGB colour. Otherwise the colour is
            // dropped directly and OnChange fires without writing the field.
            if (ParseRGBText(text(), c))
                changeTo(c);
            else if (m_color != clNoColorSelected) {
                m_color = clNoColorSelected;
                if (OnChange)
                    OnChange(this);
            }
            return;
        }
        if (listOnly)
            return;
    }
    TgwCustomCombo::keyPressEvent(e);
    // After the base edit, an empty text clears the colour and "RGB:" text sets it. Other text
    // leaves the colour unchanged.
    if (!listOnly) {
        kv::gw::Color c;
        if (text().isEmpty())
            changeTo(clNoColorSelected);
        else if (ParseRGBText(text(), c))
            changeTo(c);
    }
}

void TgwCustomColorCombo::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (ColorDialogOptions & cdoEnabled) {
        // Its second press may have opened the dialog already.
        if (!std::exchange(m_doubleTaken, false))
            askColorDialog();
        return;
    }
    TgwCustomCombo::mouseDoubleClickEvent(e);
}

void TgwCustomColorCombo::focusInEvent(QFocusEvent *e)
{
    TgwCustomCombo::focusInEvent(e);
    // Repainted because AfterPaint's outline colour depends on focus.
    update();
}

QSize TgwCustomColorCombo::minimumSizeHint() const
{
    QSize s = TgwCustomCombo::minimumSizeHint();
    const int indent = textMargins().left();
    const int small = std::max(0, m_listOptions.ItemHeight - 4) + 4;
    // Only the indent beyond a default-sized swatch is removed. With ItemHeight 20 the small width
    // is 20, so a 40-pixel indent lowers the hint by 20.
    if (indent > small) s.rwidth() -= indent - small;
    return s;
}

void TgwCustomColorCombo::RememberEntry()
{
    // A colour chosen before the combo was left is kept by Esc after it is
    // entered again.
    TgwCustomCombo::RememberEntry();
    m_savedColor = m_color;
}

void TgwCustomColorCombo::focusOutEvent(QFocusEvent *e)
{
    TgwCustomCombo::focusOutEvent(e);
    // Repainted so that the swatch outline turns back to black.
    update();
}
