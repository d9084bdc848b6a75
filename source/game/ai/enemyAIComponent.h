/*
 * Defines the ids, flag bits and shared state through which the enemy's events, modes and tick
 * work together. The mode handlers return nothing, so one passes results to the next through
 * members such as the target records, the medium and the timers. Values from level data sit in
 * their own group of members, and the run-time members that change during play are filled from
 * them at spawn. Several enum values double as array indices or as bits in level data, so
 * renumbering them changes behaviour elsewhere.
 */
#pragma once
// The enemy AI component: what makes an actor an enemy. It keeps the
// enemy's targets, route, medium, timers and configuration, binds its
// member functions as the handlers of the owner's events and of the rows of
// its three mode tables (ground, air, underwater), which the owner's
// mode-state component runs, and each tick keeps the medium, the clip flags
// and the timers in step around that.

#include "framework/stack.h"
#include "game/ai/pathFinder.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/component.h"
#include "game/components/modeStateComponent.h"
#include "math/vector.h"

class qelActor;
class qelAnimTrackComponent;
class qelParticle;
struct qelDamageInfo;
class qelMovementComponent;
class qelRegion;
class qelRenderMeshComponent;
class qelWorldComponent;

// The values index m_eBehaviorTypes and the animation masks, both of which have three entries; a
// further medium needs both to grow.
enum enemyAIBehavior_t : int32 {
    EAIB_NORMAL = 0,
    EAIB_AIR = 1,
    EAIB_UNDERWATER = 2,
};

// One byte wide, to match the level properties that carry these values. The numbers are part of
// the level data and cannot be reassigned freely.
enum enemyAIAction_t : uint8 {
    EAIA_PATROL = 0,
    EAIA_ATTACK = 1,
    EAIA_SNIPE = 2,
    EAIA_INSECT = 6,
    EAIA_HOVER = 7,
};
// The exclusive upper bound used to check level data. It is larger than the number of names above,
// as 3 to 5 have none; those values still pass the range check.
constexpr int32 NUMENEMYAIACTIONTYPES = 8;

// Tells what kind of goal a target record describes. EAITT_LEASH is what a new or reset record
// has.
enum enemyAITargetType_t : int32 {
    EAITT_ATTACKER = 0,
    EAITT_FLEE = 1,
    EAITT_LEADER = 2,
    EAITT_LEASH = 3,
    EAITT_PATH = 4,
    EAITT_OBJECT = 5,
    EAITT_DEATH = 6,
    EAITT_COVER = 7,
};

// One numbering for two words: the level's m_dwSpawnFlags, where CanPickup looks for its
// permissions, and the run-time m_aiFlags, where the stun lock is tested. A test has to use the
// right word, since a bit in one says nothing about the other.
enum enemyAIGeneralFlags_t : uint32 {
    EAIGF_CLIMBUP = 0x1,
    EAIGF_DROPOFF = 0x2,
    EAIGF_ENTERWATER = 0x4,
    EAIGF_EXITWATER = 0x8,
    EAIGF_ENTERLAVA = 0x10,
    EAIGF_EXITLAVA = 0x20,
    EAIGF_PICKUP_ON_GROUND = 0x40,
    EAIGF_PICKUP_ON_AIR = 0x80,
    EAIGF_PICKUP_ON_WATER = 0x100,
    EAIGF_ENTERRESTRICTED = 0x200,
    EAIGF_EXITRESTRICTED = 0x400,
    EAIGF_ENTERSWAMP = 0x800,
    EAIGF_EXITSWAMP = 0x1000,
    EAIGF_ENTERCROUCH = 0x2000,
    EAIGF_EXITCROUCH = 0x4000,
    EAIGF_ATTACK_LANDED = 0x8000,
    EAIGF_STUN_LOCKED = 0x10000,
    // Run-time bits of m_aiFlags only.
    EAIGF_KEEP_SIGHT_TARGET = 0x20000,
    EAIGF_KEEP_PATH_TARGET = 0x40000,
    EAIGF_NO_AUTO_TURN = 0x80000,
};

// Abilities and traits set in level data and kept in m_dwCommonFlags. The bits 0x4, 0x8, 0x2000
// and 0x4000 have no name here.
enum enemyAICommonFlags_t : uint32 {
    EAICF_LEADER = 0x1,
    EAICF_FOLLOWER = 0x2,
    EAICF_USE_LEASH = 0x10,
    EAICF_RESPAWN = 0x20,
    EAICF_TELEPORT = 0x40,
    EAICF_CAN_BE_BLINDED = 0x80,
    EAICF_CAN_BE_SHOCKED = 0x100,
    EAICF_CAN_BE_TRANQUILIZED = 0x200,
    EAICF_CAN_BE_BORED = 0x400,
    EAICF_LINK_TRIGGERED = 0x800,
    EAICF_INVISIBLE = 0x1000,
    EAICF_RESTRICT_VISION = 0x8000,
    EAICF_VANISH_ON_DEATH = 0x10000,
    EAICF_FEIGN_DEATH = 0x20000,
    EAICF_HURT_BY_SUNFIRE = 0x40000,
    EAICF_NO_FLINCHING = 0x80000,
    EAICF_CAN_CLOAK = 0x100000,
    EAICF_TOUCH_TRIGGERED = 0x200000,
};

// The enemy's mode ids (rows of the mode tables).
enum enemyAIMode_t : int32 {
    // The ids have gaps, so neither counting through them nor taking the next number is sure to
    // give a defined mode.
    EAIM_WAIT_FOR_TRIGGER = 0,
    EAIM_START_DELAY = 1,
    EAIM_START = 2,
    EAIM_MOVE_SLOW = 3,
    EAIM_MOVE = 4,
    EAIM_MOVE_TURN = 5,
    EAIM_FLEE = 6,
    EAIM_EVADE_LEFT = 8,
    EAIM_EVADE_RIGHT = 9,
    EAIM_IDLE = 10,
    // No row: the sight search passes over the path target while in it.
    EAIM_ROUTE = 11,
    EAIM_ALERT = 12,
    EAIM_COVER = 13,
    // The five attack modes from here to EAIM_ATTACK_PROJECTILE are among those from which a cloak
    // or teleport may start; the combo modes that follow are not.
    EAIM_ATTACK_COMBAT = 14,
    EAIM_ATTACK_LEAP = 15,
    EAIM_ATTACK_DART = 16,
    EAIM_ATTACK_WEAPON = 17,
    EAIM_ATTACK_PROJECTILE = 18,
    EAIM_COMBO = 19,
    EAIM_COMBO_END = 20,
    EAIM_TELEPORT_OUT = 23,
    EAIM_TELEPORT_IN = 24,
    EAIM_TELEPORT_CHASE = 25,
    EAIM_CLOAK = 26,
    EAIM_FALL_DOWN = 30,
    EAIM_GET_UP = 31,
    EAIM_BLINDED = 32,
    EAIM_SHOCKED = 33,
    EAIM_BORED = 34,
    EAIM_WOUNDED_LEFT_ARM = 37,
    EAIM_WOUNDED_RIGHT_ARM = 38,
    EAIM_GROUND_TO_AIR = 39,
    EAIM_GROUND_TO_UNDERWATER = 40,
    EAIM_AIR_TO_GROUND = 41,
    EAIM_UNDERWATER_TO_GROUND = 43,
    // A second name for the value of EAIM_FEIGN_DEATH. A switch cannot have both as cases.
    EAIM_DEATH_FIRST = 45,
    EAIM_FEIGN_DEATH = 45,
    EAIM_DEATH = 46,
    EAIM_DEATH_EXTREME_FIRST = 47,
    EAIM_DEATH_EXTREME = 48,
    EAIM_DEATH_EXPLODE = 49,
    EAIM_DEATH_HEAD_BLOWN_OFF = 50,
    EAIM_DEATH_LEFT_ARM_BLOWN_OFF = 51,
    EAIM_DEATH_RIGHT_ARM_BLOWN_OFF = 52,
    EAIM_DEATH_BODY_HOLE = 53,
    EAIM_NUKED = 55,
};

// The highest id, 55, is beyond this count, so an id is not a row index and has to be matched
// against the rows.
constexpr int32 ENEMYAI_MODE_COUNT = 48;

// The three static mode tables of the enemy AI, ENEMYAI_MODE_COUNT rows each.
const modeInfo_t* EnemyAIModeTable(int32 behavior);

// One of the enemy's two targets: what it looks at (sight) or walks to (path).
class qelAITargetInfo {
public:
    qelAITargetInfo() = default;
    // Copying is ruled out because the destructor releases through a borrowed pointer: a copy
    // would release the same holder. CopyFields transfers the values without it.
    qelAITargetInfo(const qelAITargetInfo&) = delete;
    qelAITargetInfo& operator=(const qelAITargetInfo&) = delete;
    ~qelAITargetInfo();

    // Requires the holder to be set. Lets go of the target and then restores the field values.
    void Reset();
    // The fields as a new record has them; the held target stays.
    void ResetFields();
    // Every field but the target holder.
    void CopyFields(const qelAITargetInfo& other);
    // The held target when it is an actor.
    qelActor* Target() const;
    // Changes just the reference. Positions and distances still describe the earlier target until
    // SetPoint is called.
    void SetTarget(qelGameObject* object);
    // Fills the point, its delta from the origin and the lengths.
    void SetPoint(const qelVec3& point, const qelVec3& origin);

    int32 m_eType = EAITT_LEASH;
    float m_fDeltaAngle = 0.0f;
    // Points to a holder kept outside the record; null until one is attached, which Target and
    // SetTarget allow for.
    qelRef* m_ppTarget = nullptr;
    qelVec3 m_vTargetPos;
    // Target minus origin, so it points from the enemy to the target.
    qelVec3 m_vDeltaTargetPos;
    float m_fDist = 0.0f;
    // The flat values repeat the x and y of the vectors above. SetPoint writes both sets together;
    // code that changes one directly has to keep the other in step.
    float m_vTargetPosXY[2] = {0.0f, 0.0f};
    float m_vDeltaTargetPosXY[2] = {0.0f, 0.0f};
    float m_fDistXY = 0.0f;
};

// Keeps the movement in full and flattened to the ground plane, each with its own direction
// length, so that walking code can ignore height while flying code uses it.
struct qelAIMovementInfo {
    qelVec3 m_vVelocity;
    qelVec3 m_vDirection;
    float m_fDirLength = 0.0f;
    float m_vVelocityXY[2] = {0.0f, 0.0f};
    float m_vDirectionXY[2] = {0.0f, 0.0f};
    float m_fDirLengthXY = 0.0f;
    float m_fSpawnYawDelta = 0.0f;
};

// For a placed enemy LoadProperties has to run before Spawn, which copies the configured values
// into the run-time members. Later changes to a property member therefore do not reach a copy such
// as m_aggression or m_eBehaviorTypes.
class qelEnemyAIComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelEnemyAIComponent)
public:
    // The timers subtract this fixed step instead of measured time, so one second is 60 ticks. At
    // another tick rate, the durations would stretch or shrink.
    static constexpr float TICK_SECONDS = 1.0f / 60.0f;
    // Angles are in radians throughout this group.
    static constexpr float TURN_LIMIT = 0.2617994f;       // 15 degrees
    static constexpr float NEAR_TURN_LIMIT = 0.7853982f;  // 45 degrees
    // The distances in this group are whole multiples of 10.24, for instance 20 times here and 10
    // times for ARRIVAL_DISTANCE.
    static constexpr float GROUND_TURN_DISTANCE = 204.8f;
    static constexpr float FLIGHT_TURN_DISTANCE = 307.2f;
    static constexpr float FLIGHT_MIN_TURN_DISTANCE = 10.24f;
    // Larger than each of the three arrival distances below, which leaves room to slow down before
    // arriving.
    static constexpr float SLOW_DOWN_DISTANCE = 235.52f;
    static constexpr float ARRIVAL_DISTANCE = 102.4f;
    static constexpr float SLOW_PATH_ARRIVAL_DISTANCE = 61.44f;
    static constexpr float PATH_ARRIVAL_DISTANCE = 30.72f;
    // Twelve such steps make a full turn.
    static constexpr float AVOIDANCE_STEP = 0.5235988f;  // 30 degrees
    static constexpr float AVOIDANCE_BIAS = 0.0045692613f;
    static constexpr float ALERT_REACH = 3072.0f;
    static constexpr float BEHAVIOR_SWITCH_HEIGHT = 102.4f;

    // Two separate records, so that the enemy can look at one thing while it walks to another.
    struct targets_t {
        qelAITargetInfo cSight;
        qelAITargetInfo cPath;
    };

    qelEnemyAIComponent();
    ~qelEnemyAIComponent() override;

    void Tick() override;
    void Spawn() override;
    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Release() override;
    void DrawDebug(void* drawContext) override;
    void OnRemove() override;
    void OnDeactivate() override;
    void LoadProperties(const qelDict* dict) override;
    void SetupCallbacks() override;
    void RegisterProperties(qelPropertyList& list) override;

    void OnPostBeginLevel();
    void UpdateBehavior();

    // Shared by the modes.
    int32 PickAnim(uint16 animFlags, int32 baseAnim) const;
    bool HasMediumAnimFlag(uint16 animFlags) const;
    bool CanPickup() const;
    float AggressionLerp(float a, float b) const;
    // Type 0, EAIA_PATROL, counts as having none: an airBehavior of 0 gives false for EAIB_AIR.
    // The index is not checked and has to be 0 to 2.
    bool HasActionType(int32 behavior) const { return m_eBehaviorTypes[behavior] != 0; }

    // Steering.
    void Turn(float limit, float delta);
    void GetMovementInfo();
    float GetAvoidanceAngle(const qelVec3& point, float distance);

    // Alerts.
    void AlertToPoint(const qelVec3& point, int32 kind);
    bool CanAlert() const;
    // Event handlers take their payload as an untyped pointer. The compiler cannot check it, so
    // the sender and the handler have to agree on what is passed.
    void OnTrigger(void* instigator);
    void OnTouch(void* toucher);
    void Activate();
    bool IsSeenByLocalPlayer(qelActor* actor);

    // Cloaking and teleporting; true when they started their mode.
    bool CheckTeleport();
    bool CheckCloak();

    // Medium changes.
    void OnWaterDive();
    void OnWaterExit();

    // Targets.
    void GetTargetInfo(bool path, bool sight);
    void SetNoUpdateTarget(bool path, bool sight);
    // Asks only whether something is held; m_fTargetOverrideTime plays no part in the answer.
    bool HasOverrideTarget() const { return static_cast<bool>(m_pOverrideTarget); }
    qelActor* FindTarget(bool sight, bool requirePath);
    int32 GetTargetType(qelGameObject* candidate) const;
    bool SetPathToTarget(qelGameObject* candidate);
    bool SetPathGoal(const qelVec3& goal, qelRegion* region);
    bool CheckLineOfSight(qelGameObject* target);
    bool CheckFieldOfView(qelGameObject* target, float range, float horizontalFov, float verticalFov) const;
    qelRegion* GetTargetRegion(qelGameObject* object) const;

    // Attacks.
    int32 ChooseAttack();
    bool CanCombo() const;
    void OnDamagedTarget(void* target);
    void OnCollide(void* other);
    void GetCoverPosition(qelGameObject* cover, qelGameObject* attacker, qelVec3& outPoint, qelRegion** outRegion);

    // Damage and the reactions to it (enemyAIDamage.cpp).
    void OnPreDamage(void* damageInfo);
    void OnDamage(void* damageInfo);
    void OnParticleImpact(void* particle);
    void OnBored(void* particle);
    void MODE_SetupFallDown();
    void MODE_FallDown();
    void MODE_SetupReactionBlinded();
    void MODE_ReactionBlinded();
    void MODE_SetupReactionShock();
    void MODE_ReactionShock();
    void MODE_SetupReactionBore();
    void MODE_ReactionBore();
    void MODE_Wounded();

    // Death (enemyAIDeath.cpp).
    void OnDeath(void* damageInfo);
    int32 ChooseDeathMode(const qelDamageInfo* info);
    void MODE_SetupDeath();
    void MODE_SetupNuke();
    void MODE_DeathThink();
    void MODE_DeathAnim(void* animID);
    void MODE_DeathHeadBlownOffAnim(void* animID);
    void MODE_DeathLeftArmBlownOffAnim(void* animID);
    void MODE_DeathRightArmBlownOffAnim(void* animID);
    void MODE_DeathBodyHoleAnim(void* animID);
    void MODE_ExtremeDeathAnim(void* animID);
    void MODE_DeathPFMAnim(void* animID);

    // Evading: whether an evade mode was entered; the side of an attacker
    // aiming within the threshold (-1 left, 1 right, 0 none).
    bool TryEvade();
    int32 GetEvadeSide(qelGameObject* attacker, float threshold);

    // Mode handlers.
    void MODE_SetupWaitForTrigger();
    void MODE_WaitForTriggerThink();
    void MODE_SetupStart();
    void MODE_StartThink();
    void MODE_StartAnim(void* animID);
    void MODE_Movement();
    void MODE_SetupAttack();
    void MODE_AttackThink();
    void MODE_SetupCombo();
    void MODE_ComboThink();
    void MODE_ComboEndThink();
    void MODE_CoverThink();
    void MODE_PickupThrow();
    // Drop object and get up share this body.
    void MODE_DropObject();
    void MODE_Evade();
    void ThinkAttack();
    void ThinkSnipe();
    void ThinkPatrol();
    void ThinkInsect();
    void ThinkHover();
    void SteerFlight(float speedFactor, float turnFactor);
    void MODE_AlertThink();
    void MODE_SetupCloak();
    void MODE_Cloak();
    void MODE_TeleportOut();
    void MODE_TeleportChase();
    void MODE_TeleportIn();
    void MODE_GroundToAir();
    void MODE_GroundToUnderwater();
    void MODE_AirToGround();

    // The animation choosers of the three mediums, by their table names.
    template <int32 BEHAVIOR, int32 GROUP>
    void AnimChooser(void* animID);

    // This and the getters after it can return null, and nothing is cached here: each call reads
    // the owner again.
    qelActor* Owner() const;
    qelWorldComponent* World() const;
    qelMovementComponent* Movement() const;
    qelAnimTrackComponent* AnimTrack() const;
    qelRenderMeshComponent* RenderMesh() const;
    qelModeStateComponent* ModeState() const;
    int32 CurrentMode() const;
    // SetMode after forgetting the animation, so that the mode's animation
    // starts again even when the mode is current.
    void RestartMode(int32 mode);
    static bool InEditorState();

    targets_t m_targetInfo;
    qelPathFinder m_pathFinder;
    float m_fPathHeight = 0.0f;
    float m_fPathYaw = 0.0f;
    // Taken at spawn together with m_pLeashRegion; the two describe one place and belong together.
    qelVec3 m_vLeashOrigin;
    qelRegion* m_pLeashRegion = nullptr;
    qelRef m_pOverrideTarget;
    // The teleport chase compares the owner of the collider it touched with this object to know
    // that it has arrived.
    qelRef m_pPathTarget;
    // A plain byte instead of the enum, so that an unknown type from level data can be kept.
    uint8 m_eAction = 0;
    // Starts from the one-byte m_tranqHealth. Being wider and signed, it can drop below zero
    // without wrapping.
    int16 m_tranqCount = 0;
    float m_fAlertTime = 0.0f;
    // Shared between modes: the teleport chase uses it as its time limit and the reactions as
    // their duration. A mode has to set it on entry and cannot rely on what another left there.
    float m_fMiscTime = 0.0f;
    float m_fDelayedBehaviorTime = 0.0f;
    float m_fProjectileTime = 0.0f;
    float m_fThinkDelayTime = 0.0f;
    // Starting at zero means uncloaked, so the first CheckCloak goes straight on to the pause
    // below.
    float m_fCloakTime = 0.0f;
    // Starts at 10 s so that no cloak begins right after spawning: CheckCloak needs about 600
    // calls to count it down. The teleport timer starts at 0 and holds nothing back.
    float m_fCloakOffTime = 10.0f;
    float m_fTeleportTime = 0.0f;
    float m_fTargetOverrideTime = 0.0f;
    float m_fOnFireTime = 0.0f;
    // Raw pointers that keep no actor alive, so the entries are good for the search that gathered
    // them and not for later use.
    qelStack<qelActor*> m_candidates{128};
    uint32 m_aiFlags = 0;
    qelVec3 m_vTargetOffset;
    uint32 m_dwLastDamageFlags = 0;
    // Wider than the byte it starts from, which lets it rise during play without wrapping at 255;
    // AggressionLerp treats 255 as full.
    uint32 m_aggression = 0;
    // Can change ahead of the mode table: the medium is written first, and UpdateBehavior brings
    // the rest into line.
    int32 m_eBehavior = EAIB_NORMAL;
    qelVec3 m_vAlertPoint;
    qelVec3 m_vInvestigatePoint;
    qelAIMovementInfo m_movementInfo;
    // Not fixed after spawning, since a teleport chase writes the owner's new position here on
    // each tick.
    qelVec3 m_vSpawnOrigin;
    float m_fSpawnYaw = 0.0f;
    qelCModelTrace m_trace;
    // Each medium starts as EAIA_ATTACK until Spawn puts in the three level properties.
    uint8 m_eBehaviorTypes[3] = {1, 1, 1};
    uint32 m_clipFlags = 0;

    // Properties, in registration order.
    uint32 m_dwCommonFlags = 0;
    uint32 m_dwStartAnim = 0;
    uint32 m_dwDeathFlag1Pickups = 0;
    uint32 m_dwDeathFlag2Pickups = 0;
    float m_fLeashRadius = 0.0f;
    // The configured value stays untouched here while m_aggression changes during play.
    uint8 m_spawnAggression = 0;
    uint8 m_tranqHealth = 0;
    uint16 m_wStartSound = 0;
    // The initializer differs from the registered default of 100.
    uint16 m_wPainSound = 0;
    uint32 m_dwSpawnFlags = 0;
    float m_fAttackCombatRadius = 0.0f;
    float m_fAttackLeapRadius = 0.0f;
    float m_fAttackDartRadius = 0.0f;
    float m_fAttackProjectileRadius = 0.0f;
    float m_fAttackWeaponRadius = 0.0f;
    uint8 m_groundBehavior = 0;
    uint8 m_airBehavior = 0;
    uint8 m_underwaterBehavior = 0;
    // One signed byte for each model index, so 127 is the highest that level data can name; the
    // registered default of -1 also needs the sign.
    int8 m_extremeDeathModel = 0;
    int8 m_explodeDeathModel = 0;
    int8 m_headBlownOffDeathModel = 0;
    int8 m_leftArmBlownOffDeathModel = 0;
    int8 m_rightArmBlownOffDeathModel = 0;
    int8 m_bodyHoleDeathModel = 0;
    int16 m_extremeDeathAnim = 0;
    int16 m_explodeDeathAnim = 0;
    int16 m_headBlownOffDeathAnim = 0;
    int16 m_leftArmBlownOffDeathAnim = 0;
    int16 m_rightArmBlownOffDeathAnim = 0;
    int16 m_bodyHoleDeathAnim = 0;
    // Each of the animation flag words in this group has the same layout: five variation bits each
    // for ground, air and underwater, from the lowest up. Bit 15 belongs to no medium.
    uint16 m_wIdleAnimFlags = 0;
    uint16 m_wMoveAnimFlags = 0;
    uint16 m_wPatroleAnimFlags = 0;
    // Spawn replaces the level's value with all bits set on difficulty 2 and 3.
    uint16 m_wEvadeAnimFlags = 0;
    uint16 m_wCombatAnimFlags = 0;
    uint16 m_wLeapAnimFlags = 0;
    uint16 m_wDartAnimFlags = 0;
    uint16 m_wProjectileAnimFlags = 0;
    uint16 m_wWeaponAnimFlags = 0;
    uint16 m_wComboEndAnimFlags = 0;
    uint16 m_wNormalDeathAnimFlags = 0;
    uint16 m_wMovingDeathAnimFlags = 0;
    uint16 m_wViolentDeathAnimFlags = 0;
    uint16 m_wExplosiveDeathAnimFlags = 0;
    uint16 m_wAlertAnimFlags = 0;
    uint16 m_wTakeCoverAnimFlags = 0;
    uint16 m_wLeftArmWoundAnimFlags = 0;
    uint16 m_wRightArmWoundAnimFlags = 0;
    uint16 m_wFleeAnimFlags = 0;
    // Level data can give at most 32767. The difficulty factor is applied to the owner's float
    // health, so the scaled value is not bound by this limit.
    int16 m_startHealth = 0;
    // Starts at -1, which FindPathActor reads as no route; 0 would be a valid id to search for.
    int32 m_pathTID = -1;
    float m_fAutoDamageAmount = 0.0f;

private:
    // The developer view (enemyAIDebug.cpp).
    void DrawEditorDebug();
    void DrawSelectedDebug();
    // Tick steps.
    void CheckWater();
    void BuildClipFlags();
    void CountDownTimers();
    void ApplyCheats();
    void TrackHead();
    void TiltHover();
    void DropDeadTargets();
    void SetupMovementComponent();
    // Not repeatable: a second call would multiply the health again.
    void ScaleHealthByDifficulty();
    void FindPathActor();
    void BindModeHandlers(qelDelegateMap& modes);
    void BindAnimChoosers(qelDelegateMap& modes);
    void SpawnAppearEffect();
    // For a transition mode that is already running: sets the medium and leaves the table to the
    // next tick. EnterMediumChange is for water events, which need the new table at once because
    // they enter a mode in the same call.
    void ChangeMedium(int32 behavior);
    void EnterMediumChange(int32 mode);
    bool AnimCycleCompleted() const;
    // Thinks.
    void TurnOnGround(int32 entryMode);
    float ArrivalDistance(int32 entryMode) const;
    void OnArrived();
    int32 MovingMode() const;
    void SwitchToAttack(int32 mode);
    void ChargeThink();
    void PushCharged(qelActor* other);
    void PickCandidatesNearby(bool sight, bool requirePath);
    // Targets.
    void RefreshPathRecord();
    void RefreshSightRecord();
    bool AcceptSightCandidate(qelActor* candidate, float distanceSq, float range, float hFov, float vFov);
    bool AcceptPathCandidate(qelActor* candidate);
    // The three values are passed by reference, so the caller has to expect them changed and use
    // them only after the call.
    void GatherPlayerCandidates(float& range, float& hFov, float& vFov);
    float SightRange() const;
    qelVec3 AimPoint(const qelGameObject* target, float heightScale) const;
    // The goal and its region come back through the references; the result tells whether to use
    // them.
    bool ResolveGoal(qelGameObject* candidate, qelVec3& goal, qelRegion*& region);

    // Damage and death steps.
    void PushFromExplosion(const qelDamageInfo& info);
    void SetWoundedArm(const qelDamageInfo& info);
    void SprayBlood(const qelDamageInfo& info);
    void CheckInfighting(qelActor* source);
    // The reaction timer grows by step twice below the cap, else stops at
    // the cap; the aggression rises by 10 either way.
    void GrowMiscTime(float step, float cap);
    void RaiseAggression(uint32 amount);
    void KillSelf();
    int32 SpecialDeathAnim(int32 id, int32 modelIndex, int32 animID);
    void SplatFromNode(int32 node, const qelVec3& direction, float distance, float spread, uint8 count);

    // Set once per pathTID that names an actor without a path component.
    bool m_bWarnedPathTID = false;
};
