#include "tools/sprite/spriteMake.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/assert.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "renderer/image.h"
#include "system/outputFile.h"
#include "system/outputPair.h"
#include "system/system.h"

namespace {

// The folder as a listing prefix: '/' separates folders whichever the
// author typed, and exactly one ends the prefix.
qelStr FolderPrefix(const char* folder) {
    qelStr prefix;
    for (const char* c = folder; *c; c++) {
        const bool separator = *c == '/' || *c == '\\';
        if (separator && prefix.Length() > 0 && prefix[prefix.Length() - 1] == '/') continue;
        prefix += separator ? '/' : *c;
    }
    if (prefix.Length() == 0 || prefix[prefix.Length() - 1] != '/') prefix += '/';
    return prefix;
}

// The pictures the sheet takes, by the reader their names ask for.
bool IsImageName(const qelStr& name) {
    const qelImage::fileKind_t kind = qelImage::FileKindOfName(name.c_str());
    return kind == qelImage::fileKind_t::TGA || kind == qelImage::fileKind_t::PNG;
}

// The output name with '/' separators, or "" when it would lead out of the
// base path (an absolute name or a ".." part).
qelStr OutputName(const char* name) {
    qelStr output(name);
    output.ReplaceChars("\\", '/');
    if (output.Length() == 0 || !qelPakFile_StaysUnderBasePath(output.c_str())) return qelStr();
    return output;
}

// Writes through `write` under a fresh temporary name in the file's folder,
// made when missing; on a failure the errno that says why and no temporary
// left.
bool WriteTemporary(const qelStr& path, const std::function<bool(const char* temporary)>& write, int& reason,
                    qelStr& temporary) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.c_str()).parent_path(), error);
    std::string written;
    reason = error ? error.value() : Sys_WriteTemporary(path.c_str(), write, written);
    temporary = written.c_str();
    return reason == 0;
}

// The warning for a file of the pair that was not written, naming why.
void WarnNotWritten(const qelStr& path, int reason) {
    if (reason != 0) {
        g_pSystem->Warning("makesprite: could not write %s: %s; nothing written\n", path.c_str(),
                           Sys_FailureText(reason));
    } else {
        g_pSystem->Warning("makesprite: could not write %s; nothing written\n", path.c_str());
    }
}

qelStr SheetPath(const qelStr& output) { return qelStr::MakeBasePath((output + ".png").c_str()); }
qelStr TextPath(const qelStr& output) { return qelStr::MakeBasePath((output + "_sprite.txt").c_str()); }

}  // namespace

qelSpriteMake g_spriteMake;

qelSpriteMake::~qelSpriteMake() { Clear(); }

int32 qelSpriteMake::SideFromWord(const char* word) {
    const long value = std::strtol(word, nullptr, 10);
    if (value < 1) return 0;
    if (value > LARGEST_SHEET_SIDE) return -1;
    return qelImage::RoundToPowerOfTwo(static_cast<int32>(value));
}

bool qelSpriteMake::ListPictures(const char* folder) {
    qelArray<qelStr> names;
    g_pPakFile->GetFileList(names, FolderPrefix(folder).c_str(), 1);
    for (const qelStr& name : names) {
        if (!IsImageName(name)) continue;
        m_fileNames.Push(name);
        spriteInfo_t size = {0, 0, 0, 0};
        if (!ReadPictureSize(name, size.width, size.height)) return false;
        m_sizes.Push(size);
        if (size.width + SPACING > LARGEST_SHEET_SIDE || size.height + SPACING > LARGEST_SHEET_SIDE) {
            WarnLargerThanAnySheet(m_fileNames.Length() - 1);
            return false;
        }
    }
    if (m_fileNames.Length() == 0) {
        g_pSystem->Warning("qelSpriteMake::GenerateSprite: no sprites found\n");
        g_pSystem->Warning("makesprite: no .tga or .png file is below \"%s\" in the package\n", folder);
        return false;
    }
    return true;
}

bool qelSpriteMake::ReadPictureSize(const qelStr& name, int32& width, int32& height) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(name.c_str(), &data, g_tagStatic);
    const bool read = size > 0 && data &&
                      qelImage::ReadHeaderSize(name.c_str(), static_cast<const uint8*>(data), size_t(size), width, height);
    if (read) {
        m_fileData.Push(data);
        m_fileSizes.Push(size);
        return true;
    }
    if (data) QEL_FREE(data);
    if (size > 0) {
        g_pSystem->Warning("makesprite: %s could not be read: its header gives no picture size; nothing written\n",
                           name.c_str());
    } else {
        g_pSystem->Warning("makesprite: %s could not be read; nothing written\n", name.c_str());
    }
    return false;
}

bool qelSpriteMake::SizeFromArea(int32& width, int32& height) const {
    // Each picture takes its spacing to its right and below it as well.
    int64 sum = 0;
    int32 widest = 0;
    int32 tallest = 0;
    for (const spriteInfo_t& size : m_sizes) {
        sum += int64(size.width + SPACING) * int64(size.height + SPACING);
        widest = std::max(widest, size.width + SPACING);
        tallest = std::max(tallest, size.height + SPACING);
    }
    qelAssert(sum != 0);
    width = m_sheetWidth;
    height = m_sheetHeight;
    for (int32 side = 2; side <= LARGEST_AREA_SIDE; side *= 2) {
        if (int64(side) * int64(side) < sum || 2 * side < widest || 2 * side < tallest) continue;
        width = height = 2 * side;
        return false;
    }
    return true;
}

void qelSpriteMake::WarnLargerThanAnySheet(uint32 index) const {
    g_pSystem->Warning("makesprite: %s (%i x %i) is larger than the largest sheet holds (%i x %i, less %i pixels of "
                       "spacing)\n", m_fileNames[index].c_str(), m_sizes[index].width, m_sizes[index].height,
                       LARGEST_SHEET_SIDE, LARGEST_SHEET_SIDE, SPACING);
}

void qelSpriteMake::WarnDoesNotFit(uint32 index, int32 width, int32 height, bool keptSize) const {
    // Pictures of more area than the largest sheet start from the size the
    // last run left, which may be none at all.
    const char* sizeFrom = "";
    if (keptSize) sizeFrom = width > 0 && height > 0 ? " (the size the last run left)" : " (no run before left a size)";
    g_pSystem->Warning("makesprite: %s (%i x %i) does not fit on a %i x %i sheet%s; ask for a larger one: makesprite "
                       "<folder> <name> <width> <height>, each at most %i\n", m_fileNames[index].c_str(),
                       m_sizes[index].width, m_sizes[index].height, width, height, sizeFrom, LARGEST_SHEET_SIDE);
}

bool qelSpriteMake::Pack(int32& width, int32& height, bool keptSize) {
    auto* columns = static_cast<int32*>(QEL_CALLOC(sizeof(int32) * size_t(width > 0 ? width : 1), g_tagStatic));
    int32 right = 0;
    int32 bottom = 0;
    bool placed = true;
    for (uint32 i = 0; i < m_sizes.Length() && placed; i++) {
        const int32 w = m_sizes[i].width;
        const int32 h = m_sizes[i].height;
        const int32 span = w + SPACING;
        int32 bestX = -1;
        int32 best = height;
        for (int32 x = 0; x <= width - span; x++) {
            int32 level = 0;
            int32 column = 0;
            for (; column < span && columns[x + column] < best; column++) {
                if (columns[x + column] > level) level = columns[x + column];
            }
            if (column < span) continue;
            bestX = x;
            best = level;
        }
        placed = bestX >= 0 && best + h + SPACING <= height;
        if (!placed) {
            WarnDoesNotFit(i, width, height, keptSize);
            break;
        }
        for (int32 column = 0; column < span; column++) columns[bestX + column] = best + h + SPACING;
        spriteInfos.Push({bestX, best, w, h});
        if (bestX + w > right) right = bestX + w;
        if (best + h > bottom) bottom = best + h;
    }
    QEL_FREE(columns);
    if (!placed) return false;
    if (right > 0 && bottom > 0) {
        if (qelImage::RoundToPowerOfTwo(right) < width) width = qelImage::RoundToPowerOfTwo(right);
        if (qelImage::RoundToPowerOfTwo(bottom) < height) height = qelImage::RoundToPowerOfTwo(bottom);
    }
    return true;
}

bool qelSpriteMake::DrawPictures(qelImage& sheet) {
    qelAssert(spriteInfos.Length() == m_fileNames.Length() && m_fileData.Length() == m_fileNames.Length());
    for (uint32 i = 0; i < m_fileNames.Length(); i++) {
        if (m_stop.load()) return false;
        qelImage picture;
        picture.m_bAuthorPicture = true;
        picture.m_pRefusals = &m_drawWarnings;
        picture.Decode(m_fileNames[i].c_str(), static_cast<const uint8*>(m_fileData[i]), size_t(m_fileSizes[i]));
        const spriteInfo_t& place = spriteInfos[i];
        // A header may claim what its data does not hold.
        if (picture.IsEmpty() || picture.m_pictureWidth != place.width || picture.m_pictureHeight != place.height) {
            m_drawWarnings += qelStr::Format("makesprite: %s could not be read; nothing written\n",
                                             m_fileNames[i].c_str());
            return false;
        }
        // Made once a picture has proved itself: a header that claims more
        // than its file holds costs no sheet.
        if (sheet.IsEmpty()) sheet.Resize(m_packedWidth, m_packedHeight);
        // The picture's own rows only: a TGA's block is padded to powers of two.
        for (int32 row = 0; row < place.height; row++) {
            sheet.Blit(picture.m_pData + size_t(row) * picture.RowBytes(), place.x, place.y + row, place.width, 1,
                       picture.m_hasAlpha != 0);
        }
        m_workDone.fetch_add(place.width * place.height);
    }
    return true;
}

bool qelSpriteMake::MayWrite() const {
    for (const qelStr& path : {SheetPath(m_output), TextPath(m_output)}) {
        int32 refusal = Sys_OutputRefusal(path.c_str());
        const char* reason = refusal ? Sys_FailureText(refusal) : nullptr;
        for (uint32 i = 0; i < m_fileNames.Length() && !reason; i++) {
            if (Sys_SameFile(qelStr::MakeBasePath(m_fileNames[i].c_str()).c_str(), path.c_str())) {
                reason = "it is one of the pictures";
            }
        }
        if (!reason) continue;
        g_pSystem->Warning("makesprite: could not write %s: %s; nothing written\n", path.c_str(), reason);
        return false;
    }
    return true;
}

bool qelSpriteMake::WriteText(const qelStr& path, int& reason, qelStr& temporary) const {
    const char* name = m_output.c_str();
    return WriteTemporary(path, [this, name](const char* written) {
        FILE* file = std::fopen(written, "w");
        if (!file) return false;
        std::fprintf(file, "texture \"%s.png\"\n\n", name);
        for (uint32 i = 0; i < spriteInfos.Length(); i++) {
            const spriteInfo_t& info = spriteInfos[i];
            std::fprintf(file, "// %s\n", m_fileNames[i].c_str());
            std::fprintf(file, "sprite %i %i %i %i %i\n\n", int32(i), info.x, info.y, info.width, info.height);
        }
        // A failed write leaves what it could not put out for the close to meet.
        return Sys_CloseWrittenFile(file);
    }, reason, temporary);
}

// The sheet and its text go in place together (system/outputPair.h): the
// text is written beside its place first, and a text that cannot be written
// or placed keeps the old sheet, so the two always describe one layout.
bool qelSpriteMake::PlaceSheetAndText() {
    const qelStr sheetPath = SheetPath(m_output);
    const qelStr textPath = TextPath(m_output);
    if (!m_bSheetWritten) {
        WarnNotWritten(sheetPath, m_sheetWriteError);
        return false;
    }
    m_bSheetWritten = false;
    int reason = 0;
    qelStr textTemporary;
    if (!WriteText(textPath, reason, textTemporary)) {
        unlink(m_sheetTemporary.c_str());
        WarnNotWritten(textPath, reason);
        return false;
    }
    const char* const temporaries[2] = {m_sheetTemporary.c_str(), textTemporary.c_str()};
    const char* const paths[2] = {sheetPath.c_str(), textPath.c_str()};
    const outputPairResult_t placed = Sys_PlaceTogether(temporaries, paths);
    if (placed.reason != 0) {
        WarnNotWritten(placed.failed == 0 ? sheetPath : textPath, placed.reason);
        return false;
    }
    g_pSystem->Printf("wrote %s\n", sheetPath.c_str());
    g_pSystem->Printf("wrote %s\n", textPath.c_str());
    return true;
}

bool qelSpriteMake::GenerateSprite(const char* folder, const char* name, int32 width, int32 height) {
    if (!Prepare(folder, name, width, height)) return false;
    Draw();
    return Finish();
}

bool qelSpriteMake::Prepare(const char* folder, const char* name, int32 width, int32 height) {
    Clear();
    m_output = OutputName(name);
    if (m_output.IsEmpty()) {
        g_pSystem->Warning("makesprite: \"%s\" is not a file name below the base path\n", name);
        return false;
    }
    // Every picture's size comes from its header and the packing is done
    // before any is decoded: one that cannot go on the sheet costs nothing.
    if (!ListPictures(folder) || !MayWrite()) {
        Clear();
        return false;
    }
    const bool keptSize = SizeFromArea(m_packedWidth, m_packedHeight) && (width <= 0 || height <= 0);
    if (width > 0) m_packedWidth = width;
    if (height > 0) m_packedHeight = height;
    if (!Pack(m_packedWidth, m_packedHeight, keptSize)) {
        Clear();
        return false;
    }
    int32 pixels = m_packedWidth * m_packedHeight;
    for (const spriteInfo_t& size : m_sizes) pixels += size.width * size.height;
    m_workTotal = pixels;
    m_workDone = 0;
    m_stop = 0;
    return true;
}

void qelSpriteMake::Draw() {
    qelImage sheet;
    m_bDrawn = DrawPictures(sheet);
    if (!m_bDrawn) return;
    // The writer stores the last row first: reversed, row 0 is the file's top.
    sheet.FlipVertically();
    const imageWriteWatch_t watch = {&m_workDone, &m_stop};
    m_bSheetWritten = WriteTemporary(SheetPath(m_output), [&sheet, &watch](const char* temporary) {
        return sheet.WritePNGFile(temporary, &watch);
    }, m_sheetWriteError, m_sheetTemporary);
}

bool qelSpriteMake::EndStopped() {
    if (m_bSheetWritten) return Finish();
    g_pSystem->Printf("makesprite: stopped before %s.png was written; nothing written\n", m_output.c_str());
    Clear();
    return false;
}

bool qelSpriteMake::Finish() {
    // One warning a line, as they would have been printed.
    for (const char* line = m_drawWarnings.c_str(); *line;) {
        const char* end = std::strchr(line, '\n');
        const int length = end ? int(end - line + 1) : int(std::strlen(line));
        g_pSystem->Warning("%.*s", length, line);
        line += length;
    }
    bool written = false;
    if (m_bDrawn) {
        m_sheetWidth = m_packedWidth;
        m_sheetHeight = m_packedHeight;
        written = PlaceSheetAndText();
    }
    Clear();
    return written;
}

void qelSpriteMake::Clear() {
    for (void* data : m_fileData) QEL_FREE(data);
    m_fileData.Clear();
    m_fileSizes.Clear();
    m_output.Clear();
    m_packedWidth = m_packedHeight = 0;
    m_bDrawn = m_bSheetWritten = false;
    m_sheetWriteError = 0;
    m_sheetTemporary.Clear();
    m_drawWarnings.Clear();
    m_sizes.Clear();
    spriteInfos.Clear();
    m_fileNames.Clear();
}
