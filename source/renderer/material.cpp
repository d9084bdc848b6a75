#include "renderer/material.h"

#include "renderer/renderResourcesLocal.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"
#include "system/system.h"

qelMaterialManager g_materialManager;

namespace {

int32 s_materialSerial = 0;

}  // namespace

qelMaterial::qelMaterial(qelResourceNode& list, const char* name) : qelResource(list, name), m_frames(64) {
    Reset();
}

void qelMaterial::Reset() {
    for (sampler_t& sampler : m_samplers) sampler = sampler_t();
    m_state = 0;
    m_cullFace = 0;
    m_alphaFunc = 1;
    m_depthMask = 1;
    m_sort = 0;
    m_alphaMask = 1.0f;
    m_reflectivePower = 0.0f;
    for (int32 i = 0; i < 4; i++) m_diffuseColor[i] = 1.0f;
    for (int32 i = 0; i < 4; i++) m_environmentColor[i] = m_parsedEnvironmentColor[i] = i == 3 ? 1.0f : 0.0f;
    m_flags = 0;
    m_samplerCount = 0;
    m_frameTime = m_nextFrameTime = m_currentFrame = 0;
    m_surfaceType = 0;
    m_serial = s_materialSerial++;
}

void qelMaterial::SetRenderState() {
    if (!qelRHI::cState) return;
    qelRHI::cState->SetBlend((m_state & MST_BLEND) != 0 || m_environmentColor[3] < 1.0f);
    qelRHI::cState->SetCull((m_state & MST_CULL) != 0);
    qelRHI::cState->SetCullFace(static_cast<rhiCullFace_t>(m_cullFace));
}

void qelMaterial::BindSamplers(int32 frame) {
    if (!qelRHI::cState) return;
    qelRHIState& state = *qelRHI::cState;
    for (uint32 i = 0; i < m_samplerCount; i++) {
        const sampler_t& sampler = m_samplers[i];
        state.SetActiveTextureUnit(sampler.unit);
        qelTexture* texture = sampler.texture.Get();
        if (!texture) texture = g_pRenderResources->LoadTextureFromFile(TEXTURE_DEFAULT, RTW_CLAMP, RTF_NEAREST);
        else if (i == 0 && frame >= 0 && static_cast<uint32>(frame) < m_frames.Length()) texture = m_frames[frame].Get();
        else if ((m_flags & MTF_ANIMATED) && m_currentFrame > 0 &&
                 static_cast<uint32>(m_currentFrame) < m_frames.Length())
            texture = m_frames[m_currentFrame].Get();
        state.BindTexture(texture->m_pTexture.Get());
    }
    state.SetActiveTextureUnit(0);
}

void qelMaterial::Bind(int32 frame) {
    SetRenderState();
    BindSamplers(frame);
}

void qelMaterialManager::Init() { DefaultMaterial(); }

void qelMaterialManager::Shutdown() { m_default.Release(); }

qelMaterial* qelMaterialManager::DefaultMaterial() {
    if (m_default.IsValid()) return m_default.Get();
    const char* name = "_default";
    auto* material = new qelMaterial(m_materials[qelRenderResourcesLocal::NameList(name)], name);
    material->m_sort = 0;
    material->m_state = MST_CULL | MST_DEPTH_TEST | MST_SAMPLER0;
    material->m_cullFace = RCM_BACK;
    material->m_samplerCount = 1;
    qelMaterial::sampler_t& sampler = material->m_samplers[0];
    sampler.name = "diffuse";
    sampler.wrap = RTW_REPEAT;
    sampler.filter = RTF_LINEAR;
    sampler.texture = g_pRenderResources->LoadTextureFromFile(TEXTURE_DEFAULT, RTW_REPEAT, RTF_LINEAR);
    m_default = material;
    return material;
}

qelMaterial* qelMaterialManager::FindMaterial(const char* name) const {
    return static_cast<qelMaterial*>(
        qelResourceList::Find(m_materials[qelRenderResourcesLocal::NameList(name)], name));
}

bool qelMaterialManager::LoadMaterial(qelRefCountPtr<qelMaterial>& holder, const char* name) {
    if (qelMaterial* found = FindMaterial(name)) {
        holder = found;
        return true;
    }
    holder = DefaultMaterial();
    return false;
}
