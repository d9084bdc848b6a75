/*
 * Draws a bar filled in proportion to its value, with an optional percentage centred on it. Value
 * and range live in the object's variables and are read again at each draw, so Percent is the one
 * place where they are checked and clamped. Both the fill and the label come from that whole
 * percentage and therefore agree.
 */
#include "ui/toolkit/tkProgressBar.h"

#include <cstdio>

#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkSurface.h"

qelTkClass g_tkProgressBarClass = {"AG_Widget:AG_ProgressBar", sizeof(qelTkProgressBar), nullptr, nullptr,
                                   qelTkProgressBar::Draw, qelTkProgressBar::Request, nullptr, {}, {}, nullptr};

qelTkProgressBar* qelTkProgressBar::New(qelTkObject* parent, qelTkProgressBarType type, uint32 flags) {
    qelTkProgressBar* bar = QEL_TK_NEW(qelTkProgressBar)();
    if (!bar) return nullptr;
    bar->InitClass(g_tkProgressBarClass);
    bar->m_type = type;
    bar->m_bPercentage = (flags & QEL_TK_PROGRESS_BAR_PERCENTAGE) != 0;
    if (flags & QEL_TK_PROGRESS_BAR_HFILL) bar->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_PROGRESS_BAR_VFILL) bar->AddFlags(QEL_TK_WIDGET_VFILL);
    bar->SetMin(0);
    bar->SetMax(100);
    bar->SetValue(0);
    if (parent) parent->Attach(bar);
    return bar;
}

int32 qelTkProgressBar::Percent() const {
    const int64 low = GetMin();
    const int64 high = GetMax();
    // Also keeps the division below from dividing by zero.
    if (high <= low) return 0;
    int64 value = GetValue();
    if (value < low) value = low;
    if (value > high) value = high;
    // With a range of 20 to 70, a value of 45 gives 25 * 100 / 50 = 50. The result is cut, not
    // rounded: 199 of 200 gives 99, so 100 means the maximum is reached. 64 bits hold the product
    // even for the full int range.
    return static_cast<int32>((value - low) * 100 / (high - low));
}

void qelTkProgressBar::PercentText(char* text, int32 size) const { snprintf(text, static_cast<size_t>(size), "%d%%", Percent()); }

void qelTkProgressBar::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* bar = static_cast<qelTkProgressBar*>(object);
    *request = bar->m_type == qelTkProgressBarType::HORIZONTAL ? qelTkSizeRequest{LENGTH, THICKNESS}
                                                               : qelTkSizeRequest{THICKNESS, LENGTH};
}

void qelTkProgressBar::Draw(qelTkObject* object) {
    auto* bar = static_cast<qelTkProgressBar*>(object);
    qelTkDriver* driver = bar->GetDriver();
    if (!driver) return;
    const qelTkRect r = bar->DisplayRect();
    driver->FillRect(r, bar->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BACKGROUND));
    const int32 percent = bar->Percent();
    const qelTkColor fill = bar->GetColor(qelTkWidgetState::SELECTED, qelTkStyleColor::BORDER);
    if (bar->m_type == qelTkProgressBarType::HORIZONTAL) {
        driver->FillRect({r.x, r.y, static_cast<int32>(static_cast<int64>(r.w) * percent / 100), r.h}, fill);
    } else {
        // A vertical bar fills from the bottom: at 25 % of a height of 200, h is 50 and the fill
        // starts 150 below the top.
        const int32 h = static_cast<int32>(static_cast<int64>(r.h) * percent / 100);
        driver->FillRect({r.x, r.y + r.h - h, r.w, h}, fill);
    }
    if (!bar->m_bPercentage) return;
    char text[16];
    bar->PercentText(text, sizeof(text));
    // The colour and font set for the label are undone by the pop, so they do not carry over to
    // text drawn later.
    qelTkPushTextState();
    qelTkTextColor(bar->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::TEXT));
    qelTkTextFont(bar->GetFont());
    const int32 index = bar->m_texts.Get(text);
    qelTkPopTextState();
    const qelTkSurface* surface = bar->Surfaces().SurfaceAt(index);
    // The label is centred by its surface size; without a surface the bar is left unlabelled.
    if (surface) driver->BlitSurfaceFrom(bar, bar, index, nullptr, r.x + (r.w - surface->w) / 2, r.y + (r.h - surface->h) / 2);
}
