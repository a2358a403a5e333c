// Drawing of one menu item from its description into its own area, and of the
// measurement view page; every draw copies the item's area to the screen.
#pragma once

#include <span>

#include "disp/menu_disp.h"

// Draws the item completely and copies its area to the screen.
void Draw_SingleMenuItem(MenuItemParam* item);
// Title and items 0 to 8 of the measurement view.
void Draw_MenuItemMeasureView();

// The options a radio item shows: [first, last] (inclusive, empty when last < first).
struct OptionWindow {
    int first;
    int last;
};
OptionWindow Menu_RadioVisibleOptions(int menuId, const MenuItemParam* item);
// The marker before a radio option's text: a ring, with a dot for the
// current value, in the option's colour and at one size in every language
// (the fonts' own circle characters range from tiny to wide); the text
// starts MENU_RADIO_MARKER_WIDTH to the right of the option's position.
inline constexpr int MENU_RADIO_MARKER_WIDTH = 12;
void Draw_MenuRadioMarker(const DispArea* area, int x, int y, int lineHeight, bool marked, std::uint8_t colour);
// Computes the radio options' positions into their x and y fields.
void Set_MenuItemRadioContentTypeset(int menuId, MenuItemParam* item);
// Splits a label at its only space, or at the second of exactly two spaces;
// any other label gives two empty lines. Each line is cut to its buffer.
void Split_ButtonMutiLineStr(const char* text, std::span<char> line1, std::span<char> line2);
// The colour of an option state (-1 for a state that keeps the stored colour).
int Get_UnitColorStat(int state);

// The seven cursor readout texts the cursor item draws (filled by the cursor readouts).
extern char uStr_t1[50], uStr_t2[50], uStr_v1[50], uStr_v2[50];
extern char uStr_delta_t[50], uStr_delta_v[50], uStr_delta_hz[50];
