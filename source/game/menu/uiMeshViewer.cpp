/*
 * Draws an animated skinned mesh into a menu page's viewport. The viewport's draw event reaches
 * DrawViewport, which lets SetUpModel fetch the mesh and animation by name, steps the track, poses
 * the bones from bone 0 down, uploads the view and light blocks and then draws section by section.
 * What lasts between frames sits in m_pModel; while that is null nothing is drawn. When a new mesh
 * is set up its settled pose is measured once, and FramedWorldMatrix uses those bounds to centre
 * and shrink the model for the fixed camera.
 */
#include "game/menu/uiMeshViewer.h"

#include <algorithm>
#include <cmath>

#include "core/session.h"
#include "game/animation/animManager.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/scene/sceneSurface.h"
#include "renderer/skinnedMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "ui/uiWidgetViewport.h"

QEL_DEFINE_CLASS(qelUIOptionMeshViewerInstance, qelUIOptionMenuInstance);

namespace {

constexpr float DEGREE = 3.14159265358979f / 180.0f;
constexpr int32 DEGREES_PER_TURN = 360;
const float LIGHT_COLOR[4] = {0.25f, 0.25f, 0.25f, 1.0f};
const float LIGHT_AMBIENCE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float FOG_NEAR = 9000.0f;
constexpr float FOG_FAR = 10000.0f;
// The share of the view's height (and width) a framed model may fill.
constexpr float FRAME_FILL = 0.9f;

// The light is derived from the view matrix alone: its translation plus half the sum of its first
// three rows. It therefore stays put while the model turns. A uniform block that has not been
// created is passed over.
void LightModel(const QelViewport* viewport) {
    const qelMatrix& camera = viewport->m_view.m_current.modelView;
    const qelVec3 axes = camera.GetRow(0) + camera.GetRow(1) + camera.GetRow(2);
    const qelVec3 direction = camera.GetTranslation() + axes * 0.5f;
    if (g_globalLightParamsBlock.Get()) {
        globalLightParams_t light = {};
        light.lightDirection[0] = direction.x;
        light.lightDirection[1] = direction.y;
        light.lightDirection[2] = direction.z;
        std::copy(LIGHT_COLOR, LIGHT_COLOR + 4, light.lightDirectionColor);
        std::copy(LIGHT_AMBIENCE, LIGHT_AMBIENCE + 4, light.lightAmbience);
        g_globalLightParamsBlock->Update(&light, 0, sizeof(light));
    }
    if (g_worldParamsBlock.Get()) {
        worldParams_t world = {};
        world.time = g_pSession ? g_pSession->m_time : 0;
        // The camera stands 358.4 units from the point it looks at, so fog starting at 9000 lies
        // far behind a framed model.
        world.fogNear = FOG_NEAR;
        world.fogFar = FOG_FAR;
        g_worldParamsBlock->Update(&world, 0, sizeof(world));
    }
}

// The defaults are written after Reset, so they hold whatever Reset leaves in those fields.
void ResetTrack(qelAnimTrack& track) {
    track.Reset();
    track.blendTime = qelAnimTrack::DEFAULT_BLEND_TIME;
    track.frameRate = qelAnimTrack::DEFAULT_FRAME_RATE;
    track.ClearBlendChain();
}

bool Drawable(const qelSkinnedMesh& mesh, const qelSkinnedMesh::section_t& section) {
    // Validity is tested first because the flag is read through the material pointer.
    if (!section.material.IsValid() || (section.material->m_flags & MTF_NODRAW)) return false;
    return mesh.m_pVertexBuffer.IsValid() && section.indexBuffer.IsValid() && section.indexCount > 0;
}

}  // namespace

qelUIOptionMeshViewerInstance::qelUIOptionMeshViewerInstance() = default;

qelUIOptionMeshViewerInstance::qelUIOptionMeshViewerInstance(const char* titleKey)
    : qelUIOptionMenuInstance(titleKey) {}

qelUIOptionMeshViewerInstance::~qelUIOptionMeshViewerInstance() { ReleaseModel(); }

void UIMenu_ViewportDrawHandler(const qelTkEvent& event) {
    // Argument 1 is the page pointer AddViewport registered. It is a raw pointer, so the page has
    // to outlive the drawing of its viewport.
    auto* page = static_cast<qelUIOptionMeshViewerInstance*>(event.Ptr(1));
    auto* viewport = static_cast<QelViewport*>(event.GetSelf());
    if (page && viewport) page->DrawViewport(viewport);
}

QelViewport* qelUIOptionMeshViewerInstance::AddViewport(qelTkWidget* parent) {
    QelViewport* viewport = QelViewportNew(parent);
    if (!viewport) return nullptr;
    // FramedWorldMatrix computes its fit from the same CAMERA_Y, CAMERA_Z and FIELD_OF_VIEW
    // constants. A camera set to other values here would no longer match the framing.
    viewport->m_view.m_origin = qelVec3(0.0f, CAMERA_Y, CAMERA_Z);
    viewport->m_fov = FIELD_OF_VIEW;
    viewport->m_gridSize = GRID_SIZE;
    viewport->m_angleSnap = ANGLE_SNAP;
    viewport->m_snap = 0;
    viewport->Events().Add("qel-viewport-draw", UIMenu_ViewportDrawHandler, "%p", this);
    return viewport;
}

// Empties the model but leaves the structure itself in place. Clearing meshSetUp is what makes the
// next SetUpModel restart the track and measure the pose again.
void qelUIOptionMeshViewerInstance::ReleaseModel() {
    if (!m_pModel) return;
    m_pModel->mesh = nullptr;
    m_pModel->animation = nullptr;
    m_pModel->meshSetUp = nullptr;
    m_pModel->boneMatrices.Empty();
    ResetTrack(m_pModel->track);
}

// The mesh and animation of the names, the pose array sized to the bones,
// and the track restarted whenever another mesh is shown.
bool qelUIOptionMeshViewerInstance::SetUpModel() {
    qelMeshViewerModel& model = *m_pModel;
    // This runs on each draw, so a new m_meshName takes effect at the next frame without further
    // calls.
    qelSkinnedMesh* mesh = g_pRenderResources ? g_pRenderResources->LoadSkinnedMesh(m_meshName.c_str(), false) : nullptr;
    if (mesh != model.mesh.Get()) model.mesh = mesh;
    if (!mesh) return false;
    model.animation = qelAnimManager::Load(m_animName.c_str());
    // Past this check there is at least one animation, which makes falling back to index 0 below
    // valid.
    if (!model.animation || model.animation->anims.Length() == 0) return false;
    const uint32 bones = mesh->m_nodes.Length();
    if (model.boneMatrices.Length() != bones) {
        model.boneMatrices.Empty();
        model.boneMatrices.Resize(bones);
        for (uint32 i = 0; i < bones; i++) model.boneMatrices.Push(qelMatrix());
    }
    // The track is tied to the mesh, not to the animation's name: a new m_animName or m_startAnim
    // with the same mesh leaves the running track alone until ReleaseModel clears meshSetUp.
    if (mesh != model.meshSetUp) {
        ResetTrack(model.track);
        // With 3 animations a start of 5 or -1 becomes 0, and the corrected value is kept in the
        // member.
        if (m_startAnim < 0 || static_cast<uint32>(m_startAnim) >= model.animation->anims.Length()) m_startAnim = 0;
        const anim_s& anim = model.animation->anims[static_cast<uint32>(m_startAnim)];
        model.track.TakeAnimation(&anim);
        model.track.frameRate = anim.frameRate;
        model.meshSetUp = mesh;
        // Comes last because it reads the track's loop frame and frame count and writes into the
        // bone matrices, which must already be sized.
        MeasureSettledPose();
    }
    return true;
}

// Node boxes are in their node's space, as the vertices are: each box's
// corners go through its node's posed matrix. A node that carries no
// vertices has an empty box (mins above maxs) and is passed over.
void qelUIOptionMeshViewerInstance::MeasureSettledPose() {
    qelMeshViewerModel& model = *m_pModel;
    // The track's own frame is borrowed for the measurement and put back, so playback starts where
    // it would have without it.
    const float running = model.track.frame;
    // Held at 0 or above so that the clamp's range is valid even for a track without frames. With
    // 30 frames a loop frame of 45 becomes 29.
    const int32 last = std::max(model.track.frameCount - 1, 0);
    model.track.frame = static_cast<float>(std::clamp(model.track.loopFrame, 0, last));
    PoseBone(0, qelMatrix(), qelQuat());
    model.track.frame = running;
    // The bounds start inside out, so the first corner replaces both ends.
    qelVec3 mins(1e30f, 1e30f, 1e30f);
    qelVec3 maxs(-1e30f, -1e30f, -1e30f);
    const qelSkinnedMesh& mesh = *model.mesh;
    for (uint32 n = 0; n < mesh.m_nodes.Length() && n < model.boneMatrices.Length(); n++) {
        const qelMeshFormat::skinnedNode_t& node = mesh.m_nodes[n];
        if (node.mins[0] > node.maxs[0] || node.mins[1] > node.maxs[1] || node.mins[2] > node.maxs[2]) continue;
        for (int32 corner = 0; corner < 8; corner++) {
            // The three bits of the corner number choose the ends: corner 5, binary 101, takes the
            // maximum x, the minimum y and the maximum z.
            const qelVec3 local((corner & 1) ? node.maxs[0] : node.mins[0], (corner & 2) ? node.maxs[1] : node.mins[1],
                                (corner & 4) ? node.maxs[2] : node.mins[2]);
            const qelVec3 posed = model.boneMatrices[n].TransformPoint(local);
            for (int32 axis = 0; axis < 3; axis++) {
                mins[axis] = std::min(mins[axis], posed[axis]);
                maxs[axis] = std::max(maxs[axis], posed[axis]);
            }
        }
    }
    // Still inside out means that no node had a box. Zero bounds make the reach and height 0, and
    // the fit then stays 1.
    if (mins.x > maxs.x) mins = maxs = qelVec3(0.0f, 0.0f, 0.0f);
    model.poseMins = mins;
    model.poseMaxs = maxs;
}

void qelUIOptionMeshViewerInstance::DrawViewport(QelViewport* viewport) {
    if (!m_pModel || !SetUpModel()) return;
    m_pModel->track.Update(nullptr);
    // Posing comes after the update so the matrices belong to the new frame. It also replaces the
    // settled pose that the measurement leaves behind when a mesh was just set up.
    PoseBone(0, qelMatrix(), qelQuat());
    // Tested after the pose step, so the animation runs on without a render state. DrawSections
    // relies on this test, as it uses cState unchecked.
    if (!qelRHI::cState) return;
    viewport->m_view.UploadViewBlock();
    LightModel(viewport);
    qelRHI::cState->SetDepthTest(true);
    qelRHI::cState->SetDepthMask(1);
    qelRHI::cState->SetDepthFunc(RCF_LEQUAL);
    DrawSections(viewport);
}

void qelUIOptionMeshViewerInstance::DrawSections(QelViewport* viewport) {
    qelSkinnedMesh& mesh = *m_pModel->mesh;
    // One static copy serves all viewers. It is refilled for each section just before its upload,
    // so two viewers must not draw at the same time on different threads.
    static objectParams_t params;
    for (qelSkinnedMesh::section_t& section : mesh.m_sections) {
        if (!Drawable(mesh, section)) continue;
        if (qelRHI::cShaderManager) {
            if (qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM)) program->Bind();
        }
        section.material->Bind();
        // An aspect of 0 would make the horizontal limit 0 and shrink the model to nothing, so an
        // unset aspect counts as square.
        const float aspect = viewport->m_view.m_aspect > 0.0f ? viewport->m_view.m_aspect : 1.0f;
        FillObjectParams(params, FramedWorldMatrix(g_pSession ? g_pSession->m_time : 0, aspect),
                         m_pModel->boneMatrices);
        if (g_objectParamsBlock.Get()) g_objectParamsBlock->Update(&params, 0, sizeof(params));
        qelRHI::cState->DrawVertexLayout(RPT_TRIANGLES, mesh.m_pVertexBuffer.Get(), section.indexBuffer.Get(),
                                         g_skinnedSurfaceLayout.elements,
                                         static_cast<int32>(g_skinnedSurfaceLayout.elementCount), section.indexCount, 0);
    }
}

qelMatrix qelUIOptionMeshViewerInstance::WorldMatrix(int32 sessionMs) const {
    qelMatrix world;
    world[0][0] = m_scale.x;
    world[1][1] = m_scale.y;
    world[2][2] = m_scale.z;
    if (m_bRotate) {
        // Whole degrees by integer division: 1000 ms gives 62 degrees, and 5760 ms is a full turn
        // and gives 0 again.
        world.RotateZ(static_cast<float>((sessionMs / MS_PER_DEGREE) % DEGREES_PER_TURN) * DEGREE);
    } else if (m_bUseFixedAngle) {
        // Goes to RotateZ as it is, without the DEGREE factor the turn above gets, and counts only
        // while m_bRotate is off.
        world.RotateZ(m_fixedAngle);
    }
    // Set after the turn, so the offset keeps its direction while the model rotates. An offset of
    // 2 moves it 20.48 units.
    if (m_bUseOffset) world.SetTranslation(m_offset * OFFSET_UNIT);
    return world;
}

// The model turns about the vertical axis through its centre, so its
// horizontal reach is the radius r of its bounds round that axis, and its
// nearest point may come r closer to the camera than the centre: at distance
// D - r, a half height h fits when h <= fill * tan(fov / 2) * (D - r).
qelMatrix qelUIOptionMeshViewerInstance::FramedWorldMatrix(int32 sessionMs, float aspect) const {
    const qelMatrix world = WorldMatrix(sessionMs);
    if (!m_pModel) return world;
    const qelVec3 centre = (m_pModel->poseMins + m_pModel->poseMaxs) * 0.5f;
    const qelVec3 half = (m_pModel->poseMaxs - m_pModel->poseMins) * 0.5f;
    const qelVec3 scale = world.GetScale();
    // The radius reaches to the corner of the horizontal bounds: scaled halves of 30 and 40 give
    // 50.
    const float reach = std::sqrt(half.x * half.x * scale.x * scale.x + half.y * half.y * scale.y * scale.y);
    const float height = half.z * scale.z;
    const float distance = -CAMERA_Y;
    const float vertical = FRAME_FILL * std::tan(FIELD_OF_VIEW * DEGREE * 0.5f);
    const float horizontal = vertical * aspect;
    float fit = 1.0f;
    // Shrinking by fit also shrinks r, so the limit is fit * h <= vertical * (D - fit * r), solved
    // for fit. With h 200, r 50, D 358.4 and vertical about 0.379 this is 135.9 / 219, or about
    // 0.62. With h 100 it exceeds 1 and the model keeps its size. The entry's offset takes no
    // part.
    if (height + vertical * reach > 0.0f) fit = std::min(fit, vertical * distance / (height + vertical * reach));
    if (reach > 0.0f) fit = std::min(fit, horizontal * distance / (reach * (1.0f + horizontal)));
    // (p - centre) * fit, then the entry's scale, turn and offset, then to
    // the point the camera looks at.
    qelMatrix framed;
    framed[0][0] = framed[1][1] = framed[2][2] = fit;
    framed.SetTranslation(centre * -fit);
    // The left matrix applies first, so the model is centred on the axis before the entry turns
    // it. The other order would swing it round in a circle.
    framed = framed * world;
    framed.SetTranslation(framed.GetTranslation() + qelVec3(0.0f, 0.0f, CAMERA_Z));
    return framed;
}

void qelUIOptionMeshViewerInstance::FillObjectParams(objectParams_t& params, const qelMatrix& world,
                                                     const qelArray<qelMatrix>& bones) {
    params.worldTransform = world;
    params.prevTransform = qelMatrix();
    const uint32 count = std::min<uint32>(bones.Length(), MAX_SKIN_MATRICES);
    for (uint32 i = 0; i < static_cast<uint32>(MAX_SKIN_MATRICES); i++) {
        // The unused slots are overwritten because the caller's static block may still hold the
        // bones of a larger mesh.
        params.skinMatrices[i] = i < count ? bones[i] : qelMatrix();
    }
}

void qelUIOptionMeshViewerInstance::PoseBone(int32 bone, const qelMatrix& parent, const qelQuat& parentRotation) {
    if (!m_pModel || !m_pModel->mesh.IsValid()) return;
    // Fresh marks for each call, one per bone matrix, so boneMatrices must have been sized to the
    // mesh beforehand.
    qelArray<uint8> posed;
    posed.Resize(m_pModel->boneMatrices.Length());
    for (uint32 i = 0; i < m_pModel->boneMatrices.Length(); i++) posed.Push(0);
    PoseBoneOnce(bone, parent, parentRotation, posed);
}

// A modded mesh may list a bone among the children of its own descendants:
// it is posed the first time it is reached and passed over after.
void qelUIOptionMeshViewerInstance::PoseBoneOnce(int32 bone, const qelMatrix& parent, const qelQuat& parentRotation,
                                                 qelArray<uint8>& posed) {
    const qelSkinnedMesh& mesh = *m_pModel->mesh;
    const uint32 index = static_cast<uint32>(bone);
    if (bone < 0 || index >= posed.Length() || posed[index]) return;
    // Marked before the children are visited, so a loop in the child lists ends at the check
    // above.
    posed[index] = 1;
    const qelAnimTrack& track = m_pModel->track;
    const qelQuat rotation = track.GetNodeRotation(bone, track.frame);
    const qelVec3 translation = track.animation ? track.GetNodeTranslation(bone, track.frame) : qelVec3(0, 0, 0);
    qelMatrix local(rotation);
    local.SetTranslation(translation);
    // The bone's own transform first, then the parent's, which already contains those of its
    // ancestors. The parent must therefore be posed before its children.
    const qelMatrix matrix = local * parent;
    m_pModel->boneMatrices[index] = matrix;
    // A bone beyond the child lists is treated as having no children.
    if (index >= mesh.m_children.Length()) return;
    const qelQuat combined = parentRotation * rotation;
    for (uint16 child : mesh.m_children[index]) PoseBoneOnce(child, matrix, combined, posed);
}
