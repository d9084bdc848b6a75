// The editor's pictures: the texture generator's BMP output read by the
// toolkit's BMP reader against its PNG output of the same recipe, and every
// toolbar icon and the splash in the game's package at their sizes.

#include <gtest/gtest.h>

#include <string>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "renderer/image.h"
#include "support/recordingSystem.h"
#include "support/tempDir.h"
#include "support/toolProgram.h"
#include "ui/toolkit/tkSurface.h"

namespace editorDataTest {

// The length is passed along with the bytes because BMP data may hold zero bytes. The result is
// null when the bytes can't be read, so both outcomes are the caller's to handle: check it, then
// hand it to qelTkSurface::Free.
qelTkSurface* ReadBMP(const std::string& bytes, const char* name) {
    return qelTkSurface::FromBMP(name, reinterpret_cast<const uint8*>(bytes.data()), bytes.size());
}

// The BMP keeps no alpha: each pixel is the PNG's laid over black.
TEST(EditorPictures, ABMPFromTheTextureToolIsItsPNGLaidOverBlack) {
    RecordingSystem system;
    TempDir dir;
    struct Case {
        const char* what;
        int width;
        int height;
        const char* recipe;
    };
    // Widths of 5 and 7 pixels leave each row's bytes short of a multiple of four.
    const Case cases[] = {{"opaque, top to bottom", 5, 3, "backdrop 200 0 0 0 0 200 7"},
                          {"a shape on a clear ground", 7, 9, "icon diamond 240 150 50"}};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + " " + std::to_string(c.height) + " ";
        // Both runs get the same size and recipe, and only the extension of the output name
        // differs, so the two pictures can be compared pixel by pixel.
        ASSERT_EQ(RunToolProgram(QEL_TEXTURE_TOOL, dir, dir.File("p.png") + " " + size + c.recipe), 0) << c.what;
        ASSERT_EQ(RunToolProgram(QEL_TEXTURE_TOOL, dir, dir.File("p.bmp") + " " + size + c.recipe), 0)
            << dir.Read("stderr.txt");
        const std::string bmp = dir.Read("p.bmp");
        // BMP rows are padded up to a multiple of four bytes. Width 5 gives 15 bytes, and (15 + 3)
        // with the low two bits cleared is 16; width 7 gives 21, padded to 24. With 54 bytes of
        // headers the files are 102 and 270 bytes long.
        const size_t rowBytes = (static_cast<size_t>(c.width) * 3 + 3) & ~size_t{3};
        EXPECT_EQ(bmp.size(), 54 + rowBytes * c.height) << c.what;
        qelImage png;
        DecodeWrittenPicture(dir, "p.png", png);
        qelTkSurface* surface = ReadBMP(bmp, "p.bmp");
        ASSERT_NE(surface, nullptr) << c.what;
        EXPECT_EQ(surface->w, c.width);
        EXPECT_EQ(surface->h, c.height);
        int differing = 0;
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                const uint8* p = png.Pixel(x, y);
                // A PNG read without an alpha channel counts as fully opaque, and then the formula
                // below gives back the colour itself: (200 * 255 + 127) / 255 is 200.
                const int alpha = png.BytesPerPixel() == 4 ? p[3] : 255;
                const qelTkColor read = surface->GetPixel(x, y);
                // Adding 127 rounds the division to the nearest value. 240 at alpha 128 becomes
                // 30847 / 255, which is 120, and alpha 0 gives 127 / 255, which is 0, the black
                // ground.
                const int expected[3] = {(p[0] * alpha + 127) / 255, (p[1] * alpha + 127) / 255,
                                         (p[2] * alpha + 127) / 255};
                differing += read.r != expected[0] || read.g != expected[1] || read.b != expected[2] || read.a != 255;
            }
        }
        EXPECT_EQ(differing, 0) << c.what;
        qelTkSurface::Free(surface);
    }
}

TEST(EditorPictures, EveryToolbarIconAndTheSplashArePackedAtTheirSizes) {
    RecordingSystem system;
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"editor/new.bmp", 16, 16},          {"editor/open.bmp", 16, 16},
        {"editor/save.bmp", 16, 16},         {"editor/wireframe.bmp", 16, 16},
        {"editor/ortho.bmp", 16, 16},        {"editor/hidemesh.bmp", 16, 16},
        {"editor/hidefog.bmp", 16, 16},      {"editor/hidesector.bmp", 16, 16},
        {"editor/hideactor.bmp", 16, 16},    {"editor/mesh.bmp", 16, 16},
        {"editor/collision.bmp", 16, 16},    {"editor/actor.bmp", 16, 16},
        {"editor/rebuildLighting.bmp", 16, 16}, {"editor/rebuildLightmap.bmp", 16, 16},
        {"editor/rebuildReject.bmp", 16, 16},   {"editor/gridsnap.bmp", 16, 16},
        {"editor/splash_editor.bmp", 881, 722},
    };
    for (const Case& c : cases) {
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(c.name, &data, g_tagFile);
        // A positive size also makes the cast to size_t below valid, as a negative one would turn
        // into a huge length.
        ASSERT_GT(size, 0) << c.name;
        qelTkSurface* surface = qelTkSurface::FromBMP(c.name, static_cast<const uint8*>(data), static_cast<size_t>(size));
        // The file's buffer goes back to the heap before the surface is checked, so it is released
        // even when the picture can't be read.
        QEL_FREE(data);
        ASSERT_NE(surface, nullptr) << c.name;
        EXPECT_EQ(surface->w, c.width) << c.name;
        EXPECT_EQ(surface->h, c.height) << c.name;
        qelTkSurface::Free(surface);
    }
    g_pPakFile->Shutdown();
}

}  // namespace editorDataTest
