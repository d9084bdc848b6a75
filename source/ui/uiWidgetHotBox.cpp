/*
 * Draws the rows of a menu and the dark panel behind its content. A row is a horizontal toolkit
 * box whose flag word decides what Draw adds to its faint white fill: a frame while capturing, and
 * a pulsing glow while highlighted. The glow's phase is one variable shared by the rows, so they
 * pulse together. The panel gives its whole rectangle to its children and fills itself through the
 * renderer, then hands drawing back to the toolkit's driver for the border lines.
 */
#include "ui/uiWidgetHotBox.h"

#include <algorithm>

#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "rhi/rhi.h"
#include "system/system.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetLabel.h"

qelTkClass g_qelHotBoxClass = {"Agar(Widget:Box:QelHotBox)", sizeof(QelHotBox), nullptr, nullptr, QelHotBox::Draw,
                               nullptr, nullptr, {}, {}, nullptr};
qelTkClass g_qelMenuBoxClass = {"Agar(Widget:QelMenuBox)", sizeof(QelMenuBox), nullptr, nullptr, QelMenuBox::Draw,
                                QelMenuBox::Request, QelMenuBox::Allocate, {}, {}, nullptr};

const qelTkColor QelHotBox::CAPTURE_COLOR = {229, 171, 97, 255};

namespace {

constexpr uint8 ROW_ALPHA = 16;
constexpr uint8 SHADED_ROW_ALPHA = 8;
constexpr int32 PULSE_VERTICES = 16;

float s_pulsePhase = 0.0f;

// The clamp is needed before the cast: the glow's red reaches 256 at pulse 0, which does not fit a
// byte.
uint8 Channel(float value) { return static_cast<uint8>(std::clamp(value, 0.0f, 255.0f)); }

// A row that gets hidden loses its highlight, so it does not come back still glowing.
void OnHidden(const qelTkEvent& event) {
    QelHotBoxSetHighlight(static_cast<QelHotBox*>(event.GetSelf()), false);
}

// The row cut at a third and two thirds both ways: a 4 x 4 grid of vertices
// whose outer ring is transparent, so the glow fades towards the edges.
void DrawPulse(const qelTkRect& r, float pulse) {
    // The glow is brightest at pulse 0, with red, green and blue at 255, 192 and 160 after
    // clamping, and dims to 128, 96 and 80 at pulse 1.
    const float base = 128.0f - 64.0f * pulse;
    const qelColor4b glow = {Channel(base + 32.0f * (4.0f - 2.0f * pulse)), Channel(base + 32.0f * (2.0f - pulse)),
                             Channel(base + 32.0f * (1.0f - 0.5f * pulse)), 255};
    const float xs[4] = {float(r.x), r.x + r.w / 3.0f, r.x + r.w * 2.0f / 3.0f, float(r.x + r.w)};
    const float ys[4] = {float(r.y), r.y + r.h / 3.0f, r.y + r.h * 2.0f / 3.0f, float(r.y + r.h)};
    Draw_BindWhite();
    for (int32 row = 0; row < 4; row++) {
        for (int32 column = 0; column < 4; column++) {
            const bool inner = row > 0 && row < 3 && column > 0 && column < 3;
            qelColor4b c = glow;
            c.a = inner ? 255 : 0;
            g_batchedVertices.AddVertex(xs[column], ys[row], 0.0f, 0.0f, 0.0f, c);
        }
    }
    for (int32 row = 0; row < 3; row++) {
        for (int32 column = 0; column < 3; column++) {
            // Vertices lie row by row, four to a row, so a + 1 is the right neighbour, a + 4 the
            // one below and a + 5 the one across the cell. The middle cell has a = 5 and is cut
            // into 5, 6, 10 and 5, 10, 9.
            const auto a = static_cast<uint16>(row * 4 + column);
            g_batchedVertices.AddTriangle(a, static_cast<uint16>(a + 1), static_cast<uint16>(a + 5));
            g_batchedVertices.AddTriangle(a, static_cast<uint16>(a + 5), static_cast<uint16>(a + 4));
        }
    }
    static_assert(PULSE_VERTICES == 16);
    g_batchedVertices.DrawTriangles();
}

void DrawFrame(qelTkDriver* driver, const qelTkRect& r, int32 depth, qelTkColor color) {
    // The frame is at most half the shorter side thick: a depth of 8 in a row of 100 x 10 becomes
    // 5. The inner max keeps the upper bound from falling below 1 in a tiny row, as std::clamp
    // needs its bounds in order.
    const int32 d = std::clamp(depth, 1, std::max(1, std::min(r.w, r.h) / 2));
    // The bars overlap at the corners, which does not show because the capture colour is opaque.
    driver->FillRect({r.x, r.y, r.w + 1, d + 1}, color);
    driver->FillRect({r.x, r.y + r.h - d, r.w + 1, d + 1}, color);
    driver->FillRect({r.x, r.y, d + 1, r.h + 1}, color);
    driver->FillRect({r.x + r.w - d, r.y, d + 1, r.h + 1}, color);
}

}  // namespace

float QelHotBox::PulsePhase() { return s_pulsePhase; }
void QelHotBox::SetPulsePhase(float phase) { s_pulsePhase = phase; }
// Expects a phase within 0 to 2: both 0.5 and 1.5 give 0.5, on the way up and on the way down.
float QelHotBox::Pulse(float phase) { return phase > 1.0f ? 2.0f - phase : phase; }

QelHotBox* QelHotBoxNew(qelTkObject* parent, uint32 flags) {
    QelHotBox* box = QEL_TK_NEW(QelHotBox)();
    if (!box) return nullptr;
    box->InitClass(g_qelHotBoxClass);
    // The whole word is kept, so a row can start out highlighted or shaded; the layout and fill
    // bits are also translated for the toolkit below.
    box->m_boxFlags = flags;
    qelTkBoxLayout& layout = box->Layout();
    layout.type = qelTkBoxType::HORIZONTAL;
    layout.homogeneous = (flags & QEL_HOTBOX_HOMOGENEOUS) != 0;
    layout.spacing = qelTkBox::DEFAULT_SPACING;
    layout.padding = qelTkBox::DEFAULT_PADDING;
    if (flags & QEL_HOTBOX_HFILL) box->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_HOTBOX_VFILL) box->AddFlags(QEL_TK_WIDGET_VFILL);
    box->Events().Add("widget-hidden", OnHidden);
    if (parent) parent->Attach(box);
    return box;
}

// Changes one bit and leaves the others alone, so repeating a call is harmless; the glow follows
// at the row's next Draw.
void QelHotBoxSetHighlight(QelHotBox* box, bool on) {
    if (on) {
        box->m_boxFlags |= QEL_HOTBOX_HIGHLIGHTED;
    } else {
        box->m_boxFlags &= ~QEL_HOTBOX_HIGHLIGHTED;
    }
}

void QelHotBox::Draw(qelTkObject* object) {
    auto* box = static_cast<QelHotBox*>(object);
    qelTkDriver* driver = box->GetDriver();
    if (!driver) return;
    const qelTkRect r = box->DisplayRect();
    const uint8 alpha = (box->m_boxFlags & QEL_HOTBOX_SHADED) ? SHADED_ROW_ALPHA : ROW_ALPHA;
    driver->PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    driver->FillRect({r.x, r.y, r.w + 1, r.h + 1}, {255, 255, 255, alpha});
    if (box->m_boxFlags & QEL_HOTBOX_CAPTURING) DrawFrame(driver, r, box->m_depth, CAPTURE_COLOR);
    if (box->m_boxFlags & QEL_HOTBOX_HIGHLIGHTED) {
        // The phase moves per highlighted row drawn, so two such rows pulse twice as fast as one.
        // Alone, a row needs about 134 draws for a full cycle; subtracting 2 instead of resetting
        // keeps the excess and the motion even.
        s_pulsePhase += PULSE_STEP;
        if (s_pulsePhase > 2.0f) s_pulsePhase -= 2.0f;
        DrawPulse(r, Pulse(s_pulsePhase));
    }
    driver->PopBlendingMode();
}

QelMenuBox* QelMenuBoxNew(qelTkObject* parent) {
    QelMenuBox* box = QEL_TK_NEW(QelMenuBox)();
    if (!box) return nullptr;
    box->InitClass(g_qelMenuBoxClass);
    box->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(box);
    return box;
}

// A fixed size is asked for, without consulting the children.
void QelMenuBox::Request(qelTkObject* object, qelTkSizeRequest* request) {
    (void)object;
    *request = {REQUEST_SIZE, REQUEST_SIZE};
}

int32 QelMenuBox::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    if (allocation->w <= 0 || allocation->h <= 0) return -1;
    auto* box = static_cast<QelMenuBox*>(object);
    // Every child gets the full rectangle, so several children would lie on top of one another.
    for (qelTkWidget* child = box->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
        child->SizeAllocate({allocation->x, allocation->y, allocation->w, allocation->h});
    }
    return 0;
}

// The panel is filled through a viewport of its own; the fill is blended so
// that its look does not depend on what earlier drawing left enabled.
void QelMenuBox::Draw(qelTkObject* object) {
    auto* box = static_cast<QelMenuBox*>(object);
    auto* driver = dynamic_cast<qelUIDriverRHI*>(box->GetDriver());
    // Under a driver of another kind the panel draws nothing, its border included.
    if (!driver || !qelRHI::cState) return;
    const qelTkRect r = box->DisplayRect();
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    // The viewport counts from the bottom of the window while the rectangle counts from the top,
    // hence the flip.
    qelRHI::cState->SetViewport(r.x, height - (r.y + r.h), r.w, r.h);
    Draw_BindWhite();
    driver->PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    Draw_FullScreenQuad({0, 0, 0, FILL_ALPHA});
    driver->PopBlendingMode();
    // The border below is in window coordinates, so the full viewport and the driver's own
    // rendering must be back first.
    qelRHI::cState->SetViewport(0, 0, width, height);
    driver->ReenterRendering();
    const qelTkColor line = box->GetPaletteColor(qelTkWidgetState::NORMAL, qelTkPaletteEntry::LINE);
    // The last column and row inside the panel: at x 10 with a width of 100 the right line runs at
    // 109.
    const int32 x2 = r.x + r.w - 1;
    const int32 y2 = r.y + r.h - 1;
    driver->DrawLine(r.x, r.y, x2, r.y, line);
    driver->DrawLine(x2, r.y, x2, y2, line);
    driver->DrawLine(x2, y2, r.x, y2, line);
    driver->DrawLine(r.x, y2, r.x, r.y, line);
}
