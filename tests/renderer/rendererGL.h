#pragma once
// The renderer's GL tests: the rendering interface in either uniform-block
// mode with the renderer's blocks and a fresh matrix stack, and reading a
// block's bytes back from wherever the mode keeps them.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "renderer/image.h"
#include "renderer/matrixStackLocal.h"
#include "renderer/uniformBlocks.h"
#include "rhi/glDrawUtil.h"
#include "rhi/opengl/rhiOpenGLBuffers.h"
#include "support/recordingSystem.h"

namespace rendertest {

class RendererGLTest : public gltest::DrawGLTest {
protected:
    void SetUp() override {
        gltest::DrawGLTest::SetUp();
        g_pMatrixStack->Init();
    }

    // The block's current bytes: its CPU copy when emulated, else its buffer.
    static std::vector<uint8> BlockBytes(const qelSharedPtr<qelRHIUniformBuffer>& block) {
        std::vector<uint8> bytes(block->m_dwSize);
        const auto* gl = static_cast<const qelRHIUniformBufferGL*>(block.Get());
        if (gl->EmulatedData()) {
            std::memcpy(bytes.data(), gl->EmulatedData(), bytes.size());
            return bytes;
        }
        qglBindBuffer(GL_COPY_READ_BUFFER, block->m_pBuffer->m_handle);
        qglGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
        qglBindBuffer(GL_COPY_READ_BUFFER, 0);
        return bytes;
    }

    static qelMatrix MatrixAt(const std::vector<uint8>& bytes, uint32 offset) {
        qelMatrix m;
        std::memcpy(m.m, bytes.data() + offset, sizeof(m.m));
        return m;
    }
};

// A uniform's current value read back from the program in GL; the name must
// be an active uniform.
inline GLint UniformLocation(const qelRHIShader* shader, const char* name) {
    const GLint location =
        qglGetUniformLocation(static_cast<const qelRHIShaderGL*>(shader)->m_program, name);
    EXPECT_NE(location, -1) << name;
    return location;
}
inline std::vector<float> UniformFloats(const qelRHIShader* shader, const char* name, int count) {
    std::vector<float> values(16, NAN);
    const GLint location = UniformLocation(shader, name);
    if (location != -1) qglGetUniformfv(static_cast<const qelRHIShaderGL*>(shader)->m_program, location, values.data());
    values.resize(static_cast<size_t>(count));
    return values;
}
inline float UniformFloat(const qelRHIShader* shader, const char* name) { return UniformFloats(shader, name, 1)[0]; }
inline int UniformInt(const qelRHIShader* shader, const char* name) {
    GLint value = -12345;
    const GLint location = UniformLocation(shader, name);
    if (location != -1) qglGetUniformiv(static_cast<const qelRHIShaderGL*>(shader)->m_program, location, &value);
    return value;
}

// Records the developer prints the game would show (developer mode only).
class DeveloperPrints : public RecordingSystem {
public:
    void DPrintf(const char* format, ...) override {
        if (!developer.GetBool()) return;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        prints.push_back(text);
    }
    std::vector<std::string> prints;
};

// Answers every failed check with "Continue" and keeps its message.
class AssertionRecorder : public GLTestSystem {
public:
    int32 ShowMessageBox(const qelMessageBoxDesc& desc) override {
        boxes.push_back(desc.message);
        return 1;
    }
    std::vector<std::string> boxes;
};

// Writes RGBA rows (bottom row first) as "test-output/<name>.png" below the
// working folder, for a person to look at.
inline void SaveReadback(const std::vector<uint8>& pixels, int width, int height, const std::string& name) {
    std::filesystem::create_directories("test-output");
    std::vector<uint8> copy = pixels;
    qelImage image;  // wraps the rows at their exact size
    image.m_pData = copy.data();
    image.m_width = image.m_pictureWidth = width;
    image.m_height = image.m_pictureHeight = height;
    EXPECT_TRUE(image.WritePNGFile(("test-output/" + name + ".png").c_str()));
}

}  // namespace rendertest
