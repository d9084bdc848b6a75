// The OpenGL shader manager: start-up with its GLSL check, finding and
// compiling shaders by name, the default shader and the reload command.

#include "rhi/opengl/rhiShaderManagerGL.h"

#include <SDL2/SDL.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "core/parser.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "system/system.h"

qelRHIShaderManagerGL g_rhiShaderManagerGL;

qelRHIShaderManagerGL::~qelRHIShaderManagerGL() {
    // At exit the context (and the GL library) is usually gone already; its
    // objects went with it and no GL call may be made.
    if (!SDL_GL_GetCurrentContext()) return;
    delete m_pDefaultShader;
    m_pDefaultShader = nullptr;
}

int32 qelRHIShaderManagerGL::ParseGLSLVersion(const char* text) {
    int major = 0;
    int minor = 0;
    if (text) std::sscanf(text, "%d.%d", &major, &minor);
    return std::atoi(qelStr::Format("%i%02i", major, minor));
}

qelStr qelRHIShaderManagerGL::BuildDefines(int32 stage, int32 glslVersion, qelRHIContext& context) {
    qelStr defines(stage == 0 ? "SHADER_VERTEX" : "SHADER_PIXEL");
    defines += qelStr::Format(" GLSL_VERSION=%i", glslVersion);
    if (!context.SupportsUniformBuffers()) defines += " EMULATE_UNIFORM_BUFFERS";
    if (context.IsATI()) {
        defines += " AMD";
    } else if (context.IsNVIDIA()) {
        defines += " NVIDIA";
    }
    return defines;
}

void qelRHIShaderManagerGL::Init() {
    qelGLBlockCache::Clear();
    const char* text = reinterpret_cast<const char*>(qglGetString(GL_SHADING_LANGUAGE_VERSION));
    m_glslVersionText = text ? text : "";
    g_pSystem->Printf("GL_SHADING_LANGUAGE_VERSION: %s\n", m_glslVersionText.c_str());
    m_glslVersion = ParseGLSLVersion(text);
    if (m_glslVersion < MIN_GLSL_VERSION) {
        g_pSystem->Error("GL shader version %i is below minimum requirements (150 or above is required).\n",
                         m_glslVersion);
    }

    // Programs built before, for the other way of feeding uniform blocks (or
    // another GLSL version), declare their blocks differently: they are all
    // built again, else they draw with uniforms nothing sets any more.
    const qelStr defines = BuildDefines(0, m_glslVersion, g_rhiContextGL);
    const bool rebuildAll = m_pDefaultShader && !(defines == m_builtDefines);
    m_builtDefines = defines;
    if (rebuildAll) {
        ReloadShaders();
    } else {
        LoadDefaultShader();
    }
    BindDefaultShader();
    // The default shader stays the current shader, but the next Bind of any
    // program, the default one included, reaches the driver.
    m_currentProgram = 0;
    qglUseProgram(0);
}

void qelRHIShaderManagerGL::DisableVertexAttribs() { g_rhiStateGL.DisableVertexAttribs(); }

void qelRHIShaderManagerGL::CompileShader(const char* name, qelRHIShaderGL& shader) {
    const qelStr file = qelStr(name) + ".shader";
    bool ok = Compile(shader, file.c_str(), 0);
    if (ok) ok = Compile(shader, file.c_str(), 1);
    if (ok) {
        qelShaderObj::Link(shader);
        return;
    }
    if (&shader == m_pDefaultShader)
        g_pSystem->Error("qelRHIShaderManagerGL::CompileShader: Default shader not found\n");
    assert(m_pDefaultShader);
    if (!m_pDefaultShader) return;
    shader.ShareObjectsOf(*m_pDefaultShader);
    qelShaderObj::Link(shader);
}

bool qelRHIShaderManagerGL::Compile(qelRHIShaderGL& shader, const char* file, int32 stage) {
    const qelStr defines = BuildDefines(stage, m_glslVersion, g_rhiContextGL);
    qelLexer* lexer = g_parser.Open(file, defines.c_str());
    if (!lexer) {
        g_pSystem->Warning("qelRHIShaderManagerGL::Compile: %s not found\n", file);
        return false;
    }
    qelShaderObj::Compile(shader, file, lexer, stage);
    return true;
}

void qelRHIShaderManagerGL::LoadDefaultShader() {
    if (m_pDefaultShader) {
        qelRHIShaderGL* old = m_pDefaultShader;
        m_pDefaultShader = nullptr;
        delete old;
    }
    m_pDefaultShader = new qelRHIShaderGL(m_table[Bucket(DEFAULT_SHADER_NAME)], DEFAULT_SHADER_NAME);
    CompileShader(DEFAULT_SHADER_FILE, *m_pDefaultShader);
    RepointSharingShaders();
}

// Shaders without a source of their own used the objects of the default
// shader just replaced, which are deleted now.
void qelRHIShaderManagerGL::RepointSharingShaders() {
    for (qelResourceNode& head : m_table) {
        for (qelResourceNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
            auto* shader = static_cast<qelRHIShaderGL*>(node->m_pOwner);
            if (!shader || !shader->SharesObjects()) continue;
            shader->ShareObjectsOf(*m_pDefaultShader);
            qelShaderObj::Link(*shader);
        }
    }
}

void qelRHIShaderManagerGL::ReloadShaders() {
    // A configuration file may ask for this before the interface is up.
    if (!GL_ShaderFunctionsLoaded() || m_glslVersion == 0) return;
    assert(m_pDefaultShader);
    if (!m_pDefaultShader) return;

    SetCurrent(nullptr, 0);
    g_rhiStateGL.DisableVertexAttribs();
    qelGLBlockCache::Clear();
    for (qelResourceNode& head : m_table) {
        qelResourceNode* node = head.m_pNext;
        while (node != &head) {
            // The default shader is replaced by a new one at the front of
            // this list, which this pass does not visit again.
            qelResourceNode* next = node->m_pNext;
            auto* shader = static_cast<qelRHIShaderGL*>(node->m_pOwner);
            shader->Delete();
            if (qelStr::Compare(shader->GetName(), DEFAULT_SHADER_NAME) == 0) {
                LoadDefaultShader();
            } else {
                shader->m_program = qglCreateProgram();
                CompileShader(shader->GetName(), *shader);
            }
            node = next;
        }
    }
    BindDefaultShader();
}

qelRHIShader* qelRHIShaderManagerGL::ActiveShader() const { return m_pCurrentShader; }
