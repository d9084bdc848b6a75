/*
 * Helpers for the engine's menus: they load fonts, style sheets and pictures from the package
 * file, size and place windows against the current screen, mark labels for shading and draw hot
 * keys beside menu items. The loaders share one pattern: read the file into an engine block, hand
 * it to the toolkit and free it whatever the outcome. Hot keys work in two steps, as binding only
 * sets a hook on the item and the text is rendered when the hook first draws.
 */
#include "ui/uiUtils.h"

#include <algorithm>
#include <cstdio>

#include "core/assert.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/stack.h"
#include "system/system.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"

namespace {

void ScreenSize(int32& width, int32& height) {
    width = 0;
    height = 0;
    g_pSystem->GetWindowSize(width, height);
}

// The whole package file in an engine block the caller frees; null when it
// is missing or larger than the limit.
uint8* ReadPackageFile(const char* path, size_t limit, size_t* size) {
    void* data = nullptr;
    const int32 length = g_pPakFile ? g_pPakFile->OpenFile(path, &data, g_tagUI) : -1;
    // An empty file counts as missing. The block is freed here on refusal, so a caller owns
    // something only when the result is not null, and only then is the size written.
    if (length <= 0 || !data || static_cast<size_t>(length) > limit) {
        if (data) QEL_FREE(data);
        return nullptr;
    }
    *size = static_cast<size_t>(length);
    return static_cast<uint8*>(data);
}

// The draw hook of a menu item with a hot key (see UI_BindMenuHotkeys).
int32 DrawHotkeyText(qelTkMenuView* view, qelTkMenuItem* item, int32 index) {
    if (!item || !view) return item ? item->state : 0;
    // The item's address is part of the name, so each item has its own entry among the view's
    // variables.
    const qelTkVarName name("qelMenuItemHK_%p", static_cast<void*>(item));
    int32 stored = view->Vars().GetInt(name);
    // The rendered text is kept as its surface index plus one, which leaves 0 to mean not rendered
    // yet; index 0 is stored as 1. Later draws reuse the surface.
    if (stored == 0) {
        char text[64];
        UI_HotkeyText(item, text, sizeof(text));
        qelTkPushTextState();
        qelTkTextFont(view->GetFont());
        qelTkTextColor(view->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::TEXT));
        const int32 mapped = view->Surfaces().Map(qelTkRenderText(text));
        // Restored before the failure check, so that the text state stays balanced on either path.
        qelTkPopTextState();
        if (mapped < 0) return item->state;
        stored = mapped + 1;
        view->Vars().SetInt(name, stored);
    }
    const qelTkSurface* surface = view->Surfaces().SurfaceAt(stored - 1);
    qelTkDriver* driver = view->GetDriver();
    if (!surface || !driver) return item->state;
    const qelTkRect r = view->DisplayRect();
    const int32 rowHeight = view->RowHeight();
    const int32 x = view->Width() - surface->w - qelTkMenuView::RIGHT_PADDING;
    // Centres the text in its row. With rows of 20, a font of 12 and index 2 this is 10 + 40 - 6 +
    // 1 = 45, plus the top padding.
    const int32 y = rowHeight / 2 + index * rowHeight + qelTkMenuView::TOP_PADDING - view->FontHeight() / 2 + 1;
    driver->BlitSurfaceFrom(view, view, stored - 1, nullptr, r.x + x, r.y + y);
    return item->state;
}

// Boxes are left out, so the menu's height comes from the widgets inside them.
bool CountsForHeight(qelTkWidget& widget) {
    return !widget.OfClass("AG_Widget:AG_Box:*") && !widget.OfClass("AG_Widget:AG_QelMenuBox:*");
}

}  // namespace

qelTkFont* UI_LoadMenuFont(int32 size) {
    if (!UI_IsActive()) return nullptr;
    // A negative size asks for the configured one.
    if (size < 0 && qelTkConfig()) size = qelTkConfig()->Vars().GetInt(QEL_TK_CONFIG_FONT_SIZE);
    if (qelTkFont* cached = qelTkFont::FetchCached(UI_MENU_FONT_NAME, size)) return cached;
    size_t bytes = 0;
    uint8* data = ReadPackageFile(UI_MENU_FONT_FILE, static_cast<size_t>(qelTkFont::MAX_FILE_BYTES), &bytes);
    if (!data) return nullptr;
    qelTkFont* font = qelTkFont::NewFromMemory(UI_MENU_FONT_NAME, data, bytes, size);
    QEL_FREE(data);
    // A font that failed to load is not cached, so the next call tries again.
    if (font) qelTkFont::AddToCache(font);
    return font;
}

int32 UI_ScaledFontSize(float x) {
    int32 width = 0;
    int32 height = 0;
    ScreenSize(width, height);
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    // Width over aspect is the height, so the size follows the screen's height alone: x 0.2 gives
    // 14 on both 1920x1080 and 2560x1080. The fraction is cut off.
    return static_cast<int32>(static_cast<float>(width) * 0.00048828125f * (x * 100.0f) / aspect * 1.3333334f);
}

qelUIRect UI_CenteredRect(int32 width, int32 height) {
    int32 screenW = 0;
    int32 screenH = 0;
    ScreenSize(screenW, screenH);
    // A rectangle larger than the screen starts at a negative position: 800 wide on a screen of
    // 640 gives x -80.
    return {(screenW - width) / 2, (screenH - height) / 2, width, height};
}

qelUIRect UI_CenteredRectScaled(float fx, float fy) {
    int32 screenW = 0;
    int32 screenH = 0;
    ScreenSize(screenW, screenH);
    return UI_CenteredRect(static_cast<int32>(static_cast<float>(screenW) * fx),
                           static_cast<int32>(static_cast<float>(screenH) * fy));
}

void UI_FitMenuWindow(qelTkWindow* window, float widthFraction, int32 minimumWidth) {
    int32 screenW = 0;
    int32 screenH = 0;
    ScreenSize(screenW, screenH);
    // The layout runs once at full screen size and from the origin, so a widget's lower edge is
    // also the window height it needs.
    window->SetGeometry(0, 0, screenW, screenH);
    window->Update();
    // Static to reuse its storage between calls. It is cleared before and after use, so no widget
    // pointer outlives the call.
    static qelStack<qelTkWidget*> s_pending{UI_WIDGET_STACK_GROWTH};
    s_pending.Clear();
    int32 bottom = 0;
    if (qelTkWidget* first = window->FirstChildWidget()) s_pending.Push(first);
    // Breadth first over the first child and everything below it.
    for (uint32 next = 0; next < s_pending.Count(); next++) {
        // The pointer is copied out because the pushes below may grow the stack while it is being
        // walked.
        qelTkWidget* widget = s_pending[next];
        if (CountsForHeight(*widget)) bottom = std::max(bottom, widget->Y2());
        for (qelTkWidget* child = widget->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
            s_pending.Push(child);
        }
    }
    s_pending.Clear();
    const int32 fraction = static_cast<int32>(static_cast<float>(screenW) * widthFraction);
    // The minimum applies only when positive: on a screen of 1920 a fraction of 0.5 gives 960, and
    // a minimum of 1000 raises it to 1000.
    const int32 width = minimumWidth > 0 && minimumWidth > fraction ? minimumWidth : fraction;
    const qelUIRect r = UI_CenteredRect(width, bottom + 8);
    window->SetGeometry(r.x, r.y, r.w, r.h);
}

void UI_CenterWindow(qelTkWindow* window, float heightRatio, const char* text) {
    int32 screenW = 0;
    int32 screenH = 0;
    ScreenSize(screenW, screenH);
    int32 width = screenW * 60 / 100;
    // The height follows the widened width. At 1920 the width is 1152; a text of 1200 makes it
    // 1208, and a ratio of 0.5 then gives a height of 604.
    if (text) width = std::max(width, qelTkMeasureText(text).w + 8);
    const qelUIRect r = UI_CenteredRect(width, static_cast<int32>(static_cast<float>(width) * heightRatio));
    window->SetGeometry(r.x, r.y, r.w, r.h);
}

void UI_ClampWindowPosition(qelTkWindow* window) {
    const qelTkDriverSw* driver = qelTkGetDriver();
    if (!driver) return;
    const qelTkRect r = window->DisplayRect();
    int32 x = std::min(r.x, driver->GetWidth() - driver->GetMinX() - r.w);
    // The lower bound comes last, so a window too wide for the screen keeps its left edge visible.
    // With width 1280 and minimum 0, a window of 300 at 1200 moves to 980, and one of 1400 lands
    // at 0 instead of -120. Y works the same way.
    x = std::max(x, driver->GetMinX());
    int32 y = std::min(r.y, driver->GetHeight() - driver->GetMinY() - r.h);
    y = std::max(y, driver->GetMinY());
    window->SetGeometry(x, y, r.w, r.h);
    window->RequestUpdate();
}

qelTkLabel* UI_NewShadedLabel(const char* text, qelTkObject* parent, qelTkFont* font, uint32 shade, uint32 flags) {
    qelTkLabel* lbl = qelTkLabel::New(parent, flags, text);
    qelAssert(lbl);
    if (!lbl) return nullptr;
    if (font) lbl->SetFont(font);
    UI_SetSurfaceShade(lbl, shade);
    UI_SetSurfaceShadowed(lbl);
    return lbl;
}

void UI_SetSurfaceShade(qelTkWidget* widget, uint32 shade) { widget->Vars().SetUint("qelRHISurfaceShade", shade); }

void UI_SetSurfaceShadowed(qelTkWidget* widget) { widget->Vars().SetInt("qelRHISurfaceShadowed", 1); }

void UI_LoadStyleSheet(qelTkStyleSheet* sheet, const char* path) {
    qelTkStyleSheet& target = sheet ? *sheet : qelTkDefaultStyleSheet();
    if (!path) {
        // The default sheet is not loaded again while it still holds the built-in style.
        if (&target == &qelTkDefaultStyleSheet() && target.IsBuiltIn()) return;
        if (!target.LoadBuiltIn()) g_pSystem->Warning("Failed to load stylesheet agStyleDefault\n");
        qelTkDefaultStyleSheet().SetBuiltIn(true);
        return;
    }
    size_t size = 0;
    uint8* text = ReadPackageFile(path, qelTkStyleSheet::MAX_BYTES, &size);
    if (!text) {
        g_pSystem->Warning("Could not open stylesheet '%s'\n", path);
        return;
    }
    const bool parsed = target.Parse(path, reinterpret_cast<const char*>(text), size);
    QEL_FREE(text);
    if (!parsed) {
        g_pSystem->Warning("Failed to parse stylesheet '%s'\n", path);
        return;
    }
    if (&target == &qelTkDefaultStyleSheet()) {
        // Clearing the mark lets a later call without a path load the built-in style again. Only
        // the default sheet is applied to the driver's widgets; another sheet is just filled.
        target.SetBuiltIn(false);
        if (qelTkDriverSw* driver = qelTkGetDriver()) target.ApplyTree(*driver);
    }
}

qelTkSurface* UI_LoadSurfaceBMP(const char* path) {
    size_t size = 0;
    uint8* data = ReadPackageFile(path, 64 * 1024 * 1024, &size);
    if (!data) return nullptr;
    qelTkSurface* surface = qelTkSurface::FromBMP(path, data, size);
    QEL_FREE(data);
    return surface;
}

void UI_BindMenuItemHotkey(qelTkMenuView* view, qelTkMenuItem* item, int32 index) {
    (void)view;
    // An existing hook is kept, so binding an item twice changes nothing and the first index
    // stays.
    if (!item || !item->HasHotkey() || item->drawHook) return;
    item->drawHook = DrawHotkeyText;
    item->drawHookIndex = index;
}

void UI_BindMenuHotkeys(qelTkMenuItem* menu) {
    for (int32 i = 0; menu && i < menu->Count(); i++) {
        // The index counts items without a hot key too, because the draw hook uses it as the row
        // number. It starts at 0 again in each submenu.
        UI_BindMenuItemHotkey(nullptr, menu->At(i), i);
        UI_BindMenuHotkeys(menu->At(i));
    }
}

void UI_HotkeyText(const qelTkMenuItem* item, char* text, int32 size) {
    if (size <= 0) return;
    // Set first, so a null item yields an empty string.
    text[0] = '\0';
    if (!item) return;
    // The modifiers appear in a fixed order, as in Ctrl+Shift+ before the key's name. A text too
    // long for the buffer is cut off but still terminated.
    snprintf(text, static_cast<size_t>(size), "%s%s%s%s", (item->modifiers & QEL_TK_MOD_CTRL) ? "Ctrl+" : "",
             (item->modifiers & QEL_TK_MOD_SHIFT) ? "Shift+" : "", (item->modifiers & QEL_TK_MOD_ALT) ? "Alt+" : "",
             qelTkKeyName(item->key));
}
