// The GUI utilities: the menu font from the package, window placement
// against the screen, style sheets that only warn when they fail, and the
// driver's picture of a toolkit window written for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "renderer/batchedVertices.h"
#include "renderer/image.h"
#include "renderer/renderResources.h"
#include "rhi/glDrawUtil.h"
#include "renderer/rendererGL.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"
#include "ui/uiUtils.h"

using namespace gltest;

namespace uiUtilsTest {

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class UIUtils : public DrawGLTest {
protected:
    void SetUp() override {
        DrawGLTest::SetUp();
        g_pRenderResources->Init();
        for (const char* name : {"ui/zerothre.ttf", "fonts/Vera.ttf"}) {
            std::filesystem::create_directories(m_baseDir.Path() / std::filesystem::path(name).parent_path());
            std::filesystem::copy_file(DEJAVU, m_baseDir.Path() / name);
        }
        ASSERT_TRUE(UI_Init());
    }
    void TearDown() override {
        UI_Shutdown();
        m_system.windowWidth = m_system.windowHeight = -1;
        g_batchedVertices.Reset();
        g_pRenderResources->Shutdown();
    }
    void Screen(int32 w, int32 h) {
        m_system.windowWidth = w;
        m_system.windowHeight = h;
        UI_GetDriver()->SetDisplaySize(w, h);
    }
    static qelTkRect Placed(qelTkWindow* window) { return window->DisplayRect(); }
};
INSTANTIATE_TEST_SUITE_P(Emulated, UIUtils, testing::Values(false), ModeName);

TEST_P(UIUtils, TheMenuFontIsOneFontCountedPerFetchAndNullWithoutItsFile) {
    qelTkFont* first = UI_LoadMenuFont(24);
    ASSERT_NE(first, nullptr);
    qelTkFont* second = UI_LoadMenuFont(24);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_STREQ(first->GetName(), "ZeroThrees");
    EXPECT_EQ(first->Points(), 24);
    second->Release();
    first->Release();
    std::filesystem::remove(m_baseDir.Path() / "ui/zerothre.ttf");
    EXPECT_EQ(UI_LoadMenuFont(30), nullptr);
    EXPECT_NE(qelTkDefaultFont(), nullptr) << "the toolkit's default font came from fonts/Vera.ttf";
}

TEST_P(UIUtils, WindowsAreFittedAndCentredOnTheScreen) {
    Screen(1920, 1080);
    qelTkWindow* window = qelTkWindow::New(UI_GetDriver(), 0);
    UI_FitMenuWindow(window, 0.5f, 0);
    EXPECT_EQ(Placed(window).w, 960);
    EXPECT_EQ(Placed(window).x, 480);
    UI_FitMenuWindow(window, 0.5f, 1200);
    EXPECT_EQ(Placed(window).w, 1200);
    EXPECT_EQ(Placed(window).x, 360);

    Screen(1600, 900);
    UI_CenterWindow(window, 0.5f, nullptr);
    EXPECT_EQ(Placed(window).x, 320);
    EXPECT_EQ(Placed(window).y, (900 - 480) / 2);
    EXPECT_EQ(Placed(window).w, 960);
    EXPECT_EQ(Placed(window).h, 480);

    const qelUIRect scaled = UI_CenteredRectScaled(0.25f, 0.5f);
    EXPECT_EQ(scaled.x, 600);
    EXPECT_EQ(scaled.y, 225);
    EXPECT_EQ(scaled.w, 400);
    EXPECT_EQ(scaled.h, 450);
    window->Destroy();
}

TEST_P(UIUtils, AWindowIsKeptWithinTheDisplay) {
    Screen(800, 600);
    qelTkWindow* window = qelTkWindow::New(UI_GetDriver(), 0);
    struct Case {
        int32 x, y, expectedX, expectedY;
    } cases[] = {{700, 550, 600, 500}, {-30, -5, 0, 0}, {100, 50, 100, 50}};
    for (const Case& c : cases) {
        window->SetGeometry(c.x, c.y, 200, 100);
        UI_ClampWindowPosition(window);
        EXPECT_EQ(Placed(window).x, c.expectedX) << c.x;
        EXPECT_EQ(Placed(window).y, c.expectedY) << c.y;
    }
    window->Destroy();
}

TEST_P(UIUtils, ScaledFontSizesFollowTheScreen) {
    struct Case {
        int32 w, h;
        float x;
    } cases[] = {{1280, 720, 0.34133f}, {1920, 1080, 0.2f}, {1024, 768, 0.5f}, {800, 600, 0.0f}};
    for (const Case& c : cases) {
        Screen(c.w, c.h);
        // 0.34133 on 1280 x 720 is 15.9998: the whole part is 15.
        const double aspect = static_cast<double>(c.w) / c.h;
        const double expected = c.w / 2048.0 * (static_cast<double>(c.x) * 100.0) / aspect * (4.0 / 3.0);
        EXPECT_EQ(UI_ScaledFontSize(c.x), static_cast<int32>(expected)) << c.w << "x" << c.h;
    }
}

TEST_P(UIUtils, StyleSheetsThatFailOnlyWarn) {
    qelTkStyleSheet& sheet = qelTkDefaultStyleSheet();
    const int32 rules = sheet.RuleCount();
    UI_LoadStyleSheet(nullptr, "ui/missing.css");
    const std::vector<std::string> warnings = m_system.Warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), "Could not open stylesheet 'ui/missing.css'\n");
    EXPECT_EQ(sheet.RuleCount(), rules) << "the style stays";

    std::ofstream(m_baseDir.Path() / "ui/bad.css") << "AG_Window { color: ";
    UI_LoadStyleSheet(nullptr, "ui/bad.css");
    EXPECT_EQ(m_system.Warnings().back(), "Failed to parse stylesheet 'ui/bad.css'\n");
    EXPECT_EQ(sheet.RuleCount(), rules);
    EXPECT_EQ(UI_LoadSurfaceBMP("ui/missing.bmp"), nullptr);
}

TEST_P(UIUtils, AWindowWithACaptionBoxesAndAShadedLabelIsDrawnByTheDriver) {
    qelUIDriverRHI* driver = UI_GetDriver();
    driver->SetDisplaySize(W, H);
    qelTkWindow* window = qelTkWindow::New(driver, 0);
    window->SetCaption("Driver picture");
    window->SetGeometry(20, 20, 280, 200);
    qelTkBox* top = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    qelTkBox* bottom = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    qelTkLabel* label = UI_NewShadedLabel("Shaded label", top, UI_LoadMenuFont(20), 0xFF40C0FFu, 0);
    ASSERT_NE(label, nullptr);
    for (qelTkWidgetState state : {qelTkWidgetState::NORMAL, qelTkWidgetState::FOCUSED}) {
        bottom->SetColor(state, qelTkStyleColor::BACKGROUND, {40, 90, 160, 255});
    }
    window->ShowWindow();
    Clear(0, 0, 0);
    UI_Draw();
    const std::vector<uint8> pixels = ReadViewport();
    rendertest::SaveReadback(pixels, W, H, "gui_driver");
    // The label's tint (red in the low byte: 0xFF, 0xC0, 0x40) shows
    // somewhere in its rectangle, and its black shadow too.
    const qelTkRect r = label->DisplayRect();
    bool tinted = false;
    for (int32 y = r.y; y < r.y + r.h; y++) {
        for (int32 x = r.x; x < r.x + r.w; x++) {
            const uint8* p = &pixels[static_cast<size_t>(((H - 1 - y) * W + x) * 4)];
            tinted |= p[0] > 200 && p[1] > 150 && p[2] < 100;
        }
    }
    EXPECT_TRUE(tinted) << "label at " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    qelTkFont* font = const_cast<qelTkFont*>(label->GetFont());
    window->Destroy();
    if (font) font->Release();
}

}  // namespace uiUtilsTest
