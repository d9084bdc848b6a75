#pragma once
// Helpers of the pass tests over the scene stand-in: that a pass's programs
// are its own files and linked, a frame time for the scope, a pooled target
// of our own with a picture in it, and that repeated frames leave the
// render-target pools at their size.

#include <functional>
#include <string>
#include <vector>

#include "core/session.h"
#include "renderer/renderTargetCache.h"
#include "renderer/sceneStandIn.h"
#include "rhi/opengl/rhiShadersGL.h"

namespace passtest {

using namespace scenetest;

// Each program linked from its own file (files[i] for programs[i]), and no
// warning names any of the files or a failed link.
inline void ExpectOwnProgramsLinked(const std::vector<const qelRHIShader*>& programs,
                                    const std::vector<const char*>& files,
                                    const std::vector<std::string>& warnings) {
    for (size_t i = 0; i < programs.size(); i++) {
        ASSERT_NE(programs[i], nullptr) << files[i];
        EXPECT_TRUE(PostProcess_ProgramUsable(programs[i])) << files[i];
        EXPECT_EQ(std::string(programs[i]->m_pixelSource.c_str()), files[i]);
    }
    for (const std::string& warning : warnings) {
        EXPECT_EQ(warning.find("qelShaderObj::Link"), std::string::npos) << warning;
        for (const char* file : files) EXPECT_EQ(warning.find(file), std::string::npos) << warning;
    }
}

struct PoolSizes {
    uint64 targets = 0;
    uint64 textures = 0;
};

// Runs a hundred frames, each aged as the session ages them, and expects the
// pools to keep the size they had after frame settledAfter (counted from
// 0). A target released with its texture attached keeps that texture until
// its next attachment, so the pools settle only after the first frames.
inline PoolSizes ExpectPoolsSteadyOverAHundredFrames(const std::function<void()>& frame, int settledAfter = 1) {
    PoolSizes settled;
    for (int i = 0; i < 100; i++) {
        frame();
        qelRenderTargetCache::Purge();
        const PoolSizes now = {qelRenderTargetCache::RenderTargets().Count(), qelRenderTargetCache::Textures().Count()};
        if (i == settledAfter) settled = now;
        if (i <= settledAfter) continue;
        EXPECT_EQ(now.targets, settled.targets) << "frame " << i;
        EXPECT_EQ(now.textures, settled.textures) << "frame " << i;
        if (now.targets != settled.targets || now.textures != settled.textures) break;
    }
    EXPECT_GT(settled.targets, 0u);
    return settled;
}

class PassSceneTest : public SceneStandInTest {
protected:
    // The program was built from its own source and linked.
    static void ExpectOwnProgram(const qelRHIShader* program) {
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->m_bLinkFailed, 0) << program->GetName();
        EXPECT_FALSE(static_cast<const qelRHIShaderGL*>(program)->SharesObjects()) << program->GetName();
    }

    // A half-size (or any size) pooled RGBA8 target holding the given rows.
    static qelRHIRenderTarget* PooledPicture(int width, int height, const std::vector<uint8>& rows) {
        qelRHIRenderTarget* target = qelRenderTargetCache::GetRenderTarget(width, height, RBB_COLOR);
        target->AttachColor(0, qelRenderTargetCache::GetTexture(target, RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR),
                            RTPF_RGBA8, 0);
        target->m_colorTextures[0]->Get2DTexture()->Upload(rows.data(), 0, 0, width, height);
        return target;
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
