// Sprites over real GL: keys of names, frames cut from a 256 x 128 texture,
// and the default sprite for missing files and frames without a texture.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "renderer/image.h"
#include "renderer/renderResourcesLocal.h"
#include "renderer/rendererGL.h"
#include "renderer/sprite.h"

using namespace gltest;
using namespace rendertest;

namespace spriteTest {

// Runs sprite loading against real files in a temporary base folder: a two-frame sprite over a 256
// x 128 picture, and one whose frame line comes before its texture line. Each test asks for
// sprites by name and checks the returned record, its frames and its texture coordinates. Sprite
// records are shared by key, so many checks compare pointers. The render resources start before
// the sprites and stop after them, because sprites hold textures.
class SpriteGL : public RendererGLTest {
protected:
    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
        qelSprite::Init();
        m_baseDir.Write("sprites/smoke_sprite.txt",
                  "// two frames of smoke\ntexture \"textures/smoke.png\"\nsprite 0 0 0 64 64\nsprite 1 64 0 64 64\n");
        m_baseDir.Write("sprites/early_sprite.txt", "sprite 0 0 0 32 32\ntexture \"textures/smoke.png\"\n");
        qelImage image(256, 128);
        std::filesystem::create_directories(m_baseDir.Path() / "textures");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // missing texture.
        ASSERT_TRUE(image.WritePNGFile(m_baseDir.File("textures/smoke.png").c_str()));
    }
    void TearDown() override {
        qelSprite::FreeAll();
        g_pRenderResources->Shutdown();
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, SpriteGL, testing::Values(false), ModeName);

// "longer_name" has exactly as many characters as "_sprite.txt", so cutting by length without
// comparing the text would leave it empty.
TEST_P(SpriteGL, NamesAreKeyedWithoutFolderAndSuffix) {
    const struct {
        const char* name;
        const char* key;
    } keys[] = {{"sprites/smoke", "smoke"},
                {"sprites/smoke_sprite.txt", "smoke"},
                {"fx/sprites/fire_sprite.txt", "fire"},
                {"smoke", "smoke"},
                {"dust", "dust"},
                {"longer_name", "longer_name"}};
    for (const auto& k : keys) EXPECT_STREQ(qelSprite::KeyOf(k.name).c_str(), k.key) << k.name;

    qelSprite* smoke = qelSprite::Get("sprites/smoke");
    // Without this check the comparisons below would also hold if every lookup fell back to the
    // default sprite.
    ASSERT_NE(smoke, qelSprite::Default());
    EXPECT_EQ(qelSprite::Get("smoke"), smoke);
    EXPECT_EQ(qelSprite::Get("sprites/smoke_sprite.txt"), smoke);
    EXPECT_STREQ(smoke->m_textureName.c_str(), "textures/smoke.png");
}

// Frame 1 starts at x 64 and is 64 wide and high: u runs from 64 / 256 = 0.25 to 128 / 256 = 0.5,
// v from 0 to 64 / 128 = 0.5.
TEST_P(SpriteGL, FramesMapIntoTheTexture) {
    qelSprite* smoke = qelSprite::Get("sprites/smoke_sprite.txt");
    ASSERT_EQ(smoke->m_frames.Length(), 2u);
    const qelSprite::frame_t& frame = smoke->m_frames[1];
    EXPECT_EQ(frame.number, 1);
    EXPECT_EQ(frame.x, 64);
    EXPECT_FLOAT_EQ(frame.u0, 0.25f);
    EXPECT_FLOAT_EQ(frame.u1, 0.5f);
    EXPECT_FLOAT_EQ(frame.v0, 0.0f);
    EXPECT_FLOAT_EQ(frame.v1, 0.5f);
}

TEST_P(SpriteGL, MissingFilesAndEarlyFramesUseTheDefaults) {
    // Load reports the missing file with null, while Get puts the default sprite in its place, so
    // callers of Get have a frame to draw.
    EXPECT_EQ(qelSprite::Load("sprites/missing"), nullptr);
    qelSprite* missing = qelSprite::Get("sprites/missing");
    ASSERT_EQ(missing, qelSprite::Default());
    ASSERT_EQ(missing->m_frames.Length(), 1u);
    EXPECT_EQ(missing->m_frames[0].width, 64);
    EXPECT_EQ(missing->m_frames[0].height, 64);
    EXPECT_FLOAT_EQ(missing->m_frames[0].u1, 1.0f);
    EXPECT_FLOAT_EQ(missing->m_frames[0].v1, 1.0f);

    // A frame before any texture maps into the 64 x 64 default texture.
    qelSprite* early = qelSprite::Get("sprites/early");
    ASSERT_EQ(early->m_frames.Length(), 1u);
    // The frame is 32 x 32, so both far edges lie at 32 / 64 = 0.5. Measured against the smoke
    // picture, u1 would be 0.125.
    EXPECT_FLOAT_EQ(early->m_frames[0].u1, 0.5f);
    EXPECT_FLOAT_EQ(early->m_frames[0].v1, 0.5f);
}

// Particle definitions keep the sprites they got: a renderer shutdown frees
// what the sprites hold and leaves the records, which the next request reads
// again in place.
TEST_P(SpriteGL, KeptSpritesOutliveTheRenderersShutdown) {
    qelSprite* smoke = qelSprite::Get("sprites/smoke");
    qelSprite* fallback = qelSprite::Get("sprites/missing");
    ASSERT_EQ(smoke->m_frames.Length(), 2u);

    qelSprite::FreeAll();
    for (qelSprite* kept : {smoke, fallback}) {
        EXPECT_EQ(kept->m_frames.Length(), 0u);
        EXPECT_FALSE(kept->m_texture.IsValid());
    }

    qelSprite::Init();
    // The same address as before: Init refills the default's old record, so pointers kept across
    // the shutdown stay good.
    EXPECT_EQ(qelSprite::Default(), fallback);
    EXPECT_EQ(fallback->m_frames.Length(), 1u);
    EXPECT_EQ(qelSprite::Get("sprites/smoke"), smoke);
    ASSERT_EQ(smoke->m_frames.Length(), 2u);
    EXPECT_FLOAT_EQ(smoke->m_frames[1].u1, 0.5f);
    EXPECT_STREQ(smoke->m_texture->GetName(), "textures/smoke.png");
}

using SpriteDeathTest = SpriteGL;
// The alias counts as a suite of its own and needs its own instantiation. GoogleTest runs suites
// whose names end in DeathTest ahead of the others.
INSTANTIATE_TEST_SUITE_P(Emulated, SpriteDeathTest, testing::Values(false), ModeName);

// A frame's right and bottom edges must be numbers too.
TEST_P(SpriteDeathTest, ARectangleReachingBeyondTheNumberRangeIsTheParsersError) {
    // The far edge is position plus size: 2147483647 + 1 and 2147483000 + 1000 pass the largest
    // 32-bit integer, and -2147483648 - 1 passes the smallest.
    const struct {
        const char* frame;
        const char* message;
    } cases[] = {
        {"sprite 3 2147483647 0 1 1", "sprite 3: the rectangle 2147483647 0 1 1 reaches beyond the number range"},
        {"sprite 4 0 2147483000 64 1000", "sprite 4: the rectangle 0 2147483000 64 1000 reaches beyond"},
        {"sprite 5 -2147483648 0 -1 1", "sprite 5: the rectangle -2147483648 0 -1 1 reaches beyond"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("texture \"textures/smoke.png\"\n") + c.frame + "\n";
        m_baseDir.Write("sprites/huge_sprite.txt", text);
        // The statement runs in a child process that must exit with code 1, so this process never
        // holds a "huge" sprite and the file can be rewritten for the next case. The message is a
        // regular expression that may match a part of the output.
        EXPECT_EXIT(qelSprite::Get("sprites/huge"), testing::ExitedWithCode(1),
                    std::string("huge_sprite\\.txt : ") + c.message)
            << c.frame;
    }
}

}  // namespace spriteTest
