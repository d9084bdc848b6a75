#include "tools/reject/rejectCommand.h"

#include "core/cmd.h"
#include "framework/binFile.h"
#include "game/levelData/mapData.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/mapRecords.h"
#include "system/parallelJobManager.h"
#include "system/system.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_mapFile.h"
#include "tools/reject/rejectBuilder.h"

namespace {

constexpr const char* USAGE = "buildreject <file.map> <subdiv samples (default = 3)>\n";

// The running build's map path; empty while none runs.
qelStr s_mapPath;
qelParallelJobList* s_pJobList = nullptr;

// Whether the level editor runs, so that a rewritten map goes back into it.
// The one place the builder asks.
bool Reject_EditorRuns() { return qelEditor::cLocal != nullptr; }

// A missing, empty or unreadable file is no request to build anything.
bool FileHasBytes(const char* path) {
    qelBinFile stream;
    return stream.OpenStream(path) && stream.Length() > 0;
}

void Reject_WriteMap() {
    qelArray<uint8> table;
    Reject_TableBytes(table);
    qelStr error;
    const bool rewritten = MapFile_ReplaceBlock(s_mapPath.c_str(), mapFile::BLOCK_REJECT, table.Data(),
                                                static_cast<int32>(table.Length()), error);
    if (!rewritten) {
        g_pSystem->Warning("buildreject: %s is not rewritten (%s); it stays as it was\n", s_mapPath.c_str(),
                           error.c_str());
        return;
    }
    g_pSystem->Printf("buildreject: %s rewritten with the rows of %u regions\n", s_mapPath.c_str(),
                      Reject_Regions().Length());
    if (Reject_EditorRuns()) MapFile_Load(s_mapPath.c_str());
}

// The end of a build, on the main thread once the jobs are done.
void Reject_Finish() {
    g_pParallelJobManager->FreeJobList(s_pJobList);
    s_pJobList = nullptr;
    Reject_WriteMap();
    s_mapPath.Clear();
}

void Reject_Command() {
    if (Cmd_Argc() != 2 && Cmd_Argc() != 3) {
        g_pSystem->Printf("%s", USAGE);
        return;
    }
    // The running build's statics (its records, list and path) are those a
    // second one would take over.
    if (Reject_BuildRuns()) {
        g_pSystem->Printf("buildreject: a build is already running\n");
        return;
    }
    const char* path = Cmd_Argv(1);
    if (!FileHasBytes(path)) return;
    qelMapData map;
    mapReadReport_t report;
    if (!MapFile_ReadDisk(path, map, report)) {
        g_pSystem->Warning("buildreject: %s is refused: %s\n", path, report.error.c_str());
        return;
    }
    Reject_Start(map, path);
}

qelCommand s_buildReject("buildreject", Reject_Command);

}  // namespace

void Reject_Start(const qelMapData& map, const char* path) {
    Reject_PrepareRegions(map);
    g_rejectFinishedRegions = 0;
    s_mapPath = path;
    s_pJobList = Reject_AllocJobList();
    Reject_RunJobs(s_pJobList);
    Reject_Finish();
}

bool Reject_BuildRuns() { return !s_mapPath.IsEmpty(); }
