#pragma once
// A trail: the path of its owner particle as a list of edges, one dropped
// per tick of game time while the trail has time left. Each edge's life
// counts down; the scene draws the trail as a ribbon through its edges.
// A forward-propagated trail instead grows as further particles of the same
// owner actor join it, each new edge following its particle.

#include "game/gameObject.h"
#include "game/particles/particle.h"
#include "math/matrix.h"

struct trailInfo_s;
class qelTrailEdge;

enum trailFlags_t : uint8 {
    TRAIL_SCREENALIGN = 0x1,
    TRAIL_FORWARDPROP = 0x2,
    TRAIL_OWNERGONE = 0x4,
};

class qelTrail : public qelGameObject {
    QEL_DECLARE_CLASS(qelTrail)
public:
    // A trail keeps at most this many edges: a huge edge time cannot grow it
    // without end.
    static constexpr int32 MAX_EDGES = 512;
    // Ticks without a new edge after which a forward-propagated trail takes
    // no further particle and keeps at least its fade time.
    static constexpr float JOIN_AGE = 8.0f;
    // The owner's frame keeps its translation; its axes shrink to this.
    static constexpr float OWNER_AXIS_SCALE = 0.01f;
    // Life at and below which a dead edge is removed.
    static constexpr float EDGE_DEAD_LIFE = -3.0f;

    qelTrail();
    ~qelTrail() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Unlink() override;
    void Remove() override;
    bool CanDelete() override;

    // The particle's frame in local player 0's view, its axes scaled down.
    static qelMatrix OwnerMatrix(qelParticle& particle);
    qelMatrix GetOwnerMatrix() const;
    // A new edge at the frame, last in the list; null when none can be had.
    qelTrailEdge* AddEdge(const qelMatrix& frame);
    // Moves the edges that follow particles and measures the trail anew.
    void UpdateEdges();

    qelParticle* Owner() const { return static_cast<qelParticle*>(m_pOwner.Get()); }
    void SetOwner(qelParticle* owner);
    qelTrailEdge* FirstEdge() const;
    qelTrailEdge* NextEdge(const qelTrailEdge* edge) const;
    qelTrailEdge* PrevEdge(const qelTrailEdge* edge) const;
    qelTrailEdge* LastEdge() const;
    int32 EdgeCount() const;

    qelGameObjectNode m_ownerNode;
    qelGameObjectNode m_liveNode;
    qelGameObjectNode m_edges;
    float m_remaining = 0.0f;
    float m_emission = 0.0f;
    trailInfo_s* m_pInfo = nullptr;
    uint8 m_flags = 0;
    float m_totalLength = 0.0f;
    float m_textureAccumulator = 0.0f;
    float m_age = 0.0f;
    qelRef m_pOwner;

private:
    bool CutEdges();
    void Emit(float speed);
    void ComputeStretchCoordinates();
    static float GameSpeed();
};
