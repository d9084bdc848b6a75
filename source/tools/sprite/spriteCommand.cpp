// "makesprite folder name [width [height]]" in the game: the sheet drawn on
// a worker thread while the game goes on running, shown in the build
// progress window, whose timer puts the files in place on the main thread
// once the worker has ended.

#include "tools/sprite/spriteCommand.h"

#include "core/cmd.h"
#include "system/system.h"
#include "tools/progress/heldBuilds.h"
#include "tools/sprite/spriteMake.h"

namespace {

constexpr const char* CAPTION = "Making sprites...";
constexpr const char* TEXT = "Drawing pictures...";
constexpr const char* THREAD_NAME = "kthread_sprite_draw";

int Sprite_ThreadBody(void*) {
    g_spriteMake.Draw();
    Sprite_ProgressWindow().MarkDone();
    return 0;
}

void Sprite_Finish(void*) { g_spriteMake.Finish(); }

void Sprite_Stop(void*) { g_spriteMake.AskToStop(); }

void Sprite_EndStopped(void*) { g_spriteMake.EndStopped(); }

// The pictures are drawn and the sheet written on a worker while the window
// counts their pixels; with no window to show, here and now.
void Sprite_Draw() {
    buildProgressDesc_t desc;
    desc.caption = CAPTION;
    desc.text = TEXT;
    desc.barCount = 1;
    desc.bars[0] = {&g_spriteMake.WorkTotal(), &g_spriteMake.WorkDone()};
    desc.timer = Sprite_UpdateProgress;
    desc.threadName = THREAD_NAME;
    desc.threadBody = Sprite_ThreadBody;
    desc.output = Sprite_Finish;
    desc.stop = Sprite_Stop;
    desc.abandon = Sprite_EndStopped;
    if (Sprite_ProgressWindow().Open(desc)) return;
    g_spriteMake.Draw();
    g_spriteMake.Finish();
}

void MakeSprite_f() {
    if (Cmd_Argc() < 3) return;
    const int32 width = qelSpriteMake::SideFromWord(Cmd_Argv(3));
    const int32 height = qelSpriteMake::SideFromWord(Cmd_Argv(4));
    if (width < 0 || height < 0) {
        g_pSystem->Warning("makesprite: a sheet side is at most %i\n", qelSpriteMake::LARGEST_SHEET_SIDE);
        return;
    }
    if (HeldBuilds_Hold()) return;
    // The running build's maker and window are those a second one would take over.
    if (Sprite_BuildRuns()) {
        g_pSystem->Printf("makesprite: a build is already running\n");
        return;
    }
    if (g_spriteMake.Prepare(Cmd_Argv(1), Cmd_Argv(2), width, height)) Sprite_Draw();
}

qelCommand s_makeSprite("makesprite", MakeSprite_f);

}  // namespace

qelBuildProgress& Sprite_ProgressWindow() {
    static qelBuildProgress s_window;
    return s_window;
}

uint32 Sprite_UpdateProgress(qelTkTimer&, const qelTkEvent&) { return Sprite_ProgressWindow().Poll(); }

bool Sprite_BuildRuns() { return Sprite_ProgressWindow().IsRunning(); }
