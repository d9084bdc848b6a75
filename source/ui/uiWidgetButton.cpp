/*
 * Implements a push button that shows either an engine label or a mapped surface inside its
 * padding. QelButtonNew does the construction for each factory, which then adds a push handler or
 * binds the "state" variable to the caller's storage. Mouse events go to the inherited toolkit
 * handlers, while the key handlers here react to the bound menu action and post "button-pushed"
 * with 1 on press and 0 on release. The toolkit reaches Request, Allocate and Draw through the
 * class table, and all three depend on the label, surface index and padding that the setters
 * change.
 */
#include "ui/uiWidgetButton.h"

#include "core/actions.h"
#include "ui/ui.h"
#include "ui/uiWidgetLabel.h"

qelTkClass g_qelButtonClass = {"Agar(Widget:QelButton)", sizeof(QelButton), nullptr, nullptr, QelButton::Draw,
                               QelButton::Request, QelButton::Allocate, {}, {}, nullptr};

namespace {

// A missing config object, an unset variable, zero and negative values all end in the fallback, so
// a timer never gets a delay below 1 unless the fallback itself is.
int32 KeyRepeatConfig(const char* name, int32 fallback) {
    qelTkObject* config = qelTkConfig();
    const int32 value = config ? config->Vars().GetInt(name) : 0;
    return value > 0 ? value : fallback;
}

// The result can still be null when the toolkit has no default font, so callers test it.
const qelTkFont* FontOf(const qelTkWidget* widget) {
    return widget->GetFont() ? widget->GetFont() : qelTkDefaultFont();
}

void Redraw(qelTkWidget* widget) {
    if (qelTkWindow* window = widget->GetWindow()) window->MarkDirty();
}

}  // namespace

// A toolkit key without an engine counterpart translates to zero or less and counts as unbound, so
// the bind lookup only sees positive keys.
bool UI_ToolkitKeyBound(int32 symbol, const char* command) {
    const int32 key = UI_KeyFromToolkit(symbol);
    return key > 0 && qelActions::IsBound(key, command);
}

// Null text leaves the button without a label, ready for QelButtonSurface. The label is created
// before the button is attached, so the parent receives a button that already has its content.
QelButton* QelButtonNew(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size) {
    QelButton* button = QEL_TK_NEW(QelButton)();
    if (!button) return nullptr;
    button->InitClass(g_qelButtonClass);
    button->SetButtonFlags(flags);
    // The button starts on its own m_state, so it works without outside storage. QelButtonNewInt
    // and QelButtonNewFlag bind the same name again to the caller's variable.
    button->Vars().BindInt("state", &button->m_state);
    button->AddFlags(QEL_TK_WIDGET_FOCUSABLE | QEL_TK_WIDGET_UNFOCUSED_MOTION);
    if (flags & QEL_TK_BUTTON_HFILL) button->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_BUTTON_VFILL) button->AddFlags(QEL_TK_WIDGET_VFILL);
    button->Events().Add("mouse-button-down", qelTkButton::OnButtonDown);
    button->Events().Add("mouse-button-up", qelTkButton::OnButtonUp);
    button->Events().Add("mouse-motion", qelTkButton::OnMotion);
    button->Events().Add("key-down", QelButton::OnKeyDown);
    button->Events().Add("key-up", QelButton::OnKeyUp);
    button->Events().Add("widget-shown", qelTkButton::OnShown);
    button->Events().Add("widget-hidden", qelTkButton::OnHidden);
    if (text) QelButtonText(button, text, fontFile, size);
    if (parent) parent->Attach(button);
    return button;
}

// The format describes the variable arguments that are stored with the handler. The exclusive flag
// has to be decided before construction because QelButtonNew takes the finished flag word.
QelButton* QelButtonNewFn(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size,
                          qelTkEventFn fn, const char* format, ...) {
    if (!(flags & QEL_TK_BUTTON_NOEXCLUSIVE)) flags |= QEL_TK_BUTTON_EXCLUSIVE;
    QelButton* button = QelButtonNew(parent, flags, text, fontFile, size);
    if (!button) return nullptr;
    va_list args;
    va_start(args, format);
    button->Events().AddV("button-pushed", fn, format, args);
    va_end(args);
    return button;
}

// The button reads and writes the caller's integer through the pointer, so that integer must
// outlive the binding.
QelButton* QelButtonNewInt(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size,
                           int32* state) {
    QelButton* button = QelButtonNew(parent, flags, text, fontFile, size);
    if (button) button->Vars().BindInt("state", state);
    return button;
}

// Only the bits in the mask stand for this button, so several buttons can share one word with
// different masks. The word must outlive the binding.
QelButton* QelButtonNewFlag(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size,
                            uint32* word, uint32 mask) {
    QelButton* button = QelButtonNew(parent, flags, text, fontFile, size);
    if (button) button->Vars().BindFlag("state", word, mask);
    return button;
}

void QelButtonSetFocusable(QelButton* button, bool on) {
    if (on) {
        button->AddFlags(QEL_TK_WIDGET_FOCUSABLE);
    } else {
        button->RemoveFlags(QEL_TK_WIDGET_FOCUSABLE);
    }
}

namespace {
// Changes one flag and keeps the others: clearing 0x4 in 0x5 leaves 0x1.
void SetButtonFlag(QelButton* button, uint32 flag, bool on) {
    const uint32 flags = button->GetButtonFlags();
    button->SetButtonFlags(on ? flags | flag : flags & ~flag);
}
}  // namespace

void QelButtonSetSticky(QelButton* button, bool on) { SetButtonFlag(button, QEL_TK_BUTTON_STICKY, on); }
void QelButtonInvertState(QelButton* button, bool on) { SetButtonFlag(button, QEL_TK_BUTTON_INVERT_STATE, on); }
void QelButtonSetRepeatMode(QelButton* button, bool on) { SetButtonFlag(button, QEL_TK_BUTTON_REPEAT, on); }

// The value is kept on the button as well as passed on, because a label created later by
// QelButtonText copies it from there.
void QelButtonJustify(QelButton* button, int32 justify) {
    button->m_justify = justify;
    if (button->m_pLabel) button->m_pLabel->m_align = justify;
}

// Only a surface is moved by this value, in Draw; Allocate gives the label the whole padded area
// whatever it is.
void QelButtonValign(QelButton* button, int32 valign) { button->m_valign = valign; }

// Font file and size count only when this call creates the label; an existing label just gets the
// new text.
void QelButtonText(QelButton* button, const char* text, const char* fontFile, float size) {
    // The surface must go first because Request prefers a mapped surface to the label and would
    // keep measuring the picture. An index of -1 means no surface.
    if (button->m_surface >= 0) {
        button->Surfaces().Unmap(button->m_surface);
        button->m_surface = -1;
    }
    if (button->m_pLabel) {
        QelLabelSetText(button->m_pLabel, text);
    } else {
        button->m_pLabel = QelLabelNew(button, 0, text, fontFile, size);
        if (button->m_pLabel) button->m_pLabel->m_align = button->m_justify;
    }
    Redraw(button);
}

// The first surface gets a new index, and later ones replace it under that index, so m_surface
// stays valid.
void QelButtonSurface(QelButton* button, qelTkSurface* surface) {
    if (button->m_surface < 0) {
        button->m_surface = button->Surfaces().Map(surface);
    } else {
        button->Surfaces().Replace(button->m_surface, surface);
    }
}

// Affects the label present now; without one the call does nothing, and the colour is not
// remembered for a later label.
void QelButtonSetYellow(QelButton* button) {
    if (button->m_pLabel) button->m_pLabel->m_color = {QEL_BUTTON_YELLOW.r, QEL_BUTTON_YELLOW.g, QEL_BUTTON_YELLOW.b,
                                                       QEL_BUTTON_YELLOW.a};
}

// A negative value leaves its side alone: -1, -1, 0, 0 keeps left and right and clears top and
// bottom. Widgets other than these three kinds are left untouched.
void qelUI_SetPadding(qelTkWidget* widget, int32 left, int32 right, int32 top, int32 bottom) {
    auto set = [&](int32& l, int32& r, int32& t, int32& b) {
        if (left >= 0) l = left;
        if (right >= 0) r = right;
        if (top >= 0) t = top;
        if (bottom >= 0) b = bottom;
    };
    if (auto* button = dynamic_cast<QelButton*>(widget)) {
        set(button->m_padLeft, button->m_padRight, button->m_padTop, button->m_padBottom);
    } else if (auto* label = dynamic_cast<QelLabel*>(widget)) {
        set(label->m_padLeft, label->m_padRight, label->m_padTop, label->m_padBottom);
    } else if (auto* image = dynamic_cast<QelImage*>(widget)) {
        set(image->m_padLeft, image->m_padRight, image->m_padTop, image->m_padBottom);
    }
}

// The press is posted at once, without waiting for the release; in repeat mode a timer then
// carries on through the toolkit's Repeat.
void QelButton::OnKeyDown(const qelTkEvent& event) {
    auto* button = static_cast<QelButton*>(event.GetSelf());
    if (!button->IsEnabled() || !UI_ToolkitKeyBound(event.Int(1), QEL_MENU_SELECT)) return;
    button->SetState(true);
    Redraw(button);
    button->Events().Post(button, "button-pushed", "%i", 1);
    // Remembers that the press was made by key, so that OnKeyUp posts a release only for a press
    // that began here.
    button->SetButtonFlags(button->GetButtonFlags() | QEL_TK_BUTTON_KEYDOWN);
    if (button->GetButtonFlags() & QEL_TK_BUTTON_REPEAT) {
        // Another key-down can arrive while the key is held, so the running timer is stopped
        // before m_pRepeat is overwritten.
        button->StopRepeat();
        button->m_bPressed = true;
        button->m_pRepeat = button->Timers().Add(
            static_cast<uint32>(KeyRepeatConfig(QEL_TK_CONFIG_KEY_DELAY, QEL_TK_DEFAULT_KEY_DELAY)), qelTkButton::Repeat);
    }
}

// Releasing any key ends the repeat, because the timer is stopped before the key is compared with
// the bind.
void QelButton::OnKeyUp(const qelTkEvent& event) {
    auto* button = static_cast<QelButton*>(event.GetSelf());
    if (!button->IsEnabled()) return;
    if (button->GetButtonFlags() & QEL_TK_BUTTON_REPEAT) {
        button->StopRepeat();
        button->m_bPressed = false;
    }
    if (!UI_ToolkitKeyBound(event.Int(1), QEL_MENU_SELECT)) return;
    button->SetState(false);
    Redraw(button);
    // If the key went down while another widget had the focus, the state is cleared but no release
    // is posted.
    if (!(button->GetButtonFlags() & QEL_TK_BUTTON_KEYDOWN)) return;
    button->SetButtonFlags(button->GetButtonFlags() & ~QEL_TK_BUTTON_KEYDOWN);
    button->Events().Post(button, "button-pushed", "%i", 0);
}

// The size comes from the surface, else the label, else one line of the font, with padding added.
// With the default padding an 80 by 16 surface asks for 88 by 22.
void QelButton::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* button = static_cast<QelButton*>(object);
    int32 w = 0;
    int32 h = 0;
    if (const qelTkSurface* surface = button->Surfaces().SurfaceAt(button->m_surface)) {
        w = surface->w;
        h = surface->h;
    } else if (button->m_pLabel) {
        const qelTkSizeRequest label = button->m_pLabel->SizeRequest();
        w = label.w;
        h = label.h;
    } else if (const qelTkFont* font = FontOf(button)) {
        h = font->Height();
    }
    *request = {w + button->m_padLeft + button->m_padRight, h + button->m_padTop + button->m_padBottom};
}

// Refuses areas under 2 pixels either way. With the default padding, 100 by 24 leaves the label 92
// by 18, and a width of 6 gives 0 instead of -2.
int32 QelButton::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* button = static_cast<QelButton*>(object);
    if (allocation->w < 2 || allocation->h < 2) return -1;
    if (button->m_pLabel) {
        const int32 w = allocation->w - button->m_padLeft - button->m_padRight;
        const int32 h = allocation->h - button->m_padTop - button->m_padBottom;
        button->m_pLabel->SizeAllocate({allocation->x + button->m_padLeft, allocation->y + button->m_padTop,
                                        w > 0 ? w : 0, h > 0 ? h : 0});
    }
    return 0;
}

void QelButton::Draw(qelTkObject* object) {
    auto* button = static_cast<QelButton*>(object);
    qelTkDriver* driver = button->GetDriver();
    if (!driver) return;
    const qelTkRect r = button->DisplayRect();
    const bool pressed = button->GetState();
    if (!(button->GetButtonFlags() & QEL_BUTTON_FRAMELESS)) {
        // Disabled is tested first, so a disabled button that is pressed still gets the disabled
        // colours, though its edges are drawn as sunk.
        const qelTkWidgetState state = !button->IsEnabled() ? qelTkWidgetState::DISABLED
                                       : pressed            ? qelTkWidgetState::SELECTED
                                                            : qelTkWidgetState::NORMAL;
        driver->FillRect({r.x, r.y, r.w + 1, r.h + 1}, button->GetColor(state, qelTkStyleColor::BACKGROUND));
        const qelTkColor light = button->GetColor(state, qelTkStyleColor::BORDER);
        // Halving each channel derives the shadow from the border colour, so 200, 100, 50 becomes
        // 100, 50, 25 with the alpha kept.
        const qelTkColor dark = {static_cast<uint8>(light.r / 2), static_cast<uint8>(light.g / 2),
                                 static_cast<uint8>(light.b / 2), light.a};
        // Raised: light above and left; sunk: the other way round.
        const qelTkColor topLeft = pressed ? dark : light;
        const qelTkColor bottomRight = pressed ? light : dark;
        driver->DrawLineH(r.x, r.x + r.w - 1, r.y, topLeft);
        driver->DrawLineV(r.x, r.y, r.y + r.h - 1, topLeft);
        // Drawn after the top and left edges, so the bottom and right colour wins in the two
        // corners they share.
        driver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h - 1, bottomRight);
        driver->DrawLineV(r.x + r.w - 1, r.y, r.y + r.h - 1, bottomRight);
    }
    if (button->m_pLabel) return;  // the label draws as the button's child
    const qelTkSurface* surface = button->Surfaces().SurfaceAt(button->m_surface);
    if (!surface) return;
    // A pressed picture moves one pixel right and down, in step with the sunk frame.
    const int32 shift = pressed ? 1 : 0;
    // 1 centres, 2 aligns right and other values align left. A 40 wide surface in a 100 wide
    // button with the default padding starts at 30, 56 or 4. Padding plays no part in centring.
    const int32 x = button->m_justify == 1   ? r.x + (r.w - surface->w) / 2
                    : button->m_justify == 2 ? r.x + r.w - surface->w - button->m_padRight
                                             : r.x + button->m_padLeft;
    const int32 y = button->m_valign == 1   ? r.y + (r.h - surface->h) / 2
                    : button->m_valign == 2 ? r.y + r.h - surface->h - button->m_padBottom
                                            : r.y + button->m_padTop;
    driver->BlitSurfaceFrom(button, button, button->m_surface, nullptr, x + shift, y + shift);
}
