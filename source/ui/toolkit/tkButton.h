#pragma once
// The push button: a text (or a picture) that the left mouse button, or
// Return or space while it has the focus, presses. Its "state" variable
// (its own, or bound to the caller's int, 8-, 16- or 32-bit value or flag
// bit) holds whether it is down; "button-pushed" reports each new state:
// 1 at a press, 0 at a release inside; a sticky button toggles at each
// press instead; a repeating one reports 1 again after the key-repeat delay
// and then at its interval while held.

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

class qelTkTimer;
struct qelTkSurface;

constexpr uint32 QEL_TK_BUTTON_STICKY = 0x0002;
constexpr uint32 QEL_TK_BUTTON_REPEAT = 0x0008;
constexpr uint32 QEL_TK_BUTTON_HFILL = 0x0010;
constexpr uint32 QEL_TK_BUTTON_VFILL = 0x0020;
constexpr uint32 QEL_TK_BUTTON_INVERT_STATE = 0x0400;
constexpr uint32 QEL_TK_BUTTON_KEYDOWN = 0x0800;        // held down by a key
constexpr uint32 QEL_TK_BUTTON_EXCLUSIVE = 0x1000;      // no state poll
constexpr uint32 QEL_TK_BUTTON_NOEXCLUSIVE = 0x2000;

class qelTkButton : public qelTkWidget {
public:
    static constexpr int32 MAX_TEXT = 256;
    static constexpr uint32 POLL_MS = 100;

    static qelTkButton* New(qelTkObject* parent, uint32 flags, const char* text);

    void SetText(const char* text);
    const char* GetText() const { return m_text; }
    // The button shows the picture (it takes it) in place of its text.
    void SetSurface(qelTkSurface* surface);
    void SetPadding(int32 left, int32 right, int32 top, int32 bottom);
    uint32 GetButtonFlags() const { return m_buttonFlags; }
    void SetButtonFlags(uint32 flags) { m_buttonFlags = flags; }

    // The state as the button shows it (inverted with 0x400).
    bool GetState() const;
    void SetState(bool down);
    // How often the state poll saw the state change and asked for a redraw.
    int32 PollRedraws() const { return m_pollRedraws; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

protected:
    // The mouse as every button has it; engine buttons keep these and answer
    // keys their own way.
    static void OnButtonDown(const qelTkEvent& event);
    static void OnButtonUp(const qelTkEvent& event);
    static void OnMotion(const qelTkEvent& event);
    static void OnKeyDown(const qelTkEvent& event);
    static void OnKeyUp(const qelTkEvent& event);
    static void OnShown(const qelTkEvent& event);
    static void OnHidden(const qelTkEvent& event);
    static uint32 Repeat(qelTkTimer& timer, const qelTkEvent& event);
    void Press();
    void Release(bool report);
    void StopRepeat();

    bool m_bPressed = false;  // held by the mouse
    qelTkTimer* m_pRepeat = nullptr;

private:
    char m_text[MAX_TEXT];
    int32 m_surface = -1;
    int32 m_labelSurface = -1;
    uint32 m_buttonFlags = 0;
    int32 m_padLeft = 4, m_padRight = 4, m_padTop = 3, m_padBottom = 3;
    qelTkTimer* m_pPoll = nullptr;
    int32 m_pollRedraws = 0;
};

// "AG_Widget:AG_Button".
extern qelTkClass g_tkButtonClass;
