#pragma once
// A live particle: a game object with a definition, an owner and the state
// the scene, the damage and the scripts read. Until the particle system is
// built this is a plain stand-in: particles are made and filled by whoever
// needs one (tests, the weapons' stand-in), join the live list when
// constructed and leave it when deleted; their Tick does not move or age them.

#include "core/types.h"
#include "game/gameObject.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"

class qelActor;
class qelRegion;
class qelRenderView;
class qelStaticMesh;

// The values of a particle definition that the scene and the damage read.
struct particleDef_t {
    // Draw kind 3 is never drawn as a mesh.
    static constexpr int32 DRAW_KIND_NO_MESH = 3;

    int32 id = -1;
    qelStaticMesh* mesh = nullptr;
    int32 drawKind = 0;
    float scale = 1.0f;
    bool bLight = false;
    qelVec3 lightColor{1.0f, 1.0f, 1.0f};
    float lightFalloff = 0.0f;
    float lightIntensity = 0.0f;
    float lightScale = 1.0f;
    float lightMinTime = 0.0f;
    // The owner takes no damage from its own particle.
    uint8 bNoSelfDamage = 0;
    // Targets that take no damage hear nothing of this particle's hits.
    uint8 bNoPreDamageEvent = 0;
};

enum particleFlags_t : uint16 {
    PARTICLE_STICK_A = 0x40,
    PARTICLE_STICK_B = 0x80,
    // Drawn in its owner's player view only.
    PARTICLE_OWNER_VIEW = 0x200,
};

class qelParticle : public qelGameObject {
    QEL_DECLARE_CLASS(qelParticle)
public:
    qelParticle();
    ~qelParticle() override;

    void Tick() override {}

    // The live list, oldest first: FirstLive, then NextLive until null.
    static qelParticle* FirstLive();
    qelParticle* NextLive() const;
    static int32 LiveCount();

    // The owner actor, null when it has none.
    qelActor* Owner() const;
    // An actor leaves play: a particle it owns lets go of it.
    void OnActorRemoved(const qelActor* actor);
    void SetOwner(qelActor* owner);
    bool IsSticking() const { return (m_flags & (PARTICLE_STICK_A | PARTICLE_STICK_B)) != 0; }
    // Started once the delay has run out.
    bool HasStarted() const { return m_delay <= 0.0f; }
    // The hit bone when it counts against the target: set, and the contact
    // collider is the target's.
    int32 HitBoneOn(const qelActor* target) const;

    // Until the definitions' orientation kinds exist, every particle faces
    // along its rotation whatever the view: that rotation at its origin.
    qelMatrix GetOrientationMatrix(const qelRenderView& view) const;

    const particleDef_t* m_pDef = nullptr;
    uint16 m_flags = 0;  // particleFlags_t
    qelRef m_owner;
    int32 m_sourceID = -1;
    bool m_bRemove = false;
    qelQuat m_rotation;
    float m_scale = 1.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_delay = 0.0f;
    float m_life = 0.0f;
    qelVec3 m_velocity{0.0f, 0.0f, 0.0f};
    qelVec3 m_direction{0.0f, 0.0f, 0.0f};
    int16 m_hitBone = -1;
    // The actor whose collider the particle touched, null for none.
    qelActor* m_pContactOwner = nullptr;
    int32 m_weaponID = -1;
    qelRegion* m_pRegion = nullptr;

private:
    qelGameObjectNode m_liveNode;
};
