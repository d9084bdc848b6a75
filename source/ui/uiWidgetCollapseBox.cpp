/*
 * Implements a box with a clickable header that shows or hides the content beneath it. One bit in
 * m_expanded drives everything: Request adds the content's height when it is set, Draw picks the
 * arrow's direction from it, and OnButtonDown flips it. Callers fill m_pContent, which is created
 * with the box, and a click makes the window update because the requested height changes.
 */
#include "ui/uiWidgetCollapseBox.h"

#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetLabel.h"

qelTkClass g_qelCollapseBoxClass = {"Agar(Widget:QelCollapseBox)", sizeof(QelCollapseBox), nullptr, nullptr,
                                    QelCollapseBox::Draw, QelCollapseBox::Request, QelCollapseBox::Allocate,
                                    {}, {}, nullptr};

namespace {

constexpr float TITLE_SIZE = 12.0f;
constexpr qelTkColor HEADER_COLOR = {32, 32, 32, 255};
constexpr qelColor4b ARROW_COLOR = {128, 128, 128, 255};
constexpr qelColor4b ARROW_TIP = {255, 255, 255, 255};
constexpr float ARROW_X = 16.0f;
constexpr float ARROW_Y = 12.0f;
constexpr float ARROW_HALF = 4.0f;
constexpr int32 BUTTON_LEFT = 1;

// The base corners are grey and the tip white, so the colour blends towards the tip. Indices 0, 1
// and 2 name the first vertices of the batch, which must therefore be empty on entry.
void Triangle(float x1, float y1, float x2, float y2, float tipX, float tipY) {
    g_batchedVertices.AddVertex(x1, y1, 0.0f, 0.0f, 0.0f, ARROW_COLOR);
    g_batchedVertices.AddVertex(x2, y2, 0.0f, 0.0f, 0.0f, ARROW_COLOR);
    g_batchedVertices.AddVertex(tipX, tipY, 0.0f, 0.0f, 0.0f, ARROW_TIP);
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.DrawTriangles();
}

}  // namespace

QelCollapseBox* QelCollapseBoxNew(qelTkObject* parent, const char* title) {
    QelCollapseBox* box = QEL_TK_NEW(QelCollapseBox)();
    if (!box) return nullptr;
    box->InitClass(g_qelCollapseBoxClass);
    // The box starts open, matching the content, which is not hidden here.
    box->m_expanded |= QEL_COLLAPSEBOX_EXPANDED;
    box->Events().Add("mouse-button-down", QelCollapseBox::OnButtonDown);
    box->AddFlags(QEL_TK_WIDGET_HFILL);
    box->m_pContent = qelTkBox::New(box, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    if (box->m_pContent) box->m_pContent->Layout().vertical = qelTkBoxAlign::START;
    box->m_pTitle = QelLabelNew(box, QEL_LABEL_HFILL, title, QEL_LABEL_DEFAULT_FONT, TITLE_SIZE);
    if (box->m_pTitle) QelLabelSetAlign(box->m_pTitle, QEL_LABEL_ALIGN_CENTER);
    if (parent) parent->Attach(box);
    return box;
}

// The content adds only height; the width stays at the minimum, and the horizontal fill flag lets
// the parent widen it.
void QelCollapseBox::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* box = static_cast<QelCollapseBox*>(object);
    request->w = MIN_WIDTH;
    request->h = HEADER_HEIGHT;
    if (box->Expanded() && box->m_pContent) request->h += box->m_pContent->SizeRequest().h;
}

// The content is placed even while collapsed, since Show and Hide alone decide whether it appears.
// An empty area is refused with -1.
int32 QelCollapseBox::Allocate(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    if (allocation->w <= 0 || allocation->h <= 0) return -1;
    auto* box = static_cast<QelCollapseBox*>(object);
    const int32 x = allocation->x;
    const int32 y = allocation->y;
    if (box->m_pTitle) box->m_pTitle->SizeAllocate({x, y + TITLE_TOP, allocation->w, allocation->h});
    if (box->m_pContent) box->m_pContent->SizeAllocate({x, y + HEADER_HEIGHT, allocation->w, allocation->h});
    return 0;
}

// The header and its arrow; the title and the content are child widgets
// and follow.
void QelCollapseBox::Draw(qelTkObject* object) {
    auto* box = static_cast<QelCollapseBox*>(object);
    // The arrow goes through the engine's batch, so under any other driver nothing is drawn here,
    // not even the header.
    auto* driver = dynamic_cast<qelUIDriverRHI*>(box->GetDriver());
    if (!driver || !qelRHI::cState) return;
    const qelTkRect r = box->DisplayRect();
    driver->FillRect({r.x, r.y, r.w, HEADER_HEIGHT}, HEADER_COLOR);
    // A white texture with the default shader lets the vertex colours of the arrow come through
    // unchanged.
    Draw_BindWhite();
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    const float x = static_cast<float>(r.x) + ARROW_X;
    const float y = static_cast<float>(r.y) + ARROW_Y;
    const float h = ARROW_HALF;
    // For a box at 0, 0 the centre is 16, 12. Open, the base runs from 12, 8 to 20, 8 with the tip
    // at 16, 16, pointing down; closed, the tip is at 12, 12, pointing left.
    if (box->Expanded()) {
        Triangle(x - h, y - h, x + h, y - h, x, y + h);
    } else {
        Triangle(x + h, y - h, x + h, y + h, x - h, y);
    }
}

// Any mouse button gives the box the focus, but only the left one toggles it, and only within the
// header, so clicks on the content leave it open.
void QelCollapseBox::OnButtonDown(const qelTkEvent& event) {
    auto* box = static_cast<QelCollapseBox*>(event.GetSelf());
    if (!box->IsFocused()) box->Focus();
    if (event.Int(1) != BUTTON_LEFT) return;
    const int32 x = event.Int(2);
    const int32 y = event.Int(3);
    if (x < 0 || x >= box->Width() || y < 0 || y >= HEADER_HEIGHT) return;
    box->m_expanded ^= QEL_COLLAPSEBOX_EXPANDED;
    if (box->m_pContent) {
        if (box->Expanded()) {
            box->m_pContent->Show();
        } else {
            box->m_pContent->Hide();
        }
    }
    if (qelTkWindow* window = box->GetWindow()) window->RequestUpdate();
}
