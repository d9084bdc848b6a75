// Start-up of the rendering interface: the three interface pointers, the
// interface's cvars and commands, and the GPU-class configuration of the
// first run.

#include "rhi/rhi.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "system/system.h"

qelCvar r_gl_useUniformBuffers("r_gl_useUniformBuffers", "1", "Enables OpenGL uniform buffers (requires restart)",
                               CVF_BOOL | CVF_SAVED, 0, 1);
qelCvar r_gl_forcePipelineSync("r_gl_forcePipelineSync", "0",
                               "Syncs CPU by stalling until GPU has finished executing commands. Disable to improve "
                               "GPU performance, but may result in input lag.",
                               CVF_BOOL | CVF_SAVED, 0, 1);
qelCvar r_maxocclusionunit("r_maxocclusionunit", "0.01", "Determines the threshold to re-issue an occlusion query",
                           CVF_FLOAT | CVF_SAVED, 0, 1);
qelCvar r_rhirenderfamily("r_rhirenderfamily", "opengl", "Set which graphics API to use", CVF_STRING | CVF_SAVED, 0,
                          1);

qelRHIState* qelRHI::cState = nullptr;
qelRHIContext* qelRHI::cCtx = nullptr;
qelRHIShaderManager* qelRHI::cShaderManager = nullptr;

namespace {

// A configuration file may run this before the interface is up: there is
// nothing to reload then.
void RHI_ReloadShaders_f() {
    if (qelRHI::cShaderManager) qelRHI::cShaderManager->ReloadShaders();
}

qelCommand s_listExtensionsCommand("listopenglextensions", GL_ListExtensions_f);
qelCommand s_reloadShadersCommand("reloadshaders", RHI_ReloadShaders_f);

const char* GPUConfigFor(qelRHIContext& context) {
    if (context.IsNVIDIA() || context.IsATI()) return "gpu_high.cfg";
    if (context.IsIntel()) return "gpu_low.cfg";
    return "gpu_safemode.cfg";
}

}  // namespace

void qelRHI::Init() {
    g_pSystem->Printf("Initializing Rendering Hardware Interface\n");
    // Always OpenGL: r_rhirenderfamily only decides whether the window gets an
    // OpenGL context.
    cState = &g_rhiStateGL;
    cCtx = &g_rhiContextGL;
    cShaderManager = &g_rhiShaderManagerGL;
    cCtx->Init();
    cState->Init();
    cShaderManager->Init();
}

void RHI_ChooseGPUConfig(qelRHIContext& context) {
    // The user's own configuration already exists.
    if (g_pSystem->FileExists("qelengine.cfg")) return;

    const char* name = GPUConfigFor(context);
    void* text = nullptr;
    int32 size = g_pPakFile->OpenFileFromDisk(name, &text);
    bool found = size != -1;
    if (!found) {
        // From the packages an empty file counts as missing.
        size = g_pPakFile->OpenFile(name, &text, g_tagFile);
        found = size != -1 && size != 0;
    }
    if (!found || !text) {
        if (text) QEL_FREE(text);
        g_pSystem->Warning("Warning: %s not found\n", name);
        return;
    }
    Cmd_ExecuteString(static_cast<const char*>(text), 0);
    QEL_FREE(text);
    // The command line wins over this file as over the others.
    Cvar_ApplyCommandLine(false);
}
