// The editor's main viewport drawing the demo level from its player start
// (every surface and every editor object, no grid walk and no visibility
// data) against the play view's frame from the same camera, in one run; and
// the same editor frame with every hide switch on. The editor draws
// everything: the ratio says what that costs. The play view is timed first,
// before the editor takes the level over. Each frame waits for the GPU; 60
// frames settle the caches before the 300 that are timed. Real OpenGL in the
// tests' hidden window: run under xvfb-run when there is no display.

#include <benchmark/benchmark.h>

#include "demoFrameBench.h"
#include "core/memHeap.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_mapFile.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetViewport.h"

namespace {

using namespace demoframe;

constexpr int32 SETTLING_FRAMES = 60;
constexpr int32 TIMED_FRAMES = 300;
// The play view's far distance over the start floor (the region's fog).
constexpr float VIEW_DISTANCE = 8192.0f;

// The editor with its interface over the hidden window and the demo level
// loaded into it from a disk copy, its viewport at the play view's camera.
class EditorFrame {
public:
    static EditorFrame& Get(DemoFrameBench& play) {
        static EditorFrame frame(play);
        return frame;
    }

    void Draw() {
        QelViewportSetupView(m_viewport);
        m_editor.DrawLevelInto(m_viewport);
    }

    bool ready = false;
    qelEditor m_editor;

private:
    explicit EditorFrame(DemoFrameBench& play) {
        if (!play.ready) return;
        qelGame::cLocal->RemoveAllGameObjects();
        qelGame::cLocal->m_gameState = GAMESTATE_EDITOR;
        if (!UI_Init()) return;
        UI_GetDriver()->SetDisplaySize(TestGLWindow::WIDTH, TestGLWindow::HEIGHT);
        m_editor.Start();
        m_viewport = m_editor.MainViewport();
        if (!m_viewport || !PlaceDemo() || !MapFile_Load(m_path.c_str())) return;
        m_viewport->GetWindow()->Update();
        qelRenderView& view = m_viewport->m_view;
        view.m_origin = play.Start();
        view.m_yaw = play.Yaw();
        view.m_pitch = 0.0f;
        view.m_zFar = VIEW_DISTANCE;
        ready = true;
    }

    bool PlaceDemo() {
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(DEMO, &data, g_tagFile);
        if (size <= 0) return false;
        m_path = m_dir.Write(DEMO, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
        QEL_FREE(data);
        return true;
    }

    TempDir m_dir;
    std::string m_path;
    QelViewport* m_viewport = nullptr;
};

void BM_PlayViewFrameFromTheStart(benchmark::State& state) {
    DemoFrameBench& play = DemoFrameBench::Get();
    if (!play.ready) return state.SkipWithError("the demo level did not load");
    TimeFrames(state, [&play] { play.DrawFrame(); }, SETTLING_FRAMES);
}
BENCHMARK(BM_PlayViewFrameFromTheStart)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

// Arg 0: everything drawn; 7: meshes, regions and actor objects hidden.
void BM_EditorFrameFromTheStart(benchmark::State& state) {
    EditorFrame& editor = EditorFrame::Get(DemoFrameBench::Get());
    if (!editor.ready) return state.SkipWithError("the editor did not load the demo level");
    editor.m_editor.m_flags = EDF_LEVELRUNS | static_cast<uint32>(state.range(0));
    TimeFrames(state, [&editor] { editor.Draw(); }, SETTLING_FRAMES);
    editor.m_editor.m_flags = EDF_LEVELRUNS;
}
BENCHMARK(BM_EditorFrameFromTheStart)->Arg(0)->Arg(7)->Iterations(TIMED_FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace
