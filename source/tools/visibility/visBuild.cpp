// The visibility build: every region's row rendered in region order with
// its progress in the window's corner, and the "buildvis" command that
// writes the rows as block 6 of "out.map" and as "visibility.bin".
//
// Block 6 is always written, empty when nothing could be built: without it
// blocks 7 and 8 would move up and the world would read the lightmaps as
// visibility rows. The input map is read by the checking reader first and
// never rewritten; a refused map writes nothing.

#include "core/assert.h"
#include "core/blockArchive.h"
#include "core/chunkArchive.h"
#include "core/cmd.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapWriter.h"
#include "math/mathlib.h"
#include "renderer/draw2D.h"
#include "renderer/renderFont.h"
#include "rhi/rhi.h"
#include "rhi/rhiResources.h"
#include "rhi/rhiShaderManager.h"
#include "rhi/rhiState.h"
#include "system/input.h"
#include "system/system.h"
#include "tools/progress/heldBuilds.h"
#include "tools/visibility/visibility.h"

namespace {

constexpr const char* OUTPUT_MAP = "out.map";
constexpr const char* OUTPUT_TABLE = "visibility.bin";
constexpr float OVERLAY_X = 8.0f;
constexpr float OVERLAY_SAMPLE_Y = 8.0f;
constexpr float OVERLAY_REGION_Y = 24.0f;

// True when an Escape key press waits in the engine's event ring; the
// other events of the ring are used up as well, as the game does not run
// while the build does.
bool EscapePressed() {
    if (!g_pInput) return false;
    g_pInput->PollInput();
    bool escape = false;
    qelInputEvent event;
    while (g_pInput->m_events.Pop(event)) escape = escape || (event.type == IEV_KEYDOWN && event.code == KEY_ESCAPE);
    return escape;
}

// The two counters over the whole window, presented when the game's window
// exists; the build's state is set again afterwards.
void ShowProgress(visRender_t& render, int32 sample, int32 samples, int32 region, int32 regions) {
    qelRHIState* state = qelRHI::cState;
    state->SetViewport2();
    Draw_BeginFullScreen2D();
    state->SetDepthTest(false);
    state->SetBlend(true);
    state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_ZERO, RBF_ZERO);
    qelFont* font = qelFont::Get("confont");
    const qelColor4b white{0xff, 0xff, 0xff, 0xff};
    qelFont::DrawString(font, qelStr::Format("a: %02d/%02d", sample, samples), OVERLAY_X, OVERLAY_SAMPLE_Y,
                        1.0f, false, white, white);
    qelFont::DrawString(font, qelStr::Format("sc #%04d/%04d", region, regions), OVERLAY_X,
                        OVERLAY_REGION_Y, 1.0f, false, white, white);
    Draw_End2D();
    if (g_pSystem->GetWindow()) state->SwapBuffers();
    Vis_SetRenderState(render);
}

void SetAllBits(qelBitMask& row, int32 count) {
    for (int32 bit = 0; bit < count; bit++) row.SetBit(bit);
}

// False when Escape stopped the build between two samples. The input is
// polled before every sample, which also lets the window's close (and
// SIGTERM, which arrives as one) end the program.
bool RenderRegion(visRender_t& render, qelArray<visSection_t>& sections, const visRegion_t& region, int32 index,
                  int32 regions, float spacing, qelBitMask& row) {
    qelArray<qelVec3> samples(64);
    // The command has checked the spacing against every region: a region
    // never has more than the bound's samples here.
    Vis_GenerateSamples(region, spacing, samples);
    const float zFar = region.zFar + VIS_FAR_EXTRA;
    render.view.m_zFar = zFar;
    qelVec3 centre;
    qelBBox bounds;
    Vis_RegionBounds(region, centre, bounds);
    qelArray<visMesh_t*> candidates(64);
    Vis_FindCandidates(sections, bounds, zFar, candidates);
    const int32 count = static_cast<int32>(samples.Length());
    for (int32 s = 0; s < count; s++) {
        if (EscapePressed()) return false;
        Vis_RenderViewsFromPoint(render, qelMath::HALF_PI, 1, samples[static_cast<uint32>(s)], region, candidates,
                                 row);
        Vis_RenderViewsFromPoint(render, -qelMath::HALF_PI, 1, samples[static_cast<uint32>(s)], region, candidates,
                                 row);
        Vis_RenderViewsFromPoint(render, 0.0f, 4, samples[static_cast<uint32>(s)], region, candidates, row);
        ShowProgress(render, s, count, index, regions);
    }
    return true;
}

// The reason nothing can be built, or "".
qelStr MissingInput(const qelMapData& map, const visRender_t& render, const char* program) {
    if (!render.program || !render.program->HasOwnSource()) return qelStr::Format("the program %s did not load", program);
    if (map.sections.Length() == 0) return "the map has no grid section";
    if (MapData_PlacementCount(map) == 0) return "the map has no static-mesh placement";
    return qelStr();
}

void BuildRows(const qelMapData& map, float spacing, visRender_t& render, visBuildResult_t& result) {
    qelArray<visSection_t> sections(64);
    Vis_LoadSections(map, sections);
    const int32 placements = MapData_PlacementCount(map);
    result.rowBytes = Vis_RowBytes(placements);
    qelBitMask row(placements);
    qelAssert(row.GetSize() == result.rowBytes);
    Vis_SetRenderState(render);
    for (int32 r = 0; r < result.regions; r++) {
        row.Clear();
        if (EscapePressed()) break;
        visRegion_t region;
        if (!Vis_ReadRegion(map, r, region)) {
            g_pSystem->Warning("buildvis: region %d names a point or set the map does not hold; it sees everything\n",
                               r);
            SetAllBits(row, placements);
        } else if (region.flags & VIS_REGION_SEES_ALL) {
            SetAllBits(row, placements);
        } else if (!RenderRegion(render, sections, region, r, result.regions, spacing, row)) {
            break;
        }
        MapData_AppendBytes(result.bytes, row.GetMask(), result.rowBytes);
        result.rows++;
    }
    result.stopped = result.rows < result.regions;
}

}  // namespace

void Vis_Build(const qelMapData& map, float spacing, visBuildResult_t& result, const char* program) {
    result = visBuildResult_t();
    result.regions = static_cast<int32>(map.regions.Length());
    if (!qelRHI::cState || !qelRHI::cShaderManager) {
        result.emptyReason = "there is no renderer";
        return;
    }
    visRender_t render;
    Vis_SetupView(render.view);
    render.program = qelRHI::cShaderManager->FindShader(program);
    result.emptyReason = MissingInput(map, render, program);
    if (!result.emptyReason.IsEmpty()) return;
    render.program->Bind();
    render.program->SetInt("uIsMasked", 0);
    render.pixels = static_cast<uint32*>(QEL_CALLOC(VIS_READBACK_BYTES, g_tagStatic));
    BuildRows(map, spacing, render, result);
    QEL_FREE(render.pixels);
}

void Vis_TableBytes(const visBuildResult_t& result, qelArray<uint8>& out) {
    qelChunkArchive list;
    for (int32 r = 0; r < result.rows; r++) {
        list.AddChunk(&result.bytes[static_cast<uint32>(r * result.rowBytes)], result.rowBytes);
    }
    void* data = nullptr;
    int32 size = 0;
    list.GetData(&data, &size);
    out.Clear();
    MapData_AppendBytes(out, data, size);
}

namespace {

// The table as an archive of its one block, under the base path.
bool WriteTableFile(const qelArray<uint8>& table, qelStr& error) {
    qelBlockArchive archive(qelBlockArchive::NEW);
    archive.AddBlock(table.begin(), static_cast<int32>(table.Length()));
    return MapFile_WriteArchive(archive, qelStr::MakeBasePath(OUTPUT_TABLE).c_str(), error);
}

void ReportBuild(const visBuildResult_t& result) {
    if (!result.emptyReason.IsEmpty()) {
        g_pSystem->Warning("buildvis: no visibility built (%s); block 6 is written empty\n", result.emptyReason.c_str());
    } else if (result.stopped) {
        g_pSystem->Printf("buildvis: stopped after %d of %d regions; nothing is written\n", result.rows,
                          result.regions);
    }
}

}  // namespace

bool Vis_Command(const char* mapName, float spacing, const char* program) {
    if (!qelPakFile_StaysUnderBasePath(mapName)) {
        g_pSystem->Warning("buildvis: refused the map name \"%s\": it leads out of the base path\n", mapName);
        return false;
    }
    const qelStr path = qelStr::MakeBasePath(mapName);
    qelMapData map;
    mapReadReport_t report;
    if (!MapFile_ReadDisk(path.c_str(), map, report)) {
        g_pSystem->Warning("buildvis: %s is refused: %s\n", mapName, report.error.c_str());
        return false;
    }
    int32 region = 0;
    if (!Vis_CheckSpacing(map, spacing, region)) {
        g_pSystem->Warning("buildvis: a spacing of %g puts more than %d samples in region %d; nothing is built (give a "
                           "larger second argument)\n", spacing, VIS_MAX_REGION_SAMPLES, region);
        return false;
    }
    visBuildResult_t result;
    Vis_Build(map, spacing, result, program);
    ReportBuild(result);
    // Rows of some regions only: the world would count the table as not
    // matching the map, and the files of an earlier build would be lost.
    if (result.stopped) {
        if (qelRHI::cState) qelRHI::cState->SetViewport2();
        return false;
    }
    qelArray<uint8> table;
    Vis_TableBytes(result, table);
    qelStr error;
    bool written = WriteTableFile(table, error);
    if (written) {
        written = MapFile_ReplaceBlockInto(path.c_str(), qelStr::MakeBasePath(OUTPUT_MAP).c_str(),
                                           mapFile::BLOCK_VISIBILITY, table.begin(), static_cast<int32>(table.Length()),
                                           error);
    }
    if (written) {
        g_pSystem->Printf("buildvis: wrote %s and %s: %d rows of %d bytes\n", OUTPUT_MAP, OUTPUT_TABLE, result.rows,
                          result.rowBytes);
    } else {
        g_pSystem->Warning("buildvis: %s\n", error.c_str());
    }
    if (qelRHI::cState) qelRHI::cState->SetViewport2();
    return written;
}

namespace {

void BuildVis_f() {
    const int32 argc = Cmd_Argc();
    if (argc < 2 || argc > 3) {
        g_pSystem->Printf("buildvis <file.map> <subdiv samples (default = 3)>\n");
        return;
    }
    // Refused at once, as the usage line is: a held build would only fail later.
    const float spacing = Vis_Spacing(argc, Cmd_Argv(2));
    if (spacing <= 0.0f) {
        g_pSystem->Warning("buildvis: the spacing \"%s\" is not a positive number; nothing is built\n", Cmd_Argv(2));
        return;
    }
    if (HeldBuilds_Hold()) return;
    Vis_Command(Cmd_Argv(1), spacing);
}

qelCommand s_buildVis("buildvis", BuildVis_f);

}  // namespace
