/*
 * Draws the sky's cloud planes and sun spot, and carries the layers to and from the level file.
 * SetSky fills m_skyLayers from the file's records and material names, GetSky turns them back, and
 * DrawSky reads the same array each time it draws. DrawSky sets up a projection of its own, sends
 * the drawable layers through DrawSkyLayer from the highest index down, and puts the sun spot over
 * them. The material and number checks must come before DrawSkyLayer, which dereferences the
 * material and divides by the tile.
 */
#include "renderer/scene/sceneSky.h"

#include <cmath>
#include <cstring>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/mapWriter.h"
#include "math/angle.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/material.h"
#include "renderer/matrixStack.h"
#include "renderer/postprocess/postProcess.h"
#include "renderer/scene/renderSceneLocal.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"

namespace {

constexpr const char* PROGRAM_CLOUDS = "progs/clouds";
constexpr const char* PROGRAM_SUNSPOT = "progs/sunspot";
constexpr float SKY_NEAR = 0.1f;
constexpr float SKY_FAR = 12000.0f;
// A camera looking exactly level would see the planes edge on.
constexpr float LEVEL_PITCH_TURN = 0.00017453292f;
constexpr float PLANE_HALF_SIZE = 3072.0f;
constexpr float PLANE_GROWTH_HEIGHT = 768.0f;
// Has to stay below SKY_FAR with room for the quad's half size, or the far plane would cut the sun
// away.
constexpr float SUN_DISTANCE = 11500.0f;
constexpr float SUN_DROP = 79.872f;
constexpr float SUN_HALF_SIZE = 768.0f;

template <typename T>
T ReadField(const uint8* record, int32 offset) {
    // Copying bytes works at any alignment, where a cast pointer would not; T must be trivially
    // copyable.
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

template <typename T>
void WriteField(uint8* record, int32 offset, const T& value) {
    std::memcpy(record + offset, &value, sizeof(T));
}

bool IsDrawnMaterial(const qelMaterial* material) {
    return material && material != g_materialManager.DefaultMaterial();
}

qelMatrix SkyProjection(const qelRenderView& view) {
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    qelMatrix projection;
    // A window without height would divide by zero, so it gets a square aspect.
    projection.SetPerspective(height > 0.0f ? width / height : 1.0f, view.m_fov, SKY_NEAR, SKY_FAR);
    return projection;
}

// The eye distances the clouds compare against: the G-buffer's, or the
// frame's half-size copy once the frame has handed those back.
qelRHITexture* SceneDepthTexture(const qelRenderScene& scene) {
    qelRHITexture* depth = scene.GBufferTexture(GBUFFER_DEPTH);
    return depth ? depth : scene.HalfDepthTexture();
}

}  // namespace

void SceneSky_WriteRecord(const sceneSkyLayer_t& layer, uint8* record) {
    // Clearing first fixes the value of the two trailing bytes that no field covers, so equal
    // layers give equal records. The offsets below must match those in SceneSky_ReadRecord.
    std::memset(record, 0, SKY_LAYER_RECORD_SIZE);
    std::memcpy(record, layer.color1, 4);
    std::memcpy(record + 4, layer.color2, 4);
    WriteField(record, 8, layer.speedScalar);
    WriteField(record, 12, layer.tile);
    WriteField(record, 16, layer.animSpeed);
    WriteField(record, 20, layer.heightOffset);
    WriteField(record, 24, layer.fadeThroughDistance);
    WriteField(record, 28, layer.cameraTrack);
    WriteField(record, 32, layer.fadeInTime);
    WriteField(record, 36, layer.fadeOutTime);
    record[40] = layer.opacity;
    record[41] = layer.flags;
}

void SceneSky_ReadRecord(const uint8* record, sceneSkyLayer_t& layer) {
    // Values are taken over bit for bit with no range check, so a NaN or a zero tile from a file
    // gets into the layer; SceneSky_LayerNumbersDrawable keeps such a layer from being drawn.
    std::memcpy(layer.color1, record, 4);
    std::memcpy(layer.color2, record + 4, 4);
    layer.speedScalar = ReadField<float>(record, 8);
    layer.tile = ReadField<float>(record, 12);
    layer.animSpeed = ReadField<int32>(record, 16);
    layer.heightOffset = ReadField<float>(record, 20);
    layer.fadeThroughDistance = ReadField<int32>(record, 24);
    layer.cameraTrack = ReadField<int32>(record, 28);
    layer.fadeInTime = ReadField<int32>(record, 32);
    layer.fadeOutTime = ReadField<int32>(record, 36);
    layer.opacity = record[40];
    layer.flags = record[41];
}

bool SceneSky_LayerNumbersDrawable(const sceneSkyLayer_t& layer) {
    const float values[] = {layer.speedScalar, layer.tile, layer.heightOffset};
    for (float value : values) {
        if (!std::isfinite(value)) return false;
    }
    // DrawSkyLayer divides by the tile and takes the square root of the speed, hence above zero
    // for one and not negative for the other.
    return layer.tile > 0.0f && layer.speedScalar >= 0.0f;
}

void SceneSky_AddCloudPlane(qelBatchedVertices& batch, float scale, float height, uint8 alpha, float viewYaw) {
    const float magnitude = std::fabs(height);
    // Planes within 768 units of the eye keep the base size, and higher ones grow in proportion so
    // that they cover the same angle: a height of 1536 gives growth 2 and a half size of 6144.
    const float growth = magnitude >= PLANE_GROWTH_HEIGHT ? magnitude / PLANE_GROWTH_HEIGHT : 1.0f;
    const float halfSize = PLANE_HALF_SIZE * growth;
    const float centre = 3.0f / scale;
    // The texture range grows with the plane, so the pattern keeps its size in the world. At scale
    // 0.5 the centre is 6 and the range 0 to 12; growth 2 widens it to -6 to 18.
    const float halfExtent = centre * growth;
    // Positions and texture coordinates turn by the same angle, so only the mesh's edges follow
    // the view while the pattern stays put.
    const float theta = qelAngle::Wrap(-viewYaw);
    const float c = std::cos(theta), s = std::sin(theta);
    // The corners in turn round the plane, clockwise seen from above, so that
    // each corner, the next and the centre face the camera below.
    static constexpr float SIGNS[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    auto corner = [&](int32 k) {
        // The mask wraps corner 4 to corner 0, which closes the last triangle.
        const float x = SIGNS[k & 3][0], y = SIGNS[k & 3][1];
        batch.AddVertexRGBA((x * c - y * s) * halfSize, (x * s + y * c) * halfSize, height,
                            centre + (x * c - y * s) * halfExtent, centre + (x * s + y * c) * halfExtent, 255, 255,
                            255, 0);
    };
    auto middle = [&]() { batch.AddVertexRGBA(0.0f, 0.0f, height, centre, centre, 255, 255, 255, alpha); };
    // Triangles 0 and 3 are stored backwards and read backwards.
    for (int32 k = 0; k < 4; k++) {
        const bool backwards = k == 0 || k == 3;
        if (backwards) {
            middle();
            corner(k + 1);
            corner(k);
        } else {
            corner(k);
            corner(k + 1);
            middle();
        }
    }
    // Triangle 0 is stored as middle, corner 1, corner 0, and indices 2, 1, 0 read it as corner 0,
    // corner 1, middle. Triangle 3 works likewise, so all four wind the same way; change the
    // storage order and these indices together.
    static constexpr uint16 INDICES[12] = {2, 1, 0, 3, 4, 5, 6, 7, 8, 11, 10, 9};
    for (uint16 index : INDICES) batch.AddIndex(index);
    batch.m_vertexCounter += 12;
}

qelVec3 SceneSky_SunSpotOrigin(const qelVec3& viewOrigin, const qelVec3& sunDirection) {
    // The direction is the way the light travels, so the sun lies against it: light going straight
    // down, (0, 0, -1), puts the spot 11500 - 79.872 = 11420.128 above the eye.
    qelVec3 origin = viewOrigin - sunDirection * SUN_DISTANCE;
    origin.z -= SUN_DROP;
    return origin;
}

sceneSkyLayer_t& qelRenderScene::SkyLayer(int32 idx) {
    qelAssert(idx >= 0 && idx < MAX_SKY_LAYERS);
    // Where the assertion does not stop the program, a bad index falls back to layer 0, so the
    // reference is valid in any case.
    return m_skyLayers[idx < 0 || idx >= MAX_SKY_LAYERS ? 0 : idx];
}

// The sky goes through the level file's own reader and writer, so a sky
// the game loads is one the editor saves byte for byte.
bool qelRenderScene::LoadSky(qelBlockArchive level, const char* levelName) {
    mapSky_t sky;
    qelStr error;
    if (!MapFile_ReadSky(level, sky, error)) {
        g_pSystem->Warning("LoadSky - %s: %s; the sky stays as it was\n", levelName, error.c_str());
        // A sky that cannot be read is no reason to fail the level, so this reports success after
        // the warning.
        return true;
    }
    // A level without a sky also leaves the present layers untouched.
    if (sky.present) SetSky(sky);
    return true;
}

void qelRenderScene::SaveSky(qelBlockArchive& level) {
    mapSky_t sky;
    GetSky(sky);
    MapFile_AddSky(sky, level);
}

void qelRenderScene::GetSky(mapSky_t& out) {
    // The file's layer structs are handled as raw records through a cast, so a change in their
    // size would make the record functions run over the next layer.
    static_assert(sizeof(mapSkyLayer_t) == SKY_LAYER_RECORD_SIZE);
    out = mapSky_t();
    // Set even when every layer is off, so a saved level always carries a sky.
    out.present = true;
    for (int32 i = 0; i < MAX_SKY_LAYERS; i++) {
        const sceneSkyLayer_t& layer = m_skyLayers[i];
        if (layer.material.IsValid()) out.materials[i] = layer.material->GetName();
        SceneSky_WriteRecord(layer, reinterpret_cast<uint8*>(&out.layers[i]));
    }
}

void qelRenderScene::SetSky(const mapSky_t& sky) {
    for (int32 i = 0; i < MAX_SKY_LAYERS; i++) {
        sceneSkyLayer_t& layer = m_skyLayers[i];
        // Dropped first so that a layer without a name ends with no material and does not keep the
        // one from the sky before.
        layer.material = nullptr;
        if (sky.materials[i].Length() > 0) g_materialManager.LoadMaterial(layer.material, sky.materials[i].c_str());
        SceneSky_ReadRecord(reinterpret_cast<const uint8*>(&sky.layers[i]), layer);
    }
}

qelMatrix qelRenderSceneLocal::SkyModelView(const qelRenderView& view) {
    // Only the rotation is used, so the planes stay centred on the camera wherever it moves.
    qelMatrix modelView = view.m_current.rotation;
    if (view.m_pitch == 0.0f) modelView.RotateX(LEVEL_PITCH_TURN);
    return modelView;
}

void qelRenderSceneLocal::DrawSkyLayer(const qelRenderView& view, int32 index, qelRHIShader& program) {
    qelRHIState* state = qelRHI::cState;
    sceneSkyLayer_t& layer = SkyLayer(index);
    g_pMatrixStack->Load(MM_MODELVIEW, SkyModelView(view));
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    g_pMatrixStack->SetMode(MM_MODELVIEW);
    g_pMatrixStack->Push();
    qelMaterial& material = *layer.material;
    // The colours are stored in the material itself, which layers may share, so they are set anew
    // for each layer and before Bind. A byte of 51 becomes 0.2.
    for (int32 i = 0; i < 4; i++) {
        material.m_diffuseColor[i] = static_cast<float>(layer.color1[i]) / 255.0f;
        material.m_environmentColor[i] = static_cast<float>(layer.color2[i]) / 255.0f;
    }
    material.Bind(-1);
    PostProcess_BindUnit(1, SceneDepthTexture(*this));
    state->SetActiveTextureUnit(0);
    program.SetFloat("uTimeScalar", std::sqrt(layer.speedScalar));
    // A tile of 2 gives scale 0.25 and a texture centre of 12, so a larger tile repeats the
    // pattern more often. A heightOffset of 1536 gives a height of 768, where the plane begins to
    // grow.
    SceneSky_AddCloudPlane(g_batchedVertices, 0.5f / layer.tile, layer.heightOffset * 0.5f, layer.opacity,
                           view.m_yaw);
    g_batchedVertices.DrawTriangles();
    state->SetCull(true);
    state->ResetTextureUnits();
    g_pMatrixStack->Pop();
}

bool qelRenderSceneLocal::SkyLayerDrawn(const sceneSkyLayer_t& layer) {
    return IsDrawnMaterial(layer.material.Get()) && SceneSky_LayerNumbersDrawable(layer);
}

void qelRenderSceneLocal::DrawSky(qelRenderView& view) {
    if (m_bWireframe || m_bFogValid == 0) return;
    qelRHIState* state = qelRHI::cState;
    g_pMatrixStack->SetMode(MM_PROJECTION);
    g_pMatrixStack->Push();
    g_pMatrixStack->Load(MM_PROJECTION, SkyProjection(view));
    // The sun spot sits inside this branch, so without the clouds program neither clouds nor sun
    // are drawn.
    if (qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_CLOUDS)) {
        program->Bind();
        // Layers blend over one another, so none may write depth and hide the next; the depth test
        // still lets the scene cover them.
        state->SetDepthMask(0);
        state->SetDepthTest(true);
        // Counting down draws layer 0 last, so it blends over all the others.
        for (int32 i = MAX_SKY_LAYERS - 1; i >= 0; i--) {
            if (SkyLayerDrawn(m_skyLayers[i])) DrawSkyLayer(view, i, *program);
        }
        if (m_bSunVisible) {
            state->SetDepthTest(true);
            DrawSunSpot(view);
        }
    }
    // Outside the branch, so the push above is matched even when no program was found.
    g_pMatrixStack->PopMode(MM_PROJECTION);
    // This also undoes the depth mask that DrawSunSpot turns off and leaves off.
    state->SetDepthMask(1);
}

void qelRenderSceneLocal::DrawSunSpot(qelRenderView& view) {
    qelRHIShader* program = qelRHI::cShaderManager->FindShader(PROGRAM_SUNSPOT);
    if (!PostProcess_ProgramUsable(program)) return;
    qelRHIState* state = qelRHI::cState;
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    const qelVec3 sun(m_lightDirection[0], m_lightDirection[1], m_lightDirection[2]);
    // The origin is a world position relative to the real eye, unlike the cloud planes, which are
    // built around zero.
    const qelVec3 origin = SceneSky_SunSpotOrigin(view.m_origin, sun);
    program->Bind();
    program->SetMat4("uCameraTransform", view.m_current.rotation.m, false, 1);
    program->SetVec3("uOrigin", &origin.x);
    Draw_BindWhite();
    state->SetBlend(true);
    state->SetCull(false);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
    state->SetDepthMask(0);
    // The quad is laid out around zero, 1536 units wide and high; its place in the world is passed
    // separately as uOrigin.
    Draw_VerticalQuad(qelVec2(-SUN_HALF_SIZE, 0.0f), qelVec2(SUN_HALF_SIZE, 0.0f), -SUN_HALF_SIZE, SUN_HALF_SIZE,
                      qelColor4b{255, 255, 255, 255});
}
