// The editor's loop and main window on the real GUI driver over a 1280 x 720
// display: the interface Start builds and its lookups, the toolbar, the grid
// sizes, the per-tick update, the file dialogs with the build commands they
// run, rebuilding the lighting, the splash and leaving for the title.
// Writes "test-output/editor_main.png".

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/cmd.h"
#include "core/memHeap.h"
#include "core/unsavedWork.h"
#include "core/sessionLocal.h"
#include "editor/editorFixture.h"
#include "game/components/lightComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/player/player.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderFont.h"
#include "renderer/rendererGL.h"
#include "renderer/scene/renderSceneLocal.h"
#include "system/input.h"
#include "support/tempDir.h"
#include "tools/editor/editor_mapFile.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiControlMap.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetViewport.h"

using namespace editortest;

namespace editorLoopTest {

// A component that counts the removal hooks run on its owners.
class RemovalCountingComponent : public qelComponent {
    // Declares the class record that QEL_DEFINE_CLASS fills in below. AddComponent takes a pointer
    // to that record, so a test can attach this component to an actor like one of the game's own.
    QEL_DECLARE_CLASS(RemovalCountingComponent)
public:
    void OnRemove() override { removals++; }
    // One count is shared by all instances and outlives them, so it can still be read after the
    // level is emptied. A test sets it to zero before the stop it measures.
    static inline int32 removals = 0;
};

QEL_DEFINE_CLASS(RemovalCountingComponent, qelComponent);

// The command lines the editor handed to runCommand, in order. It outlives a single test, so
// BeforeStart empties it.
std::vector<std::string> s_ranLines;
// Stands in for qelEditor::runCommand: it keeps a copy of the line and executes nothing, so no
// build starts during these tests.
void RecordLine(const char* line) { s_ranLines.emplace_back(line); }

class EditorLoopGL : public EditorUIGLTest {
protected:
    // SetUp calls this before m_editor.Start. The base brings up the interface first.
    // m_savedRunner was taken when the fixture was constructed, before the recorder is put in, so
    // the base's AfterStop restores the real runner.
    void BeforeStart() override {
        EditorUIGLTest::BeforeStart();
        s_ranLines.clear();
        qelEditor::runCommand = RecordLine;
    }

    // The splash gone, the main viewport clicked: it has the keys.
    void ClickIntoTheViewport(QelViewport*& viewport) {
        // The splash is taken away first so that the click lands in the main window. The viewport
        // comes back through the reference because an ASSERT needs a void function.
        PassSplashTime(3000);
        viewport = m_editor.MainViewport();
        ASSERT_NE(viewport, nullptr);
        // Lays the window out; the viewport's rectangle is needed next to find the point to click.
        m_editor.FindWindow("editor_mainwindow")->Update();
        ClickAt(viewport->DisplayRect());
        ASSERT_TRUE(viewport->IsFocused()) << "a click gives the viewport the keys";
    }

    std::string StatusText(const char* name) const {
        qelTkStatusbar* bar = m_editor.FindStatusbar(name);
        auto* label = bar ? dynamic_cast<qelTkLabel*>(bar->GetFirstChild()) : nullptr;
        return label ? label->GetText() : "<none>";
    }
    std::string Caption() const {
        qelTkWindow* window = m_editor.FindWindow("editor_mainwindow");
        return window ? window->GetCaption() : "<none>";
    }

    // The windows a person sees (a drop-down list keeps a hidden one).
    int32 ShownWindows() const {
        // Each window adds 0 or 1. One that is closing is left out, as it can still be in the
        // driver's list until the queues are processed.
        int32 shown = 0;
        for (qelTkWindow* window = m_driver->FirstWindow(); window;
             window = dynamic_cast<qelTkWindow*>(window->GetNextSibling())) {
            shown += window->IsShown() && !window->IsClosing();
        }
        return shown;
    }


    // The menu bar of the "Level Editor" tab.
    qelTkMenu* MenuBar() const {
        // The bar is found by its type among the direct children of the tab. A missing notebook or
        // tab leaves the loop without a child to start from, and the answer is null.
        auto* notebook = qelUIControlMap::FindTyped<ag_notebook, qelTkNotebook>(m_editor.m_controlMap, "editor_notebook");
        qelTkNotebookTab* tab = notebook ? notebook->FindTab("Level Editor") : nullptr;
        for (qelTkObject* child = tab ? tab->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
            if (auto* bar = dynamic_cast<qelTkMenu*>(child)) return bar;
        }
        return nullptr;
    }

    // Looks at direct children only and accepts a null window. Null therefore also serves as the
    // answer "no file dialog is open here" when it is asked of the driver's last window.
    static qelTkFileDialog* DialogOf(qelTkWindow* window) {
        for (qelTkObject* child = window ? window->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
            if (auto* dialog = dynamic_cast<qelTkFileDialog*>(child)) return dialog;
        }
        return nullptr;
    }

};
INSTANTIATE_TEST_SUITE_P(Emulated, EditorLoopGL, testing::Values(false), gltest::ModeName);

// The first six values are indexes into the found[] array of the test below and must keep its
// order. OTHER comes after TEXTBOX, outside the loop over the lookups, so it matches none of them.
enum lookup_t { WINDOW, VIEWPORT, LIST, BUTTON, STATUSBAR, TEXTBOX, OTHER };

// A widget's name in the control map and the one lookup that may find it. OTHER stands for widgets
// such as the notebook, the box and the pane, which all six lookups must miss.
struct NamedWidget {
    const char* name;
    lookup_t lookup;
};

const NamedWidget NAMED_WIDGETS[] = {
    {"editor_mainwindow", WINDOW},       {"editor_notebook", OTHER},           {"editor_leveleditbox", OTHER},
    {"editor_statusmode", STATUSBAR},    {"editor_statusbar", STATUSBAR},      {"editor_gridsize", STATUSBAR},
    {"editor_leveleditpane", OTHER},     {"editor_tbtransformx", TEXTBOX},     {"editor_tbtransformy", TEXTBOX},
    {"editor_tbtransformz", TEXTBOX},    {"editor_tbtransformsx", TEXTBOX},    {"editor_tbtransformsy", TEXTBOX},
    {"editor_tbtransformsz", TEXTBOX},   {"editor_tbtransformrx", TEXTBOX},    {"editor_tbtransformry", TEXTBOX},
    {"editor_tbtransformrz", TEXTBOX},   {"editor_modellist", LIST},           {"editor_actorlist", LIST},
    {"editor_btnwireframe", BUTTON},     {"editor_btnortho", BUTTON},          {"editor_btnhidemesh", BUTTON},
    {"editor_btnhidefog", BUTTON},       {"editor_btnhideregion", BUTTON},     {"editor_btnhideactor", BUTTON},
    {"editor_tbmodemesh", BUTTON},       {"editor_tbmoderegion", BUTTON},      {"editor_tbmodeactor", BUTTON},
    {"editor_tbrebuildlighting", BUTTON}, {"editor_tbrebuildlightmap", BUTTON}, {"editor_tbrebuildreject", BUTTON},
    {"editor_tbgridsnap", BUTTON},       {"editor_mainviewport", VIEWPORT},
};

TEST_P(EditorLoopGL, StartBuildsEveryNamedWidgetFoundByItsOwnLookupAlone) {
    for (const NamedWidget& w : NAMED_WIDGETS) {
        // One answer for each lookup, in the order of lookup_t. For "editor_gridsize" the entry at
        // STATUSBAR, index 4, has to be true and the other five false; for "editor_notebook" all
        // six have to be false.
        const bool found[] = {m_editor.FindWindow(w.name) != nullptr,  m_editor.FindViewport(w.name) != nullptr,
                              m_editor.FindList(w.name) != nullptr,    m_editor.FindButton(w.name) != nullptr,
                              m_editor.FindStatusbar(w.name) != nullptr, m_editor.FindTextbox(w.name) != nullptr};
        for (int32 kind = WINDOW; kind <= TEXTBOX; kind++) EXPECT_EQ(found[kind], w.lookup == kind) << w.name << " " << kind;
        // The untyped search must find each name, including the OTHER ones, so a misspelt name
        // can't pass as a widget that the lookups rightly miss.
        qelUIControlMap::UIRTTIBase* record = nullptr;
        EXPECT_NE(qelUIControlMap::Find(m_editor.m_controlMap, w.name, &record), nullptr) << w.name;
    }
    EXPECT_NE((qelUIControlMap::FindTyped<ag_notebook>(m_editor.m_controlMap, "editor_notebook")), nullptr);
    EXPECT_NE((qelUIControlMap::FindTyped<ag_box>(m_editor.m_controlMap, "editor_leveleditbox")), nullptr);
    EXPECT_NE((qelUIControlMap::FindTyped<ag_pane>(m_editor.m_controlMap, "editor_leveleditpane")), nullptr);
    EXPECT_EQ(m_editor.FindButton("editor_nosuchbutton"), nullptr);

    qelTkWindow* window = m_editor.FindWindow("editor_mainwindow");
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Qel Editor");
    EXPECT_TRUE(window->IsShown());
    const qelTkRect r = window->DisplayRect();
    EXPECT_EQ(std::vector<int32>({r.x, r.y, r.w, r.h}), std::vector<int32>({0, 0, SCREEN_W, SCREEN_H}));
    auto* notebook = qelUIControlMap::FindTyped<ag_notebook, qelTkNotebook>(m_editor.m_controlMap, "editor_notebook");
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(notebook->TabCount(), 5);
    for (const char* tab : {"Level Editor", "Texture Set Editor", "Model Editor", "Animation Editor", "Particle Editor"}) {
        EXPECT_NE(notebook->FindTab(tab), nullptr) << tab;
    }
    auto* pane = qelUIControlMap::FindTyped<ag_pane, qelTkPane>(m_editor.m_controlMap, "editor_leveleditpane");
    EXPECT_EQ(pane->DividerPosition(), 890);

    // The padding blanks belong to the text the interface is built with. Once a mode button has
    // been clicked, the text set in its place has none.
    EXPECT_EQ(StatusText("editor_statusmode"), "Mesh Edit Mode        ");
    // Before the first tick the bar still shows the bare format; Tick later fills in the position
    // of the eye.
    EXPECT_EQ(StatusText("editor_statusbar"), "X: %f Y: %f Z: %f");
    EXPECT_EQ(StatusText("editor_gridsize"), "Grid Snap Size: 10.240000") << "the size it snaps to from the start";
    EXPECT_EQ(m_editor.FindTextbox("editor_tbtransformsy")->GetText(), std::string("1"));
    EXPECT_EQ(m_editor.FindTextbox("editor_tbtransformrz")->GetText(), std::string("0"));
    EXPECT_EQ(qelEditor::viewDistance, 4096.0f);
    EXPECT_EQ(qelEditor::editMode, EDITMODE_MESH);
    EXPECT_EQ(m_editor.m_flags, uint32{EDF_LEVELRUNS});
    EXPECT_EQ(qelEditor::cLocal, &m_editor);
    EXPECT_TRUE(m_editor.FindButton("editor_tbmodemesh")->GetState());
    EXPECT_FALSE(m_editor.FindButton("editor_tbmoderegion")->GetState());
    EXPECT_TRUE(m_editor.FindButton("editor_tbgridsnap")->GetState());

    QelViewport* viewport = m_editor.MainViewport();
    EXPECT_FLOAT_EQ(viewport->m_gridSize, 10.24f);
    EXPECT_EQ(viewport->m_angleSnap, 3.0f);
    EXPECT_EQ(viewport->m_snap, 1);
    // The player looks through the viewport's own view by pointer. That pointer would dangle once
    // the window is gone, which is why the restart test expects Stop to clear it.
    EXPECT_EQ(m_game->GetLocalPlayer(0)->m_pView, &viewport->m_view);
    qelTkTlist* actors = m_editor.FindList("editor_actorlist");
    ASSERT_GT(actors->Count(), 1) << "the placeable definitions under \"Actors\"";
    EXPECT_STREQ(actors->ItemAt(0)->text, "Actors");
    qelTkTlist* models = m_editor.FindList("editor_modellist");
    ASSERT_GT(models->Count(), 1);
    EXPECT_STREQ(models->ItemAt(0)->text, "models/");
    // Entry 0 is the folder heading at the top of the list, so the check starts at 1, where the
    // mesh files sit one level below it.
    for (int32 i = 1; i < models->Count(); i++) {
        EXPECT_NE(std::string(models->ItemAt(i)->text).find(".staticmesh"), std::string::npos) << i;
        EXPECT_EQ(models->ItemAt(i)->depth, 1);
    }
    EXPECT_GT(m_editor.m_componentProperties.Count(), 0u) << "the component property descriptions are read";

    // A picture for a person to look at.
    std::filesystem::create_directories("test-output");
    // The interface is drawn into a target of the display's size, since the test window has a size
    // of its own. The lambda unbinds the target and restores the window's viewport before it
    // returns the pixels.
    const std::vector<uint8> frame = [&] {
        qelRefCountPtr<qelRHIRenderTarget> target = State().CreateRenderTarget(SCREEN_W, SCREEN_H, RBB_COLOR | RBB_DEPTH, 1);
        qelRefCountPtr<qelRHITexture> texture = State().Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA,
                                                                        RTPF_RGBA8, RTA_RENDERTARGET, SCREEN_W, SCREEN_H, 1);
        target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
        State().BindRenderTarget(target.Get());
        State().SetViewport(0, 0, SCREEN_W, SCREEN_H);
        Clear(0, 0, 0);
        // The splash would cover part of the main window in the picture, so its time is run out
        // before the drawing.
        PassSplashTime(3000);
        UI_Draw();
        std::vector<uint8> pixels(static_cast<size_t>(SCREEN_W * SCREEN_H * 4));
        void* data = pixels.data();
        target->ReadPixels(0, &data);
        State().UnbindRenderTarget();
        State().SetViewport(0, 0, W, H);
        return pixels;
    }();
    rendertest::SaveReadback(frame, SCREEN_W, SCREEN_H, "editor_main");
}

// A frame of the whole window as the program makes it: the editor's tick,
// then the interface drawn, with no viewport set in between.
std::vector<uint8> TickAndDrawFrame(qelEditor& editor) {
    // Returns the frame as RGBA bytes, 1280 * 720 * 4 = 3686400 of them. The target and texture
    // are counted references that go at the return, so the target is unbound before that and the
    // viewport set back to the window's size.
    qelRHIState& state = *qelRHI::cState;
    qelRefCountPtr<qelRHIRenderTarget> target = state.CreateRenderTarget(SCREEN_W, SCREEN_H, RBB_COLOR | RBB_DEPTH, 1);
    qelRefCountPtr<qelRHITexture> texture = state.Create2DTexture(nullptr, RTW_CLAMP, RTF_NEAREST, RTDF_RGBA,
                                                                  RTPF_RGBA8, RTA_RENDERTARGET, SCREEN_W, SCREEN_H, 1);
    target->AttachColor(0, texture.Get(), RTPF_RGBA8, 0);
    state.BindRenderTarget(target.Get());
    state.SetViewport(0, 0, SCREEN_W, SCREEN_H);
    state.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    state.Clear(RBB_COLOR | RBB_DEPTH);
    // Whatever render state Tick leaves changed carries over into UI_Draw and shows in the pixels,
    // which is what the region mode test looks for. Setting the viewport again between these two
    // calls would hide it.
    editor.Tick();
    UI_Draw();
    std::vector<uint8> pixels(static_cast<size_t>(SCREEN_W * SCREEN_H * 4));
    void* data = pixels.data();
    target->ReadPixels(0, &data);
    state.UnbindRenderTarget();
    state.SetViewport(0, 0, W, H);
    return pixels;
}

// The picking of the region modes' ticks leaves the drawing alone: the
// caption, tabs, menu bar and toolbar above the viewport look as they do
// outside the modes.
TEST_P(EditorLoopGL, TheMenusAndToolbarAboveTheViewportAreDrawnAlikeInTheRegionDrawingModes) {
    PassSplashTime(3000);
    QelViewport* viewport = m_editor.MainViewport();
    ASSERT_NE(viewport, nullptr);
    ClickButton("editor_tbmoderegion");
    // A region to grow from, selected, for the create mode.
    qelRegionObject* region = MakeRegion(MakeVertex(0, 0, 0), MakeVertex(100, 0, 0), MakeVertex(0, 100, 0));
    // The reference frame is taken after the region button is pressed and the region made, so the
    // later frames differ from it only by the drawing mode and the selection.
    const std::vector<uint8> plain = TickAndDrawFrame(m_editor);
    const qelTkRect view = viewport->DisplayRect();
    ASSERT_GT(view.y, 40) << "the bars lie above the viewport";
    // Rows counted from the bottom in the read picture.
    const size_t bandStart = static_cast<size_t>((SCREEN_H - view.y) * SCREEN_W * 4);
    const std::vector<uint8> bars(plain.begin() + static_cast<std::ptrdiff_t>(bandStart), plain.end());
    // Two black frames would also compare equal, so the reference must first show a good number of
    // bright bytes.
    ASSERT_GT(std::count_if(bars.begin(), bars.end(), [](uint8 c) { return c > 64; }), 10000) << "the bars are drawn";

    struct Mode {
        const char* name;
        // A plain function pointer, to which lambdas without captures convert; the region
        // therefore comes in as an argument.
        void (*enter)(qelRegionObject* region);
    };
    const Mode modes[] = {
        {"draw shape", [](qelRegionObject*) { qelEditor::RegionCommand(4); }},
        {"region create",
         [](qelRegionObject* selected) {
             // The create mode grows from the selected region. It is selected here and not
             // earlier, so the reference frame shows the region unselected.
             selected->Flags |= AF_EDITORSELECTED;
             qelEditor::RegionCommand(3);
         }},
    };
    for (const Mode& mode : modes) {
        mode.enter(region);
        ASSERT_TRUE(qelEditor::bRegionShapeMode || qelEditor::bRegionCreateMode) << mode.name;
        const std::vector<uint8> drawing = TickAndDrawFrame(m_editor);
        int differing = 0;
        // Counts differing bytes, not pixels, from the first row of the bars upwards. The viewport
        // below is left out, as its contents may change with the mode.
        for (size_t at = bandStart; at < drawing.size(); at++) differing += drawing[at] != plain[at];
        EXPECT_EQ(differing, 0) << mode.name;
        if (differing) rendertest::SaveReadback(drawing, SCREEN_W, SCREEN_H, "editor_region_mode_bars");
        qelEditor::DeselectAll();
    }
}

TEST_P(EditorLoopGL, QelstudioAsksForTheEditorAndARestartRebuildsTheInterfaceKeepingTheMapPath) {
    // While the editor runs, a second "qelstudio" brings it forward and keeps its level.
    qelTkWindow* main = m_editor.FindWindow("editor_mainwindow");
    ASSERT_NE(main, nullptr);
    // A second window takes the focus away, so that the focus returning to the main window can be
    // put down to the command.
    qelTkWindow* other = qelTkWindow::New(m_driver, 0);
    ASSERT_NE(other, nullptr);
    other->ShowWindow();
    qelTkProcessQueues();
    ASSERT_EQ(qelTkFocusedWindow(), other);
    // Cleared first so that a state asked for by the command would show.
    m_game->m_pendingGameState = GAMESTATE_NONE;
    Cmd_ExecuteString("qelstudio", 0);
    qelTkProcessQueues();
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE) << "no new editor loop";
    EXPECT_EQ(qelTkFocusedWindow(), main);
    other->Close();
    qelTkProcessQueues();

    // With no editor running, the same command has to ask for the editor's game state.
    m_editor.Stop();
    Cmd_ExecuteString("qelstudio", 0);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_EDITOR);
    m_editor.Start();
    // This loop is a separate object from m_editor and isn't started. The test only looks at its
    // type, owns it and deletes it.
    qelGameLoop* made = qelGameLoopRecord::Create(GAMESTATE_EDITOR);
    EXPECT_NE(dynamic_cast<qelEditor*>(made), nullptr) << "the game finds the editor's loop by its id";
    delete made;

    // The map path is static and must survive the restart. The text and the button state set next
    // live in widgets, which Start builds anew with their first values.
    qelEditor::mapPath = "levels/kept.map";
    m_editor.FindTextbox("editor_tbtransformx")->SetText("12");
    ClickButton("editor_btnhideactor");
    m_editor.Stop();
    EXPECT_EQ(qelEditor::cLocal, nullptr);
    EXPECT_EQ(m_editor.MainViewport(), nullptr);
    EXPECT_EQ(m_game->GetLocalPlayer(0)->m_pView, nullptr) << "no view into a closed window";
    // The windows are counted after the queues have run, because a closed window can stay in the
    // driver's list until then.
    qelTkProcessQueues();
    EXPECT_EQ(m_driver->WindowCount(), 0);

    m_editor.Start();
    EXPECT_EQ(qelEditor::mapPath, qelStr("levels/kept.map"));
    EXPECT_EQ(ShownWindows(), 2) << "the main window and the splash";
    EXPECT_EQ(m_editor.FindTextbox("editor_tbtransformx")->GetText(), std::string("0"));
    EXPECT_FALSE(m_editor.FindButton("editor_btnhideactor")->GetState());
    EXPECT_EQ(m_editor.m_flags, uint32{EDF_LEVELRUNS});
}

// Each toggle sets and clears what it switches, read back through the state
// it changes.
struct ToggleCase {
    const char* name;
    int32 number;
    // Reads the switch itself, not the button, so a button that goes down without changing
    // anything is caught.
    bool (*on)(const qelEditor& editor);
};

const ToggleCase TOGGLES[] = {
    {"editor_btnwireframe", TB_WIREFRAME, [](const qelEditor&) { return g_pRenderScene->m_bWireframe; }},
    {"editor_btnortho", TB_ORTHO, [](const qelEditor& e) { return e.MainViewport()->Orthographic(); }},
    {"editor_btnhidemesh", TB_HIDEMESH, [](const qelEditor& e) { return (e.m_flags & 0x01) != 0; }},
    {"editor_btnhidefog", TB_HIDEFOG, [](const qelEditor& e) { return (e.m_flags & 0x08) != 0; }},
    {"editor_btnhideregion", TB_HIDEREGION, [](const qelEditor& e) { return (e.m_flags & 0x02) != 0; }},
    {"editor_btnhideactor", TB_HIDEACTOR, [](const qelEditor& e) { return (e.m_flags & 0x04) != 0; }},
    {"editor_tbgridsnap", TB_GRIDSNAP, [](const qelEditor& e) { return e.MainViewport()->m_snap != 0; }},
};

TEST_P(EditorLoopGL, EachToggleSetsAndClearsItsSwitchAndTheModeButtonsPressOneAtATime) {
    for (const ToggleCase& c : TOGGLES) {
        // The state at the start is read and not assumed: grid snap begins switched on and goes 1,
        // 0, 1, while the hide flags begin clear and go 0, 1, 0.
        const bool before = c.on(m_editor);
        const uint32 othersBefore = m_editor.m_flags;
        ClickButton(c.name);
        EXPECT_NE(c.on(m_editor), before) << c.name;
        ClickButton(c.name);
        EXPECT_EQ(c.on(m_editor), before) << c.name;
        // The whole flag word is compared after the second click, so a toggle that leaves another
        // one's bit changed fails too.
        EXPECT_EQ(m_editor.m_flags, othersBefore) << c.name;
    }
    // The scene outlives the test, so the wireframe switch is left off for those that follow.
    g_pRenderScene->m_bWireframe = false;

    struct ModeCase {
        const char* button;
        int32 mode;
        const char* text;
    };
    // The actor mode is in the list twice on purpose: clicking the button of the current mode must
    // leave it pressed, not release it as a toggle would.
    const ModeCase modes[] = {{"editor_tbmoderegion", 1, "Region Edit Mode"},
                              {"editor_tbmodeactor", 2, "Actor Edit Mode"},
                              {"editor_tbmodeactor", 2, "Actor Edit Mode"},
                              {"editor_tbmodemesh", 0, "Mesh Edit Mode"}};
    const char* buttons[] = {"editor_tbmodemesh", "editor_tbmoderegion", "editor_tbmodeactor"};
    for (const ModeCase& c : modes) {
        ClickButton(c.button);
        EXPECT_EQ(qelEditor::editMode, c.mode) << c.button;
        EXPECT_EQ(StatusText("editor_statusmode"), c.text);
        // The buttons are listed in the order of the mode numbers, so the index of the pressed one
        // equals c.mode. In mode 2 only "editor_tbmodeactor" may be down.
        for (int32 i = 0; i < 3; i++) EXPECT_EQ(m_editor.FindButton(buttons[i])->GetState(), i == c.mode) << c.button;
    }

    // A toggle whose button is gone does nothing.
    qelUIControlMap::Clear(m_editor.m_controlMap);
    m_editor.ToolbarAction(TB_HIDEMESH);
    m_editor.ToolbarAction(TB_MODEACTOR);
    EXPECT_EQ(m_editor.m_flags, uint32{EDF_LEVELRUNS});
}

TEST_P(EditorLoopGL, TheOrthographicViewDrawsToTheFixedFarClipAndThePerspectiveOneToTheSlider) {
    PassSplashTime(3000);
    // A distance that is neither the starting 4096 nor the fixed 20000, so each expected far clip
    // can come from one source only.
    qelEditor::viewDistance = 9000.0f;
    QelViewport* viewport = m_editor.MainViewport();
    ASSERT_NE(viewport, nullptr);
    // The last step returns to the orthographic view after the perspective one, to show that the
    // slider's 9000 doesn't stay behind.
    for (bool ortho : {true, false, true}) {
        // The button flips the state, so it is clicked only when the viewport isn't already in the
        // wanted one.
        if (viewport->Orthographic() != ortho) ClickButton("editor_btnortho");
        m_editor.Tick();
        UI_Draw();
        EXPECT_EQ(viewport->m_view.m_zFar, ortho ? 20000.0f : 9000.0f) << ortho;
    }
}

TEST_P(EditorLoopGL, EachGridSizeEntrySetsTheViewportsGridAndShowsIt) {
    qelTkMenu* bar = MenuBar();
    ASSERT_NE(bar, nullptr);
    // Menu items are reached by position, and their texts are checked first so that a changed
    // order fails here and not in a wrong action.
    qelTkMenuItem* view = bar->Root()->At(1);
    ASSERT_STREQ(view->text, "View");
    qelTkMenuItem* sizes = view->At(1);
    ASSERT_STREQ(sizes->text, "Grid Size");
    struct Case {
        const char* entry;
        float size;
        const char* shown;
    };
    // The text is the stored float with six decimals. 30.72 has no exact float, and the nearest
    // one lies just below it and prints as 30.719999, while 10.24 still prints as 10.240000.
    const Case cases[] = {{"2.56", 2.56f, "Grid Snap Size: 2.560000"},   {"5.12", 5.12f, "Grid Snap Size: 5.120000"},
                          {"10.24", 10.24f, "Grid Snap Size: 10.240000"}, {"20.48", 20.48f, "Grid Snap Size: 20.480000"},
                          {"30.72", 30.72f, "Grid Snap Size: 30.719999"}, {"40.96", 40.96f, "Grid Snap Size: 40.959999"}};
    ASSERT_EQ(sizes->Count(), 6);
    for (int32 i = 0; i < 6; i++) {
        const Case& c = cases[i];
        EXPECT_STREQ(sizes->At(i)->text, c.entry);
        sizes->At(i)->Run();
        EXPECT_EQ(m_editor.MainViewport()->m_gridSize, c.size) << c.entry;
        EXPECT_EQ(StatusText("editor_gridsize"), c.shown) << c.entry;
    }

    // "Toggle Grid Snap" keeps the toolbar's button in step.
    qelTkMenuItem* snap = view->At(0);
    ASSERT_STREQ(snap->text, "Toggle Grid Snap");
    snap->Run();
    // Snapping is on from the start, so a single run of the entry turns it off. The button must
    // follow although it wasn't clicked itself.
    EXPECT_EQ(m_editor.MainViewport()->m_snap, 0);
    EXPECT_FALSE(m_editor.FindButton("editor_tbgridsnap")->GetState());
}

TEST_P(EditorLoopGL, TickPassesOverHiddenAndUnseenObjectsDeletesTheRemovedAndKeepsTheStatusRow) {
    QelViewport* viewport = m_editor.MainViewport();
    // A 90 degree view from a height of 1000 reaches far less than 8000 units sideways on the
    // ground, so the regions at x 0 are seen and the one at x 8000 is not.
    LookDown(viewport->m_view, qelVec3(0.0f, 0.0f, 1000.0f));
    // A region stands at the centre of its vertices once ticked.
    auto region = [](float x) {
        qelRegionObject* made = MakeRegion(MakeVertex(x, 0, 0), MakeVertex(x + 90, 0, 0), MakeVertex(x, 90, 0));
        // An origin that ticking can't produce here, used as a mark: while it stays, the region
        // wasn't ticked. The region at 0 moves to ((0 + 90 + 0) / 3, (0 + 0 + 90) / 3), which is
        // (30, 30).
        made->vOrigin = qelVec3(-1, -1, -1);
        return made;
    };
    qelRegionObject* seen = region(0.0f);
    qelRegionObject* hidden = region(0.0f);
    hidden->Flags |= AF_HIDDEN;
    qelRegionObject* unseen = region(8000.0f);
    // No region refers to this vertex, so once it is marked as removed nothing keeps it in the
    // level.
    qelVertexObject* removed = MakeVertex(5, 5, 0);
    removed->Remove();
    const qelVec3 unticked(-1, -1, -1);

    m_editor.Tick();
    EXPECT_EQ(seen->vOrigin, qelVec3(30, 30, 0));
    EXPECT_EQ(hidden->vOrigin, unticked);
    EXPECT_EQ(unseen->vOrigin, unticked);
    bool listed = false;
    // Compares addresses only. The vertex may be deleted by now, so the pointer must not be
    // followed.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) listed |= object == removed;
    EXPECT_FALSE(listed) << "removed and unreferenced: deleted";
    const qelVec3& eye = viewport->m_view.m_origin;
    EXPECT_EQ(StatusText("editor_statusbar"), qelStr::Format("X: %f Y: %f Z: %f", eye.x, eye.y, eye.z));
    // The check above follows wherever the eye is; this one fixes the numbers, and so also shows
    // that the tick didn't move the camera.
    EXPECT_EQ(StatusText("editor_statusbar"), "X: 0.000000 Y: 0.000000 Z: 1000.000000");

    // The level stopped: one more pass after a deletion, then none.
    seen->vOrigin = unticked;
    // Without EDF_LEVELRUNS the deletion flag alone allows one pass over the objects, and Tick
    // clears it. The next tick finds no flag and leaves the mark in place.
    m_editor.m_flags = EDF_OBJECTDELETED;
    m_editor.Tick();
    EXPECT_EQ(seen->vOrigin, qelVec3(30, 30, 0));
    EXPECT_EQ(m_editor.m_flags, 0u);
    seen->vOrigin = unticked;
    m_editor.Tick();
    EXPECT_EQ(seen->vOrigin, unticked);

    // Without a viewport nothing is passed over.
    m_editor.m_flags = EDF_LEVELRUNS;
    // With the control map empty Tick finds no viewport and so has no view to test against. The
    // far region is ticked now: (8000 + 8090 + 8000) / 3 is 8030.
    qelUIControlMap::Clear(m_editor.m_controlMap);
    m_editor.Tick();
    EXPECT_EQ(unseen->vOrigin, qelVec3(8030, 30, 0));
}

TEST_P(EditorLoopGL, TheOpenDialogLoadsFromTheBaseFolderAndAFailedLoadKeepsTheCaption) {
    // The dialog works on files on disk, so the packed level is first copied below the base
    // folder.
    const std::string demo = PlaceFromPackage(DEMO);
    // A load that fails must leave the caption without a path, as it was before any level was
    // opened.
    m_editor.FileChosen(EFA_OPEN, m_baseDir.File("levels/missing.map").c_str());
    EXPECT_EQ(Caption(), "Qel Editor");

    qelTkWindow* window = m_editor.OpenFileDialog(EFA_OPEN);
    qelTkFileDialog* dialog = DialogOf(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsSaveDialog());
    // The dialog's folder is compared with the canonical path, since a temporary folder may be
    // reached through a link.
    EXPECT_EQ(std::filesystem::path(dialog->GetDirectory()), std::filesystem::canonical(m_baseDir.Path()));
    const qelTkRect r = window->DisplayRect();
    // 60 percent of 1280 is 768. The height is 768 * 0.618034, about 474.65, cut to 474, and
    // centring puts the left edge at (1280 - 768) / 2 = 256.
    EXPECT_EQ(r.w, SCREEN_W * 60 / 100);
    EXPECT_EQ(r.h, static_cast<int32>(static_cast<float>(r.w) * 0.618034f));
    EXPECT_EQ(r.x, (SCREEN_W - r.w) / 2);
    // The expected path is built before the choice, while the dialog is certain to exist.
    const std::string chosen = std::string(dialog->GetDirectory()) + "/" + DEMO;
    dialog->Choose(DEMO);
    EXPECT_EQ(Caption(), "Qel Editor - (" + chosen + ")");
    EXPECT_EQ(qelEditor::mapPath, qelStr(chosen.c_str()));
    EXPECT_GT(m_editor.m_lightmapLookups.Length() + 0u, 0u) << "the level is in the editor";

    // A path that looks like a format is shown as it stands.
    const std::string odd = m_baseDir.Write("levels/100%s.map", m_baseDir.Read("levels/demo.map"));
    m_editor.FileChosen(EFA_OPEN, odd.c_str());
    EXPECT_EQ(Caption(), "Qel Editor - (" + odd + ")");
}

TEST_P(EditorLoopGL, ASaveBeforeABuildRunsTheBuildOnTheQuotedPathAndAFailedOrUnsafeOneRunsNothing) {
    // The saves below need a level to write.
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    struct Case {
        const char* what;
        editorFileAction_t action;
        std::string path;
        bool saved;
        std::string ran;  // empty: nothing
    };
    const std::string folder = m_baseDir.Path().string();
    // The blank and the semicolon in the first path mean something to the console, so the path
    // must be in quotes. The paths with a quote or a tab are still saved, but no build line can
    // carry them; the one in a missing folder can't be written at all.
    const Case cases[] = {
        {"lightmap", EFA_SAVE_THEN_LIGHTMAP, folder + "/a b;quit.map", true,
         "buildlightmap \"" + folder + "/a b;quit.map\""},
        {"reject", EFA_SAVE_THEN_REJECT, folder + "/r.map", true, "buildreject \"" + folder + "/r.map\""},
        {"plain save", EFA_SAVE, folder + "/s.map", true, ""},
        {"a quote", EFA_SAVE_THEN_LIGHTMAP, folder + "/q\".map", true, ""},
        {"a control character", EFA_SAVE_THEN_REJECT, folder + "/t\t.map", true, ""},
        {"unwritable", EFA_SAVE_THEN_LIGHTMAP, folder + "/missing/m.map", false, ""},
    };
    for (const Case& c : cases) {
        s_ranLines.clear();
        // Forgets earlier warnings, so the last one looked at below belongs to this case.
        m_system.Forget();
        const std::string captionBefore = Caption();
        m_editor.FileChosen(c.action, c.path.c_str());
        EXPECT_EQ(std::filesystem::exists(c.path), c.saved) << c.what;
        EXPECT_EQ(Caption(), c.saved ? "Qel Editor - (" + c.path + ")" : captionBefore) << c.what;
        EXPECT_EQ(s_ranLines, c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran}) << c.what;
        // True when the level was written and a build was asked for but not run. A plain save asks
        // for none and a failed save never reaches the build, so neither may give the warning.
        const bool refused = c.saved && c.ran.empty() && c.action != EFA_SAVE;
        const std::vector<std::string> warnings = m_system.Warnings();
        const bool said = !warnings.empty() && warnings.back().find(c.path) != std::string::npos &&
                          warnings.back().find("cannot be passed to the console") != std::string::npos;
        EXPECT_EQ(said, refused) << c.what;
    }

    // The buttons open a save dialog whose choice saves, then builds.
    ClickButton("editor_tbrebuildlightmap");
    qelTkFileDialog* dialog = DialogOf(m_driver->LastWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsSaveDialog());
    s_ranLines.clear();
    // Put together before the choice is made, as the dialog closes with it.
    const std::string chosen = std::string(dialog->GetDirectory()) + "/chosen.map";
    dialog->Choose("chosen.map");
    EXPECT_EQ(s_ranLines, std::vector<std::string>{"buildlightmap \"" + chosen + "\""});
}

// A toolbar toggle clicked through the display keeps the keyboard where it
// was: neither a Return in the main window nor the Return that answers the
// save dialog presses it again.
TEST_P(EditorLoopGL, AClickedToolbarToggleIsPressedByNoReturnAloneOrMeantForTheSaveDialog) {
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    PassSplashTime(3000);
    QelViewport* viewport = m_editor.MainViewport();
    qelTkButton* ortho = m_editor.FindButton("editor_btnortho");
    ASSERT_TRUE(viewport && ortho);
    // The button's place is known once the window is laid out, and the click is aimed at its
    // centre.
    m_editor.FindWindow("editor_mainwindow")->Update();
    ClickAt(ortho->DisplayRect());
    ASSERT_TRUE(ortho->GetState()) << "the click pressed the top view";
    ASSERT_TRUE(viewport->Orthographic());

    // Return and Space are the keys that could press a button holding the keyboard, so both are
    // tried.
    for (int32 key : {QEL_TK_KEY_RETURN, QEL_TK_KEY_SPACE}) {
        Key(key, key);
        EXPECT_TRUE(ortho->GetState() && viewport->Orthographic()) << "key " << key << " with no dialog open";
        // If a key did release the button, it is pressed again, so that one failure doesn't spoil
        // the check of the next key.
        if (!ortho->GetState()) ClickAt(ortho->DisplayRect());
    }
    ASSERT_TRUE(ortho->GetState());

    // Ctrl goes down as a key of its own, through the driver's keyboard state, and is released
    // after the S, as a person would do it.
    KeyDown(QEL_TK_KEY_LCTRL, 0);
    Key('s', 's');
    KeyUp(QEL_TK_KEY_LCTRL, 0);
    qelTkFileDialog* dialog = DialogOf(m_driver->LastWindow());
    ASSERT_NE(dialog, nullptr) << "Ctrl+S opened the save dialog";
    // Worked out now because the Return below closes the dialog, and its pointer must not be used
    // after that.
    const std::string saved = std::string(dialog->GetDirectory()) + "/keys.map";
    for (const char* c = "keys.map"; *c; c++) Key(*c, *c);
    Key(QEL_TK_KEY_RETURN, '\r');
    EXPECT_TRUE(std::filesystem::exists(saved)) << "Return saved";
    EXPECT_EQ(ShownWindows(), 1) << "and closed the dialog";
    EXPECT_TRUE(ortho->GetState()) << "the dialog's Return";
    EXPECT_TRUE(viewport->Orthographic());
}

// S taken by the viewport as flight, its release by the save dialog that
// Ctrl+S opened: once the dialog is answered the camera stays where it was.
TEST_P(EditorLoopGL, AFlightKeyHeldIntoTheSaveDialogLeavesTheCameraStillAfterwards) {
    QelViewport* viewport = nullptr;
    // An ASSERT inside the helper leaves only the helper. This wrapper ends the test as well,
    // before a null viewport could be used.
    ASSERT_NO_FATAL_FAILURE(ClickIntoTheViewport(viewport));
    KeyDown(QEL_TK_KEY_LCTRL, 0);
    KeyDown('s', 's');
    EXPECT_TRUE(viewport->m_modeFlags & QEL_VIEWPORT_KEY_S) << "the viewport took S as backward flight";
    ASSERT_NE(DialogOf(m_driver->LastWindow()), nullptr) << "Ctrl+S opened the save dialog";
    // Taken after the S but before the next frame. Flight moves the camera when a frame is drawn,
    // so this is the place it must still have at the end.
    const qelVec3 before = viewport->m_view.m_origin;
    UI_Draw();
    // The dialog has the keyboard by now, so the viewport doesn't get this release itself and must
    // let go of the key in some other way.
    KeyUp('s', 's');
    KeyUp(QEL_TK_KEY_LCTRL, 0);
    Key(QEL_TK_KEY_ESCAPE, 27);
    ASSERT_EQ(ShownWindows(), 1) << "Escape closed the dialog";
    for (int32 frame = 0; frame < 3; frame++) UI_Draw();
    EXPECT_EQ(viewport->m_view.m_origin, before);
}

// W held in the viewport, then the program window loses the focus and the
// key's release goes to another window: the session lets go of the key in
// the interface too, so the camera stops where it was.
TEST_P(EditorLoopGL, AFlightKeyHeldAsTheWindowLosesTheFocusLeavesTheCameraStill) {
    QelViewport* viewport = nullptr;
    ASSERT_NO_FATAL_FAILURE(ClickIntoTheViewport(viewport));
    qelInput input;
    // The session reads its events from g_pInput, so an input object of the test's own takes its
    // place and holds nothing but what is pushed here. The old pointer is put back after the
    // second ProcessEvents.
    qelInput* const saved = std::exchange(g_pInput, &input);
    qelSessionLocal session;
    input.m_events.Push({IEV_KEYDOWN, 'w', 0, 0, KEYMOD_CARRIED, -1});
    session.ProcessEvents();
    ASSERT_TRUE(viewport->m_modeFlags & QEL_VIEWPORT_KEY_W) << "the viewport took W as forward flight";
    const qelVec3 start = viewport->m_view.m_origin;
    UI_Draw();
    // Shows that the held key does move the camera, so the stillness checked at the end means that
    // the key was let go.
    EXPECT_NE(viewport->m_view.m_origin, start) << "a drawn frame flies the held key";
    // No release event is pushed; the lost focus alone has to free the key.
    input.m_bFocusLost = true;
    session.ProcessEvents();
    g_pInput = saved;
    // The key is held in two places, the viewport's flags and the driver's keyboard, and both must
    // forget it.
    EXPECT_FALSE(viewport->m_modeFlags & QEL_VIEWPORT_HELD_KEYS);
    EXPECT_FALSE(m_driver->Keyboard().IsPressed('w'));
    const qelVec3 stopped = viewport->m_view.m_origin;
    for (int32 frame = 0; frame < 3; frame++) UI_Draw();
    EXPECT_EQ(viewport->m_view.m_origin, stopped);
}

// Ctrl+X and Ctrl+O go on at once while nothing is unsaved; with unsaved
// changes they ask first: Cancel keeps everything, Discard goes on, Save
// saves through the save dialog and then goes on.
TEST_P(EditorLoopGL, CtrlXAndCtrlOAskFirstOnlyWhenTheLevelHasUnsavedChanges) {
    PassSplashTime(3000);
    qelTkWindow* main = m_editor.FindWindow("editor_mainwindow");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    m_game->m_pendingGameState = GAMESTATE_NONE;
    // Hands the shortcut straight to the main window with Ctrl as a modifier. It captures main by
    // reference, so it keeps working after the restart below gives main the new window.
    auto press = [&](int32 key) {
        main->FocusNow();
        main->DeliverKey(true, key, QEL_TK_MOD_LCTRL, key);
        qelTkProcessQueues();
    };
    // The question is known by its caption and looked for only in the last window. One that is
    // closing no longer counts as asking.
    auto asked = [&] {
        qelTkWindow* last = m_driver->LastWindow();
        return last && last->IsShown() && !last->IsClosing() && std::string(last->GetCaption()) == "Unsaved Changes";
    };
    // Sends Escape straight to the file dialog and checks that the main window alone is left, so
    // that the next step starts from a known state.
    auto escapeDialog = [&] {
        qelTkFileDialog* dialog = DialogOf(m_driver->LastWindow());
        ASSERT_NE(dialog, nullptr);
        dialog->Events().Post(nullptr, "key-down", "%i %i %i", QEL_TK_KEY_ESCAPE, 0, 0);
        qelTkProcessQueues();
        ASSERT_EQ(ShownWindows(), 1);
    };

    press('o');
    ASSERT_FALSE(asked()) << "nothing changed: no question";
    ASSERT_NE(DialogOf(m_driver->LastWindow()), nullptr) << "the open dialog at once";
    escapeDialog();

    // An actor moved is an unsaved change.
    qelActorObject* moved = nullptr;
    // Any actor will do, so the walk ends at the first one.
    for (qelGameObject* object = qelGameObject::First(); object && !moved; object = object->Next()) {
        moved = dynamic_cast<qelActorObject*>(object);
    }
    ASSERT_NE(moved, nullptr);
    // The origin is written directly and nothing is told of it, so the unsaved change has to be
    // found from the level's objects themselves.
    moved->vOrigin.x += 64.0f;
    press('o');
    ASSERT_TRUE(asked());
    EXPECT_EQ(DialogOf(m_driver->LastWindow()), nullptr);
    Push(m_driver->LastWindow(), "Cancel");
    qelTkProcessQueues();
    EXPECT_EQ(ShownWindows(), 1) << "Cancel: back to the level";
    EXPECT_TRUE(MapFile_HasUnsavedChanges());
    // Cancel kept the change, so the same shortcut has to ask again.
    press('o');
    ASSERT_TRUE(asked());
    Push(m_driver->LastWindow(), "Discard");
    qelTkProcessQueues();
    qelTkFileDialog* open = DialogOf(m_driver->LastWindow());
    ASSERT_NE(open, nullptr) << "Discard: the open dialog";
    EXPECT_FALSE(open->IsSaveDialog());
    // Discard only led to the open dialog, and leaving that without a choice keeps the level and
    // its change. That is why Ctrl+X asks next.
    escapeDialog();

    press('x');
    ASSERT_TRUE(asked());
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE) << "the editor stays while the question is up";
    Push(m_driver->LastWindow(), "Save");
    qelTkProcessQueues();
    qelTkFileDialog* save = DialogOf(m_driver->LastWindow());
    ASSERT_NE(save, nullptr) << "Save: the save dialog";
    EXPECT_TRUE(save->IsSaveDialog());
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
    const std::string path = m_baseDir.File("kept.map");
    // The chosen file is passed in directly with the action that Save stands for here. The level
    // must be written before the title is asked for.
    m_editor.FileChosen(EFA_SAVE_THEN_EXIT, path.c_str());
    EXPECT_FALSE(m_baseDir.Read("kept.map").empty()) << "saved";
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE) << "then left";
    qelTkProcessQueues();
    m_editor.Stop();
    // Cleared so that the title seen later can only come from the second Ctrl+X.
    m_game->m_pendingGameState = GAMESTATE_NONE;

    // Started again, the saved level opened and run a while: nothing is
    // unsaved, Ctrl+X leaves.
    m_editor.Start();
    PassSplashTime(3000);
    main = m_editor.FindWindow("editor_mainwindow");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(MapFile_Load(path.c_str()));
    // Ticking moves things such as a region's origin, and that must not count as a change made by
    // the user.
    for (int32 tick = 0; tick < 5; tick++) m_editor.Tick();  // the level runs in the editor
    press('x');
    EXPECT_FALSE(asked());
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    qelTkProcessQueues();
    m_editor.Stop();
    m_game->m_pendingGameState = GAMESTATE_NONE;
    // TearDown stops the editor, so the test hands it back started.
    m_editor.Start();
}

// Discard leaves with the changes lost, as asked.
TEST_P(EditorLoopGL, CtrlXOverUnsavedChangesLeavesOnDiscard) {
    PassSplashTime(3000);
    qelTkWindow* main = m_editor.FindWindow("editor_mainwindow");
    ASSERT_NE(main, nullptr);
    m_game->m_pendingGameState = GAMESTATE_NONE;
    // A single new vertex is enough to count as an unsaved change, even with no level loaded.
    MakeVertex(64.0f, 64.0f, 0.0f);
    main->FocusNow();
    main->DeliverKey(true, 'x', QEL_TK_MOD_LCTRL, 'x');
    qelTkProcessQueues();
    // A null last window would mean that the editor left at once, and the caption read on the next
    // line needs a window.
    ASSERT_NE(m_driver->LastWindow(), nullptr) << "Ctrl+X asked nothing";
    ASSERT_EQ(std::string(m_driver->LastWindow()->GetCaption()), "Unsaved Changes");
    Push(m_driver->LastWindow(), "Discard");
    qelTkProcessQueues();
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
}

// A console command that would leave the editor asks first over unsaved
// changes, as Ctrl+X does: Cancel and Escape keep the editor and the
// command does not run; Discard runs it with its words as typed; Save runs
// it once the level is written. Without changes it runs at once.
std::vector<std::string> s_leftFor;
// A held command is called twice. The first call returns at the hold and records nothing; after
// Discard or Save the line runs again, isn't held, and its first argument is recorded. After
// Cancel there is no second call.
void LeaveFor_f() {
    if (UnsavedWork_HoldsCommand()) return;
    s_leftFor.emplace_back(Cmd_Argv(1));
}

TEST_P(EditorLoopGL, ACommandThatWouldLeaveAsksOverUnsavedChangesAndRunsOnlyWhenLetGo) {
    // Static, so the command is registered once for the whole program even if the test is run
    // again.
    static bool registered = Cmd_AddCommand("editortest_leavefor", LeaveFor_f);
    ASSERT_TRUE(registered);
    PassSplashTime(3000);
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    s_leftFor.clear();
    // The blank in the quoted path shows whether the held line keeps its quotes: without them the
    // command would see "levels/a" as its first word.
    const char* line = "editortest_leavefor \"levels/a b.map\"";
    auto asked = [&] {
        qelTkWindow* last = m_driver->LastWindow();
        return last && last->IsShown() && !last->IsClosing() && std::string(last->GetCaption()) == "Unsaved Changes";
    };

    Cmd_ExecuteString(line, 0);
    EXPECT_FALSE(asked()) << "nothing changed: no question";
    EXPECT_EQ(s_leftFor, std::vector<std::string>{"levels/a b.map"});
    s_leftFor.clear();

    MakeVertex(64.0f, 64.0f, 0.0f);
    ASSERT_TRUE(MapFile_HasUnsavedChanges());
    Cmd_ExecuteString(line, 0);
    ASSERT_TRUE(asked());
    EXPECT_TRUE(s_leftFor.empty()) << "held while the question is up";
    Push(m_driver->LastWindow(), "Cancel");
    qelTkProcessQueues();
    EXPECT_EQ(ShownWindows(), 1) << "Cancel: back to the level";
    Cmd_ExecuteString(line, 0);
    ASSERT_TRUE(asked());
    // This Escape goes through the driver to whatever has the focus, so it also shows that the
    // question took the keyboard.
    Key(QEL_TK_KEY_ESCAPE, 27);
    EXPECT_EQ(ShownWindows(), 1) << "Escape answers Cancel";
    EXPECT_TRUE(s_leftFor.empty());
    EXPECT_TRUE(MapFile_HasUnsavedChanges());

    Cmd_ExecuteString(line, 0);
    ASSERT_TRUE(asked());
    Push(m_driver->LastWindow(), "Discard");
    qelTkProcessQueues();
    EXPECT_EQ(s_leftFor, std::vector<std::string>{"levels/a b.map"}) << "Discard: the command, its path one word";
    s_leftFor.clear();

    Cmd_ExecuteString(line, 0);
    ASSERT_TRUE(asked());
    Push(m_driver->LastWindow(), "Save");
    qelTkProcessQueues();
    qelTkFileDialog* save = DialogOf(m_driver->LastWindow());
    ASSERT_NE(save, nullptr) << "Save: the save dialog";
    EXPECT_TRUE(save->IsSaveDialog());
    EXPECT_TRUE(s_leftFor.empty()) << "nothing runs before the level is written";
    // Choosing a name writes the level, and the held command follows. Both are checked after the
    // queues have run, and the save must also leave nothing unsaved.
    save->Choose("kept.map");
    qelTkProcessQueues();
    EXPECT_FALSE(m_baseDir.Read("kept.map").empty()) << "saved";
    EXPECT_EQ(s_leftFor, std::vector<std::string>{"levels/a b.map"}) << "then run";
    EXPECT_FALSE(MapFile_HasUnsavedChanges());
}

// Ctrl with a letter is a shortcut wherever the keyboard is: with a
// Transform field focused it does what it does and types nothing there.
// The question goes with Escape, and each file dialog says what it does.
TEST_P(EditorLoopGL, ShortcutsTypeNothingIntoAFocusedFieldAndEachDialogSaysWhatItDoes) {
    PassSplashTime(3000);
    MakeVertex(64.0f, 64.0f, 0.0f);
    qelTkTextbox* field = m_editor.FindTextbox("editor_tbtransformx");
    ASSERT_NE(field, nullptr);
    field->SetText("1500.000000");
    struct Shortcut {
        int32 key;
        const char* caption;
    };
    for (const Shortcut& shortcut : {Shortcut{'x', "Unsaved Changes"}, Shortcut{'o', "Unsaved Changes"},
                                     Shortcut{'s', "Save Level"}}) {
        // The dialog of the pass before took the focus, so the field is given it again each time.
        ASSERT_TRUE(field->Focus());
        ASSERT_TRUE(field->IsFocused());
        KeyDown(QEL_TK_KEY_LCTRL, 0);
        // The key carries its character as well, so a field that took it would show an added
        // letter at the end of its text.
        Key(shortcut.key, shortcut.key);
        KeyUp(QEL_TK_KEY_LCTRL, 0);
        EXPECT_STREQ(field->GetText(), "1500.000000") << "Ctrl+" << static_cast<char>(shortcut.key);
        ASSERT_NE(m_driver->LastWindow(), nullptr);
        EXPECT_STREQ(m_driver->LastWindow()->GetCaption(), shortcut.caption);
        Key(QEL_TK_KEY_ESCAPE, 27);
        EXPECT_EQ(ShownWindows(), 1) << "Escape closed it";
        EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE) << "and the editor stays";
    }
    field->Focus();
    // The counterpart: without Ctrl the same field does take a character, so the unchanged text
    // above isn't due to a field that ignores all keys.
    Key('7', '7');
    EXPECT_STREQ(field->GetText(), "1500.0000007") << "a key alone is typed";

    const struct {
        editorFileAction_t action;
        const char* caption;
    } dialogs[] = {
        {EFA_OPEN, "Open Level"},
        {EFA_SAVE, "Save Level"},
        {EFA_SAVE_THEN_LIGHTMAP, "Save Level, Then Build Its Lightmaps"},
        {EFA_SAVE_THEN_REJECT, "Save Level, Then Build Its Reject Rows"},
        {EFA_SAVE_THEN_EXIT, "Save Level, Then Leave the Editor"},
        {EFA_SAVE_THEN_OPEN, "Save Level, Then Open Another"},
        {EFA_SAVE_THEN_COMMAND, "Save Level, Then Run the Held Command"},
    };
    for (const auto& dialog : dialogs) {
        // Each dialog is closed without a choice, so no file is opened or written and only the
        // caption matters.
        qelTkWindow* window = m_editor.OpenFileDialog(dialog.action);
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->GetCaption(), dialog.caption);
        window->Close();
        qelTkProcessQueues();
    }
}

// The console splits what the editor hands it into the words a build
// command reads: one word for the whole path.
TEST(EditorBuildLine, TheConsoleHandsTheBuildCommandThePathAsOneWord) {
    // Static because the command's handler is a lambda without captures, which can still reach
    // static variables.
    static std::vector<std::string> words;
    static bool registered = Cmd_AddCommand("editortest_words", [] {
        words.clear();
        for (int32 i = 1; i < Cmd_Argc(); i++) words.emplace_back(Cmd_Argv(i));
    });
    ASSERT_TRUE(registered);
    struct Case {
        const char* path;
        bool passed;
    };
    // Blanks, semicolons and a single quote may stand inside the quoted path. A double quote, a
    // line break, the byte 0x7f and bytes above it, like the two of the UTF-8 letter in the
    // seventh path, make the path one that can't be passed.
    const Case cases[] = {
        {"/base/levels/demo.map", true}, {"/base/my levels/a b.map", true}, {"/base/a;quit;b.map", true},
        {"/base/it's.map", true},        {"/base/\"q\".map", false},         {"/base/line\nbreak.map", false},
        {"/base/caf\xc3\xa9.map", false}, {"/base/del\x7f.map", false},
    };
    for (const Case& c : cases) {
        qelStr line;
        EXPECT_EQ(qelEditor::BuildCommandLine("editortest_words", c.path, line), c.passed) << c.path;
        // A refused path has no line to run.
        if (!c.passed) continue;
        // Emptied before the line runs, so words left by the case before can't pass for this one's
        // if the command isn't called.
        words.clear();
        Cmd_ExecuteString(line.c_str(), 0);
        EXPECT_EQ(words, std::vector<std::string>{c.path}) << line.c_str();
    }
}

TEST_P(EditorLoopGL, RebuildLightingLightsTheMeshesUnderTheSunAsTheRunningGameDoes) {
    ASSERT_TRUE(MapFile_Load(PlaceFromPackage(DEMO).c_str()));
    qelActor* sunOwner = nullptr;
    qelStaticMeshComponent* mesh = nullptr;
    // One walk finds both things the test needs: the owner of the sun and the first placed mesh
    // object whose component has a mesh loaded.
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        auto* actor = dynamic_cast<qelActor*>(object);
        if (!actor) continue;
        if (actor->FindComponent(&qelSunLightComponent::s_runtimeClass)) sunOwner = actor;
        // The level's placements: the game lights their vertices.
        auto* placed = dynamic_cast<qelStaticMeshObject*>(actor);
        qelStaticMeshComponent* component = placed ? placed->StaticMeshComponent() : nullptr;
        if (component && component->Mesh() && !mesh) mesh = component;
    }
    ASSERT_NE(sunOwner, nullptr) << "the demo has a sun";
    ASSERT_NE(mesh, nullptr);
    // What the sun's own tick leaves in the scene is what the rebuild uses.
    qelRenderSceneLocal& scene = g_renderSceneLocal;
    // Ticking the sun by hand gives the values to expect. They are then set to zero in the scene,
    // so what is found after the click was put there by the rebuild.
    sunOwner->FindComponent(&qelSunLightComponent::s_runtimeClass)->Tick();
    const std::vector<float> ticked(scene.m_pendingLightDirection, scene.m_pendingLightDirection + 3);
    const std::vector<float> tickedColor(scene.m_lightDirectionColor, scene.m_lightDirectionColor + 4);
    std::fill(scene.m_pendingLightDirection, scene.m_pendingLightDirection + 3, 0.0f);
    std::fill(scene.m_lightDirection, scene.m_lightDirection + 3, 0.0f);
    std::fill(scene.m_lightDirectionColor, scene.m_lightDirectionColor + 4, 0.0f);
    // Kept to compare addresses; the old buffer isn't read through it.
    const qelRHIBuffer* before = mesh->ColorBuffer().Get();

    ClickButton("editor_tbrebuildlighting");
    // The sun's tick writes the pending direction, yet the rebuild must also bring it into
    // m_lightDirection, which is why both are compared with the same three numbers.
    EXPECT_EQ(std::vector<float>(scene.m_lightDirection, scene.m_lightDirection + 3), ticked);
    EXPECT_EQ(std::vector<float>(scene.m_pendingLightDirection, scene.m_pendingLightDirection + 3), ticked);
    EXPECT_EQ(std::vector<float>(scene.m_lightDirectionColor, scene.m_lightDirectionColor + 4), tickedColor);
    EXPECT_NE(mesh->ColorBuffer().Get(), before) << "the mesh's colours were built again";
    EXPECT_TRUE(mesh->ColorBuffer().IsValid());
}

TEST_P(EditorLoopGL, TheSplashGoesAfterThreeSecondsAndTheFileKeysThenAnswerUntilExitLeavesForTheTitle) {
    qelTkWindow* main = m_editor.FindWindow("editor_mainwindow");
    ASSERT_EQ(ShownWindows(), 2);
    // Counted from the start, not from now: the time SetUp took after the
    // splash's timer began must not count against it.
    qelTkProcessTimeouts(m_startTicks + 2990);
    qelTkProcessQueues();
    EXPECT_EQ(ShownWindows(), 2) << "the splash stays 3000 ms";
    PassSplashTime(3000);
    EXPECT_EQ(ShownWindows(), 1);
    EXPECT_EQ(qelTkFocusedWindow(), main) << "the main window takes the keys from the splash";

    main->DeliverKey(true, 's', QEL_TK_MOD_LCTRL, 's');
    qelTkProcessQueues();
    ASSERT_EQ(ShownWindows(), 2) << "Ctrl+S opens the save dialog";
    qelTkFileDialog* dialog = DialogOf(m_driver->LastWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsSaveDialog());
    // The focus is asked for by window: the dialog is a widget inside it.
    EXPECT_EQ(qelTkFocusedWindow(), dialog->GetWindow()) << "the name is typed into the dialog";
    dialog->Events().Post(nullptr, "key-down", "%i %i %i", QEL_TK_KEY_ESCAPE, 0, 0);
    qelTkProcessQueues();
    ASSERT_EQ(ShownWindows(), 1);

    // A removal hook on every actor at the stop.
    auto* actor = Make<qelActorObject>();
    actor->AddComponent(&RemovalCountingComponent::s_runtimeClass);
    RemovalCountingComponent::removals = 0;
    // Kept as saved: Ctrl+X then leaves without a question.
    MapFile_MarkSaved();

    m_game->m_pendingGameState = GAMESTATE_NONE;
    // Set by hand so that leaving has something to release.
    g_pInput->m_bGrabMouse = true;
    main->FocusNow();
    // The right Ctrl is used here and the left one for the save above, so both count as the
    // shortcut's modifier.
    main->DeliverKey(true, 'x', QEL_TK_MOD_RCTRL, 'x');
    // Checked before the queues run: the title is asked for, the mouse released and the widgets
    // forgotten within the key's own call. The window itself goes when the queues are processed.
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_TITLE);
    EXPECT_FALSE(g_pInput->m_bGrabMouse);
    EXPECT_EQ(m_editor.MainViewport(), nullptr) << "the closed window's widgets are forgotten at once";
    qelTkProcessQueues();
    EXPECT_EQ(m_driver->WindowCount(), 0);
    // The loop may still be ticked between the closing of its window and Stop, so a tick without a
    // viewport must get through.
    m_editor.Tick();

    m_editor.Stop();
    // The hook has to run exactly once for the actor, neither skipped nor repeated as the level is
    // emptied.
    EXPECT_EQ(RemovalCountingComponent::removals, 1);
    EXPECT_EQ(qelEditor::cLocal, nullptr);
    EXPECT_EQ(qelGameObject::First(), nullptr) << "the players reset, the level emptied";
    // TearDown stops the editor again, so it is left running.
    m_editor.Start();
}

}  // namespace editorLoopTest
