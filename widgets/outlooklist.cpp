/*
 * Shows a scrolling column or row of entries, each with a glyph and word-wrapped text, with hot
 * tracking, pressing, optional single selection and two repeating scroll buttons. Items sit in a
 * collection owned by the list. They ask the list to measure them (MeasureItem, GetSize) and to
 * place them (GetItemRect). The list works from a top item down to a bottom item, found by summing
 * item sizes against its height or width. Painting fills each item's ItemRect and HitRect, which
 * the mouse handlers test; UpdateHitRects refreshes them before a press and after a scroll. The
 * panel base paints either a flat colour or the enclosing bar's picture.
 */
#include "widgets/outlooklist.h"

#include "platform/error.h"
#include "widgets/imager.h"
#include "widgets/outlookbar.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

using namespace kv::gw;

// --- item ---------------------------------------------------------------------------

TgwOutlookListItem::TgwOutlookListItem(TgwCollection *items) : TgwCollectionItem(items) {}

// Drops this item from the owning list's cached top item, so GetTopItem never hands back a
// destroyed item.
TgwOutlookListItem::~TgwOutlookListItem()
{
    if (TgwCustomOutlookList *l = List())
        l->ForgetItem(this);
}

// The owner of the item's collection, or null when the item is in no collection; the collection is
// taken to be a TgwOutlookListItems.
TgwCustomOutlookList *TgwOutlookListItem::List() const
{
    auto *items = static_cast<TgwOutlookListItems *>(Collection());
    return items ? items->GetOwner() : nullptr;
}

// Repaints the item's last painted area; Invalidate ignores its flag.
void TgwOutlookListItem::changed()
{
    Invalidate(true);
}

void TgwOutlookListItem::SetImageIndex(int v)
{
    if (v == m_imageIndex) return;
    m_imageIndex = v;
    changed();
}

void TgwOutlookListItem::SetSeparation(int v)
{
    if (v == m_separation) return;
    m_separation = v;
    changed();
}

void TgwOutlookListItem::SetText(const QString &t)
{
    if (t == m_text) return;
    // NotifyChange runs while the old value is still in place; the same order is kept by the
    // alignment and glyph offset setters.
    NotifyChange();
    m_text = t;
    changed();
}

void TgwOutlookListItem::SetTextAlignment(TAlignment a)
{
    if (a == m_alignment) return;
    NotifyChange();
    m_alignment = a;
    changed();
}

void TgwOutlookListItem::SetGlyphOffset(int v)
{
    if (v == m_glyphOffset) return;
    NotifyChange();
    m_glyphOffset = v;
    changed();
}

// The stored flag only counts in csSelect click style, so in any other style every item reads as
// unselected.
bool TgwOutlookListItem::GetSelected() const
{
    TgwCustomOutlookList *l = List();
    return m_selected && l && l->ClickStyle == csSelect;
}

// Setting true clears the flag on every other item and repaints those items, so selecting through
// this setter leaves a single selected item.
void TgwOutlookListItem::SetSelected(bool v)
{
    auto *items = static_cast<TgwOutlookListItems *>(Collection());
    if (v && items)
        for (int i = 0; i < items->Count(); ++i) {
            TgwOutlookListItem *o = items->Item(i);
            if (o != this && o->m_selected) {
                o->m_selected = false;
                o->Invalidate(true);
            }
        }
    const bool was = m_selected;
    m_selected = v;
    Invalidate(was && !v);
}

// Visible means the index lies between the top and bottom items. With full, the last ItemRect must
// also end inside the list, which rules out the partly cut bottom item.
bool TgwOutlookListItem::IsVisible(bool full) const
{
    TgwCustomOutlookList *l = List();
    if (!l)
        return false;
    TgwOutlookListItem *top = l->GetTopItem();
    TgwOutlookListItem *bottom = l->GetBottomItem();
    if (!top || !bottom)
        return false;
    const int i = Index();
    if (i < top->Index() || i > bottom->Index())
        return false;
    if (full)
        return ItemRect.left() + ItemRect.width() <= l->width() && ItemRect.top() + ItemRect.height() <= l->height();
    return true;
}

// Extent along the layout direction, spacing included. For example, vertical layout, a one-line
// text 13 high, spacing 4, and glyph above text with 16-high images and separation 2 gives
// 13+4+16+2 = 35.
int TgwOutlookListItem::GetSize() const
{
    TgwCustomOutlookList *l = List();
    if (!l)
        return 0;
    const QSize s = l->MeasureItem(this, true);
    return l->Layout() == loVertical ? s.height() : s.width();
}

// Repaints ItemRect as last set, grown one pixel upward; the flag has no effect.
void TgwOutlookListItem::Invalidate(bool)
{
    if (TgwCustomOutlookList *l = List())
        l->update(ItemRect.adjusted(0, -1, 0, 0));
}

// Needs an owning list with a top item, as paintEvent guarantees. The offset is the sum of the
// sizes of the items from the top down to this one. GetItemRect parts are 0 for the whole item, 1
// for the glyph and 2 for the text.
void TgwOutlookListItem::Paint(QPainter &p)
{
    TgwCustomOutlookList *l = List();
    const bool whole = l->IsItemHilite();
    kv::ImageList *images = l->Images();
    int offset = 0;
    {
        TgwOutlookListItem *top = l->GetTopItem();
        for (int i = top->Index(); i < Index(); ++i)
            offset += static_cast<TgwOutlookListItems *>(Collection())->Item(i)->GetSize();
    }
    ItemRect = l->GetItemRect(this, 0, offset);
    QRect textR = l->GetItemRect(this, 2, offset);
    QRect glyphR = l->GetItemRect(this, 1, offset);
    Color textColor = l->FontColor();
    if ((whole && Hot) || GetSelected())
        textColor = l->HotTextColor;
    // A pressed item under whole-item highlight shifts its text one pixel right and down to look
    // pushed in.
    const bool down = whole && IsDown();
    if (down)
        textR.translate(1, 1);
    QPoint glyphPos = glyphR.topLeft(), textPos = textR.topLeft();
    const int itemRight = ItemRect.left() + ItemRect.width();
    // A positive glyph offset moves the glyph to a fixed inset. For example, glyph left, item left
    // 0, offset 5, images 16 wide, separation 2: the glyph sits at x 5 and the text at 5+16+2+4 =
    // 27, or 28 when down.
    if (m_glyphOffset > 0 && images) {
        if (l->ItemLayout() == blGlyphLeft) {
            glyphPos.setX(ItemRect.left() + m_glyphOffset);
            textPos.setX(ItemRect.left() + images->width() + m_glyphOffset + m_separation + 4 + (down ? 1 : 0));
        } else if (l->ItemLayout() == blGlyphRight) {
            glyphPos.setX(itemRight - images->width() - m_glyphOffset - 1);
            textPos.setX(ItemRect.left() + 3 + (down ? 1 : 0));
        }
    }
    bool defaultDrawing = true;
    // OnDrawItem may move either position or clear defaultDrawing to draw the item itself; the
    // rectangles below follow the moved positions either way.
    l->DoDrawItem(this, glyphPos, textPos, defaultDrawing);
    glyphR.moveTopLeft(glyphPos);
    textR.moveTopLeft(textPos);
    // Without whole-item highlight, a vertical list hits on glyph plus text here, while a
    // horizontal one waits for the rebuilt text rectangle further down.
    if (l->Layout() == loVertical && !whole)
        HitRect = glyphR.united(textR);
    if (whole)
        HitRect = ItemRect;
    // With drawing taken over, no frame, glyph or text is painted here; paintEvent still paints
    // the scroll buttons afterwards.
    if (!defaultDrawing)
        return;
    PaintGlyphArea(p, glyphR);
    if (m_glyphOffset > 0 && (l->ItemLayout() == blGlyphLeft || l->ItemLayout() == blGlyphRight)) {
        // The text lies between the glyph and the far edge. For example, item 0..100, glyph left,
        // glyph rectangle starting at 3 and 20 wide, separation 2: left 25, right 96, width 71.
        int left = ItemRect.left() + 3, right = itemRight - 4;
        if (images) {
            if (l->ItemLayout() == blGlyphLeft)
                left = glyphR.left() + glyphR.width() + m_separation;
            else
                right = glyphR.left() - m_separation;
        }
        if (down) {
            ++left;
            ++right;
        }
        // The width is clamped at zero so a narrow list never yields a negative rectangle.
        textR = QRect(left, textR.top(), std::max(0, right - left), textR.height());
    }
    if (l->Layout() == loHorizontal && !whole)
        HitRect = glyphR.united(textR);
    // Wrapping is removed when drawing, because WrapWithEllipsis has already broken the text into
    // lines.
    int flags = Qt::TextWordWrap | Qt::AlignTop;
    flags |= m_alignment == taLeftJustify ? Qt::AlignLeft : m_alignment == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter;
    p.save();
    // A word wider than the list stops at the entry's edge, as the
    // platform's text drawing clipped it.
    p.setClipRect(ItemRect, Qt::IntersectClip);
    p.setPen(toQColor(textColor));
    p.setFont(l->font());
    const QFontMetrics fm(l->font());
    // Word break and end ellipsis: the lines that fit the entry's height.
    const int room = std::max(textR.height(), ItemRect.top() + ItemRect.height() - textR.top());
    DrawnLines = WrapWithEllipsis(m_text, l->font(), std::max(0, textR.width()), std::max(1, room / fm.height()));
    // DrawnTextRect ends as the union of the boxes of the lines actually drawn, and DrawnLines
    // keeps those lines on the item.
    DrawnTextRect = QRect();
    int y = textR.top();
    for (const QString &line : std::as_const(DrawnLines)) {
        const QRect at = fm.boundingRect(QRect(textR.left(), y, textR.width(), fm.height()), flags & ~Qt::TextWordWrap, line);
        p.drawText(at, flags & ~Qt::TextWordWrap, line);
        DrawnTextRect = DrawnTextRect.isNull() ? at : DrawnTextRect.united(at);
        y += fm.height();
    }
    p.restore();
}

// Word-wraps with QTextLayout at the given width, folds any lines past maxLines into the last
// allowed line, strips trailing spaces and elides any line still too wide. It expects maxLines of
// at least 1, as Paint ensures.
QStringList TgwOutlookListItem::WrapWithEllipsis(const QString &text, const QFont &font, int width, int maxLines)
{
    const QFontMetrics fm(font);
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.size() > maxLines) {
        // What does not fit ends the last line that does, cut with "...".
        const QString rest = QStringList(lines.mid(maxLines - 1)).join(QString());
        lines = lines.mid(0, maxLines - 1);
        lines << rest.trimmed() + QChar(0x2026);
    }
    // Trailing spaces are cut so they count neither toward the width test nor toward right or
    // centred alignment.
    for (QString &line : lines) {
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        // A word wider than the entry stops at its edge with "...".
        if (fm.horizontalAdvance(line) > width)
            line = fm.elidedText(line, Qt::ElideRight, width);
    }
    return lines;
}

// Under whole-item highlight, the background and frame cover HitRect; otherwise they cover only
// the glyph rectangle. Selection with a dither colour dithers the area. Otherwise a hot item fills
// it with the hot-track colour when that differs from the list colour and is set.
void TgwOutlookListItem::PaintGlyphArea(QPainter &p, const QRect &glyphArea)
{
    TgwCustomOutlookList *l = List();
    const bool whole = l->IsItemHilite();
    const QRect area = whole ? HitRect : glyphArea;
    if (GetSelected() && l->ItemSelectedDitherColor != clNone)
        DitherFill(p, area, l->Color(), l->ItemSelectedDitherColor);
    else if (Hot && l->ItemHotTrackColor != l->Color() && l->ItemHotTrackColor != clNone)
        p.fillRect(area, toQColor(l->ItemHotTrackColor));
    // A hot item gets a raised frame (light top-left, dark bottom-right); a selected item, or a
    // hot item being pressed, gets the colours swapped to look sunken.
    const bool sunken = GetSelected() || (Hot && Pressed);
    if (sunken || Hot) {
        const QColor tl = toQColor(sunken ? l->ItemShadowColor() : l->ItemHighlightColor());
        const QColor br = toQColor(sunken ? l->ItemHighlightColor() : l->ItemShadowColor());
        // R and B are one past the area, so the edges are drawn at R-1 and B-1.
        const int L = area.left(), T = area.top(), R = area.left() + area.width(), B = area.top() + area.height();
        p.save();
        p.setPen(tl);
        p.drawLine(L, B - 1, L, T);
        p.drawLine(L, T, R - 1, T);
        p.setPen(br);
        p.drawLine(L, B - 1, R - 1, B - 1);
        p.drawLine(R - 1, B - 1, R - 1, T);
        p.restore();
    }
    if (kv::ImageList *images = l->Images()) {
        // The glyph is centred: a glyph area at left 10 and 40 wide with images 16 wide gives x =
        // 10+20-8 = 22.
        int x = glyphArea.left() + glyphArea.width() / 2 - images->width() / 2;
        int y = glyphArea.top() + glyphArea.height() / 2 - images->height() / 2;
        if (whole && IsDown()) {
            ++x;
            ++y;
        }
        DrawImageListItem(images, m_imageIndex, p, true, x, y);
    }
    // Painting a scroll button right after the first or last visible item keeps it above that
    // item's painting.
    if (this == l->GetTopItem())
        l->PaintScrollButton(p, 1);
    if (this == l->GetBottomItem())
        l->PaintScrollButton(p, 2);
}

// --- items ------------------------------------------------------------------------------

void TgwOutlookListItems::Update(TgwCollectionItem *)
{
    // Any item change repaints the whole list while an owner is set.
    if (m_list)
        m_list->update();
}

void TgwOutlookListItems::ItemRemoved(TgwCollectionItem *item)
{
    // A removed item may be the cached top item, so the list is told to drop it.
    if (m_list)
        m_list->ForgetItem(item);
}

// --- panel --------------------------------------------------------------------------------

TgwOutlookPanel::TgwOutlookPanel(QWidget *parent) : QWidget(parent) {}

void TgwOutlookPanel::SetTransparent(bool v)
{
    // Both the parent, under the panel's geometry, and the panel itself are repainted when the
    // setting changes.
    if (v == m_transparent)
        return;
    m_transparent = v;
    if (parentWidget())
        parentWidget()->update(geometry());
    update();
}

TgwCustomOutlookBar *TgwOutlookPanel::Bar() const
{
    // Nearest ancestor that is an outlook bar, or null when there is none.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *bar = qobject_cast<TgwCustomOutlookBar *>(w))
            return bar;
    return nullptr;
}

// Draws the bar's picture shifted by the panel's position in the bar, so the panel shows the part
// of the bar picture that lies behind it: tiled in dsTile style, otherwise drawn over the bar's
// rectangle. Returns false when there is no bar, no imager or an empty bitmap, so the caller can
// fill instead.
bool TgwOutlookPanel::PaintBarPicture(QPainter &p)
{
    TgwCustomOutlookBar *bar = Bar();
    TgwCustomImager *imager = bar ? bar->Imager() : nullptr;
    if (!imager || imager->WorkingBitmap().Empty())
        return false;
    const QPoint off = mapTo(bar, QPoint(0, 0));
    p.save();
    p.translate(-off);
    if (imager->DrawStyle() == TgwCustomImager::dsTile)
        imager->WorkingBitmap().TileDraw(p, bar->rect());
    else
        imager->WorkingBitmap().Draw(p, bar->rect());
    p.restore();
    return true;
}

void TgwOutlookPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_transparent && PaintBarPicture(p))
        return;
    TgwCustomOutlookBar *bar = Bar();
    // A transparent panel without a picture takes the bar's colour; any other panel takes its own.
    p.fillRect(rect(), toQColor(m_transparent && bar ? bar->Color() : m_color));
}

// --- list ------------------------------------------------------------------------------------

TgwCustomOutlookList::TgwCustomOutlookList(QWidget *parent)
    : TgwOutlookPanel(parent), m_items(new TgwOutlookListItems(this))
{
    // The list is opaque by default and always fills its whole rectangle in paintEvent, which
    // WA_OpaquePaintEvent relies on.
    m_transparent = false;
    m_color = clBtnShadow;
    // Tracking delivers moves with no button held, which hot tracking needs.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The repeating timer drives a held scroll button until stopScrolling.
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &TgwCustomOutlookList::ScrollTimerTick);
    PositionScrollButtons();
}

QString TgwCustomOutlookList::NoChildControlsMessage()
{
    return QStringLiteral("TgwCustomOutlookList does not accept child controls.  Delete TgwCustomOutlookList and/or "
                          "set the options property of the TgwControlBar, \"cboAutoCreateOutlookList\", to False");
}

void TgwCustomOutlookList::InsertControl(QWidget *control)
{
    // Any real control is refused with an exception; null is ignored.
    if (control)
        throw kv::Error(NoChildControlsMessage());
}

void TgwCustomOutlookList::childEvent(QChildEvent *e)
{
    TgwOutlookPanel::childEvent(e);
    // A widget made with the list as its parent cannot be refused from
    // inside Qt's event delivery: it is kept hidden and the fault is told.
    // Pop-up windows (its menu) are not controls of the list.
    if (e->added() && e->child()->isWidgetType() && !static_cast<QWidget *>(e->child())->isWindow()) {
        auto *w = static_cast<QWidget *>(e->child());
        // WA_DontShowOnScreen keeps the widget off screen even if something shows it later.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->hide();
        qWarning("%s", qPrintable(NoChildControlsMessage()));
    }
}

TgwCustomOutlookList::~TgwCustomOutlookList()
{
    // The collection pointer is cleared before deletion, so calls made while items are destroyed
    // find no collection; GetTopItem and GetSelectedItem then return null.
    TgwOutlookListItems *items = m_items;
    m_items = nullptr;
    delete items;
}

// Rebuilds the items as copies of text, image, separation, alignment, glyph offset, Tag and
// OnClick, within one update batch; selection, hot and pressed state are not copied.
void TgwCustomOutlookList::AssignItems(const TgwOutlookListItems &other)
{
    m_items->BeginUpdate();
    m_items->Clear();
    for (int i = 0; i < other.Count(); ++i) {
        const TgwOutlookListItem *s = other.Item(i);
        TgwOutlookListItem *d = m_items->Add();
        d->SetText(s->Text());
        d->SetImageIndex(s->ImageIndex());
        d->SetSeparation(s->Separation());
        d->SetTextAlignment(s->TextAlignment());
        d->SetGlyphOffset(s->GlyphOffset());
        d->Tag = s->Tag;
        d->OnClick = s->OnClick;
    }
    m_items->EndUpdate();
}

void TgwCustomOutlookList::ForgetItem(const TgwCollectionItem *item)
{
    // Only the top item is cached by pointer; once it is cleared, GetTopItem falls back to the
    // first item.
    if (item == m_topItem)
        m_topItem = nullptr;
}

void TgwCustomOutlookList::SetImages(kv::ImageList *images)
{
    if (images == m_images)
        return;
    // Links to the old image list are cut first, so only the current list can repaint this one or
    // clear the pointer when it is destroyed.
    disconnect(m_imagesConn);
    disconnect(m_imagesDestroyedConn);
    m_images = images;
    if (images) {
        m_imagesConn = connect(images, &kv::ImageList::changed, this, [this] { update(); });
        m_imagesDestroyedConn = connect(images, &QObject::destroyed, this, [this] {
            m_images = nullptr;
            update();
        });
    }
    update();
}

TgwOutlookListItem *TgwCustomOutlookList::GetTopItem()
{
    // With no items there is no top item; otherwise the first item is picked lazily and cached.
    if (!m_items || m_items->Count() == 0)
        return nullptr;
    if (!m_topItem)
        m_topItem = m_items->Item(0);
    return m_topItem;
}

void TgwCustomOutlookList::SetTopItem(TgwOutlookListItem *item)
{
    if (item == m_topItem)
        return;
    m_topItem = item;
    update();
}

// Walks down from the top summing sizes and returns the first item that crosses the height
// (vertical) or width, so that item may be cut off; otherwise it returns the last item. For
// example, height 100, sizes 35 and top 0 give 35, 70, 105, so item 2.
TgwOutlookListItem *TgwCustomOutlookList::GetBottomItem()
{
    TgwOutlookListItem *top = GetTopItem();
    if (!top)
        return nullptr;
    const int limit = m_layout == loVertical ? height() : width();
    int sum = 0;
    for (int i = top->Index(); i < m_items->Count(); ++i) {
        sum += m_items->Item(i)->GetSize();
        if (sum > limit)
            return m_items->Item(i);
    }
    return m_items->Item(m_items->Count() - 1);
}

TgwOutlookListItem *TgwCustomOutlookList::GetSelectedItem() const
{
    if (!m_items)
        return nullptr;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Item(i)->GetSelected())
            return m_items->Item(i);
    return nullptr;
}

TgwOutlookListItem *TgwCustomOutlookList::ItemAtPos(int x, int y) const
{
    // Tests every item's ItemRect as last set by painting or UpdateHitRects and returns the first
    // match.
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Item(i)->ItemRect.contains(x, y))
            return m_items->Item(i);
    return nullptr;
}

void TgwCustomOutlookList::MakeVisible(TgwOutlookListItem *item)
{
    // An item from another collection is ignored; one above the current top simply becomes the
    // top.
    if (!item || item->Collection() != m_items)
        return;
    TgwOutlookListItem *top = GetTopItem();
    if (item->Index() < top->Index()) {
        SetTopItem(item);
        return;
    }
    // The top item becomes the first one, from the current top on, from
    // which the items down to this one fit. Measured back from the item, so
    // only the items that fit above it are measured, however far it lies.
    const int limit = m_layout == loVertical ? height() : width();
    // For example, limit 100, sizes 35, top 0 and item 5: sum 35, item 4 makes 70, item 3 would
    // make 105, so item 4 becomes the top. For item 1 the walk reaches item 0 and the top stays.
    int first = item->Index();
    int sum = item->GetSize();
    while (first > top->Index()) {
        const int size = m_items->Item(first - 1)->GetSize();
        if (sum + size > limit) break;
        sum += size;
        --first;
    }
    m_topItem = m_items->Item(first);
    update();
}

// The text is painted word-wrapped; an entry measured for one line let a
// long material name run over the entries below it. A down-running list
// measures the text as it wraps in the width it is painted in.
int TgwCustomOutlookList::TextWidth(const TgwOutlookListItem *item) const
{
    // For example, width 120, images 16 wide, no glyph offset, separation 2, glyph left: the wrap
    // width is 120-(18+4) = 98. The result is at least 1.
    int w = width();
    const bool aside = item->GlyphOffset() > 0 && (m_itemLayout == blGlyphLeft || m_itemLayout == blGlyphRight);
    if (m_images) {
        const int glyph = m_images->width() + item->GlyphOffset() + item->Separation();
        if (aside)
            w -= m_itemLayout == blGlyphLeft ? glyph + 8 : glyph + 4;   // the rectangle painting rebuilds
        else if (m_itemLayout == blGlyphLeft)
            w -= glyph + 4;
        else
            w -= 4;
    } else {
        // Painting keeps 3 px left and 4 px right of the text; a centred
        // text keeps 2 px a side, so that a name as wide as the list does
        // not run into its border.
        w -= aside ? 7 : 4;
    }
    return std::max(1, w);
}

// Empty text is 0 high and text that fits is one line high; otherwise it is the height of the
// word-wrapped box at TextWidth, with 100000 standing in for unlimited height.
int TgwCustomOutlookList::TextHeight(const TgwOutlookListItem *item) const
{
    if (item->Text().isEmpty()) return 0;
    const QFontMetrics fm(font());
    const int width = TextWidth(item);
    if (fm.horizontalAdvance(item->Text()) <= width) return fm.height();   // the text extent of one line
    return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, item->Text()).height();
}

// Starts from the one-line advance and line height, taking the wrapped height in a vertical list.
// Spacing is added along the layout. A glyph beside the text adds images width + offset +
// separation + 8 to the width; otherwise images height + separation is added to the height.
// ItemsWidth, when positive, fixes the width of a horizontal item.
QSize TgwCustomOutlookList::MeasureItem(const TgwOutlookListItem *item, bool withSpacing) const
{
    const QFontMetrics fm(font());
    const QString text = item->Text();
    QSize s(text.isEmpty() ? 0 : fm.horizontalAdvance(text), text.isEmpty() ? 0 : fm.height());
    if (m_layout == loVertical) s.setHeight(TextHeight(item));
    if (withSpacing) {
        if (m_layout == loVertical)
            s.rheight() += m_itemSpacing;
        else
            s.rwidth() += m_itemSpacing;
    }
    if (m_images) {
        if (m_itemLayout == blGlyphLeft || m_itemLayout == blGlyphRight)
            s.rwidth() += m_images->width() + item->GlyphOffset() + item->Separation() + 8;
        else
            s.rheight() += m_images->height() + item->Separation();
    }
    if (m_layout == loHorizontal && m_itemsWidth > 0)
        s.setWidth(m_itemsWidth);
    return s;
}

QRect TgwCustomOutlookList::GetItemRect(const TgwOutlookListItem *item, int part, int offset)
{
    // An item outside top..bottom gets an empty rectangle; an offset of -1 asks for the offset to
    // be summed from the top.
    if (!item->IsVisible(false))
        return QRect();
    if (offset == -1) {
        offset = 0;
        for (int i = GetTopItem()->Index(); i < item->Index(); ++i)
            offset += m_items->Item(i)->GetSize();
    }
    const QSize m = MeasureItem(item, true);
    // The item spans the whole list width in a vertical list and the whole height in a horizontal
    // one.
    QRect r = m_layout == loVertical ? QRect(0, offset, width(), m.height())
                                     : QRect(offset, 0, m.width(), height());
    if (part == 0)
        return r;
    QRect calc = r;
    // With the glyph on the left, the space left for wrapping starts after the glyph, its offset,
    // the separation and 4 pixels.
    if (m_itemLayout == blGlyphLeft && m_images)
        calc.setLeft(calc.left() + m_images->width() + item->GlyphOffset() + item->Separation() + 4);
    const QFontMetrics fm(font());
    QSize textSize(0, 0);
    if (!item->Text().isEmpty()) {
        // Wraps at the smaller of that space and TextWidth, never below 1, and never reports the
        // text wider than the space.
        const int wrapAt = std::min(std::max(1, calc.width()), TextWidth(item));
        const QRect b = fm.boundingRect(QRect(0, 0, wrapAt, 100000), Qt::TextWordWrap | Qt::AlignHCenter, item->Text());
        textSize = QSize(std::min(b.width(), std::max(0, calc.width())), b.height());
    }
    const QSize glyph = m_images ? m_images->size() : QSize(0, 0);
    QRect textR, glyphR;
    // ButtonLayout places the glyph and text of the given sizes around the item's centre; the
    // glyph rectangle is then grown by 2 pixels a side.
    ButtonLayout(QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2),
                 textR, glyphR, item->Separation(), m_itemLayout, glyph, textSize);
    return part == 1 ? glyphR.adjusted(-2, -2, 2, 2) : textR;
}

// Sets ItemRect and HitRect for the visible items without painting, so hit tests after a scroll or
// resize match the new layout; without whole-item highlight the hit area is the glyph rectangle
// here.
void TgwCustomOutlookList::UpdateHitRects()
{
    TgwOutlookListItem *top = GetTopItem(), *bottom = GetBottomItem();
    if (!top)
        return;
    for (int i = top->Index(); i <= bottom->Index(); ++i) {
        TgwOutlookListItem *it = m_items->Item(i);
        it->ItemRect = GetItemRect(it, 0);
        it->HitRect = IsItemHilite() ? it->ItemRect : GetItemRect(it, 1);
    }
}

// Button 1 can scroll while the top is not the first item. Button 2 steps back from a cut-off
// bottom item and can scroll while the last fully shown item is not the last. For example, five
// items of 35 in a height of 100 from top 0: bottom 2 ends at 105, so item 1 counts, and 1 < 4
// gives true.
bool TgwCustomOutlookList::CanScroll(int button)
{
    TgwOutlookListItem *top = GetTopItem();
    if (button == 1)
        return top && top->Index() != 0;
    if (button == 2) {
        TgwOutlookListItem *b = GetBottomItem();
        if (!top || !b)
            return false;
        if (b != top) {
            // The bottom item's rectangle as it would be laid out now.
            int off = 0;
            for (int i = top->Index(); i < b->Index(); ++i)
                off += m_items->Item(i)->GetSize();
            const int limit = m_layout == loVertical ? height() : width();
            if (off + b->GetSize() > limit)
                b = m_items->Item(b->Index() - 1);
        }
        return b->Index() < m_items->Count() - 1;
    }
    return false;
}

// Moves the top by one item toward the pressed button, then refreshes hit rects and hot state,
// because different items now sit under the pointer.
void TgwCustomOutlookList::Scroll()
{
    TgwOutlookListItem *top = GetTopItem();
    if (!top)
        return;
    if (m_pressedScroll == 1 && top->Index() > 0)
        SetTopItem(m_items->Item(top->Index() - 1));
    else if (m_pressedScroll == 2 && top->Index() < m_items->Count() - 1)
        SetTopItem(m_items->Item(top->Index() + 1));
    UpdateHitRects();
    UpdateHotItem();
}

void TgwCustomOutlookList::UpdateHotItem()
{
    updateHot(m_lastPos);
}

void TgwCustomOutlookList::updateHot(const QPoint &pt)
{
    // A point outside the widget is never hot, and losing hot clears Pressed, so moving back onto
    // the item before release does not click it.
    TgwOutlookListItem *top = GetTopItem(), *bottom = GetBottomItem();
    if (!top)
        return;
    for (int i = top->Index(); i <= bottom->Index(); ++i) {
        TgwOutlookListItem *it = m_items->Item(i);
        const bool hot = it->HitRect.contains(pt) && pt.x() < width() && pt.y() < height() && pt.x() >= 0 && pt.y() >= 0;
        if (hot != it->Hot) {
            it->Hot = hot;
            if (!hot)
                it->Pressed = false;
            it->Invalidate(false);
        }
    }
}

// Places two 15×15 buttons inset 10 pixels: top right and bottom right in a vertical list, top
// left and top right in a horizontal one.
void TgwCustomOutlookList::PositionScrollButtons()
{
    const int W = width(), H = height();
    if (m_layout == loVertical) {
        m_scrollRects[0] = QRect(QPoint(W - 25, 10), QPoint(W - 10 - 1, 25 - 1));
        m_scrollRects[1] = QRect(QPoint(W - 25, H - 25), QPoint(W - 10 - 1, H - 10 - 1));
    } else {
        m_scrollRects[0] = QRect(QPoint(10, 10), QPoint(25 - 1, 25 - 1));
        m_scrollRects[1] = QRect(QPoint(W - 25, 10), QPoint(W - 10 - 1, 25 - 1));
    }
}

void TgwCustomOutlookList::PaintScrollButton(QPainter &p, int button)
{
    // Nothing is drawn when buttons are hidden or that direction cannot scroll; the button looks
    // pushed only while it is both hot and pressed.
    if (!m_scrollButtonsVisible || !CanScroll(button))
        return;
    const QRect r = ScrollRect(button);
    const bool pushed = m_hotScroll == button && m_pressedScroll == button;
    QRect e = r;
    p.fillRect(r, toQColor(clBtnFace));
    if (pushed) {
        Frame3D(p, e, toQColor(cl3DDkShadow), toQColor(clBtnHighlight), 1);
        Frame3D(p, e, toQColor(clBtnShadow), toQColor(cl3DLight), 1);
    } else {
        Frame3D(p, e, toQColor(clBtnHighlight), toQColor(cl3DDkShadow), 1);
        Frame3D(p, e, toQColor(cl3DLight), toQColor(clBtnShadow), 1);
    }
    // Small black arrow in the middle of the button.
    const int d = pushed ? 1 : 0;
    const int cx = r.left() + r.width() / 2 + d, cy = r.top() + r.height() / 2 + d;
    QPolygon tri;
    const bool vertical = m_layout == loVertical;
    // Button 1 points up in a vertical list and left in a horizontal one; button 2 points the
    // other way.
    if (vertical && button == 1) tri << QPoint(cx - 3, cy + 1) << QPoint(cx + 3, cy + 1) << QPoint(cx, cy - 2);
    else if (vertical) tri << QPoint(cx - 3, cy - 2) << QPoint(cx + 3, cy - 2) << QPoint(cx, cy + 1);
    else if (button == 1) tri << QPoint(cx + 1, cy - 3) << QPoint(cx + 1, cy + 3) << QPoint(cx - 2, cy);
    else tri << QPoint(cx - 2, cy - 3) << QPoint(cx - 2, cy + 3) << QPoint(cx + 1, cy);
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(tri);
    p.restore();
}

void TgwCustomOutlookList::DoDrawItem(TgwOutlookListItem *item, QPoint &glyphPos, QPoint &textPos, bool &defaultDrawing)
{
    if (OnDrawItem)
        OnDrawItem(this, item, glyphPos, textPos, defaultDrawing);
}

// Fills the background, paints the items from top to bottom, then both scroll buttons and, for a
// single border, the border; an empty list gets only background and border.
void TgwCustomOutlookList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_transparent)
        p.fillRect(rect(), toQColor(m_color));
    else if (!PaintBarPicture(p)) {
        TgwCustomOutlookBar *bar = Bar();
        p.fillRect(rect(), toQColor(bar ? bar->Color() : m_color));
    }
    p.setFont(font());
    TgwOutlookListItem *top = GetTopItem();
    if (!top) {
        if (m_borderStyle == bsSingle) {
            QRect r = rect();
            Frame3D(p, r, toQColor(clBtnShadow), toQColor(clBtnHighlight), 1);
            Frame3D(p, r, toQColor(cl3DDkShadow), toQColor(cl3DLight), 1);
        }
        return;
    }
    TgwOutlookListItem *bottom = GetBottomItem();
    for (int i = top->Index(); i <= bottom->Index(); ++i)
        m_items->Item(i)->Paint(p);
    PaintScrollButton(p, 1);
    PaintScrollButton(p, 2);
    if (m_borderStyle == bsSingle) {
        // The sunken client edge of a standalone list.
        QRect r = rect();
        Frame3D(p, r, toQColor(clBtnShadow), toQColor(clBtnHighlight), 1);
        Frame3D(p, r, toQColor(cl3DDkShadow), toQColor(cl3DLight), 1);
    }
}

void TgwCustomOutlookList::resizeEvent(QResizeEvent *e)
{
    // Item sizes depend on the width and the buttons on the size, so both are recomputed here.
    TgwOutlookPanel::resizeEvent(e);
    PositionScrollButtons();
    UpdateHitRects();
}

// A press on a scrollable button only arms it and starts the timer, at least 1 ms; the first step
// comes from a timer tick or from the release. Any other left press marks the first visible item
// whose fresh HitRect holds the point.
void TgwCustomOutlookList::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        TgwOutlookPanel::mousePressEvent(e);
        return;
    }
    const QPoint pt = e->position().toPoint();
    m_lastPos = pt;
    m_pressedScroll = ScrollRect(1).contains(pt) ? 1 : ScrollRect(2).contains(pt) ? 2 : 0;
    if (m_pressedScroll != 0 && m_scrollButtonsVisible && CanScroll(m_pressedScroll)) {
        m_hotScroll = m_pressedScroll;
        update(ScrollRect(m_pressedScroll));
        m_timer.start(std::max(1, ScrollInterval));
        return;
    }
    m_pressedScroll = 0;
    UpdateHitRects();
    TgwOutlookListItem *top = GetTopItem();
    if (!top)
        return;
    TgwOutlookListItem *bottom = GetBottomItem();
    for (int i = top->Index(); i <= bottom->Index(); ++i) {
        TgwOutlookListItem *it = m_items->Item(i);
        if (it->HitRect.contains(pt)) {
            it->Pressed = true;
            it->Hot = true;
            it->Invalidate(false);
            break;
        }
    }
}

void TgwCustomOutlookList::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    m_lastPos = pt;
    updateHot(pt);
    const int under = ScrollRect(1).contains(pt) ? 1 : ScrollRect(2).contains(pt) ? 2 : 0;
    // The hot scroll button changes only when the pointer enters the other button and it can
    // scroll; elsewhere m_hotScroll keeps its value.
    if (under != m_hotScroll && under != 0 && CanScroll(under)) {
        const int old = m_hotScroll;
        m_hotScroll = under;
        if (old)
            update(ScrollRect(old));
        update(ScrollRect(under));
    }
    TgwOutlookPanel::mouseMoveEvent(e);
}

void TgwCustomOutlookList::stopScrolling()
{
    // Stops the repeat and releases the pressed button, repainting it unpushed.
    m_timer.stop();
    if (m_pressedScroll) {
        const int b = m_pressedScroll;
        m_pressedScroll = 0;
        update(ScrollRect(b));
    }
}

void TgwCustomOutlookList::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    m_lastPos = pt;
    if (e->button() == Qt::LeftButton) {
        TgwOutlookListItem *top = GetTopItem();
        if (top) {
            TgwOutlookListItem *bottom = GetBottomItem();
            // Clicked items are collected before Pressed is cleared and before any handler runs.
            QList<TgwOutlookListItem *> clicked;
            for (int i = top->Index(); i <= bottom->Index(); ++i) {
                TgwOutlookListItem *it = m_items->Item(i);
                if (it->Pressed && it->HitRect.contains(pt))
                    clicked << it;
            }
            for (int i = top->Index(); i <= bottom->Index(); ++i)
                m_items->Item(i)->Pressed = false;
            update();
            // A handler may clear the list: click through pointers still held by it.
            for (TgwOutlookListItem *it : clicked)
                if (m_items->IndexOf(it) >= 0)
                    ItemClicked(it);
        }
        // A release on the still scrollable button that was pressed scrolls one more step.
        if (m_pressedScroll && CanScroll(m_pressedScroll) && ScrollRect(m_pressedScroll).contains(pt))
            Scroll();
    }
    // Any release ends the repeat, whichever button it was.
    stopScrolling();
    TgwOutlookPanel::mouseReleaseEvent(e);
}

void TgwCustomOutlookList::leaveEvent(QEvent *e)
{
    // While a scroll button is held the hot state is kept; otherwise (-1, -1) fails the bounds
    // test in updateHot and clears every hot item.
    if (m_pressedScroll == 0) {
        m_lastPos = QPoint(-1, -1);
        updateHot(m_lastPos);
    }
    TgwOutlookPanel::leaveEvent(e);
}

void TgwCustomOutlookList::hideEvent(QHideEvent *e)
{
    // Hiding ends any held scroll, since the release may never arrive.
    stopScrolling();
    TgwOutlookPanel::hideEvent(e);
}

void TgwCustomOutlookList::contextMenuEvent(QContextMenuEvent *e)
{
    // The menu runs modally at the pointer's screen position.
    if (PopupMenu)
        PopupMenu->exec(e->globalPos());
    else
        TgwOutlookPanel::contextMenuEvent(e);
}

void TgwCustomOutlookList::ScrollTimerTick()
{
    // Scrolls one item per tick while the pointer stays on the pressed button and scrolling is
    // possible; moving off pauses the repeat without stopping it.
    if (m_pressedScroll == 0) {
        m_timer.stop();
        return;
    }
    if (ScrollRect(m_pressedScroll).contains(m_lastPos) && CanScroll(m_pressedScroll))
        Scroll();
}

void TgwCustomOutlookList::ItemClicked(TgwOutlookListItem *item)
{
    // In select mode a newly selected item is selected and reported through OnItemChange, then
    // OnItemClick runs, and the item's own OnClick runs only if the item is still in the list; hot
    // state is refreshed last.
    if (ClickStyle == csSelect && !item->GetSelected()) {
        item->SetSelected(true);
        if (OnItemChange)
            OnItemChange(this, item);
    }
    if (OnItemClick)
        OnItemClick(this, item);
    if (m_items->IndexOf(item) >= 0 && item->OnClick)
        item->OnClick(this, item);
    UpdateHotItem();
}

