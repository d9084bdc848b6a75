// "buildlightmap <file.map>" in the game: the map's lightmaps baked on a
// worker thread and the job threads while the game goes on running, shown
// in the build progress window, whose timer writes the output on the main
// thread once the worker has ended.

#include "tools/lightmap/lightmap_command.h"

#include "core/cmd.h"
#include "system/system.h"
#include "tools/lightmap/lightmap.h"
#include "tools/progress/heldBuilds.h"

namespace {

constexpr const char* CAPTION = "Building lightmaps...";
constexpr const char* TEXT = "Tracing world...";
constexpr const char* THREAD_NAME = "kthread_lightmap_jobs";

// The build that runs (one at a time): made by the command, freed by the
// output step.
qelLightmapBuilder* s_pBuild = nullptr;
// The first bar's maximum: the build's section count.
std::atomic<int32> s_sectionCount{0};

int Lightmap_ThreadBody(void* data) {
    Lightmap_RunJobs(static_cast<qelLightmapBuilder*>(data));
    Lightmap_ProgressWindow().MarkDone();
    return 0;
}

void Lightmap_Finish(void* data) {
    auto* builder = static_cast<qelLightmapBuilder*>(data);
    builder->WriteMap();
    delete builder;
    s_pBuild = nullptr;
}

void Lightmap_Stop(void* data) { static_cast<qelLightmapBuilder*>(data)->AskToStop(); }

// The quit's step in place of the output: the map and the pages are left as
// they were, as the build's files are written only by the output step.
void Lightmap_Abandon(void* data) {
    auto* builder = static_cast<qelLightmapBuilder*>(data);
    g_pSystem->Printf("buildlightmap: stopped; %s stays as it was\n", builder->MapPath().c_str());
    delete builder;
    s_pBuild = nullptr;
}

void Lightmap_OpenProgressWindow() {
    s_sectionCount = static_cast<int32>(s_pBuild->Sections().Length());
    g_lightmapSectionTexels = 0;
    buildProgressDesc_t desc;
    desc.caption = CAPTION;
    desc.text = TEXT;
    desc.barCount = 2;
    desc.bars[0] = {&s_sectionCount, &g_lightmapFinishedSections};
    desc.bars[1] = {&g_lightmapSectionTexels, &g_lightmapTracedTexels};
    desc.timer = Lightmap_UpdateProgress;
    desc.threadName = THREAD_NAME;
    desc.threadBody = Lightmap_ThreadBody;
    desc.threadData = s_pBuild;
    desc.output = Lightmap_Finish;
    desc.outputData = s_pBuild;
    desc.stop = Lightmap_Stop;
    desc.abandon = Lightmap_Abandon;
    if (!Lightmap_ProgressWindow().Open(desc)) {
        g_pSystem->Warning("buildlightmap: the build cannot be shown or started; nothing is built\n");
        delete s_pBuild;
        s_pBuild = nullptr;
    }
}

void Lightmap_Start() {
    s_pBuild->LoadLights(s_pBuild->Map());
    Lightmap_OpenProgressWindow();
}

void Lightmap_Command() {
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("buildlightmap <file.map>\n");
        return;
    }
    if (HeldBuilds_Hold()) return;
    // The running build's statics (its builder, counters and window) are
    // those a second one would take over.
    if (s_pBuild) {
        g_pSystem->Printf("buildlightmap: a build is already running\n");
        return;
    }
    s_pBuild = new qelLightmapBuilder(Cmd_Argv(1));
    if (!s_pBuild->IsLoaded()) {
        // Nothing for the player; the reason for whoever develops the level.
        g_pSystem->DPrintf("buildlightmap: %s\n", s_pBuild->LoadError().c_str());
        delete s_pBuild;
        s_pBuild = nullptr;
        return;
    }
    Lightmap_Start();
}

qelCommand s_buildLightmap("buildlightmap", Lightmap_Command);

}  // namespace

qelBuildProgress& Lightmap_ProgressWindow() {
    static qelBuildProgress s_window;
    return s_window;
}

uint32 Lightmap_UpdateProgress(qelTkTimer&, const qelTkEvent&) { return Lightmap_ProgressWindow().Poll(); }

bool Lightmap_BuildRuns() { return s_pBuild != nullptr; }
