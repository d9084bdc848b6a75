/*
 * Builds horizontal boxes: a toolbar of push and toggle buttons, and a status bar that draws its
 * own frame. Both kinds of button are made by one private Add, which hooks Relay to the button's
 * "button-pushed" event and the caller's action to "toolbar-action". Relay filters the raw reports
 * and posts the second event on the same button, so an action sees one call per completed push or
 * per toggle flip.
 */
#include "ui/toolkit/tkToolbar.h"

#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkLabel.h"
#include "ui/toolkit/tkSurface.h"

qelTkClass g_tkToolbarClass = {"AG_Widget:AG_Box:AG_Toolbar", sizeof(qelTkToolbar), nullptr, nullptr, nullptr,
                               nullptr, nullptr, {}, {}, nullptr};
qelTkClass g_tkStatusbarClass = {"AG_Widget:AG_Box:AG_Statusbar", sizeof(qelTkStatusbar), nullptr, nullptr,
                                 qelTkStatusbar::Draw, nullptr, nullptr, {}, {}, nullptr};

// Only the two fill bits of the flags are used. The toolbar is attached once its layout is set;
// null means the allocation failed.
qelTkToolbar* qelTkToolbar::New(qelTkObject* parent, uint32 flags) {
    qelTkToolbar* toolbar = QEL_TK_NEW(qelTkToolbar)();
    if (!toolbar) return nullptr;
    toolbar->InitClass(g_tkToolbarClass);
    toolbar->Layout().type = qelTkBoxType::HORIZONTAL;
    toolbar->SetSpacing(DEFAULT_SPACING);
    toolbar->SetPadding(DEFAULT_PADDING);
    if (flags & QEL_TK_BOX_HFILL) toolbar->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_BOX_VFILL) toolbar->AddFlags(QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(toolbar);
    return toolbar;
}

// The format and the values after it describe the action's own arguments; they reach the event
// through Add, which takes them as a va_list.
qelTkButton* qelTkToolbar::AddPush(qelTkSurface* icon, qelTkEventFn action, const char* format, ...) {
    va_list values;
    va_start(values, format);
    qelTkButton* button = Add(icon, false, action, format, values);
    va_end(values);
    return button;
}

qelTkButton* qelTkToolbar::AddToggle(qelTkSurface* icon, bool pressed, qelTkEventFn action, const char* format, ...) {
    va_list values;
    va_start(values, format);
    qelTkButton* button = Add(icon, true, action, format, values);
    va_end(values);
    // The starting state is set after the handlers are in place, which is harmless because
    // SetState reports nothing: the action does not run for it.
    if (button) button->SetState(pressed);
    return button;
}

qelTkButton* qelTkToolbar::Add(qelTkSurface* icon, bool toggle, qelTkEventFn action, const char* format,
                               va_list values) {
    qelTkButton* button = qelTkButton::New(this, toggle ? QEL_TK_BUTTON_STICKY : 0, "");
    if (!button) {
        // The picture belongs to the toolbar from the moment of the call, so it is released here
        // when there is no button to take it. The caller must not free it in either case.
        qelTkSurface::Free(icon);
        return nullptr;
    }
    if (icon) button->SetSurface(icon);
    // A click leaves the keyboard where it was: a button holding it would
    // take the next Return or space (one meant for a dialog or a text field)
    // as another press.
    button->RemoveFlags(QEL_TK_WIDGET_FOCUSABLE);
    button->SetPadding(2, 2, 2, 2);
    // The kind of button is bound as Relay's first argument, so the state reported by the button
    // arrives as the second. Relay depends on that order.
    button->Events().Add("button-pushed", Relay, "%i", toggle ? 1 : 0);
    if (action) button->Events().AddV("toolbar-action", action, format, values);
    return button;
}

// A push button's press reports 1 and its release over it 0: the action
// runs at the release. A toggle's every report is a new state.
void qelTkToolbar::Relay(const qelTkEvent& event) {
    const bool toggle = event.Int(1) != 0;
    const int32 state = event.Int(2);
    // Drops the press of a push button (state 1) and lets its release (state 0) through; a toggle
    // passes with both.
    if (!toggle && state != 0) return;
    // GetSelf is the button, where Add registered the action. The original sender is passed along,
    // and the state follows the action's own arguments.
    event.GetSelf()->Events().Post(event.GetSender(), "toolbar-action", "%i", state);
}

qelTkSeparator* qelTkToolbar::AddSeparator() { return qelTkSeparator::New(this, qelTkBoxType::VERTICAL); }

// Fills the width whatever the flags say; only the vertical fill bit is read from them.
qelTkStatusbar* qelTkStatusbar::New(qelTkObject* parent, uint32 flags) {
    qelTkStatusbar* bar = QEL_TK_NEW(qelTkStatusbar)();
    if (!bar) return nullptr;
    bar->InitClass(g_tkStatusbarClass);
    bar->Layout().type = qelTkBoxType::HORIZONTAL;
    bar->SetSpacing(8);
    bar->SetPadding(3);
    bar->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_BOX_VFILL) bar->AddFlags(QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(bar);
    return bar;
}

qelTkLabel* qelTkStatusbar::AddLabel(const char* text) { return qelTkLabel::New(this, 0, text); }

// Draws just the one-pixel frame. The far edges lie at start + size - 1, the last pixel inside: x
// = 10 with a width of 100 puts the right line at 109.
void qelTkStatusbar::Draw(qelTkObject* object) {
    auto* bar = static_cast<qelTkStatusbar*>(object);
    qelTkDriver* driver = bar->GetDriver();
    if (!driver) return;
    const qelTkRect r = bar->DisplayRect();
    const qelTkColor border = bar->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BORDER);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y, border);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h - 1, border);
    driver->DrawLineV(r.x, r.y, r.y + r.h - 1, border);
    driver->DrawLineV(r.x + r.w - 1, r.y, r.y + r.h - 1, border);
}
