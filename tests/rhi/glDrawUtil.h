#pragma once
// Helpers of the GL drawing tests: a fixture that can run in either uniform
// block mode, the default shader's view block, a white texture on unit 0,
// coloured quads in the batch vertex layout and pixel read-back.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "framework/refCount.h"
#include "framework/sharedPtr.h"
#include "renderer/render.h"
#include "renderer/uniformBlocks.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiContextGL.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/rhi.h"
#include "support/glContext.h"

namespace gltest {

constexpr int W = TestGLWindow::WIDTH;
constexpr int H = TestGLWindow::HEIGHT;

using Pixel = std::array<uint8, 4>;

// The batch vertex: position, texture coordinates, colour.
struct Vertex {
    float x, y, z;
    float s, t;
    uint8 r, g, b, a;
};
static_assert(sizeof(Vertex) == 24);

constexpr qelRHIVertexLayoutElement BATCH_LAYOUT[] = {{0, 3, 0}, {1, 2, 12}, {2, 6, 20}};

// A quad over [x0, x1] x [y0, y1] in clip space in one colour.
inline std::array<Vertex, 4> Quad(float x0, float y0, float x1, float y1, Pixel c) {
    return {{{x0, y0, 0, 0, 0, c[0], c[1], c[2], c[3]},
             {x1, y0, 0, 1, 0, c[0], c[1], c[2], c[3]},
             {x0, y1, 0, 0, 1, c[0], c[1], c[2], c[3]},
             {x1, y1, 0, 1, 1, c[0], c[1], c[2], c[3]}}};
}

constexpr uint16 QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};

inline std::array<float, 32> IdentityMatrices() {
    std::array<float, 32> m{};
    for (int i = 0; i < 4; i++) {
        m[i * 5] = 1.0f;
        m[16 + i * 5] = 1.0f;
    }
    return m;
}

// The RGBA pixel (x, y) of rows width pixels wide, bottom row first.
inline Pixel At(const std::vector<uint8>& pixels, int width, int x, int y) {
    const size_t at = static_cast<size_t>((y * width + x) * 4);
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

inline GLint Integer(GLenum name) {
    GLint value = 0;
    qglGetIntegerv(name, &value);
    return value;
}

// GLContextTest in the mode the test parameter names (true: real uniform buffers).
class DrawGLTest : public GLContextTest, public testing::WithParamInterface<bool> {
protected:
    DrawGLTest() : GLContextTest(GetParam() ? UNIFORM_BUFFERS : EMULATED_UNIFORM_BLOCKS) {}

    void SetUp() override {
        GLContextTest::SetUp();
        ASSERT_EQ(g_rhiContextGL.SupportsUniformBuffers(), GetParam());
        State().SetCull(false);
        // The renderer's blocks; the default shader becomes current and gives
        // the view block its binding point.
        qelRender::InitUniformBlocks();
        m_view = g_renderViewBlock;
        const std::array<float, 32> identity = IdentityMatrices();
        m_view->Update(identity.data(), 0, sizeof(identity));
        const uint8 white[4] = {255, 255, 255, 255};
        m_white = State().Create2DTexture(white, RTW_REPEAT, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, 0, 1, 1, 1);
        State().SetActiveTextureUnit(0);
        State().BindTexture(m_white.Get());
        Clear(0, 0, 0);
    }

    static qelRHIStateGL& State() { return g_rhiStateGL; }

    void Clear(float r, float g, float b) {
        State().SetClearColor(r, g, b, 1.0f);
        State().Clear(RBB_COLOR | RBB_DEPTH | RBB_STENCIL);
    }

    void DrawClientQuad(const std::array<Vertex, 4>& quad) {
        State().DrawElements(RPT_TRIANGLES, quad.data(), QUAD_INDICES, 4, 6, BATCH_LAYOUT, 3, sizeof(Vertex), 2);
    }

    // The current viewport as RGBA rows, bottom row first.
    static std::vector<uint8> ReadViewport() {
        const qelRHIViewport* viewport = State().GetViewport();
        std::vector<uint8> pixels(static_cast<size_t>(viewport->width * viewport->height * 4));
        void* data = pixels.data();
        State().ReadPixels(&data, true);
        return pixels;
    }

    qelSharedPtr<qelRHIUniformBuffer> m_view;
    qelRefCountPtr<qelRHITexture> m_white;
};

inline const char* ModeName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "UniformBuffers" : "EmulatedBlocks";
}

// Deletes every shader registered under a name that begins with the prefix.
// A case's shaders go with its folder: a later start-up in the other
// uniform block mode builds every shader still registered again, and would
// warn that their files are missing.
inline void ForgetShaders(const std::string& prefix) {
    std::vector<qelRHIShaderGL*> ours;
    for (uint32 bucket = 0; bucket < qelRHIShaderManagerGL::BUCKETS; bucket++) {
        const qelResourceNode& head = g_rhiShaderManagerGL.BucketHead(bucket);
        for (const qelResourceNode* node = head.m_pNext; node != &head; node = node->m_pNext) {
            if (std::string(node->m_pOwner->GetName()).rfind(prefix, 0) == 0) {
                ours.push_back(static_cast<qelRHIShaderGL*>(node->m_pOwner));
            }
        }
    }
    for (qelRHIShaderGL* shader : ours) delete shader;
}

constexpr Pixel BLACK = {0, 0, 0, 255};
constexpr Pixel RED = {255, 0, 0, 255};
constexpr Pixel GREEN = {0, 255, 0, 255};
constexpr Pixel BLUE = {0, 0, 255, 255};

}  // namespace gltest
