#pragma once
// The vertical scrolling container (QelScrollBox): a column of children
// clipped to the box, moved by the wheel, a draggable thumb and the
// "qel-scrollbox-update" event the menu navigator posts as the focus moves;
// and the value bar (QelSliderBar) that edits an integer or float between
// bounds with the mouse or the keys bound to "menu_left" and "menu_right".

#include "ui/toolkit/toolkit.h"

constexpr uint32 QEL_SCROLLBOX_HOMOGENEOUS = 0x1;
constexpr uint32 QEL_SCROLLBOX_HFILL = 0x2;
constexpr uint32 QEL_SCROLLBOX_VFILL = 0x4;

class QelScrollBox : public qelTkWidget {
public:
    static constexpr int32 THUMB_MIN = 32;
    static constexpr int32 OVERSCROLL = 6;

    int32 m_orientation = 1;
    uint32 m_boxFlags = 0;
    int32 m_padding = 4;
    int32 m_spacing = 2;
    int32 m_offset = 0;
    int32 m_contentHeight = 0;
    uint8 m_overThumb = 0;
    uint8 m_dragging = 0;
    int32 m_lastX = 0;
    int32 m_lastY = 0;
    qelTkSizeAllocation m_allocation = {0, 0, 0, 0};
    int32 m_hAlign = 0;
    int32 m_vAlign = 0;

    // How far one wheel step moves, down and up; 0 when nothing is hidden
    // that way.
    int32 StepDown();
    int32 StepUp();
    // The thumb: its ratio of offset to pixels, top and height.
    float ThumbRatio() const;
    int32 ThumbTop() const;
    int32 ThumbHeight() const;
    bool OverThumb(int32 x, int32 y) const;
    int32 MaxOffset() const { return m_contentHeight - Height() + OVERSCROLL; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

private:
    friend QelScrollBox* QelScrollBoxNew(qelTkObject*, int32, uint32);
    static void OnButtonDown(const qelTkEvent& event);
    static void OnButtonUp(const qelTkEvent& event);
    static void OnMotion(const qelTkEvent& event);
    static void OnUpdate(const qelTkEvent& event);
    void SetOffset(int32 offset);
    int32 ThumbSpare() const;
};

QelScrollBox* QelScrollBoxNew(qelTkObject* parent, int32 unused, uint32 flags);

constexpr uint32 QEL_SLIDER_HFILL = 0x1;
constexpr uint32 QEL_SLIDER_VFILL = 0x2;
constexpr uint32 QEL_SLIDER_PERCENT = 0x4;
constexpr uint32 QEL_SLIDER_NO_POLL = 0x8;

class QelSliderBar : public qelTkWidget {
public:
    static constexpr int32 DEFAULT_LENGTH = 300;
    static constexpr int32 CONTROL_MARGIN = 10;

    uint32 m_sliderFlags = 0;
    uint8 m_floatMode = 0;
    int32 m_value = 0;
    int32 m_min = 0;
    int32 m_max = 100;
    int32 m_inc = 1;
    int32 m_controlSize = 0;
    int32 m_length = DEFAULT_LENGTH;
    int32 m_inset = 2;
    int32 m_dragging = 0;
    int32 m_extent = 0;
    int32 m_orientation = 0;
    qelTkTextCache m_textCache{this};
    qelTkTimer* m_pMoveTimer = nullptr;
    qelTkTimer* m_pPolls[3] = {};

    // False when the bounds cannot map (minimum at or above maximum, or not
    // finite).
    bool PositionOfValue(int32* position) const;
    void SetValueFromPosition(int32 position);
    void Increase();
    void Decrease();
    // The value as a share of the range in whole percent; 0 for an empty
    // range.
    int32 Percentage() const;
    // The text drawn over the bar.
    void ValueText(char* text, size_t size) const;

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

private:
    friend QelSliderBar* QelSliderBarNew(qelTkObject*, uint32);
    static void OnButtonDown(const qelTkEvent& event);
    static void OnButtonUp(const qelTkEvent& event);
    static void OnMotion(const qelTkEvent& event);
    static void OnKeyDown(const qelTkEvent& event);
    static void OnKeyUp(const qelTkEvent& event);
    static void OnShown(const qelTkEvent& event);
    static void OnHidden(const qelTkEvent& event);
    static void OnStop(const qelTkEvent& event);
    static void OnFontChanged(const qelTkEvent& event);
    static uint32 Move(qelTkTimer& timer, const qelTkEvent& event);
    void Changed();
    void SetValue(double value);
    bool Finite() const;
    void StopMoving();
};

QelSliderBar* QelSliderBarNew(qelTkObject* parent, uint32 flags);
QelSliderBar* QelSliderBarNewInt(qelTkObject* parent, uint32 flags, int32* value, int32* minimum, int32* maximum,
                                 int32* increment);
QelSliderBar* QelSliderBarNewFloat(qelTkObject* parent, uint32 flags, float* value, float* minimum, float* maximum,
                                   float* increment);
void QelSliderBarSetIncrementInt(QelSliderBar* slider, int32 increment);
void QelSliderBarSetIncrementFloat(QelSliderBar* slider, float increment);
void QelSliderBarSetControlSize(QelSliderBar* slider, int32 size);
void QelSliderBarSetLength(QelSliderBar* slider, int32 length);

// "Agar(Widget:QelScrollBox)" and "Agar(Widget:QelSliderBar)".
extern qelTkClass g_qelScrollBoxClass;
extern qelTkClass g_qelSliderBarClass;
