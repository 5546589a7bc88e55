/*
 * Builds the side bar of the navigator windows. SetUpNavigatorBar gives a TgwOutlookBar one page,
 * styles that page's button from a NavigatorBar setup and hooks its click. It then hands the
 * page's list to SetUpNavigatorList, the styling every navigator list shares, and adds the
 * materials menu when the setup asks for it.
 */
#include "app/common/navigator.h"

#include "app/common/materialsmenu.h"
#include "app/common/programimages.h"
#include "platform/fonts.h"
#include "widgets/outlookbar.h"
#include "widgets/outlooklist.h"
#include "widgets/shapebtn.h"

#include <QFont>

namespace kv {

void SetUpNavigatorList(TgwCustomOutlookList *list)
{
    list->SetBorderStyle(gw::bsNone);
    list->ClickStyle = gw::csSelect;
    list->SetColor(gw::clBtnShadow);
    // The small type the navigators were laid out for, not the desktop's.
    list->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    list->SetFontColor(gw::clWhite);
    list->HotTrackStyle = gw::hsItemHilite;
    list->SetImages(&ProgramImages());
    list->SetItemHighlightColor(gw::clBtnFace);
    list->ItemHotTrackColor = gw::clBtnShadow;
    list->SetItemLayout(gw::blGlyphLeft);
    list->SetItemShadowColor(gw::clBtnText);
    list->ItemSelectedDitherColor = gw::clBtnHighlight;
    list->SetItemSpacing(22);
    list->SetItemsWidth(0);
    list->SetLayout(gw::loVertical);
    list->SetScrollButtonsVisible(true);
    list->ScrollInterval = 250;
    list->SetTransparent(false);
}

TgwOutlookList *SetUpNavigatorBar(TgwOutlookBar *bar, const NavigatorBar &setup, const QString &listName)
{
    bar->setObjectName(QStringLiteral("OutlookBar"));
    bar->SetBorderStyle(gw::bsSingle);
    bar->SetButtonSize(20);
    bar->Animation = TgwAnimation{true, 1, 7};
    bar->SetAutoBold(setup.autoBold);
    bar->setFixedWidth(setup.width);
    // Each call adds a page, so calling this twice on one bar leaves two pages.
    TgwOutlookPage *page = bar->AddPage();
    TgwCustomBitBtn *button = page->Button;
    button->SetCaption(setup.caption);
    button->SetGroupIndex(1);
    button->SetShadeStyle(gw::fbsHighlight);
    button->SetColor(gw::clBtnFace);
    // The dither colour and round-rect bias are set only when ShapeButton() returns a shape
    // button.
    if (auto *shape = page->ShapeButton()) {
        shape->SetDitherColor(gw::clWhite);
        shape->SetRoundRectBias(25);
    }
    button->TextOptions().Alignment = gw::taCenter;
    button->TextOptions().VAlignment = gw::vaVCenter;
    button->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    button->SetDown(true);
    if (setup.onButton) {
        // The std::function is copied into the lambda, so the click keeps working after the setup
        // struct is gone; the button argument is ignored.
        auto click = setup.onButton;
        button->OnClick = [click](TgwCustomBitBtn *) { click(); };
    }
    TgwOutlookList *list = page->List;
    list->setObjectName(listName);
    SetUpNavigatorList(list);
    if (setup.materialsMenu)
        AttachMaterialsMenu(list);
    // The caller gets the page's list already named and styled, ready to be filled with items.
    return list;
}

} // namespace kv
