#pragma once
// What the HUD's drawing files share: its two text styles, picture sizes and
// the renderer's stock pictures.

#include "game/gameLoop.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/texture.h"

namespace hudDraw {

constexpr float SMALL_TEXT = 0.75f;
constexpr float SHADOW = 0.5f;

inline qelGameLocal& Game() { return *qelGame::cLocal; }

inline bool Loaded(const qelFont* font) { return font && font->m_bLoaded; }

// The HUD's brown-to-pale gradient with a black shadow, all at one alpha.
inline void DrawGradientText(qelFont* font, const char* text, float x, float y, float scale, uint8 alpha) {
    qelFont::DrawStringShadowed(font, text, x, y, scale, true, SHADOW, SHADOW, qelColor4b{86, 71, 47, alpha},
                                qelColor4b{200, 200, 138, alpha}, qelColor4b{0, 0, 0, alpha},
                                qelColor4b{0, 0, 0, alpha});
}

// The colour at the top, half of it at the bottom, a black shadow.
inline void DrawTintedText(qelFont* font, const char* text, float x, float y, bool centre, const qelColor4b& color) {
    const qelColor4b bottom{static_cast<uint8>(color.r / 2), static_cast<uint8>(color.g / 2),
                            static_cast<uint8>(color.b / 2), 255};
    const qelColor4b shadow{0, 0, 0, color.a};
    qelFont::DrawStringShadowed(font, text, x, y, SMALL_TEXT, centre, SHADOW, SHADOW, color, bottom, shadow, shadow);
}

// The width of the text's first limit characters (all of them for 0) drawn
// at the scale, the font's own scale applied, each character advanced by the
// shadow's offset as the shadowed drawing does.
float DrawnWidth(const qelFont* font, const char* text, float scale, float shadow, int32 limit = 0);

// The one cut of a player's name wherever it is drawn (the scoreboard, the
// kill lines, the tags over players, the log's lines): whole when it fits
// the room, else as much of it as fits with "..." after it.
qelStr FittedName(const qelFont* font, const char* name, float scale, float shadow, float room);

inline float PictureWidth(const qelTexture* texture) {
    return static_cast<float>(texture->m_pictureWidth > 0 ? texture->m_pictureWidth : texture->m_width);
}

inline float PictureHeight(const qelTexture* texture) {
    return static_cast<float>(texture->m_pictureHeight > 0 ? texture->m_pictureHeight : texture->m_height);
}

inline qelTexture* DefaultTexture() {
    return g_pRenderResources->LoadTextureFromFile(TEXTURE_DEFAULT, RTW_CLAMP, RTF_NEAREST);
}

inline qelTexture* WhiteTexture() { return g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST); }

}  // namespace hudDraw
