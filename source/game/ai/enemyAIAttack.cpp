// Which attack an enemy starts and the attack family's modes: the five
// attacks, the combo and its end, cover, picking up, dropping and getting
// up; what a landed blow and a collision do; and the alerts that wake it.

#include <cmath>

#include "core/assert.h"
#include "framework/selectionList.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "math/random.h"
#include "social/socialAchievements.h"

namespace {

// Picks an attack from those that the target distances and animation flags allow, then runs the
// attack's mode until an animation, a timer or a landed blow moves it on. The blow handler and the
// think methods share EAIGF_ATTACK_LANDED: the setup methods clear it, a blow on the current
// target sets it, and the attack and combo thinks read it to start or prolong a combo.
// m_fProjectileTime, set when a ranged attack begins, stops ChooseAttack from offering another
// until it is down to zero. The think methods call GetTargetInfo before reading m_targetInfo,
// while ChooseAttack and PushCharged use what was last stored there.
constexpr int32 ATTACK_WEIGHT = 100;
constexpr float ATTACK_REACH_SCALE = 0.675f;
// Leap and dart accept a path distance this far to either side of their mark, a window 40.96 wide.
constexpr float ATTACK_BAND = 20.48f;
// Indexed directly by alert kind. Slot 0 is filler, since AlertToPoint turns away kinds outside 1
// to 3.
constexpr float ALERT_STRENGTH[4] = {0.0f, 3.0f, 7.0f, 10.0f};

// Each of these three spans is scaled by aggression / 255 and added to 1. At aggression 0 all
// three times are 1; at 255 they are 4, 3 and 6.
constexpr float PROJECTILE_TIME_SPAN = 3.0f;
constexpr float COMBO_TIME_SPAN = 2.0f;
constexpr float WEAPON_LOOP_TIME_SPAN = 5.0f;
constexpr float QUICK_RELOAD_CHANCE = 0.125f;
constexpr float QUICK_RELOAD_SCALE = 0.35f;
constexpr float HARDCORE_RELOAD_SCALE = 0.5f;
constexpr int32 DIFFICULTY_NORMAL = 1;
constexpr int32 DIFFICULTY_HARD = 2;
constexpr int32 DIFFICULTY_HARDCORE = 3;
// Animations that loop a weapon's fire: the attack ends after a time, and in
// a combo they count as a landed hit.
constexpr int32 WEAPON_LOOP_FIRST = 4500;
constexpr int32 WEAPON_LOOP_LAST = 4554;
constexpr float COMBO_TURN_LIMIT = 0.5235988f;    // 30 degrees
constexpr float PICKUP_TURN_LIMIT = 0.3926991f;   // 22.5 degrees
constexpr float COMBO_FRAME_RATE = 20.0f;
constexpr float COMBO_TICK_COST = 0.06666667f;  // 1/15
constexpr float CHARGE_NEAR_HEIGHT = 51.2f;
constexpr float CHARGE_MAX_TIME = 6.0f;
constexpr float CHARGE_FULL_SPEED_DISTANCE = 2048.0f;
constexpr float COVER_TURN_FRACTION = 0.05f;
constexpr float COVER_CLEARANCE = 51.2f;
constexpr float KICK_DEGREES[3] = {8.0f, 10.0f, 4.0f};
constexpr float DEG_TO_RAD = 0.017453292f;
constexpr int32 ACH_INFIGHTING = 6;
constexpr uint32 KEEP_TARGET_BITS = EAIGF_KEEP_SIGHT_TARGET | EAIGF_KEEP_PATH_TARGET;
constexpr float CHARGE_HITS = 2.0f;
constexpr float CHARGE_RADIUS = 2.5f;
constexpr float TOUCH_RADIUS_SCALE = 5.0f;
// Masks on the owner's gameTicks: damage goes out only when the masked bits are zero, so 1 passes
// every second tick and 15 every sixteenth.
constexpr int32 CHARGE_TICK_MASK = 1;
constexpr int32 TOUCH_TICK_MASK = 15;
constexpr float PUSH_SPEED = 16.0f;
constexpr float PUSH_LIFT = 0.1f;
constexpr float PUSH_RISE_SCALE = 0.25f;

bool InWeaponLoop(int32 id) { return id >= WEAPON_LOOP_FIRST && id <= WEAPON_LOOP_LAST; }

qelActor* AsActor(qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

// A null actor and an actor without this component both give null, so the result of AsActor can be
// passed straight in.
qelEnemyAIComponent* EnemyAIOf(const qelActor* actor) {
    qelComponent* ai = actor ? actor->FindComponent(&qelEnemyAIComponent::s_runtimeClass) : nullptr;
    return static_cast<qelEnemyAIComponent*>(ai);
}

// Null, a non-actor and an actor without a world component all count as a point of radius 0.
float RadiusOf(const qelGameObject* object) {
    if (!object || !object->IsKindOf(qelActor::s_runtimeClass)) return 0.0f;
    const qelComponent* world = static_cast<const qelActor*>(object)->m_pWorldComponent;
    return world ? static_cast<const qelWorldComponent*>(world)->radius : 0.0f;
}

bool HasWorld(const qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) && static_cast<const qelActor*>(object)->m_pWorldComponent;
}

}  // namespace

// Returns the mode of the attack to start, or 0 when none fits. Each fitting attack enters the
// list with the same weight, so distance and animation flags decide what is eligible but not what
// is preferred.
int32 qelEnemyAIComponent::ChooseAttack() {
    const qelAITargetInfo& path = m_targetInfo.cPath;
    const qelAITargetInfo& sight = m_targetInfo.cSight;
    if (path.m_eType == EAITT_OBJECT) return 0;
    qelAssert(AnimTrack());
    // An attack is there to choose in a medium when its animation flags have
    // a bit of that medium's.
    const auto available = [this](int32 attackMode) {
        switch (attackMode) {
        case EAIM_ATTACK_COMBAT: return HasMediumAnimFlag(m_wCombatAnimFlags);
        case EAIM_ATTACK_LEAP: return HasMediumAnimFlag(m_wLeapAnimFlags);
        case EAIM_ATTACK_DART: return HasMediumAnimFlag(m_wDartAnimFlags);
        case EAIM_ATTACK_PROJECTILE: return HasMediumAnimFlag(m_wProjectileAnimFlags);
        case EAIM_ATTACK_WEAPON: return HasMediumAnimFlag(m_wWeaponAnimFlags);
        default: return false;
        }
    };
    float pathDistance = path.m_fDist;
    float sightDistance = sight.m_fDist;
    qelGameObject* target = m_pPathTarget.Get();
    // A sniping enemy with no projectile animation measures its close attacks against the sight
    // target instead of the path target.
    if (m_eAction == EAIA_SNIPE && !available(EAIM_ATTACK_PROJECTILE)) {
        target = Owner()->target.Get();
        pathDistance = sightDistance;
    }
    // Reach is taken off both distances here and added again in the combat, leap and dart tests.
    // With radii of 40 and 40 it is 54, so a combat radius of 100 admits a stored path distance of
    // up to 208. The ranged tests do not add it back.
    const float reach = HasWorld(target) ? ATTACK_REACH_SCALE * (RadiusOf(target) + RadiusOf(Owner())) : 0.0f;
    pathDistance -= reach;
    sightDistance -= reach;
    qelSelectionList<int32> attacks;
    const auto inBand = [&](float radius) {
        return pathDistance >= reach + radius - ATTACK_BAND && pathDistance <= reach + radius + ATTACK_BAND;
    };
    if (path.m_eType != EAITT_COVER && target) {
        if (available(EAIM_ATTACK_COMBAT) && pathDistance <= reach + m_fAttackCombatRadius) {
            attacks.AddItem(EAIM_ATTACK_COMBAT, ATTACK_WEIGHT);
        }
        if (available(EAIM_ATTACK_LEAP) && inBand(m_fAttackLeapRadius)) attacks.AddItem(EAIM_ATTACK_LEAP, ATTACK_WEIGHT);
        if (available(EAIM_ATTACK_DART) && inBand(m_fAttackDartRadius)) attacks.AddItem(EAIM_ATTACK_DART, ATTACK_WEIGHT);
    }
    // Ranged attacks go by sight distance and wait for the reload time that MODE_SetupAttack sets.
    // They do not depend on the target pointer or on the path type being something other than
    // cover.
    if (m_fProjectileTime <= 0.0f) {
        const float extra = qelGame::cLocal ? qelGame::cLocal->GetExtendedDrawDistance() : 0.0f;
        if (available(EAIM_ATTACK_PROJECTILE) && sightDistance <= extra + m_fAttackProjectileRadius) {
            attacks.AddItem(EAIM_ATTACK_PROJECTILE, ATTACK_WEIGHT);
        }
        if (available(EAIM_ATTACK_WEAPON) && sightDistance <= extra + m_fAttackWeaponRadius) {
            attacks.AddItem(EAIM_ATTACK_WEAPON, ATTACK_WEIGHT);
        }
    }
    return attacks.Count() > 0 ? attacks.Select(false) : 0;
}

// Strength falls off linearly with distance: kind 2 at half of ALERT_REACH gives 7 * 0.5 = 3.5. A
// weaker alert than the one already running changes neither the time nor the point.
void qelEnemyAIComponent::AlertToPoint(const qelVec3& point, int32 kind) {
    if (!ModeState() || kind < 1 || kind > 3) return;
    // The exact distance: the fast root comes out up to 0.2% short, which
    // let a noise at the very edge of the reach alert.
    const float distance = std::sqrt(Owner()->vOrigin.DistanceSq(point));
    if (distance >= ALERT_REACH) return;
    const float strength = ALERT_STRENGTH[kind] * (ALERT_REACH - distance) / ALERT_REACH;
    const float old = m_fAlertTime;
    if (strength > old) {
        // The sum is the smaller value only when the old time is negative. An old time of -1 and a
        // strength of 3.5 give 2.5; an old time of 2 gives 3.5, so repeated noises do not pile up.
        m_fAlertTime = old + strength < strength ? old + strength : strength;
        m_vAlertPoint = point;
    }
    // Only the step from no alert to a positive one sends a patrolling enemy to investigate. Later
    // noises move m_vAlertPoint but leave m_vInvestigatePoint as it was.
    if (m_eAction == EAIA_PATROL && old <= 0.0f && m_fAlertTime > 0.0f) {
        m_vInvestigatePoint = m_vAlertPoint;
        if (CanAlert()) ModeState()->SetMode(EAIM_ALERT);
    }
}

bool qelEnemyAIComponent::CanAlert() const {
    if (CurrentMode() == EAIM_NUKED) return false;
    return HasMediumAnimFlag(m_wAlertAnimFlags);
}

// ---------------------------------------------------------------------------
// The attack modes

void qelEnemyAIComponent::MODE_SetupAttack() {
    // The reload time is set as the ranged attack starts, so it also covers the time the attack
    // itself takes.
    const int32 mode = CurrentMode();
    if (mode == EAIM_ATTACK_WEAPON || mode == EAIM_ATTACK_PROJECTILE) {
        m_fProjectileTime = static_cast<float>(m_aggression) / 255.0f * PROJECTILE_TIME_SPAN + 1.0f;
        const int32 difficulty = qelGame::cLocal ? qelGame::cLocal->GetDifficulty() : 0;
        if (difficulty == DIFFICULTY_NORMAL || difficulty == DIFFICULTY_HARD) {
            // A draw of up to 4096 out of 32768 shortens the reload, for example from 4 to 1.4.
            // Hardcore skips the draw and halves the time instead.
            if (static_cast<float>(qelMath::Rand()) / 32768.0f <= QUICK_RELOAD_CHANCE) {
                m_fProjectileTime *= QUICK_RELOAD_SCALE;
            }
        } else if (difficulty == DIFFICULTY_HARDCORE) {
            m_fProjectileTime *= HARDCORE_RELOAD_SCALE;
        }
    }
    // Without this, a blow landed in an earlier attack could send the new one straight into a
    // combo.
    m_aiFlags &= ~EAIGF_ATTACK_LANDED;
}

// Ends the attack in one of four ways: into a combo after a landed blow, to idle when a weapon
// loop has run its time, or through MODE_Movement when the cycle is done or the sight target is
// only a leash or path. Hovering enemies leave all this to ChargeThink.
void qelEnemyAIComponent::MODE_AttackThink() {
    qelAnimTrackComponent* track = AnimTrack();
    if (track) track->Flags() |= ANF_ROOTMOTION;
    if (m_eAction == EAIA_HOVER) {
        ChargeThink();
        return;
    }
    GetTargetInfo(false, true);
    const qelAITargetInfo& sight = m_targetInfo.cSight;
    if (sight.m_eType == EAITT_LEASH || sight.m_eType == EAITT_PATH) {
        MODE_Movement();
        return;
    }
    if (!(m_aiFlags & EAIGF_NO_AUTO_TURN)) Turn(TURN_LIMIT, sight.m_fDeltaAngle);
    // With no track the id is -1, which lies outside the weapon loop range, so the branch that
    // reads track->PlayTime() is reached only with a track.
    const int32 id = track ? track->PlayingID() : -1;
    if ((m_aiFlags & EAIGF_ATTACK_LANDED) && CanCombo()) {
        ModeState()->SetMode(EAIM_COMBO);
    } else if (InWeaponLoop(id)) {
        const float hold = static_cast<float>(m_aggression) / 255.0f * WEAPON_LOOP_TIME_SPAN + 1.0f;
        if (track->PlayTime() >= hold) ModeState()->SetMode(EAIM_IDLE);
    } else if (track && track->CycleCompleted()) {
        MODE_Movement();
    }
    TryEvade();
}

// The charge (action 7): it flies at its path target, slower the farther it
// is, until it is level with its sight target or has charged for long enough.
void qelEnemyAIComponent::ChargeThink() {
    GetTargetInfo(true, true);
    GetMovementInfo();
    // Clamping the distance from below at 2048 caps the first steering value at 1. At 2560 it is 3
    // - 2 * 1.25 = 0.5.
    const float distance = m_targetInfo.cPath.m_fDistXY > CHARGE_FULL_SPEED_DISTANCE ? m_targetInfo.cPath.m_fDistXY
                                                                                       : CHARGE_FULL_SPEED_DISTANCE;
    SteerFlight(3.0f - 2.0f * distance / CHARGE_FULL_SPEED_DISTANCE, 1.0f);
    const qelAITargetInfo& sight = m_targetInfo.cSight;
    const bool level = sight.Target() && qelMath::Fabs(sight.m_vDeltaTargetPos.z) < CHARGE_NEAR_HEIGHT;
    if (level || ModeState()->ModeTime() > CHARGE_MAX_TIME) ModeState()->SetMode(EAIM_MOVE);
}

// Each medium owns five bits of the flags, from the lowest up. One medium with a combo end
// animation and a non-zero behavior is enough, whichever medium the enemy is in now.
bool qelEnemyAIComponent::CanCombo() const {
    static constexpr uint16 MEDIUM_MASKS[3] = {0x1F, 0x3E0, 0x7C00};
    for (int32 medium = 0; medium < 3; medium++) {
        if ((m_wComboEndAnimFlags & MEDIUM_MASKS[medium]) && m_eBehaviorTypes[medium] != 0) return true;
    }
    return false;
}

void qelEnemyAIComponent::MODE_SetupCombo() {
    m_aiFlags &= ~EAIGF_ATTACK_LANDED;
    m_fMiscTime = static_cast<float>(m_aggression) / 255.0f * COMBO_TIME_SPAN + 1.0f;
}

// Plays attack after attack while blows keep landing and m_fMiscTime lasts. Each think takes 1/15
// off, so the starting 1 to 3 last about 15 to 45 thinks.
void qelEnemyAIComponent::MODE_ComboThink() {
    GetTargetInfo(false, true);
    Turn(COMBO_TURN_LIMIT, m_targetInfo.cSight.m_fDeltaAngle);
    qelAnimTrackComponent* track = AnimTrack();
    // Looping fire counts as a hit without waiting for OnDamagedTarget, so a combo does not break
    // off on a weapon animation.
    if (track && InWeaponLoop(track->PlayingID())) m_aiFlags |= EAIGF_ATTACK_LANDED;
    if (track) track->MainTrack().frameRate = COMBO_FRAME_RATE;
    m_fMiscTime -= COMBO_TICK_COST;
    if (track && track->CycleCompleted()) {
        // Decided only when a cycle ends, so a blow landing at any point of the swing counts.
        // Clearing the flag makes the next swing earn its own hit, and forgetting the animation
        // state lets a new animation be chosen without leaving the mode.
        if (!(m_aiFlags & EAIGF_ATTACK_LANDED)) {
            ModeState()->SetMode(EAIM_IDLE);
        } else if (m_fMiscTime <= 0.0f) {
            ModeState()->SetMode(EAIM_COMBO_END);
        } else {
            m_aiFlags &= ~EAIGF_ATTACK_LANDED;
            ModeState()->ForgetAnimState();
        }
    }
    // Evading is open only while more than 1 is left. At aggression 0 the combo starts at 1 and so
    // has no evade at all.
    if (m_fMiscTime > 1.0f) TryEvade();
}

void qelEnemyAIComponent::MODE_ComboEndThink() {
    qelAnimTrackComponent* track = AnimTrack();
    if (track) track->MainTrack().frameRate = COMBO_FRAME_RATE;
    if (AnimCycleCompleted()) ModeState()->SetMode(EAIM_IDLE);
}

// Turns toward the target while the cover animation plays or blends, then hands over to
// ThinkAttack. A missing track or target hands over at once.
void qelEnemyAIComponent::MODE_CoverThink() {
    const qelAnimTrackComponent* track = AnimTrack();
    const bool settling = track && (!track->CycleCompleted() || track->Blending());
    qelActor* owner = Owner();
    const qelGameObject* target = owner->target.Get();
    if (!settling || !target) {
        ThinkAttack();
        return;
    }
    const float dx = target->vOrigin.x - owner->vOrigin.x;
    const float dy = target->vOrigin.y - owner->vOrigin.y;
    // The x difference goes first, so yaw 0 faces along +y. With the target directly above or
    // below there is no direction, and the goal is 0.
    const float goal = (dx == 0.0f && dy == 0.0f) ? 0.0f : qelMath::ATan2(dx, dy);
    owner->yaw = qelAngle::Wrap(qelAngle(owner->yaw).Interpolate(goal, COVER_TURN_FRACTION));
}

void qelEnemyAIComponent::MODE_PickupThrow() {
    GetTargetInfo(false, true);
    Turn(PICKUP_TURN_LIMIT, m_targetInfo.cSight.m_fDeltaAngle);
    if (AnimCycleCompleted()) ModeState()->SetMode(EAIM_IDLE);
}

void qelEnemyAIComponent::MODE_DropObject() {
    if (AnimCycleCompleted()) ModeState()->SetMode(EAIM_IDLE);
}

// ---------------------------------------------------------------------------
// Blows and collisions

void qelEnemyAIComponent::OnDamagedTarget(void* pointer) {
    qelActor* owner = Owner();
    auto* target = static_cast<qelGameObject*>(pointer);
    if (!target || target != owner->target.Get()) return;
    m_aiFlags |= EAIGF_ATTACK_LANDED;
    const int32 mode = CurrentMode();
    qelPlayer* first = qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr;
    if (first && first->m_puppet.Get() == target && target->IsKindOf(qelPuppet::s_runtimeClass) &&
        (mode == EAIM_COMBO || mode == EAIM_COMBO_END)) {
        auto* pawn = static_cast<qelPuppet*>(target);
        // Each of the three view angles gets its own random kick, of up to 8, 10 and 4 degrees
        // either way, stored in radians.
        for (int32 i = 0; i < 3; i++) {
            pawn->viewKick[i] = qelMath::RandRangeTwister(-KICK_DEGREES[i], KICK_DEGREES[i]) * DEG_TO_RAD;
        }
    }
    // Infighting needs both sides to be enemies with a keep-target bit, the victim to be targeting
    // this owner, and the victim to hold it as an attacker.
    if (!(m_aiFlags & KEEP_TARGET_BITS)) return;
    const qelEnemyAIComponent* other = EnemyAIOf(AsActor(target));
    if (!other || !(other->m_aiFlags & KEEP_TARGET_BITS)) return;
    const qelActor* otherOwner = other->Owner();
    if (otherOwner->target.Get() != owner || other->m_targetInfo.cSight.m_eType != EAITT_ATTACKER) return;
    if (g_pAchievements && !g_pAchievements->IsUnlocked(ACH_INFIGHTING)) g_pAchievements->Unlock(ACH_INFIGHTING);
}

// Damages what the enemy bumps into, either through its touch damage or during a hover charge. A
// positive m_fAutoDamageAmount takes precedence, so such an enemy uses the touch values even while
// charging.
void qelEnemyAIComponent::OnCollide(void* pointer) {
    qelActor* owner = Owner();
    qelAssert(owner->m_pWorldComponent);
    const float amount = m_fAutoDamageAmount;
    const bool charging = CurrentMode() == EAIM_ATTACK_COMBAT && m_eAction == EAIA_HOVER;
    qelActor* other = AsActor(static_cast<qelGameObject*>(pointer));
    if ((amount <= 0.0f && !charging) || !other) return;
    const int32 mask = amount <= 0.0f ? CHARGE_TICK_MASK : TOUCH_TICK_MASK;
    if ((owner->gameTicks & mask) != 0 || other == owner) return;
    // Bystanders are not hurt: only the sight target or the path target takes damage.
    if (other != owner->target.Get() && other != m_pPathTarget.Get()) return;
    qelDamageInfo info{};
    info.inflictor = owner;
    info.source = owner;
    info.particle = nullptr;
    info.target = other;
    info.hits = amount <= 0.0f ? CHARGE_HITS : amount;
    info.radius = amount <= 0.0f ? CHARGE_RADIUS : TOUCH_RADIUS_SCALE * std::sqrt(owner->vScale.UnitSq());
    info.flags = DF_NORMAL;
    info.boneID = -1;
    other->InflictDamage(info);
    if (m_eAction == EAIA_HOVER) PushCharged(other);
    ModeState()->SetMode(EAIM_MOVE);
}

// A charge knocks what it hits back toward the charger and a little up,
// unless it is already moving fast.
void qelEnemyAIComponent::PushCharged(qelActor* other) {
    auto* movement = static_cast<qelMovementComponent*>(other->m_pMovementComponent);
    // The speed check bounds repeated pushes: a push adds exactly 16, so it cannot leave the
    // target at 32 or more.
    if (!movement || std::sqrt(movement->velocity.UnitSq()) >= PUSH_SPEED) return;
    const qelVec3& delta = m_targetInfo.cSight.m_vDeltaTargetPos;
    const qelVec3 away(-delta.x, -delta.y, PUSH_RISE_SCALE * qelMath::Fabs(delta.z));
    const float length = std::sqrt(away.UnitSq());
    // A sight delta of zero gives no direction to push along.
    if (length <= 0.0f) return;
    other->vOrigin.z += PUSH_LIFT;
    // The scale makes the added velocity 16 long whatever the distance. A delta of (30, 40, 0)
    // adds (-9.6, -12.8, 0).
    movement->velocity += away * (PUSH_SPEED / length);
    movement->flags |= MCF_DISABLE_AIR_FRICTION_UNTIL_LAND;
}

// ---------------------------------------------------------------------------
// Cover

void qelEnemyAIComponent::GetCoverPosition(qelGameObject* cover, qelGameObject* attacker, qelVec3& outPoint,
                                           qelRegion** outRegion) {
    qelAssert(outRegion);
    qelWorldComponent* world = World();
    qelAssert(world);
    if (!world || !cover) return;
    qelVec3 direction(0.0f, 0.0f, 0.0f);
    if (attacker) {
        direction = qelVec3(cover->vOrigin.x - attacker->vOrigin.x, cover->vOrigin.y - attacker->vOrigin.y, 0.0f);
        const float length = std::sqrt(direction.UnitSq());
        // No attacker, or one straight above or below, leaves a zero direction, and the wanted
        // point is then the cover's own origin.
        direction = length > 0.0f ? direction * (1.0f / length) : qelVec3(0.0f, 0.0f, 0.0f);
    }
    float distance = world->radius;
    // Both radii plus the clearance keep the two from overlapping. With the attacker at x 0, the
    // cover at x 100 and radii of 20 and 30, the wanted point is x 201.2.
    if (HasWorld(cover)) distance += RadiusOf(cover) + COVER_CLEARANCE;
    const qelVec3 wanted = cover->vOrigin + direction * distance;
    qelVec3 reached = wanted;
    qelRegion* region = world->GetNearPositionAndRegion(wanted, reached, CF_NEARREGIONTEST);
    outPoint = reached;
    if (outRegion) *outRegion = region;
}
