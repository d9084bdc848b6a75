#pragma once
// The engine's text and picture widgets: QelLabel draws one line of text in
// a TrueType font rasterised by the renderer (not the toolkit's own text
// engine), QelImage a packaged texture scaled with the window's height.
// Captions of buttons, menu rows and editor panels are made of them.

#include "framework/kstring.h"
#include "framework/refCount.h"
#include "ui/toolkit/toolkit.h"

class qelFont;
class qelTexture;

constexpr uint32 QEL_LABEL_HFILL = 0x1;
constexpr uint32 QEL_LABEL_VFILL = 0x2;
constexpr int32 QEL_LABEL_ALIGN_LEFT = 0;
constexpr int32 QEL_LABEL_ALIGN_CENTER = 1;
constexpr const char* QEL_LABEL_DEFAULT_FONT = "fonts/Vera.ttf";

// A font file (none: the label font) and its size.
struct qelUIFontSpec {
    const char* file;
    float size;
};

class QelLabel : public qelTkWidget {
public:
    int32 m_padLeft = 0;
    int32 m_padRight = 0;
    int32 m_padTop = 0;
    int32 m_padBottom = 0;
    int32 m_align = QEL_LABEL_ALIGN_LEFT;
    int32 m_state = 1;
    qelStr m_text;
    uint32 m_labelFlags = 0;
    qelColor4b m_color = {255, 255, 255, 255};
    qelFont* m_pFont = nullptr;

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
};

// The rule every engine widget without children to place follows: nothing
// is drawn into an empty rectangle.
int32 UI_AllocateNonEmpty(qelTkObject* object, const qelTkSizeAllocation* allocation);

// The text is UTF-8 and shown as the engine's code page has it; it is never
// read as a format.
QelLabel* QelLabelNew(qelTkObject* parent, uint32 flags, const char* text, const char* fontFile, float size);
QelLabel* QelLabelNewFont(qelTkObject* parent, uint32 flags, const char* text, const qelUIFontSpec& font);
void QelLabelSetText(QelLabel* label, const char* text);
void QelLabelSetTextf(QelLabel* label, const char* format, ...) __attribute__((format(printf, 2, 3)));
void QelLabelSetTextv(QelLabel* label, const char* format, va_list args);
void QelLabelSetAlign(QelLabel* label, int32 align);
void QelLabelSetState(QelLabel* label, int32 state);
int32 QelLabelTextWidth(const QelLabel* label);
int32 QelLabelTextHeight(const QelLabel* label);
// Paddings of a label, a button or an image; -1 keeps a value.
void qelUI_SetPadding(qelTkWidget* widget, int32 left, int32 right, int32 top, int32 bottom);

class QelImage : public qelTkWidget {
public:
    int32 m_padLeft = 4;
    int32 m_padRight = 0;
    int32 m_padTop = 4;
    int32 m_padBottom = 0;
    float m_scale = 1.0f;
    uint8 m_unused = 0;
    qelColor4b m_tint = {255, 255, 255, 255};
    qelRefCountPtr<qelTexture> m_pTexture;

    static void Destroy(qelTkObject* object);
    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);
};

// A missing picture shows the renderer's default texture.
QelImage* QelImageNew(qelTkObject* parent, const char* file, float scale, const qelColor4b& tint);

// "Agar(Widget:QelLabel)" and "Agar(Widget:QelImage)".
extern qelTkClass g_qelLabelClass;
extern qelTkClass g_qelImageClass;
