#pragma once
// The player's body: the actor one player record drives with its command
// once a tick. It holds the movement state machine, the three postures read
// from its definition, the view angles with every view effect, and fills the
// render view the play loop draws from.

#include "framework/kstring.h"
#include "game/actors/actor.h"
#include "game/player/viewSpring.h"
#include "math/quaternion.h"

class qelDict;
class qelPlayer;
class qelPlayerSpringBobComponent;
class qelPlayerWeapon;
class qelRegion;
class qelRenderView;
class qelWorldComponent;
struct qelPlayerInput;
struct puppetMoveSnapshot_t;
struct qelReverbParams;

// The movement states; each but 5 has its step.
enum puppetState_t : uint8 {
    PS_GROUND = 0,
    PS_AIR = 1,
    PS_CLIMB = 2,
    PS_SWIMSURFACE = 3,
    PS_UNDERWATER = 4,
    PS_NONE = 5,
    PS_ANTIGRAVITY = 6,
    PS_LEDGEPULLUP = 7,
    PS_DEAD = 8,
    PS_JUMPPAD = 9,
};

enum playerFlags_t : uint32 {
    PF_NOCLIP = 0x1,
    PF_FLY = 0x2,
    PF_DEAD = 0x4,
    PF_GOD = 0x8,
    PF_JUMPING = 0x10,
    PF_HASJUMPED = 0x20,
    PF_INWARPAREA = 0x40,
    PF_CLIMBTHRUST = 0x80,
    PF_NOAIRFRICTION = 0x100,
    PF_CRAWLING = 0x200,
    // The death camera owns the view's eye and angles.
    PF_DEATHCAMERA = 0x800,
    PF_CLIMBPULLSWAY = 0x1000,
    PF_WATERSURFACE = 0x2000,
    PF_GHOST = 0x20000,
    // A death cinematic plays: the death camera does not orbit.
    PF_DEATHCINEMATIC = 0x40000,
    PF_RESPAWNWAIT = 0x80000,
    PF_HIDEWEAPON = 0x200000,
    // The next death is refused: the puppet keeps 1 health.
    PF_REFUSEDEATH = 0x400000,
};

// The game's cheat bits that the puppet follows every tick.
enum puppetCheatFlags_t : uint32 {
    PUPPET_CHEAT_GOD = 0x8,
    PUPPET_CHEAT_FLY = 0x10,
    PUPPET_CHEAT_SLOWMOTION = 0x100,
    PUPPET_CHEAT_GHOST = 0x20000,
};

// One movement posture, read from a posture definition.
struct playerMoveDef_t {
    float frontspeed = 0.0f;
    float backspeed = 0.0f;
    float sidespeed = 0.0f;
    float bobspeed = 0.0f;
    float viewHeight = 0.0f;
    float minPitch = 0.0f;  // degrees
    float maxPitch = 0.0f;  // degrees
    float turnFactor = 0.0f;
    float frontaccel = 0.0f;
    float backaccel = 0.0f;
    float sideaccel = 0.0f;
    float frontdeaccel = 0.0f;
    float backdeaccel = 0.0f;
    float sidedeaccel = 0.0f;
    bool bAllowThrust = false;
    bool bAllowCrouch = false;
    bool bAllowJump = false;
    bool bAllowClimb = false;

    // Every key from the dictionary, each absent or non-finite one at its
    // default.
    void Parse(const qelDict& dict);
};

struct puppetTimedEffect_t {
    float seconds = 0.0f;
    qelRef source;
    int32 sourceID = -1;
    void Clear() {
        seconds = 0.0f;
        source.Release();
        sourceID = -1;
    }
};

struct puppetJumpPad_t {
    float progress = 0.0f;
    qelRegion* region = nullptr;
    qelVec3 start;
    float targetYaw = 0.0f;
    void Clear() { *this = puppetJumpPad_t(); }
};

class qelPuppet : public qelActor {
    QEL_DECLARE_CLASS(qelPuppet)
public:
    static constexpr int32 NUM_VIEW_SPRINGS = 7;
    static constexpr int32 NUM_DEATH_CINEMATICS = 9;
    static constexpr float DEFAULT_JUMP_MAX_SPEED = 20.48f;
    static constexpr float DEFAULT_JUMP_MIN_SPEED = 8.7552f;
    // The living view's render-mesh node that the dead view follows.
    static constexpr int32 DEATH_VIEW_BONE = 11;
    // Render-mesh flags that the burning and bore effects light.
    static constexpr uint8 MESH_BURNING = 0x20;
    static constexpr uint8 MESH_BORED = 0x10;
    static constexpr uint32 MESH_HIGHLIGHT_BORED = 0x40;
    static const qelReverbParams CAVE_REVERB;

    qelPuppet();
    ~qelPuppet() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Damage(qelDamageInfo& info) override;
    void OnDeath(qelDamageInfo& info) override;
    void Kill() override;
    void Remove() override;
    void Spawn() override { InitFromDefinition(); }
    void SpawnComponents() override;
    void OnSpawn() override;

    void InitFromDefinition();
    void ResetMovement();
    void ClearMovementState();
    void SetFlying(bool on);
    // Moves the puppet to the point, facing yaw, into the region (-1: the
    // region at the point); the effect flag asks for the teleport's flash.
    void Teleport(const qelVec3& point, float yaw, int32 regionIndex, bool effect);
    virtual void SetupView(qelRenderView& view);

    // The current weapon's posture replaces the puppet's own when it has one.
    void SetStandingPosture() { SetPosture(PostureSource(0, standingDef)); }
    void SetCrouchingPosture() { SetPosture(PostureSource(1, crouchingDef)); }
    void SetSwimmingPosture() { SetPosture(PostureSource(2, swimmingDef)); }

    // The steps, public for the play loop's tools and tests.
    void FreeMoveTick(const qelPlayerInput& cmd);
    void UpdateLook(const qelPlayerInput& cmd);
    void UpdateViewEffects();
    void GroundTick(const qelPlayerInput& cmd);
    bool AirTick(const qelPlayerInput& cmd);
    bool TryJump(const qelPlayerInput& cmd);
    void ApplyWalkAcceleration(const qelPlayerInput& cmd);
    void UpdateCrouch(const qelPlayerInput& cmd);
    void OnLandedGround(float landingDepth);

    // Climbing walls and ledges.
    void BeginClimb(qelRegion* region);
    void ClimbTick(const qelPlayerInput& cmd);
    void LetGoOfWall();
    bool TryLedgeGrab();
    void LedgePullUpTick();

    // Swimming: the world component's water events and the two states.
    void OnWaterEnter();
    void OnWaterDive();
    void OnWaterExit();
    void CheckDeadlyLiquid();
    void SwimSurfaceTick(const qelPlayerInput& cmd);
    void UnderwaterTick(const qelPlayerInput& cmd);
    void ApplySwimAcceleration(const qelPlayerInput& cmd);

    // Antigravity, jump pads and the region events.
    void AntigravityTick(const qelPlayerInput& cmd);
    void ApplyAntigravityAcceleration(const qelPlayerInput& cmd);
    void CheckJumpPad(qelRegion* region);
    void StartJumpPad();
    void JumpPadTick(const qelPlayerInput& cmd);
    void OnEnterRegion(void* worldComponent);
    void OnExitRegion(void* worldComponent);
    void OnRespawn();

    // Damage, death and the timed effects.
    // Pulls the origin back to the world's limit; true when it did.
    bool ClampOrigin();
    void DeathCameraTick(const qelPlayerInput& cmd);
    void OnParticleImpact(void* particle);
    void BurnTick();
    void OnBored(void* particle);
    void BoreTick();
    void UpdateDrowning();
    // True: the player goes out of play and waits to respawn; false: back
    // into the region at the origin.
    void Respawn(bool outOfPlay);

    // The movement state that a client's prediction saves before it
    // replays commands and puts back afterwards.
    void SaveMoveSnapshot(puppetMoveSnapshot_t& snapshot) const;
    void RestoreMoveSnapshot(const puppetMoveSnapshot_t& snapshot);

    // The animation modes.
    void SetupModeStates();
    void MODE_IdleAnim(void* animID);
    void MODE_AttackAnim(void* animID);
    void MODE_ForwardAnim(void* animID);
    void MODE_BackwardAnim(void* animID);
    void MODE_SideLeftAnim(void* animID);
    void MODE_SideRightAnim(void* animID);
    void MODE_MovementTick();
    void MODE_GroundCrouchTick();
    void MODE_ClimbTick();
    void MODE_JumpTick();
    void MODE_GroundLand();
    void MODE_BeginFiring();
    void MODE_UnderwaterDeathTick();
    void MODE_UnderwaterDeathSinkTick();

    // The component's mode, -1 without a mode state component.
    int32 Mode() const;
    void SetMode(int32 mode);

    qelPlayer* m_pPlayer = nullptr;
    qelPlayerSpringBobComponent* springBob = nullptr;
    uint32 PlayerFlags = 0;  // playerFlags_t
    float jumpSpeed = 0.0f;
    float strafeRoll = 0.0f;
    float bobRoll = 0.0f;
    float bobPitch = 0.0f;
    float bobYaw = 0.0f;
    float bobWeight = 0.0f;
    float lookPitch = 0.0f;
    float climbSpeed = 0.0f;
    float climbPullTime = 0.0f;
    float airTimer = 0.0f;
    float swimKick = 0.0f;
    float waterPhase = 0.0f;
    float waterPhaseRate = 0.0f;
    float airUsed = 0.0f;
    bool climbHand = false;
    float pitchKick = 0.0f;
    // The view kick of a blow that landed: yaw, pitch and roll, in radians.
    float viewKick[3] = {0.0f, 0.0f, 0.0f};
    uint32 spareA = 0;
    uint32 spareB = 0;
    qelVec3 ledgeTarget;
    float ledgeProgress = 0.0f;
    float jumpScale = 1.0f;
    // Multiplies the posture speeds.
    float speedScale = 1.0f;
    puppetTimedEffect_t burning;
    puppetTimedEffect_t bore;
    // 0 pitch, 1 climb roll, 2 yaw, 3 pitch, 4 roll, 5 pitch, 6 roll.
    qelViewSpring viewSprings[NUM_VIEW_SPRINGS];
    uint8 state = PS_GROUND;  // puppetState_t
    playerMoveDef_t standingDef;
    playerMoveDef_t crouchingDef;
    playerMoveDef_t swimmingDef;
    playerMoveDef_t activeDef;
    float forwardSpeed = 0.0f;
    float backwardSpeed = 0.0f;
    float rightSpeed = 0.0f;
    float leftSpeed = 0.0f;
    puppetJumpPad_t jumpPad;
    qelQuat deathViewRotation;
    int32 deathTick = 0;
    float deathYaw = 0.0f;
    qelStr deathCinematics[NUM_DEATH_CINEMATICS];
    uint32 spareC = 0;
    float airSupply = 40.0f;
    float drownInterval = 2.5f;
    int32 voiceWarning = -1;
    float jumpMaxSpeed = DEFAULT_JUMP_MAX_SPEED;
    float jumpMinSpeed = DEFAULT_JUMP_MIN_SPEED;

private:
    static bool InMultiplayerGame();
    qelPlayerWeapon* Weapon() const;
    void UpdateWalkSpeeds(const qelPlayerInput& cmd, float frontLimit, float backLimit, float sideLimit,
                          float strafeRollTarget, float strafeRollRate);
    void AddViewMotion(qelVec3& velocity) const;
    void LeaveWallAtTop();
    void TimePull(const qelRegion& wall);
    void StartPull();
    void FloatToSurface();
    void LeaveWarpAreaFor(const qelRegion* region);
    void ForgetModeAnimation();
    void SetPosture(const playerMoveDef_t& posture);
    // Defined with the weapon, whose override it reads.
    const playerMoveDef_t& PostureSource(int32 posture, const playerMoveDef_t& own) const;
    void BindDamageHandlers();
    // The blocks after the actor's; false (the archive failed) on a damaged save.
    bool ReadSaveBlocks(qelBlockArchive& archive);
    void PlayNetHitSound(const qelDamageInfo& info);
    int32 ChooseDeathMode(const qelDamageInfo& info);
    void InflictSelfDamage(float hits, float radius, uint32 flags, qelActor* source, int32 sourceID);
    bool HeadUnderWater(const qelWorldComponent& world, const qelRegion& region) const;
    void LoadPosture(const char* key, playerMoveDef_t& posture);
    void ReadJumpKeys();
    void BindHandlers();
    void RunStateStep(const qelPlayerInput& cmd);
    void FollowCheats();
    void FeedSpringBob();
    void TickTimedEffects();
    void ShakeWithTremor();
    void SlowGameToSpeed(const qelPlayerInput& cmd);
    void AimRenderMesh();
    void SetSoundEnvironment();
    void PlayTeleportEffect();
    void RestSpringBob();
    void PlaceLivingEye(qelRenderView& view);
    bool PlaceDeadEye(qelRenderView& view);
    qelRegion* Region() const;
    bool OnGround() const;
    // The forward and side parts of the velocity along the yaw.
    void SplitVelocity(float& forward, float& side, bool& moving) const;
    void ChooseAnim(void* animID, int32 climbing, int32 water, int32 otherwise);
};
