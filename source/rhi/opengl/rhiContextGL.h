#pragma once
// The OpenGL context of the rendering interface: loads the entry points,
// refuses drivers that lack the few it cannot do without, reads the driver's
// identity and limits and decides which optional features the back end uses.

#include "core/types.h"
#include "rhi/rhiContext.h"

class qelStr;
template <typename T>
class qelArray;

class qelRHIContextGL final : public qelRHIContext {
public:
    static constexpr const char* LIBRARY_NAME = "libGL.so.1";

    constexpr qelRHIContextGL() = default;

    void Init() override;
    void NoOp() override {}
    bool HasCapability() override { return m_bOcclusionQueries; }
    bool SupportsFramebufferBlit() override { return m_bFramebufferBlit; }
    bool SupportsAnisotropy() override { return m_bAnisotropy; }
    bool SupportsUniformBuffers() override { return m_bUniformBuffers; }
    bool IsATI() override;
    bool IsNVIDIA() override;
    bool IsIntel() override;
    bool IsMesa() override;
    bool IsOtherDriver() override;
    void GetFreeVideoMemory(qelRHIVideoMemory& memory) override;
    const char* GetRendererName() override { return m_pRenderer; }

    bool SupportsTimerQueries() const { return m_bTimerQueries; }
    float MaxAnisotropy() const { return m_fMaxAnisotropy; }
    const char* Vendor() const { return m_pVendor; }
    const char* Renderer() const { return m_pRenderer; }
    const char* Version() const { return m_pVersion; }
    int32 MaxTextureSize() const { return m_maxTextureSize; }
    int32 TextureUnits() const { return m_textureUnits; }
    int32 ColorAttachments() const { return m_colorAttachments; }

private:
    void LoadOpenGL11();
    void LoadDriverFunctions();
    void CheckRequiredFunctions();
    void ReadIdentity();
    void ReadLimits();
    void PrintLimits();
    void ReadFeatures(const qelArray<qelStr>& extensions);
    bool ChooseUniformBuffers(const qelArray<qelStr>& extensions);
    void PrintFeatures();

    int32 m_textureUnits = 0;
    int32 m_maxTextureSize = 0;
    int32 m_colorAttachments = 0;
    float m_fMaxAnisotropy = 0.0f;
    const char* m_pVendor = nullptr;
    const char* m_pRenderer = nullptr;
    const char* m_pVersion = nullptr;
    bool m_bOcclusionQueries = false;
    bool m_bFramebufferBlit = false;
    bool m_bAnisotropy = false;
    bool m_bUniformBuffers = false;
    bool m_bTimerQueries = false;
    bool m_bNVXMemoryInfo = false;
    bool m_bATIMemInfo = false;
};

// The context the interface runs on.
extern qelRHIContextGL g_rhiContextGL;

// The driver's extension list split at blanks (empty without a GL context).
void GL_GetExtensionList(qelArray<qelStr>& extensions);
// True when an entry equals the name exactly.
bool GL_HasExtension(const qelArray<qelStr>& extensions, const char* name);

// The AMD GPU-association extension exists only on Windows drivers: here it
// always reports not available and no memory.
bool GL_AMD_GpuAssociation_Init(const qelArray<qelStr>& extensions);
uint32 GL_AMD_GetGPUMemory();

// Console command listopenglextensions.
void GL_ListExtensions_f();
