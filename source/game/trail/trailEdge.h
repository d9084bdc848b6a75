#pragma once
// One edge of a trail: a frame (position and orientation) with a life that
// counts down while it is shown and a little further while it lingers. An
// edge of a forward-propagated trail follows its target particle.

#include "game/gameObject.h"
#include "math/matrix.h"

class qelTrail;

class qelTrailEdge : public qelGameObject {
    QEL_DECLARE_CLASS(qelTrailEdge)
public:
    qelTrailEdge();
    ~qelTrailEdge() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Unlink() override;
    bool CanDelete() override;

    // Takes the target particle's frame and refreshes the life; a stale edge
    // or target lets the target go.
    void UpdateFromTarget(const qelTrail& trail);

    qelGameObjectNode m_trailNode;
    float m_life = 0.0f;
    int32 m_reserved = -1;
    qelMatrix m_matrix;
    float m_textureCoord = 0.0f;
    float m_segmentLength = 0.0f;
};
