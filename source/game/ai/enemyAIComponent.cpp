/*
 * Turns an enemy's level data into a running enemy and supplies the helpers that its modes share.
 * Registered properties fill the configuration members, Spawn derives the run-time state from
 * them, and OnPostBeginLevel then chooses the first mode and looks up the patrol route. Spawn has
 * to find the properties already parsed, except for an actor spawned in play, whose definition it
 * applies itself. The companion getters reach the owner's other components and yield null when one
 * is absent, so callers test them. OnRemove drops the references that the enemy holds on other
 * objects.
 */
#include "game/ai/enemyAIComponent.h"

#include "core/assert.h"
#include "framework/selectionList.h"
#include "game/actors/actor.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/animTrackComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/pathComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"

QEL_DEFINE_CLASS(qelEnemyAIComponent, qelComponent);

namespace {

// Five bits for each medium, indexed by EAIB_ value: bits 0 to 4 ground, 5 to 9 air, 10 to 14
// underwater. The first bits 0, 5 and 10 in PickAnim have to match these masks.
constexpr uint16 MEDIUM_ANIM_MASK[3] = {0x1F, 0x3E0, 0x7C00};
// The same weight for each candidate, so no animation is favoured.
constexpr int32 ANIM_PICK_WEIGHT = 10;
constexpr float MOVEMENT_MASS = 30.72f;
constexpr float MOVEMENT_GRAVITY = 0.5f;
constexpr float MOVEMENT_FRICTION = 0.5f;
constexpr float MOVEMENT_WATER_GRAVITY = 0.2f;

}  // namespace

// ---------------------------------------------------------------------------
// Target records

qelAITargetInfo::~qelAITargetInfo() {
    // The holder is borrowed: the record makes it let go of its object but does not delete the
    // holder itself.
    if (m_ppTarget) m_ppTarget->Release();
    m_ppTarget = nullptr;
}

void qelAITargetInfo::Reset() {
    // A record needs its holder before a reset; where the assertion is compiled out, the fields
    // are still cleared.
    qelAssert(m_ppTarget);
    if (m_ppTarget) m_ppTarget->Release();
    ResetFields();
}

void qelAITargetInfo::ResetFields() {
    // These values repeat the member initializers in the header, so a change to one belongs in the
    // other too.
    m_eType = EAITT_LEASH;
    m_fDeltaAngle = 0.0f;
    m_vTargetPos = qelVec3();
    m_vDeltaTargetPos = qelVec3();
    m_fDist = 0.0f;
    m_vTargetPosXY[0] = m_vTargetPosXY[1] = 0.0f;
    m_vDeltaTargetPosXY[0] = m_vDeltaTargetPosXY[1] = 0.0f;
    m_fDistXY = 0.0f;
}

// Null in three cases: no holder, an empty holder, or an object that is not an actor. The class
// test has to come first because static_cast checks nothing at run time.
qelActor* qelAITargetInfo::Target() const {
    if (!m_ppTarget) return nullptr;
    qelGameObject* object = m_ppTarget->Get();
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

void qelAITargetInfo::SetTarget(qelGameObject* object) {
    // Without a holder the call has no effect.
    if (m_ppTarget) m_ppTarget->Assign(object);
}

// Leaving out m_ppTarget matters: with the pointer copied, two records would share one holder, and
// a release through either would empty both.
void qelAITargetInfo::CopyFields(const qelAITargetInfo& other) {
    m_eType = other.m_eType;
    m_fDeltaAngle = other.m_fDeltaAngle;
    m_vTargetPos = other.m_vTargetPos;
    m_vDeltaTargetPos = other.m_vDeltaTargetPos;
    m_fDist = other.m_fDist;
    m_vTargetPosXY[0] = other.m_vTargetPosXY[0];
    m_vTargetPosXY[1] = other.m_vTargetPosXY[1];
    m_vDeltaTargetPosXY[0] = other.m_vDeltaTargetPosXY[0];
    m_vDeltaTargetPosXY[1] = other.m_vDeltaTargetPosXY[1];
    m_fDistXY = other.m_fDistXY;
}

// With the origin at zero and the point at (3, 4, 12), m_fDist becomes 13 and m_fDistXY becomes 5.
// The type, the angle and the held target keep their values, so callers set those separately.
void qelAITargetInfo::SetPoint(const qelVec3& point, const qelVec3& origin) {
    m_vTargetPos = point;
    m_vDeltaTargetPos = point - origin;
    m_fDist = qelMath::Sqrt(m_vDeltaTargetPos.UnitSq());
    m_vTargetPosXY[0] = point.x;
    m_vTargetPosXY[1] = point.y;
    m_vDeltaTargetPosXY[0] = m_vDeltaTargetPos.x;
    m_vDeltaTargetPosXY[1] = m_vDeltaTargetPos.y;
    m_fDistXY = qelMath::Sqrt(m_vDeltaTargetPos.x * m_vDeltaTargetPos.x + m_vDeltaTargetPos.y * m_vDeltaTargetPos.y);
}

// ---------------------------------------------------------------------------
// Construction and properties

qelEnemyAIComponent::qelEnemyAIComponent() = default;

qelEnemyAIComponent::~qelEnemyAIComponent() {
    m_pOverrideTarget.Release();
    m_pPathTarget.Release();
    m_candidates.Free();
}

// The value after each key is the default handed to the property, and it can differ from the
// member initializer: startHealth is given 100 here but 0 in the header, and the death model
// indices are given -1 but start at 0.
void qelEnemyAIComponent::RegisterProperties(qelPropertyList& list) {
    constexpr uint32 ONCE = PF_PARSE_ONCE;
    AddProperty<uint32>(list, &m_dwCommonFlags, "commonFlags", 0, ONCE);
    AddProperty<uint32>(list, &m_dwStartAnim, "startAnimID", 0, ONCE);
    AddProperty<uint32>(list, &m_dwDeathFlag1Pickups, "deathItemDropFlags1", 0, ONCE);
    AddProperty<uint32>(list, &m_dwDeathFlag2Pickups, "deathItemDropFlags2", 0, ONCE);
    AddProperty<float>(list, &m_fLeashRadius, "leashRadius", 0.0f, ONCE);
    // The editor writes these two keys with a trailing blank.
    AddProperty<uint8>(list, &m_spawnAggression, "aggressionLevel ", 0, ONCE);
    AddProperty<uint8>(list, &m_tranqHealth, "tranqHealth", 0, ONCE);
    AddProperty<uint16>(list, &m_wStartSound, "startSoundID ", 0, ONCE);
    AddProperty<uint16>(list, &m_wPainSound, "painSoundID", 100, ONCE);
    AddProperty<uint32>(list, &m_dwSpawnFlags, "flags", 0, ONCE);
    AddProperty<float>(list, &m_fAttackCombatRadius, "attackCombatRadius", 0.0f, ONCE);
    AddProperty<float>(list, &m_fAttackLeapRadius, "attackLeapRadius", 0.0f, ONCE);
    AddProperty<float>(list, &m_fAttackDartRadius, "attackDartRadius", 0.0f, ONCE);
    AddProperty<float>(list, &m_fAttackProjectileRadius, "attackProjectileRadius", 0.0f, ONCE);
    AddProperty<float>(list, &m_fAttackWeaponRadius, "attackWeaponRadius", 0.0f, ONCE);
    AddProperty<uint8>(list, &m_groundBehavior, "groundBehavior", 0, ONCE);
    AddProperty<uint8>(list, &m_airBehavior, "airBehavior", 0, ONCE);
    AddProperty<uint8>(list, &m_underwaterBehavior, "underwaterBehavior", 0, ONCE);
    AddProperty<int8>(list, &m_extremeDeathModel, "extremeDeathModelIndex", -1, ONCE);
    AddProperty<int8>(list, &m_explodeDeathModel, "explodeDeathModelIndex", -1, ONCE);
    AddProperty<int8>(list, &m_headBlownOffDeathModel, "headBlownDeathModelIndex", -1, ONCE);
    AddProperty<int8>(list, &m_leftArmBlownOffDeathModel, "leftArmBlownDeathModelIndex", -1, ONCE);
    AddProperty<int8>(list, &m_rightArmBlownOffDeathModel, "rightArmBlownDeathModelIndex", -1, ONCE);
    AddProperty<int8>(list, &m_bodyHoleDeathModel, "bodyHoleDeathModelIndex", -1, ONCE);
    AddProperty<int16>(list, &m_extremeDeathAnim, "extremeDeathAnimID", 0, ONCE);
    AddProperty<int16>(list, &m_explodeDeathAnim, "explodeDeathAnimID", 0, ONCE);
    AddProperty<int16>(list, &m_headBlownOffDeathAnim, "headBlownDeathAnimID", 0, ONCE);
    AddProperty<int16>(list, &m_leftArmBlownOffDeathAnim, "leftArmBlownDeathAnimID", 0, ONCE);
    AddProperty<int16>(list, &m_rightArmBlownOffDeathAnim, "rightArmBlownDeathAnimID", 0, ONCE);
    AddProperty<int16>(list, &m_bodyHoleDeathAnim, "bodyHoleDeathAnimID", 0, ONCE);
    // Pointers to members do not depend on an object, so the table can be static and constant; the
    // loop below binds each entry to this instance.
    struct animFlagProperty_t {
        uint16 qelEnemyAIComponent::*member;
        const char* name;
    };
    static constexpr animFlagProperty_t ANIM_FLAGS[] = {
        {&qelEnemyAIComponent::m_wIdleAnimFlags, "idleAnimFlags"},
        {&qelEnemyAIComponent::m_wMoveAnimFlags, "moveAnimFlags"},
        {&qelEnemyAIComponent::m_wPatroleAnimFlags, "patrolAnimFlags"},
        {&qelEnemyAIComponent::m_wEvadeAnimFlags, "evadeAnimFlags"},
        {&qelEnemyAIComponent::m_wCombatAnimFlags, "combatAnimFlags"},
        {&qelEnemyAIComponent::m_wLeapAnimFlags, "leapAnimFlags"},
        {&qelEnemyAIComponent::m_wDartAnimFlags, "dartAnimFlags"},
        {&qelEnemyAIComponent::m_wProjectileAnimFlags, "projectileAnimFlags"},
        {&qelEnemyAIComponent::m_wWeaponAnimFlags, "weaponAnimFlags"},
        {&qelEnemyAIComponent::m_wComboEndAnimFlags, "comboAnimFlags"},
        {&qelEnemyAIComponent::m_wNormalDeathAnimFlags, "normalDeathAnimFlags"},
        {&qelEnemyAIComponent::m_wMovingDeathAnimFlags, "movingDeathAnimFlags"},
        {&qelEnemyAIComponent::m_wViolentDeathAnimFlags, "violentDeathAnimFlags"},
        {&qelEnemyAIComponent::m_wExplosiveDeathAnimFlags, "explosiveDeathAnimFlags"},
        {&qelEnemyAIComponent::m_wAlertAnimFlags, "alertAnimFlags"},
        {&qelEnemyAIComponent::m_wTakeCoverAnimFlags, "takeCoverAnimFlags"},
        {&qelEnemyAIComponent::m_wLeftArmWoundAnimFlags, "leftArmWoundAnimFlags"},
        {&qelEnemyAIComponent::m_wRightArmWoundAnimFlags, "rightArmWoundAnimFlags"},
        {&qelEnemyAIComponent::m_wFleeAnimFlags, "fleeAnimFlags"},
    };
    for (const animFlagProperty_t& entry : ANIM_FLAGS) AddProperty<uint16>(list, &(this->*entry.member), entry.name, 0, ONCE);
    AddProperty<int16>(list, &m_startHealth, "startHealth", 100, ONCE);
    AddProperty<int32>(list, &m_pathTID, "pathTID", -1, PF_NOT_OWN_BLOCK);
    // Of the properties registered here, this one alone carries PF_OWN_BLOCK_ONLY, which makes it
    // the one that Spawn's loop picks up for a placed enemy.
    AddProperty<float>(list, &m_fAutoDamageAmount, "autoDamageAmount", 0.0f, PF_OWN_BLOCK_ONLY);
}

// Level data may name an action type the AI does not have: it is reported
// and kept, and such an action runs no think.
void qelEnemyAIComponent::LoadProperties(const qelDict* dict) {
    ApplyProperties(dict);
    // Follows the parsing, since m_startHealth is only filled by it. The value is unscaled; Spawn
    // applies the difficulty.
    if (qelActor* owner = Owner()) owner->Health = static_cast<float>(m_startHealth);
    const struct {
        uint8 value;
        const char* name;
    } behaviors[] = {{m_groundBehavior, "groundBehavior"},
                     {m_airBehavior, "airBehavior"},
                     {m_underwaterBehavior, "underwaterBehavior"}};
    for (const auto& behavior : behaviors) {
        // Action types run from 0 to 7, so 8 is the first value reported. The check changes
        // nothing, and without a local game there is nobody to report to.
        if (behavior.value < NUMENEMYAIACTIONTYPES || !qelGame::cLocal) continue;
        qelGame::cLocal->Warning("qelEnemyAIComponent::LoadProperties: %s %u is no action type (0..%d)\n",
                                 behavior.name, behavior.value, NUMENEMYAIACTIONTYPES - 1);
    }
}

// ---------------------------------------------------------------------------
// Life cycle

void qelEnemyAIComponent::Spawn() {
    qelAssert(m_pOwner.Get());
    qelActor* owner = Owner();
    if (!owner) return;
    if (m_pDefinition) {
        // An actor created during play takes its whole definition here, and its health again with
        // it. A placed one needs just the properties restricted to its own block.
        if (owner->Flags & AF_SPAWNEDINPLAY) {
            ApplyProperties(m_pDefinition);
            owner->Health = static_cast<float>(m_startHealth);
        } else {
            for (const qelSharedPtr<qelComponentPropertyBase>& property : m_pProperties) {
                // The parsed mark is both tested and set, so running this loop again does not
                // parse a property twice.
                if ((property->m_flags & PF_PARSED) || !(property->m_flags & PF_OWN_BLOCK_ONLY)) continue;
                property->Parse(*m_pDefinition);
                property->m_flags |= PF_PARSED;
            }
        }
    }
    // In the editor the enemy keeps its configured values: no scaled health, no run-time state and
    // no movement component.
    if (InEditorState()) return;
    // Multiplies the current health, so it has to follow the assignments of m_startHealth and run
    // once per spawn.
    ScaleHealthByDifficulty();
    m_tranqCount = m_tranqHealth;
    owner->Flags |= AF_ALLOWTRACKING | AF_CASTSHADOW;
    // Three values start from the same place but part later: a teleport chase moves
    // m_vSpawnOrigin, while the leash origin stays.
    m_vSpawnOrigin = owner->vOrigin;
    m_fSpawnYaw = owner->yaw;
    m_vLeashOrigin = owner->vOrigin;
    m_pLeashRegion = World() ? World()->Region() : nullptr;
    m_aggression = m_spawnAggression;
    // From here on the action type is looked up by medium, with the EAIB_ value as index.
    m_eBehaviorTypes[EAIB_NORMAL] = m_groundBehavior;
    m_eBehaviorTypes[EAIB_AIR] = m_airBehavior;
    m_eBehaviorTypes[EAIB_UNDERWATER] = m_underwaterBehavior;
    m_eAction = m_groundBehavior;
    // A sniper keeps its type. Any other enemy becomes an attacker unless its vision is
    // restricted: ground type EAIA_PATROL turns into EAIA_ATTACK without EAICF_RESTRICT_VISION and
    // stays EAIA_PATROL with it.
    if (m_groundBehavior != EAIA_SNIPE) {
        if (!(m_dwCommonFlags & EAICF_RESTRICT_VISION)) m_eAction = EAIA_ATTACK;
        const int32 difficulty = qelGame::cLocal ? qelGame::cLocal->GetDifficulty() : 1;
        // All bits set means that HasMediumAnimFlag answers true in each medium, whatever the
        // level data gave. Without a local game, difficulty 1 is assumed and the level's flags
        // stand.
        if (difficulty == 2 || difficulty == 3) m_wEvadeAnimFlags = 0xFFFF;
    }
    SetupMovementComponent();
}

void qelEnemyAIComponent::ScaleHealthByDifficulty() {
    // Indexed by difficulty: a start health of 100 becomes 50, 100, 150 or 200.
    static constexpr float SCALES[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    // -1: no single-player mode to ask, as in the editor's play or a test.
    const int32 difficulty = qelGame::cLocal ? qelGame::cLocal->GetDifficulty() : -1;
    if (difficulty == -1) return;
    qelAssert(difficulty >= 0 && difficulty <= 3);
    // Repeats the assertion as a real test, so that the table is not read out of bounds where
    // assertions are compiled out.
    if (difficulty < 0 || difficulty > 3) return;
    Owner()->Health *= SCALES[difficulty];
}

void qelEnemyAIComponent::SetupMovementComponent() {
    qelActor* owner = Owner();
    // An existing movement component is reused, but its tuning is overwritten with the enemy's
    // values.
    qelComponent* found = owner->FindComponent(&qelMovementComponent::s_runtimeClass);
    if (!found) found = owner->AddComponent(&qelMovementComponent::s_runtimeClass);
    qelMovementComponent* movement = static_cast<qelMovementComponent*>(found);
    if (!movement) return;
    movement->mass = MOVEMENT_MASS;
    movement->gravity = MOVEMENT_GRAVITY;
    movement->friction = MOVEMENT_FRICTION;
    movement->airFriction = MOVEMENT_FRICTION;
    movement->waterFriction = MOVEMENT_FRICTION;
    movement->waterGravity = MOVEMENT_WATER_GRAVITY;
    // Called after the fields are set, so that its start-up already sees them.
    movement->Spawn();
}

// Chooses how the enemy enters the level. A scripted mode is left alone, a restored enemy
// refreshes the mode it has, and a new one starts at once or waits for a trigger, depending on
// whether it was spawned in play.
void qelEnemyAIComponent::OnPostBeginLevel() {
    qelActor* owner = Owner();
    qelModeStateComponent* modes = ModeState();
    if (!owner || !modes) return;
    if (!(modes->ModeFlags() & MF_SCRIPTED)) {
        if (owner->Deserialized()) {
            modes->RefreshMode();
        } else {
            // Comes before SetMode so that the table of the current medium is in place when the
            // first mode is entered.
            UpdateBehavior();
            if (!(owner->Flags & AF_DEAD)) {
                if (owner->Flags & AF_SPAWNEDINPLAY) {
                    modes->SetMode(EAIM_START);
                } else {
                    modes->SetMode(EAIM_WAIT_FOR_TRIGGER);
                    // Applies to a waiting enemy only; one spawned in play appears even with this
                    // flag.
                    if (m_dwCommonFlags & EAICF_INVISIBLE) {
                        Toggle(false);
                        owner->Flags |= AF_HIDDEN;
                    }
                }
            }
            if (qelRenderMeshComponent* mesh = RenderMesh()) mesh->CanFlinch() = !(m_dwCommonFlags & EAICF_NO_FLINCHING);
        }
    }
    // A marked actor dies and goes at once, with no route looked up. A restored one is exempt.
    if (owner->IsMarked() && !owner->Deserialized()) {
        qelDamageInfo info = SelfKillDamage(owner);
        owner->OnDeath(info);
        owner->Remove();
        return;
    }
    FindPathActor();
}

// The actor whose path component holds the patrol route.
void qelEnemyAIComponent::FindPathActor() {
    // A negative id means that no route was assigned.
    if (m_pathTID < 0) return;
    // Walks the list of game objects and stops at the first actor with the id, even if that one
    // has no path; a later actor with the same id is not considered.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelActor::s_runtimeClass)) continue;
        qelActor* actor = static_cast<qelActor*>(object);
        if (actor->TID != m_pathTID) continue;
        // Level data may name an actor that has no route to walk.
        if (!actor->FindComponent(&qelPathComponent::s_runtimeClass)) {
            // The flag keeps the message to one per component, however often the lookup is
            // repeated.
            if (!m_bWarnedPathTID && qelGame::cLocal) {
                qelGame::cLocal->Warning("qelEnemyAIComponent::OnPostBeginLevel: pathTID %d names an actor without a path\n",
                                         m_pathTID);
            }
            m_bWarnedPathTID = true;
            return;
        }
        if (actor != m_pathFinder.m_pathState.pPathActor.Get()) m_pathFinder.m_pathState.pPathActor = actor;
        return;
    }
}

// Takes effect only while a cinema plays: a visible enemy is put to idle, but one still waiting or
// starting keeps its mode, so that it can still be triggered or finish starting.
void qelEnemyAIComponent::OnDeactivate() {
    qelActor* owner = Owner();
    if (!owner || owner->IsStale() || !ModeState() || (owner->Flags & AF_HIDDEN)) return;
    if (!g_pCinemaPlayer || !g_pCinemaPlayer->Playing()) return;
    const int32 mode = CurrentMode();
    if (mode != EAIM_WAIT_FOR_TRIGGER && mode != EAIM_START) ModeState()->SetMode(EAIM_IDLE);
}

// Lets go of the owner's target, the path target and the route actor, so that a removed enemy does
// not keep them referenced.
void qelEnemyAIComponent::OnRemove() {
    if (qelActor* owner = Owner()) owner->target.Release();
    m_pPathTarget.Release();
    m_pathFinder.m_pathState.pPathActor.Release();
}

// ---------------------------------------------------------------------------
// Shared operations

int32 qelEnemyAIComponent::PickAnim(uint16 animFlags, int32 baseAnim) const {
    const qelAnimTrackComponent* track = AnimTrack();
    if (!track) return -1;
    // In the air or under water the medium's own five bits are used if at least one is set;
    // otherwise the ground bits serve instead.
    int32 firstBit = 0;
    if (m_eBehavior == EAIB_AIR && (animFlags & MEDIUM_ANIM_MASK[EAIB_AIR])) firstBit = 5;
    if (m_eBehavior == EAIB_UNDERWATER && (animFlags & MEDIUM_ANIM_MASK[EAIB_UNDERWATER])) firstBit = 10;
    qelSelectionList<int32> choices;
    for (int32 i = 0; i < 5; i++) {
        // The bit's place within its group is the offset from baseAnim. With flags 0x60 in the
        // air, firstBit is 5, bits 5 and 6 are set, and for baseAnim 100 the candidates are 100
        // and 101, as far as the track has them.
        if ((animFlags & (1u << (firstBit + i))) && track->CheckAnimID(baseAnim + i)) {
            choices.AddItem(baseAnim + i, ANIM_PICK_WEIGHT);
        }
    }
    if (choices.Count() > 0) return choices.Select(false);
    // With no usable candidate the base animation is tried by itself; -1 tells the caller that
    // there is nothing to play.
    return track->CheckAnimID(baseAnim) ? baseAnim : -1;
}

bool qelEnemyAIComponent::HasMediumAnimFlag(uint16 animFlags) const {
    // Any other value counts as ground, which keeps the index in range. Unlike PickAnim, this does
    // not fall back on the ground bits: an airborne enemy with ground bits alone gets false.
    const int32 medium = (m_eBehavior == EAIB_AIR || m_eBehavior == EAIB_UNDERWATER) ? m_eBehavior : EAIB_NORMAL;
    return (animFlags & MEDIUM_ANIM_MASK[medium]) != 0;
}

// The permission is read from the level's m_dwSpawnFlags, not from the run-time m_aiFlags.
bool qelEnemyAIComponent::CanPickup() const {
    if (m_eBehavior == EAIB_AIR) return (m_dwSpawnFlags & EAIGF_PICKUP_ON_AIR) != 0;
    if (m_eBehavior == EAIB_UNDERWATER) return (m_dwSpawnFlags & EAIGF_PICKUP_ON_WATER) != 0;
    return (m_dwSpawnFlags & EAIGF_PICKUP_ON_GROUND) != 0;
}

float qelEnemyAIComponent::AggressionLerp(float a, float b) const {
    // Maps aggression 0 to a and 255 to b: with a = 2, b = 4 and aggression 51 the result is 2.4.
    // The cast comes before the division, since integers would give 0 below 255. There is no
    // clamp, so a value above 255 goes past b.
    return a + (static_cast<float>(m_aggression) / 255.0f) * (b - a);
}

// ---------------------------------------------------------------------------
// Companions

qelActor* qelEnemyAIComponent::Owner() const { return static_cast<qelActor*>(m_pOwner.Get()); }

// Like the getters below, reads a pointer that the owner keeps, so no component search is needed.
// The casts are unchecked: each slot must hold a component of the matching class.
qelWorldComponent* qelEnemyAIComponent::World() const {
    const qelActor* owner = Owner();
    return owner ? static_cast<qelWorldComponent*>(owner->m_pWorldComponent) : nullptr;
}

qelMovementComponent* qelEnemyAIComponent::Movement() const {
    const qelActor* owner = Owner();
    return owner ? static_cast<qelMovementComponent*>(owner->m_pMovementComponent) : nullptr;
}

qelAnimTrackComponent* qelEnemyAIComponent::AnimTrack() const {
    const qelActor* owner = Owner();
    return owner ? static_cast<qelAnimTrackComponent*>(owner->m_pAnimTrackComponent) : nullptr;
}

qelRenderMeshComponent* qelEnemyAIComponent::RenderMesh() const {
    const qelActor* owner = Owner();
    return owner ? static_cast<qelRenderMeshComponent*>(owner->m_pRenderMeshComponent) : nullptr;
}

qelModeStateComponent* qelEnemyAIComponent::ModeState() const {
    const qelActor* owner = Owner();
    return owner ? static_cast<qelModeStateComponent*>(owner->m_pModeStateComponent) : nullptr;
}

int32 qelEnemyAIComponent::CurrentMode() const {
    const qelModeStateComponent* modes = ModeState();
    // No mode id is negative, so comparisons with EAIM_ values simply fail when there is no
    // mode-state component.
    return modes ? modes->Mode() : -1;
}

// Differs from EnterMediumChange in leaving the previous mode and the medium's table as they are.
void qelEnemyAIComponent::RestartMode(int32 mode) {
    qelModeStateComponent* modes = ModeState();
    if (!modes) return;
    modes->ForgetAnimState();
    modes->SetMode(mode);
}
