#pragma once
// The engine's widgets on the real GUI driver in the test window: the label
// font and the check mark in the base folder, one shown window filling the
// viewport, events posted straight to a widget the way the window delivers
// them, and frames drawn through the frame service and read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/actions.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "rhi/glDrawUtil.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetLabel.h"
#include "ui/uiWidgetScrollBox.h"

class WidgetGLTest : public gltest::DrawGLTest {
protected:
    static constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // A key with a printable code: its toolkit symbol is the code itself.
    static constexpr int32 SELECT_KEY = 'x';
    static constexpr int32 OTHER_KEY = 'y';

    void SetUp() override {
        gltest::DrawGLTest::SetUp();
        g_pRenderResources->Init();
        Place(DEJAVU, "fonts/Vera.ttf");
        Place(std::string(QEL_MADE_DATA_DIR) + "/gfx/red_check.png", "gfx/red_check.png");
        ASSERT_TRUE(UI_Init());
        driver = UI_GetDriver();
        driver->SetDisplaySize(gltest::W, gltest::H);
        State().SetViewport(0, 0, gltest::W, gltest::H);
        qelActions::Bind(SELECT_KEY, QEL_MENU_SELECT);
    }
    void TearDown() override {
        qelActions::UnbindAll();
        UI_Shutdown();
        qelFont::Clear();
        m_system.windowWidth = m_system.windowHeight = -1;
        g_batchedVertices.Reset();
        g_pRenderResources->Shutdown();
    }

    void Place(const std::string& from, const char* name) {
        std::filesystem::create_directories(m_baseDir.Path() / std::filesystem::path(name).parent_path());
        std::filesystem::copy_file(from, m_baseDir.Path() / name);
    }

    // A shown window over the whole viewport, without title or border.
    qelTkWindow* OpenWindow() {
        qelTkWindow* window = qelTkWindow::New(driver, QEL_TK_WINDOW_NO_TITLE | QEL_TK_WINDOW_NO_BORDERS);
        window->SetGeometry(0, 0, gltest::W, gltest::H);
        for (qelTkWidgetState state : {qelTkWidgetState::NORMAL, qelTkWidgetState::FOCUSED}) {
            window->SetColor(state, qelTkStyleColor::BACKGROUND, {0, 0, 0, 255});
        }
        window->ShowWindow();
        return window;
    }

    static void Key(qelTkWidget* widget, bool down, int32 symbol) {
        widget->Events().Post(nullptr, down ? "key-down" : "key-up", "%i %i %i", symbol, 0, symbol);
    }
    static void Click(qelTkWidget* widget, const char* name, int32 button, int32 x, int32 y) {
        widget->Events().Post(nullptr, name, "%i %i %i", button, x, y);
    }
    static void Motion(qelTkWidget* widget, int32 x, int32 y) {
        widget->Events().Post(nullptr, "mouse-motion", "%i %i %i %i %i", x, y, 0, 0, 0);
    }

    // One frame of every window over the clear colour, read back.
    std::vector<uint8> Frame(float r = 0.0f, float g = 0.0f, float b = 0.0f) {
        Clear(r, g, b);
        UI_Draw();
        return ReadViewport();
    }
    // Every window drawn over the clear colour into a render target of w x h
    // (larger than the test's own window, which the driver's display must
    // already match) and read back, rows bottom first.
    std::vector<uint8> FrameInto(int32 w, int32 h, float r, float g, float b) {
        qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(w, h, RBB_COLOR | RBB_DEPTH, 1);
        qelRefCountPtr<qelRHITexture> texture =
            State().Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA, RTPF_RGBA8, RTA_RENDERTARGET, w, h, 1);
        target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
        EXPECT_TRUE(target->m_bComplete);
        State().BindRenderTarget(target.Get());
        State().SetViewport(0, 0, w, h);
        Clear(r, g, b);
        UI_Draw();
        std::vector<uint8> pixels(static_cast<size_t>(w * h * 4));
        void* data = pixels.data();
        target->ReadPixels(0, &data);
        State().UnbindRenderTarget();
        State().SetViewport(0, 0, gltest::W, gltest::H);
        return pixels;
    }
    // (x, y) in the toolkit's rows, top first.
    static const uint8* At(const std::vector<uint8>& pixels, int32 x, int32 y) {
        return &pixels[static_cast<size_t>(((gltest::H - 1 - y) * gltest::W + x) * 4)];
    }
    static int32 Brightness(const std::vector<uint8>& pixels, const qelTkRect& r) {
        int64 sum = 0;
        for (int32 y = r.y; y < r.y + r.h; y++) {
            for (int32 x = r.x; x < r.x + r.w; x++) sum += At(pixels, x, y)[0] + At(pixels, x, y)[1] + At(pixels, x, y)[2];
        }
        return static_cast<int32>(sum / (static_cast<int64>(r.w) * r.h));
    }

    qelUIDriverRHI* driver = nullptr;
};
