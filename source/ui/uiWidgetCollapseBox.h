#pragma once
// Two widgets of the editor's property panels: QelCollapseBox, a titled
// section whose content folds away when its header is clicked, and
// QelColorPicker, a square in which the user picks the saturation and value
// of a colour of fixed hue. The square is painted by the shader
// "progs/colorPicker"; the picker keeps the chosen colour both as hue,
// saturation and value and as RGBA bytes.

#include "core/types.h"
#include "ui/toolkit/toolkit.h"

class QelLabel;

constexpr uint32 QEL_COLLAPSEBOX_EXPANDED = 0x1;

class QelCollapseBox : public qelTkWidget {
public:
    static constexpr int32 HEADER_HEIGHT = 25;
    static constexpr int32 TITLE_TOP = 4;
    static constexpr int32 MIN_WIDTH = 100;

    qelTkBox* m_pContent = nullptr;
    QelLabel* m_pTitle = nullptr;
    uint32 m_expanded = QEL_COLLAPSEBOX_EXPANDED;

    bool Expanded() const { return (m_expanded & QEL_COLLAPSEBOX_EXPANDED) != 0; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

private:
    friend QelCollapseBox* QelCollapseBoxNew(qelTkObject*, const char*);
    static void OnButtonDown(const qelTkEvent& event);
};

// The caller adds the section's widgets to the content box.
QelCollapseBox* QelCollapseBoxNew(qelTkObject* parent, const char* title);

class QelColorPicker : public qelTkWidget {
public:
    static constexpr int32 MARKER_HALF_SIZE = 16;

    int32 m_requestedWidth = 100;
    int32 m_requestedHeight = 100;
    float m_hue = 0.0f;  // a share of a full turn
    float m_saturation = 0.0f;
    float m_invertedValue = 0.0f;  // 0 at the top of the square
    qelColor4b m_color = {0, 0, 0, 255};

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

private:
    friend QelColorPicker* QelColorPickerNew(qelTkObject*, const qelColor4b&);
    static void OnButtonDown(const qelTkEvent& event);
};

QelColorPicker* QelColorPickerNew(qelTkObject* parent, const qelColor4b& color);

// "Agar(Widget:QelCollapseBox)" and "Agar(Widget:QelColorPicker)".
extern qelTkClass g_qelCollapseBoxClass;
extern qelTkClass g_qelColorPickerClass;
