// The weapon's tick and its state machine: the fired flag's timeout, the
// scope's rise and zoom, the ammo gate, and the six states over the track's
// raise, lower, idle, moving idle, looping fire and single fire. "Finished"
// is always the track's cycle-completed bit; an animation the track lacks
// sets that bit, so the machine moves on at once.

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/scriptComponent.h"
#include "game/extras/gallery.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "renderer/renderView.h"

// Read in two places: when on, UpdateBob moves the view model; when off, StepReady picks a moving
// idle animation instead.
qelCvar g_weaponbobbing("g_weaponbobbing", "1", "Enable weapon bobbing instead of walking/running animations",
                        CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);
// Read by UpdateTracking, which applies it in single player only.
qelCvar g_weaponHightlightTrackedTargets("g_weaponHightlightTrackedTargets", "1",
                                         "Highlight targets when locked-on by a tracking weapon",
                                         CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

namespace {

constexpr float RAISE_SPEED = 4.0f;
constexpr float FIRE_END_BLEND = 8.0f;
constexpr float MOVING_IDLE_SPEED = 1.5f;
constexpr float SCOPE_ZOOM_IN_SHARE = 0.9f;
constexpr float SCOPE_DECAY = 0.875f;
constexpr float SCOPE_FOLLOW_SHARE = 0.125f;
// The flag outlives the shot by this many ticks: with fireTick at 100 it is still set at 103 and
// cleared at 104.
constexpr int32 FIRED_TICKS = 3;

// With no local game this is false, so the single player rules apply.
bool Multiplayer() { return qelGame::cLocal && qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

// Moves value toward target by at most step.
float Approach(float value, float target, float step) {
    // The min and max stop the value at the target instead of stepping past it, so it cannot swing
    // back and forth around it.
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

}  // namespace

// ---------------------------------------------------------------------------
// The track

qelAnimTrackComponent* qelPlayerWeapon::Track() const {
    // Null stands for no usable track; the helpers below test for it, so callers need not check
    // before starting an animation.
    if (!m_bUsable || !m_pAnimTrackComponent) return nullptr;
    return static_cast<qelAnimTrackComponent*>(m_pAnimTrackComponent);
}

bool qelPlayerWeapon::AnimFinished() const {
    const qelAnimTrackComponent* track = Track();
    // A missing track counts as finished, otherwise a state that waits for its animation would
    // never end.
    return !track || track->CycleCompleted();
}

bool qelPlayerWeapon::TrackHas(int32 id) const {
    const qelAnimTrackComponent* track = Track();
    return track && track->CheckAnimID(id);
}

void qelPlayerWeapon::SetAnim(int32 id, float speed, int32 flags) {
    if (qelAnimTrackComponent* track = Track()) track->Set(id, speed, flags);
}

void qelPlayerWeapon::BlendTo(int32 id, float blendTime, int32 flags) {
    if (qelAnimTrackComponent* track = Track()) track->Blend(id, 0.0f, blendTime, flags);
}

void qelPlayerWeapon::BlendToIdle() { BlendTo(ANIM_IDLE, 0.0f, ANF_LOOP); }

void qelPlayerWeapon::ReturnToReady() {
    // The shared way back to ready after raising and firing: the state changes and the looping
    // idle starts in the same step.
    spareCounter = 0;
    state = WEAPONSTATE_READY;
    BlendToIdle();
}

// Unforced: the puppet's table decides; entering it restarts the puppet's
// own firing animation.
void qelPlayerWeapon::SetPuppetFiringMode() {
    qelPuppet* puppet = OwnerPuppet();
    if (!puppet || !puppet->m_pModeStateComponent) return;
    static_cast<qelModeStateComponent*>(puppet->m_pModeStateComponent)->SetMode(PUPPET_FIRING_MODE, false);
}

// ---------------------------------------------------------------------------
// The operations the player record calls

void qelPlayerWeapon::Raise() {
    // Only starts the raise. StepState sees the animation finish, calls the raise script and moves
    // on to ready.
    state = WEAPONSTATE_RAISING;
    SetAnim(ANIM_RAISE, RAISE_SPEED, 0);
    PlaySound(readySound.c_str());
}

void qelPlayerWeapon::Holster() {
    // Unlike Lower, this needs no lowering animation and always changes the state. StepState then
    // runs the holster script once the track reports finished.
    state = WEAPONSTATE_HOLSTERING;
    SetAnim(ANIM_LOWER, RAISE_SPEED, 0);
}

void qelPlayerWeapon::Lower() {
    // Without the animation the state stays as it is, and CanSwitch does not wait for a lowering
    // either.
    if (!TrackHas(ANIM_LOWER)) return;
    state = WEAPONSTATE_LOWERING;
    BlendTo(ANIM_LOWER, 0.0f, 0);
}

bool qelPlayerWeapon::CanSwitch() const {
    // A weapon with no lowering animation can be switched at once unless it is being holstered.
    // Others must have played the lowering to its end, whichever state started it.
    if (!TrackHas(ANIM_LOWER)) return state != WEAPONSTATE_HOLSTERING;
    if (state == WEAPONSTATE_HOLSTERING) return false;
    const qelAnimTrackComponent* track = Track();
    // TrackHas was true above, so Track() is not null here.
    return track->PlayingID() == ANIM_LOWER && track->CycleCompleted();
}

void qelPlayerWeapon::PutAway() {
    CallScript(METHOD_LOWER);
    // Clears the loop bit and sets the stopped bit in one assignment, leaving the track's other
    // flags as they were.
    if (qelAnimTrackComponent* track = Track()) track->Flags() = (track->Flags() & ~ANF_LOOP) | ANF_STOPPED;
    StopOwnerSounds();
}

void qelPlayerWeapon::StopOwnerSounds() {
    if (qelPuppet* puppet = OwnerPuppet()) puppet->StopSound();
}

void qelPlayerWeapon::SetScope(bool on) {
    // A weapon without a scope ignores the request, so WEAPON_SCOPEON is not set here without
    // WEAPON_HASSCOPE. The flag is only the wish; TickScope moves the scope over the following
    // ticks.
    if (!(m_weaponFlags & WEAPON_HASSCOPE)) return;
    if (on) {
        m_weaponFlags |= WEAPON_SCOPEON;
    } else {
        m_weaponFlags &= ~WEAPON_SCOPEON;
    }
}

bool qelPlayerWeapon::ScopeReady() const {
    // Both bits must be set and the rise complete, so zoom buttons have no effect while the scope
    // is still coming up.
    constexpr uint32 READY = WEAPON_HASSCOPE | WEAPON_SCOPEON;
    return (m_weaponFlags & READY) == READY && m_zoomProgress >= 1.0f;
}

// Only sets the flag. UpdateState acts on it, and Tick clears it once the weapon is no longer its
// owner's current one.
void qelPlayerWeapon::LockControls(bool locked) {
    if (locked) {
        m_weaponFlags |= WEAPON_LOCKED;
    } else {
        m_weaponFlags &= ~WEAPON_LOCKED;
    }
}

bool qelPlayerWeapon::CanFire() const {
    if (!m_pOwner || !(m_pOwner->m_cmd.buttons & BC_ATTACK)) return false;
    // A weapon that fires only when tracking also needs a target; for others the held button is
    // enough.
    return !(m_weaponFlags & WEAPON_FIREONLYIFTRACKING) || GetTarget();
}

bool qelPlayerWeapon::InAltMode() const {
    // The index is tested first because m_currentWeapon can be outside the list, and it is cast to
    // unsigned for the lookup below.
    if (!m_pOwner || m_pOwner->m_currentWeapon < 0 || m_pOwner->m_currentWeapon >= m_pOwner->WeaponCount()) {
        return false;
    }
    return m_pOwner->m_weapons[static_cast<uint32>(m_pOwner->m_currentWeapon)].pAltAmmo && m_pOwner->m_bAltAmmo;
}

// ---------------------------------------------------------------------------
// The tick

void qelPlayerWeapon::Tick() {
    // The timeout, the target release and the scope run for a weapon that is not in hand too;
    // tracking, the actor's tick and sway are for the current weapon alone.
    if ((m_weaponFlags & WEAPON_FIRED) && gameTicks - fireTick > FIRED_TICKS) {
        fireTick = 0;
        m_weaponFlags &= ~WEAPON_FIRED;
    }
    const uint32 tracking = Multiplayer() ? WEAPON_ALLOWTRACKINGMULTI : WEAPON_ALLOWTRACKING;
    // Releasing attack drops the target, but UpdateTracking can take a new one later in the same
    // tick. While attack is held, the old target stays even if the search finds nobody.
    if ((m_weaponFlags & tracking) && !(m_pOwner && (m_pOwner->m_cmd.buttons & BC_ATTACK))) SetTarget(nullptr);
    if (m_weaponFlags & WEAPON_HASSCOPE) TickScope();
    if (m_pOwner && m_pOwner->WeaponActor() == this) {
        UpdateTracking();
        qelActor::Tick();
        UpdateSway();
    } else {
        // A weapon out of hand loses its scope flag here, so from its next tick TickScope lowers
        // the scope.
        m_weaponFlags &= ~(WEAPON_LOCKED | WEAPON_SCOPEON);
    }
}

void qelPlayerWeapon::TickScope() {
    if (m_weaponFlags & WEAPON_SCOPEON) {
        if (m_zoomProgress < 1.0f) {
            m_zoomProgress = std::min(m_zoomProgress + SCOPE_PROGRESS_STEP, 1.0f);
            // Runs once, on the tick that completes the rise. Later ticks skip the block, so they
            // do not undo what UpdateScopeZoom has set.
            if (m_zoomProgress >= 1.0f) m_zoomAmount = SCOPE_MIN_ZOOM;
        }
        // A pending weapon change drops the scope; the lowering begins on the next tick.
        if (m_pOwner && m_pOwner->m_pendingWeapon >= 0) m_weaponFlags &= ~WEAPON_SCOPEON;
    } else {
        DecayScopeZoom();
        // Lowering goes in the reverse order of raising: first the zoom runs down to exactly zero,
        // then the progress falls.
        if (m_zoomAmount == 0.0f) m_zoomProgress = std::max(m_zoomProgress - SCOPE_PROGRESS_STEP, 0.0f);
    }
    if (m_zoomAmount > 0.0f && m_pOwner) {
        // Closes an eighth of the gap each tick: from 0 toward 40 the owner's zoom goes to 5, then
        // 9.375. On the way down DecayScopeZoom has just made both values equal, so this adds
        // nothing.
        m_pOwner->m_zoomAmount += (m_zoomAmount - m_pOwner->m_zoomAmount) * SCOPE_FOLLOW_SHARE;
    }
}

void qelPlayerWeapon::DecayScopeZoom() {
    if (m_zoomAmount > 0.0f) {
        m_zoomAmount *= SCOPE_DECAY;
        // Multiplying by 0.875 only creeps toward zero, and TickScope waits for exactly 0, so
        // small remainders are cut off.
        if (m_zoomAmount < SCOPE_PROGRESS_STEP) m_zoomAmount = 0.0f;
    }
    if (m_pOwner) m_pOwner->m_zoomAmount = m_zoomAmount;
}

// ---------------------------------------------------------------------------
// The player record's step for its current weapon

void qelPlayerWeapon::UpdateState() {
    // While locked, a running animation may finish and the weapon returns to idle, but no firing,
    // zooming or switching is handled.
    if (m_weaponFlags & WEAPON_LOCKED) {
        if (state != WEAPONSTATE_READY && AnimFinished()) {
            BlendToIdle();
            state = WEAPONSTATE_READY;
        }
        return;
    }
    // Comes before the ammo gate so that the zoom still answers on ticks the gate ends early.
    if (ScopeReady()) UpdateScopeZoom();
    if (!PassesAmmoGate()) return;
    StepState();
}

void qelPlayerWeapon::UpdateScopeZoom() {
    const uint16 buttons = m_pOwner ? m_pOwner->m_cmd.buttons : 0;
    const bool in = (buttons & BC_SCOPEZOOMIN) != 0;
    const bool out = (buttons & BC_SCOPEZOOMOUT) != 0;
    // Neither button or both together leave the zoom where it is.
    if (in == out) return;
    // The upper limit follows the field of view setting: at 90 the zoom can climb to 81. Approach
    // handles both directions.
    const float target = in ? SCOPE_ZOOM_IN_SHARE * r_fov.GetFloat() : SCOPE_MIN_ZOOM;
    m_zoomAmount = Approach(m_zoomAmount, target, SCOPE_ZOOM_STEP);
}

// False when the tick ends here: still recharging, or out of ammo.
bool qelPlayerWeapon::PassesAmmoGate() {
    // The gate only matters when a shot is wanted. Without attack, or without a target the weapon
    // needs, the state machine must still run to finish animations and switches.
    if (!m_pOwner || !(m_pOwner->m_cmd.buttons & BC_ATTACK)) return true;
    if ((m_weaponFlags & WEAPON_FIREONLYIFTRACKING) && !GetTarget()) return true;
    qelPlayer& owner = *m_pOwner;
    if (owner.m_currentWeapon < 0 || owner.m_currentWeapon >= owner.WeaponCount()) return true;
    const playerWeaponEntry_t& entry = owner.m_weapons[static_cast<uint32>(owner.m_currentWeapon)];
    // An entry with neither ammo record needs no ammo and passes.
    if (!entry.pAmmo && !entry.pAltAmmo) return true;
    const auto recharges = [](const playerAmmo_t* ammo) { return ammo->info && ammo->info->bRecharge; };
    // Ammo that recharges counts as usable even at 0, so an empty recharging weapon waits instead
    // of being switched away. A null record is not usable.
    const auto usable = [&](const playerAmmo_t* ammo) { return ammo && (ammo->amount > 0 || recharges(ammo)); };
    const bool altMode = entry.pAltAmmo && owner.m_bAltAmmo;
    const playerAmmo_t* record = altMode ? entry.pAltAmmo : entry.pAmmo;
    // Recharging ammo with 0.5 left on its timer ends the tick here without a switch; once the
    // timer is down to 0 it passes. Ammo that does not recharge passes on amount alone.
    if (usable(record)) return !(recharges(record) && record->rechargeTimer > 0.0f);
    // Out of ammo takes several ticks: the first asks the owner for another weapon, and later
    // ones, with a weapon pending, lower this one. Waiting for AnimFinished lets the last shot
    // play out, and the state test keeps the lowering from restarting.
    if (owner.m_pendingWeapon <= -1) {
        owner.PrevWeapon();
    } else if (state != WEAPONSTATE_LOWERING && AnimFinished()) {
        Lower();
    }
    return false;
}

void qelPlayerWeapon::StepState() {
    switch (state) {
    case WEAPONSTATE_READY:
        StepReady();
        break;
    case WEAPONSTATE_RAISING:
        // Finishing is tested before the pending weapon, so a raise that is done reaches ready
        // first and the switch is then handled by StepReady.
        if (AnimFinished()) {
            CallScript(METHOD_RAISE);
            ReturnToReady();
        } else if (m_pOwner && m_pOwner->m_pendingWeapon >= 0) {
            state = WEAPONSTATE_LOWERING;
            BlendTo(ANIM_LOWER, 0.0f, 0);
        }
        break;
    case WEAPONSTATE_LOWERING:
        // If nothing is pending once the weapon is down, the owner is asked for another. With one
        // pending, the state holds and CanSwitch can report the lowering as done.
        if (AnimFinished() && m_pOwner && m_pOwner->m_pendingWeapon < 0) m_pOwner->PrevWeapon();
        break;
    case WEAPONSTATE_FIRING:
        StepFiring();
        break;
    case WEAPONSTATE_HOLSTERING:
        if (AnimFinished()) {
            CallScript(METHOD_HOLDSTER);
            StopOwnerSounds();
            // Clearing the bit stops the next tick from seeing the same finished cycle and calling
            // the holster script again.
            if (qelAnimTrackComponent* track = Track()) track->Flags() &= ~ANF_CYCLECOMPLETED;
        }
        break;
    case WEAPONSTATE_FIREEND:
        // A track already back on idle has no firing animation left to wait for, so it ends the
        // state as well.
        if (AnimFinished() || (Track() && Track()->PlayingID() == ANIM_IDLE)) ReturnToReady();
        break;
    default:
        break;
    }
}

void qelPlayerWeapon::StepReady() {
    // Firing is tested before a pending weapon, so attack held in the ready state wins over a
    // switch.
    if (CanFire()) {
        swaySpring1.Rest();
        swaySpring2.Rest();
        // Drops the pitch left over from look and crouch sway as the shot starts.
        pitch = 0.0f;
        if (m_weaponFlags & WEAPON_LOOPINGFIRE) {
            if (TrackHas(ANIM_LOOPING_FIRE)) BlendTo(ANIM_LOOPING_FIRE, 0.0f, ANF_LOOP);
        } else if (TrackHas(ANIM_SINGLE_FIRE)) {
            BlendTo(ANIM_SINGLE_FIRE, FIRE_END_BLEND, 0);
            SetPuppetFiringMode();
        }
        // The script runs while the state is still ready, and the assignment after it sets firing
        // whatever the script did to the state.
        BeginFire();
        state = WEAPONSTATE_FIRING;
        return;
    }
    if (m_pOwner && m_pOwner->m_pendingWeapon >= 0) {
        Lower();
        return;
    }
    const qelAnimTrackComponent* track = Track();
    // A blend still under way is left to finish; starting the idle now would cut it short.
    if (track && track->Blending()) return;
    int32 idle = ANIM_IDLE;
    const qelPuppet* puppet = OwnerPuppet();
    if (!g_weaponbobbing.GetBool() && puppet && puppet->m_pMovementComponent) {
        const qelVec3& v = static_cast<const qelMovementComponent*>(puppet->m_pMovementComponent)->velocity;
        // Velocity projected on the puppet's facing, with the sign dropped so that walking
        // backward counts too. At yaw 0 a velocity of (0, 2) gives 2 and the moving idle, while
        // strafing at (2, 0) gives 0 and the plain idle.
        const float forward = std::fabs(v.x * std::sin(puppet->yaw) + v.y * std::cos(puppet->yaw));
        if (forward >= MOVING_IDLE_SPEED) idle = ANIM_MOVING_IDLE;
    }
    BlendTo(idle, 0.0f, ANF_LOOP);
}

void qelPlayerWeapon::StepFiring() {
    // Both answers are taken once, before any script runs, and pick one of four cases: fire again,
    // end after a full cycle, keep firing, or end early because attack was released.
    const bool finished = AnimFinished();
    const bool fire = CanFire();
    if (finished && fire) {
        // A looping weapon simply runs on; its fire script is called from the unfinished case
        // below.
        if (m_weaponFlags & WEAPON_LOOPINGFIRE) return;
        state = WEAPONSTATE_FIRING;
        if (TrackHas(ANIM_SINGLE_FIRE)) {
            SetAnim(ANIM_SINGLE_FIRE, 0.0f, 0);
            SetPuppetFiringMode();
        }
        BeginFire();
    } else if (finished) {
        CallScript(METHOD_ENDFIRE);
        // A single shot has played in full and goes straight to ready. A looping weapon still has
        // a closing animation to play, so it passes through the fire end state.
        if (!(m_weaponFlags & WEAPON_LOOPINGFIRE)) {
            ReturnToReady();
            return;
        }
        if (TrackHas(ANIM_SINGLE_FIRE)) {
            BlendTo(ANIM_SINGLE_FIRE, FIRE_END_BLEND, 0);
            SetPuppetFiringMode();
        }
        state = WEAPONSTATE_FIREEND;
    } else if (m_pOwner && (m_pOwner->m_cmd.buttons & BC_ATTACK)) {
        CallScript(METHOD_FIRE);
    } else {
        CallScript(METHOD_ENDFIRE);
        // The loop would not lead to an end by itself, so it is replaced by the single fire
        // animation. A single shot already running plays on, and the fire end state waits for it.
        if (m_weaponFlags & WEAPON_LOOPINGFIRE) BlendTo(ANIM_SINGLE_FIRE, FIRE_END_BLEND, 0);
        state = WEAPONSTATE_FIREEND;
    }
}

void qelPlayerWeapon::BeginFire() {
    // Each shot marks the weapon's type as collected, when a gallery exists.
    if (g_pGallery) g_pGallery->MarkAllCollected(Type);
    CallScript(METHOD_BEGINFIRE);
}

// ---------------------------------------------------------------------------
// Script calls

void qelPlayerWeapon::CallScript(int32 method, void* argument) {
    // The method indexes the table directly, so it must be one of the METHOD_ values. A weapon
    // without a script, or without that method, skips the call.
    if (!m_pScript || !m_methods[method]) return;
    const int32 callState = m_pScript->PrepareCall(m_methods[method]);
    if (callState == qelScriptComponent::NO_CALL) return;
    // The argument is passed for this method only; for others it is ignored. It has to be set
    // between PrepareCall and ExecuteCall.
    if (method == METHOD_FIREDPARTICLE) m_pScript->SetArgObject(argument);
    // The state is popped only after a call that succeeded.
    if (m_pScript->ExecuteCall(callState)) m_pScript->PopState(callState);
}
