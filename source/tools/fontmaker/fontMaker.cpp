// qelfontmaker: rasterises a TrueType face into a bitmap font the game reads,
// a ".qfont" description and its TGA atlas, for the fonts the game asks for by
// name ("confont" for the console).
//
//   qelfontmaker <face.ttf> <pixel size> <font name> <output folder>
//
// Writes <output folder>/fonts/<font name>.qfont and .tga. Every glyph gets a
// cell as wide as its own advance (the game steps by the cell's width), with
// the glyph placed on one baseline inside it, so a proportional face keeps
// its spacing and the font needs no vertical offsets; a glyph of a
// proportional face reaching left of its origin or past its advance widens
// its cell rather than losing columns. A monospaced face gives every cell
// the widest advance, so its columns stay even. The cell reaches from the top of the
// tallest glyph to the bottom of the deepest one (and is at least the face's
// line height), so every glyph is drawn whole: the underscore and the
// descenders too. The atlas is
// white with the glyph's coverage as alpha; the description says "nosdf"
// because coverage is no distance field. The output depends only on the
// face and the arguments.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "renderer/image.h"
#include "renderer/renderFont.h"
#include "system/outputFile.h"
#include "system/outputPair.h"
#include "tools/common/pictureFile.h"

namespace {

constexpr int FIRST_CODE = 32;
constexpr int LAST_CODE = 255;
constexpr int LARGEST_ATLAS = 2048;
constexpr int SMALLEST_PIXEL_SIZE = 4;
constexpr int LARGEST_PIXEL_SIZE = 256;

struct GlyphCell {
    int code = 0;
    int x = 0;
    int y = 0;
    int width = 0;
};

struct FaceMetrics {
    int monospacedWidth = 0;  // the widest advance for a monospaced face; 0 for a proportional one
    int ascent = 0;  // rows from the cell's top to the baseline
    int lineHeight = 0;  // the cell's rows
};

int Advance(FT_GlyphSlot glyph) { return static_cast<int>((glyph->advance.x + 63) >> 6); }

// The glyph's columns start at its origin, or at the cell's left edge when
// it would reach further left.
int LeftColumn(FT_GlyphSlot glyph) { return std::max(glyph->bitmap_left, 0); }

int CellWidth(FT_GlyphSlot glyph) {
    return std::max(Advance(glyph), LeftColumn(glyph) + static_cast<int>(glyph->bitmap.width));
}

// The face's own ascender and line height are rounded design values: a
// glyph's bitmap may reach above that ascender or below the line (at 13
// pixels, DejaVu Sans Mono's underscore lies wholly below it), so the cell
// is measured on the rendered glyphs themselves.
FaceMetrics MeasureFace(FT_Face face) {
    FaceMetrics metrics;
    int deepest = 0;
    for (int code = FIRST_CODE; code <= LAST_CODE; code++) {
        if (FT_Load_Char(face, Font_CodePoint1252(code), FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot glyph = face->glyph;
        if (FT_IS_FIXED_WIDTH(face)) metrics.monospacedWidth = std::max(metrics.monospacedWidth, Advance(glyph));
        if (glyph->bitmap.rows == 0) continue;
        metrics.ascent = std::max(metrics.ascent, glyph->bitmap_top);
        deepest = std::max(deepest, static_cast<int>(glyph->bitmap.rows) - glyph->bitmap_top);
    }
    const int faceLineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);
    metrics.lineHeight = std::max(faceLineHeight, metrics.ascent + deepest);
    return metrics;
}

// One cell as RGBA: white, the coverage as alpha, the bitmap on the
// baseline; its width in `width` (a glyph the face lacks gets an empty cell,
// one pixel wide in a proportional face).
std::vector<uint8> RenderCell(FT_Face face, int code, const FaceMetrics& metrics, int& width) {
    width = std::max(metrics.monospacedWidth, 1);
    if (FT_Load_Char(face, Font_CodePoint1252(code), FT_LOAD_RENDER)) {
        return std::vector<uint8>(static_cast<size_t>(width * metrics.lineHeight) * 4, 0);
    }
    const FT_GlyphSlot glyph = face->glyph;
    const bool monospaced = metrics.monospacedWidth > 0;
    width = monospaced ? metrics.monospacedWidth : std::max(CellWidth(glyph), 1);
    std::vector<uint8> cell(static_cast<size_t>(width * metrics.lineHeight) * 4, 0);
    const FT_Bitmap& bitmap = glyph->bitmap;
    const qelGlyphCoverage coverage = {bitmap.buffer, static_cast<int32>(bitmap.width), static_cast<int32>(bitmap.rows),
                                       bitmap.pitch};
    // The whole box is white, uncovered texels too, so that filtering the
    // atlas never blends a dark fringe into the glyph's edge.
    Font_CoverageToRGBA(coverage, cell.data(), width, metrics.lineHeight,
                        monospaced ? glyph->bitmap_left : LeftColumn(glyph),
                        metrics.ascent - glyph->bitmap_top, true);
    return cell;
}

// Packs every cell into the smallest square atlas that takes them all.
std::unique_ptr<qelImage> PackCells(FT_Face face, const FaceMetrics& metrics, std::vector<GlyphCell>& cells) {
    for (int side = 64; side <= LARGEST_ATLAS; side *= 2) {
        auto atlas = std::make_unique<qelImage>(side, side);
        cells.clear();
        bool fits = true;
        for (int code = FIRST_CODE; code <= LAST_CODE && fits; code++) {
            GlyphCell placed;
            placed.code = code;
            const std::vector<uint8> cell = RenderCell(face, code, metrics, placed.width);
            fits = atlas->Pack(cell.data(), placed.width, metrics.lineHeight, true, placed.x, placed.y);
            cells.push_back(placed);
        }
        if (fits) return atlas;
    }
    return nullptr;
}

bool WriteDescription(const char* temporary, const std::string& name, const FaceMetrics& metrics,
                      const std::vector<GlyphCell>& cells) {
    FILE* file = std::fopen(temporary, "wb");
    if (!file) return false;
    std::fprintf(file, "// Made by qelfontmaker: cells %d rows high.\n", metrics.lineHeight);
    std::fprintf(file, "filter linear\ntexture \"fonts/%s.tga\"\nnosdf\nmapchar {\n", name.c_str());
    for (const GlyphCell& cell : cells) {
        std::fprintf(file, "    %d %d %d %d %d 0\n", cell.code, cell.x, cell.y, cell.width, metrics.lineHeight);
    }
    std::fprintf(file, "}\n");
    return Sys_CloseWrittenFile(file);
}

bool WriteAtlas(const char* temporary, qelImage& atlas) {
    FILE* file = std::fopen(temporary, "wb");
    if (!file) return false;
    const bool written = atlas.WriteTGA(file);
    return Sys_CloseWrittenFile(file) && written;
}

int Fail(const std::string& fault) {
    std::fprintf(stderr, "qelfontmaker: %s\n", fault.c_str());
    return 1;
}

int CannotWrite(const std::filesystem::path& path, int32 reason) {
    return Fail("cannot write " + path.string() + ": " + Sys_FailureText(reason) + "; nothing is written");
}

// The atlas and its description go in place together (system/outputPair.h):
// both are judged and written beside their places first, so a refusal or a
// failed write (a full disk) leaves the old pair as it was and nothing new,
// and a description that cannot be placed takes the new atlas back.
int WriteFont(const std::filesystem::path& atlasPath, const std::filesystem::path& descriptionPath,
              const std::string& name, const FaceMetrics& metrics, const std::vector<GlyphCell>& cells,
              qelImage& atlas) {
    std::error_code error;
    std::filesystem::create_directories(atlasPath.parent_path(), error);
    for (const std::filesystem::path& path : {atlasPath, descriptionPath}) {
        if (const int32 refusal = Sys_OutputRefusal(path.c_str())) return CannotWrite(path, refusal);
    }
    // The TGA writer stores rows bottom first, which the reader turns back;
    // flipped here, the atlas reads back as it was packed.
    atlas.FlipVertically();
    std::string atlasTemporary;
    std::string descriptionTemporary;
    if (const int32 failure = Sys_WriteTemporary(atlasPath.c_str(), [&atlas](const char* temporary) {
            return WriteAtlas(temporary, atlas);
        }, atlasTemporary)) {
        return CannotWrite(atlasPath, failure);
    }
    if (const int32 failure = Sys_WriteTemporary(descriptionPath.c_str(), [&](const char* temporary) {
            return WriteDescription(temporary, name, metrics, cells);
        }, descriptionTemporary)) {
        unlink(atlasTemporary.c_str());
        return CannotWrite(descriptionPath, failure);
    }
    const char* const temporaries[2] = {atlasTemporary.c_str(), descriptionTemporary.c_str()};
    const char* const paths[2] = {atlasPath.c_str(), descriptionPath.c_str()};
    const outputPairResult_t placed = Sys_PlaceTogether(temporaries, paths);
    if (placed.reason != 0) return CannotWrite(placed.failed == 0 ? atlasPath : descriptionPath, placed.reason);
    return 0;
}

// The pixel size, read whole: "12x" is no size.
bool ReadPixelSize(const char* word, int& size) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || value < SMALLEST_PIXEL_SIZE || value > LARGEST_PIXEL_SIZE) {
        return false;
    }
    size = static_cast<int>(value);
    return true;
}

// Why the face cannot be read as a file (missing, a folder, no right to
// read it); empty when it can, and FreeType is then asked whether it is a
// font.
std::string FaceFileProblem(const char* path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::string(path) + " is a folder, not a face";
    FILE* file = std::fopen(path, "rb");
    if (!file) return std::string("cannot read the face ") + path + ": " + std::strerror(errno);
    std::fclose(file);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: qelfontmaker <face.ttf> <pixel size> <font name> <output folder>\n");
        return 2;
    }
    int pixelSize = 0;
    if (!ReadPixelSize(argv[2], pixelSize)) {
        return Fail(std::string("pixel size is not a whole number in ") + std::to_string(SMALLEST_PIXEL_SIZE) +
                    ".." + std::to_string(LARGEST_PIXEL_SIZE) + ": " + argv[2]);
    }
    const std::string name = argv[3];
    const std::filesystem::path folder = std::filesystem::path(argv[4]) / "fonts";
    const std::filesystem::path atlasPath = folder / (name + ".tga");
    const std::filesystem::path descriptionPath = folder / (name + ".qfont");
    // Refused before the face is read: the output would take its place.
    for (const std::filesystem::path& path : {atlasPath, descriptionPath}) {
        if (Sys_SameFile(argv[1], path.c_str())) {
            return Fail("cannot write " + path.string() + ": it is the face; it is left as it was");
        }
    }
    const std::string faceProblem = FaceFileProblem(argv[1]);
    if (!faceProblem.empty()) return Fail(faceProblem);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library)) return Fail(std::string("cannot start FreeType for ") + argv[1]);
    if (FT_New_Face(library, argv[1], 0, &face)) {
        FT_Done_FreeType(library);
        return Fail(std::string(argv[1]) + " is no font FreeType reads");
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return Fail(std::string("the face ") + argv[1] + " has no glyphs at " + argv[2] + " pixels");
    }
    const FaceMetrics metrics = MeasureFace(face);
    std::vector<GlyphCell> cells;
    const std::unique_ptr<qelImage> atlas = metrics.lineHeight > 0 ? PackCells(face, metrics, cells) : nullptr;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!atlas) return Fail(std::string("the glyphs do not fit the largest atlas: ") + argv[1]);

    return WriteFont(atlasPath, descriptionPath, name, metrics, cells, *atlas);
}
