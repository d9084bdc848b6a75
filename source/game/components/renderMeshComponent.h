#pragma once
// Draws an actor's skinned mesh: the mesh (with its base mesh, alternative
// meshes and meshes attached on top), one override record per node, and two
// pose sets. Each tick the pose of the owner's animation track is computed
// into the compute set, on a job thread when job tasks are on, and copied
// into the render set, which alone the renderer reads, at the start of the
// next tick. Per-node effects: override rotation and scale, head tracking,
// flinch, the cheat scalings and waggle; hot points spawn particles.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "game/components/component.h"
#include "math/bounds.h"
#include "math/matrix.h"
#include "renderer/meshFormat.h"

class qelAnimTrackComponent;
class qelRHIOcclusionQuery;
class qelSkinnedMesh;

enum renderMeshComponentFlags_t : uint8 {
    RMCF_RENDER_AS_WEAPON = 0x01,
    RMCF_CLOAKED = 0x02,
    RMCF_HEADTRACK = 0x04,
    RMCF_TINYMODE = 0x08,
    RMCF_WAGGLE = 0x10,
    RMCF_SHOCKED = 0x20,
    // The stick figure of the "stickmode" cheat; scripts have no name for it.
    RMCF_STICKMODE = 0x40,
    RMCF_NOEXPANDJOINTS = 0x80,
};

constexpr int32 MAX_BONE_MATRICES = 128;

// A node's model-space rotation and position, with those of the tick before.
struct nodeTransform_t {
    qelQuat rotation;
    qelVec3 position;
    float pad = 0.0f;
    qelQuat prevRotation;
    qelVec3 prevPosition;
    float prevPad = 0.0f;
};
static_assert(sizeof(nodeTransform_t) == 64, "a node transform record is 64 bytes");

struct renderMeshPose_t {
    qelArray<qelMatrix> nodeMatrices{64};
    qelArray<nodeTransform_t> transforms{64};
    qelMatrix model;
    qelMatrix prevModel;
    qelMatrix rotation;
    qelBBox bounds;
};

struct nodeOverride_t {
    qelVec3 offset;
    qelQuat rotation;
    qelVec3 scale{1.0f, 1.0f, 1.0f};
    int32 value = -1;
};

struct attachedMesh_t {
    qelRefCountPtr<qelSkinnedMesh> mesh;
    bool visible = false;
};

class qelRenderMeshComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelRenderMeshComponent)
public:
    static constexpr float FLINCH_TICKS = 25.0f;
    static constexpr float FLINCH_RESTART = 22.222221f;
    static constexpr float TINY_SCALE = 0.35f;
    static constexpr int32 WAGGLE_TABLE_SIZE = 120;
    static constexpr uint32 HOTPOINT_SURFACE = 64;
    static constexpr uint16 HOTPOINT_RADIAL_DAMAGE = 0xFFFF;
    static constexpr uint32 HOTPOINT_SURFACE_CLIP = 0x20CC067;

    qelRenderMeshComponent();
    ~qelRenderMeshComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void Tick() override;
    void Spawn() override;
    void LoadProperties(const qelDict* dict) override;
    void SetupCallbacks() override;
    void SaveProperties(qelDict& dict) override;
    void CopyFrom(const qelComponent& other) override;

    void InitBoneOffsets(const char* name);
    uint32 AddAttachedMesh(const char* name);
    // Every attached mesh goes (a new skin brings its own).
    void RemoveAttachedMeshes();
    void SetAttachedMeshVisibility(uint32 index, bool visible);
    void SwapOutMesh(int32 index);
    void ToggleHotPoint(int32 index, bool on);
    void SetRotationOffset(int32 node, float angle, float x, float y, float z);
    void SetScale(int32 node, const qelVec3& scale);
    void SetNodeRotation(int32 node, const qelQuat& rotation);
    bool FindClosestNode(const qelVec3& point, qelMeshFormat::skinnedNode_t* out) const;
    int32 FindNodeByType(int32 type) const;
    int32 GetNodeType(int32 node) const;
    int32 IsNodeFlagged(int32 node) const;
    int32 GetNodeFlagBits(int32 node) const;

    // The pose (renderMeshPose.cpp).
    void SavePreviousPose();
    void UpdateTransform();
    void UpdateSkeleton();
    void QueuePoseJob();
    void Flinch(int32 node, const qelVec3& hitPoint, const qelVec3& direction);
    void UpdateHeadTracking();
    // The node's cheat scale and how it passes to the children: 0 not
    // scaled, 1 scaled with its children, 2 drawn scaled alone.
    float GetNodeScale(int32 node, int32& mode) const;
    qelMatrix FlinchRotation(int32 strength) const;
    void ApplyWaggle(const qelMeshFormat::skinnedNode_t& node, qelMatrix& matrix) const;
    static const float* WaggleTable();
    static const float* FlinchCurve();

    qelSkinnedMesh* Mesh() const { return m_pMesh.Get(); }
    qelSkinnedMesh* BaseMesh() const { return m_pBaseMesh.Get(); }
    qelRHIOcclusionQuery* OcclusionQuery() const { return m_pOcclusionQuery.Get(); }
    const renderMeshPose_t& RenderSet() const { return m_renderSet; }
    const renderMeshPose_t& ComputeSet() const { return m_computeSet; }
    const qelArray<attachedMesh_t>& AttachedMeshes() const { return m_attachedMeshes; }
    const qelArray<nodeOverride_t>& NodeOverrides() const { return m_nodeOverrides; }
    qelAnimTrackComponent* AnimTrack() const { return m_pAnimTrack; }
    const qelArray<qelStr>* AltMeshes() const { return m_pAltMeshes; }

    int32& AltTexture() { return m_altTexture; }
    uint32& FxFlags() { return m_fxFlags; }
    bool& CanFlinch() { return m_bCanFlinch; }
    qelVec3& HeadTrackPos() { return m_headTrackPos; }
    // Where a lodged drill sticks in the body; not saved, since a bored
    // enemy dies at the end of its reaction.
    qelVec3& BoreStickPoint() { return m_boreStickPoint; }
    uint8& Flags() { return m_flags; }
    int32 PartMask() const { return m_partMask; }
    void SetPartMask(int32 mask) { m_partMask = mask; }
    uint32 HotPointMask() const { return m_hotPointMask; }
    qelVec3& SurfaceDirection() { return m_surfaceDirection; }
    float FlinchTimer() const { return m_flinchTimer; }
    const int8* FlinchChain() const { return m_flinchChain; }
    qelVec3 FlinchAxis() const { return m_flinchAxis; }
    float HeadYaw() const { return m_headYaw; }
    float HeadPitch() const { return m_headPitch; }
    float& HeadPitchOffset() { return m_headPitchOffset; }

private:
    void FindAnimTrack(bool add);
    void SetMesh(qelSkinnedMesh* mesh);
    void SizeNodeArrays(uint32 count);
    void ApplyRenderAsWeapon(const qelDict* dict);
    void SpawnFromDefinition(const qelDict* dict);
    void RunHotPoints();
    void RunHotPoints(const qelSkinnedMesh& mesh);
    void RunHotPoint(const qelSkinnedMesh& mesh, const qelMeshFormat::hotPoint_t& point);
    void ComputeNode(int32 node, const qelMatrix& parent, const qelQuat& parentRotation, uint8* posed);
    void SerializeNodes(qelBlockArchive& archive) const;
    bool DeserializeNodes(qelBlockArchive& archive);
    bool OwnerRemoved() const;

    qelAnimTrackComponent* m_pAnimTrack = nullptr;
    qelRefCountPtr<qelRHIOcclusionQuery> m_pOcclusionQuery;
    qelRefCountPtr<qelSkinnedMesh> m_pMesh;
    qelRefCountPtr<qelSkinnedMesh> m_pBaseMesh;
    qelArray<attachedMesh_t> m_attachedMeshes{64};
    qelArray<nodeOverride_t> m_nodeOverrides{64};
    renderMeshPose_t m_renderSet;
    renderMeshPose_t m_computeSet;
    qelStr m_meshName;
    qelStr m_animName;
    float m_flinchTimer = 0.0f;
    int8 m_flinchChain[4] = {0, 0, 0, 0};
    qelVec3 m_flinchAxis;
    bool m_bCanFlinch = false;
    int32 m_altTexture = -1;
    int32 m_lastTransformTick = -1;
    int32 m_lastSkeletonTick = -1;
    uint64 m_poseJobRound = ~0ull;  // JobTask_QueueRound() when its pose job was last queued
    uint32 m_hotPointMask = 0;
    qelVec3 m_surfaceDirection;
    const qelArray<qelStr>* m_pAltMeshes = nullptr;
    uint8 m_flags = 0;
    uint32 m_fxFlags = 0;
    int32 m_partMask = 1;
    float m_headYaw = 0.0f;
    float m_headPitch = 0.0f;
    float m_headPitchOffset = 0.0f;
    qelVec3 m_headTrackPos;
    qelVec3 m_boreStickPoint;
};
