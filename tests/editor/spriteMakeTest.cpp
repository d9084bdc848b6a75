// The sprite sheet maker: pictures of a package folder packed onto one
// sheet, the sheet and its sprite text written under the base path.

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/pakFile.h"
#include "renderer/image.h"
#include "support/craftedPNG.h"
#include "support/peakMemory.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "support/writerTemporaries.h"
#include "tools/sprite/spriteMake.h"
#include "zipWriter.h"

namespace spriteMakeTest {

struct rect_t {
    int x, y, width, height;
    bool operator==(const rect_t&) const = default;
};

std::ostream& operator<<(std::ostream& out, const rect_t& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

// The colour a fixture picture is filled with; its top row may be marked red.
struct fill_t {
    uint8 r = 0, g = 0, b = 255, a = 255;
    bool alpha = true;
    bool markTopRow = false;
};

std::filesystem::path MadeFolder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    return path;
}

class SpriteMake : public testing::Test {
protected:
    void SetUp() override { g_pPakFile->Init(); }
    void TearDown() override { g_pPakFile->Shutdown(); }

    // A PNG file's bytes, written through the engine's own image writer.
    std::string Png(int32 width, int32 height, const fill_t& fill = {}) const {
        qelImage image;
        image.AllocateExact(width, height, fill.alpha);
        for (int32 y = 0; y < height; y++) {
            for (int32 x = 0; x < width; x++) {
                const bool marked = fill.markTopRow && y == 0;
                uint8* p = image.Pixel(x, y);
                p[0] = marked ? 255 : fill.r;
                p[1] = marked ? 0 : fill.g;
                p[2] = marked ? 0 : fill.b;
                if (fill.alpha) p[3] = fill.a;
            }
        }
        // The writer stores the last row first; turned, the file's top is row 0.
        image.FlipVertically();
        const std::string path = m_fixtures.File("fixture.png");
        EXPECT_TRUE(image.WritePNGFile(path.c_str()));
        return ReadWholeFile(path);
    }

    void Mount(const ZipWriter& zip) {
        const std::string path = zip.WriteTo(m_fixtures.File("fixture" + std::to_string(m_packages++) + ".qpf"));
        g_pPakFile->LoadZipFile(path.c_str(), false);
        m_system.Forget();
    }

    // The "sprite" lines of a written text, as rectangles in index order.
    std::vector<rect_t> Rects(const std::string& name) const {
        std::istringstream text(ReadWholeFile(m_base / (name + "_sprite.txt")));
        std::vector<rect_t> rects;
        std::string word;
        while (text >> word) {
            if (word != "sprite") continue;
            int index;
            rect_t r;
            text >> index >> r.x >> r.y >> r.width >> r.height;
            EXPECT_EQ(index, int(rects.size()));
            rects.push_back(r);
        }
        return rects;
    }

    // The written sheet decoded: rows top first.
    void ReadSheet(const std::string& name, qelImage& sheet) const {
        const std::string bytes = ReadWholeFile(m_base / (name + ".png"));
        sheet.Decode("sheet.png", reinterpret_cast<const uint8*>(bytes.data()), bytes.size());
    }

    std::vector<std::string> Prints() const {
        std::vector<std::string> prints;
        for (const auto& m : m_system.messages) {
            if (m.kind == RecordingSystem::PRINT) prints.push_back(m.text);
        }
        return prints;
    }

    // The base path is a folder of its own inside the temporary one, so that
    // a file written just outside it is seen.
    TempDir m_root;
    const std::filesystem::path m_base = MadeFolder(m_root.Path() / "base");
    TempDir m_fixtures;
    RecordingSystem m_system;
    ScopedCvar m_basePath{qf_basepath, m_base.string().c_str()};
    ScopedCvar m_developer{developer, "0"};
    qelSpriteMake m_maker;
    int m_packages = 0;
};

TEST_F(SpriteMake, PacksLeftmostLowestWithSpacingAndShrinksTheSheet) {
    ZipWriter zip;
    for (const char* name : {"a", "b", "c", "d"}) zip.Add(std::string("four/") + name + ".png", Png(64, 64));
    zip.Add("one/only.png", Png(40, 40));
    Mount(zip);
    const std::vector<rect_t> four = {{0, 0, 64, 64}, {68, 0, 64, 64}, {136, 0, 64, 64}, {0, 68, 64, 64}};
    const std::vector<rect_t> inARow = {{0, 0, 64, 64}, {68, 0, 64, 64}, {136, 0, 64, 64}, {204, 0, 64, 64}};
    struct {
        const char* command;
        std::vector<rect_t> rects;
        int32 width, height;
    } cases[] = {
        // area with spacing 4 x 68 x 68 = 18,496: p 256, a 512 x 512 sheet that
        // holds the four in a row and shrinks to it
        {"makesprite four sheet", inARow, 512, 64},
        // area with spacing 44 x 44 = 1,936: p 64, a 128 x 128 sheet that
        // shrinks to what 40 x 40 needs
        {"makesprite one sheet", {{0, 0, 40, 40}}, 64, 64},
        // height words of 256 keep the fourth below the others on 256 columns
        {"makesprite four sheet 256 256", four, 256, 256},
        // a width word packs on that many columns; the height shrinks to the one row
        {"makesprite four sheet 512", inARow, 512, 64},
        {"makesprite four sheet 300", inARow, 512, 64},
        // a word of 0 leaves the side to the area
        {"makesprite four sheet 0 0", inARow, 512, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove(m_base / "sheet.png");
        Cmd_ExecuteString(c.command, 0);
        EXPECT_EQ(Rects("sheet"), c.rects);
        EXPECT_EQ(g_spriteMake.SheetWidth(), c.width);
        EXPECT_EQ(g_spriteMake.SheetHeight(), c.height);
        qelImage sheet;
        ReadSheet("sheet", sheet);
        EXPECT_EQ(sheet.m_width, c.width);
        EXPECT_EQ(sheet.m_height, c.height);
        EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
    }
}

TEST_F(SpriteMake, SizeWordsRoundUpToPowersOfTwoWithinTheLimit) {
    const struct {
        const char* word;
        int32 side;
    } cases[] = {{"1", 1}, {"300", 512}, {"512", 512}, {"8192", 8192}, {"0", 0}, {"-3", 0}, {"wide", 0},
                 {"8193", -1}, {"2000000000", -1}};
    for (const auto& c : cases) EXPECT_EQ(qelSpriteMake::SideFromWord(c.word), c.side) << c.word;

    ZipWriter zip;
    zip.Add("pics/a.png", Png(8, 8));
    Mount(zip);
    Cmd_ExecuteString("makesprite pics sheet 100000", 0);
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: a sheet side is at most 8192\n"});
    EXPECT_FALSE(std::filesystem::exists(m_base / "sheet.png"));
}

TEST_F(SpriteMake, KeptSizeServesOnlyWhenTheAreaIsBeyondTheLargestSheet) {
    ZipWriter zip;
    for (const char* name : {"a", "b", "c", "d"}) zip.Add(std::string("four/") + name + ".png", Png(64, 64));
    zip.Add("one/only.png", Png(40, 40));
    // 2,050 x 8,188 pixels are more than 4,096 x 4,096.
    zip.Add("huge/big.png", Png(2050, 8188, {.alpha = false}));
    Mount(zip);

    EXPECT_FALSE(m_maker.GenerateSprite("huge", "first", 0, 0)) << "a first run has no size to start from";
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: huge/big.png (2050 x 8188) does not fit on a "
                                                            "0 x 0 sheet (no run before left a size); ask for a "
                                                            "larger one: makesprite <folder> <name> <width> <height>, "
                                                            "each at most 8192\n"});
    EXPECT_EQ(m_maker.SheetWidth(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_base / "first.png"));
    EXPECT_FALSE(std::filesystem::exists(m_base / "first_sprite.txt"));

    ASSERT_TRUE(m_maker.GenerateSprite("four", "sheet", 512, 0));
    EXPECT_EQ(m_maker.SheetWidth(), 512);
    EXPECT_EQ(m_maker.SheetHeight(), 64);
    ASSERT_TRUE(m_maker.GenerateSprite("one", "sheet", 0, 0));
    EXPECT_EQ(m_maker.SheetWidth(), 64) << "the area decides again, not the size the last run left";
    EXPECT_EQ(m_maker.SheetHeight(), 64);

    m_system.Forget();
    EXPECT_FALSE(m_maker.GenerateSprite("huge", "big", 0, 0));
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: huge/big.png (2050 x 8188) does not fit on a "
                                                            "64 x 64 sheet (the size the last run left); ask for a "
                                                            "larger one: makesprite <folder> <name> <width> <height>, "
                                                            "each at most 8192\n"});
    EXPECT_EQ(m_maker.SheetWidth(), 64) << "a run that stops keeps the size";
    EXPECT_FALSE(std::filesystem::exists(m_base / "big.png"));
}

TEST_F(SpriteMake, TakesEveryPictureByItsLastExtensionBelowTheFolderOnly) {
    ZipWriter zip;
    zip.Add("pics/a.png", Png(8, 8));
    zip.Add("pics/deeper/b.png", Png(4, 4));
    zip.Add("pics/c.png.old", Png(2, 2));
    zip.Add("pics/logo.bmp.png", Png(2, 2));
    zip.Add("pics/old.tga.d/e.png", Png(3, 3));
    zip.Add("pics/pics_sprite.txt", "texture \"pics/a.png\"\n");
    zip.Add("pics/upper.PNG", Png(16, 16));
    zip.Add("picsmore/d.png", Png(16, 16));
    zip.Add("other/pics/e.png", Png(16, 16));
    zip.Add("empty/readme_sprite.txt", "nothing");
    Mount(zip);

    for (const char* folder : {"pics", "pics/", "pics\\\\", "pics//"}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(m_maker.GenerateSprite(folder, "sheet", 64, 0)) << m_system.All();
        EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
        const std::string text = ReadWholeFile(m_base / "sheet_sprite.txt");
        EXPECT_EQ(Rects("sheet"), (std::vector<rect_t>{{0, 0, 8, 8}, {12, 0, 4, 4}, {20, 0, 2, 2}, {26, 0, 3, 3}}));
        for (const char* name : {"// pics/a.png\n", "// pics/deeper/b.png\n", "// pics/logo.bmp.png\n",
                                 "// pics/old.tga.d/e.png\n"}) {
            EXPECT_NE(text.find(name), std::string::npos) << name;
        }
        EXPECT_EQ(text.find("c.png.old"), std::string::npos);
    }

    m_system.Forget();
    EXPECT_FALSE(m_maker.GenerateSprite("empty", "none", 0, 0));
    EXPECT_FALSE(m_maker.GenerateSprite("absent", "none", 0, 0));
    EXPECT_EQ(m_system.Warnings(),
              (std::vector<std::string>{"qelSpriteMake::GenerateSprite: no sprites found\n",
                                        "makesprite: no .tga or .png file is below \"empty\" in the package\n",
                                        "qelSpriteMake::GenerateSprite: no sprites found\n",
                                        "makesprite: no .tga or .png file is below \"absent\" in the package\n"}));
    EXPECT_FALSE(std::filesystem::exists(m_base / "none.png"));
    EXPECT_FALSE(std::filesystem::exists(m_base / "none_sprite.txt"));
}

TEST_F(SpriteMake, AnUnreadablePictureStopsTheRunUnwritten) {
    ZipWriter zip;
    zip.Add("pics/a.png", Png(8, 8));
    zip.Add("pics/b.png", "not a picture at all");
    // A sound PNG wider than any sheet is refused by its header alone.
    zip.Add("wide/w.png", Png(20000, 1, {.alpha = false}));
    Mount(zip);
    EXPECT_FALSE(m_maker.GenerateSprite("pics", "sheet", 0, 0));
    EXPECT_EQ(m_system.Warnings(), (std::vector<std::string>{"makesprite: pics/b.png could not be read: its header "
                                                             "gives no picture size; nothing written\n"}));
    m_system.Forget();
    EXPECT_FALSE(m_maker.GenerateSprite("wide", "sheet", 0, 0));
    EXPECT_EQ(m_system.Warnings(),
              (std::vector<std::string>{"makesprite: wide/w.png (20000 x 1) is larger than the largest sheet holds "
                                        "(8192 x 8192, less 4 pixels of spacing)\n"}));
    EXPECT_FALSE(std::filesystem::exists(m_base / "sheet.png"));
    EXPECT_FALSE(std::filesystem::exists(m_base / "sheet_sprite.txt"));
}

TEST_F(SpriteMake, PictureThatFindsNoRoomStopsTheRunUnwritten) {
    ZipWriter zip;
    zip.Add("pics/a.png", Png(60, 60));
    zip.Add("pics/b.png", Png(62, 62));
    Mount(zip);
    // On 64 columns 60 + 4 just fits; 62 + 4 does not.
    EXPECT_FALSE(m_maker.GenerateSprite("pics", "sheet", 64, 0));
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"makesprite: pics/b.png (62 x 62) does not fit on a 64 x 256 sheet; ask for a "
                                       "larger one: makesprite <folder> <name> <width> <height>, each at most 8192\n"});
    // Below the first there is no room for the second's height and spacing.
    m_system.Forget();
    EXPECT_FALSE(m_maker.GenerateSprite("pics", "sheet", 128, 64));
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"makesprite: pics/b.png (62 x 62) does not fit on a 128 x 64 sheet; ask for a "
                                       "larger one: makesprite <folder> <name> <width> <height>, each at most 8192\n"});
    // A picture no sheet holds says so, whatever the size it was tried on.
    ZipWriter large;
    large.Add("large/big.png", Png(8190, 2, {.alpha = false}));
    Mount(large);
    EXPECT_FALSE(m_maker.GenerateSprite("large", "sheet", 8192, 8192));
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: large/big.png (8190 x 2) is larger than the "
                                                            "largest sheet holds (8192 x 8192, less 4 pixels of "
                                                            "spacing)\n"});
    EXPECT_FALSE(std::filesystem::exists(m_base / "sheet.png"));
    EXPECT_FALSE(std::filesystem::exists(m_base / "sheet_sprite.txt"));
    EXPECT_EQ(m_maker.SheetWidth(), 0);
}

TEST_F(SpriteMake, BlitsKeepAlphaRulesAndThePngTopRowIsSheetRowZero) {
    ZipWriter zip;
    zip.Add("pics/a_opaque.png", Png(8, 8, {.r = 10, .g = 20, .b = 30, .alpha = false, .markTopRow = true}));
    zip.Add("pics/b_clear.png", Png(8, 8, {.a = 0}));
    zip.Add("pics/c_half.png", Png(8, 8, {.a = 128}));
    Mount(zip);
    ASSERT_TRUE(m_maker.GenerateSprite("pics", "sheet", 64, 0));
    ASSERT_EQ(Rects("sheet"), (std::vector<rect_t>{{0, 0, 8, 8}, {12, 0, 8, 8}, {24, 0, 8, 8}}));
    qelImage sheet;
    ReadSheet("sheet", sheet);
    ASSERT_EQ(sheet.m_width, 32);
    ASSERT_EQ(sheet.m_height, 8);
    const uint8* top = sheet.Pixel(3, 0);
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{255, 0, 0, 255}));
    const uint8* below = sheet.Pixel(3, 7);
    EXPECT_EQ((std::vector<int>{below[0], below[1], below[2], below[3]}), (std::vector<int>{10, 20, 30, 255}))
        << "a picture without alpha is opaque";
    EXPECT_EQ(sheet.Pixel(14, 4)[3], 0) << "a clear pixel stays clear";
    EXPECT_EQ(sheet.Pixel(26, 4)[3], 128);
    EXPECT_EQ(sheet.Pixel(10, 4)[3], 0) << "the spacing is left empty";
}

// A PNG file written by libpng itself in the given form (an author's editor
// writes palettes, grey and 16-bit pictures the engine's writer never does):
// rows of raw samples as the form lays them out, a palette of RGB triples
// and its alpha table when given.
std::string LibpngFile(const std::string& path, int32 width, int32 height, int bitDepth, int colorType,
                       const std::vector<std::vector<uint8>>& rows, const std::vector<png_color>& palette = {},
                       const std::vector<uint8>& paletteAlpha = {}) {
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file) return "";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!paletteAlpha.empty()) png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    for (const std::vector<uint8>& row : rows) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ReadWholeFile(path);
}

std::vector<int> Rgba(const uint8* p) { return {p[0], p[1], p[2], p[3]}; }

TEST_F(SpriteMake, PalettedGreyAndSixteenBitPicturesGoOnTheSheetInTheirColours) {
    constexpr int32 SIDE = 8;
    // Palette: red above, green at half alpha below (entry 1 of the alpha table).
    std::vector<std::vector<uint8>> indexed(SIDE, std::vector<uint8>(SIDE, 0));
    for (int32 y = SIDE / 2; y < SIDE; y++) indexed[size_t(y)].assign(SIDE, 1);
    std::vector<std::vector<uint8>> grey(SIDE, std::vector<uint8>(SIDE, 200));
    // 16 bits a sample, big-endian: 0xffff, 0x8080, 0x0000 keep their high bytes.
    std::vector<uint8> deepRow;
    for (int32 x = 0; x < SIDE; x++) deepRow.insert(deepRow.end(), {0xff, 0xff, 0x80, 0x80, 0x00, 0x00});
    std::vector<std::vector<uint8>> deep(SIDE, deepRow);
    ZipWriter zip;
    zip.Add("mixed/a_palette.png", LibpngFile(m_fixtures.File("palette.png"), SIDE, SIDE, 8, PNG_COLOR_TYPE_PALETTE,
                                              indexed, {{255, 0, 0}, {0, 255, 0}}, {255, 128}));
    zip.Add("mixed/b_grey.png", LibpngFile(m_fixtures.File("grey.png"), SIDE, SIDE, 8, PNG_COLOR_TYPE_GRAY, grey));
    zip.Add("mixed/c_deep.png", LibpngFile(m_fixtures.File("deep.png"), SIDE, SIDE, 16, PNG_COLOR_TYPE_RGB, deep));
    Mount(zip);
    Cmd_ExecuteString("makesprite mixed sheet 64", 0);
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
    ASSERT_EQ(Rects("sheet"), (std::vector<rect_t>{{0, 0, 8, 8}, {12, 0, 8, 8}, {24, 0, 8, 8}}));
    qelImage sheet;
    ReadSheet("sheet", sheet);
    ASSERT_FALSE(sheet.IsEmpty());
    EXPECT_EQ(Rgba(sheet.Pixel(3, 1)), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Rgba(sheet.Pixel(3, 6)), (std::vector<int>{0, 255, 0, 128}));
    EXPECT_EQ(Rgba(sheet.Pixel(15, 4)), (std::vector<int>{200, 200, 200, 255}));
    EXPECT_EQ(Rgba(sheet.Pixel(27, 4)), (std::vector<int>{255, 128, 0, 255}));
}

// A TGA file of no id and no colour map: its header, then the bytes given
// (pixels, or run-length packets for types 9 to 11), rows bottom first.
std::string Tga(uint8 type, int width, int height, uint8 depth, const std::vector<uint8>& body) {
    std::string bytes(18, '\0');
    bytes[2] = char(type);
    bytes[12] = char(width & 0xFF);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF);
    bytes[15] = char(height >> 8);
    bytes[16] = char(depth);
    bytes.append(body.begin(), body.end());
    return bytes;
}

TEST_F(SpriteMake, GreyAndRunLengthTgasGoOnTheSheetAndOtherVariantsAreRefusedNamingThem) {
    ZipWriter zip;
    // A run of five red pixels runs on from the bottom row into the top one,
    // then three raw pixels: green, blue, white (B, G, R bytes).
    zip.Add("tgas/a_rle.tga", Tga(10, 4, 2, 24, {0x84, 0, 0, 255, 0x02, 0, 255, 0, 255, 0, 0, 255, 255, 255}));
    zip.Add("tgas/b_grey.tga", Tga(3, 2, 2, 8, {10, 20, 30, 40}));
    zip.Add("tgas/c_grey_alpha.tga", Tga(3, 1, 1, 16, {100, 50}));
    zip.Add("tgas/d_rle_grey.tga", Tga(11, 2, 1, 8, {0x81, 77}));
    zip.Add("bad16/e.tga", Tga(2, 1, 1, 16, {0, 0}));
    zip.Add("badtype/f.tga", Tga(4, 1, 1, 8, {0}));
    zip.Add("badrun/g.tga", Tga(10, 2, 2, 24, {0x00, 0, 0, 255}));
    zip.Add("badclaim/h.tga", Tga(10, 4000, 4000, 32, {0xFF, 1, 2, 3, 4}));
    Mount(zip);

    ASSERT_TRUE(m_maker.GenerateSprite("tgas", "sheet", 64, 64)) << m_system.All();
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
    ASSERT_EQ(Rects("sheet"), (std::vector<rect_t>{{0, 0, 4, 2}, {8, 0, 2, 2}, {14, 0, 1, 1}, {19, 0, 2, 1}}));
    qelImage sheet;
    ReadSheet("sheet", sheet);
    ASSERT_FALSE(sheet.IsEmpty());
    const std::vector<int> red{255, 0, 0, 255};
    EXPECT_EQ(Rgba(sheet.Pixel(0, 0)), red);
    EXPECT_EQ(Rgba(sheet.Pixel(1, 0)), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Rgba(sheet.Pixel(2, 0)), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(Rgba(sheet.Pixel(3, 0)), (std::vector<int>{255, 255, 255, 255}));
    for (int x = 0; x < 4; x++) EXPECT_EQ(Rgba(sheet.Pixel(x, 1)), red) << x;
    EXPECT_EQ(Rgba(sheet.Pixel(8, 0)), (std::vector<int>{30, 30, 30, 255}));
    EXPECT_EQ(Rgba(sheet.Pixel(9, 1)), (std::vector<int>{20, 20, 20, 255}));
    EXPECT_EQ(Rgba(sheet.Pixel(14, 0)), (std::vector<int>{100, 100, 100, 50}));
    EXPECT_EQ(Rgba(sheet.Pixel(20, 0)), (std::vector<int>{77, 77, 77, 255}));

    const struct {
        const char* folder;
        const char* file;
        const char* reason;
    } refused[] = {
        {"bad16", "bad16/e.tga", "colour pixels of other than 24 or 32 bits are not read"},
        {"badtype", "badtype/f.tga", "the TGA image type is unknown"},
        {"badrun", "badrun/g.tga", "pixel data past the end of the file"},
        {"badclaim", "badclaim/h.tga", "pixel data past the end of the file"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.folder);
        m_system.Forget();
        // On the largest sheet: each is refused by its reader, not the packing.
        EXPECT_FALSE(m_maker.GenerateSprite(c.folder, "refused", 8192, 8192));
        const std::string file = c.file;
        EXPECT_EQ(m_system.Warnings(),
                  (std::vector<std::string>{"qelImage::LoadFromFile(" + file + ") - " + c.reason + "\n",
                                            "makesprite: " + file + " could not be read; nothing written\n"}));
    }
    EXPECT_FALSE(std::filesystem::exists(m_base / "refused.png"));
}

// A 24-bit TGA filled with one colour whose top row is red, stored bottom
// row first, or top row first with the descriptor's origin bit.
std::string MarkedTga(int width, int height, bool topFirst) {
    std::vector<uint8> body;
    for (int row = 0; row < height; row++) {
        const bool top = topFirst ? row == 0 : row == height - 1;
        for (int x = 0; x < width; x++) body.insert(body.end(), {uint8(top ? 0 : 200), 0, uint8(top ? 255 : 0)});
    }
    std::string bytes = Tga(2, width, height, 24, body);
    if (topFirst) bytes[17] = char(0x20);
    return bytes;
}

TEST_F(SpriteMake, TgasGoOnTheSheetUprightAtTheirOwnSize) {
    ZipWriter zip;
    zip.Add("tgas/a_bottom_first.tga", MarkedTga(17, 9, false));
    zip.Add("tgas/b_top_first.tga", MarkedTga(5, 3, true));
    zip.Add("narrow/c.tga", MarkedTga(12, 10, false));
    Mount(zip);
    ASSERT_TRUE(m_maker.GenerateSprite("tgas", "sheet", 64, 0)) << m_system.All();
    EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
    EXPECT_NE(ReadWholeFile(m_base / "sheet_sprite.txt").find("sprite 0 0 0 17 9\n"), std::string::npos);
    ASSERT_EQ(Rects("sheet"), (std::vector<rect_t>{{0, 0, 17, 9}, {21, 0, 5, 3}}));
    qelImage sheet;
    ReadSheet("sheet", sheet);
    ASSERT_EQ(sheet.m_width, 32);
    ASSERT_EQ(sheet.m_height, 16);
    const std::vector<int> red{255, 0, 0, 255};
    const std::vector<int> blue{0, 0, 200, 255};
    const std::vector<int> clear{0, 0, 0, 0};
    EXPECT_EQ(Rgba(sheet.Pixel(16, 0)), red);
    EXPECT_EQ(Rgba(sheet.Pixel(16, 8)), blue);
    EXPECT_EQ(Rgba(sheet.Pixel(21, 0)), red);
    EXPECT_EQ(Rgba(sheet.Pixel(25, 2)), blue);
    EXPECT_EQ(Rgba(sheet.Pixel(17, 4)), clear) << "nothing of the picture's padding lands beside it";
    EXPECT_EQ(Rgba(sheet.Pixel(3, 9)), clear) << "nor below it";

    EXPECT_FALSE(m_maker.GenerateSprite("narrow", "narrow", 8, 0));
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: narrow/c.tga (12 x 10) does not fit on a "
                                                            "8 x 32 sheet; ask for a larger one: makesprite <folder> "
                                                            "<name> <width> <height>, each at most 8192\n"});
}

// A run-length grey TGA that claims a side of pixels from little data: one
// 2-byte packet stands for 128 pixels, as many packets as the claim needs.
std::string ClaimingTga(int side) {
    const size_t packets = (size_t(side) * size_t(side) + 127) / 128;
    std::string bytes = Tga(11, side, side, 8, {});
    bytes.resize(bytes.size() + packets * 2, char(90));
    for (size_t at = bytes.size() - packets * 2; at < bytes.size(); at += 2) bytes[at] = char(0xFF);
    return bytes;
}

TEST_F(SpriteMake, PicturesLargerThanAnySheetAreRefusedBeforeTheyAreDecoded) {
    ZipWriter zip;
    zip.Add("claim/a.png", Png(4, 4));
    zip.Add("claim/h.tga", ClaimingTga(8193));
    zip.Add("hostile/h.tga", ClaimingTga(16000));
    Mount(zip);
    for (const char* folder : {"claim", "hostile"}) {
        SCOPED_TRACE(folder);
        m_system.Forget();
        const PeakMemory peak;
        EXPECT_FALSE(m_maker.GenerateSprite(folder, "sheet", 0, 0));
        EXPECT_LT(peak.RiseInBytes(), 64 << 20) << "a picture's pixels were decoded";
        const std::string side = folder == std::string("claim") ? "8193" : "16000";
        EXPECT_EQ(m_system.Warnings(),
                  std::vector<std::string>{"makesprite: " + std::string(folder) + "/h.tga (" + side + " x " + side +
                                           ") is larger than the largest sheet holds (8192 x 8192, less 4 pixels of "
                                           "spacing)\n"});
    }
    EXPECT_FALSE(std::filesystem::exists(m_base / "sheet.png"));
    EXPECT_FALSE(std::filesystem::exists(m_base / "sheet_sprite.txt"));
}

TEST_F(SpriteMake, WritesTheTextByteForByteAndReportsEachFile) {
    ZipWriter zip;
    zip.Add("pics/a.png", Png(16, 8));
    zip.Add("pics/b.png", Png(4, 4));
    Mount(zip);
    // The missing folder is made; fewer than three words do nothing.
    Cmd_ExecuteString("makesprite pics sub\\sheet", 0);
    Cmd_ExecuteString("makesprite pics", 0);
    EXPECT_EQ(ReadWholeFile(m_base / "sub/sheet_sprite.txt"),
              "texture \"sub/sheet.png\"\n\n"
              "// pics/a.png\nsprite 0 0 0 16 8\n\n"
              "// pics/b.png\nsprite 1 20 0 4 4\n\n");
    const std::string base = m_base.string();
    EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{});
    EXPECT_EQ(Prints(), (std::vector<std::string>{"wrote " + base + "/sub/sheet.png\n",
                                                  "wrote " + base + "/sub/sheet_sprite.txt\n"}));
}

// The size the pictures' area asks for holds them with their spacing: each
// goes 4 pixels apart on one row, then the sheet shrinks to what was placed.
TEST_F(SpriteMake, TinyAndThinPicturesGoOnASheetOfTheDefaultSize) {
    ZipWriter zip;
    zip.Add("one1/a.png", Png(1, 1));
    zip.Add("one2/a.png", Png(2, 2));
    for (int i = 0; i < 8; i++) zip.Add("eight2/" + std::string(1, char('a' + i)) + ".png", Png(2, 2));
    zip.Add("thin/a.png", Png(1000, 2));
    // A private chunk before the header, which libpng reads past.
    const std::vector<uint8> crafted = ChunkBeforeHeader(
        CraftedPNG(2, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, std::vector<uint8>(2 * (1 + 2 * 4), 0)), "prVt");
    zip.Add("chunkfirst/a.png", std::string(crafted.begin(), crafted.end()));
    Mount(zip);
    std::vector<rect_t> eight;
    for (int i = 0; i < 8; i++) eight.push_back({6 * i, 0, 2, 2});
    const struct {
        const char* folder;
        std::vector<rect_t> rects;
        int32 width, height;
    } cases[] = {
        // 5 x 5 with spacing: p 8, a 16 x 16 sheet
        {"one1", {{0, 0, 1, 1}}, 1, 1},
        // 6 x 6: p 8
        {"one2", {{0, 0, 2, 2}}, 2, 2},
        // 8 x 36 = 288: p 32, a 64 x 64 sheet with room for the eight in a row
        {"eight2", eight, 64, 2},
        // 1004 x 6 asks for p 128, but the sheet must be 1004 wide: p 512
        {"thin", {{0, 0, 1000, 2}}, 1024, 2},
        {"chunkfirst", {{0, 0, 2, 2}}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        m_system.Forget();
        ASSERT_TRUE(m_maker.GenerateSprite(c.folder, c.folder, 0, 0)) << m_system.All();
        EXPECT_EQ(Rects(c.folder), c.rects);
        EXPECT_EQ(m_maker.SheetWidth(), c.width);
        EXPECT_EQ(m_maker.SheetHeight(), c.height);
        qelImage sheet;
        ReadSheet(c.folder, sheet);
        EXPECT_EQ(sheet.m_pictureWidth, c.width);
        EXPECT_EQ(sheet.m_pictureHeight, c.height);
        EXPECT_TRUE(m_system.Warnings().empty()) << m_system.All();
    }
}

// An output the tools' rule refuses is named before anything is drawn, and
// nothing is written: a folder, a read-only file (even for root), one of
// the pictures.
TEST_F(SpriteMake, ARefusedOutputIsNamedAndNothingIsWritten) {
    const std::string picture = Png(8, 8);
    ZipWriter zip;
    zip.Add("pics/a.png", picture);
    Mount(zip);
    const std::string base = m_base.string();
    const struct {
        const char* name;
        const char* blocked;  // the file made to stand in the way, or a folder
        bool folder;
        bool readOnly;
        const char* reason;
    } cases[] = {
        {"text a folder", "sheet_sprite.txt", true, false, "Is a directory"},
        {"read-only sheet", "sheet.png", false, true, "Permission denied"},
        {"read-only text", "sheet_sprite.txt", false, true, "Permission denied"},
        {"the sheet a picture", "pics/a.png", false, false, "it is one of the pictures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path blocked = m_base / c.blocked;
        std::filesystem::create_directories(blocked.parent_path());
        if (c.folder) {
            std::filesystem::create_directory(blocked);
        } else {
            std::ofstream(blocked, std::ios::binary) << picture;
        }
        if (c.readOnly) std::filesystem::permissions(blocked, std::filesystem::perms(0444));
        // The loose picture is listed, as "pics/a.png", in developer mode.
        ScopedCvar developerMode(developer, "1");
        const std::string output = std::string(c.blocked) == "pics/a.png" ? "pics/a" : "sheet";
        m_system.Forget();
        EXPECT_FALSE(m_maker.GenerateSprite("pics", output.c_str(), 0, 0));
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: could not write " + base + "/" +
                                                                c.blocked + ": " + c.reason + "; nothing written\n"});
        EXPECT_EQ(Prints(), std::vector<std::string>{});
        if (!c.folder) EXPECT_EQ(ReadWholeFile(blocked), picture);
        if (c.readOnly) EXPECT_EQ(std::filesystem::status(blocked).permissions(), std::filesystem::perms(0444));
        std::filesystem::remove_all(m_base);
        std::filesystem::create_directory(m_base);
    }
}

// What changed while the sheet was drawn is judged again when the pair is
// placed: the file that cannot be written or placed is named with the
// reason, the old sheet and text stay together and nothing new is left.
TEST_F(SpriteMake, ASheetThatCannotBePlacedAfterItIsDrawnKeepsTheOldFiles) {
    ZipWriter zip;
    zip.Add("pics/a.png", Png(8, 8));
    Mount(zip);
    const std::string base = m_base.string();
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
        const char* warning;
    } cases[] = {
        // The folder is judged again when the pair is placed (the rule
        // refuses a folder without write bits even to root): neither goes.
        {"folder made read-only", [&] { std::filesystem::permissions(m_base, std::filesystem::perms(0555)); },
         [&] { std::filesystem::permissions(m_base, std::filesystem::perms(0755)); }, "sheet.png: Permission denied"},
        // The text is written, and its placing fails after the sheet's.
        {"text become a folder", [&] {
             std::filesystem::remove(m_base / "sheet_sprite.txt");
             std::filesystem::create_directory(m_base / "sheet_sprite.txt");
         },
         [&] {
             std::filesystem::remove(m_base / "sheet_sprite.txt");
             std::ofstream(m_base / "sheet_sprite.txt", std::ios::binary) << "old text";
         },
         "sheet_sprite.txt: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_base / "sheet.png", std::ios::binary) << "old sheet";
        std::ofstream(m_base / "sheet_sprite.txt", std::ios::binary) << "old text";
        m_system.Forget();
        ASSERT_TRUE(m_maker.Prepare("pics", "sheet", 0, 0)) << m_system.All();
        m_maker.Draw();
        c.change();
        const bool written = m_maker.Finish();
        c.undo();
        EXPECT_FALSE(written);
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: could not write " + base + "/" +
                                                                c.warning + "; nothing written\n"});
        EXPECT_EQ(Prints(), std::vector<std::string>{});
        EXPECT_EQ(ReadWholeFile(m_base / "sheet.png"), "old sheet");
        EXPECT_EQ(ReadWholeFile(m_base / "sheet_sprite.txt"), "old text");
        EXPECT_EQ(WriterTemporaries(m_base), "");
    }
}

TEST_F(SpriteMake, NamesLeadingOutOfTheBasePathAreRefused) {
    ZipWriter zip;
    zip.Add("pics/a.png", Png(8, 8));
    Mount(zip);
    const std::filesystem::path outside = m_base.parent_path();
    const std::string absolute = (m_fixtures.Path() / "abs").string();
    const std::string names[] = {"../escape", "..\\escape", "sub/../../escape", absolute, "\\escape", ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        m_system.Forget();
        EXPECT_FALSE(m_maker.GenerateSprite("pics", name.c_str(), 0, 0));
        EXPECT_EQ(m_system.Warnings(), std::vector<std::string>{"makesprite: \"" + name +
                                                                "\" is not a file name below the base path\n"});
    }
    EXPECT_FALSE(std::filesystem::exists(outside / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(outside / "escape_sprite.txt"));
    EXPECT_FALSE(std::filesystem::exists(m_fixtures.Path() / "abs.png"));
    EXPECT_TRUE(std::filesystem::is_empty(m_base));
}

TEST_F(SpriteMake, PacksTheDemoSprites) {
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    m_system.Forget();
    Cmd_ExecuteString("makesprite sprites fxsheet", 0);
    EXPECT_EQ(Rects("fxsheet"), (std::vector<rect_t>{{0, 0, 32, 32}, {36, 0, 64, 64}, {104, 0, 64, 64},
                                                     {172, 0, 32, 32}}));
    const std::string text = ReadWholeFile(m_base / "fxsheet_sprite.txt");
    for (const char* line : {"texture \"fxsheet.png\"\n\n// sprites/fx_blood.png\nsprite 0 0 0 32 32\n",
                             "// sprites/fx_glow.png\nsprite 1 36 0 64 64\n",
                             "// sprites/fx_smoke.png\nsprite 2 104 0 64 64\n",
                             "// sprites/fx_spark.png\nsprite 3 172 0 32 32\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
    qelImage sheet;
    ReadSheet("fxsheet", sheet);
    EXPECT_EQ(sheet.m_width, 256);
    EXPECT_EQ(sheet.m_height, 64);
    const std::string base = m_base.string();
    EXPECT_EQ(Prints(), (std::vector<std::string>{"wrote " + base + "/fxsheet.png\n",
                                                  "wrote " + base + "/fxsheet_sprite.txt\n"}));
    // Each sprite's picture is on the sheet: every rectangle holds a pixel drawn.
    for (const rect_t& r : Rects("fxsheet")) {
        int drawn = 0;
        for (int y = r.y; y < r.y + r.height; y++) {
            for (int x = r.x; x < r.x + r.width; x++) drawn += sheet.Pixel(x, y)[3] != 0;
        }
        EXPECT_GT(drawn, 0) << r;
    }
}

}  // namespace spriteMakeTest