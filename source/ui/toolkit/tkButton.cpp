/*
 * Implements a push button driven by mouse and keyboard events. Both kinds of input lead to Press
 * and Release, which write the "state" variable and post "button-pushed" with 1 or 0, and Draw
 * reads the variable back through GetState. m_bPressed marks a press in progress and is kept apart
 * from the state, which can also change from outside. One timer repeats the event while the button
 * is held, another polls the state while it is shown.
 */
#include "ui/toolkit/tkButton.h"

#include <cstdio>

#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkObject.h"
#include "ui/toolkit/tkSurface.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkTimer.h"
#include "ui/toolkit/tkVariable.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkButtonClass = {"AG_Widget:AG_Button", sizeof(qelTkButton), nullptr, nullptr, qelTkButton::Draw,
                              qelTkButton::Request, nullptr, {}, {}, nullptr};

namespace {

// A missing config object and a value of zero or below both give the fallback, so such a setting
// never reaches the timers.
int32 ConfigValue(const char* name, int32 fallback) {
    qelTkObject* config = qelTkConfig();
    const int32 value = config ? config->Vars().GetInt(name) : 0;
    return value > 0 ? value : fallback;
}

void StateChanged(qelTkObject& object, const char* name, void* argument) {
    auto* button = static_cast<qelTkButton*>(&object);
    (void)name;
    (void)argument;
    // A button that is in no window yet has nothing to mark.
    if (qelTkWindow* window = button->GetWindow()) window->MarkDirty();
}

}  // namespace

qelTkButton* qelTkButton::New(qelTkObject* parent, uint32 flags, const char* text) {
    qelTkButton* button = QEL_TK_NEW(qelTkButton)();
    if (!button) return nullptr;
    button->InitClass(g_tkButtonClass);
    button->m_buttonFlags = flags;
    button->SetText(text);
    button->AddFlags(QEL_TK_WIDGET_FOCUSABLE | QEL_TK_WIDGET_UNFOCUSED_MOTION);
    if (flags & QEL_TK_BUTTON_HFILL) button->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_BUTTON_VFILL) button->AddFlags(QEL_TK_WIDGET_VFILL);
    // A stored 0 means up, except on an inverted button, which reads it as down from the start.
    button->Vars().SetInt("state", 0);
    button->Events().Add("mouse-button-down", OnButtonDown);
    button->Events().Add("mouse-button-up", OnButtonUp);
    button->Events().Add("mouse-motion", OnMotion);
    button->Events().Add("key-down", OnKeyDown);
    button->Events().Add("key-up", OnKeyUp);
    button->Events().Add("widget-shown", OnShown);
    button->Events().Add("widget-hidden", OnHidden);
    // Attached last, so that the variable and the handlers are in place for any event that
    // attaching brings.
    if (parent) parent->Attach(button);
    return button;
}

void qelTkButton::SetText(const char* text) {
    snprintf(m_text, sizeof(m_text), "%s", text ? text : "");
    // The rendered label still shows the old text. Dropping it and storing -1 makes Draw render
    // the new text when it next needs it.
    if (m_labelSurface >= 0) Surfaces().Unmap(m_labelSurface);
    m_labelSurface = -1;
}

void qelTkButton::SetSurface(qelTkSurface* surface) {
    // The first surface gets an index and later ones take over that same index, so m_surface does
    // not change once set.
    if (m_surface < 0) {
        m_surface = Surfaces().Map(surface);
    } else {
        Surfaces().Replace(m_surface, surface);
    }
}

void qelTkButton::SetPadding(int32 left, int32 right, int32 top, int32 bottom) {
    // A negative value keeps that side as it is, so one side can be changed alone by passing -1
    // for the others.
    if (left >= 0) m_padLeft = left;
    if (right >= 0) m_padRight = right;
    if (top >= 0) m_padTop = top;
    if (bottom >= 0) m_padBottom = bottom;
}

bool qelTkButton::GetState() const {
    const bool state = Vars().GetInt("state") != 0;
    // SetState inverts in the same way, so the two agree: on an inverted button SetState(true)
    // stores 0, and GetState then returns true.
    return (m_buttonFlags & QEL_TK_BUTTON_INVERT_STATE) ? !state : state;
}

void qelTkButton::SetState(bool down) {
    const bool stored = (m_buttonFlags & QEL_TK_BUTTON_INVERT_STATE) ? !down : down;
    Vars().SetInt("state", stored ? 1 : 0);
}

void qelTkButton::Press() {
    // A sticky button toggles on the press alone. m_bPressed stays false, so the Release that
    // follows returns at once and the new state remains.
    if (m_buttonFlags & QEL_TK_BUTTON_STICKY) {
        const bool state = !GetState();
        SetState(state);
        Events().Post(this, "button-pushed", "%i", state ? 1 : 0);
        return;
    }
    m_bPressed = true;
    SetState(true);
    Events().Post(this, "button-pushed", "%i", 1);
    if (m_buttonFlags & QEL_TK_BUTTON_REPEAT) {
        // Press can come again before a Release, for instance on a second key-down. Without this
        // the old timer would run on with no pointer left to remove it.
        StopRepeat();
        // This delay applies to the first repeat only; Repeat returns the period for the ones
        // after it.
        m_pRepeat = Timers().Add(static_cast<uint32>(ConfigValue(QEL_TK_CONFIG_KEY_DELAY, QEL_TK_DEFAULT_KEY_DELAY)),
                                 Repeat);
    }
}

void qelTkButton::Release(bool report) {
    // Lets a release come twice: once dragging off the button has ended the press, the mouse-up
    // that follows finds m_bPressed false and posts nothing.
    if (!m_bPressed) return;
    m_bPressed = false;
    StopRepeat();
    SetState(false);
    // Without the report the state goes back up but no 0 is posted, so a listener can see a 1 that
    // no 0 follows.
    if (report) Events().Post(this, "button-pushed", "%i", 0);
}

void qelTkButton::StopRepeat() {
    if (m_pRepeat) Timers().Remove(m_pRepeat);
    m_pRepeat = nullptr;
}

uint32 qelTkButton::Repeat(qelTkTimer& timer, const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    // A tick that arrives after the release must not post another 1.
    if (!button->m_bPressed) return 0;
    button->Events().Post(button, "button-pushed", "%i", 1);
    return static_cast<uint32>(ConfigValue(QEL_TK_CONFIG_KEY_REPEAT, QEL_TK_DEFAULT_KEY_REPEAT));
}

void qelTkButton::OnButtonDown(const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    if (!button->IsEnabled() || event.Int(1) != 1) return;
    const int32 x = event.Int(2);
    const int32 y = event.Int(3);
    // The position is relative to the button, and its right and bottom limits lie outside: at a
    // width of 80, x 79 hits and x 80 misses. Only a hit takes the focus and presses.
    if (x < 0 || y < 0 || x >= button->Width() || y >= button->Height()) return;
    button->Focus();
    button->Press();
}

void qelTkButton::OnButtonUp(const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    if (!button->IsEnabled() || event.Int(1) != 1) return;
    const int32 x = event.Int(2);
    const int32 y = event.Int(3);
    // The press ends wherever the pointer is, but 0 is posted only if it is still over the button.
    button->Release(x >= 0 && y >= 0 && x < button->Width() && y < button->Height());
}

void qelTkButton::OnMotion(const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    if (!button->m_bPressed) return;
    const int32 x = event.Int(1);
    const int32 y = event.Int(2);
    // Leaving the button cancels the press without a report. Moving back in does not restore it,
    // since this handler never calls Press.
    if (x < 0 || y < 0 || x >= button->Width() || y >= button->Height()) button->Release(false);
}

void qelTkButton::OnKeyDown(const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    const int32 symbol = event.Int(1);
    if (!button->IsEnabled() || (symbol != QEL_TK_KEY_RETURN && symbol != QEL_TK_KEY_SPACE)) return;
    // Remembers that the press began with a key here, so that OnKeyUp ignores a key that went down
    // while another widget had the focus.
    button->m_buttonFlags |= QEL_TK_BUTTON_KEYDOWN;
    button->Press();
}

void qelTkButton::OnKeyUp(const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    const int32 symbol = event.Int(1);
    if (!(button->m_buttonFlags & QEL_TK_BUTTON_KEYDOWN) || (symbol != QEL_TK_KEY_RETURN && symbol != QEL_TK_KEY_SPACE)) {
        return;
    }
    button->m_buttonFlags &= ~QEL_TK_BUTTON_KEYDOWN;
    button->Release(true);
}

// A bound state may change behind the button's back: while it is shown, a
// button that is not exclusive looks at it every 100 ms and redraws.
void qelTkButton::OnShown(const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    // The m_pPoll test keeps a repeated "widget-shown" from starting a second poll.
    if ((button->m_buttonFlags & QEL_TK_BUTTON_EXCLUSIVE) || button->m_pPoll) return;
    button->m_pPoll = button->Vars().Poll("state", POLL_MS, [](qelTkObject& object, const char* name, void* arg) {
        static_cast<qelTkButton*>(&object)->m_pollRedraws++;
        StateChanged(object, name, arg);
    }, nullptr);
}

void qelTkButton::OnHidden(const qelTkEvent& event) {
    auto* button = static_cast<qelTkButton*>(event.GetSelf());
    if (button->m_pPoll) button->Timers().Remove(button->m_pPoll);
    // Cleared so that the next "widget-shown" starts a new poll and a repeated "widget-hidden"
    // does not remove the same timer twice.
    button->m_pPoll = nullptr;
}

void qelTkButton::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* button = static_cast<qelTkButton*>(object);
    int32 w = 0;
    int32 h = 0;
    // A mapped surface alone sets the size. The text is not measured then, just as Draw does not
    // show it.
    if (const qelTkSurface* surface = button->Surfaces().SurfaceAt(button->m_surface)) {
        w = surface->w;
        h = surface->h;
    } else {
        // The push and pop keep the font chosen here from leaking into text that is measured or
        // drawn later.
        qelTkPushTextState();
        qelTkTextFont(button->GetFont());
        // An empty button measures a space, so it keeps the height of a line of text.
        const qelTkTextSize size = qelTkMeasureText(button->m_text[0] ? button->m_text : " ");
        qelTkPopTextState();
        w = size.w;
        h = size.h;
    }
    *request = {button->m_padLeft + w + button->m_padRight, button->m_padTop + h + button->m_padBottom};
}

void qelTkButton::Draw(qelTkObject* object) {
    auto* button = static_cast<qelTkButton*>(object);
    qelTkDriver* driver = button->GetDriver();
    if (!driver) return;
    const qelTkRect r = button->DisplayRect();
    // While the button is down the selected colours win over whatever CurrentState says. GetState
    // has already applied the inversion.
    const qelTkWidgetState state = button->GetState() ? qelTkWidgetState::SELECTED : button->CurrentState();
    driver->FillRect(r, button->GetColor(state, qelTkStyleColor::BACKGROUND));
    const qelTkColor border = button->GetColor(state, qelTkStyleColor::BORDER);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y, border);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h - 1, border);
    driver->DrawLineV(r.x, r.y, r.y + r.h - 1, border);
    driver->DrawLineV(r.x + r.w - 1, r.y, r.y + r.h - 1, border);
    int32 index = button->m_surface;
    // The text is used only when no surface is mapped. Its label is rendered on the first draw
    // that needs it and reused until SetText drops it.
    if (!button->Surfaces().SurfaceAt(index) && button->m_text[0]) {
        if (button->m_labelSurface < 0) {
            qelTkPushTextState();
            qelTkTextFont(button->GetFont());
            qelTkTextColor(button->GetColor(state, qelTkStyleColor::TEXT));
            button->m_labelSurface = button->Surfaces().Map(qelTkRenderText(button->m_text));
            qelTkPopTextState();
        }
        index = button->m_labelSurface;
    }
    const qelTkSurface* surface = button->Surfaces().SurfaceAt(index);
    // With neither a surface nor a text, the background and border are all there is to draw.
    if (!surface) return;
    // Centred both ways: a surface 30 wide in a button 80 wide starts 25 pixels in. One 90 wide
    // starts 5 pixels left of the button.
    driver->BlitSurfaceFrom(button, button, index, nullptr, r.x + (r.w - surface->w) / 2, r.y + (r.h - surface->h) / 2);
}
