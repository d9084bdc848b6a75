#pragma once
// The driver interface: the operations through which the toolkit draws,
// keeps textures, clips, blends, shows cursors and hands over events, in the
// order the drivers list them, and the single-window driver base that owns
// the windows, the modal stack, the display size and the input devices.
//
// An operation a driver does not have keeps the default below: nothing done
// and, where a result is asked for, -1 (or 0 for queries that have no
// failure).

#include "core/types.h"
#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkWidget.h"

class qelTkWindow;
struct qelTkSurface;
struct qelTkGlyph;
struct qelTkCursor;

enum class qelTkBlendFn : uint8 {
    ZERO,
    ONE,
    SRC_ALPHA,
    DST_ALPHA,
    ONE_MINUS_DST_ALPHA,
    ONE_MINUS_SRC_ALPHA,
    OVERLAY,
};

// Driver event types; 0 is "nothing".
enum class qelTkEventType : int32 {
    NONE = 0,
    MOUSE_MOTION = 1,
    MOUSE_BUTTON_DOWN = 2,
    MOUSE_BUTTON_UP = 3,
    KEY_DOWN = 8,
    KEY_UP = 9,
    EXPOSE = 10,
    CLOSE = 12,
};

struct qelTkDriverEvent {
    qelTkEventType type;
    qelTkWindow* window;  // always null for the single-window driver
    int32 x;
    int32 y;
    int32 button;
    int32 symbol;
    int32 character;
};

class qelTkDriver : public qelTkObject {
public:
    // 0-9: opening, the display and events.
    virtual int32 Open(const char* target);
    virtual void Close() {}
    virtual int32 GetDisplaySize(uint32* w, uint32* h);
    virtual void BeginEventProcessing() {}
    virtual int32 PendingEvents() { return 0; }
    virtual int32 GetNextEvent(qelTkDriverEvent* event);
    virtual int32 ProcessEvent(const qelTkDriverEvent& event) = 0;
    virtual void GenericEventLoop() {}
    virtual void EndEventProcessing() {}
    virtual void Terminate() {}
    // 10-18: rendering and textures.
    virtual void BeginRendering() {}
    virtual void RenderWindow(qelTkWindow* window);
    virtual void EndRendering() {}
    virtual void FillRect(const qelTkRect& rect, qelTkColor color) {}
    virtual void UpdateRegion(const qelTkRect& rect) {}
    virtual void UploadTexture(uint32* handle, qelTkSurface* surface, qelTkTexCoord* coords) {}
    virtual int32 UpdateTexture(uint32 handle, qelTkSurface* surface, qelTkTexCoord* coords) { return -1; }
    virtual void DeleteTexture(uint32 handle) {}
    virtual int32 SetRefreshRate(int32 fps) { return 0; }
    // 19-22: clipping and blending.
    virtual void PushClipRect(const qelTkRect& rect) {}
    virtual void PopClipRect() {}
    virtual void PushBlendingMode(qelTkBlendFn source, qelTkBlendFn destination) {}
    virtual void PopBlendingMode() {}
    // 23-28: cursors.
    virtual qelTkCursor* CreateCursor(uint32 w, uint32 h, const uint8* data, const uint8* mask, int32 hotX,
                                      int32 hotY) {
        return nullptr;
    }
    virtual void FreeCursor(qelTkCursor* cursor) {}
    virtual int32 SetCursor(qelTkCursor* cursor) { return -1; }
    virtual void UnsetCursor() {}
    virtual int32 GetCursorVisibility() { return 0; }
    virtual void SetCursorVisibility(int32 visible) {}
    // 29-36: surfaces.
    virtual void BlitSurface(qelTkWidget* widget, qelTkSurface* surface, int32 x, int32 y) {}
    virtual void BlitSurfaceFrom(qelTkWidget* widget, qelTkWidget* source, int32 index, const qelTkRect* rect,
                                 int32 x, int32 y) {}
    virtual void BlitSurfaceGL(qelTkWidget* widget, qelTkSurface* surface, float w, float h) {}
    virtual void BlitSurfaceFromGL(qelTkWidget* widget, int32 index, float w, float h) {}
    virtual void BlitSurfaceFlippedGL(qelTkWidget* widget, int32 index, float w, float h) {}
    virtual void BackupSurfaces(qelTkWidget* widget) {}
    virtual void RestoreSurfaces(qelTkWidget* widget) {}
    virtual int32 RenderToSurface(qelTkWidget* widget, qelTkSurface** surface) { return -1; }
    // 37-40: pixels.
    virtual void PutPixel(int32 x, int32 y, qelTkColor color) {}
    virtual void PutPixel32(int32 x, int32 y, uint32 packed) {}
    virtual void PutPixelRGB(int32 x, int32 y, uint8 r, uint8 g, uint8 b) {}
    virtual void BlendPixel(int32 x, int32 y, qelTkColor color, qelTkBlendFn source, qelTkBlendFn destination) {}
    // 41-55: primitives.
    virtual void DrawLine(int32 x1, int32 y1, int32 x2, int32 y2, qelTkColor color) {}
    virtual void DrawLineH(int32 x1, int32 x2, int32 y, qelTkColor color) {}
    virtual void DrawLineV(int32 x, int32 y1, int32 y2, qelTkColor color) {}
    virtual void DrawLineBlended(int32 x1, int32 y1, int32 x2, int32 y2, qelTkColor color, qelTkBlendFn source,
                                 qelTkBlendFn destination) {}
    virtual void DrawArrowUp(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {}
    virtual void DrawArrowDown(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {}
    virtual void DrawArrowLeft(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {}
    virtual void DrawArrowRight(int32 x, int32 y, int32 h, const qelTkColor colors[2]) {}
    virtual void DrawBoxRounded(const qelTkRect& rect, int32 z, int32 radius, const qelTkColor colors[3]) {}
    virtual void DrawBoxRoundedTop(const qelTkRect& rect, int32 z, int32 radius, const qelTkColor colors[3]) {}
    virtual void DrawCircle(int32 x, int32 y, int32 radius, qelTkColor color) {}
    virtual void DrawCircle2(int32 x, int32 y, int32 radius, qelTkColor color) {}
    virtual void DrawRectFilled(const qelTkRect& rect, qelTkColor color) { FillRect(rect, color); }
    virtual void DrawRectBlended(const qelTkRect& rect, qelTkColor color, qelTkBlendFn source,
                                 qelTkBlendFn destination) {}
    virtual void DrawRectDithered(const qelTkRect& rect, qelTkColor color) { FillRect(rect, color); }
    // 56-58: text and display lists.
    virtual void UpdateGlyph(qelTkGlyph* glyph) {}
    virtual void DrawGlyph(const qelTkGlyph* glyph, int32 x, int32 y) {}
    virtual void DeleteList(uint32 list) {}

protected:
    qelTkDriver() = default;
};

// Option flags of the single-window driver.
constexpr uint32 QEL_TK_DRIVER_BACKGROUND_MENU = 0x2;  // buttons 2 and 3 on no window

// The single-window driver base: its windows are its child objects, in
// stacking order (the last is on top).
class qelTkDriverSw : public qelTkDriver {
public:
    static constexpr int32 MAX_MODAL = 32;

    // Runs the walk over the windows (see tkDriver.cpp); 1 when the event is
    // taken.
    int32 ProcessEvent(const qelTkDriverEvent& event) override;

    qelTkKeyboard& Keyboard() { return m_keyboard; }
    qelTkMouse& Mouse() { return m_mouse; }

    int32 GetWidth() const { return m_width; }
    int32 GetHeight() const { return m_height; }
    void SetDisplaySize(int32 w, int32 h);
    int32 GetMinX() const { return m_minX; }
    int32 GetMinY() const { return m_minY; }
    void SetMinPosition(int32 x, int32 y);
    uint32 GetOptions() const { return m_options; }
    void SetOptions(uint32 options) { m_options = options; }

    // The modal stack: a window shown with the modal flag is pushed, hidden
    // or detached ones leave it.
    int32 ModalCount() const { return m_modalCount; }
    qelTkWindow* ModalAt(int32 index) const { return m_modal[index]; }
    qelTkWindow* ModalTop() const { return m_modalCount ? m_modal[m_modalCount - 1] : nullptr; }
    bool PushModal(qelTkWindow* window);
    void RemoveModal(qelTkWindow* window);

    // Pop-up windows (menus, a combo's list): a press outside every one of
    // them posts "window-popup-close" to each and is taken, whatever lies
    // under it.
    static constexpr int32 MAX_POPUPS = 16;
    bool AddPopup(qelTkWindow* window);
    void RemovePopup(qelTkWindow* window);
    int32 PopupCount() const { return m_popupCount; }

    qelTkWindow* FirstWindow() const;
    qelTkWindow* LastWindow() const;
    int32 WindowCount() const;

    // The window a key down was given to, whose key up it waits for.
    qelTkWindow* GetKeyDownWindow() const { return m_pKeyDownWindow; }
    // The window that took the last event processed, null when none did.
    qelTkWindow* GetLastTaker() const { return m_pLastTaker; }
    // Forgets a window that goes away.
    void ForgetWindow(qelTkWindow* window);

protected:
    qelTkDriverSw() = default;

private:
    void PassKeyboardFromClosingWindow();
    const qelTkWindow* GrabbingModal() const;
    bool WindowTakesPart(qelTkWindow& window, const qelTkDriverEvent& event) const;
    int32 VisitWindow(qelTkWindow& window, const qelTkDriverEvent& event);
    int32 WalkWindows(const qelTkDriverEvent& event);
    int32 TryTake(qelTkWindow& window, const qelTkDriverEvent& event);
    int32 ButtonDown(qelTkWindow& window, const qelTkDriverEvent& event);
    int32 ButtonUp(qelTkWindow& window, const qelTkDriverEvent& event);
    void Motion(qelTkWindow& window, const qelTkDriverEvent& event);
    void KeyUp(qelTkWindow& window, const qelTkDriverEvent& event);
    bool StartResize(qelTkWindow& window, int32 x, int32 y);
    bool ClosePopupsOutside(int32 x, int32 y);
    void FollowPointer(int32 x, int32 y);

    enum class Drag : uint8 { NONE, RESIZE_LEFT, RESIZE_RIGHT, RESIZE_BOTTOM };

    qelTkKeyboard m_keyboard;
    qelTkMouse m_mouse;
    int32 m_width = 0;
    int32 m_height = 0;
    int32 m_minX = 0;
    int32 m_minY = 0;
    uint32 m_options = 0;
    qelTkWindow* m_modal[MAX_MODAL] = {};
    int32 m_modalCount = 0;
    qelTkWindow* m_popups[MAX_POPUPS] = {};
    int32 m_popupCount = 0;
    qelTkWindow* m_pKeyDownWindow = nullptr;
    qelTkWindow* m_pDragWindow = nullptr;
    qelTkWindow* m_pLastTaker = nullptr;
    Drag m_drag = Drag::NONE;
    int32 m_dragX = 0;  // the pointer's offset from the window at the press
    int32 m_dragY = 0;
};

// "AG_Driver" and "AG_Driver:AG_DriverSw".
extern qelTkClass g_tkDriverClass;
extern qelTkClass g_tkDriverSwClass;
