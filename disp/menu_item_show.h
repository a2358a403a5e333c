// Refresh of one menu item after its setting changed: the activation rule
// (at most one highlighted item, never a disabled one, none while a page is
// being built), the shared option-state updates and the value texts.
#pragma once

#include <array>
#include <cstddef>

#include "disp/menu_disp.h"

inline constexpr int MENU_SHOW_ITEMS = 6;

// Operations 2 to 7 of every menu sub-table entry.
void Show_MenuItem0();
void Show_MenuItem1();
void Show_MenuItem2();
void Show_MenuItem3();
void Show_MenuItem4();
void Show_MenuItem5();
extern const std::array<void (*)(), MENU_SHOW_ITEMS> apMenuItemShowArray;

// Activation and redraw of item k of the page described (0..9; others ignored).
void Show_MenuWhenAct(int k);

// Marks option v as the selected option of a radio-like item.
void Change_RadioItemState(MenuItemParam* item, int v);
// Item 1 of the measurement set page: marks the kinds measured on the
// selected slot's channel and selects kind k.
void Change_RadioItemStateInMeasureSet(MenuItemParam* item, int kind);
void Change_AcqMenuStatus();
void Change_MathMenuStatus();
void Change_SetupLocationStatus();
void Change_PFReLocationStatus();
// Writes n in decimal into m_aucParamStr and points *text at it.
void Create_SaveWaveLoactionStr(const char** text, int n);
// The interval text: "%d ms" up to 999, "%0.3f s" from 1000 on.
void Menu_FormatInterval(char* out, std::size_t size, int ms);
// The pass/fail tolerance: the rule's vertical tolerance / 50.0 or horizontal
// tolerance / 40.0 as "%0.3fdiv".
void Menu_FormatTolerance(char* out, std::size_t size, int tolerance, double perDivision);
// "100%" for printer setting 1, else "50%".
const char* Menu_PrintScaleText(int setting);
