// The end credits of the game's package drawn into a real window of the
// credits' own canvas size (320 x 240) as the text scrolls through: every
// line starts at x 28 and ends inside the canvas, none cut at its right edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "game/extras/creditsObject.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"

#ifdef QEL_GAME_PACKAGE

namespace creditsDrawTest {

constexpr int RIGHT_MARGIN = 8;

bool TextLike(const gltest::Pixel& p) { return p[0] > 160 && p[1] > 160 && p[2] > 160; }

class CreditsDrawGL : public rendertest::RendererGLTest {
protected:
    void TearDown() override {
        qelFont::Clear();
        g_pRenderResources->Shutdown();
        g_pPakFile->Shutdown();
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, CreditsDrawGL, testing::Values(false), gltest::ModeName);

TEST_P(CreditsDrawGL, EveryLineFitsTheCanvasAsItScrollsBy) {
    // A font another test asked for without a package stays registered unloaded.
    qelFont::Clear();
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    auto* credits = qelObject::ConstructObject<qelCreditsObject>();
    credits->Spawn();
    ASSERT_GT(credits->m_lines.Length(), 10u);
    ASSERT_TRUE(credits->m_pFont && credits->m_pFont->m_bLoaded) << "the credits font";
    const float end = qelCreditsObject::CANVAS_HEIGHT + qelCreditsObject::LINE_HEIGHT * credits->m_lines.Length();
    int frames = 0;
    for (float scroll = 120.0f; scroll < end; scroll += 120.0f, frames++) {
        credits->m_scroll = scroll;
        Clear(0.0f, 0.0f, 0.0f);
        credits->Draw(nullptr);
        const std::vector<uint8> pixels = ReadViewport();
        rendertest::SaveReadback(pixels, gltest::W, gltest::H, "credits_" + std::to_string(frames));
        int text = 0;
        int leftmost = gltest::W;
        int rightmost = -1;
        for (int y = 0; y < gltest::H; y++) {
            for (int x = 0; x < gltest::W; x++) {
                if (!TextLike(gltest::At(pixels, gltest::W, x, y))) continue;
                text++;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
        if (text == 0) continue;  // between the lines of a gap
        EXPECT_GE(leftmost, 28) << "scroll " << scroll;
        EXPECT_LT(rightmost, gltest::W - RIGHT_MARGIN) << "scroll " << scroll << ": a line runs off the right edge";
    }
    EXPECT_GE(frames, 4);
    credits->Unlink();
    delete credits;
}

}  // namespace creditsDrawTest
#endif
