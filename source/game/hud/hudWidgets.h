#pragma once
// Small self-drawing elements of one local view's HUD: the game modes make
// them when a level begins and append them to the view's list
// (qelSorvanHud::AddWidget), which the HUD ticks and draws in order. Every
// position is on the HUD's 640 x 480 canvas; every colour takes the HUD's
// opacity as its alpha.

#include "core/types.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/hud/hudSlide.h"

class qelFont;
class qelPlayer;
#include "renderer/texture.h"
struct playerAmmo_t;

class qelHudWidget {
public:
    virtual ~qelHudWidget() = default;
    virtual void Tick() {}
    virtual void Draw() {}
    // The match clock: the lines at the top of the window keep clear of it.
    virtual bool IsMatchClock() const { return false; }
};

// The current weapon's ammo: the first record large at the anchor, the
// second at half size beside it. A recharging type shows the frame of its
// charge instead of a count.
class qelHudAmmoWidget : public qelHudWidget {
public:
    qelHudAmmoWidget(qelPlayer* player, float x, float y);
    void Draw() override;

    // The picture of the record: for a recharging type the frame of its
    // charge, "_%02d" put before the path's first dot (at its end without a
    // dot); the plain path at full charge and for every other type.
    static qelStr IconPath(const playerAmmo_t& ammo);

private:
    void DrawRecord(const playerAmmo_t& ammo, float x, float y, float scale, const qelColor4b& white);
    qelTexture* Icon(const qelStr& path);

    qelFont* m_pFont;
    qelHashMap<qelStr, qelRefCountPtr<qelTexture>> m_iconCache;
    float m_x;
    float m_y;
    qelPlayer* m_pPlayer;
};

// The time left of a match, "m:ss" centred.
class qelHudTimerWidget : public qelHudWidget {
public:
    qelHudTimerWidget(const int32* clock, int32 limit, float x, float y);
    void Draw() override;
    bool IsMatchClock() const override { return true; }
    // "m:ss" of the time left: the limit less the clock, never below 0.
    static qelStr Text(int32 clock, int32 limit);
    // Half the width the clock takes in the font, shadow included, for its
    // widest usual text ("00:00"): the message log keeps clear of it.
    static float HalfWidth(const qelFont* font);
    static constexpr float SCALE = 0.75f;

private:
    const int32* m_pClock;
    qelFont* m_pFont;
    int32 m_limit;
    float m_x;
    float m_y;
};

// An icon with a number beside it (the health).
class qelHudIconWidget : public qelHudWidget {
public:
    qelHudIconWidget(const float* value, float x, float y, float width, float height);
    void Draw() override;
    // The whole number shown for a value: rounded up, never below 0, 0 for
    // a value that is no number.
    static int32 Shown(float value);

    qelRefCountPtr<qelTexture> m_pTexture;
    bool m_bHideWhenOutOfPlay = true;

private:
    const float* m_pValue;
    qelFont* m_pFont;
    float m_x;
    float m_y;
    float m_width;
    float m_height;
};

// An icon with a counter that slides in when restarted, holds and slides
// out again (frags; the single-player counters).
template <typename T>
class qelHudSlideIconWidget : public qelHudWidget {
public:
    qelHudSlideIconWidget(const char* icon, const T* value, float startX, float startY, float endX, float endY,
                          float slideTicks, float holdTicks, float numberX, float numberY, float scale);
    void Tick() override { m_slide.Tick(); }
    void Draw() override;
    void Restart() { m_slide.Restart(); }
    // Where the number goes relative to the icon: a value above 9 moves it
    // 16 units further left.
    static float NumberX(float iconX, float numberX, int32 shown) {
        return iconX - (shown > 9 ? 32.0f : 16.0f) + numberX;
    }

    qelRefCountPtr<qelTexture> m_pTexture;
    const T* m_pValue;
    qelFont* m_pFont;
    qelHudSlide m_slide;
    float m_numberX;
    float m_numberY;
    float m_scale;
};

extern template class qelHudSlideIconWidget<int32>;
extern template class qelHudSlideIconWidget<uint8>;

// The frag counter's icon.
constexpr const char* HUD_FRAGS_ICON = "gfx/hud/h_frags.png";
