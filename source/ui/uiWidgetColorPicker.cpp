/*
 * Paints a square for choosing saturation and value, and turns presses on it into a colour.
 * QelColorPickerNew splits the given RGBA colour into hue, saturation and inverted value; a press
 * changes the last two, and Draw paints the square and marker from them before converting them
 * back to RGB. The RGBA colour therefore trails a press until the next Draw that gets past its
 * early return. Drawing goes straight to the renderer through a viewport laid over the square.
 */
#include <algorithm>

#include "math/color.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetCollapseBox.h"
#include "ui/uiWidgetLabel.h"

qelTkClass g_qelColorPickerClass = {"Agar(Widget:QelColorPicker)", sizeof(QelColorPicker), nullptr, nullptr,
                                    QelColorPicker::Draw, QelColorPicker::Request, UI_AllocateNonEmpty,
                                    {}, {}, nullptr};

namespace {

constexpr uint32 PICKER_WIDGET_FLAGS = 0x1;
constexpr const char* PICKER_SHADER = "progs/colorPicker";
constexpr qelColor4b OPAQUE_BLACK = {0, 0, 0, 255};
constexpr qelColor4b WHITE = {255, 255, 255, 255};

void MarkerEdge(float x1, float y1, float x2, float y2) {
    g_batchedVertices.AddLineColor(x1, y1, 0.0f, x2, y2, 0.0f, WHITE);
    g_batchedVertices.DrawLines();
}

// The square painted through the picker's own shader over black: without
// the shader the default program leaves it plain white.
void PaintSquare(const QelColorPicker& picker, const qelTkRect& r, int32 windowHeight) {
    const float size[2] = {static_cast<float>(r.w), static_cast<float>(r.h)};
    // Overwrites the view width and the float after it with the square's size, ahead of the quads
    // below.
    g_renderViewBlock->Update(size, RVO_VIEW_WIDTH, sizeof(size));
    // The origin is the square's lower left corner counted from the bottom of the window, as for
    // the viewport in Draw: in a window 1080 high, a square at y 100 and 200 high gives 1080 - 300
    // = 780.
    const colorPickerParams_t params = {static_cast<float>(r.x), static_cast<float>(windowHeight - (r.y + r.h)),
                                        picker.m_hue, 0.0f};
    g_colorPickerParamsBlock->Update(&params, 0, sizeof(params));
    Draw_BindWhite();
    Draw_FullScreenQuad(OPAQUE_BLACK);
    qelRHIShader* shader = qelRHI::cShaderManager ? qelRHI::cShaderManager->FindShader(PICKER_SHADER) : nullptr;
    if (shader) shader->Bind();
    Draw_FullScreenQuad(WHITE);
}

// The marker is placed in full-window 2D units, which the widget's viewport
// maps onto the square.
void DrawMarker(const QelColorPicker& picker, int32 windowWidth, int32 windowHeight) {
    // PaintSquare may have left the picker's own shader bound, and the marker needs the default
    // one.
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    qelRHI::cState->SetCull(false);
    Draw_BeginFullScreen2D();
    const float x = static_cast<float>(windowWidth) * picker.m_saturation;
    const float y = static_cast<float>(windowHeight) * picker.m_invertedValue;
    // The half size is in window units too, so the marker shrinks with the square: with a window
    // 1600 wide and a square 100 wide, its 32 units cover 2 pixels.
    const float h = static_cast<float>(QelColorPicker::MARKER_HALF_SIZE);
    MarkerEdge(x - h, y - h, x + h, y - h);
    MarkerEdge(x + h, y - h, x + h, y + h);
    MarkerEdge(x + h, y + h, x - h, y + h);
    MarkerEdge(x - h, y + h, x - h, y - h);
    Draw_End2D();
}

}  // namespace

QelColorPicker* QelColorPickerNew(qelTkObject* parent, const qelColor4b& color) {
    QelColorPicker* picker = QEL_TK_NEW(QelColorPicker)();
    if (!picker) return nullptr;
    picker->InitClass(g_qelColorPickerClass);
    picker->AddFlags(PICKER_WIDGET_FLAGS);
    picker->Events().Add("mouse-button-down", QelColorPicker::OnButtonDown);
    picker->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    picker->m_color = color;
    float value = 0.0f;
    qelMath::RGBToHSV(color.r, color.g, color.b, picker->m_hue, picker->m_saturation, value);
    // Kept inverted because y runs down the square: a value of 0.8 puts the marker at 0.2 of the
    // height.
    picker->m_invertedValue = 1.0f - value;
    if (parent) parent->Attach(picker);
    return picker;
}

void QelColorPicker::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* picker = static_cast<QelColorPicker*>(object);
    request->w = picker->m_requestedWidth;
    request->h = picker->m_requestedHeight;
}

// The button is not looked at. In a 100 x 100 square a press at (25, 40) gives saturation 0.25 and
// inverted value 0.4, that is a value of 0.6; the hue stays as it was.
void QelColorPicker::OnButtonDown(const qelTkEvent& event) {
    auto* picker = static_cast<QelColorPicker*>(event.GetSelf());
    if (!picker->IsFocused()) picker->Focus();
    // Guards the divisions below against a zero size; the picker has taken the focus by then but
    // keeps its colour.
    if (picker->Width() <= 0 || picker->Height() <= 0) return;
    picker->m_saturation = static_cast<float>(event.Int(2)) / static_cast<float>(picker->Width());
    picker->m_invertedValue = static_cast<float>(event.Int(3)) / static_cast<float>(picker->Height());
}

void QelColorPicker::Draw(qelTkObject* object) {
    auto* picker = static_cast<QelColorPicker*>(object);
    auto* driver = dynamic_cast<qelUIDriverRHI*>(picker->GetDriver());
    if (!driver || !qelRHI::cState) return;
    const qelTkRect r = picker->DisplayRect();
    int32 windowWidth = 0;
    int32 windowHeight = 0;
    g_pSystem->GetWindowSize(windowWidth, windowHeight);
    qelRHI::cState->SetViewport(r.x, windowHeight - (r.y + r.h), r.w, r.h);
    PaintSquare(*picker, r, windowHeight);
    DrawMarker(*picker, windowWidth, windowHeight);
    // Alpha is not passed, so the conversion leaves it alone.
    qelMath::HSVToRGB(picker->m_hue, picker->m_saturation, 1.0f - picker->m_invertedValue, picker->m_color.r,
                      picker->m_color.g, picker->m_color.b);
    // The full window's viewport must be back before the driver goes on, or later drawing would be
    // squeezed into the square.
    qelRHI::cState->SetViewport(0, 0, windowWidth, windowHeight);
    driver->ReenterRendering();
}
