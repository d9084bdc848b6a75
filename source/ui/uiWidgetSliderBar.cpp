/*
 * Turns mouse positions and key steps into a number between two bounds, and paints it as a frame,
 * a fill and a centred text. The value, bounds and step are read through the widget's variables at
 * each use, so they may live in the slider or in memory the caller bound. The mouse and key
 * handlers edit the value and end in Changed(), which tells listeners and asks for a redraw.
 * Allocate() stores the bar's length in m_extent, which every position is measured against. One
 * timer repeats a held key, and three polls watch the variables while the widget is shown.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/actions.h"
#include "ui/ui.h"
#include "ui/uiWidgetScrollBox.h"

qelTkClass g_qelSliderBarClass = {"Agar(Widget:QelSliderBar)", sizeof(QelSliderBar), nullptr, nullptr,
                                  QelSliderBar::Draw, QelSliderBar::Request, QelSliderBar::Allocate, {}, {}, nullptr};

namespace {

constexpr uint32 SLIDER_WIDGET_FLAGS = 0x48000D;
constexpr uint32 VALUE_POLL_MS = 100;
constexpr uint32 BOUNDS_POLL_MS = 1000;
constexpr int32 FILL_PALETTE = 4;

// A missing config object, a 0 or a negative setting gives the fallback. Callers cast the result
// to unsigned, where a negative interval would become a huge one.
int32 KeyConfig(const char* name, int32 fallback) {
    qelTkObject* config = qelTkConfig();
    const int32 value = config ? config->Vars().GetInt(name) : 0;
    return value > 0 ? value : fallback;
}

// Uses the default font when the widget has none, and 0 without any font, which leaves a slider
// CONTROL_MARGIN (10) thick.
int32 FontHeight(const qelTkWidget* widget) {
    const qelTkFont* font = widget->GetFont() ? widget->GetFont() : qelTkDefaultFont();
    return font ? font->Height() : 0;
}

bool KeyBound(int32 symbol, const char* command) {
    const int32 key = UI_KeyFromToolkit(symbol);
    return key > 0 && qelActions::IsBound(key, command);
}

void Redraw(qelTkWidget* widget) {
    if (qelTkWindow* window = widget->GetWindow()) window->MarkDirty();
}

// Callback shared by the three polls. It only asks for a redraw and posts no "slider-changed", so
// outside writes to the variables are not announced.
void RedrawOnChange(qelTkObject& object, const char* name, void* argument) {
    (void)name;
    (void)argument;
    Redraw(static_cast<qelTkWidget*>(&object));
}

}  // namespace

// Builds an integer slider bound to its own members: value 0, range 0 to 100, step 1. Returns null
// when allocation fails; a null parent leaves the slider unattached.
QelSliderBar* QelSliderBarNew(qelTkObject* parent, uint32 flags) {
    QelSliderBar* slider = QEL_TK_NEW(QelSliderBar)();
    if (!slider) return nullptr;
    slider->InitClass(g_qelSliderBarClass);
    slider->AddFlags(SLIDER_WIDGET_FLAGS);
    slider->m_controlSize = FontHeight(slider) + QelSliderBar::CONTROL_MARGIN;
    slider->Vars().BindInt("value", &slider->m_value);
    slider->Vars().BindInt("min", &slider->m_min);
    slider->Vars().BindInt("max", &slider->m_max);
    slider->Vars().BindInt("inc", &slider->m_inc);
    slider->Vars().SetString("font-size", "90%");
    slider->Events().Add("font-changed", QelSliderBar::OnFontChanged);
    slider->Events().Add("widget-shown", QelSliderBar::OnShown);
    slider->Events().Add("widget-hidden", QelSliderBar::OnHidden);
    slider->Events().Add("widget-lostfocus", QelSliderBar::OnStop);
    slider->Events().Add("mouse-button-down", QelSliderBar::OnButtonDown);
    slider->Events().Add("mouse-button-up", QelSliderBar::OnButtonUp);
    slider->Events().Add("mouse-motion", QelSliderBar::OnMotion);
    slider->Events().Add("key-down", QelSliderBar::OnKeyDown);
    slider->Events().Add("key-up", QelSliderBar::OnKeyUp);
    slider->m_sliderFlags |= flags;
    if (flags & QEL_SLIDER_HFILL) slider->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_SLIDER_VFILL) slider->AddFlags(QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(slider);
    return slider;
}

// Each non-null pointer replaces the binding to the slider's own member, so that variable has to
// outlive the slider. A null one keeps the default, such as the step of 1.
QelSliderBar* QelSliderBarNewInt(qelTkObject* parent, uint32 flags, int32* value, int32* minimum, int32* maximum,
                                 int32* increment) {
    QelSliderBar* slider = QelSliderBarNew(parent, flags);
    if (!slider) return nullptr;
    if (value) slider->Vars().BindInt("value", value);
    if (minimum) slider->Vars().BindInt("min", minimum);
    if (maximum) slider->Vars().BindInt("max", maximum);
    if (increment) slider->Vars().BindInt("inc", increment);
    return slider;
}

QelSliderBar* QelSliderBarNewFloat(qelTkObject* parent, uint32 flags, float* value, float* minimum, float* maximum,
                                   float* increment) {
    QelSliderBar* slider = QelSliderBarNew(parent, flags);
    if (!slider) return nullptr;
    // Makes the methods below use GetFloat and SetFloat, so it belongs together with float
    // bindings.
    slider->m_floatMode = 1;
    if (value) slider->Vars().BindFloat("value", value);
    if (minimum) slider->Vars().BindFloat("min", minimum);
    if (maximum) slider->Vars().BindFloat("max", maximum);
    if (increment) slider->Vars().BindFloat("inc", increment);
    return slider;
}

void QelSliderBarSetIncrementInt(QelSliderBar* slider, int32 increment) { slider->Vars().SetInt("inc", increment); }

void QelSliderBarSetIncrementFloat(QelSliderBar* slider, float increment) {
    slider->Vars().SetFloat("inc", increment);
}

void QelSliderBarSetControlSize(QelSliderBar* slider, int32 size) {
    slider->m_controlSize = size;
    Redraw(slider);
}

// Only Request() reads this length, as the preferred size along the bar. Positions are mapped with
// the space really granted, in m_extent.
void QelSliderBarSetLength(QelSliderBar* slider, int32 length) {
    slider->m_length = length;
    Redraw(slider);
}

// In float mode a NaN or infinity would spread through the arithmetic, and casting such a result
// to an integer is undefined. PositionOfValue(), Percentage() and Draw() therefore ask here first.
bool QelSliderBar::Finite() const {
    if (!m_floatMode) return true;
    return std::isfinite(Vars().GetFloat("value")) && std::isfinite(Vars().GetFloat("min")) &&
           std::isfinite(Vars().GetFloat("max"));
}

// Maps the value linearly onto the bar: 25 in 0 to 100 on a 300 pixel bar gives 75. It does not
// clamp, so 150 gives 450. On false the output stays untouched.
bool QelSliderBar::PositionOfValue(int32* position) const {
    if (m_floatMode) {
        const double value = Vars().GetFloat("value");
        const double minimum = Vars().GetFloat("min");
        const double maximum = Vars().GetFloat("max");
        if (!Finite() || !(minimum < maximum)) return false;
        *position = static_cast<int32>((value - minimum) * m_extent / (maximum - minimum));
        return true;
    }
    // The difference of two 32 bit bounds, and its product with the extent, can need more than 32
    // bits.
    const int64 value = Vars().GetInt("value");
    const int64 minimum = Vars().GetInt("min");
    const int64 maximum = Vars().GetInt("max");
    if (minimum >= maximum) return false;
    *position = static_cast<int32>((value - minimum) * m_extent / (maximum - minimum));
    return true;
}

// Runs after each edit, even one that left the value as it was, such as an increase at the
// maximum.
void QelSliderBar::Changed() {
    Events().Post(this, "slider-changed");
    Redraw(this);
}

// A double holds every 32 bit integer exactly, so integer values lose nothing on the way. Clamping
// and notifying are left to the callers.
void QelSliderBar::SetValue(double value) {
    if (m_floatMode) {
        Vars().SetFloat("value", static_cast<float>(value));
    } else {
        Vars().SetInt("value", static_cast<int32>(value));
    }
}

// A drag may leave the bar, so positions at or past an end give that bound exactly. With an extent
// of 0 every position meets one of the two tests, so the division by it is never reached.
void QelSliderBar::SetValueFromPosition(int32 position) {
    if (m_floatMode) {
        const double minimum = Vars().GetFloat("min");
        const double maximum = Vars().GetFloat("max");
        const double value = position <= 0           ? minimum
                             : position >= m_extent ? maximum
                                                    : minimum + (maximum - minimum) * position / m_extent;
        SetValue(value);
    } else {
        const int64 minimum = Vars().GetInt("min");
        const int64 maximum = Vars().GetInt("max");
        const int64 value = position <= 0           ? minimum
                            : position >= m_extent ? maximum
                                                   : minimum + (maximum - minimum) * position / m_extent;
        SetValue(static_cast<double>(value));
    }
    Changed();
}

// Stops at the maximum: 95 with a step of 10 and a maximum of 100 becomes 100. Decrease() mirrors
// this at the minimum.
void QelSliderBar::Increase() {
    if (m_floatMode) {
        SetValue(std::min(Vars().GetFloat("max"), Vars().GetFloat("value") + Vars().GetFloat("inc")));
    } else {
        // Summed in 64 bits, because a value near the 32 bit limit would overflow before std::min
        // could cut it.
        SetValue(static_cast<double>(std::min<int64>(Vars().GetInt("max"),
                                                     int64{Vars().GetInt("value")} + Vars().GetInt("inc"))));
    }
    Changed();
}

void QelSliderBar::Decrease() {
    if (m_floatMode) {
        SetValue(std::max(Vars().GetFloat("min"), Vars().GetFloat("value") - Vars().GetFloat("inc")));
    } else {
        SetValue(static_cast<double>(std::max<int64>(Vars().GetInt("min"),
                                                     int64{Vars().GetInt("value")} - Vars().GetInt("inc"))));
    }
    Changed();
}

// An empty or reversed range shows 0 rather than dividing by it.
int32 QelSliderBar::Percentage() const {
    if (m_floatMode) {
        const double minimum = Vars().GetFloat("min");
        const double maximum = Vars().GetFloat("max");
        if (!Finite() || minimum >= maximum) return 0;
        // Keeps the result within 0 to 100 when the variable lies outside its range. The test
        // above must come first, as std::clamp requires ordered bounds.
        const double value = std::clamp<double>(Vars().GetFloat("value"), minimum, maximum);
        return static_cast<int32>((value - minimum) * 100.0 / (maximum - minimum));
    }
    const int64 minimum = Vars().GetInt("min");
    const int64 maximum = Vars().GetInt("max");
    if (minimum >= maximum) return 0;
    const int64 value = std::clamp<int64>(Vars().GetInt("value"), minimum, maximum);
    return static_cast<int32>((value - minimum) * 100 / (maximum - minimum));
}

void QelSliderBar::ValueText(char* text, size_t size) const {
    if (m_sliderFlags & QEL_SLIDER_PERCENT) {
        snprintf(text, size, "%d%%", Percentage());
    } else if (m_floatMode) {
        // The largest float takes 39 digits, two decimals, a point, a sign and the terminator, 44
        // characters, which fit the 64 Draw() passes.
        snprintf(text, size, "%.02f", static_cast<double>(Vars().GetFloat("value")));
    } else {
        snprintf(text, size, "%d", Vars().GetInt("value"));
    }
}

void QelSliderBar::StopMoving() {
    if (m_pMoveTimer) Timers().Remove(m_pMoveTimer);
    m_pMoveTimer = nullptr;
}

// Timer callback for a held key; the direction is the argument OnKeyDown() packed with "%i". The
// repeat interval is read again at each step, so a changed setting is picked up.
uint32 QelSliderBar::Move(qelTkTimer& timer, const qelTkEvent& event) {
    (void)timer;
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    if (event.Int(1) < 0) {
        slider->Decrease();
    } else {
        slider->Increase();
    }
    return static_cast<uint32>(KeyConfig(QEL_TK_CONFIG_KEY_REPEAT, QEL_TK_DEFAULT_KEY_REPEAT));
}

// Argument 1 is the button, 2 and 3 the position. PositionOfValue() only checks that the range can
// map; its result goes unused, because the value jumps to the pointer.
void QelSliderBar::OnButtonDown(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    int32 position = 0;
    if (event.Int(1) != 1 || !slider->PositionOfValue(&position)) return;
    if (!slider->IsFocused()) slider->Focus();
    // Set before the value changes, so listeners to "slider-changed", which comes before
    // "slider-drag-begin", already find a drag under way.
    slider->m_dragging = 1;
    slider->SetValueFromPosition(slider->m_orientation == 0 ? event.Int(2) : event.Int(3));
    slider->Events().Post(slider, "slider-drag-begin");
    Redraw(slider);
}

void QelSliderBar::OnMotion(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    if (slider->m_dragging) slider->SetValueFromPosition(slider->m_orientation == 0 ? event.Int(1) : event.Int(2));
}

void QelSliderBar::OnButtonUp(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    if (!slider->m_dragging) return;
    slider->m_dragging = 0;
    slider->Events().Post(slider, "slider-drag-end");
    Redraw(slider);
}

void QelSliderBar::OnKeyDown(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    const int32 symbol = event.Int(1);
    int32 direction = 0;
    if (KeyBound(symbol, "menu_left")) {
        slider->Decrease();
        direction = -1;
    } else if (KeyBound(symbol, "menu_right")) {
        slider->Increase();
        direction = 1;
    }
    if (direction == 0) return;
    // The press itself has made the first step. Removing an earlier repeat keeps one timer at
    // most, and the latest key decides the direction.
    slider->StopMoving();
    slider->m_pMoveTimer = slider->Timers().Add(
        static_cast<uint32>(KeyConfig(QEL_TK_CONFIG_KEY_DELAY, QEL_TK_DEFAULT_KEY_DELAY)), Move, "%i", direction);
}

// Releasing either key ends the repeat, even when the other one started it.
void QelSliderBar::OnKeyUp(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    if (KeyBound(event.Int(1), "menu_left") || KeyBound(event.Int(1), "menu_right")) slider->StopMoving();
}

// Polling lets the bar follow variables that other code writes. Testing the first poll keeps a
// second shown event from adding another set.
void QelSliderBar::OnShown(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    if ((slider->m_sliderFlags & QEL_SLIDER_NO_POLL) || slider->m_pPolls[0]) return;
    slider->m_pPolls[0] = slider->Vars().Poll("value", VALUE_POLL_MS, RedrawOnChange, nullptr);
    slider->m_pPolls[1] = slider->Vars().Poll("min", BOUNDS_POLL_MS, RedrawOnChange, nullptr);
    slider->m_pPolls[2] = slider->Vars().Poll("max", BOUNDS_POLL_MS, RedrawOnChange, nullptr);
}

// The pointers are cleared through a reference, so the next OnShown() finds null and polls again.
void QelSliderBar::OnHidden(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    slider->StopMoving();
    for (qelTkTimer*& poll : slider->m_pPolls) {
        if (poll) slider->Timers().Remove(poll);
        poll = nullptr;
    }
}

// Once the focus has gone, the key's release may reach another widget, and the repeat would run
// on.
void QelSliderBar::OnStop(const qelTkEvent& event) { static_cast<QelSliderBar*>(event.GetSelf())->StopMoving(); }

void QelSliderBar::OnFontChanged(const qelTkEvent& event) {
    auto* slider = static_cast<QelSliderBar*>(event.GetSelf());
    slider->m_controlSize = FontHeight(slider) + CONTROL_MARGIN;
}

void QelSliderBar::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* slider = static_cast<QelSliderBar*>(object);
    *request = slider->m_orientation == 0 ? qelTkSizeRequest{slider->m_length, slider->m_controlSize}
                                          : qelTkSizeRequest{slider->m_controlSize, slider->m_length};
}

// Refuses with -1 a space smaller than the control size in either direction, leaving m_extent as
// it was. Otherwise the side along the bar becomes the extent.
int32 QelSliderBar::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    auto* slider = static_cast<QelSliderBar*>(object);
    if (allocation->w < slider->m_controlSize || allocation->h < slider->m_controlSize) return -1;
    slider->m_extent = slider->m_orientation == 0 ? allocation->w : allocation->h;
    return 0;
}

void QelSliderBar::Draw(qelTkObject* object) {
    auto* slider = static_cast<QelSliderBar*>(object);
    qelTkDriver* driver = slider->GetDriver();
    if (!driver) return;
    const qelTkRect r = slider->DisplayRect();
    const qelTkWidgetState state = slider->CurrentState();
    driver->FillRect({r.x, r.y, r.w + 1, r.h + 1}, slider->GetColor(state, qelTkStyleColor::BACKGROUND));
    const qelTkColor frame = slider->GetColor(state, qelTkStyleColor::BORDER);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y, frame);
    driver->DrawLineH(r.x, r.x + r.w - 1, r.y + r.h - 1, frame);
    driver->DrawLineV(r.x, r.y, r.y + r.h - 1, frame);
    driver->DrawLineV(r.x + r.w - 1, r.y, r.y + r.h - 1, frame);
    if (!slider->Finite()) return;
    double share = 0.0;
    if (slider->m_floatMode) {
        const double minimum = slider->Vars().GetFloat("min");
        const double maximum = slider->Vars().GetFloat("max");
        if (maximum - minimum <= 0.0) return;
        const double value = std::clamp<double>(slider->Vars().GetFloat("value"), minimum, maximum);
        // Drawing also writes the clamped value back, without "slider-changed": 120 in a range of
        // 0 to 100 becomes 100 in the caller's variable too.
        slider->SetValue(value);
        share = (value - minimum) / (maximum - minimum);
    } else {
        const int64 minimum = slider->Vars().GetInt("min");
        const int64 maximum = slider->Vars().GetInt("max");
        if (maximum - minimum < 1) return;
        const int64 value = std::clamp<int64>(slider->Vars().GetInt("value"), minimum, maximum);
        slider->SetValue(static_cast<double>(value));
        share = static_cast<double>(value - minimum) / static_cast<double>(maximum - minimum);
    }
    const int32 i = slider->m_inset;
    qelTkRect fill;
    if (slider->m_orientation == 0) {
        // The inset is taken off both sides before the share applies: width 304, inset 2 and share
        // 0.5 give 150.
        fill = {r.x + i, r.y + i, static_cast<int32>((r.w - 2 * i) * share), r.h - 2 * i};
    } else {
        fill = {r.x + i, r.y + static_cast<int32>((r.h - 2 * i) * share) + i, r.w - 2 * i, r.h};
    }
    const qelTkColor color = slider->GetPaletteColor(state, static_cast<qelTkPaletteEntry>(FILL_PALETTE));
    if (color.a == 255) {
        driver->FillRect({fill.x, fill.y, fill.w + 1, fill.h + 1}, color);
    } else {
        driver->DrawRectBlended(fill, color, qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    }
    char text[64];
    slider->ValueText(text, sizeof(text));
    const int32 index = slider->m_textCache.Get(text);
    const qelTkSurface* surface = slider->Surfaces().SurfaceAt(index);
    // Text larger than the bar is left out, not clipped. Otherwise it is centred: 40 wide on a bar
    // of 300 starts at 130.
    if (!surface || surface->w > r.w || surface->h > r.h) return;
    driver->BlitSurfaceFrom(slider, slider, index, nullptr, r.x + r.w / 2 - surface->w / 2,
                            r.y + r.h / 2 - surface->h / 2);
}
