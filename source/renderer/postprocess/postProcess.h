#pragma once
// Post-processing: each effect is a pass object that registers itself, at
// static construction, at the tail of one list. The service only initialises,
// reloads and shuts down the passes of that list; the scene renderer applies
// them in its own fixed order.

#include "core/types.h"
#include "rhi/rhiEnums.h"

class qelRHIRenderTarget;
class qelRHIShader;
class qelRHITexture;
class qelRenderView;

class qelPostProcessPass {
public:
    qelPostProcessPass();
    virtual ~qelPostProcessPass() = default;
    qelPostProcessPass(const qelPostProcessPass&) = delete;
    qelPostProcessPass& operator=(const qelPostProcessPass&) = delete;

    // Finds or builds the pass's programs through the shader manager.
    virtual void Init() {}
    virtual void Apply(qelRenderView& view) {}
    // Destroys the pass's programs; the base destroys the main one only.
    virtual void Shutdown();

    qelRHIShader* Program() const { return m_pProgram; }
    qelPostProcessPass* Next() const { return m_pNext; }

protected:
    // Destroys the program and clears the pointer.
    static void DestroyProgram(qelRHIShader*& program);

    qelRHIShader* m_pProgram = nullptr;

private:
    friend class qelRenderPostProcessLocal;
    qelPostProcessPass* m_pNext = nullptr;
};

class qelRenderPostProcess {
public:
    virtual ~qelRenderPostProcess() = default;
    virtual void Init() {}
    virtual void Shutdown() {}
    virtual void Reload() {}
};

class qelRenderPostProcessLocal : public qelRenderPostProcess {
public:
    void Init() override;
    void Shutdown() override;
    void Reload() override;

    void Register(qelPostProcessPass* pass);
    qelPostProcessPass* Head() const { return m_pHead; }
    qelPostProcessPass* Tail() const { return m_pTail; }

private:
    qelPostProcessPass* m_pHead = nullptr;
    qelPostProcessPass* m_pTail = nullptr;
};

extern qelRenderPostProcess* g_pRenderPostProcess;

// A pass draws only with programs that exist and linked.
bool PostProcess_ProgramUsable(const qelRHIShader* program);
// More than one local player view is on the screen: the passes that cost
// the most per view stand down.
bool PostProcess_SplitScreen();
// A pooled colour target of the size with a pooled texture of the format
// attached as colour 0 (the attachment holds the texture's reference).
qelRHIRenderTarget* PostProcess_PooledTarget(int32 width, int32 height, rhiTextureFilter_t filter = RTF_LINEAR,
                                             rhiPixelFormat_t pixelFormat = RTPF_RGBA8,
                                             rhiDataFormat_t dataFormat = RTDF_RGBA);
// Draws the scene colour through the bound program into a temporary
// scene-size target, then copies that back over the scene colour without
// blending.
void PostProcess_ApplyToSceneColor();
// Makes the unit active and binds the texture to it; a missing texture (a
// lookup image that failed to load) leaves the unit as it was.
void PostProcess_BindUnit(int32 unit, qelRHITexture* texture);
qelRenderPostProcessLocal& RenderPostProcessLocal();
