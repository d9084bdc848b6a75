/*
 * Draws a material on a square that turns towards the camera, as a marker for actors in the level
 * editor. AddEditorIcon attaches the component, names the material and calls Spawn, which loads
 * it. DrawDebug checks that there is something to show and hands over to Draw, which combines
 * FacingAxis and IconMatrix into the model matrix and sends four vertices through the shared
 * batch. Draw changes the shared matrix stack and depth mask, and sets both back before it
 * returns.
 */
#include "game/components/renderSpriteComponent.h"

#include "core/assert.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "renderer/batchedVertices.h"
#include "renderer/material.h"
#include "renderer/matrixStack.h"
#include "renderer/renderView.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"

QEL_DEFINE_CLASS(qelRenderSpriteComponent, qelComponent);

namespace {

constexpr float HALF = qelRenderSpriteComponent::ICON_SIZE * 0.5f;
constexpr uint8 SELECTED_HIGHLIGHT[4] = {128, 128, 255, 255};

void UploadIconLight(bool selected) {
    if (!g_globalLightParamsBlock.Get()) return;
    globalLightParams_t params = {};
    // The directional colour is full white and the other parameters stay zero, apart from the
    // ambience, which carries the selection tint.
    for (float& channel : params.lightDirectionColor) channel = 1.0f;
    qelRenderSpriteComponent::HighlightAmbience(selected, params.lightAmbience);
    g_globalLightParamsBlock->Update(&params, 0, sizeof(params));
}

}  // namespace

qelRenderSpriteComponent::qelRenderSpriteComponent() = default;
qelRenderSpriteComponent::~qelRenderSpriteComponent() = default;

bool qelRenderSpriteComponent::InEditor() {
    return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR;
}

void qelRenderSpriteComponent::AddEditorIcon(qelActor* owner, const char* material) {
    if (!owner || !InEditor()) return;
    auto* icon = static_cast<qelRenderSpriteComponent*>(owner->AddComponent(&s_runtimeClass));
    if (!icon) return;
    // The name has to be set before Spawn, which loads the material by that name.
    icon->SetMaterialName(material);
    icon->Spawn();
}

void qelRenderSpriteComponent::LoadProperties(const qelDict* dict) {
    if (!dict) return;
    if (const qelDict::node_t* material = dict->Find("material")) m_materialName = material->value;
}

void qelRenderSpriteComponent::Spawn() {
    qelAssert(m_pOwner.Get());
    // The definition is read before the load, so its "material" replaces a name set earlier
    // through SetMaterialName.
    if (m_pDefinition) LoadProperties(m_pDefinition);
    if (m_materialName.Length() > 0) g_materialManager.LoadMaterial(m_pMaterial, m_materialName.c_str());
}

qelMatrix qelRenderSpriteComponent::IconMatrix(const qelMatrix& viewAxis, const qelVec3& scale, const qelVec3& origin) {
    const float length = scale.Unit();
    // A blend that equals 0.75 + 0.25 * length: length 0 gives 0.75, length 1 gives 1 and length 2
    // gives 1.25, so large owners grow their icon only slowly.
    const float factor = (1.0f - length) * 0.75f + length;
    qelMatrix icon = viewAxis;
    // The first twelve floats are the three axis rows. The translation is set afterwards so that
    // the factor does not scale the position.
    for (int32 i = 0; i < 12; i++) icon.m[i] *= factor;
    icon.SetTranslation(origin);
    return icon;
}

// The rotation takes world directions to the eye's (row vectors), so its
// columns are the eye's right, up and back in the world.
qelMatrix qelRenderSpriteComponent::FacingAxis(const qelMatrix& viewRotation) {
    const float* r = viewRotation.m;
    qelMatrix axis;
    axis.Identity();
    // With an identity view the rows become (-1, 0, 0), (0, 0, 1) and (0, 1, 0). Negating the
    // right axis keeps this a rotation rather than a mirror image.
    axis.SetRow(0, qelVec3(-r[0], -r[4], -r[8]));
    axis.SetRow(1, qelVec3(r[2], r[6], r[10]));
    axis.SetRow(2, qelVec3(r[1], r[5], r[9]));
    return axis;
}

void qelRenderSpriteComponent::HighlightAmbience(bool selected, float ambience[4]) {
    // A selected owner gets about 0.5 in red and green and 1 in blue and alpha; any other gets 1
    // throughout.
    for (int32 i = 0; i < 4; i++) ambience[i] = selected ? SELECTED_HIGHLIGHT[i] / 255.0f : 1.0f;
}

void qelRenderSpriteComponent::DrawDebug(void* drawContext) {
    const qelActor* owner = GetOwner();
    if (!InEditor() || !m_pMaterial.IsValid() || !owner || !drawContext) return;
    Draw(*static_cast<const qelRenderView*>(drawContext), *owner);
}

void qelRenderSpriteComponent::Draw(const qelRenderView& view, const qelActor& owner) {
    qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM);
    // This return comes before the matrix push, so the stack stays balanced when the shader is
    // unusable.
    if (!program || program->m_bLinkFailed) return;
    g_pMatrixStack->PushIdentity(MM_MODELVIEW);
    g_pMatrixStack->LoadRelative(IconMatrix(FacingAxis(view.m_current.rotation), owner.vScale, owner.vOrigin));
    program->Bind();

    // The tint of the owner's effect state, colour weighted by opacity.
    constexpr float BYTE_SQUARED = 255.0f * 255.0f;
    const qelActorFxState& fx = owner.fxState;
    qelMaterial* material = m_pMaterial.Get();
    // Colour and opacity are both on a 0 to 255 scale, so their product is divided by 255 twice:
    // 255 * 255 gives 1, and 128 * 255 gives about 0.5. The tint is stored in the material, so it
    // must be set before Bind.
    material->m_diffuseColor[0] = fx.color.x * fx.opacity / BYTE_SQUARED;
    material->m_diffuseColor[1] = fx.color.y * fx.opacity / BYTE_SQUARED;
    material->m_diffuseColor[2] = fx.color.z * fx.opacity / BYTE_SQUARED;
    material->m_diffuseColor[3] = 0.0f;
    material->Bind(-1);

    qelRHIState* state = qelRHI::cState;
    state->SetDepthTest(true);
    // The icon is tested against the depth buffer but does not write to it, so it cannot hide what
    // is drawn later behind it.
    state->SetDepthMask(0);
    state->SetDepthFunc(RCF_LEQUAL);
    UploadIconLight((owner.Flags & AF_EDITORSELECTED) != 0);

    const qelColor4b white{255, 255, 255, 255};
    // Local +x points to the screen's left, which is why the +HALF corners take texture coordinate
    // 0.
    g_batchedVertices.AddVertex(HALF, 0.0f, -HALF, 0.0f, 1.0f, white);
    g_batchedVertices.AddVertex(-HALF, 0.0f, -HALF, 1.0f, 1.0f, white);
    g_batchedVertices.AddVertex(HALF, 0.0f, HALF, 0.0f, 0.0f, white);
    g_batchedVertices.AddVertex(-HALF, 0.0f, HALF, 1.0f, 0.0f, white);
    g_batchedVertices.AddTriangle(0, 1, 2);
    g_batchedVertices.AddTriangle(2, 1, 3);
    g_batchedVertices.DrawTriangles();

    g_pMatrixStack->Pop();
    state->SetDepthMask(1);
}
