// The game's tick on the demo level without drawing: N figures hunting
// player 0 over the start floor (N = 0, 1, 16, 64, 256), P particles of
// smoke kept alive (0, 500), with 1 and 4 local players; 600 ticks timed
// after a settling second. A table, one row a case: the mean, median and
// worst tick in milliseconds of the game thread's processor time (a busy
// machine's waits for a core left out) and as a share of the 16.67 ms
// budget, and the
// cost per figure (the mean over that of the same case without figures).
// The rows marked "plain" run the actor pass's plain walk over every linked
// actor ("cm_plainactorwalk" 1) and turn the level meshes' triangles afresh
// on every trace ("cm_plaintriangles" 1), for comparison with the broad
// phase and the kept triangles.
// The cases of at most 16 figures (the baselines with them) cost a tenth of
// a millisecond or less a tick, so that a busy machine moves their means by
// as much as the figures cost: each is run SMALL_CASE_RUNS times and the run
// whose mean is the median of those means gives the row.
// "--smallest" runs the smallest case alone; "--case=N,P,players,plain"
// one case (for a profiler); "--runs=K" runs every case K times and keeps
// the run with the median mean (on a busy machine, so that two builds can
// be compared case by case). A second table gives the actor pass's work
// a figure and tick of each case: how much a crowd asks for, apart from the
// time it takes. The pose jobs run on the job
// threads as in the game, between the timed ticks. Real OpenGL in the
// tests' hidden window (the figures' meshes): run under xvfb-run when there
// is no display.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "gamePackageBench.h"
#include "support/gameTickScene.h"
#include "system/parallelJobManager.h"

namespace {

using namespace gametick;

constexpr int32 SMALL_CASE_FIGURES = 16;
constexpr int32 SMALL_CASE_RUNS = 7;
constexpr int32 MAX_RUNS = 99;

// At least the runs asked for on the command line (0: none asked).
int32 RunsOf(const case_t& c, int32 asked) {
    return asked > 0 ? asked : (c.figures <= SMALL_CASE_FIGURES ? SMALL_CASE_RUNS : 1);
}

// The run with the median mean.
tickStats_t MedianRun(std::vector<tickStats_t> runs) {
    std::sort(runs.begin(), runs.end(), [](const tickStats_t& a, const tickStats_t& b) { return a.mean < b.mean; });
    return runs[runs.size() / 2];
}

// The cases; the baselines without figures first, as the cost per figure
// of the other rows is measured against them.
std::vector<case_t> Cases(bool smallest) {
    if (smallest) return {{0, 0, 1, false}, {1, 0, 1, false}};
    std::vector<case_t> cases;
    for (int32 players : {1, 4}) {
        for (int32 particles : {0, 500}) {
            for (int32 figures : {0, 1, 16, 64, 256}) cases.push_back({figures, particles, players, false});
        }
    }
    for (int32 figures : {64, 256}) {
        cases.push_back({figures, 0, 1, true});
        cases.push_back({figures, 500, 4, true});
    }
    return cases;
}

double BaselineOf(const std::vector<std::pair<case_t, double>>& baselines, const case_t& c) {
    for (const auto& [base, mean] : baselines) {
        if (base.particles == c.particles && base.players == c.players) return mean;
    }
    return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    bool smallest = false;
    case_t only{};
    bool one = false;
    int32 asked = 0;
    // The options every benchmark program is given are not ours.
    for (int i = 1; i < argc; i++) {
        smallest |= std::strcmp(argv[i], "--smallest") == 0;
        int plain = 0;
        if (std::sscanf(argv[i], "--case=%d,%d,%d,%d", &only.figures, &only.particles, &only.players, &plain) == 4) {
            only.plainWalk = plain != 0;
            one = true;
        }
        int runs = 0;
        if (std::sscanf(argv[i], "--runs=%d", &runs) == 1) asked = runs < 1 ? 1 : (runs > MAX_RUNS ? MAX_RUNS : runs);
    }
    GamePackageBench package;
    if (!package.opened) {
        std::fprintf(stderr, "gameTick: the game package did not open\n");
        return 1;
    }
    g_pParallelJobManager->Init();
    JobTask_Init();
    PrintHeader(stdout);
    std::vector<std::pair<case_t, double>> baselines;
    std::vector<std::pair<case_t, tickStats_t>> rows;
    int status = 0;
    const std::vector<case_t> cases = one ? std::vector<case_t>{only} : Cases(smallest);
    for (const case_t& c : cases) {
        std::vector<tickStats_t> runs;
        int32 live = 0;
        for (int32 run = 0; run < RunsOf(c, asked) && status == 0; run++) {
            Scene scene;
            if (!scene.Load(package.game.Game(), c)) {
                std::fprintf(stderr, "gameTick: the demo level or its figures did not load\n");
                status = 1;
            } else {
                runs.push_back(RunTimed(scene));
                live = Scene::LiveParticles();
            }
            scene.Unload();
        }
        if (status != 0) break;
        const tickStats_t stats = MedianRun(runs);
        if (c.figures == 0) baselines.push_back({c, stats.mean});
        PrintRow(stdout, c, live, stats, BaselineOf(baselines, c));
        rows.push_back({c, stats});
    }
    std::printf("\nThe actor pass's work a figure and tick:\n");
    PrintWorkHeader(stdout);
    for (const auto& [c, stats] : rows) PrintWorkRow(stdout, c, stats);
    JobTask_Shutdown();
    g_pParallelJobManager->Shutdown();
    return status;
}
