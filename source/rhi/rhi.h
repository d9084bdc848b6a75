#pragma once
// The rendering interface as the rest of the engine reaches it: three global
// pointers, null until qelRHI::Init has brought the back end up.

#include "rhi/rhiContext.h"
#include "rhi/rhiEnums.h"
#include "rhi/rhiResources.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"

class qelCvar;

namespace qelRHI {

extern qelRHIState* cState;
extern qelRHIContext* cCtx;
extern qelRHIShaderManager* cShaderManager;

// Points the three pointers at the OpenGL objects and initialises the context,
// the state and the shader manager, in that order. Called once at start-up,
// after the window and its OpenGL context exist.
void Init();

}  // namespace qelRHI

// On the first run (no "qelengine.cfg" yet) executes the GPU-class
// configuration that suits the context's vendor.
void RHI_ChooseGPUConfig(qelRHIContext& context);

extern qelCvar r_gl_useUniformBuffers;
extern qelCvar r_gl_forcePipelineSync;
extern qelCvar r_rhirenderfamily;
extern qelCvar r_maxocclusionunit;
