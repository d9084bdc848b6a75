#pragma once
// Checks shared by the pass tests over the scene stand-in: that a pass's
// programs are built from the game's own sources and linked, and that
// repeated frames leave the render-target pools at their size.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "renderer/postprocess/postProcess.h"
#include "renderer/renderTargetCache.h"
#include "rhi/rhiResources.h"

namespace passcheck {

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

// Runs a hundred frames, each aged as the session ages them. A target
// released with its texture attached keeps that texture until its next
// frame, so the pools settle after two frames and must stay there.
inline void ExpectPoolsSteadyOverAHundredFrames(const std::function<void()>& frame) {
    uint64 targets = 0;
    uint64 textures = 0;
    for (int i = 0; i < 100; i++) {
        frame();
        qelRenderTargetCache::Purge();
        if (i == 1) {
            targets = qelRenderTargetCache::RenderTargets().Count();
            textures = qelRenderTargetCache::Textures().Count();
        }
    }
    EXPECT_GT(targets, 0u);
    EXPECT_EQ(qelRenderTargetCache::RenderTargets().Count(), targets);
    EXPECT_EQ(qelRenderTargetCache::Textures().Count(), textures);
}

}  // namespace passcheck
