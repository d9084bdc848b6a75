#pragma once
// GLSL programs of the OpenGL back end. One ".shader" source holds both
// stages; it is preprocessed once per stage and the two results are linked
// into one program. A program made current gives each uniform block it uses
// a binding point, and its by-name setters are how emulated uniform blocks
// reach it.

#include "core/types.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"
#include "rhi/rhiResources.h"

class qelLexer;
class qelRHIContext;

class qelRHIShaderGL final : public qelRHIShader {
public:
    // Indices of the well-known uniform locations.
    static constexpr int32 LOC_CLIP_PLANE0 = 0;  // "uClipPlane0" to "uClipPlane3"
    static constexpr int32 LOC_TEX0 = 4;         // "uTex0" to "uTex3"
    static constexpr int32 WELL_KNOWN_LOCATIONS = 8;

    // Joins the bucket's list at its front and creates the program object.
    qelRHIShaderGL(qelResourceNode& bucket, const char* name);
    ~qelRHIShaderGL() override;

    bool Bind() override;
    void Delete() override;

    void SetMat4Loc(int32 index, const float* matrices, bool transpose, int32 count) override;
    void SetMat4Loc2(int32 index, const float* matrix, bool transpose) override;
    void SetVec4Loc(int32 index, const float* v) override;
    void SetVec3Loc(int32 index, const float* v, int32 count) override;
    void SetVec3Loc2(int32 index, const float* v) override;
    void SetVec2Loc(int32 index, const float* v) override;
    void SetFloatLoc(int32 index, float value) override;
    void SetIntArrayLoc(int32 index, const int32* values, int32 count) override;
    void SetIntLoc(int32 index, int32 value) override;

    void SetMat4(const char* name, const float* matrices, bool transpose, int32 count) override;
    void SetMat4v2(const char* name, const float* matrix, bool transpose) override;
    void SetVec4(const char* name, const float* v) override;
    void SetVec4Array(const char* name, const float* v, int32 count) override;
    void SetVec3Array(const char* name, const float* v, int32 count) override;
    void SetVec2Array(const char* name, const float* v, int32 count) override;
    void SetVec3(const char* name, const float* v) override;
    void SetVec2(const char* name, const float* v) override;
    void SetFloat(const char* name, float value) override;
    void SetIntArray(const char* name, const int32* values, int32 count) override;
    void SetInt(const char* name, int32 value) override;

    void SetClipPlaneLoc(int32 index, const float* v);

    // Gives each registered uniform block this program uses a binding point
    // (0, 1, ... in registry order); only with real uniform buffers.
    void BindUniformBlocks();
    // Cached until the next link; -1 when the program lacks the uniform.
    int32 GetUniformLocation(const char* name);

    // Takes over the default shader's GL objects (the source file is
    // missing); they stay the default shader's to delete.
    void ShareObjectsOf(const qelRHIShaderGL& owner);
    bool SharesObjects() const { return !m_bOwnsObjects; }
    bool HasOwnSource() const override { return m_bOwnsObjects; }

    bool IsLinked() const { return m_bLoaded != 0; }

    int32 m_locations[WELL_KNOWN_LOCATIONS];
    uint8 m_clipFlags[MAX_CLIP_PLANES] = {};  // set: the uniform holds the disabled plane
    uint32 m_program = 0;
    uint32 m_vertexShader = 0;
    uint32 m_pixelShader = 0;
    qelHashMap<qelStr, int32> m_locationCache;

private:
    // Deletes the GL objects this shader owns; shared ones are left alone.
    void ReleaseObjects();
    void ForgetLocations();
    int32 WellKnown(int32 index) const;

    bool m_bOwnsObjects = true;
};

// One stage's compile, the link and the driver's logs.
namespace qelShaderObj {

// The version line put in front of every stage: GLSL 3.30 or 1.30.
const char* VersionLine(int32 glslVersion);
// Compiles the preprocessed text under the lexer as one stage of the shader
// (0 vertex, 1 pixel) and closes the parser's file.
void Compile(qelRHIShaderGL& shader, const char* file, qelLexer* lexer, int32 stage);
// The lexer's tokens put back together, with var_in and var_out as in and out.
qelStr TranslateSource(qelLexer* lexer);
bool Link(qelRHIShaderGL& shader);
// Prints a program's or a stage's info log, one warning per line.
void PrintLog(uint32 object, const char* label);

}  // namespace qelShaderObj

// Per-program caches of uniform block indices and binding points, so that
// steady drawing makes no GL queries.
namespace qelGLBlockCache {

void Clear();
// The program's index of the named block, -1 when it lacks the block.
int32 GetUniformBlockLocation(uint32 program, const char* blockName);
// Binds the block index to the binding point unless it is bound there already.
void SetUniformBlockBinding(uint32 program, int32 blockIndex, int32 binding);
// Linking resets a program's block bindings: its cached bindings go too.
void ForgetBindings(uint32 program);

}  // namespace qelGLBlockCache

// The program's GL calls act on the program in use, so these checks stand for
// "a GL context is here to take them".
bool GL_ShaderFunctionsLoaded();
