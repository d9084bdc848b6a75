// "makesprite" in the game: the sheet is drawn on a worker shown in the build
// progress window, and written by the window's timer once the worker is gone.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "renderer/image.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"
#include "tools/progressFrames.h"
#include "tools/sprite/spriteCommand.h"
#include "tools/sprite/spriteMake.h"
#include "ui/engineWidgetsFixture.h"
#include "ui/uiControlMap.h"

namespace spriteCommandTest {

struct picture_t {
    const char* name;
    int32 width, height;
    uint8 r, g, b;
};

// Three pictures whose packing on 32 columns (leftmost lowest, 4 pixels
// apart) is worked out by hand: a at (0, 0); b right of a's spacing at (14,
// 0); c, 11 columns with its spacing, lowest on b's columns at (14, 9). They
// reach 21 x 12: a 32 x 16 sheet.
const picture_t PICTURES[] = {
    {"pics/a.png", 10, 6, 255, 0, 0},
    {"pics/b.png", 5, 5, 0, 255, 0},
    {"pics/c.png", 7, 3, 0, 0, 255},
};
const int32 PLACES[][2] = {{0, 0}, {14, 0}, {14, 9}};

class SpriteCommand : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        for (const picture_t& p : PICTURES) WritePicture(p);
        m_system.Forget();
    }
    void TearDown() override {
        RunToTheEnd();
        WidgetGLTest::TearDown();
    }

    void WritePicture(const picture_t& p) const {
        qelImage image;
        image.AllocateExact(p.width, p.height, true);
        for (int32 y = 0; y < p.height; y++) {
            for (int32 x = 0; x < p.width; x++) {
                uint8* pixel = image.Pixel(x, y);
                pixel[0] = p.r;
                pixel[1] = p.g;
                pixel[2] = p.b;
                pixel[3] = 255;
            }
        }
        const std::filesystem::path path = m_baseDir.Path() / p.name;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(image.WritePNGFile(path.c_str()));
    }

    void RunToTheEnd() {
        m_frames.RunWhile(Sprite_BuildRuns, 20000);
        ASSERT_FALSE(Sprite_BuildRuns());
    }
    std::string Printed() const { return m_system.All(); }
    std::string Base(const char* name) const { return (m_baseDir.Path() / name).string(); }

    ProgressFrames m_frames;
};

INSTANTIATE_TEST_SUITE_P(Emulated, SpriteCommand, testing::Values(false), gltest::ModeName);

TEST_P(SpriteCommand, DrawsInItsWindowCountingThePicturesAndWritesAfterTheWorker) {
    Cmd_ExecuteString("makesprite pics sheet 32 32", 0);
    ASSERT_TRUE(Sprite_BuildRuns()) << Printed();
    qelTkWindow* window = ProgressWindowOf(Sprite_ProgressWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Making sprites...");
    qelUIControlMap** controls = Sprite_ProgressWindow().ControlMap();
    EXPECT_NE((qelUIControlMap::FindTyped<ag_progress_bar, qelTkProgressBar>(controls, "progressBar1")), nullptr);
    EXPECT_EQ((qelUIControlMap::FindTyped<ag_progress_bar, qelTkProgressBar>(controls, "progressBar2")), nullptr);
    // Pixels: the pictures' decoded onto the sheet, then the 32 x 16 sheet's written.
    constexpr int32 WORK = 10 * 6 + 5 * 5 + 7 * 3 + 32 * 16;
    EXPECT_EQ(g_spriteMake.WorkTotal().load(), WORK) << "the bar's total";
    // The files are put in place by the timer, after the worker.
    EXPECT_FALSE(std::filesystem::exists(Base("sheet.png")));
    EXPECT_FALSE(std::filesystem::exists(Base("sheet_sprite.txt")));

    // A second one while the first runs waits for it.
    Cmd_ExecuteString("makesprite pics second 32 32", 0);
    EXPECT_EQ(Printed(), "makesprite: held until the running build has written its map\n");
    EXPECT_EQ(ProgressWindowOf(Sprite_ProgressWindow()), window);

    RunToTheEnd();
    EXPECT_EQ(ProgressWindowOf(Sprite_ProgressWindow()), nullptr);
    EXPECT_EQ(g_spriteMake.WorkDone().load(), WORK) << "the bar's value at the end";
    EXPECT_TRUE(m_system.Warnings().empty()) << Printed();
    EXPECT_EQ(Printed(), "makesprite: held until the running build has written its map\n"
                         "wrote " + Base("sheet.png") + "\nwrote " + Base("sheet_sprite.txt") + "\n" +
                         "wrote " + Base("second.png") + "\nwrote " + Base("second_sprite.txt") + "\n");

    EXPECT_EQ(ReadWholeFile(Base("sheet_sprite.txt")),
              "texture \"sheet.png\"\n\n"
              "// pics/a.png\nsprite 0 0 0 10 6\n\n"
              "// pics/b.png\nsprite 1 14 0 5 5\n\n"
              "// pics/c.png\nsprite 2 14 9 7 3\n\n");
    const std::string bytes = ReadWholeFile(Base("sheet.png"));
    qelImage sheet;
    sheet.Decode("sheet.png", reinterpret_cast<const uint8*>(bytes.data()), bytes.size());
    ASSERT_EQ(sheet.m_width, 32);
    ASSERT_EQ(sheet.m_height, 16);
    ASSERT_EQ(sheet.m_hasAlpha, 1);
    int32 covered = 0;
    for (int32 y = 0; y < 16; y++) {
        for (int32 x = 0; x < 32; x++) {
            const uint8* pixel = sheet.Pixel(x, y);
            uint8 expected[4] = {0, 0, 0, 0};
            for (int32 i = 0; i < 3; i++) {
                const picture_t& p = PICTURES[i];
                const bool inside = x >= PLACES[i][0] && x < PLACES[i][0] + p.width && y >= PLACES[i][1] &&
                                    y < PLACES[i][1] + p.height;
                if (!inside) continue;
                expected[0] = p.r;
                expected[1] = p.g;
                expected[2] = p.b;
                expected[3] = 255;
                covered++;
            }
            ASSERT_EQ(std::memcmp(pixel, expected, 4), 0) << x << ", " << y;
        }
    }
    EXPECT_EQ(covered, 10 * 6 + 5 * 5 + 7 * 3);
    EXPECT_EQ(ReadWholeFile(Base("second.png")), bytes);
}

// The worker prints nothing: what it has to say about a picture whose data
// is damaged comes from the output step, and nothing is written.
TEST_P(SpriteCommand, DamagedPictureIsReportedAfterTheWorkerAndNothingIsWritten) {
    WritePicture({"damaged/d.png", 40, 40, 9, 9, 9});
    const std::filesystem::path path = m_baseDir.Path() / "damaged/d.png";
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);
    m_system.Forget();
    Cmd_ExecuteString("makesprite damaged sheet", 0);
    ASSERT_TRUE(Sprite_BuildRuns()) << Printed();
    RunToTheEnd();
    // libpng's own line as well: the error callback keeps it with the image's.
    EXPECT_EQ(m_system.Warnings(), (std::vector<std::string>{
                                       "libpng: file ends early\n",
                                       "qelImage::LoadFromFile(damaged/d.png) - PNG data is damaged\n",
                                       "makesprite: damaged/d.png could not be read; nothing written\n"}));
    EXPECT_FALSE(std::filesystem::exists(Base("sheet.png")));
    EXPECT_EQ(WriterTemporaries(Base("")), "");
    EXPECT_FALSE(std::filesystem::exists(Base("sheet_sprite.txt")));
}

}  // namespace spriteCommandTest
