#pragma once
// One playing animation: a fractional frame that advances each game tick,
// the cross-fade from an older track (the blend chain), and the root motion
// gathered during the last advance. The pose queries sample the animation's
// per-node keys at any fractional frame.

#include "framework/sharedPtr.h"
#include "math/quaternion.h"
#include "math/vector.h"

struct anim_s;
class qelActor;

class qelAnimTrack {
public:
    static constexpr float DEFAULT_BLEND_TIME = 4.0f;
    static constexpr float DEFAULT_FRAME_RATE = 15.0f;

    // Back to the initial values. The blend chain is not touched.
    void Reset();
    // Drops the blend chain.
    void ClearBlendChain() { m_pBlendingFromTrack.Release(); }
    // Everything but the chain, taken from another track.
    void CopyStateFrom(const qelAnimTrack& other);
    // The animation, its frame count and its loop frame.
    void TakeAnimation(const anim_s* anim);

    // Advances this track and its blend chain by one game tick.
    void Update(qelActor* owner);

    qelVec3 GetNodeTranslation(int32 node, float f) const;
    qelQuat GetNodeRotation(int32 node, float f) const;
    float GetRootYaw(float f) const;
    // Mixes a node's pose with the blend-from track's, weighted toward the given one.
    void BlendNodePose(int32 node, qelVec3& translation, qelQuat& rotation, float weight) const;

    float frame = 0.0f;
    float blendFraction = 0.0f;
    float blendWeight = 0.0f;
    float blendTime = DEFAULT_BLEND_TIME;
    float frameRate = DEFAULT_FRAME_RATE;
    int32 frameCount = 0;
    int32 loopFrame = -1;
    int32 loopCount = 0;
    qelVec3 rootDelta;
    float rootYawDelta = 0.0f;
    const anim_s* animation = nullptr;
    int32 animationIndex = 0;
    qelSharedPtr<qelAnimTrack> m_pBlendingFromTrack;

private:
    // The two keys and the fraction between them for a fractional frame.
    void SampleKeys(float f, uint32& i0, uint32& i1, float& t) const;
    float BlendCurve(float b) const;
    void AccumulateRootMotion(qelVec3& previous, float& previousYaw, float to);
    void BlendRootMotion();
};

// The translation of node 0 at the animation's first key.
qelVec3 AnimRootStartTranslation(const anim_s* anim);
