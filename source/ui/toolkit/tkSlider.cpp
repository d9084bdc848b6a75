/*
 * Lets the user pick a float from a range by dragging a handle along a track. Pointer positions
 * become values in SetFromPointer, and values become handle positions through Fraction and
 * HandlePosition, both measured on the same track. Value and range are kept in the object's
 * variables, so the handle follows them at the next draw even when other code changes them. A
 * change made with the pointer marks the window dirty and posts "slider-changed".
 */
#include "ui/toolkit/tkSlider.h"

#include <cmath>

#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkWindow.h"

qelTkClass g_tkSliderClass = {"AG_Widget:AG_Slider", sizeof(qelTkSlider), nullptr, nullptr, qelTkSlider::Draw,
                              qelTkSlider::Request, nullptr, {}, {}, nullptr};

qelTkSlider* qelTkSlider::NewFloat(qelTkObject* parent, qelTkSliderType type, uint32 flags, float* value, float min,
                                   float max) {
    qelTkSlider* slider = QEL_TK_NEW(qelTkSlider)();
    if (!slider) return nullptr;
    slider->InitClass(g_tkSliderClass);
    slider->m_type = type;
    if (flags & QEL_TK_SLIDER_HFILL) slider->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_SLIDER_VFILL) slider->AddFlags(QEL_TK_WIDGET_VFILL);
    slider->AddFlags(QEL_TK_WIDGET_FOCUSABLE | QEL_TK_WIDGET_UNFOCUSED_MOTION);
    // A float from the caller is bound and its present content left as it is, even outside the
    // range. Without one the slider starts at the minimum.
    if (value) {
        slider->Vars().BindFloat("value", value);
    } else {
        slider->Vars().SetFloat("value", min);
    }
    slider->SetRange(min, max);
    slider->Events().Add("mouse-button-down", OnButtonDown);
    slider->Events().Add("mouse-button-up", OnButtonUp);
    slider->Events().Add("mouse-motion", OnMotion);
    if (parent) parent->Attach(slider);
    return slider;
}

void qelTkSlider::SetRange(float min, float max) {
    Vars().SetFloat("min", min);
    Vars().SetFloat("max", max);
}

// The distance the handle's near edge can travel; zero when the slider is no longer than its
// handle.
int32 qelTkSlider::Track() const {
    const int32 length = m_type == qelTkSliderType::HORIZONTAL ? Width() : Height();
    return length > HANDLE ? length - HANDLE : 0;
}

float qelTkSlider::Fraction() const {
    const float low = Vars().GetFloat("min");
    const float high = Vars().GetFloat("max");
    const float value = GetValue();
    // An empty or reversed range, or a number that is not finite, puts the handle at the start
    // instead of dividing by zero or passing a NaN on to the rounding.
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(value) || !(high > low)) return 0.0f;
    // In a range of 10 to 30, a value of 15 gives 0.25. Values outside the range are clamped for
    // display here, while the variable keeps them.
    const float fraction = (value - low) / (high - low);
    return fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
}

int32 qelTkSlider::HandlePosition() const { return static_cast<int32>(std::lround(Fraction() * static_cast<float>(Track()))); }

// The inverse of HandlePosition. In a range of 10 to 30 on a track of 80, a handle edge at 20
// gives 10 + 20 * 20 / 80 = 15.
void qelTkSlider::SetFromPointer(int32 along) {
    const float low = Vars().GetFloat("min");
    const float high = Vars().GetFloat("max");
    const int32 track = Track();
    // Without a track or a proper range there is nothing to map to, so the value stays as it is.
    if (track <= 0 || !std::isfinite(low) || !std::isfinite(high) || !(high > low)) return;
    // Centres the handle on the pointer, then keeps it on the track, so dragging past an end gives
    // that end's value.
    int32 at = along - HANDLE / 2;
    at = at < 0 ? 0 : at > track ? track : at;
    const float value = low + (high - low) * static_cast<float>(at) / static_cast<float>(track);
    // Motion that ends on the same value posts nothing, so handlers hear of changes and not of
    // every pixel.
    if (value == GetValue()) return;
    SetValue(value);
    if (qelTkWindow* window = GetWindow()) window->MarkDirty();
    // Posted last, when the new value is already stored for handlers to read.
    Events().Post(this, "slider-changed");
}

void qelTkSlider::OnButtonDown(const qelTkEvent& event) {
    auto* slider = static_cast<qelTkSlider*>(event.GetSelf());
    // Enabling is tested at the press; a disabled slider takes no focus and starts no drag.
    if (event.Int(1) != 1 || !slider->IsEnabled()) return;
    slider->Focus();
    slider->m_bDragging = true;
    // The press itself moves the handle to the pointer, before any motion.
    slider->SetFromPointer(slider->m_type == qelTkSliderType::HORIZONTAL ? event.Int(2) : event.Int(3));
}

void qelTkSlider::OnButtonUp(const qelTkEvent& event) {
    auto* slider = static_cast<qelTkSlider*>(event.GetSelf());
    if (event.Int(1) == 1) slider->m_bDragging = false;
}

void qelTkSlider::OnMotion(const qelTkEvent& event) {
    auto* slider = static_cast<qelTkSlider*>(event.GetSelf());
    // Motion events have no button argument, so the coordinates are one place earlier than in the
    // button events.
    if (slider->m_bDragging) slider->SetFromPointer(slider->m_type == qelTkSliderType::HORIZONTAL ? event.Int(1) : event.Int(2));
}

void qelTkSlider::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* slider = static_cast<qelTkSlider*>(object);
    *request = slider->m_type == qelTkSliderType::HORIZONTAL ? qelTkSizeRequest{LENGTH, THICKNESS}
                                                             : qelTkSizeRequest{THICKNESS, LENGTH};
}

void qelTkSlider::Draw(qelTkObject* object) {
    auto* slider = static_cast<qelTkSlider*>(object);
    qelTkDriver* driver = slider->GetDriver();
    if (!driver) return;
    const qelTkRect r = slider->DisplayRect();
    const qelTkWidgetState state = slider->CurrentState();
    driver->FillRect(r, slider->GetColor(state, qelTkStyleColor::BACKGROUND));
    const qelTkColor handle = slider->GetColor(qelTkWidgetState::SELECTED, qelTkStyleColor::BORDER);
    const int32 at = slider->HandlePosition();
    if (slider->m_type == qelTkSliderType::HORIZONTAL) {
        driver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h / 2, slider->GetColor(state, qelTkStyleColor::BORDER));
        // In a slider shorter than the handle, the handle is cut to the slider's length; its
        // position is then 0, so it stays inside the rectangle.
        driver->FillRect({r.x + at, r.y, r.w < HANDLE ? r.w : HANDLE, r.h}, handle);
    } else {
        driver->DrawLineV(r.x + r.w / 2, r.y, r.y + r.h - 1, slider->GetColor(state, qelTkStyleColor::BORDER));
        driver->FillRect({r.x, r.y + at, r.w, r.h < HANDLE ? r.h : HANDLE}, handle);
    }
}
