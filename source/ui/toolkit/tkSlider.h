#pragma once
// The slider: a float between a minimum and a maximum, shown as a handle
// along a track (left to right, or top to bottom), set by a click on the
// track and by dragging with the left button. The value is the variable
// "value" (bound to the caller's float when one is given), the range the
// variables "min" and "max"; a value outside the range is shown at the
// track's end, and a click or drag always sets one inside it. Each change
// posts "slider-changed".

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

enum class qelTkSliderType : uint8 { HORIZONTAL = 0, VERTICAL = 1 };

// Slider flags as the callers pass them (0x0A: a vertical slider filling
// its column; 0x8 asks for nothing here).
constexpr uint32 QEL_TK_SLIDER_HFILL = 0x1;
constexpr uint32 QEL_TK_SLIDER_VFILL = 0x2;

class qelTkSlider : public qelTkWidget {
public:
    static constexpr int32 THICKNESS = 16;
    static constexpr int32 LENGTH = 100;
    static constexpr int32 HANDLE = 8;

    // Value null: the slider keeps its own.
    static qelTkSlider* NewFloat(qelTkObject* parent, qelTkSliderType type, uint32 flags, float* value, float min,
                                 float max);

    float GetValue() const { return Vars().GetFloat("value"); }
    void SetValue(float value) { Vars().SetFloat("value", value); }
    void SetRange(float min, float max);
    // Where the handle starts along the track, in widget pixels.
    int32 HandlePosition() const;
    qelTkSliderType GetType() const { return m_type; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

private:
    qelTkSlider() = default;
    static void OnButtonDown(const qelTkEvent& event);
    static void OnButtonUp(const qelTkEvent& event);
    static void OnMotion(const qelTkEvent& event);
    int32 Track() const;
    // The fraction 0..1 the value stands at (0 for a range that is empty or
    // not a number).
    float Fraction() const;
    void SetFromPointer(int32 along);

    qelTkSliderType m_type = qelTkSliderType::HORIZONTAL;
    bool m_bDragging = false;
};

// "AG_Widget:AG_Slider".
extern qelTkClass g_tkSliderClass;
