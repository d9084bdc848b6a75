/*
 * Chooses animations from a loaded block, starts or cross-fades them on one main track, and turns
 * that track's progress into owner movement and level actions. Set and Blend look an id up with
 * FindAnim and hand the result to StartAnim, which cuts, or to BlendAnim, which moves the running
 * state into a pooled track and fades from it. Tick then advances the track, applies its root
 * motion, updates the flags and runs the frame actions. These steps share m_flags, which decides
 * whether the track may be interrupted, advances, loops or moves the owner. A save holds the main
 * track but not the fade.
 */
#include "game/components/animTrackComponent.h"

#include <algorithm>
#include <cmath>

#include "core/blockArchive.h"
#include "framework/selectionList.h"
#include "game/actors/actor.h"
#include "game/animation/animManager.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/events/event.h"
#include "game/gameLoop.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "math/mathlib.h"

QEL_DEFINE_CLASS(qelAnimTrackComponent, qelComponent);

namespace {

constexpr float TICK_FRAMES = 60.0f;
constexpr int32 ANIM_SELECTION_WEIGHT = 10;
// Frame actions of these event types run when a track is sent to its end.
constexpr int32 EV_REGION_A = 6;
constexpr int32 EV_REGION_B = 7;

void RunAction(qelActor* owner, const animAction_s& action) {
    qelActionEvent::RunAction(owner, nullptr, action.type, action.args, action.vector);
}

}  // namespace

qelAnimTrackComponent::qelAnimTrackComponent() = default;

qelAnimTrackComponent::~qelAnimTrackComponent() {
    m_track.ClearBlendChain();
    m_trackPool.Empty();
}

// ---------------------------------------------------------------------------
// Starting and blending

void qelAnimTrackComponent::LoadAnimSet(const char* name) {
    m_pAnimBlock = qelAnimManager::Load(name);
    // Speed 0 selects the animation's own frame rate, see FrameRateFor.
    if (m_pAnimBlock && m_pAnimBlock->anims.Length() > 0) StartAnim(&m_pAnimBlock->anims[0], 0.0f, ANF_LOOP);
}

// Binary search over ids, which must be in ascending order and run parallel to anims; the shorter
// of the two bounds the search. An id may occur more than once, each time with a different
// animation, and then one of them is chosen by weight.
const anim_s* qelAnimTrackComponent::FindAnim(int32 id) const {
    if (!GetOwner() || !m_pAnimBlock) return nullptr;
    const qelArray<int32>& ids = m_pAnimBlock->ids;
    const uint32 count = ids.Length() < m_pAnimBlock->anims.Length() ? ids.Length() : m_pAnimBlock->anims.Length();
    if (count == 0) return nullptr;
    uint32 low = 0, high = count;
    // Finds the first entry not below id. For ids 3, 5, 5, 5, 9 and id 5 it ends at low = 1, so
    // the run of equal ids can be read forward from there.
    while (low < high) {
        const uint32 mid = low + (high - low) / 2;
        if (ids[mid] < id) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low >= count || ids[low] != id) return nullptr;
    if (low + 1 >= count || ids[low + 1] != id) return &m_pAnimBlock->anims[low];
    qelSelectionList<uint32> choice;
    // For that list entries 1 to 3 are added with equal weights, so none is preferred.
    for (uint32 i = low; i < count && ids[i] == id; i++) choice.AddItem(i, ANIM_SELECTION_WEIGHT);
    return &m_pAnimBlock->anims[choice.Select(false)];
}

// An animation without frames has nothing to sample: it plays as none.
const anim_s* qelAnimTrackComponent::PlayableAnim(const anim_s* anim) const {
    return anim && anim->numFrames > 0 ? anim : nullptr;
}

// A positive speed is the number of ticks each frame lasts: 4 gives 60 / 4 = 15 frames a second.
// Zero or less keeps the animation's own rate.
float qelAnimTrackComponent::FrameRateFor(const anim_s* anim, float speed) const {
    if (speed > 0.0f) return TICK_FRAMES / speed;
    return anim ? anim->frameRate : qelAnimTrack::DEFAULT_FRAME_RATE;
}

// Cuts to the animation with no fade. Unlike BlendAnim it does not look at ANF_NOINTERRUPT, so it
// replaces a protected animation too.
void qelAnimTrackComponent::StartAnim(const anim_s* anim, float speed, int32 flags) {
    anim = PlayableAnim(anim);
    m_track.Reset();
    // Reset leaves the chain in place, so without this the new animation would still mix with the
    // old tracks.
    m_track.ClearBlendChain();
    m_playTime = 0.0f;
    m_trackTime = 0.0f;
    m_flags = flags;
    m_prevFlags = 0;
    // No frame of the animation is numbered -1, so RunFrameActions sees the first whole frame as
    // new, even frame 0.
    m_currentFrame = -1;
    m_track.frameRate = FrameRateFor(anim, speed);
    m_track.TakeAnimation(anim);
}

// m_track is a plain member and cannot be linked into a chain itself, so its state is copied to a
// pooled track that becomes the newest link. A fade started during another fade keeps the older
// links behind it, and the pose carries on from the mix that was showing.
void qelAnimTrackComponent::BlendAnim(const anim_s* anim, float speed, float blendTime, int32 flags) {
    // A protected animation refuses the request until it has stopped. Tick removes the protection
    // when a non-looping one ends.
    if ((m_flags & ANF_NOINTERRUPT) && !(m_flags & ANF_STOPPED)) return;
    m_flags &= ~ANF_CYCLECOMPLETED;
    anim = PlayableAnim(anim);
    // Compared after PlayableAnim, so a request for an animation without frames counts as a
    // request for none.
    if (anim == m_track.animation && !(m_flags & ANF_STOPPED) && flags == m_flags) return;

    qelAnimTrack* from = GetFreeTrack();
    from->CopyStateFrom(m_track);
    // CopyStateFrom leaves the chain out, so the older links are passed on here, before m_track's
    // own link is replaced.
    from->m_pBlendingFromTrack = m_track.m_pBlendingFromTrack;

    m_prevFlags = m_flags;
    m_flags = flags | ANF_BLEND;
    m_currentFrame = -1;
    m_playTime = 0.0f;
    m_trackTime = 0.0f;

    m_track.Reset();
    m_track.TakeAnimation(anim);
    m_track.frameRate = FrameRateFor(anim, speed);
    // Linking through the pool's own pointer raises the track's use count to 2, which keeps
    // GetFreeTrack from handing it out while it is in the chain.
    for (const qelSharedPtr<qelAnimTrack>& pooled : m_trackPool) {
        if (pooled.Get() == from) m_track.m_pBlendingFromTrack = pooled;
    }
    // Set after Reset, which would put the default back. At full speed the unit is ticks, so a
    // blendIn of 3 fades over 12 ticks.
    m_track.blendTime = blendTime > 0.0f ? blendTime : (anim ? anim->blendIn * 4.0f : 0.0f);
}

// A use count of 1 means only the pool holds the track. The returned pointer does not raise the
// count, so the caller must link the track before asking for another. A free track may still hold
// its old chain link, and the tracks behind it count as used until BlendAnim overwrites that link.
qelAnimTrack* qelAnimTrackComponent::GetFreeTrack() {
    for (const qelSharedPtr<qelAnimTrack>& pooled : m_trackPool) {
        if (pooled.UseCount() == 1) return pooled.Get();
    }
    qelSharedPtr<qelAnimTrack> track(new qelAnimTrack);
    m_trackPool.Push(track);
    return track.Get();
}

void qelAnimTrackComponent::Set(int32 id, float speed, int32 flags) {
    if (!GetOwner()) return;
    const anim_s* anim = FindAnim(id);
    if (anim) {
        StartAnim(anim, speed, flags);
    } else if (id >= 0) {
        // An unknown id leaves the running animation alone but reports the cycle as complete, so
        // code that waits on CycleCompleted goes on. A negative id that is not found changes
        // nothing.
        m_flags |= ANF_CYCLECOMPLETED;
    }
}

void qelAnimTrackComponent::Blend(int32 id, float speed, float blendTime, int32 flags) {
    if (!GetOwner()) return;
    const anim_s* anim = FindAnim(id);
    if (anim) {
        BlendAnim(anim, speed, blendTime, flags);
    } else if (id >= 0) {
        m_flags |= ANF_CYCLECOMPLETED;
    }
}

// Scans the ids instead of calling FindAnim, so a mere test makes no weighted choice among equal
// ids.
bool qelAnimTrackComponent::CheckAnimID(int32 id) const {
    if (!GetOwner() || !m_pAnimBlock) return false;
    for (int32 known : m_pAnimBlock->ids) {
        if (known == id) return true;
    }
    return false;
}

bool qelAnimTrackComponent::IsPlaying(int32 id) const {
    return m_track.animation && m_track.animation->id == id && !(m_flags & ANF_STOPPED);
}

// Still gives the id after the track has stopped, where IsPlaying is already false.
int32 qelAnimTrackComponent::PlayingID() const { return m_track.animation ? m_track.animation->id : -1; }

int32 qelAnimTrackComponent::NumFrames() const {
    return m_track.animation ? static_cast<int32>(m_track.animation->numFrames) : 0;
}

// Jumps to the end without passing the frames between. With runActions the region actions of the
// whole animation run, whatever their frame and even if they have run before; the other types do
// not.
void qelAnimTrackComponent::SetLastFrame(bool runActions) {
    const anim_s* anim = m_track.animation;
    if (!anim) return;
    m_flags |= ANF_STOPPED;
    m_track.frame = static_cast<float>(m_track.frameCount - 1);
    if (!runActions) return;
    for (const animAction_s& action : anim->actions) {
        if (action.type == EV_REGION_A || action.type == EV_REGION_B) RunAction(GetOwner(), action);
    }
}

// Scripts and saves may hand any number: one that gives no positive finite
// rate keeps the animation's own.
void qelAnimTrackComponent::ChangeSpeed(float speed) {
    // A NaN fails the first test and infinity the second. An infinite speed would give a rate of 0
    // and hold the frame still.
    if (speed > 0.0f && std::isfinite(speed)) {
        m_track.frameRate = TICK_FRAMES / speed;
    } else if (m_track.animation) {
        m_track.frameRate = m_track.animation->frameRate;
    }
}

float qelAnimTrackComponent::TimeScaleOf(const qelActor* owner) {
    if (!owner || !qelGame::cLocal) return 1.0f;
    // The player's own body and weapon keep full speed while the world is
    // slowed, until the game is over.
    const bool players = owner->IsKindOf(qelPuppet::s_runtimeClass) || owner->IsKindOf(qelPlayerWeapon::s_runtimeClass);
    if (!qelGame::cLocal->IsGameOver() && players) return 1.0f;
    return qelGame::cLocal->GetGameSpeedScale();
}

// ---------------------------------------------------------------------------
// The tick

void qelAnimTrackComponent::Tick() {
    qelActor* owner = GetOwner();
    if (!owner || (owner->Flags & AF_HIDDEN)) return;
    // A looping track does not stay stopped past this point, which is why Stop clears ANF_LOOP as
    // well.
    if ((m_flags & ANF_LOOP) && (m_flags & ANF_STOPPED)) m_flags &= ~ANF_STOPPED;
    if (m_flags & (ANF_STOPPED | ANF_PAUSED)) {
        // Stopping ends a fade for good, while a pause keeps ANF_BLEND so the fade goes on after
        // Resume.
        if ((m_flags & ANF_BLEND) && (m_flags & ANF_STOPPED)) m_flags &= ~(ANF_BLEND | ANF_LINEARBLEND);
        return;
    }
    m_track.Update(owner);
    // Rounded up to a whole frame: frame 4.15 of 10 gives 0.5.
    m_trackTime = m_track.frameCount > 0 ? std::ceil(m_track.frame) / static_cast<float>(m_track.frameCount) : 0.0f;
    if (m_flags & ANF_ROOTMOTION) {
        ApplyRootMotion();
        // The turn follows the stride, because ApplyRootMotion rotates the stride by the yaw the
        // owner had before this tick. It also applies when the stride is held back by
        // ANF_NOACCUMULATION.
        owner->yaw = qelAngle::Wrap(owner->yaw + qelAngle::Wrap(m_track.rootYawDelta));
    }
    if ((m_flags & ANF_BLEND) && (m_track.blendWeight >= 1.0f || m_track.blendFraction >= 1.0f)) m_flags &= ~ANF_BLEND;
    // loopCount stays above 0 until the next Reset, so a looping track sets the flag again each
    // tick after its first cycle.
    if (m_track.loopCount > 0) {
        m_flags |= ANF_CYCLECOMPLETED;
        if (!(m_flags & ANF_LOOP)) {
            // Dropping ANF_NOINTERRUPT opens the way for the next BlendAnim. With ANF_STOPPED set,
            // RunFrameActions below returns early, so the ending tick runs no actions.
            m_flags = (m_flags & ~ANF_NOINTERRUPT) | ANF_STOPPED;
            m_playTime = 0.0f;
            m_currentFrame = -1;
        }
    }
    RunFrameActions();
    m_playTime += TICK_SECONDS;
}

// Only the whole frame reached at the end of a tick runs its actions.
void qelAnimTrackComponent::RunFrameActions() {
    qelActor* owner = GetOwner();
    const anim_s* anim = m_track.animation;
    if (!owner || (owner->Flags & AF_HIDDEN) || !anim) return;
    if ((m_flags & (ANF_STOPPED | ANF_PAUSED)) || anim->actions.Length() == 0) return;
    // Clamped before the conversion: a negative rate runs the frame down
    // without end. No action lies outside 0..65535, so clamping changes none.
    const int32 whole = static_cast<int32>(std::clamp(std::floor(m_track.frame), -2.0f, 65536.0f));
    // A frame that lasts several ticks runs its actions once: at 0.25 frames a tick, frame 3
    // covers four ticks and only the first gets past here. At more than one frame a tick, the
    // frames jumped over run nothing.
    if (whole == m_currentFrame) return;
    for (const animAction_s& action : anim->actions) {
        if (action.frame == whole) RunAction(owner, action);
    }
    m_currentFrame = whole;
}

// ---------------------------------------------------------------------------
// Root motion

namespace {

// The owner's scale: the render mesh's drawn scale when it has one.
qelVec3 OwnerScale(const qelActor& owner) {
    const auto* mesh = static_cast<const qelRenderMeshComponent*>(owner.m_pRenderMeshComponent);
    return mesh ? mesh->RenderSet().model.GetScale() : owner.vScale;
}

}  // namespace

void qelAnimTrackComponent::ApplyRootMotion() {
    if (qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR) return;
    qelActor* owner = GetOwner();
    qelAssert(owner);
    if (!owner) return;
    qelVec3 stride(0.0f, 0.0f, 0.0f);
    if (!(m_flags & ANF_NOACCUMULATION)) {
        // The animation's axes are half a turn from the owner's. At yaw 0 the cosine is -1 and the
        // sine 0, so with a scale of 1 a delta of (-2, 0) moves the owner by +2 along x. The
        // delta's z is left out of the stride; the height goes through UpdateHeightOffset.
        const float theta = qelAngle::Wrap(owner->yaw + qelMath::PI);
        const float c = std::cos(theta), s = std::sin(theta);
        const qelVec3& d = m_track.rootDelta;
        const qelVec3 scale = OwnerScale(*owner);
        stride.x = (c * d.x + s * d.y) * scale.x;
        stride.y = (-s * d.x + c * d.y) * scale.y;
        UpdateHeightOffset();
    }
    // The stride is the animation's, whole whatever the ground's friction;
    // an active body's own velocity (a knockback, a current, a fall) moves
    // the owner on top of it. The collider leaves each move in the body's
    // velocity: the stride must not stay there, or the next tick would walk
    // it again, damped only by friction, and a pass would cover stride x
    // friction / (1 - friction).
    auto* body = static_cast<qelMovementComponent*>(owner->m_pMovementComponent);
    const bool active = body && body->m_bActive;
    // Read before the stride is applied, since that move may change the velocity.
    const qelVec3 own = active ? body->velocity : qelVec3(0.0f, 0.0f, 0.0f);
    const auto* world = static_cast<const qelWorldComponent*>(owner->m_pWorldComponent);
    if (!world || !world->m_pRegion) {
        // Outside a region MoveOwner just adds to the origin, so both parts can go in one step.
        MoveOwner(stride + own);
        return;
    }
    // Taken even when the body is inactive: its velocity does not move the owner here, but the
    // stride must not overwrite it.
    const qelVec3 kept = body ? body->velocity : qelVec3(0.0f, 0.0f, 0.0f);
    MoveOwner(stride);
    if (body) body->velocity = kept;
    // Comes after the velocity is put back, so whatever this second move does to it stays for the
    // next tick.
    if (active) MoveOwner(own);
}

// An owner in a region walks through the level as a character (or with the
// track's own clip flags), sliding along what stops it; one outside every
// region is placed at the new origin and relinked where it ends up.
void qelAnimTrackComponent::MoveOwner(const qelVec3& displacement) {
    qelActor* owner = GetOwner();
    auto* world = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    if (world && world->m_pRegion) {
        if (displacement == qelVec3(0.0f, 0.0f, 0.0f)) return;
        qelClipInfo clip;
        // Flags of 0 mean that none were chosen and select CF_CHARACTER, so 0 cannot be used to
        // ask for a move without clipping.
        world->MoveAndCollide(clip, displacement, m_movementClipFlags ? m_movementClipFlags : CF_CHARACTER);
        return;
    }
    owner->vOrigin += displacement;
    // Also runs for a zero displacement, so an owner standing still outside every region is looked
    // up again each time.
    if (world) world->FindRegionAtOrigin(owner->vOrigin, true);
}

void qelAnimTrackComponent::UpdateHeightOffset() {
    qelActor* owner = GetOwner();
    auto* world = owner ? static_cast<qelWorldComponent*>(owner->m_pWorldComponent) : nullptr;
    if (!world) return;
    const float zScale = OwnerScale(*owner).z;
    // A root height of 40 at scale 1, with no current offset and a height of 72, gives 40 - 36 =
    // 4.
    world->heightOffset = m_track.GetNodeTranslation(0, m_track.frame).z * zScale + world->currentHeightOffset -
                          world->height * 0.5f;
    if (world->m_flags & WCF_TRACK_GROUND) {
        // Lifts the offset so that the origin plus offset never lies below the floor. Origin 100,
        // offset -10 and floor 95 give -5, and the offset becomes -5.
        const float below = owner->vOrigin.z + world->heightOffset - world->floorHeight;
        if (below < 0.0f) world->heightOffset -= below;
    }
}

// ---------------------------------------------------------------------------
// Saves and information

void qelAnimTrackComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    // Without a block an empty name is written and restored as none.
    archive.WriteString(m_pAnimBlock ? m_pAnimBlock->name.c_str() : "");
    archive.Write(m_flags);
    archive.Write(m_prevFlags);
    archive.Write(m_currentFrame);
    archive.Write(m_playTime);
    archive.Write(m_trackTime);
    archive.Write(m_movementClipFlags);
    SerializeTrack(archive);
}

// Packs the main track into one nested archive. The animation is stored as its index in the block,
// -1 for none, and the blend chain is left out. The order of the writes must match
// DeserializeTrack.
void qelAnimTrackComponent::SerializeTrack(qelBlockArchive& archive) const {
    qelBlockArchive track(qelBlockArchive::NEW);
    track.Write(m_track.animation ? m_track.animation->index : -1);
    track.Write(m_track.frame);
    track.Write(m_track.blendFraction);
    track.Write(m_track.blendWeight);
    track.Write(m_track.blendTime);
    track.Write(m_track.frameRate);
    track.Write(m_track.frameCount);
    track.Write(m_track.loopFrame);
    track.Write(m_track.loopCount);
    track.Write(m_track.rootDelta);
    track.Write(m_track.rootYawDelta);
    archive.AddArchive(track);
}

void qelAnimTrackComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    qelStr name;
    if (!archive.ReadNextString(name)) return;
    // The block has to be loaded before the track is read, because DeserializeTrack looks its
    // animation up in it.
    m_pAnimBlock = name.Length() > 0 ? qelAnimManager::Load(name.c_str()) : nullptr;
    archive.ReadNext(m_flags);
    archive.ReadNext(m_prevFlags);
    archive.ReadNext(m_currentFrame);
    archive.ReadNext(m_playTime);
    archive.ReadNext(m_trackTime);
    archive.ReadNext(m_movementClipFlags);
    if (archive.HasFailed()) return;
    if (!DeserializeTrack(archive)) {
        archive.FailLoad("qelAnimTrackComponent: damaged track record");
        return;
    }
    if (!std::isfinite(m_track.frameRate) || !std::isfinite(m_track.frame)) {
        archive.FailLoad("qelAnimTrackComponent: the track's frame or frame rate is not a finite number");
        return;
    }
    // The chain is not saved, so the track comes back as one whose fade has finished, showing its
    // own pose at full weight.
    m_flags &= ~ANF_BLEND;
    m_prevFlags &= ~ANF_BLEND;
    m_track.blendWeight = 1.0f;
    m_track.blendFraction = 1.0f;
}

// The track's counts come from its record; an index the block does not
// hold restores no animation.
bool qelAnimTrackComponent::DeserializeTrack(qelBlockArchive& archive) {
    qelBlockArchive track;
    if (!archive.ReadNextArchive(track)) return false;
    int32 index = -1;
    m_track.ClearBlendChain();
    track.ReadNext(index);
    track.ReadNext(m_track.frame);
    track.ReadNext(m_track.blendFraction);
    track.ReadNext(m_track.blendWeight);
    track.ReadNext(m_track.blendTime);
    track.ReadNext(m_track.frameRate);
    track.ReadNext(m_track.frameCount);
    track.ReadNext(m_track.loopFrame);
    track.ReadNext(m_track.loopCount);
    track.ReadNext(m_track.rootDelta);
    track.ReadNext(m_track.rootYawDelta);
    if (track.HasFailed()) return false;
    const bool known = m_pAnimBlock && index >= 0 && static_cast<uint32>(index) < m_pAnimBlock->anims.Length();
    // The frame count stays as stored even if the block's animation now differs. The sampling code
    // copes by clamping the keys and checking them against each node's key count.
    m_track.animation = known ? PlayableAnim(&m_pAnimBlock->anims[static_cast<uint32>(index)]) : nullptr;
    m_track.animationIndex = m_track.animation ? index : 0;
    if (!m_track.animation) {
        // The stored frame and count mean nothing without an animation, so they are cleared along
        // with it.
        m_track.frameCount = 0;
        m_track.frame = 0.0f;
    }
    return true;
}

void qelAnimTrackComponent::PrintInfo(FILE* file) {
    std::fprintf(file, "------------Anim State-------------\n");
    std::fprintf(file, "animID = %i\n", PlayingID());
    std::fprintf(file, "flags = %i\n", m_flags);
    std::fprintf(file, "prevFlags = %i\n", m_prevFlags);
    std::fprintf(file, "currentFrame = %i\n", m_currentFrame);
    std::fprintf(file, "playTime = %f\n", m_playTime);
    std::fprintf(file, "trackTime = %f\n", m_trackTime);
    qelComponent::PrintInfo(file);
}
