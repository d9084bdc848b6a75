#pragma once
// The selectable row of a menu (QelHotBox), a box whose flag word carries
// the row's bits, and the dark panel behind a menu's content (QelMenuBox).

#include "ui/toolkit/toolkit.h"

constexpr uint32 QEL_HOTBOX_HOMOGENEOUS = 0x01;
constexpr uint32 QEL_HOTBOX_HFILL = 0x02;
constexpr uint32 QEL_HOTBOX_VFILL = 0x04;
constexpr uint32 QEL_HOTBOX_HIGHLIGHTED = 0x08;
constexpr uint32 QEL_HOTBOX_MENU_ROW = 0x10;
constexpr uint32 QEL_HOTBOX_SHADED = 0x20;
constexpr uint32 QEL_HOTBOX_CAPTURING = 0x40;

class QelHotBox : public qelTkBox {
public:
    uint32 m_boxFlags = 0;
    int32 m_depth = 1;  // the capture frame's thickness

    bool IsHighlighted() const { return (m_boxFlags & QEL_HOTBOX_HIGHLIGHTED) != 0; }

    static void Draw(qelTkObject* object);

    // The pulse's phase, shared by every highlighted row: it advances by a
    // step at each highlighted row drawn.
    static constexpr float PULSE_STEP = 0.015f;
    static float PulsePhase();
    static void SetPulsePhase(float phase);
    // The triangle wave of the phase: 0 to 1 and back over 0..2.
    static float Pulse(float phase);
    static const qelTkColor CAPTURE_COLOR;
};

QelHotBox* QelHotBoxNew(qelTkObject* parent, uint32 flags);
void QelHotBoxSetHighlight(QelHotBox* box, bool on);

class QelMenuBox : public qelTkWidget {
public:
    static constexpr int32 REQUEST_SIZE = 100;
    static constexpr uint8 FILL_ALPHA = 204;

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
    static int32 Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation);
};

QelMenuBox* QelMenuBoxNew(qelTkObject* parent);

// "Agar(Widget:Box:QelHotBox)" and "Agar(Widget:QelMenuBox)".
extern qelTkClass g_qelHotBoxClass;
extern qelTkClass g_qelMenuBoxClass;
