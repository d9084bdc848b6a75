#pragma once
// Plays an actor's animations: one animation block, the track now playing
// and the pool of older tracks it cross-fades from. Each tick it advances the
// track, may move and turn the owner by the root node's motion, and runs the
// level actions the animation places on whole frames. The render mesh poses
// its skeleton from the same track.

#include <cstdio>

#include "framework/array.h"
#include "framework/sharedPtr.h"
#include "game/components/animTrack.h"
#include "game/components/component.h"

struct animBlock_s;
struct anim_s;

enum animStateFlags_t : int32 {
    ANF_BLEND = 0x1,
    ANF_LOOP = 0x2,
    ANF_STOPPED = 0x4,
    ANF_NOINTERRUPT = 0x8,
    ANF_ROOTMOTION = 0x10,
    ANF_PAUSED = 0x20,
    ANF_CYCLECOMPLETED = 0x40,
    ANF_LINEARBLEND = 0x80,
    ANF_NOACCUMULATION = 0x100,
};

class qelAnimTrackComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelAnimTrackComponent)
public:
    static constexpr float TICK_SECONDS = 0.016666668f;

    qelAnimTrackComponent();
    ~qelAnimTrackComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void PrintInfo(FILE* file) override;

    void LoadAnimSet(const char* name);
    const anim_s* FindAnim(int32 id) const;
    void StartAnim(const anim_s* anim, float speed, int32 flags);
    void BlendAnim(const anim_s* anim, float speed, float blendTime, int32 flags);
    qelAnimTrack* GetFreeTrack();
    void Set(int32 id, float speed, int32 flags);
    void Blend(int32 id, float speed, float blendTime, int32 flags);
    bool CheckAnimID(int32 id) const;
    bool IsPlaying(int32 id) const;
    int32 PlayingID() const;
    void SetLastFrame(bool runActions = false);
    void ChangeSpeed(float speed);
    // 1 for puppets while the game is not over, else the game's speed.
    float GetTimeScale() const { return TimeScaleOf(GetOwner()); }
    static float TimeScaleOf(const qelActor* owner);

    void Stop() { m_flags = (m_flags & ~ANF_LOOP) | ANF_STOPPED; }
    void Pause() { m_flags |= ANF_PAUSED; }
    void Resume() { m_flags &= ~ANF_PAUSED; }
    bool Stopped() const { return (m_flags & ANF_STOPPED) != 0; }
    bool Blending() const { return (m_flags & ANF_BLEND) != 0; }
    bool Looping() const { return (m_flags & ANF_LOOP) != 0; }
    bool CycleCompleted() const { return (m_flags & ANF_CYCLECOMPLETED) != 0; }
    int32& Flags() { return m_flags; }
    int32 Flags() const { return m_flags; }
    int32 PrevFlags() const { return m_prevFlags; }
    uint32& MovementClipFlags() { return m_movementClipFlags; }
    int32 CurrentFrame() const { return m_currentFrame; }
    int32 NumFrames() const;
    float PlayTime() const { return m_playTime; }
    float TrackTime() const { return m_trackTime; }

    const animBlock_s* AnimBlock() const { return m_pAnimBlock; }
    const qelAnimTrack& MainTrack() const { return m_track; }
    qelAnimTrack& MainTrack() { return m_track; }
    const qelArray<qelSharedPtr<qelAnimTrack>>& TrackPool() const { return m_trackPool; }

    // Moves the owner by a root-motion displacement.
    void ApplyRootMotion();
    void UpdateHeightOffset();

private:
    const anim_s* PlayableAnim(const anim_s* anim) const;
    float FrameRateFor(const anim_s* anim, float speed) const;
    void RunFrameActions();
    void MoveOwner(const qelVec3& displacement);
    void SerializeTrack(qelBlockArchive& archive) const;
    bool DeserializeTrack(qelBlockArchive& archive);

    animBlock_s* m_pAnimBlock = nullptr;
    qelAnimTrack m_track;
    qelArray<qelSharedPtr<qelAnimTrack>> m_trackPool{64};
    int32 m_flags = 0;
    int32 m_prevFlags = 0;
    int32 m_currentFrame = 0;
    float m_playTime = 0.0f;
    float m_trackTime = 0.0f;
    uint32 m_movementClipFlags = 0;
};
