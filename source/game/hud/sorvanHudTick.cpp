// The HUD's step, once per game tick from the play loop (skipped while the
// game is paused): per active view its messages, widgets, wheel slide,
// crosshair and flash; then the shared obituaries, log, wheel and bars.

#include <cmath>

#include "game/hud/sorvanHud.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"

namespace {

constexpr float APPEAR_STEP = 31.0f;
// The sine's argument ends at 255 * 0.006 = 1.53, just short of a quarter turn, so a line grows
// quickly at first and then eases to nearly full size.
constexpr float APPEAR_SCALE = 0.006f;
constexpr float VANISH_STEP = 24.0f;
constexpr float VANISH_SCALE = 0.1232f;
constexpr float MIN_SCALE = 0.02f;
constexpr int32 CROSSHAIR_STEP = 4;
constexpr int32 CROSSHAIR_FULL = 128;
constexpr float AIM_DISTANCE = 1024.0f;
constexpr float BAR_FADE_STEP = 1.0f / 60.0f;
// The flash lengths count in quarters of this step.
constexpr float FLASH_STEP = 0.25f;


// The weapon actor's facing stands for its aim.
qelVec3 WeaponAim(const qelPlayerWeapon& weapon) { return weapon.GetForwardVector(); }

uint8 FlashOpacity(float fraction, uint8 target) {
    return static_cast<uint8>(fraction * static_cast<float>(target));
}

}  // namespace

// Only active views advance; the messages and flash of an inactive one stand still. The shared
// parts step outside the loop, so a second view does not make them run twice as fast.
void qelSorvanHud::Tick() {
    for (int32 i = 0; i < MAX_LOCALPLAYERS; i++) {
        if (ViewActive(i)) TickView(i);
    }
    TickObituariesAndLog();
    m_weaponWheel.Tick();
    TickBars();
    m_tickCount++;
}

void qelSorvanHud::TickView(int32 localIndex) {
    hudViewState_t& state = m_viewStates[localIndex];
    hudView_t& view = m_views[localIndex];
    TickMessages(state);
    for (qelSharedPtr<qelHudWidget>& widget : view.widgets) {
        if (widget.Get()) widget->Tick();
    }
    const qelPlayer* player = view.player;
    // Restarts on each tick that a weapon change is pending, ahead of the slide's own tick below.
    if (player && player->m_pendingWeapon >= 0) view.wheelSlide.Restart();
    if (player) {
        TickSway(state, *player);
        TickCrosshairOpacity(state, *player);
    }
    view.wheelSlide.Tick();
    TickFlash(state);
}

// Counting alpha from 0, a line appears in nine ticks (9 * 31 = 279, clamped to 255), holds for
// its duration and vanishes in ten.
void qelSorvanHud::TickMessages(hudViewState_t& state) {
    for (hudMessage_t& message : state.messages) {
        switch (message.state) {
            case hudMessage_t::APPEARING:
                message.alpha += APPEAR_STEP;
                message.scale = std::sin(message.alpha * APPEAR_SCALE);
                if (message.alpha >= 255.0f) {
                    message.state = hudMessage_t::HOLDING;
                    message.alpha = 255.0f;
                }
                break;
            case hudMessage_t::HOLDING:
                message.duration--;
                message.scale = 1.0f;
                // Tested after the decrement, so a duration of zero or less still holds for one
                // tick.
                if (message.duration <= 0) {
                    message.duration = 0;
                    message.state = hudMessage_t::VANISHING;
                }
                break;
            case hudMessage_t::VANISHING:
                message.scale -= std::sin(message.alpha / 255.0f * VANISH_SCALE) / 3.0f;
                if (message.scale < MIN_SCALE) message.scale = MIN_SCALE;
                message.alpha -= VANISH_STEP;
                // Looks one step ahead to keep alpha from going negative, since drawing casts it
                // to uint8. From 255 the tenth step leaves 15, less than another step, and the
                // slot is freed.
                if (message.alpha - VANISH_STEP <= 0.0f) {
                    message.alpha = 0.0f;
                    message.state = hudMessage_t::FREE;
                }
                break;
            default:
                break;
        }
    }
}

// A damped spring pulls the sway towards the aim point. With a gap of 100 from rest, velocity
// becomes 10, the position moves 5 and 7.5 of velocity carries over, so the sway can overshoot.
// Without a weapon actor both points stay where they were.
void qelSorvanHud::TickSway(hudViewState_t& state, const qelPlayer& player) {
    const qelPlayerWeapon* weapon = player.WeaponActor();
    if (!weapon) return;
    const qelVec3 target = WeaponAim(*weapon) * AIM_DISTANCE;
    state.swayVelocity += (target - state.swayPosition) * 0.1f;
    state.swayPosition += state.swayVelocity * 0.5f;
    state.swayVelocity *= 0.75f;
    // Closes a tenth of the gap each tick and carries no velocity, so it trails the aim without
    // overshooting.
    state.lockOnPosition += (target - state.lockOnPosition) * 0.1f;
}

void qelSorvanHud::TickCrosshairOpacity(hudViewState_t& state, const qelPlayer& player) {
    const qelPlayerWeapon* weapon = player.WeaponActor();
    int32 opacity = state.crosshairOpacity;
    if (weapon && weapon->state == WEAPONSTATE_HOLSTERING) {
        opacity = opacity > CROSSHAIR_STEP ? opacity - CROSSHAIR_STEP : 0;
    } else {
        opacity += CROSSHAIR_STEP;
    }
    // The comparison must stay strict: holstering lowers 128 to 124, and snapping 124 back to 128
    // would stop the fade from ever starting.
    if (opacity > CROSSHAIR_FULL - CROSSHAIR_STEP) opacity = CROSSHAIR_FULL;
    state.crosshairOpacity = static_cast<uint8>(opacity);
}

void qelSorvanHud::TickFlash(hudViewState_t& state) {
    const float time = state.flashTime;
    switch (state.flashState) {
        case hudViewState_t::FLASH_IN:
            if (time >= state.flashIn) {
                state.flashState = hudViewState_t::FLASH_HOLD;
                state.flashTime = 0.0f;
            } else {
                // This branch has time below flashIn, so the fraction stays under 1 and the result
                // fits a uint8. With flashIn 4 and time 2 it is 2 / 5 of the target.
                state.flashColor.a = FlashOpacity(time / (state.flashIn + 1.0f), state.flashTarget);
            }
            break;
        case hudViewState_t::FLASH_HOLD:
            if (time >= state.flashHold) {
                state.flashState = hudViewState_t::FLASH_OUT;
                state.flashTime = 0.0f;
            } else {
                state.flashColor.a = state.flashTarget;
            }
            break;
        case hudViewState_t::FLASH_OUT:
            if (time >= state.flashOut) {
                state.flashTime = 0.0f;
                state.flashState = hudViewState_t::FLASH_OFF;
            } else {
                const float target = static_cast<float>(state.flashTarget);
                state.flashColor.a = static_cast<uint8>(target - time / (state.flashOut + 1.0f) * target);
            }
            break;
        default:
            break;
    }
    // Four ticks make one unit of length. The clock also runs while the flash is off, so a flash
    // has to start with flashTime at zero or its fade-in is cut short.
    state.flashTime += FLASH_STEP;
}

// Expiry clears life and state but leaves the text, because DrawLog shows expired lines again
// while the chat line is open.
void qelSorvanHud::TickObituariesAndLog() {
    for (hudObituary_t& obituary : m_obituaries) {
        if (obituary.state != 1) continue;
        if (--obituary.life <= 0) obituary.life = obituary.state = 0;
    }
    for (hudLogLine_t& line : m_log) {
        if (line.state != 1) continue;
        if (--line.life <= 0) line.life = line.state = 0;
    }
}

void qelSorvanHud::TickBars() {
    for (hudBar_t& bar : m_bars) {
        if (!bar.visible) continue;
        // Hiding takes precedence: the bar fades from its current level with its value frozen, and
        // both flags clear together at zero.
        if (bar.hiding) {
            bar.fade -= BAR_FADE_STEP;
            if (bar.fade <= 0.0f) {
                bar.fade = 0.0f;
                bar.visible = bar.hiding = 0;
            }
            continue;
        }
        bar.fade += BAR_FADE_STEP;
        // The shown value starts moving only once the bar has fully faded in.
        if (bar.fade < 1.0f) continue;
        bar.fade = 1.0f;
        // A maximum of 1000 moves 10 a tick; small maximums use 1, as the integer division would
        // give 0 below 100.
        const int32 step = bar.maximum >= 200 ? bar.maximum / 100 : 1;
        if (bar.shown < bar.target) {
            // Lands exactly on the target when the rest is no more than a step, so the value does
            // not swing around it.
            bar.shown = bar.target - bar.shown > step ? bar.shown + step : bar.target;
        } else if (bar.shown > bar.target) {
            bar.shown = bar.shown - bar.target > step ? bar.shown - step : bar.target;
        }
    }
}
