// The lightmap build's output: the map rewritten with its new lightmap block,
// one PNG picture per page, and the map reloaded into the editor.

#include <cstring>

#include "core/blockArchive.h"
#include "framework/kstring.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapRecords.h"
#include "renderer/image.h"
#include "system/outputFile.h"
#include "system/system.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_mapFile.h"
#include "tools/lightmap/lightmap.h"

namespace {

constexpr const char* PAGE_FILE_FORMAT = "lightmap%02d.png";

// The page as a PNG at the path, its last row first (the file's first row is
// page row 2047, as the renderer's lightmaps are laid out), written by the
// rule every tool keeps: under a temporary name renamed into place, never
// over a file the user may not write. 0, or why it was not written.
int32 WritePage(uint8* pixels, int32 side, const char* path) {
    const qelImage image(pixels, side, side);
    return Sys_ReplaceFile(path, [&image](const char* written) {
        return image.WritePNGFile(written);
    });
}

}  // namespace

void qelLightmapBuilder::WriteMap() const {
    qelBlockArchive block;
    WriteLightmapBlock(block);
    void* data = nullptr;
    int32 size = 0;
    block.GetData(&data, &size);
    qelStr error;
    const bool rewritten = MapFile_ReplaceBlockOfCopy(m_mapBytes.begin(), static_cast<int32>(m_mapBytes.Length()),
                                                      m_mapPath.c_str(), mapFile::BLOCK_LIGHTMAPS, data, size, error);
    if (!rewritten) {
        g_pSystem->Warning("buildlightmap: %s is not rewritten (%s); it stays as it was\n", m_mapPath.c_str(),
                           error.c_str());
    }
    for (int32 page = 0; page < m_pageCount; page++) {
        const qelStr path = qelStr::Format(PAGE_FILE_FORMAT, page);
        if (const int32 failure = WritePage(m_pages[static_cast<uint32>(page)], m_pageWidth, path.c_str())) {
            g_pSystem->Warning("buildlightmap: cannot write %s: %s\n", path.c_str(), Sys_FailureText(failure));
        }
    }
    if (!rewritten) return;
    g_pSystem->Printf("buildlightmap: %s rewritten with %d lightmap pages\n", m_mapPath.c_str(), m_pageCount);
    // A map left as it was has nothing new for the editor.
    if (qelEditor::IsRunning()) MapFile_Load(m_mapPath.c_str());
}
