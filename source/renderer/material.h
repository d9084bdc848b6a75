#pragma once
// Materials: how a surface is drawn (textures in sampler units, blending,
// culling, depth, sort class, colours, shader parameters, surface type),
// shared by name like every other render resource.

#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "renderer/resource.h"
#include "renderer/texture.h"

constexpr int32 MAX_SAMPLER_UNITS = 4;

enum materialState_t : uint32 {
    MST_BLEND = 0x1,
    MST_CULL = 0x2,
    MST_SAMPLER0 = 0x4,  // unit n defined: MST_SAMPLER0 << n
    MST_DEPTH_TEST = 0x40,
    MST_ALPHA_TEST = 0x80,
};

enum materialFlags_t : uint32 {
    MTF_FULLBRIGHT = 0x1,
    MTF_NODRAW = 0x2,
    MTF_ANIMATED = 0x4,
    MTF_SELECTABLE = 0x8,
};

class qelDefManager;
class qelLexer;

class qelMaterial : public qelResource, public qelRefCountObject {
public:
    struct sampler_t {
        qelStr name;
        int32 unit = 0;
        qelRefCountPtr<qelTexture> texture;
        uint32 wrap = 1;
        uint32 filter = 1;
    };

    struct param_t {
        qelStr name;
        qelStr value;
        int32 kind = 0;  // 0 integer, 1 float
    };

    // A texture set's speed counts frames of this many milliseconds.
    static constexpr int32 SPEED_UNIT_MS = 30;

    qelMaterial(qelResourceNode& list, const char* name);

    // Back to the settings a block starts from.
    void Reset();
    // Reads one block, its opening brace first; syntax errors are fatal.
    void Parse(qelLexer* lexer);
    // Mixes the render state and each sampler texture's name into a colour
    // that tells materials apart (the same on every run).
    void ComputePseudoColor();
    // Red, green and blue of the pseudo colour (its three low bytes), each 0..1.
    void GetPseudoColor(float rgb[3]) const;
    // Advances an animated material's frame on the session clock.
    void UpdateAnimation();
    void UpdateAnimation(int32 now);
    // now + frame time, held at the ends of the clock's range.
    static int32 FrameDeadline(int32 now, int32 frameTime);
    // Render state and samplers, then the material's uniforms while a program is current.
    void Bind(int32 frame = -1);
    void SetRenderState();
    void BindSamplers(int32 frame);
    // What sampler record binds for the frame (-1: the material's own).
    qelTexture* SamplerTexture(uint32 record, int32 frame) const;

    sampler_t m_samplers[MAX_SAMPLER_UNITS];
    uint32 m_state = 0;
    uint32 m_cullFace = 0;
    int32 m_alphaFunc = 1;
    uint32 m_depthMask = 1;
    uint32 m_sort = 0;
    float m_alphaMask = 1.0f;
    float m_reflectivePower = 0.0f;
    // The colour drawn with; a surface may override it for its draw, and
    // the parsed colour in m_baseDiffuseColor brings it back.
    float m_diffuseColor[4] = {1, 1, 1, 1};
    float m_baseDiffuseColor[4] = {1, 1, 1, 1};
    float m_environmentColor[4] = {0, 0, 0, 1};
    float m_parsedEnvironmentColor[4] = {0, 0, 0, 1};
    uint32 m_flags = 0;
    uint32 m_samplerCount = 0;
    int32 m_serial = 0;
    int32 m_frameTime = 0;
    int32 m_nextFrameTime = 0;
    int32 m_currentFrame = 0;
    qelArray<qelRefCountPtr<qelTexture>> m_frames;
    qelArray<param_t> m_params;
    uint32 m_pseudoColor = 0;
    uint32 m_surfaceType = 0;
    bool m_bRefused = false;  // its block cannot be used: the default material stands in

private:
    void ParseEntry(qelLexer* lexer, const char* keyword);
    void ParseSampler(qelLexer* lexer);
    void ApplyTextureSet(sampler_t& sampler);
};

class qelMaterialManager {
public:
    static constexpr int32 TABLE_SIZE = 2048;

    qelMaterialManager() = default;
    ~qelMaterialManager();
    qelMaterialManager(const qelMaterialManager&) = delete;
    qelMaterialManager& operator=(const qelMaterialManager&) = delete;

    // The texture sets and the built-in materials.
    void Init();
    // Releases the commonest built-ins; the others stay for the whole run.
    void Shutdown();
    // Releases every built-in (at exit, and between tests).
    void Clear();
    // Points the holder at the material of that name; false when the default
    // material stands in.
    bool LoadMaterial(qelRefCountPtr<qelMaterial>& holder, const char* name);
    // Never null: made on first request.
    qelMaterial* DefaultMaterial();
    qelMaterial* FindMaterial(const char* name) const;
    // The loaded material made with that serial number; null when none is.
    qelMaterial* FindMaterialBySerial(int32 serial) const;

    qelResourceNode m_materials[TABLE_SIZE];

    // Texture sets by texture file name.
    static qelDefManager& TextureSets();
    // The session clock in milliseconds.
    static int32 Now();

private:
    enum builtIn_t { BM_DEFAULT, BM_WHITE, BM_WHITE_ALPHA, BM_WIREFRAME, BM_WIREFRAME_SELECTED,
                     BM_SUPERSOR_WHITE, BM_SUPERSOR_RED, BM_SUPERSOR_BLACK, BM_COUNT };

    qelMaterial* CreateBuiltIn(builtIn_t kind);

    qelRefCountPtr<qelMaterial> m_builtIns[BM_COUNT];
};

constexpr const char* MATERIAL_DEFAULT = "_default";

extern qelMaterialManager g_materialManager;
