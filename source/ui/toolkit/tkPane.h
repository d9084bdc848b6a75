#pragma once
// The pane: two divisions side by side (a horizontal pane) or one above the
// other (a vertical pane), each a box, with a divider between them that code
// moves (MoveDivider) and the left mouse button drags. The divider's place
// is the first division's length; it is kept inside the pane, and a place
// asked for before the pane is laid out is taken at the layout.

#include "core/types.h"
#include "ui/toolkit/tkBox.h"

enum class qelTkPaneType : uint8 { HORIZONTAL, VERTICAL };

// Pane flags as the editor passes them.
constexpr uint32 QEL_TK_PANE_HFILL = 0x1;
constexpr uint32 QEL_TK_PANE_VFILL = 0x2;

class qelTkPane : public qelTkWidget {
public:
    static constexpr int32 DIVIDER_SIZE = 5;

    static qelTkPane* New(qelTkObject* parent, qelTkPaneType type, uint32 flags);

    qelTkBox* Division(int32 index) const { return index == 0 ? m_pDivisions[0] : index == 1 ? m_pDivisions[1] : nullptr; }
    qelTkPaneType GetType() const { return m_type; }
    // Returns the place the divider takes (clamped once laid out).
    int32 MoveDivider(int32 position);
    int32 DividerPosition() const { return m_position; }
    bool IsDragging() const { return m_bDragging; }

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

private:
    qelTkPane() = default;
    static void OnButtonDown(const qelTkEvent& event);
    static void OnButtonUp(const qelTkEvent& event);
    static void OnMotion(const qelTkEvent& event);
    int32 Length() const;
    int32 ClampPosition(int32 position) const;
    void Place();

    qelTkBox* m_pDivisions[2] = {};
    qelTkPaneType m_type = qelTkPaneType::HORIZONTAL;
    int32 m_position = -1;  // -1: half of the pane at its first layout
    bool m_bDragging = false;
};

// "AG_Widget:AG_Pane".
extern qelTkClass g_tkPaneClass;
