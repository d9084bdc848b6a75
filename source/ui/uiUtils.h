#pragma once
// Helpers shared by the menus and the level editor: the menu font, window
// placement against the screen, labels drawn with a shade and a drop shadow,
// style sheets, BMP pictures from the package and the hot-key texts of menu
// items.

#include "core/types.h"

class qelTkFont;
class qelTkLabel;
class qelTkMenuView;
struct qelTkMenuItem;
class qelTkObject;
class qelTkStyleSheet;
class qelTkWidget;
class qelTkWindow;
struct qelTkSurface;

struct qelUIRect {
    int32 x;
    int32 y;
    int32 w;
    int32 h;
};

constexpr const char* UI_MENU_FONT_NAME = "ZeroThrees";
constexpr const char* UI_MENU_FONT_FILE = "ui/zerothre.ttf";
constexpr uint32 UI_WIDGET_STACK_GROWTH = 128;

// The menu font at the size (a negative size takes the toolkit's
// "font.size"), one more count each time; null without the GUI or the file.
qelTkFont* UI_LoadMenuFont(int32 size);
int32 UI_ScaledFontSize(float x);
qelUIRect UI_CenteredRect(int32 width, int32 height);
qelUIRect UI_CenteredRectScaled(float fx, float fy);
// The window laid out over the whole screen, then as wide as the fraction
// of the screen (or the minimum, when larger) and as high as its content.
void UI_FitMenuWindow(qelTkWindow* window, float widthFraction, int32 minimumWidth);
void UI_CenterWindow(qelTkWindow* window, float heightRatio, const char* text);
void UI_ClampWindowPosition(qelTkWindow* window);
qelTkLabel* UI_NewShadedLabel(const char* text, qelTkObject* parent, qelTkFont* font, uint32 shade, uint32 flags);
void UI_SetSurfaceShade(qelTkWidget* widget, uint32 shade);
void UI_SetSurfaceShadowed(qelTkWidget* widget);
// Null sheet: the toolkit's default; null path: the built-in sheet.
void UI_LoadStyleSheet(qelTkStyleSheet* sheet, const char* path);
qelTkSurface* UI_LoadSurfaceBMP(const char* path);

// Menu hot keys: every item below the menu (at any depth) that has a key or
// modifiers and no draw hook yet gets the hook that draws its hot-key text
// right-aligned in its row, rendered once per view and kept as the view's
// surface index + 1 in the variable "qelMenuItemHK_<item>".
void UI_BindMenuHotkeys(qelTkMenuItem* menu);
void UI_BindMenuItemHotkey(qelTkMenuView* view, qelTkMenuItem* item, int32 index);
// "Ctrl+", "Shift+", "Alt+" for the modifiers the item asks for, then the
// toolkit's name of its key ("Ctrl+Shift+a", "f4").
void UI_HotkeyText(const qelTkMenuItem* item, char* text, int32 size);
