/*
 * Advances one playing animation tick by tick, samples its keys at fractional frames and mixes it
 * with the older tracks it is fading from. Update advances the blend chain first, then moves this
 * track's frame and gathers the root motion crossed on the way, and last mixes that motion with
 * the chain's. The pose queries and the root motion all sample through SampleKeys, so they agree
 * on how a frame wraps. BlendNodePose walks the chain separately and relies on the frame and
 * blendWeight left by the last Update.
 */
#include "game/components/animTrack.h"

#include <cmath>

#include "game/animation/animManager.h"
#include "game/components/animTrackComponent.h"
#include "math/angle.h"

namespace {

// Gives null for no animation, for a node out of range and for a node without keys, so callers
// need one test before they read keys[0].
const animKey_s* NodeKeys(const anim_s* anim, int32 node) {
    if (!anim || node < 0 || static_cast<uint32>(node) >= anim->frames.Length()) return nullptr;
    const qelArray<animKey_s>& keys = anim->frames[static_cast<uint32>(node)];
    return keys.Length() > 0 ? keys.begin() : nullptr;
}

}  // namespace

void qelAnimTrack::Reset() {
    frame = 0.0f;
    blendFraction = 0.0f;
    blendWeight = 0.0f;
    blendTime = DEFAULT_BLEND_TIME;
    frameRate = DEFAULT_FRAME_RATE;
    frameCount = 0;
    loopFrame = -1;
    loopCount = 0;
    rootDelta = qelVec3(0.0f, 0.0f, 0.0f);
    rootYawDelta = 0.0f;
    animation = nullptr;
    animationIndex = 0;
}

void qelAnimTrack::CopyStateFrom(const qelAnimTrack& other) {
    frame = other.frame;
    blendFraction = other.blendFraction;
    blendWeight = other.blendWeight;
    blendTime = other.blendTime;
    frameRate = other.frameRate;
    frameCount = other.frameCount;
    loopFrame = other.loopFrame;
    loopCount = other.loopCount;
    rootDelta = other.rootDelta;
    rootYawDelta = other.rootYawDelta;
    animation = other.animation;
    animationIndex = other.animationIndex;
}

// Leaves frame, loopCount and the blend state alone, so a caller that starts an animation runs
// Reset first.
void qelAnimTrack::TakeAnimation(const anim_s* anim) {
    animation = anim;
    frameCount = anim ? static_cast<int32>(anim->numFrames) : 0;
    loopFrame = anim ? anim->loopFrame : -1;
    animationIndex = anim ? anim->index : 0;
}

// The frame past the last wraps to the loop frame scaled by the loop scale;
// both keys stay inside the animation.
void qelAnimTrack::SampleKeys(float f, uint32& i0, uint32& i1, float& t) const {
    // With 10 frames, loopFrame 4 and a scale of 1, f = 9.25 gives keys 9 and 4 with t = 0.25.
    // Without frames both indices come out 0.
    const int32 last = frameCount > 0 ? frameCount - 1 : 0;
    const float scale = animation ? animation->loopKeyScale : 1.0f;
    // Clamped before the conversion: a restored record may hold any numbers.
    float wrapAt = std::ceil(static_cast<float>(loopFrame < 0 ? 0 : loopFrame) * scale);
    // Written as a negated less-than so that a NaN also ends up at the last key.
    if (!(wrapAt < static_cast<float>(last))) wrapAt = static_cast<float>(last);
    if (wrapAt < 0.0f) wrapAt = 0.0f;
    const int32 wrapTo = static_cast<int32>(wrapAt);
    const float whole = std::floor(f);
    // Compared as floats before the cast, since converting a float outside the int32 range is
    // undefined. A NaN fails the comparison and takes the wrap key.
    int32 k0 = whole < static_cast<float>(frameCount) ? (whole > 0.0f ? static_cast<int32>(whole) : 0) : frameCount;
    if (k0 >= frameCount) k0 = wrapTo;
    int32 k1 = k0 + 1;
    if (k1 >= frameCount) k1 = wrapTo;
    k0 = k0 > last ? last : (k0 < 0 ? 0 : k0);
    k1 = k1 > last ? last : (k1 < 0 ? 0 : k1);
    i0 = static_cast<uint32>(k0);
    i1 = static_cast<uint32>(k1);
    t = f - whole;
}

qelVec3 qelAnimTrack::GetNodeTranslation(int32 node, float f) const {
    const animKey_s* keys = NodeKeys(animation, node);
    if (!keys) return qelVec3(0.0f, 0.0f, 0.0f);
    uint32 i0, i1;
    float t;
    SampleKeys(f, i0, i1, t);
    const uint32 count = animation->frames[static_cast<uint32>(node)].Length();
    // A node may hold fewer keys than frameCount, which can also come from a save; its first key
    // then stands in.
    if (i0 >= count || i1 >= count) return keys[0].translation;
    return keys[i0].translation + (keys[i1].translation - keys[i0].translation) * t;
}

qelQuat qelAnimTrack::GetNodeRotation(int32 node, float f) const {
    const animKey_s* keys = NodeKeys(animation, node);
    if (!keys) return qelQuat();
    uint32 i0, i1;
    float t;
    SampleKeys(f, i0, i1, t);
    const uint32 count = animation->frames[static_cast<uint32>(node)].Length();
    if (i0 >= count || i1 >= count) return keys[0].rotation;
    return qelQuat::Slerp(keys[i0].rotation, keys[i1].rotation, t);
}

// The turn comes from the animation's yaw list, not from node 0's rotation. Without that list the
// yaw is 0 at every frame, so no turn results.
float qelAnimTrack::GetRootYaw(float f) const {
    if (!animation || animation->yaw.Length() == 0) return 0.0f;
    uint32 i0, i1;
    float t;
    SampleKeys(f, i0, i1, t);
    const uint32 count = animation->yaw.Length();
    if (i0 >= count || i1 >= count) return qelAngle::Wrap(animation->yaw[0]);
    const qelAngle from(animation->yaw[i0]);
    return from.Interpolate(qelAngle::Wrap(animation->yaw[i1]), t);
}

// A cubic from 0 to 1 whose slopes at the ends are the animation's tangents.
float qelAnimTrack::BlendCurve(float b) const {
    const float d = animation ? animation->blendStartSlope : 0.0f;
    const float c = animation ? animation->blendEndSlope : 0.0f;
    // At b = 1 the terms add up to 1 whatever the slopes are. Slopes of 0 turn b = 0.25 into
    // 0.15625; slopes of 1 cancel the higher terms and leave b itself.
    return d * b + (3.0f - 2.0f * d - c) * b * b + (c + d - 2.0f) * b * b * b;
}

// Leaves the end sample in previous and previousYaw, so Update can chain two stretches when a tick
// crosses the loop.
void qelAnimTrack::AccumulateRootMotion(qelVec3& previous, float& previousYaw, float to) {
    const qelVec3 translation = GetNodeTranslation(0, to);
    const float yaw = GetRootYaw(to);
    rootDelta += translation - previous;
    rootYawDelta += qelAngle(previousYaw).Diff(yaw);
    previous = translation;
    previousYaw = yaw;
}

void qelAnimTrack::Update(qelActor* owner) {
    if (!animation) return;
    qelAssert(m_pBlendingFromTrack.Get() != this);
    const float scale = qelAnimTrackComponent::TimeScaleOf(owner);
    // A finished fade drops one link a tick. Links still behind it do not show, because
    // blendFraction stays at 1 and BlendCurve(1) is 1.
    if (blendFraction >= 1.0f && m_pBlendingFromTrack.IsValid()) {
        // Copied first: the assignment may free the track that holds it.
        const qelSharedPtr<qelAnimTrack> next = m_pBlendingFromTrack->m_pBlendingFromTrack;
        m_pBlendingFromTrack = next;
    }
    if (m_pBlendingFromTrack.IsValid()) {
        blendFraction += scale / blendTime;
        if (blendFraction > 1.0f) blendFraction = 1.0f;
        blendWeight = BlendCurve(blendFraction);
        // Must come before BlendRootMotion, which reads the rootDelta the older track gathers
        // here.
        m_pBlendingFromTrack->Update(owner);
    }
    rootDelta = qelVec3(0.0f, 0.0f, 0.0f);
    rootYawDelta = 0.0f;
    qelVec3 previous = GetNodeTranslation(0, frame);
    float previousYaw = GetRootYaw(frame);

    // At a rate of 15 and a scale of 1 this adds 0.25 frames a tick.
    frame += frameRate * 0.25f * 0.06666667f * scale;
    const float last = static_cast<float>(frameCount - 1);
    if (frame > last) {
        // The motion is measured up to the last frame and then on from the loop start, so the jump
        // back is not counted as movement. With 10 frames and loopFrame 4, going from 8.9 to 9.15
        // adds 8.9 to 9, then 4 to 4.15.
        AccumulateRootMotion(previous, previousYaw, last);
        const float loopStart = static_cast<float>(loopFrame > 0 ? loopFrame : 0);
        frame = loopStart + frame - last;
        // An overshoot longer than the loop restarts it. A one-frame animation has last = 0, so it
        // stays at frame 0 and counts a loop whenever it moves forward.
        if (frame > last) frame = loopStart;
        previous = GetNodeTranslation(0, loopStart);
        previousYaw = GetRootYaw(loopStart);
        loopCount++;
    }
    AccumulateRootMotion(previous, previousYaw, frame);
    BlendRootMotion();
}

void qelAnimTrack::BlendRootMotion() {
    const qelAnimTrack* from = m_pBlendingFromTrack.Get();
    if (!from) return;
    rootDelta = from->rootDelta + (rootDelta - from->rootDelta) * blendWeight;
    rootYawDelta = qelAngle(from->rootYawDelta).Interpolate(rootYawDelta, blendWeight);
}

// On entry translation and rotation hold this track's own pose. The older pose is first mixed with
// its own chain by recursion, so the result builds up from the oldest link. Older links use their
// own blendWeight; only this one uses the weight passed in.
void qelAnimTrack::BlendNodePose(int32 node, qelVec3& translation, qelQuat& rotation, float weight) const {
    const qelAnimTrack* from = m_pBlendingFromTrack.Get();
    if (!from || from == this) return;
    qelVec3 fromTranslation =
        from->animation ? from->GetNodeTranslation(node, from->frame) : qelVec3(0.0f, 0.0f, 0.0f);
    qelQuat fromRotation = from->GetNodeRotation(node, from->frame);
    from->BlendNodePose(node, fromTranslation, fromRotation, from->blendWeight);
    rotation = qelQuat::Slerp(fromRotation, rotation, weight);
    translation = fromTranslation + (translation - fromTranslation) * weight;
}

qelVec3 AnimRootStartTranslation(const anim_s* anim) {
    const animKey_s* keys = NodeKeys(anim, 0);
    return keys ? keys[0].translation : qelVec3(0.0f, 0.0f, 0.0f);
}
