#pragma once
// The toolbar: a row of picture buttons and separators. A push button runs
// its action once, when the left button is released over it; a toggle
// button flips at each press and runs its action with the new state. Its
// buttons never take the keyboard focus, so no key presses them. Setting a
// toggle's state from code (SetState) reports nothing. An action is a
// handler of the button's "toolbar-action" event: its own arguments first,
// then the state (1 pressed, 0 released; always 0 for a push button).
//
// The status bar: a framed row of labels that code sets.

#include <cstdarg>

#include "core/types.h"
#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkButton.h"

class qelTkLabel;
struct qelTkSurface;

class qelTkToolbar : public qelTkBox {
public:
    // The picture is the button's (it takes it; null: an empty button).
    qelTkButton* AddPush(qelTkSurface* icon, qelTkEventFn action, const char* format = nullptr, ...);
    qelTkButton* AddToggle(qelTkSurface* icon, bool pressed, qelTkEventFn action, const char* format = nullptr, ...);
    qelTkSeparator* AddSeparator();

    static qelTkToolbar* New(qelTkObject* parent, uint32 flags);

private:
    qelTkToolbar() = default;
    qelTkButton* Add(qelTkSurface* icon, bool toggle, qelTkEventFn action, const char* format, va_list values);
    static void Relay(const qelTkEvent& event);
};

class qelTkStatusbar : public qelTkBox {
public:
    static qelTkStatusbar* New(qelTkObject* parent, uint32 flags);
    // A label of the text as it stands (no format).
    qelTkLabel* AddLabel(const char* text);

    static void Draw(qelTkObject* object);

private:
    qelTkStatusbar() = default;
};

// "AG_Widget:AG_Box:AG_Toolbar" and "AG_Widget:AG_Box:AG_Statusbar".
extern qelTkClass g_tkToolbarClass;
extern qelTkClass g_tkStatusbarClass;
