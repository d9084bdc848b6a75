/*
 * A material's settings are turned into render state, texture bindings and shader uniforms. Bind
 * does this in that order, and SamplerTexture picks the texture for each sampler, from the
 * animation frames where they apply. UpdateAnimation moves the current frame on, and the next Bind
 * shows it. The pseudo colour is worked out once the settings are final and is only read while
 * drawing, when the cheat is on.
 */
#include "renderer/material.h"

#include <algorithm>
#include <limits>

#include "framework/hash.h"
#include "renderer/renderGame.h"
#include "renderer/renderResources.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"

namespace {

// Shared by all materials and only counted up. Reset takes a new number as well, so a material
// that is reset can no longer be found by its old serial.
int32 s_materialSerial = 0;

// A 32-bit integer mix (Jenkins' mix over the golden-ratio constant), so
// that similar names still give far-apart colours.
uint32 Mix(uint32 value) {
    // Only c starts from the input. The arithmetic relies on unsigned values wrapping round.
    uint32 a = 0x9e3779b9u, b = 0x9e3779b9u, c = value;
    a -= b, a -= c, a ^= c >> 13;
    b -= c, b -= a, b ^= a << 8;
    c -= a, c -= b, c ^= b >> 13;
    a -= b, a -= c, a ^= c >> 12;
    b -= c, b -= a, b ^= a << 16;
    c -= a, c -= b, c ^= b >> 5;
    a -= b, a -= c, a ^= c >> 3;
    b -= c, b -= a, b ^= a << 10;
    c -= a, c -= b, c ^= b >> 15;
    return c;
}

}  // namespace

qelMaterial::qelMaterial(qelResourceNode& list, const char* name)
    : qelResource(list, name), m_frames(64), m_params(64) {
    Reset();
}

// The pseudo colour is not touched here, so ComputePseudoColor has to run again after new settings
// are parsed.
void qelMaterial::Reset() {
    for (sampler_t& sampler : m_samplers) sampler = sampler_t();
    m_state = 0;
    m_cullFace = 0;
    m_alphaFunc = 1;
    m_depthMask = 1;
    m_sort = 0;
    m_alphaMask = 1.0f;
    m_reflectivePower = 0.0f;
    for (int32 i = 0; i < 4; i++) m_diffuseColor[i] = m_baseDiffuseColor[i] = 1.0f;
    // The fourth component starts at 1 because SetRenderState turns blending on for anything below
    // it.
    for (int32 i = 0; i < 4; i++) m_environmentColor[i] = m_parsedEnvironmentColor[i] = i == 3 ? 1.0f : 0.0f;
    m_flags = 0;
    m_samplerCount = 0;
    m_frameTime = m_nextFrameTime = m_currentFrame = 0;
    m_frames.Clear();
    m_params.Clear();
    m_surfaceType = 0;
    m_bRefused = false;
    m_serial = s_materialSerial++;
}

void qelMaterial::ComputePseudoColor() {
    uint32 color = Crc32_Compute(&m_depthMask, sizeof(m_depthMask)) ^ Crc32_Compute(&m_cullFace, sizeof(m_cullFace)) ^
                   Crc32_Compute(&m_state, sizeof(m_state));
    for (uint32 i = 0; i < m_samplerCount; i++) {
        const sampler_t& sampler = m_samplers[i];
        // Unit 2 has the bit 0x4 << 2, which is 0x10. Units must stay within 0..3: a shift by 4
        // would give 0x40, the depth test bit.
        if ((m_state & (MST_SAMPLER0 << sampler.unit)) && sampler.texture.IsValid()) {
            // Joined by exclusive or, so the order of the samplers does not change the colour.
            color ^= Mix(qelStr::Hash(sampler.texture->GetName()));
        }
    }
    m_pseudoColor = color;
}

void qelMaterial::SetRenderState() {
    if (!qelRHI::cState) return;
    qelRHI::cState->SetBlend((m_state & MST_BLEND) != 0 || m_environmentColor[3] < 1.0f);
    qelRHI::cState->SetCull((m_state & MST_CULL) != 0);
    // With no face given, the one set earlier stays in force.
    if (m_cullFace) qelRHI::cState->SetCullFace(static_cast<rhiCullFace_t>(m_cullFace));
}

namespace {

// The pseudo-colour cheat shows every surface flat in its material's own
// colour, so that materials can be told apart at a glance.
bool PseudoColorCheat() { return g_pRenderGame->PseudoColorCheat(); }

}  // namespace

qelTexture* qelMaterial::SamplerTexture(uint32 record, int32 frame) const {
    const sampler_t& sampler = m_samplers[record];
    // Tested before the cheat, so a sampler without a texture shows the default texture even then.
    if (!sampler.texture.IsValid()) return g_pRenderResources->LoadTextureFromFile(TEXTURE_DEFAULT, RTW_CLAMP, RTF_NEAREST);
    if (PseudoColorCheat()) return g_pRenderResources->LoadTextureFromFile(TEXTURE_WHITE, RTW_CLAMP, RTF_NEAREST);
    // An asked-for frame counts for the first record only. With 4 frames, 2 gives m_frames[2],
    // while -1 or 4 falls through to the choices below.
    if (record == 0 && frame >= 0 && static_cast<uint32>(frame) < m_frames.Length()) return m_frames[frame].Get();
    if ((m_flags & MTF_ANIMATED) && m_currentFrame > 0 && static_cast<uint32>(m_currentFrame) < m_frames.Length()) {
        return m_frames[m_currentFrame].Get();
    }
    return sampler.texture.Get();
}

void qelMaterial::BindSamplers(int32 frame) {
    if (!qelRHI::cState) return;
    qelRHIState& state = *qelRHI::cState;
    for (uint32 i = 0; i < m_samplerCount; i++) {
        const sampler_t& sampler = m_samplers[i];
        state.SetActiveTextureUnit(sampler.unit);
        qelTexture* texture = SamplerTexture(i, frame);
        state.BindTexture(texture->m_pTexture.Get());
        // When the default texture fills in for a missing one, this sampler's wrap and filter are
        // not applied to it.
        if (sampler.texture.IsValid() && texture->m_pTexture.IsValid()) {
            texture->m_pTexture->SetParameters(static_cast<rhiTextureWrap_t>(sampler.wrap),
                                                  static_cast<rhiTextureFilter_t>(sampler.filter));
        }
    }
    // Later code that binds a texture without choosing a unit then works on unit 0.
    state.SetActiveTextureUnit(0);
}

void qelMaterial::GetPseudoColor(float rgb[3]) const {
    // The lowest byte is red: 0x00804020 gives 32, 64 and 128 over 255, about 0.13, 0.25 and 0.5.
    // The top byte is dropped.
    for (int32 i = 0; i < 3; i++) rgb[i] = static_cast<float>((m_pseudoColor >> (8 * i)) & 0xff) / 255.0f;
}

void qelMaterial::Bind(int32 frame) {
    SetRenderState();
    BindSamplers(frame);
    // Uniforms belong to a program: without a current one there is nothing to set.
    qelRHIShader* shader = qelRHI::cShaderManager ? qelRHI::cShaderManager->ActiveShader() : nullptr;
    if (!shader) return;
    if (g_materialParamsBlock.Get()) {
        materialParams_t params = {};
        for (int32 i = 0; i < 4; i++) params.diffuseColor[i] = m_diffuseColor[i];
        // Replaces only red, green and blue; the alpha of the diffuse colour stays.
        if (PseudoColorCheat()) GetPseudoColor(params.diffuseColor);
        for (int32 i = 0; i < 4; i++) params.environmentColor[i] = m_environmentColor[i];
        params.reflectivePower = m_reflectivePower;
        g_materialParamsBlock->Update(&params, 0, sizeof(params));
    }
    // Cleared before the material's own parameters are set, so one of them can still turn it on.
    shader->SetInt("uReflective", 0);
    for (uint32 i = 0; i < m_params.Length(); i++) {
        const param_t& param = m_params[i];
        if (param.kind == 0) shader->SetInt(param.name.c_str(), param.value.ToInt());
        else if (param.kind == 1) shader->SetFloat(param.name.c_str(), param.value.ToFloat());
    }
    // Set after the parameters, so the cheat wins over a material that sets the same uniform to 0.
    if (PseudoColorCheat()) shader->SetInt("uPseduoColor", 1);
}

void qelMaterial::UpdateAnimation() { UpdateAnimation(qelMaterialManager::Now()); }

void qelMaterial::UpdateAnimation(int32 now) {
    // The clock must have passed the deadline; being equal to it is not enough.
    if (!(m_flags & MTF_ANIMATED) || m_frames.Length() == 0 || m_nextFrameTime >= now) return;
    // Each call moves on by one frame at most, however late it comes: with 4 frames the order is
    // 1, 2, 3, 0.
    if (++m_currentFrame >= static_cast<int32>(m_frames.Length())) m_currentFrame = 0;
    // Counted from now and not from the old deadline, so lost time is not caught up: at 1000 with
    // a frame time of 90 the next deadline is 1090.
    m_nextFrameTime = FrameDeadline(now, m_frameTime);
}

int32 qelMaterial::FrameDeadline(int32 now, int32 frameTime) {
    // Summed in 64 bits because an int32 sum could overflow: 2147483600 + 90 is past the int32
    // maximum and is held at 2147483647.
    const int64 deadline = static_cast<int64>(now) + frameTime;
    return static_cast<int32>(std::clamp<int64>(deadline, std::numeric_limits<int32>::min(),
                                                 std::numeric_limits<int32>::max()));
}
