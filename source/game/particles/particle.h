#pragma once
// A live particle: a game object set up from a particle definition when the
// manager spawns it, kept in the manager's live list while it lives, and
// handed back to the manager's pool instead of being freed. Each tick ages,
// animates and moves it (particleTick.cpp, particleMotion.cpp) and runs its
// impacts (particleImpact.cpp).

#include "core/types.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_trace.h"
#include "game/gameObject.h"
#include "game/particles/particleDefs.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"

class qelActor;
class qelRegion;
class qelRenderView;
class qelSprite;
class qelStaticMesh;

// A particle's flags; also the spawn flags a caller passes.
enum particleFlags_t : uint16 {
    FXF_PERMANENT = 0x0004,
    FXF_NOCOLLISION = 0x0008,
    FXF_ONE_FRAME_ONLY = 0x0010,
    FXF_NO_INBETWEENS = 0x0020,
    FXF_STICK_CHAR = 0x0040,
    FXF_STICK_STATIC = 0x0080,
    FXF_NO_SOUND = 0x0100,
    FXF_ATTACH_TO_PLAYER = 0x0200,
    FXF_BLOOD = 0x0400,
    FXF_UNDERWATER = 0x0800,
    FXF_BECAME_PICKUP = 0x1000,
    FXF_ALTERNATE_BLOOD = 0x2000,
    FXF_DREW_BLOOD = 0x4000,
    FXF_DREW_BLOOD_GREEN = 0x8000,
    FXF_PASSON = 0x0900,

    PARTICLE_STICK_A = FXF_STICK_CHAR,
    PARTICLE_STICK_B = FXF_STICK_STATIC,
    PARTICLE_OWNER_VIEW = FXF_ATTACH_TO_PLAYER,
};

class qelParticle : public qelGameObject {
    QEL_DECLARE_CLASS(qelParticle)
public:
    // A particle frame is four ticks.
    static constexpr float NO_VIEW_DISTANCE = 1e30f;
    static constexpr float NOISE_RADIUS = 1024.0f;

    qelParticle();
    ~qelParticle() override;

    // An impact's attach code that stands for the particle's own.
    static constexpr int32 ATTACH_OWN = -9;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void Remove() override;
    void Unlink() override;
    // Hands the particle to the manager's pool: the list never frees it.
    bool CanDelete() override;

    // When the particle sticks to that actor, it goes with it.
    void OnActorRemoved(qelActor* actor);

    // The live list in drawing order: FirstLive, then NextLive until null.
    static qelParticle* FirstLive();
    qelParticle* NextLive() const;
    static int32 LiveCount();
    static qelGameObjectNode& LiveListHead();
    // Links into the live list before that node, or leaves it; both keep LiveCount.
    void LinkLiveBefore(qelGameObjectNode& at);
    void UnlinkLive();
    // Empties the live list.
    static void ClearLive();

    // The owner actor, null when it has none.
    qelActor* Owner() const;
    void SetOwner(qelActor* owner);
    qelParticle* ParentParticle() const;
    bool IsSticking() const { return (m_flags & (FXF_STICK_CHAR | FXF_STICK_STATIC)) != 0; }
    // Started once the delay has run out.
    bool HasStarted() const { return m_delay <= 0.0f; }
    // The hit bone when it counts against the target: set, and the contact
    // collider is the target's.
    int32 HitBoneOn(const qelActor* target) const;
    // The owner of the collider the last trace touched, null for none.
    qelActor* ContactOwner() const;
    // The file's type identifier, -1 without a file.
    int32 ParticleType() const { return m_pFile ? m_pFile->typeID : -1; }
    int32 LifeFrames() const;
    void Kill() { m_life = 1.0f; }
    // FXF_UNDERWATER, or in a water region below its surface.
    bool IsUnderWater() const;
    // The level event types that deal damage.
    static bool IsDamageEvent(int32 eventID);
    // The game-speed scale: a particle frame is four ticks at speed 1.
    static float GameSpeed();

    // Impacts: the entry of that kind with its child particles, blood,
    // sound and event; at the particle's own position with the rotation of
    // its direction; the variant for an actor hit.
    void Impact(int32 kind, qelActor* hit, const qelQuat& rotation, int32 attachCode);
    void ImpactHere(int32 kind, int32 attachCode);
    void ActorImpact(qelActor* hit, int32 kind, int32 attachCode);

    // The orientation its attach code gives in the view: a view billboard,
    // the shared quarter turn, or the cache matrix built from a direction, a
    // region plane or the spawn rotation.
    const qelMatrix& GetAlignmentMatrix(const qelRenderView& view);
    // The drawn size factor; with bUserScale it records the view distance.
    float GetDrawScale(const qelRenderView& view);
    // The draw matrix in the view: orientation, own rotation, size, position.
    qelMatrix& GetOrientationMatrix(qelMatrix& out, const qelRenderView& view);
    qelMatrix GetOrientationMatrix(const qelRenderView& view) {
        qelMatrix out;
        return GetOrientationMatrix(out, view);
    }
    // A frame index outside the sheet counts as height 0.
    static float FrameHeight(const qelSprite* sheet, int32 frame);
    // The particle's trails leave with it.
    void RemoveTrails();
    qelGameObjectNode& TrailList() { return m_trails; }

    // The definition and file it was spawned from.
    particleInfo_s* m_pInfo = nullptr;
    prtFile_s* m_pFile = nullptr;
    uint16 m_flags = 0;  // particleFlags_t
    qelRef m_owner;
    qelRef m_parentParticle;
    qelRef m_pickupActor;
    int32 m_sourceID = -1;
    bool m_bRemove = false;
    bool m_bAnimating = false;
    bool m_bRestart = false;
    // The rotation given at spawn.
    qelQuat m_rotation;
    float m_scale = 1.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_delay = 0.0f;
    float m_life = 0.0f;
    qelVec3 m_velocity{0.0f, 0.0f, 0.0f};
    qelVec3 m_direction{0.0f, 0.0f, 0.0f};
    qelVec3 m_scaleGrowth{0.0f, 0.0f, 0.0f};
    qelVec3 m_angles{0.0f, 0.0f, 0.0f};
    qelVec3 m_angleSpeed{0.0f, 0.0f, 0.0f};
    float m_speed = 0.0f;
    qelVec3 m_parentVelocity{0.0f, 0.0f, 0.0f};
    qelVec3 m_spawnOffset{0.0f, 0.0f, 0.0f};
    float m_white[4] = {};
    float m_black[4] = {};
    float m_swayPhase[2] = {};
    float m_swayFrequency[2] = {};
    float m_swayAmplitude[2] = {};
    int32 m_instances = 0;
    int32 m_spriteFrame = 0;
    int32 m_frameCounter = 0;
    float m_viewDistance = 0.0f;
    float m_emitCounter = 0.0f;
    float m_settle = 0.0f;
    float m_gravity = 0.0f;
    int8 m_attachCode = -1;
    qelClipInfo m_clip;
    // Reused by every trace of the particle.
    qelCModelTrace m_trace;
    int16 m_joint = -1;
    qelVec3 m_stickOffset{0.0f, 0.0f, 0.0f};
    qelVec3 m_prevOrigin{0.0f, 0.0f, 0.0f};
    qelVec3 m_lastVelocity{0.0f, 0.0f, 0.0f};
    int32 m_ownerPlayer = -1;
    int32 m_ownerSerial = 0;
    // The weapon that fired it, set by the weapon after the spawn.
    int32 m_weaponID = -1;
    qelRegion* m_pRegion = nullptr;
    // The orientation cache and the inputs it was last built from.
    qelMatrix m_orientation;
    float m_floorKey[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_ceilingKey[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_rotationKey[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The sprite sheet, found on first draw; null until then.
    const qelSprite* m_pSprite = nullptr;

    // Read from a save and not yet back in the live list.
    bool m_bPendingRelink = false;

    // Frames of its sprite, 0 without one.
    int32 m_spriteFrames = 0;
    // The flags of the last collision trace.
    uint32 m_lastTraceFlags = 0;

private:
    void ResetOrientationCache();
    const qelRegion* AlignmentRegion() const;
    const qelMatrix& SpawnRotationMatrix();
    float BottomLift(float drawScale);
    qelVec3 BasePosition(const qelRenderView& view, qelVec3& meshDirection) const;
    qelVec3 AttachedToPlayerPosition(const qelRenderView& view) const;
    void AddSway(qelVec3& position) const;
    qelMatrix LocalRotation(bool mesh, const qelVec3& meshDirection, qelVec3& size) const;
    void ApplySettleWobble(qelMatrix& result) const;
    // The tick's parts.
    bool StuckTargetGone() const;
    void FollowWithPickup();
    void Live(float dt, float speed);
    void Animate(float speed);
    void Grow(float dt);
    void Fade();
    void DeathTest();
    void SpawnInBetweens();
    void TurnTowardTarget();
    void RunTypeBehaviour(float dt);
    void SeekHead();
    void ProximityTrigger();
    void ProximityDetonator();
    // Motion and collision.
    void Move(float dt, float speed);
    void FollowJoint();
    void Accelerate(float dt);
    void Sway(float speed);
    bool IsResting() const;
    uint32 TraceFlags() const;
    void CollisionMove(const qelVec3& step, float dt);
    void CrossWater(const qelVec3& moved);
    void UpdateRegion();
    void HitPolygon(float dt);
    void HitWall(float dt);
    void HitFloor(float dt);
    void HitActor(float dt);
    void Respond(int32 response, float dt);
    void StickIntoWorld();
    bool StickToJoint(qelActor* actor);
    void SpawnPickup();
    // Impact parts.
    uint16 ChildFlags(bool greenBlood) const;
    void PlayImpactSound(const impactInfo_s& entry);
    void LayBloodSplat(const qelVec3& parentVelocity, bool greenBlood);
    void SpawnImpactChild(const qelStr& name, const qelQuat& rotation, uint16 flags, int32 attachCode, int32 netKind,
                          const qelVec3& parentVelocity);
    qelVec3 ImpactChildPoint(qelRegion*& region);
    void AddImpactDecal(int32 kind);

    // The definition a save names by file and index; false when it is gone.
    bool FindDefinition(const qelStr& fileName, int64 index);
    // The first saved field whose number the particle cannot hold; null when
    // all are sound.
    const char* UnsoundNumber() const;
    void ClampColours(const qelStr& fileName);
    void RestoreClip(qelBlockArchive& archive);
    void SetUp();
    void ResetLife();
    qelMatrix SpawnFrame();
    void DrawRandomParts(const qelMatrix& frame);
    void PlaceAtOffset(const qelMatrix& frame);
    qelVec3 AimDirection() const;
    void ApplyColors();

    qelGameObjectNode m_liveNode;
    qelGameObjectNode m_trails;
};
