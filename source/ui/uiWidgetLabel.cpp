/*
 * Creates, measures and draws the text and picture widgets. The constructors fill in text, font or
 * texture before attaching the widget to its parent, so it is complete once the parent holds it.
 * Request reports the content's size plus paddings, and Draw works from the rectangle the layout
 * gave back. Lacking a loaded font or a texture is no error: the widget asks for its paddings
 * alone and draws nothing.
 */
#include "ui/uiWidgetLabel.h"

#include <cstdarg>

#include "renderer/batchedVertices.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/texture.h"
#include "rhi/rhi.h"
#include "system/system.h"

qelTkClass g_qelLabelClass = {"Agar(Widget:QelLabel)", sizeof(QelLabel), nullptr, nullptr, QelLabel::Draw,
                              QelLabel::Request, UI_AllocateNonEmpty, {}, {}, nullptr};
qelTkClass g_qelImageClass = {"Agar(Widget:QelImage)", sizeof(QelImage), nullptr, QelImage::Destroy, QelImage::Draw,
                              QelImage::Request, UI_AllocateNonEmpty, {}, {}, nullptr};

namespace {

// The label font's two further arguments: a distance-field atlas, filter 2.
constexpr bool LABEL_DISTANCE_FIELD = false;
constexpr int32 LABEL_FONT_FILTER = 2;
// Pictures are drawn at their own size in a window of this many lines.
constexpr float REFERENCE_LINES = 1080.0f;

// A widget that is not in a window yet has nothing to mark.
void MarkWindowDirty(qelTkWidget* widget) {
    if (qelTkWindow* window = widget->GetWindow()) window->MarkDirty();
}

}  // namespace

// Returns -1 to refuse an empty rectangle and 0 to accept; there are no children to place.
int32 UI_AllocateNonEmpty(qelTkObject* object, const qelTkSizeAllocation* allocation) {
    (void)object;
    return allocation->w <= 0 || allocation->h <= 0 ? -1 : 0;
}

QelLabel* QelLabelNew(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size) {
    QelLabel* label = QEL_TK_NEW(QelLabel)();
    if (!label) return nullptr;
    label->InitClass(g_qelLabelClass);
    label->m_labelFlags |= flags;
    // Null text becomes an empty string, and below a null font file selects the default font.
    label->m_text = qelStr::FromUTF8(text ? text : "");
    label->m_pFont = qelFont::AllocTrueType(fontFile ? fontFile : QEL_LABEL_DEFAULT_FONT, size, LABEL_DISTANCE_FIELD,
                                            LABEL_FONT_FILTER);
    if (flags & QEL_LABEL_HFILL) label->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_LABEL_VFILL) label->AddFlags(QEL_TK_WIDGET_VFILL);
    if (parent) parent->Attach(label);
    return label;
}

QelLabel* QelLabelNewFont(qelTkObject* parent, uint32 flags, const char* text, const qelUIFontSpec& font) {
    return QelLabelNew(parent, flags, text, font.file, font.size);
}

// Replaces the text and nothing else: the window is not marked dirty here, as it is by the setters
// of alignment and state.
void QelLabelSetText(QelLabel* label, const char* text) { label->m_text = qelStr::FromUTF8(text ? text : ""); }

void QelLabelSetTextf(QelLabel* label, const char* format, ...) {
    va_list args;
    va_start(args, format);
    QelLabelSetTextv(label, format, args);
    va_end(args);
}

// The formatted result goes on as plain text, so a percent sign that came in through an argument
// is not expanded again.
void QelLabelSetTextv(QelLabel* label, const char* format, va_list args) {
    QelLabelSetText(label, qelStr::VFormat(format, args));
}

void QelLabelSetAlign(QelLabel* label, int32 align) {
    label->m_align = align;
    MarkWindowDirty(label);
}

void QelLabelSetState(QelLabel* label, int32 state) {
    label->m_state = state;
    MarkWindowDirty(label);
}

namespace {
// A font whose file was missing draws nothing and measures nothing.
bool HasFont(const QelLabel* label) { return label->m_pFont && label->m_pFont->m_bLoaded; }
}  // namespace

// The fraction is cut off, not rounded: 41.7 gives 41. The paddings are left to Request.
int32 QelLabelTextWidth(const QelLabel* label) {
    if (!HasFont(label)) return 0;
    return static_cast<int32>(qelFont::StringWidth(label->m_pFont, label->m_text.c_str(), 1.0f, 0));
}

int32 QelLabelTextHeight(const QelLabel* label) {
    if (!HasFont(label)) return 0;
    return static_cast<int32>(qelFont::StringHeight(label->m_pFont, label->m_text.c_str(), 1.0f));
}

void QelLabel::Draw(qelTkObject* object) {
    auto* label = static_cast<QelLabel*>(object);
    const qelTkRect r = label->DisplayRect();
    // A label given no room (a row scrolled out of its box) shows nothing.
    if (!HasFont(label) || r.w <= 0 || r.h <= 0) return;
    // An alignment other than centre is drawn from the left edge.
    const bool centred = label->m_align == QEL_LABEL_ALIGN_CENTER;
    // DrawString gets the middle of the rectangle together with the centred flag, or else the left
    // edge: at x 10 with a width of 101 the middle is 60.
    const int32 x = centred ? r.x + r.w / 2 : r.x;
    // The bottom padding lifts the text: at y 100 with a padding of 4 it is drawn at 97.02. The
    // other three paddings count in Request but do not move the text here.
    const float y = static_cast<float>(r.y) + 1.02f - static_cast<float>(label->m_padBottom);
    qelFont::DrawString(label->m_pFont, label->m_text.c_str(), static_cast<float>(x), y, 1.0f, centred, label->m_color,
                        label->m_color);
}

void QelLabel::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* label = static_cast<QelLabel*>(object);
    request->w = QelLabelTextWidth(label) + label->m_padLeft + label->m_padRight;
    request->h = QelLabelTextHeight(label) + label->m_padTop + label->m_padBottom;
}

QelImage* QelImageNew(qelTkObject* parent, const char* file, float scale, const qelColor4b& tint) {
    QelImage* image = QEL_TK_NEW(QelImage)();
    if (!image) return nullptr;
    image->InitClass(g_qelImageClass);
    image->m_scale = scale;
    image->m_tint = tint;
    // Without the renderer's resources the image stays without a texture, which Draw and Request
    // both allow for.
    if (g_pRenderResources) image->m_pTexture = g_pRenderResources->LoadTextureFromFile(file, 1, 1);
    if (parent) parent->Attach(image);
    return image;
}

// Gives up the image's reference to its texture when the toolkit destroys the widget.
void QelImage::Destroy(qelTkObject* object) { static_cast<QelImage*>(object)->m_pTexture.Release(); }

void QelImage::Draw(qelTkObject* object) {
    auto* image = static_cast<QelImage*>(object);
    qelTexture* texture = image->m_pTexture.Get();
    if (!texture || !texture->m_pTexture.IsValid() || !qelRHI::cState) return;
    qelRHI::cState->BindTexture(texture->m_pTexture.Get());
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->BindDefaultShader();
    const qelTkRect r = image->DisplayRect();
    // The picture is stretched to whatever the paddings leave: with the default 4 at left and top,
    // a 100 x 50 rectangle gives a quad of 96 x 46. Its proportions hold only if the layout grants
    // them.
    const float w = static_cast<float>(r.w - image->m_padLeft - image->m_padRight);
    const float h = static_cast<float>(r.h - image->m_padTop - image->m_padBottom);
    g_batchedVertices.AddQuad(static_cast<float>(r.x + image->m_padLeft), static_cast<float>(r.y + image->m_padTop),
                              0.0f, w, h, 0.0f, 0.0f, 1.0f, 1.0f, image->m_tint);
    g_batchedVertices.DrawTriangles();
}

void QelImage::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* image = static_cast<QelImage*>(object);
    int32 w = 0;
    int32 h = 0;
    if (const qelTexture* texture = image->m_pTexture.Get()) {
        int32 windowWidth = 0;
        int32 windowHeight = 0;
        if (g_pSystem) g_pSystem->GetWindowSize(windowWidth, windowHeight);
        // In a window 540 lines high the factor is 0.5 at scale 1, so a texture 200 wide asks for
        // 100 plus paddings. With no system object the height stays 0, and so does the picture's
        // size.
        const float m = static_cast<float>(windowHeight) / REFERENCE_LINES * image->m_scale;
        w = static_cast<int32>(static_cast<float>(texture->m_width) * m);
        h = static_cast<int32>(static_cast<float>(texture->m_height) * m);
    }
    request->w = w + image->m_padLeft + image->m_padRight;
    request->h = h + image->m_padTop + image->m_padBottom;
}
