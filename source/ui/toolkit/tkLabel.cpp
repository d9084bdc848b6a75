/*
 * Keeps a label's text and draws it from a cached picture. Setting a text or the justification
 * only changes fields and raises the dirty flag; rendering waits until TextSurface is asked for
 * the picture, as Draw does. Request measures the same text in the same font without needing the
 * picture. Padding is added when measuring and drawing, outside the picture.
 */
#include "ui/toolkit/tkLabel.h"

#include <cstdio>
#include <cstring>

#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkSurface.h"

qelTkClass g_tkLabelClass = {"AG_Widget:AG_Label", sizeof(qelTkLabel), nullptr, nullptr, qelTkLabel::Draw,
                             qelTkLabel::Request, nullptr, {}, {}, nullptr};

qelTkLabel* qelTkLabel::New(qelTkObject* parent, uint32 flags, const char* text) {
    qelTkLabel* label = QEL_TK_NEW(qelTkLabel)();
    if (!label) return nullptr;
    label->InitClass(g_tkLabelClass);
    label->m_labelFlags = flags;
    label->m_justify = qelTkJustify::LEFT;
    label->m_padLeft = label->m_padRight = 2;
    label->m_padTop = label->m_padBottom = 1;
    label->m_surface = -1;
    // Starts raised, so TextSurface does not compare against the rendered font and colour before
    // it has stored them once.
    label->m_bDirty = true;
    if (flags & QEL_TK_LABEL_HFILL) label->AddFlags(QEL_TK_WIDGET_HFILL);
    if (flags & QEL_TK_LABEL_VFILL) label->AddFlags(QEL_TK_WIDGET_VFILL);
    label->SetText(text);
    if (parent) parent->Attach(label);
    return label;
}

// Builds the label unattached and empty first, so the parent receives it with its text in place.
qelTkLabel* qelTkLabel::NewFormatted(qelTkObject* parent, uint32 flags, const char* format, ...) {
    qelTkLabel* label = New(nullptr, flags, nullptr);
    if (!label) return nullptr;
    va_list args;
    va_start(args, format);
    label->SetTextV(format, args);
    va_end(args);
    if (parent) parent->Attach(label);
    return label;
}

void qelTkLabel::SetText(const char* text) {
    // The text is cut to 1023 characters, and null counts as empty.
    snprintf(m_text, sizeof(m_text), "%s", text ? text : "");
    m_bDirty = true;
}

void qelTkLabel::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetTextV(format, args);
    va_end(args);
}

void qelTkLabel::SetTextV(const char* format, va_list args) {
    vsnprintf(m_text, sizeof(m_text), format ? format : "", args);
    m_bDirty = true;
}

void qelTkLabel::SetJustify(qelTkJustify justify) {
    m_justify = justify;
    m_bDirty = true;
}

// A negative value leaves that side as it was. The picture holds no padding, so it need not be
// rendered again.
void qelTkLabel::SetPadding(int32 left, int32 right, int32 top, int32 bottom) {
    if (left >= 0) m_padLeft = left;
    if (right >= 0) m_padRight = right;
    if (top >= 0) m_padTop = top;
    if (bottom >= 0) m_padBottom = bottom;
}

int32 qelTkLabel::TextSurface() {
    const qelTkColor color = GetColor(CurrentState(), qelTkStyleColor::TEXT);
    if (!m_bDirty && m_pRenderedFont == GetFont() && color == m_renderedColor) {
        return Surfaces().SurfaceAt(m_surface) ? m_surface : -1;
    }
    qelTkPushTextState();
    qelTkTextFont(GetFont());
    qelTkTextColor(color);
    qelTkTextJustify(m_justify);
    qelTkSurface* surface = m_text[0] ? qelTkRenderText(m_text) : nullptr;
    qelTkPopTextState();
    // The first rendering takes a slot, and later ones replace the picture in it. An empty text
    // passes a null picture, so there is nothing to draw.
    if (m_surface < 0) {
        m_surface = Surfaces().Map(surface);
    } else {
        Surfaces().Replace(m_surface, surface);
    }
    // The slot number is the same after a replacement, so this flag is what marks the picture as
    // new.
    if (qelTkMappedSurface* entry = Surfaces().At(m_surface); entry && entry->surface) {
        entry->surface->flags |= QEL_TK_SURFACE_REGENERATE;
    }
    m_bDirty = false;
    m_pRenderedFont = GetFont();
    m_renderedColor = color;
    return Surfaces().SurfaceAt(m_surface) ? m_surface : -1;
}

void qelTkLabel::Request(qelTkObject* object, qelTkSizeRequest* request) {
    auto* label = static_cast<qelTkLabel*>(object);
    if (label->m_labelFlags & QEL_TK_LABEL_NO_MINSIZE) {
        *request = {0, 0};
        return;
    }
    qelTkPushTextState();
    qelTkTextFont(label->GetFont());
    // An empty label is measured as one space, which keeps it a line high.
    const qelTkTextSize size = qelTkMeasureText(label->m_text[0] ? label->m_text : " ");
    qelTkPopTextState();
    *request = {label->m_padLeft + size.w + label->m_padRight, label->m_padTop + size.h + label->m_padBottom};
}

void qelTkLabel::Draw(qelTkObject* object) {
    auto* label = static_cast<qelTkLabel*>(object);
    qelTkDriver* driver = label->GetDriver();
    if (!driver) return;
    const qelTkRect r = label->DisplayRect();
    const int32 index = label->TextSurface();
    const qelTkSurface* surface = label->Surfaces().SurfaceAt(index);
    if (!surface) return;
    // With a width of 100, 2 of padding on each side and a text 40 wide, room is 56: centred text
    // moves by 28, right-justified text by 56. A text too wide gives a negative room, which the
    // blit takes as 0, so the text starts at the left padding.
    const int32 room = r.w - label->m_padLeft - label->m_padRight - surface->w;
    const int32 shift = label->m_justify == qelTkJustify::CENTER  ? room / 2
                        : label->m_justify == qelTkJustify::RIGHT ? room
                                                                  : 0;
    driver->BlitSurfaceFrom(label, label, index, nullptr, r.x + label->m_padLeft + (shift > 0 ? shift : 0),
                            r.y + label->m_padTop);
}
