// The start of an enemy: a placed one waits for its trigger (mode 0) when
// so linked, then plays its start animation and sound (mode 2) before it
// moves (mode 4) or, as a sniper or during a cinema, idles (mode 10). And
// its dodge: while it attacks, a player aiming at it just after firing may
// make it hop aside (modes 8 and 9).

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/mathlib.h"
#include "math/random.h"

namespace {

// Drives an enemy's start and its sideways dodge as modes of the component's mode state. The start
// runs from the trigger wait through the start mode to moving or idling, with movement switched
// off in the first and on again in the second. TryEvade enters a dodge after an animation check, a
// random draw and GetEvadeSide; MODE_Evade asks GetEvadeSide again to decide whether to go on.
constexpr float SIDE_MIN = 1.2217305f;  // 70 degrees
constexpr float SIDE_MAX = 1.9198622f;  // 110 degrees
constexpr float ATTACKER_AIM_HEIGHT = 0.9f;
constexpr int32 EVADE_CHANCE_BASE = 100;
constexpr int32 EVADE_CHANCE_SPAN = 600;
constexpr int32 EVADE_CHANCE_SCALE = 10000;
constexpr float EVADE_HOLD_TIME = 0.5f;
// The repeating evade animations: 8300..8304, 8310..8314, 8320..8324.
bool IsRepeatingEvade(int32 id) {
    for (int32 base = 8300; base <= 8320; base += 10) {
        if (id >= base && id <= base + 4) return true;
    }
    return false;
}

// A pawn counts only with ammunition in a weapon that has just fired.
bool ArmedToEvade(const qelGameObject* attacker) {
    // An attacker that is not a player's pawn passes without any weapon test.
    if (!attacker->IsKindOf(qelPuppet::s_runtimeClass)) return true;
    const qelPlayer* player = static_cast<const qelPuppet*>(attacker)->m_pPlayer;
    if (!player || player->CurrentAmmo() <= 0) return false;
    const qelPlayerWeapon* weapon = player->WeaponActor();
    return weapon && (weapon->m_weaponFlags & WEAPON_FIRED);
}

}  // namespace

int32 qelEnemyAIComponent::GetEvadeSide(qelGameObject* attacker, float threshold) {
    qelActor* owner = Owner();
    const qelWorldComponent* world = World();
    qelAssert(world);
    // Only odd ticks can give a side, so 0 does not prove that the threat is over. A null attacker
    // also gives 0, which lets callers pass the target unchecked.
    if (!world || !attacker || !(owner->gameTicks & 1)) return 0;
    if (!ArmedToEvade(attacker)) return 0;
    qelVec3 aim = attacker->vOrigin;
    if (attacker->IsKindOf(qelActor::s_runtimeClass)) {
        const qelComponent* found = static_cast<qelActor*>(attacker)->m_pWorldComponent;
        if (const auto* other = static_cast<const qelWorldComponent*>(found)) {
            aim.z += other->heightOffset + ATTACKER_AIM_HEIGHT * other->height;
        }
    }
    qelVec3 point = owner->vOrigin;
    const float low = owner->vOrigin.z + world->heightOffset;
    const float high = low + world->height;
    // Clamps the aim height to the owner's body, so a height difference within it adds no angle.
    // For a body from 0 to 64, an aim at 50 is compared with a level line, and one at 100 with the
    // point at 64.
    point.z = aim.z < low ? low : (aim.z > high ? high : aim.z);
    const float off = qelMath::Fabs(owner->GetDeltaFromPoint(attacker->vOrigin));
    // An attacker roughly square to the owner's side causes no dodge: 90 degrees is refused, 60
    // goes on.
    if (off > SIDE_MIN && off < SIDE_MAX) return 0;
    qelVec3 toOwner = point - aim;
    toOwner.Normalize();
    const qelVec3 forward = attacker->GetForwardVector();
    if (qelMath::FastACos(forward.Dot(toOwner)) >= threshold) return 0;
    // The sign of the 2D cross product tells the side. With forward (1, 0), an owner towards (0.9,
    // -0.1) gives -0.1 and so -1, which TryEvade turns into the left mode.
    return forward.x * toOwner.y - forward.y * toOwner.x < 0.0f ? -1 : 1;
}

bool qelEnemyAIComponent::TryEvade() {
    if (!HasMediumAnimFlag(m_wEvadeAnimFlags)) return false;
    const float a = static_cast<float>(m_aggression) / 255.0f;
    const int32 draw = qelMath::Rand();
    // The chance grows with the square of aggression: 0 gives 100 in 10000, or 1 percent, 128
    // about 2.5 percent and 255 gives 7 percent.
    if (static_cast<float>(draw % EVADE_CHANCE_SCALE) >= EVADE_CHANCE_BASE + EVADE_CHANCE_SPAN * a * a) return false;
    const int32 side = GetEvadeSide(Owner()->target.Get(), TURN_LIMIT);
    if (side == 0) return false;
    const int32 mode = side < 0 ? EAIM_EVADE_LEFT : EAIM_EVADE_RIGHT;
    if (!ModeState()->CheckModeAnim(mode)) return false;
    ModeState()->SetMode(mode);
    return true;
}

void qelEnemyAIComponent::MODE_Evade() {
    qelAnimTrackComponent* track = AnimTrack();
    if (!track) return;
    track->Flags() &= ~ANF_NOACCUMULATION;
    // Animations outside the repeating ranges play one cycle and then return to idle.
    if (!IsRepeatingEvade(track->PlayingID())) {
        if (track->CycleCompleted()) ModeState()->SetMode(EAIM_IDLE);
        return;
    }
    if (GetEvadeSide(Owner()->target.Get(), TURN_LIMIT) != 0) {
        ModeState()->ForgetAnimState();
    } else if (ModeState()->ModeTime() > EVADE_HOLD_TIME) {
        // Since GetEvadeSide gives 0 on even ticks, a 0 ends the dodge only after the hold time of
        // 0.5.
        ModeState()->SetMode(EAIM_IDLE);
    }
}

void qelEnemyAIComponent::MODE_SetupWaitForTrigger() {
    if (qelMovementComponent* movement = Movement()) movement->Toggle(false);
}

void qelEnemyAIComponent::MODE_WaitForTriggerThink() {
    // Polls the flag, so an enemy without it leaves on its first think.
    if (!(m_dwCommonFlags & EAICF_LINK_TRIGGERED)) ModeState()->SetMode(EAIM_START);
}

void qelEnemyAIComponent::MODE_SetupStart() {
    Owner()->PlaySound(static_cast<int32>(m_wStartSound));
    if (qelMovementComponent* movement = Movement()) movement->Toggle(true);
}

void qelEnemyAIComponent::MODE_StartThink() {
    const bool inCinema = g_pCinemaPlayer && g_pCinemaPlayer->Playing();
    const int32 next = (m_eAction == EAIA_SNIPE || inCinema) ? EAIM_IDLE : EAIM_MOVE;
    GetTargetInfo(false, true);
    if (!(m_aiFlags & EAIGF_NO_AUTO_TURN)) Turn(TURN_LIMIT, m_targetInfo.cSight.m_fDeltaAngle);
    const qelAnimTrackComponent* track = AnimTrack();
    // With no start animation the mode ends on its first think; otherwise it lasts until the track
    // completes a cycle.
    if (m_dwStartAnim == 0 || (track && track->CycleCompleted())) ModeState()->SetMode(next);
}

void qelEnemyAIComponent::MODE_StartAnim(void* animID) {
    static constexpr int32 IDLE_BASES[3] = {1, 10, 20};
    int32& id = *static_cast<int32*>(animID);
    if (m_dwStartAnim != 0) {
        id = static_cast<int32>(m_dwStartAnim);
        return;
    }
    // Guards the table index and leaves the caller's ID unchanged for a value outside it. A value
    // of 1 picks from base 10.
    if (m_eBehavior < EAIB_NORMAL || m_eBehavior > EAIB_UNDERWATER) return;
    id = PickAnim(m_wIdleAnimFlags, IDLE_BASES[m_eBehavior]);
}
