#pragma once
// Boxes: widgets that line their child widgets up along one axis, and
// separators between them.
//
// The layout rule (windows use it for their content, as a vertical box):
// - Along the axis each placed child takes its requested length, and the
//   children follow each other with `spacing` between them, `padding` inside
//   the box's edges. A homogeneous box (0x1) gives every child the same
//   length: the room along the axis divided by their number.
// - Room left over goes to the children that fill along the axis (the
//   horizontal fill flag in a horizontal box, the vertical one in a vertical
//   box), shared equally, the first ones taking the odd pixels. Without such
//   children the row as a whole is aligned by the box's alignment along the
//   axis (0 start, 1 centre, 2 end).
// - Across the axis a child that fills across takes the whole room,
//   otherwise its request (at most the room), aligned by the other
//   alignment.
// - A child that does not advance (widget flag 0x4000) is placed where the
//   next child would go, with its request, and takes no room.
// - Hidden children take no room. Without room every child gets 0, never a
//   negative size; the row is cut at the box's far edge.
// - Requests are clamped to 0..32767 before any sum, and so are the sums.

#include "core/types.h"
#include "ui/toolkit/tkWidget.h"

enum class qelTkBoxType : uint8 { HORIZONTAL, VERTICAL };

constexpr uint32 QEL_TK_BOX_HOMOGENEOUS = 0x1;
constexpr uint32 QEL_TK_BOX_HFILL = 0x2;
constexpr uint32 QEL_TK_BOX_VFILL = 0x4;

// Alignments along and across the axis: 0 start, 1 centre, 2 end.
enum class qelTkBoxAlign : int32 { START = 0, CENTER = 1, END = 2 };

struct qelTkBoxLayout {
    qelTkBoxType type = qelTkBoxType::VERTICAL;
    bool homogeneous = false;
    int32 spacing = 0;
    int32 padding = 0;
    qelTkBoxAlign horizontal = qelTkBoxAlign::START;
    qelTkBoxAlign vertical = qelTkBoxAlign::START;

    // The size the children ask for, padding included.
    qelTkSizeRequest Request(qelTkWidget& box) const;
    // Places the children inside the area (in window pixels).
    void Allocate(qelTkWidget& box, const qelTkSizeAllocation& area) const;
};

class qelTkBox : public qelTkWidget {
public:
    static constexpr int32 DEFAULT_SPACING = 2;
    static constexpr int32 DEFAULT_PADDING = 2;

    // Flags: QEL_TK_BOX_*; 0x2 and 0x4 make the box fill its parent too.
    static qelTkBox* New(qelTkObject* parent, qelTkBoxType type, uint32 flags);

    qelTkBoxLayout& Layout() { return m_layout; }
    void SetHomogeneous(bool homogeneous) { m_layout.homogeneous = homogeneous; }
    void SetSpacing(int32 spacing) { m_layout.spacing = qelTkClampSize(spacing); }
    void SetPadding(int32 padding) { m_layout.padding = qelTkClampSize(padding); }
    // Values outside 0..2 leave the alignment as it is.
    void SetHorizAlign(int32 align);
    void SetVertAlign(int32 align);

    // The class operations.
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);

protected:
    qelTkBox() = default;

private:

    qelTkBoxLayout m_layout;
};

// A line across a box: a horizontal separator in a vertical box, a vertical
// one in a horizontal box.
class qelTkSeparator : public qelTkWidget {
public:
    static constexpr int32 DEFAULT_PADDING = 2;

    static qelTkSeparator* New(qelTkObject* parent, qelTkBoxType type);
    qelTkBoxType GetType() const { return m_type; }

    // The class operations.
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static void Draw(qelTkObject* object);

protected:
    qelTkSeparator() = default;

private:

    qelTkBoxType m_type = qelTkBoxType::HORIZONTAL;
    int32 m_padding = DEFAULT_PADDING;
};

// "AG_Widget:AG_Box" and "AG_Widget:AG_Separator".
extern qelTkClass g_tkBoxClass;
extern qelTkClass g_tkSeparatorClass;
