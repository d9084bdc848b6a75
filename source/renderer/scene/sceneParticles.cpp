// The particle pass: every started, visible particle of the effects' live
// list becomes one sprite (a quad, or four mirrored quarters) in its draw
// matrix, coloured and faded by its age and distance. On the way it
// gathers the particles' trails and lens-flare sources; particles that emit
// light add a point light to the deferred lighting.

#include <algorithm>
#include <cmath>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/lensFlares.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneSwitches.h"
#include "renderer/sprite.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

constexpr float ROOT_TWO = 1.4142135f;
constexpr uint16 FLAG_OWNER_VIEW_ONLY = 0x200;
constexpr uint16 FLAGS_GREEN_BLOOD = 0x400 | 0x2000;
constexpr uint16 FLAGS_STUCK = 0x40 | 0x80;
constexpr int32 NEVER_DRAWN = 3;
// What a definition that names no program of its own draws with.
constexpr const char* PARTICLE_PROGRAM = "progs/particle";
// Static meshes and actor parts hide a flare; region walls and actor
// cylinders do not.
constexpr uint32 FLARE_TRACE = CF_NOCLIPSTATICS | CF_NOCLIPACTORS | CF_POLYCOLLISION;

uint8 ColorByte(float value) { return static_cast<uint8>(std::clamp(value, 0.0f, 1.0f) * 255.0f); }

// A particle of flag 0x200 shows only in the view of the player whose
// puppet owns it.
bool InOwnersView(const qelRenderView& view, const qelParticle& particle) {
    if (!qelGame::cLocal) return false;
    const qelPlayer* player = qelGame::cLocal->FindPlayerByView(&view);
    return player && player->Puppet() && static_cast<qelActor*>(player->Puppet()) == particle.Owner();
}

}  // namespace

float qelRenderSceneLocal::ParticleDistanceAlpha(int32 visibilityType, float alpha, float farDistance, float distance) {
    // Without a far distance the fades would divide by it.
    if (!(farDistance > 0.0f)) return std::clamp(alpha, 0.0f, 1.0f);
    const float half = farDistance * 0.5f;
    switch (visibilityType) {
        case 0: alpha *= std::min(1.0f, 5.0f * (farDistance - distance) / farDistance); break;
        case 1: alpha *= (half - std::fabs(half - distance)) / half; break;
        case 2: alpha *= std::min(1.0f, 10.0f * (farDistance - distance) / farDistance); break;
        default: break;
    }
    return std::clamp(alpha, 0.0f, 1.0f);
}

float qelRenderSceneLocal::ParticleSoftness(float scale, float softness) {
    return std::max(1.0f, 1024.0f / std::max(scale, 1.0f)) * softness;
}

float qelRenderSceneLocal::ParticleProgress(const qelParticle& particle) {
    // A life timer at or below 0 would divide: the particle counts as done.
    if (!(particle.m_life > 0.0f)) return 1.0f;
    return -(particle.m_delay / particle.m_life);
}

void qelRenderSceneLocal::AddParticleQuad(const qelSprite::frame_t& frame, bool mirrored, const qelColor4b& color) {
    const float w = static_cast<float>(frame.width);
    const float h = static_cast<float>(frame.height);
    const float sPlus = frame.u1, sMinus = frame.u0, tPlus = frame.v0, tMinus = frame.v1;
    qelBatchedVertices& batch = g_batchedVertices;
    if (!mirrored) {
        batch.AddVertex(w, 0.0f, -h, sPlus, tMinus, color);
        batch.AddVertex(-w, 0.0f, -h, sMinus, tMinus, color);
        batch.AddVertex(w, 0.0f, h, sPlus, tPlus, color);
        batch.AddVertex(-w, 0.0f, h, sMinus, tPlus, color);
        batch.AddTriangle(0, 1, 2);
        batch.AddTriangle(2, 1, 3);
        return;
    }
    // Each quarter: the outer column takes s+, the centre s-; the outer row
    // t-, the centre t+: the frame four times, mirrored across both centres.
    const float xs[4][2] = {{w, 0.0f}, {0.0f, -w}, {w, 0.0f}, {0.0f, -w}};
    const float zs[4][2] = {{-h, 0.0f}, {-h, 0.0f}, {0.0f, h}, {0.0f, h}};
    for (int32 q = 0; q < 4; q++) {
        for (int32 row = 0; row < 2; row++) {
            for (int32 column = 0; column < 2; column++) {
                const float x = xs[q][column];
                const float z = zs[q][row];
                batch.AddVertex(x, 0.0f, z, x == 0.0f ? sMinus : sPlus, z == 0.0f ? tPlus : tMinus, color);
            }
        }
        const uint16 b = static_cast<uint16>(q * 4);
        batch.AddTriangle(b, static_cast<uint16>(b + 1), static_cast<uint16>(b + 2));
        batch.AddTriangle(static_cast<uint16>(b + 2), static_cast<uint16>(b + 1), static_cast<uint16>(b + 3));
    }
}

bool qelRenderSceneLocal::DrawParticle(qelRenderView& view, qelParticle& particle) {
    if (!particle.m_pInfo) return false;
    const particleInfo_s& d = *particle.m_pInfo;
    const bool ownerOnly = (particle.m_flags & FLAG_OWNER_VIEW_ONLY) != 0;
    if (ownerOnly && !InOwnersView(view, particle)) return false;
    if (!particle.m_pSprite && d.sprite.Length() > 0) particle.m_pSprite = qelSprite::Get(d.sprite.c_str());
    const qelSprite* sheet = particle.m_pSprite;
    if (!sheet || particle.m_spriteFrame < 0 || static_cast<uint32>(particle.m_spriteFrame) >= sheet->m_frames.Length()) {
        return false;
    }
    const qelVec3& origin = particle.vOrigin;
    const float r = std::max({particle.m_scale, particle.m_scale * particle.m_scaleX, particle.m_scale * particle.m_scaleY}) *
                    ROOT_TWO;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z) || !std::isfinite(r)) {
        return false;
    }
    const float box[6] = {origin.x - r, origin.y - r, origin.z - r, origin.x + r, origin.y + r, origin.z + r};
    if (!ownerOnly && !view.TestBoundingBox(box)) return false;

    qelRHIState* state = qelRHI::cState;
    state->SetCull(false);
    qelMatrix placed;
    particle.GetOrientationMatrix(placed, view);
    g_pMatrixStack->PushIdentity(1);
    g_pMatrixStack->LoadRelative(placed);
    state->SetDepthTest(d.bDepthBuffer != 0);

    const float f = std::clamp(ParticleProgress(particle), 0.0f, 1.0f);
    float white[3], black[3];
    const float* white2 = &d.whiteColor2.x;
    const float* black2 = &d.blackColor2.x;
    for (int32 c = 0; c < 3; c++) {
        white[c] = particle.m_white[c] + (white2[c] - particle.m_white[c]) * f;
        black[c] = particle.m_black[c] + (black2[c] - particle.m_black[c]) * f;
    }
    const float far = m_fogFar + (qelGame::cLocal ? qelGame::cLocal->GetExtendedDrawDistance() : 0.0f);
    const float alpha = ParticleDistanceAlpha(d.visibilityType, particle.m_white[3], far, origin.Distance(view.m_origin));

    // Without a program of its own the sprite would be drawn by whatever
    // program the pass before left bound (pen and ink's paints black and
    // knows no alpha): the particle program colours and fades it alike in
    // every view.
    const char* programName = d.shader.Length() > 0 ? d.shader.c_str() : PARTICLE_PROGRAM;
    qelRHI::cShaderManager->FindShader(programName)->Bind();
    if (g_materialParamsBlock.Get()) {
        materialParams_t material = {};
        for (int32 c = 0; c < 3; c++) material.environmentColor[c] = black[c];
        material.environmentColor[3] = particle.m_black[3];
        g_materialParamsBlock->Update(&material, 0, sizeof(material));
    }
    if (g_fxParamsBlock.Get()) {
        const bool green = (particle.m_flags & FLAGS_GREEN_BLOOD) == FLAGS_GREEN_BLOOD;
        const fxParams_t fx = {green ? 1 : 0, ParticleSoftness(particle.m_scale, d.softness), {0.0f, 0.0f}};
        g_fxParamsBlock->Update(&fx, 0, sizeof(fx));
    }
    state->SetActiveTextureUnit(0);
    if (sheet->m_texture.IsValid() && sheet->m_texture->m_pTexture.IsValid()) {
        state->BindTexture(sheet->m_texture->m_pTexture.Get());
    } else {
        Draw_BindWhite();
    }
    const qelColor4b color = {ColorByte(white[0]), ColorByte(white[1]), ColorByte(white[2]),
                              static_cast<uint8>(alpha * 255.0f)};
    AddParticleQuad(sheet->m_frames[static_cast<uint32>(particle.m_spriteFrame)], d.bTextureWrapMirrorWidth != 0,
                    color);
    g_batchedVertices.DrawTriangles();
    g_pMatrixStack->PopMode(1);
    g_pMatrixStack->Load(1, *g_pMatrixStack->Top(1));
    return true;
}

void qelRenderSceneLocal::DrawParticles(qelRenderView& view) {
    // The plain wireframe view draws no depth and leaves the sky's blended
    // layers out: sprites would cover its outlines from behind every wall.
    // Pen and ink keeps its depth, and with it the particles, their trails
    // and lens flares.
    if (g_renderSceneSwitches.bHideDrawFx || !HasDepthPrepass()) return;
    qelRHIState* state = qelRHI::cState;
    state->SetBlend(true);
    // Sprites blend their colour over the scene and leave its alpha.
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ONE);
    state->SetDepthMask(0);
    state->SetDepthTest(true);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    if (m_gBuffer.IsValid()) {
        state->SetActiveTextureUnit(1);
        state->BindTexture(m_gBuffer->m_colorTextures[GBUFFER_DEPTH].Get());
        state->SetActiveTextureUnit(0);
    }
    for (qelParticle* particle = qelParticle::FirstLive(); particle; particle = particle->NextLive()) {
        if (particle->m_delay > 0.0f) continue;
        if (particle->TrailList().IsLinked()) m_trailLists.Push(&particle->TrailList());
        if (particle->IsStale() || !particle->m_pInfo || particle->m_pInfo->visibilityType == NEVER_DRAWN) continue;
        if (particle->m_pInfo->bLensFlares && particle->m_pInfo->lensflares.Length() > 0) {
            m_lensFlareSources.Push(particle);
        }
        DrawParticle(view, *particle);
    }
    state->SetDepthTest(true);
    state->SetDepthMask(1);
    // The depth was the particles' alone: later passes find unit 1 empty.
    if (m_gBuffer.IsValid()) {
        state->SetActiveTextureUnit(1);
        Draw_BindWhite();
        state->SetActiveTextureUnit(0);
    }
}

void qelRenderSceneLocal::AddParticleLight(qelRenderView& view, qelParticle* particle) {
    if (!particle || particle->IsStale() || particle->m_delay > 0.0f || (particle->m_flags & FLAGS_STUCK)) return;
    if (!particle->m_pInfo) return;
    const particleInfo_s& d = *particle->m_pInfo;
    float g = 1.0f;
    if (d.light_minTime > 0.0f) {
        const float t = std::clamp((1.0f - ParticleProgress(*particle)) / d.light_minTime, 0.0f, 1.0f);
        g = std::clamp(t * t * (3.0f - 2.0f * t), 0.0f, 1.0f);
    }
    sceneLight_t* light = m_lights.PushNew();
    *light = sceneLight_t{};
    light->vOrigin = particle->vOrigin;
    const float extent = d.light_scale * ROOT_TWO;
    light->vExtents = qelVec3(extent, extent, extent);
    light->angles = qelVec3(0.0f, 0.0f, 0.0f);
    light->vColor = d.light_color * g;
    light->debugColor = {ColorByte(light->vColor.x), ColorByte(light->vColor.y), ColorByte(light->vColor.z), 255};
    light->falloff = std::clamp(d.light_falloff, 0.0f, 1.0f);
    light->ambience = d.light_intensity;
    light->inverse = 0;
    light->extra = 0;
    light->bounds = qelBBox(light->vOrigin - light->vExtents, light->vOrigin + light->vExtents);
}

void qelRenderSceneLocal::DrawLensFlares(qelRenderView& view) {
    if (m_lensFlareSources.Count() == 0) return;
    Draw_SetOrtho2DWindow();
    for (uint32 i = 0; i < m_lensFlareSources.Count(); i++) {
        qelParticle* particle = m_lensFlareSources[i];
        if (!particle->m_pInfo || particle->m_pInfo->lensflares.Length() == 0) continue;
        qelClipInfo clip;
        if (particle->m_trace.Trace(clip, nullptr, particle->vOrigin, view.m_origin, FLARE_TRACE, nullptr, 0.0f)) continue;
        qelLensFlares::Parse(particle->m_pInfo->lensflares.c_str())->Draw(view, particle->vOrigin);
    }
}
