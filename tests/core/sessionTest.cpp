// The session loop driven by a fake performance counter (microseconds).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/cvar.h"
#include "core/jobTask.h"
#include "core/sessionLocal.h"
#include "game/gameLoop.h"
#include "support/savedConfigLine.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "system/input.h"
#include "system/parallelJobManager.h"
#include "system/sdl/timerSDL.h"

namespace sessionTest {

class FakeTimer : public qelTimerSDL {
public:
    uint64 GetPerformanceCounter() override { return now; }
    uint64 GetPerformanceFrequency() override { return 1000000; }
    uint64 now = 1000000000;
};

class RecordingGame : public StandInGame {
public:
    void Init() override {}
    void Start() override {}
    void Stop() override {}
    void Draw() override { draws++; }
    void Tick() override { ticks++; }
    void PrintInfo(FILE*) override {}
    bool ProcessInput(const qelInputEvent& event) override {
        events.push_back(event);
        return false;
    }
    int draws = 0;
    int ticks = 0;
    std::vector<qelInputEvent> events;
};

struct SessionLoop : testing::Test {
    SessionLoop() {
        g_pTimer = &timer;
        qelGame::cLocal = &game;
        cl_maxfps.Set("60");
        cl_maxlatetics.Set("16");
        session.BeginLoop();
        session.GetTics();  // the tick measurement starts now, not at the counter's origin
    }
    ~SessionLoop() override {
        g_pTimer = savedTimer;
        qelGame::cLocal = savedGame;
        cl_maxfps.Set("60");
        cl_maxlatetics.Set("16");
    }

    // Advances the clock in steps until a frame is drawn; the ticks it ran.
    int NextFrame(uint64 stepMicroseconds) {
        int before = game.ticks;
        do {
            timer.now += stepMicroseconds;
        } while (!session.RunPass());
        return game.ticks - before;
    }

    qelTimer* savedTimer = g_pTimer;
    qelGameLocal* savedGame = qelGame::cLocal;
    FakeTimer timer;
    RecordingGame game;
    qelSessionLocal session;
};

TEST_F(SessionLoop, MaxFpsIsClampedOnEveryPass) {
    struct Case {
        const char* set;
        const char* expected;
    } cases[] = {{"120", "60"}, {"-5", "60"}, {"0", "10"}, {"5", "10"}, {"45", "45"}, {"10", "10"}};
    for (const Case& c : cases) {
        cl_maxfps.Set(c.set);
        session.RunPass();
        EXPECT_STREQ(cl_maxfps.GetValue(), c.expected) << c.set;
    }
}

// The clamp is the engine's, not the player's: the configuration goes on
// saving the value the player gave, whether the command line's value or the
// player's own was clamped.
TEST_F(SessionLoop, TheClampKeepsThePlayersSavedValue) {
    struct Case {
        const char* name;
        const char* players;
        const char* commandLine;  // null: none
        const char* running;
        const char* saved;
    } cases[] = {
        {"the command line's 100 over a saved 45", "45", "100", "60", "seta cl_maxfps \"45\""},
        {"the command line's 5 over a saved 45", "45", "5", "10", "seta cl_maxfps \"45\""},
        {"the player's own 100", "100", nullptr, "60", "seta cl_maxfps \"100\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cl_maxfps.Set(c.players);
        if (c.commandLine) cl_maxfps.SetForThisStart(c.commandLine);
        session.RunPass();
        session.RunPass();
        EXPECT_STREQ(cl_maxfps.GetValue(), c.running);
        EXPECT_EQ(SavedConfigLine("cl_maxfps"), c.saved);
    }
}

TEST_F(SessionLoop, SixtyFramesRunOneTickEach) {
    NextFrame(1000);
    for (int frame = 0; frame < 30; frame++) EXPECT_EQ(NextFrame(16667), 1) << frame;
    EXPECT_EQ(game.draws, 31);
    EXPECT_EQ(session.m_frames, 31);
    EXPECT_EQ(session.m_tics, 31);
}

TEST_F(SessionLoop, ThirtyFramesRunTwoTicksAndCarryTheFraction) {
    cl_maxfps.Set("30");
    NextFrame(1000);
    NextFrame(1000);
    int total = 0;
    for (int frame = 0; frame < 60; frame++) {
        int ticks = NextFrame(1000);  // frames start at 34 ms: 2.04 ticks each
        EXPECT_GE(ticks, 2);
        EXPECT_LE(ticks, 3);
        total += ticks;
    }
    // 60 frames of 34 ms are 2040 ms: 122.4 ticks; the carried fraction adds the extra ones.
    EXPECT_GE(total, 121);
    EXPECT_LE(total, 123);
}

TEST_F(SessionLoop, LongFrameIsCutToMaxLateTicks) {
    NextFrame(1000);
    NextFrame(16667);
    EXPECT_EQ(NextFrame(2000000), 1);  // the slow frame itself
    EXPECT_DOUBLE_EQ(session.m_frameTime, 1.0);
    EXPECT_EQ(NextFrame(16667), 16);
    cl_maxlatetics.Set("4");
    NextFrame(2000000);
    EXPECT_EQ(NextFrame(16667), 4);
}

// The first measurement spans the counter's whole past: after 500 days of
// uptime that is more ticks than an int32 holds, and still only
// cl_maxlatetics of them run.
TEST_F(SessionLoop, FirstMeasurementAfterLongUptimeIsCutToMaxLateTicks) {
    qelSessionLocal fresh;
    fresh.m_frameTime = 1.0 / 30.0;
    timer.now = 500ull * 86400 * 1000000;
    EXPECT_EQ(fresh.GetTics(), 16);
}

TEST_F(SessionLoop, SkipLateTicksRunsExactlyOneTick) {
    NextFrame(1000);
    NextFrame(2000000);
    session.m_bSkipLateTics = true;  // set during the next frame by a loop-state switch
    EXPECT_EQ(NextFrame(16667), 16);
    EXPECT_EQ(NextFrame(16667), 1);
    EXPECT_FALSE(session.m_bSkipLateTics);
}

TEST_F(SessionLoop, ClockAdvancesByWholeMillisecondsOfEachFrame) {
    NextFrame(1000);
    int32 before = session.m_time;
    NextFrame(16900);  // 16.9 ms
    EXPECT_EQ(session.m_time - before, 16);
    EXPECT_EQ(session.m_fps, 60);  // ceil(1000 / 16.9)
}

TEST_F(SessionLoop, EventsReachTheGameButReleasesNeverTheConsole) {
    int offeredBefore = g_console.EventsOffered();
    qelInputEvent keyDown{IEV_KEYDOWN, 'a', 0, 0, 0, -1};
    qelInputEvent mouseUp{IEV_MOUSEUP, 1, 10, 20, 0, -1};
    g_pInput->m_events.Push(keyDown);
    g_pInput->m_events.Push(mouseUp);
    NextFrame(1000);
    ASSERT_EQ(game.events.size(), 2u);
    EXPECT_EQ(game.events[0].type, IEV_KEYDOWN);
    EXPECT_EQ(game.events[1].type, IEV_MOUSEUP);
    EXPECT_EQ(g_console.EventsOffered() - offeredBefore, 1);
}

// A task that takes a while and then marks itself done.
class SlowTask : public qelJobTask {
public:
    explicit SlowTask(std::atomic<bool>* done) : qelJobTask(done) {}
    void Execute() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        static_cast<std::atomic<bool>*>(m_pObject)->store(true);
    }
};

// Each tick queues a slow task and submits it, as the game's tick does with
// its pose tasks; each event offered records whether the tasks had ended.
class TaskGame : public RecordingGame {
public:
    void Tick() override {
        RecordingGame::Tick();
        JobTask_WaitAndFree();
        done = false;
        JobTask_Add<SlowTask>(&done);
        JobTask_Submit();
    }
    bool ProcessInput(const qelInputEvent& event) override {
        tasksEnded.push_back(done.load());
        return RecordingGame::ProcessInput(event);
    }
    std::atomic<bool> done{false};
    std::vector<bool> tasksEnded;
};

TEST_F(SessionLoop, EventsWaitForTheTasksOfTheLastTick) {
    ScopedCvar useTasks(jobs_useTasks, "1");
    g_pParallelJobManager->Init();
    JobTask_Init();
    TaskGame tasks;
    qelGame::cLocal = &tasks;
    NextFrame(1000);
    g_pInput->m_events.Push(qelInputEvent{IEV_KEYDOWN, 'a', 0, 0, 0, -1});
    NextFrame(16667);
    JobTask_WaitAndFree();
    JobTask_Shutdown();
    g_pParallelJobManager->Shutdown();
    qelGame::cLocal = &game;
    EXPECT_EQ(tasks.tasksEnded, std::vector<bool>{true}) << "a console command may change what a task reads";
}

}  // namespace sessionTest
