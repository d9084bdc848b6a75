#pragma once
// The toolkit's label: a text (plain, or formatted once from a format and
// its arguments) drawn in the widget's font and text colour, justified in
// the label's width, with padding. The text is rendered into one of the
// label's mapped surfaces, again only when the text, font or colour change.
//
// Outside strings go into a formatted text only as "%s" arguments; a plain
// text is never read as a format.

#include <cstdarg>

#include "core/types.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkWidget.h"

// Label flags, as callers pass them.
constexpr uint32 QEL_TK_LABEL_HFILL = 0x01;
constexpr uint32 QEL_TK_LABEL_VFILL = 0x02;
constexpr uint32 QEL_TK_LABEL_NO_MINSIZE = 0x04;  // asks for no size of its own

class qelTkLabel : public qelTkWidget {
public:
    static constexpr int32 MAX_TEXT = 1024;

    static qelTkLabel* New(qelTkObject* parent, uint32 flags, const char* text);
    static qelTkLabel* NewFormatted(qelTkObject* parent, uint32 flags, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    void SetText(const char* text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* GetText() const { return m_text; }
    uint32 GetLabelFlags() const { return m_labelFlags; }
    void SetJustify(qelTkJustify justify);
    qelTkJustify GetJustify() const { return m_justify; }
    void SetPadding(int32 left, int32 right, int32 top, int32 bottom);

    // The mapped surface holding the rendered text, rendering it when it is
    // out of date; -1 when there is nothing to draw.
    int32 TextSurface();

    static void Draw(qelTkObject* object);
    static void Request(qelTkObject* object, qelTkSizeRequest* request);

private:
    void SetTextV(const char* format, va_list args);

    char m_text[MAX_TEXT];
    uint32 m_labelFlags;
    qelTkJustify m_justify;
    int32 m_padLeft, m_padRight, m_padTop, m_padBottom;
    int32 m_surface;  // -1 before the first rendering
    // What the surface was rendered with.
    const qelTkFont* m_pRenderedFont;
    qelTkColor m_renderedColor;
    bool m_bDirty;
};

// "AG_Widget:AG_Label".
extern qelTkClass g_tkLabelClass;
