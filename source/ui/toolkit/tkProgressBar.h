#pragma once
// The progress bar: an int value between a minimum and a maximum (its
// variables "value", "min" and "max", which may be bound to the caller's
// ints), filled in proportion and, with the percentage flag, labelled
// "<percent>%". The percentage is (value - min) x 100 / (max - min), the
// value taken inside the range first; a bar whose maximum is not above its
// minimum (a build with nothing to do) shows 0 %.

#include "core/types.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkWidget.h"

enum class qelTkProgressBarType : uint8 { HORIZONTAL = 0, VERTICAL = 1 };

// Progress bar flags as the builders pass them (0x5: a horizontal bar
// filling the width, with its percentage).
constexpr uint32 QEL_TK_PROGRESS_BAR_HFILL = 0x1;
constexpr uint32 QEL_TK_PROGRESS_BAR_VFILL = 0x2;
constexpr uint32 QEL_TK_PROGRESS_BAR_PERCENTAGE = 0x4;

class qelTkProgressBar : public qelTkWidget {
public:
    static constexpr int32 THICKNESS = 20;
    static constexpr int32 LENGTH = 100;

    static qelTkProgressBar* New(qelTkObject* parent, qelTkProgressBarType type, uint32 flags);

    void SetMin(int32 value) { Vars().SetInt("min", value); }
    void SetMax(int32 value) { Vars().SetInt("max", value); }
    void SetValue(int32 value) { Vars().SetInt("value", value); }
    int32 GetMin() const { return Vars().GetInt("min"); }
    int32 GetMax() const { return Vars().GetInt("max"); }
    int32 GetValue() const { return Vars().GetInt("value"); }
    // 0 to 100.
    int32 Percent() const;
    // "<percent>%" into the buffer.
    void PercentText(char* text, int32 size) const;
    qelTkProgressBarType GetType() const { return m_type; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

private:
    qelTkProgressBar() = default;

    qelTkProgressBarType m_type = qelTkProgressBarType::HORIZONTAL;
    bool m_bPercentage = false;
    qelTkTextCache m_texts{this};
};

// "AG_Widget:AG_ProgressBar".
extern qelTkClass g_tkProgressBarClass;
