#include "game/components/staticMeshComponent.h"

#include <cstdio>

#include "core/defManager.h"
#include "game/actor.h"
#include "game/gameLoop.h"
#include "renderer/renderResources.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"

QEL_DEFINE_CLASS(qelStaticMeshComponent, qelComponent);

qelStaticMeshComponent::qelStaticMeshComponent() {
    if (qelRHI::cState) m_pOcclusionQuery = qelRHI::cState->CreateOcclusionQuery();
}

qelStaticMeshComponent::~qelStaticMeshComponent() = default;

void qelStaticMeshComponent::Spawn() {
    const int32 style = qelGame::cLocal->GetMeshStyle();
    qelStr variant;
    if (style != 0 && GetCheatMesh(static_cast<uint32>(style), variant)) m_meshName = variant;
    if (!m_meshName.IsEmpty()) {
        SetMesh(m_meshName.c_str());
        return;
    }
    const qelDict::node_t* mesh = m_pDefinition ? m_pDefinition->Find("mesh") : nullptr;
    if (mesh) SetMesh(mesh->value.c_str());
}

void qelStaticMeshComponent::LoadProperties(const qelDict* dict) {
    if (!dict) return;
    if (const qelDict::node_t* mesh = dict->Find("mesh")) m_meshName = mesh->value;
    dict->GetInt("altTexture", m_altTexture, m_altTexture);
}

void qelStaticMeshComponent::UpdateTransform() {
    const qelActor* owner = GetOwner();
    if (!owner) return;
    m_transform = qelMatrix(owner->GetRotation());
    const float scale[3] = {owner->vScale.x, owner->vScale.y, owner->vScale.z};
    for (int32 row = 0; row < 3; row++) {
        for (int32 column = 0; column < 3; column++) m_transform.m[row * 4 + column] *= scale[row];
    }
    m_transform.SetTranslation(owner->vOrigin);
    m_bounds.Clear();
    if (!m_pMesh.IsValid()) return;
    const qelStaticMesh& mesh = *m_pMesh;
    const qelBBox local(qelVec3(mesh.m_mins[0], mesh.m_mins[1], mesh.m_mins[2]),
                        qelVec3(mesh.m_maxs[0], mesh.m_maxs[1], mesh.m_maxs[2]));
    m_bounds = local * m_transform;
}

void qelStaticMeshComponent::SetMesh(const char* name) {
    qelAssert(m_pOwner);
    const rhiBufferUsage_t usage = (m_flags & SMF_DYNAMIC_VERTICES) ? RBU_DYNAMIC : RBU_STATIC;
    qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh(name, usage, false);
    if (mesh != m_pMesh.Get()) m_pMesh = mesh;
    UpdateTransform();
}

bool qelStaticMeshComponent::GetCheatMesh(uint32 style, qelStr& name) const {
    if (!m_pDefinition) return false;
    char key[32];
    std::snprintf(key, sizeof(key), "mesh.cheat_%u", style);
    const qelDict::node_t* node = m_pDefinition->Find(key);
    if (!node) return false;
    name = node->value;
    return true;
}

void qelStaticMeshComponent::ClearMeshNameIf(const char* text) {
    if (text && m_meshName == text) m_meshName = qelStr();
}
