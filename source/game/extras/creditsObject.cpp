#include "game/extras/creditsObject.h"

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "renderer/canvas.h"
#include "renderer/renderFont.h"
#include "rhi/rhi.h"

QEL_DEFINE_CLASS(qelCreditsObject, qelActor);

void qelCreditsObject::Spawn() {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(CREDITS_FILE, &data, g_tagStatic);
    m_pFont = qelFont::Get(FONT);
    if (size > 0 && data) {
        // A carriage return stays at the end of its line; a text without
        // any line feed has no lines.
        qelStr(static_cast<const char*>(data), size).Split('\n', m_lines);
    }
    if (data) QEL_FREE(data);
    qelActor::Spawn();
}

void qelCreditsObject::Tick() {
    // Not scaled by the game speed: the credits keep their pace.
    m_scroll += SCROLL_STEP;
    qelActor::Tick();
}

bool qelCreditsObject::LineShown(int32 line) const {
    const float y = LineY(line);
    return !(y + 20.0f < 0.0f || y > CANVAS_HEIGHT);
}

void qelCreditsObject::Draw(void* drawContext) {
    qelRHI::cShaderManager->BindDefaultShader();
    Draw_SetVirtualCanvas(false, CANVAS_WIDTH, CANVAS_HEIGHT);
    const qelColor4b white{255, 255, 255, 255};
    const qelColor4b black{0, 0, 0, 255};
    for (uint32 i = 0; i < m_lines.Length(); i++) {
        if (!LineShown(static_cast<int32>(i)) || !m_pFont || !m_pFont->m_bLoaded) continue;
        qelFont::DrawStringShadowed(m_pFont, m_lines[i].c_str(), TEXT_X, LineY(static_cast<int32>(i)), TEXT_SCALE,
                                    false, 1.0f, 1.0f, white, white, black, black);
    }
    qelActor::Draw(drawContext);
}
