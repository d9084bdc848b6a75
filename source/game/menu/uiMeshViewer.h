#pragma once
// An option-style page with a 3D viewport in which one skinned mesh plays
// one animation, lit, scaled, offset and turning slowly (a degree every
// 16 ms of session time). The pages built on it (the extras gallery, the
// multiplayer skin choice) say which mesh and animation to show.

#include "framework/array.h"
#include "framework/refCount.h"
#include "game/components/animTrack.h"
#include "game/menu/uiOptionMenus.h"
#include "math/matrix.h"
#include "renderer/skinnedMesh.h"
#include "renderer/uniformBlocks.h"

class QelViewport;
struct animBlock_s;

// What a viewer draws: kept between frames, so the animation runs on while
// the same mesh stays shown.
struct qelMeshViewerModel {
    static constexpr uint32 BONE_GROWTH = 64;

    qelRefCountPtr<qelSkinnedMesh> mesh;
    animBlock_s* animation = nullptr;
    qelAnimTrack track;
    qelArray<qelMatrix> boneMatrices{BONE_GROWTH};
    // The mesh the track was last set up for.
    const qelSkinnedMesh* meshSetUp = nullptr;
    // The mesh's bounds in the pose its animation settles into (its loop
    // frame), from which the viewer frames it.
    qelVec3 poseMins;
    qelVec3 poseMaxs;
};

class qelUIOptionMeshViewerInstance : public qelUIOptionMenuInstance {
    QEL_DECLARE_CLASS(qelUIOptionMeshViewerInstance)

public:
    static constexpr float OFFSET_UNIT = 10.24f;
    static constexpr int32 MS_PER_DEGREE = 16;
    static constexpr const char* PROGRAM = "progs/world_skinned";
    static constexpr float CAMERA_Y = -358.4f;
    static constexpr float CAMERA_Z = 122.88f;
    static constexpr float FIELD_OF_VIEW = 45.7f;
    static constexpr float GRID_SIZE = 10.24f;
    static constexpr float ANGLE_SNAP = 3.0f;

    qelUIOptionMeshViewerInstance();
    explicit qelUIOptionMeshViewerInstance(const char* titleKey);
    ~qelUIOptionMeshViewerInstance() override;

    // Loads what the names say, steps the animation once and draws the mesh
    // into the viewport; nothing when the mesh or animation cannot be had.
    virtual void DrawViewport(QelViewport* viewport);
    // The pose of the bone and, through the mesh's child lists, of the bones
    // under it; each bone is posed once however the lists link them.
    void PoseBone(int32 bone, const qelMatrix& parent, const qelQuat& parentRotation);
    // Drops the model's mesh and pose, so the next draw starts afresh.
    void ReleaseModel();
    // Scale, the turn at that session time (or the fixed angle) and the offset.
    qelMatrix WorldMatrix(int32 sessionMs) const;
    // The world matrix with the model framed in a view of that aspect: the
    // centre of its posed bounds on the turning axis, at the point the camera
    // looks at, and the whole of it inside the view (shrunk when too large).
    qelMatrix FramedWorldMatrix(int32 sessionMs, float aspect) const;
    // The block with the first (at most 128) bone matrices, the rest identity.
    static void FillObjectParams(objectParams_t& params, const qelMatrix& world, const qelArray<qelMatrix>& bones);

    qelMeshViewerModel* m_pModel = nullptr;
    qelStr m_meshName;
    qelStr m_animName;
    bool m_bRotate = true;
    qelVec3 m_scale{1.0f, 1.0f, 1.0f};
    qelVec3 m_offset{0.0f, 0.0f, 0.0f};
    int32 m_startAnim = 0;
    bool m_bUseOffset = false;
    bool m_bUseFixedAngle = false;
    float m_fixedAngle = 0.0f;

protected:
    // A viewport with the viewer's camera whose drawing calls DrawViewport.
    QelViewport* AddViewport(qelTkWidget* parent);

private:
    bool SetUpModel();
    // Poses the model at its animation's loop frame and keeps its bounds.
    void MeasureSettledPose();
    void PoseBoneOnce(int32 bone, const qelMatrix& parent, const qelQuat& parentRotation, qelArray<uint8>& posed);
    void DrawSections(QelViewport* viewport);
};

// The viewport's "qel-viewport-draw": the page's DrawViewport.
void UIMenu_ViewportDrawHandler(const qelTkEvent& event);
