#pragma once
// Helpers of the pass tests over the scene stand-in: reading a program's uniforms back from GL, a frame time for the
// scope, a pooled target of our own with a picture in it, and the pool sizes.

#include <cmath>
#include <vector>

#include "core/session.h"
#include "renderer/sceneStandIn.h"
#include "rhi/opengl/rhiShadersGL.h"

namespace passtest {

using namespace scenetest;

class PassSceneTest : public SceneStandInTest {
protected:
    // The program was built from its own source and linked.
    static void ExpectOwnProgram(const qelRHIShader* program) {
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->m_bLinkFailed, 0) << program->GetName();
        EXPECT_FALSE(static_cast<const qelRHIShaderGL*>(program)->SharesObjects()) << program->GetName();
    }

    static GLint Location(const qelRHIShader* program, const char* name) {
        return qglGetUniformLocation(static_cast<const qelRHIShaderGL*>(program)->m_program, name);
    }
    static std::vector<float> UniformFloats(const qelRHIShader* program, const char* name, int count = 1) {
        std::vector<float> values(16, NAN);
        const GLint location = Location(program, name);
        EXPECT_NE(location, -1) << name;
        if (location != -1) qglGetUniformfv(static_cast<const qelRHIShaderGL*>(program)->m_program, location, values.data());
        values.resize(static_cast<size_t>(count));
        return values;
    }
    static float UniformFloat(const qelRHIShader* program, const char* name) {
        return UniformFloats(program, name)[0];
    }
    static int UniformInt(const qelRHIShader* program, const char* name) {
        GLint value = -12345;
        const GLint location = Location(program, name);
        EXPECT_NE(location, -1) << name;
        if (location != -1) qglGetUniformiv(static_cast<const qelRHIShaderGL*>(program)->m_program, location, &value);
        return value;
    }

    // A half-size (or any size) pooled RGBA8 target holding the given rows.
    static qelRHIRenderTarget* PooledPicture(int width, int height, const std::vector<uint8>& rows) {
        qelRHIRenderTarget* target = qelRenderTargetCache::GetRenderTarget(width, height, RBB_COLOR);
        target->AttachColor(0, qelRenderTargetCache::GetTexture(target, RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR),
                            RTPF_RGBA8, 0);
        target->m_colorTextures[0]->Get2DTexture()->Upload(rows.data(), 0, 0, width, height);
        return target;
    }

    // Every object the cache holds, in use or free.
    static uint64 PooledObjects() {
        return qelRenderTargetCache::RenderTargets().Count() + qelRenderTargetCache::Textures().Count();
    }

    // The session's draw step ages both pools once per frame.
    static void EndFrame() {
        qelRenderTargetCache::PurgeTextures();
        qelRenderTargetCache::PurgeRenderTargets();
    }
};

class ScopedFrameTime {
public:
    explicit ScopedFrameTime(double seconds) : m_saved(g_pSession->m_frameTime) { g_pSession->m_frameTime = seconds; }
    ~ScopedFrameTime() { g_pSession->m_frameTime = m_saved; }
    ScopedFrameTime(const ScopedFrameTime&) = delete;
    ScopedFrameTime& operator=(const ScopedFrameTime&) = delete;

private:
    double m_saved;
};

}  // namespace passtest
