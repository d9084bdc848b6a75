/*
 * Draws the ammo, the match clock and the icons with counters, each as a widget that reads its
 * player or value through a pointer given at construction. The widgets do not own what these
 * pointers lead to, so it has to outlive them. Draw reads the current value afresh and takes its
 * alpha from g_sorvanHud, so no widget has to be told of a change. Only the sliding icon also
 * needs its Tick, which moves the slide that Draw takes its position from.
 */
#include "game/hud/hudWidgets.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/assert.h"
#include "game/gameDefs.h"
#include "game/hud/sorvanHud.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/sorvanGame.h"
#include "renderer/canvas.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"

namespace {

constexpr const char* NUMBERS_FONT = "numbers";
constexpr const char* BIG_FONT = "bigfont";
constexpr const char* HEALTH_ICON = "gfx/hud/h_health.png";
constexpr float SHADOW_OFFSET = 0.5f;

qelColor4b White() { return qelColor4b{255, 255, 255, g_sorvanHud.Opacity()}; }

// False without a player or without a puppet, so the widgets stay visible as far as this test
// goes.
bool OutOfPlay(const qelPlayer* player) {
    const qelPuppet* puppet = player ? player->Puppet() : nullptr;
    return puppet && (puppet->PlayerFlags & PF_RESPAWNWAIT);
}

void DrawNumber(qelFont* font, int32 value, float x, float y, float scale) {
    // The longest int, -2147483648, takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%i", value);
    qelFont::DrawString(font, text, x, y, scale, false, White(), White());
}

}  // namespace

qelHudAmmoWidget::qelHudAmmoWidget(qelPlayer* player, float x, float y)
    : m_pFont(qelFont::Get(NUMBERS_FONT)), m_x(x), m_y(y), m_pPlayer(player) {}

qelStr qelHudAmmoWidget::IconPath(const playerAmmo_t& ammo) {
    const ammoInfo_t* info = ammo.info;
    if (!info) return qelStr();
    if (!info->bRecharge) return info->icon;
    // The timer counts down from the recharge time to 0 at full charge.
    const float rechargeTime = info->rechargeTime > 1.0f ? info->rechargeTime : 1.0f;
    const float progress = info->rechargeTime - ammo.rechargeTimer;
    // This comes to max times the timer over the recharge time. With a max of 10, a recharge time
    // of 60 and 30 still to go, charge is 5 and the frame 4, so "ammo.png" becomes "ammo_04.png".
    const float charge = static_cast<float>(info->max) * (1.0f - progress / rechargeTime);
    // The range test keeps the cast defined for NaN and huge values. These count as 0, which gives
    // frame -1 and so the plain icon.
    const int32 frame = (std::isfinite(charge) && charge > -2.0f && charge < 1.0e6f ? static_cast<int32>(charge) : 0) - 1;
    if (frame <= 0) return info->icon;
    const char* path = info->icon.c_str();
    const char* dot = std::strchr(path, '.');
    const size_t stem = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "_%02d", frame);
    qelStr result;
    result.Append(path, static_cast<int32>(stem));
    result += suffix;
    result += path + stem;
    return result;
}

qelTexture* qelHudAmmoWidget::Icon(const qelStr& path) {
    // The key is the full path, so each charge frame is loaded once, on its first use. The cache
    // keeps a reference to the texture whose raw pointer is returned.
    if (auto* node = m_iconCache.Find(path)) return node->value.Get();
    qelTexture* texture = g_pRenderResources->LoadTextureFromFile(path.c_str(), RTW_CLAMP, RTF_LINEAR);
    m_iconCache.Add(path, qelRefCountPtr<qelTexture>(texture));
    return texture;
}

void qelHudAmmoWidget::DrawRecord(const playerAmmo_t& ammo, float x, float y, float scale, const qelColor4b& white) {
    const ammoInfo_t* info = ammo.info;
    if (!info) return;
    const float width = scale * info->icon_width;
    const float height = scale * info->icon_height;
    // The icon ends at x, shifted by its offset, and the number is placed at x itself. Both
    // offsets are used unscaled, also for the half-size record.
    Draw_Texture(Icon(IconPath(ammo)), x - width + info->offset, y - info->yoffset - height * 0.25f, white, width,
                 height);
    if (!info->bRecharge) DrawNumber(m_pFont, ammo.amount, x, y, scale);
}

void qelHudAmmoWidget::Draw() {
    if (!m_pPlayer || OutOfPlay(m_pPlayer)) return;
    const int32 current = m_pPlayer->m_currentWeapon;
    if (current < 0 || current >= m_pPlayer->WeaponCount()) return;
    const playerWeaponEntry_t& entry = m_pPlayer->m_weapons[static_cast<uint32>(current)];
    const playerAmmo_t* first = entry.pAmmo;
    const playerAmmo_t* second = entry.pAltAmmo;
    // In alternate mode the second record takes the large place. The next swap then covers a
    // missing first record, so a weapon with a single record shows it large in either mode.
    if (m_pPlayer->m_bAltAmmo) std::swap(first, second);
    if (!first) std::swap(first, second);
    if (!first) return;
    const qelColor4b white = White();
    DrawRecord(*first, m_x, m_y, 1.0f, white);
    if (second) DrawRecord(*second, m_x + 50.0f, m_y + 10.0f, 0.5f, white);
}

qelHudTimerWidget::qelHudTimerWidget(const int32* clock, int32 limit, float x, float y)
    : m_pClock(clock), m_pFont(qelFont::Get(BIG_FONT)), m_limit(limit), m_x(x), m_y(y) {}

qelStr qelHudTimerWidget::Text(int32 clock, int32 limit) {
    // Taking the smaller of clock and limit stops the time at 0: a limit of 600 and a clock of 75
    // leave 525, shown as 8:45, while a clock of 700 gives 0:00.
    const int32 left = limit - (clock < limit ? clock : limit);
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%02d", left / 60, left % 60);
    return qelStr(text);
}

float qelHudTimerWidget::HalfWidth(const qelFont* font) {
    if (!font || !font->m_bLoaded) return 0.0f;
    const char* const widest = "00:00";
    const float scale = SCALE * font->m_scale;
    // Each character advances by its width and the shadow's offset.
    const float width = qelFont::StringWidth(font, widest, scale, 0) +
                        static_cast<float>(std::strlen(widest) + 1) * SHADOW_OFFSET * scale;
    // At a font scale of 1 the shadow's share of the width is 6 * 0.5 * 0.75, or 2.25, before the
    // halving.
    return width * 0.5f;
}

void qelHudTimerWidget::Draw() {
    if (!m_pFont || !m_pFont->m_bLoaded) return;
    const uint8 alpha = g_sorvanHud.Opacity();
    // Without a clock to read, the elapsed time counts as 0 and the full limit is shown.
    qelFont::DrawStringShadowed(m_pFont, Text(m_pClock ? *m_pClock : 0, m_limit).c_str(), m_x, m_y, SCALE, true,
                                SHADOW_OFFSET, SHADOW_OFFSET,
                                qelColor4b{86, 71, 47, alpha}, qelColor4b{200, 200, 138, alpha},
                                qelColor4b{0, 0, 0, alpha}, qelColor4b{0, 0, 0, alpha});
}

qelHudIconWidget::qelHudIconWidget(const float* value, float x, float y, float width, float height)
    : m_pTexture(g_pRenderResources->LoadTextureFromFile(HEALTH_ICON, RTW_CLAMP, RTF_NEAREST)),
      m_pValue(value),
      m_pFont(qelFont::Get(NUMBERS_FONT)),
      m_x(x),
      m_y(y),
      m_width(width),
      m_height(height) {}

int32 qelHudIconWidget::Shown(float value) {
    // The conversion of a value outside int's range would be undefined.
    if (!std::isfinite(value) || value <= 0.0f) return 0;
    // This is the largest float below 2 to the power of 31; from here on the result is held at the
    // largest int.
    if (value >= 2147483520.0f) return 2147483647;
    // Rounding up keeps a small rest visible: 0.3 shows as 1, and 0 appears only when nothing is
    // left.
    return static_cast<int32>(std::ceil(value));
}

void qelHudIconWidget::Draw() {
    if (m_bHideWhenOutOfPlay && OutOfPlay(qelGame::cLocal->GetLocalPlayer(0))) return;
    qelAssert(m_pTexture.RefType());
    if (!m_pTexture.RefType()) return;
    Draw_Texture(m_pTexture.Get(), m_x - m_width, m_y - m_height * 0.25f, White(), m_width, m_height);
    DrawNumber(m_pFont, Shown(m_pValue ? *m_pValue : 0.0f), m_x + 2.0f, m_y, 1.0f);
}

template <typename T>
qelHudSlideIconWidget<T>::qelHudSlideIconWidget(const char* icon, const T* value, float startX, float startY,
                                                float endX, float endY, float slideTicks, float holdTicks,
                                                float numberX, float numberY, float scale)
    : m_pTexture(g_pRenderResources->LoadTextureFromFile(icon, RTW_CLAMP, RTF_LINEAR)),
      m_pValue(value),
      m_pFont(qelFont::Get(NUMBERS_FONT)),
      m_numberX(numberX),
      m_numberY(numberY),
      m_scale(scale) {
    m_slide.Setup(startX, startY, endX, endY, slideTicks, holdTicks);
}

template <typename T>
void qelHudSlideIconWidget<T>::Draw() {
    if (!m_slide.active) return;
    int32 shown = m_pValue ? static_cast<int32>(*m_pValue) : 0;
    if (shown < 0) shown = 0;
    qelTexture* texture = m_pTexture.Get();
    // Without a texture the picture is left out, but the number is still drawn at its place on the
    // slide.
    const float width = texture ? static_cast<float>(texture->m_pictureWidth) * m_scale : 0.0f;
    const float height = texture ? static_cast<float>(texture->m_pictureHeight) * m_scale : 0.0f;
    if (texture) Draw_Texture(texture, m_slide.x, m_slide.y, White(), width, height);
    DrawNumber(m_pFont, shown, NumberX(m_slide.x, m_numberX, shown), m_slide.y + m_numberY, 1.0f);
}

// The constructor and Draw are defined in this source file and the header declares these two
// instantiations extern, so a counter of another type needs a line in both places.
template class qelHudSlideIconWidget<int32>;
template class qelHudSlideIconWidget<uint8>;
