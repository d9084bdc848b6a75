/*
 * Builds, toggles and paints a check box whose checked state is the integer variable "state" in
 * the widget's variable table. Setup stores that variable and hooks up the mouse and key handlers.
 * Both handlers end in Toggle, which writes the new value before it posts the event, so a listener
 * that reads the state already finds the new one. Request and Draw share one layout, the square, a
 * gap of 6 and the label, and have to be changed together.
 */
#include "ui/toolkit/tkCheckbox.h"

#include <cstdio>

#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkSurface.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkVariable.h"

qelTkClass g_tkCheckboxClass = {"AG_Widget:AG_Checkbox", sizeof(qelTkCheckbox), nullptr, nullptr,
                                qelTkCheckbox::Draw, qelTkCheckbox::Request, nullptr, {}, {}, nullptr};

qelTkCheckbox* qelTkCheckbox::New(qelTkObject* parent, uint32 flags, const char* label) {
    qelTkCheckbox* box = QEL_TK_NEW(qelTkCheckbox)();
    if (!box) return nullptr;
    box->InitClass(g_tkCheckboxClass);
    // The label, state and handlers are in place before the parent gets the box.
    box->Setup(flags, label);
    if (parent) parent->Attach(box);
    return box;
}

void qelTkCheckbox::Setup(uint32 flags, const char* label) {
    // A null label becomes an empty one, and a longer text is cut to 255 characters plus the
    // terminator.
    snprintf(m_label, sizeof(m_label), "%s", label ? label : "");
    AddFlags(QEL_TK_WIDGET_FOCUSABLE);
    Vars().SetInt("state", (flags & QEL_TK_CHECKBOX_SET) ? 1 : 0);
    Events().Add("mouse-button-down", OnButtonDown);
    Events().Add("key-down", OnKeyDown);
}

void qelTkCheckbox::Toggle() {
    const bool state = !GetState();
    SetState(state);
    Events().Post(this, "checkbox-changed", "%i", state ? 1 : 0);
}

void qelTkCheckbox::OnButtonDown(const qelTkEvent& event) {
    auto* box = static_cast<qelTkCheckbox*>(event.GetSelf());
    // Tested before Focus, so a refused click leaves the focus where it was.
    if (!box->IsEnabled() || event.Int(1) != 1) return;
    box->Focus();
    box->Toggle();
}

void qelTkCheckbox::OnKeyDown(const qelTkEvent& event) {
    auto* box = static_cast<qelTkCheckbox*>(event.GetSelf());
    const int32 symbol = event.Int(1);
    if (box->IsEnabled() && (symbol == QEL_TK_KEY_RETURN || symbol == QEL_TK_KEY_SPACE)) box->Toggle();
}

void qelTkCheckbox::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* box = static_cast<qelTkCheckbox*>(object);
    qelTkPushTextState();
    qelTkTextFont(box->GetFont());
    // An empty label is measured as a space, so the box still gets the height of a text line, but
    // no width is added for it. A label 40 wide and 15 high asks for 12 + 6 + 40 = 58 by 15; an
    // empty one asks for 18 in width.
    const qelTkTextSize size = qelTkMeasureText(box->m_label[0] ? box->m_label : " ");
    qelTkPopTextState();
    *request = {BOX_SIZE + 6 + (box->m_label[0] ? size.w : 0), size.h > BOX_SIZE ? size.h : BOX_SIZE};
}

void qelTkCheckbox::Draw(qelTkObject* object) {
    auto* box = static_cast<qelTkCheckbox*>(object);
    qelTkDriver* driver = box->GetDriver();
    if (!driver) return;
    const qelTkRect r = box->DisplayRect();
    const qelTkWidgetState state = box->CurrentState();
    // Centred in height: in a rectangle 20 high the square starts (20 - 12) / 2 = 4 below the top.
    // The check mark is a smaller square inset by 3 on each side, so 6 by 6.
    const qelTkRect square = {r.x + 1, r.y + (r.h - BOX_SIZE) / 2, BOX_SIZE, BOX_SIZE};
    driver->FillRect(square, box->GetColor(state, qelTkStyleColor::BORDER));
    if (box->GetState()) {
        driver->FillRect({square.x + 3, square.y + 3, BOX_SIZE - 6, BOX_SIZE - 6},
                         box->GetColor(state, qelTkStyleColor::TEXT));
    }
    if (!box->m_label[0]) return;
    // A negative index means that no label is mapped yet. It is rendered once and the index kept,
    // so later draws only blit it.
    if (box->m_labelSurface < 0) {
        qelTkPushTextState();
        qelTkTextFont(box->GetFont());
        qelTkTextColor(box->GetColor(state, qelTkStyleColor::TEXT));
        box->m_labelSurface = box->Surfaces().Map(qelTkRenderText(box->m_label));
        qelTkPopTextState();
    }
    const qelTkSurface* surface = box->Surfaces().SurfaceAt(box->m_labelSurface);
    if (surface) {
        driver->BlitSurfaceFrom(box, box, box->m_labelSurface, nullptr, r.x + BOX_SIZE + 6, r.y + (r.h - surface->h) / 2);
    }
}
