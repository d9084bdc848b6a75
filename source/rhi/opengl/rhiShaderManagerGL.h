#pragma once
// The OpenGL shader manager: GLSL programs by name, in 2048 buckets. A name
// asked for the first time is compiled from "<name>.shader"; a name without
// a source file draws with the default program "progs/default.shader".

#include "core/types.h"
#include "framework/kstring.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhiShaderTable.h"

class qelRHIContext;

class qelRHIShaderManagerGL final : public qelRHIShaderTable<qelRHIShaderGL> {
public:
    static constexpr int32 MIN_GLSL_VERSION = 150;

    qelRHIShaderManagerGL() = default;
    ~qelRHIShaderManagerGL() override;
    qelRHIShaderManagerGL(const qelRHIShaderManagerGL&) = delete;
    qelRHIShaderManagerGL& operator=(const qelRHIShaderManagerGL&) = delete;

    void Init() override;
    void ReloadShaders() override;

    // Compiles both stages of "<name>.shader" into the shader and links it;
    // a missing file makes it share the default shader's program.
    void CompileShader(const char* name, qelRHIShaderGL& shader);
    // False when the file could not be opened and preprocessed.
    bool Compile(qelRHIShaderGL& shader, const char* file, int32 stage);
    void LoadDefaultShader();

    // The preprocessor definitions of one stage, separated by blanks.
    static qelStr BuildDefines(int32 stage, int32 glslVersion, qelRHIContext& context);
    // "4.50 ..." gives 450, "1.50" 150; 0 without a text.
    static int32 ParseGLSLVersion(const char* text);

    qelRHIShaderGL* CurrentShader() const { return m_pCurrentShader; }
    qelRHIShader* ActiveShader() const override;
    uint32 CurrentProgram() const { return m_currentProgram; }
    int32 GLSLVersion() const { return m_glslVersion; }
    const char* GLSLVersionText() const { return m_glslVersionText.c_str(); }

    // Kept in step by Bind and Link, which make programs current.
    void SetCurrent(qelRHIShaderGL* shader, uint32 program) {
        m_pCurrentShader = shader;
        m_currentProgram = program;
    }

private:
    void CompileNew(const char* name, qelRHIShaderGL& shader) override { CompileShader(name, shader); }
    void DisableVertexAttribs() override;
    // Points every shader that shares the default program at the current one.
    void RepointSharingShaders();

    qelRHIShaderGL* m_pCurrentShader = nullptr;
    uint32 m_currentProgram = 0;
    qelStr m_glslVersionText;
    int32 m_glslVersion = 0;
    // The definitions the programs in the table were built with.
    qelStr m_builtDefines;
};

// The shader manager the interface runs on.
extern qelRHIShaderManagerGL g_rhiShaderManagerGL;
