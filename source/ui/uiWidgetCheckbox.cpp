/*
 * Extends the toolkit's check box with a textured check mark and with activation by the bound menu
 * action. The texture is loaded on creation, held by reference and released in Destroy. Draw lets
 * the toolkit paint the box first and then lays the mark over it through the engine's vertex
 * batch, and the box stays usable when the texture is missing.
 */
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "ui/uiWidgetButton.h"

qelTkClass g_qelCheckboxClass = {"Agar(Widget:Checkbox:QelCheckbox)", sizeof(QelCheckbox), nullptr,
                                 QelCheckbox::Destroy, QelCheckbox::Draw, nullptr, nullptr, {}, {}, nullptr};

namespace {
// The check mark sits this far inside the box's top-left corner.
constexpr int32 MARK_INSET = 2;
}  // namespace

QelCheckbox* QelCheckboxNew(qelTkObject* parent, uint32 flags, const char* label) {
    QelCheckbox* box = QEL_TK_NEW(QelCheckbox)();
    if (!box) return nullptr;
    box->InitClass(g_qelCheckboxClass);
    box->Setup(flags, label);
    // The bound action in place of the toolkit's Return and space.
    box->Events().Set("key-down", QelCheckbox::OnKeyDown);
    // Without render resources the pointer stays null, and Draw then shows the toolkit's box
    // alone.
    if (g_pRenderResources) box->m_pCheckTexture = g_pRenderResources->LoadTextureFromFile(QEL_CHECK_MARK_FILE, 1, 1);
    if (parent) parent->Attach(box);
    return box;
}

// The handler is stored with the arguments that the format describes and runs on
// "checkbox-changed".
QelCheckbox* QelCheckboxNewFn(qelTkObject* parent, uint32 flags, const char* label, qelTkEventFn fn,
                              const char* format, ...) {
    QelCheckbox* box = QelCheckboxNew(parent, flags, label);
    if (!box) return nullptr;
    va_list args;
    va_start(args, format);
    box->Events().AddV("checkbox-changed", fn, format, args);
    va_end(args);
    return box;
}

void QelCheckboxToggle(QelCheckbox* box) { box->Toggle(); }

void QelCheckbox::OnKeyDown(const qelTkEvent& event) {
    auto* box = static_cast<QelCheckbox*>(event.GetSelf());
    if (box->IsEnabled() && UI_ToolkitKeyBound(event.Int(1), QEL_MENU_SELECT)) box->Toggle();
}

// Gives up only this box's reference; the texture lives on while others hold one.
void QelCheckbox::Destroy(qelTkObject* object) { static_cast<QelCheckbox*>(object)->m_pCheckTexture.Release(); }

void QelCheckbox::Draw(qelTkObject* object) {
    auto* box = static_cast<QelCheckbox*>(object);
    qelTkCheckbox::Draw(object);
    qelTexture* mark = box->m_pCheckTexture.Get();
    // The mark needs a checked box, a loaded texture and a live render state; otherwise the
    // toolkit's drawing stands as it is.
    if (!box->GetState() || !mark || !mark->m_pTexture.IsValid() || !qelRHI::cState) return;
    const qelTkFont* font = box->GetFont() ? box->GetFont() : qelTkDefaultFont();
    const int32 lineHeight = font ? font->Height() : qelTkCheckbox::BOX_SIZE;
    const qelTkRect r = box->DisplayRect();
    qelTkDriver* driver = box->GetDriver();
    qelRHI::cState->BindTexture(mark->m_pTexture.Get());
    // The push and the pop test the same driver pointer, so they stay paired.
    if (driver) driver->PushBlendingMode(qelTkBlendFn::SRC_ALPHA, qelTkBlendFn::ONE_MINUS_SRC_ALPHA);
    // The inset is taken off both ends: a line height of 16 gives a mark 12 high, starting 2 below
    // the top.
    g_batchedVertices.AddQuad(static_cast<float>(r.x + MARK_INSET), static_cast<float>(r.y + MARK_INSET), 0.0f,
                              static_cast<float>(r.w - 2 * MARK_INSET), static_cast<float>(lineHeight - 2 * MARK_INSET),
                              0.0f, 0.0f, 1.0f, 1.0f, {255, 255, 255, 255});
    // The quad is only queued until this call, so it has to be drawn before the blending mode is
    // restored.
    g_batchedVertices.DrawTriangles();
    if (driver) driver->PopBlendingMode();
}
