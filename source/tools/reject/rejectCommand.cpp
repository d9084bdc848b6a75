#include "tools/reject/rejectCommand.h"

#include <utility>

#include "core/cmd.h"
#include "framework/binFile.h"
#include "game/levelData/mapData.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapRecords.h"
#include "system/parallelJobManager.h"
#include "system/system.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_mapFile.h"
#include "tools/progress/heldBuilds.h"
#include "tools/reject/rejectBuilder.h"

namespace {

constexpr const char* USAGE = "buildreject <file.map> <subdiv samples (default = 3)>\n";
constexpr const char* CAPTION = "Building rejects...";
constexpr const char* TEXT = "Tracing regions...";
constexpr const char* THREAD_NAME = "kthread_reject_jobs";

// The running build's map path; empty while none runs.
qelStr s_mapPath;
// The map file as the command read it: the output keeps its blocks 0 to 7,
// whatever the disk holds by the time the jobs end.
qelArray<uint8> s_mapBytes;
qelParallelJobList* s_pJobList = nullptr;
// The bar's maximum: the build's region count.
std::atomic<int32> s_regionCount{0};

// A missing, empty or unreadable file is no request to build anything.
bool FileHasBytes(const char* path) {
    qelBinFile stream;
    return stream.OpenStream(path) && stream.Length() > 0;
}

// Frees the job list and ends the build's state (a build that did not start
// as well as one that has written its output).
void Reject_ForgetBuild() {
    if (s_pJobList) g_pParallelJobManager->FreeJobList(s_pJobList);
    s_pJobList = nullptr;
    // The copy of a map with its lightmap pages is megabytes: not kept.
    s_mapBytes.Empty();
    s_mapPath.Clear();
}

int Reject_ThreadBody(void* data) {
    Reject_RunJobs(static_cast<qelParallelJobList*>(data));
    Reject_ProgressWindow().MarkDone();
    return 0;
}

void Reject_WriteMap() {
    qelArray<uint8> table;
    Reject_TableBytes(table);
    qelStr error;
    const bool rewritten =
        MapFile_ReplaceBlockOfCopy(s_mapBytes.Data(), static_cast<int32>(s_mapBytes.Length()), s_mapPath.c_str(),
                                   mapFile::BLOCK_REJECT, table.Data(), static_cast<int32>(table.Length()), error);
    if (!rewritten) {
        g_pSystem->Warning("buildreject: %s is not rewritten (%s); it stays as it was\n", s_mapPath.c_str(),
                           error.c_str());
        return;
    }
    g_pSystem->Printf("buildreject: %s rewritten with the rows of %u regions\n", s_mapPath.c_str(),
                      Reject_Regions().Length());
    // A map left as it was has nothing new for the editor.
    if (qelEditor::IsRunning()) MapFile_Load(s_mapPath.c_str());
}

// The output step, on the main thread once the worker has been joined.
void Reject_Finish(void*) {
    Reject_WriteMap();
    Reject_ForgetBuild();
}

void Reject_Stop(void*) { Reject_AskToStop(); }

// The quit's step in place of the output: the map is left as it was.
void Reject_Abandon(void*) {
    g_pSystem->Printf("buildreject: stopped; %s stays as it was\n", s_mapPath.c_str());
    Reject_ForgetBuild();
}

void Reject_Command() {
    if (Cmd_Argc() != 2 && Cmd_Argc() != 3) {
        g_pSystem->Printf("%s", USAGE);
        return;
    }
    if (HeldBuilds_Hold()) return;
    // The running build's statics (its records, list, path and window) are
    // those a second one would take over.
    if (Reject_BuildRuns()) {
        g_pSystem->Printf("buildreject: a build is already running\n");
        return;
    }
    const char* path = Cmd_Argv(1);
    if (!FileHasBytes(path)) return;
    qelMapData map;
    qelArray<uint8> fileBytes;
    mapReadReport_t report;
    if (!MapFile_ReadDiskCopy(path, fileBytes, map, report)) {
        g_pSystem->Warning("buildreject: %s is refused: %s\n", path, report.error.c_str());
        return;
    }
    Reject_Start(map, std::move(fileBytes), path);
}

qelCommand s_buildReject("buildreject", Reject_Command);

}  // namespace

bool Reject_Start(const qelMapData& map, qelArray<uint8>&& fileBytes, const char* path) {
    Reject_PrepareRegions(map);
    g_rejectFinishedRegions = 0;
    s_regionCount = static_cast<int32>(map.regions.Length());
    s_mapPath = path;
    s_mapBytes = std::move(fileBytes);
    s_pJobList = Reject_AllocJobList();
    buildProgressDesc_t desc;
    desc.caption = CAPTION;
    desc.text = TEXT;
    desc.barCount = 1;
    desc.bars[0] = {&s_regionCount, &g_rejectFinishedRegions};
    desc.timer = Reject_UpdateProgress;
    desc.threadName = THREAD_NAME;
    desc.threadBody = Reject_ThreadBody;
    desc.threadData = s_pJobList;
    desc.output = Reject_Finish;
    desc.stop = Reject_Stop;
    desc.abandon = Reject_Abandon;
    if (Reject_ProgressWindow().Open(desc)) return true;
    g_pSystem->Warning("buildreject: the build cannot be shown or started; nothing is built\n");
    Reject_ForgetBuild();
    return false;
}

qelBuildProgress& Reject_ProgressWindow() {
    static qelBuildProgress s_window;
    return s_window;
}

uint32 Reject_UpdateProgress(qelTkTimer&, const qelTkEvent&) { return Reject_ProgressWindow().Poll(); }

bool Reject_BuildRuns() { return !s_mapPath.IsEmpty(); }
