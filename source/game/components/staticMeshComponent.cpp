#include "game/components/staticMeshComponent.h"

#include <cstdio>

#include "core/defManager.h"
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
}

void qelStaticMeshComponent::SetMesh(const char* name) {
    qelAssert(m_pOwner);
    const rhiBufferUsage_t usage = (m_flags & SMF_DYNAMIC_VERTICES) ? RBU_DYNAMIC : RBU_STATIC;
    qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh(name, usage, false);
    if (mesh != m_pMesh.Get()) m_pMesh = mesh;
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
