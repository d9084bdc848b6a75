#pragma once
// Helpers shared by the menus and the level editor: the menu font, window
// placement against the screen, labels drawn with a shade and a drop shadow,
// style sheets and BMP pictures from the package.

#include "core/types.h"

class qelTkFont;
class qelTkLabel;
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
