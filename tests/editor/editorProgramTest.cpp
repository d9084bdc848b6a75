// The editor in the real program, driven as a person would: "qelstudio" at
// the console, a disk copy of the demo level opened with Ctrl+O, the level
// saved under a new name with Ctrl+S, Ctrl+X back to the title, where the
// saved level loads with "map"; and the demo's crate selected with a
// Ctrl+click and moved through the Transform tab before the save, a region
// made from three vertices plotted in vertex plot mode, and a hot key
// pressed with no pause after a context-menu choice, after which Insert in
// actor mode asks for an actor and the demo started at the console plays
// as a plain start does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "editor/editorScreenPlaces.h"
#include "editor/levelLoadsInTheGame.h"
#include "game/levelData/mapDisk.h"
#include "support/boundLines.h"
#include "support/consoleTyping.h"
#include "support/demoFigure.h"
#include "support/neededTools.h"
#include "support/pickupWalk.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/windowCapture.h"

namespace editorProgramTest {

using consoletyping::CountLogged;
using consoletyping::SendKeys;
using consoletyping::WaitForLogged;

// The viewport's side of the main window, right of the toolbar's row.
constexpr int VIEW_LEFT = 20;
constexpr int VIEW_RIGHT = 860;
constexpr int VIEW_TOP = 120;
constexpr int VIEW_BOTTOM = 660;

// Types a file name into the dialog that the keys open (Ctrl+O the open
// dialog, else the save dialog: each captioned with what it does) and sends
// it.
bool ChooseInDialog(RunningGame& game, const std::string& keys, const std::string& name) {
    const std::string shownLine =
        std::string("ui: shown \"") + (keys == "ctrl+o" ? "Open Level" : "Save Level") + "\"";
    const int shown = CountLogged(game.Dir(), shownLine);
    if (!SendKeys(game, "key " + keys) || !WaitForLogged(game, shownLine, shown)) return false;
    return SendKeys(game, "type --delay 12 '" + name + "'") && SendKeys(game, "key Return");
}

int PixelsThatDiffer(const Picture& a, const Picture& b) {
    int differing = 0;
    for (int y = VIEW_TOP; y < VIEW_BOTTOM && y < a.height && y < b.height; y++) {
        for (int x = VIEW_LEFT; x < VIEW_RIGHT && x < a.width && x < b.width; x++) {
            const uint8* p = a.At(x, y);
            const uint8* q = b.At(x, y);
            differing += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
        }
    }
    return differing;
}

// A disk copy of the demo level under the base folder; the folder's full path.
std::string PlaceTheDemo(const TempDir& base) {
    std::filesystem::create_directories(base.Path() / "levels");
    std::filesystem::copy_file(std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map", base.Path() / "levels/demo.map");
    return std::filesystem::canonical(base.Path()).string();
}

// The game up, "qelstudio" typed, and the splash gone by itself, leaving the
// keys to the editor's main window.
void StartTheEditor(RunningGame& game, const TempDir& base) {
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");
    ASSERT_TRUE(TypeAndWaitForLog(game, "qelstudio", "ui: shown \"Qel Editor\" 0 0 1280 720\n"))
        << base.Read("stdout.txt") << base.Read("stderr.txt");
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"\"")) << base.Read("stdout.txt");
}

TEST(EditorProgram, OpensTheDemoSavesItUnderANewNameAndLeavesForTheTitleWhereItLoads) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    const std::string folder = PlaceTheDemo(base);
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_NO_FATAL_FAILURE(StartTheEditor(game, base));
    Picture empty;
    ASSERT_TRUE(CaptureWindow(game, base.File("empty.png"), empty));

    ASSERT_TRUE(ChooseInDialog(game, "ctrl+o", "levels/demo.map")) << base.Read("stdout.txt");
    const std::string opened = "ui: caption \"Qel Editor - (" + folder + "/levels/demo.map)\"";
    ASSERT_TRUE(WaitForLogged(game, opened)) << base.Read("stdout.txt");
    Picture level;
    ASSERT_TRUE(CaptureWindow(game, base.File("level.png"), level));
    EXPECT_GT(PixelsThatDiffer(empty, level), 2000) << "the level's objects show in the viewport";

    ASSERT_TRUE(ChooseInDialog(game, "ctrl+s", "levels/saved.map")) << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForLogged(game, "ui: caption \"Qel Editor - (" + folder + "/levels/saved.map)\""))
        << base.Read("stdout.txt");
    EXPECT_TRUE(std::filesystem::exists(base.Path() / "levels/saved.map"));

    ASSERT_TRUE(SendKeys(game, "key ctrl+x"));
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"Qel Editor - (")) << base.Read("stdout.txt");
    ExpectTheLevelLoadsInTheGame(game, "levels/saved.map");
}

bool ReadMap(const std::string& path, qelMapData& map) {
    mapReadReport_t report;
    const bool read = MapFile_ReadDisk(path.c_str(), map, report);
    EXPECT_TRUE(read) << path << ": " << report.error.c_str();
    return read;
}

std::string ClickAt(int x, int y, const std::string& window) {
    return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

// The demo's disk copy opened, then its crate Ctrl+clicked in the top-down
// view and moved to x 2400 through the Transform tab.
void OpenTheDemoAndMoveTheCrate(RunningGame& game, const TempDir& base, const std::string& folder) {
    using namespace editorplaces;
    ASSERT_TRUE(ChooseInDialog(game, "ctrl+o", "levels/demo.map")) << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForLogged(game, "ui: caption \"Qel Editor - (" + folder + "/levels/demo.map)\""))
        << base.Read("stdout.txt");
    // The top-down view shows the crate from the starting camera; actor mode
    // makes it pickable. The game takes the events in the order sent.
    const std::string& window = game.Window();
    ASSERT_TRUE(SendKeys(game, ClickAt(ORTHO_BUTTON_X, ORTHO_BUTTON_Y, window)));
    ASSERT_TRUE(SendKeys(game, ClickAt(ACTOR_MODE_BUTTON_X, ACTOR_MODE_BUTTON_Y, window)));
    ASSERT_TRUE(SendKeys(game, "mousemove --window " + window + " " + std::to_string(CRATE_X) + " " +
                                   std::to_string(CRATE_Y) + " keydown ctrl click 1 keyup ctrl"));
    ASSERT_TRUE(SendKeys(game, ClickAt(ORIGIN_X_FIELD_X, ORIGIN_X_FIELD_Y, window) + " key End key --repeat 16 BackSpace type 2400"));
    // "type" takes every word after it as text: Return goes on its own.
    ASSERT_TRUE(SendKeys(game, "key Return"));
}

// Saves under the typed name (the toolkit's text fields take a key's
// unshifted character, so it has no underscore) and keeps a copy under the
// wanted one, in the case's own folder: two runs at once never cross.
void SaveAndKeep(RunningGame& game, const TempDir& base, const std::string& folder, const std::string& typed,
                 const std::string& kept) {
    ASSERT_TRUE(ChooseInDialog(game, "ctrl+s", typed)) << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForLogged(game, "ui: caption \"Qel Editor - (" + folder + "/" + typed + ")\""))
        << base.Read("stdout.txt");
    std::filesystem::copy_file(base.Path() / typed, kept, std::filesystem::copy_options::overwrite_existing);
}

// Every actor as the packed demo has it, but the crate (TID 12) at x 2400.
void ExpectOnlyTheCrateMoved(const qelMapData& before, const qelMapData& after) {
    ASSERT_EQ(after.actors.Length(), before.actors.Length());
    int crates = 0;
    for (uint32 i = 0; i < after.actors.Length(); i++) {
        const mapActor_t& was = before.actors[i].header;
        const mapActor_t& now = after.actors[i].header;
        ASSERT_EQ(now.type, was.type) << i;
        const bool crate = now.type == 1002 && now.tid == 12;
        crates += crate;
        EXPECT_EQ(now.origin[0], crate ? 2400.0f : was.origin[0]) << i;
        EXPECT_EQ(now.origin[1], was.origin[1]) << i;
        EXPECT_EQ(now.origin[2], was.origin[2]) << i;
    }
    EXPECT_EQ(crates, 1);
}

TEST(EditorProgram, ACtrlClickedCrateMovedThroughTheTransformTabIsSavedThereAndTheLevelLoads) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    std::filesystem::create_directories(base.Path() / "test-output");
    const std::string folder = PlaceTheDemo(base);
    const std::string demo = std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map";
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_NO_FATAL_FAILURE(StartTheEditor(game, base));
    ASSERT_NO_FATAL_FAILURE(OpenTheDemoAndMoveTheCrate(game, base, folder));
    const std::string typed = "test-output/editormoved.map";
    const std::string kept = base.File("editor_moved.map");
    ASSERT_NO_FATAL_FAILURE(SaveAndKeep(game, base, folder, typed, kept));

    qelMapData before;
    qelMapData after;
    ASSERT_TRUE(ReadMap(demo, before) && ReadMap(kept, after));
    ExpectOnlyTheCrateMoved(before, after);
    if (testing::Test::HasFailure()) ADD_FAILURE() << base.Read("stdout.txt") << base.Read("stderr.txt");

    ASSERT_TRUE(SendKeys(game, "key ctrl+x"));
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"Qel Editor - (")) << base.Read("stdout.txt");
    ExpectTheLevelLoadsInTheGame(game, typed);
}

// Right-clicks the viewport at the point until the context menu shows, then
// chooses the entry at the given offset from the point; the steps after it
// go in the same call, so that they reach the game at once. The viewport
// opens the menu only for a right click that comes ten frames after the
// last one, without motion in its frame, so a click that comes too soon is
// sent again; each wait is twice the one before, so that on a machine slow
// enough to draw fewer than ten frames between two clicks the clicks still
// come far enough apart. The whole try ends at the suite's allowance.
bool ChooseFromContextMenu(RunningGame& game, int x, int y, int dx, int dy, const std::string& after = "") {
    constexpr auto FIRST_PATIENCE = std::chrono::seconds(5);
    const auto giveUp = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    const std::string& window = game.Window();
    const std::string shownLine = "ui: shown \"\"";
    const int shown = CountLogged(game.Dir(), shownLine);
    bool opened = false;
    auto patience = std::chrono::duration_cast<std::chrono::steady_clock::duration>(FIRST_PATIENCE);
    while (!opened && !game.Ended() && std::chrono::steady_clock::now() < giveUp) {
        if (!SendKeys(game, "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                                " click 3")) {
            return false;
        }
        const auto end = std::min(std::chrono::steady_clock::now() + patience, giveUp);
        while (!opened && std::chrono::steady_clock::now() < end) {
            opened = CountLogged(game.Dir(), shownLine) > shown;
            if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        patience *= 2;
    }
    return opened && SendKeys(game, ClickAt(x + dx, y + dy, window) + after);
}

// Each actor of the running level as its type, "e" after an editor object's
// and "p" after a pickup's.
constexpr const char* LIVE_SCRIPT =
    "void f(void)\n"
    "{\n"
    "  qStr line = \"live:\";\n"
    "  qActorIterator actors;\n"
    "  for (qActor @actor = actors.GetNext(); actor !is null; @actor = actors.GetNext())\n"
    "  {\n"
    "    line = line + \" \" + actor.Type();\n"
    "    if (actor.InstanceOf(\"qelEditorObject\")) line = line + \"e\";\n"
    "    if (actor.InstanceOf(\"qelPickup\")) line = line + \"p\";\n"
    "  }\n"
    "  Sys.Print(line + \"\\n\");\n"
    "}\n"
    "void weapons(void)\n"
    "{\n"
    "  Sys.Print(qStr(\"weapons: \") + (LocalPlayer.HasWeapon(1) ? \"true \" : \"false \") + LocalPlayer.GetAmmo(1) +\n"
    "            \" \" + LocalPlayer.CurrentWeaponID() + \"\\n\");\n"
    "}\n";

const BoundLines PLAY_LINES({"callfile live.txt f", "callfile live.txt weapons", demofigure::BOUND_COMMAND,
                             pickupwalk::WHERE, pickupwalk::BEHIND_THE_START, "map levels/demo.map"});

// The last line of the log that starts with the text, once the bound line
// that prints it ran; "" when it did not.
std::string Answer(RunningGame& game, const std::string& line, const std::string& text) {
    const int before = CountLogged(game.Dir(), text);
    if (!PLAY_LINES.Send(game, line) || CountLogged(game.Dir(), text) == before) return "";
    const std::string log = game.Dir().Read("stdout.txt");
    const size_t at = log.rfind(text);
    return log.substr(at, log.find('\n', at) - at);
}

// The live actors in order of type: a start and another may link them in
// another order.
std::multiset<std::string> LiveActors(RunningGame& game) {
    std::istringstream words(Answer(game, "callfile live.txt f", "live:"));
    std::multiset<std::string> actors;
    for (std::string word; words >> word;) actors.insert(word);
    return actors;
}

// The demo started at the console while the editor is open plays as a
// plain start does: the same actors, none an editor object, and the
// blaster is taken by walking over it.
void ExpectTheDemoPlaysAsAPlainStartDoes(RunningGame& game) {
    const TempDir& base = game.Dir();
    ASSERT_TRUE(TypeAndWaitForLog(game, "map levels/demo.map", "qelWorld::LinkSectorBridges: "))
        << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << base.Read("stdout.txt");
    const std::multiset<std::string> fromTheEditor = LiveActors(game);
    EXPECT_EQ(std::count_if(fromTheEditor.begin(), fromTheEditor.end(),
                            [](const std::string& actor) { return actor.back() == 'e'; }),
              0);
    EXPECT_NE(fromTheEditor.count("1100p"), 0u) << "the blaster is a pickup";
    ASSERT_TRUE(PLAY_LINES.Send(game, demofigure::BOUND_COMMAND) && consoletyping::Logged(base, "figure removed"));
    ASSERT_TRUE(pickupwalk::WalkPastThePickups(game, base, PLAY_LINES)) << base.Read("stdout.txt");
    EXPECT_EQ(Answer(game, "callfile live.txt weapons", "weapons: "), "weapons: true 30 1");

    ASSERT_TRUE(PLAY_LINES.Send(game, "map levels/demo.map"));
    ASSERT_TRUE(WaitForPlay(game, 1)) << base.Read("stdout.txt");
    EXPECT_EQ(LiveActors(game), fromTheEditor) << "as after a plain start";
}

// The key pressed with no pause after the choice comes in the frame the
// menu's window closes in. Then the save dialog goes, Insert in actor mode
// asks for an actor, and a level started at the console plays as a plain
// start does.
TEST(EditorProgram, AHotKeyRightAfterAContextMenuChoiceOpensTheSaveDialogInsertAsksForAnActorAndAMapTypedPlays) {
    using namespace editorplaces;
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    base.Write("autoexec.cfg", PLAY_LINES.Binds() + QUARTER_SCENE_LINE);
    base.Write("live.txt", LIVE_SCRIPT);
    base.Write("figure_away.txt", demofigure::REMOVE_SCRIPT);
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_NO_FATAL_FAILURE(StartTheEditor(game, base));
    ASSERT_TRUE(SendKeys(game, ClickAt(REGION_MODE_BUTTON_X, REGION_MODE_BUTTON_Y, game.Window())));
    // The menu's window shows without a caption, the dialog says it saves.
    const std::string shownLine = "ui: shown \"Save Level\"";
    const int before = CountLogged(game.Dir(), shownLine);
    ASSERT_TRUE(ChooseFromContextMenu(game, MENU_AT_X, MENU_AT_Y, VERTEX_PLOT_ENTRY_DX, VERTEX_PLOT_ENTRY_DY,
                                      " key ctrl+s"))
        << base.Read("stdout.txt");
    EXPECT_TRUE(WaitForLogged(game, shownLine, before)) << base.Read("stdout.txt");

    // Insert in actor mode is the menu's "Insert actor here", which asks for
    // an actor when none is chosen.
    ASSERT_TRUE(SendKeys(game, "key Escape"));
    ASSERT_TRUE(SendKeys(game, ClickAt(ACTOR_MODE_BUTTON_X, ACTOR_MODE_BUTTON_Y, game.Window())));
    ASSERT_TRUE(SendKeys(game, ClickAt(PLOT_X, PLOT_Y, game.Window()) + " key Insert"));
    EXPECT_TRUE(WaitForLogged(game, "ui: message \"An actor must be chosen in the Actor Picker\""))
        << base.Read("stdout.txt");
    ASSERT_NO_FATAL_FAILURE(ExpectTheDemoPlaysAsAPlainStartDoes(game));
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

std::string ClickWith(const char* keys, int button, int x, int y, const std::string& window) {
    const std::string down = keys[0] ? std::string(" keydown ") + keys : "";
    const std::string up = keys[0] ? std::string(" keyup ") + keys : "";
    return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + down + " click " +
           std::to_string(button) + up;
}

TEST(EditorProgram, ThreeVerticesPlottedAndChosenClockwiseBecomeARegionTheSavedLevelLoads) {
    using namespace editorplaces;
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    std::filesystem::create_directories(base.Path() / "test-output");
    const std::string folder = PlaceTheDemo(base);
    const std::string demo = std::string(QEL_MADE_DATA_DIR) + "/levels/demo.map";
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_NO_FATAL_FAILURE(StartTheEditor(game, base));
    ASSERT_NO_FATAL_FAILURE(OpenTheDemoAndMoveTheCrate(game, base, folder));

    const std::string& window = game.Window();
    ASSERT_TRUE(SendKeys(game, ClickAt(REGION_MODE_BUTTON_X, REGION_MODE_BUTTON_Y, window)));
    ASSERT_TRUE(ChooseFromContextMenu(game, MENU_AT_X, MENU_AT_Y, VERTEX_PLOT_ENTRY_DX, VERTEX_PLOT_ENTRY_DY))
        << base.Read("stdout.txt");
    // Chosen in the order first, second, third: clockwise on screen (up,
    // then down to the right). They are plotted the other way round, so
    // list order agrees with the order of choosing should two choices fall
    // on one tick.
    const int points[3][2] = {{PLOT_X, PLOT_Y + 150}, {PLOT_X, PLOT_Y}, {PLOT_X + 150, PLOT_Y + 150}};
    for (int i = 2; i >= 0; i--) ASSERT_TRUE(SendKeys(game, ClickWith("", 2, points[i][0], points[i][1], window)));
    ASSERT_TRUE(SendKeys(game, ClickWith("ctrl", 1, points[0][0], points[0][1], window)));
    for (int i = 1; i < 3; i++) ASSERT_TRUE(SendKeys(game, ClickWith("ctrl+shift", 1, points[i][0], points[i][1], window)));
    ASSERT_TRUE(ChooseFromContextMenu(game, MENU_AT_X, MENU_AT_Y, FROM_VERTICES_ENTRY_DX, FROM_VERTICES_ENTRY_DY))
        << base.Read("stdout.txt");

    const std::string typed = "test-output/editorregion.map";
    const std::string kept = base.File("editor_region.map");
    ASSERT_NO_FATAL_FAILURE(SaveAndKeep(game, base, folder, typed, kept));
    qelMapData before;
    qelMapData after;
    ASSERT_TRUE(ReadMap(demo, before) && ReadMap(kept, after));
    ExpectOnlyTheCrateMoved(before, after);
    EXPECT_EQ(after.regions.Length(), before.regions.Length() + 1);
    EXPECT_EQ(after.points.Length(), before.points.Length() + 3);
    for (uint32 i = 0; i < after.regions.Length(); i++) {
        const mapRegion_t& region = after.regions[i];
        const mapPoint_t& a = after.points[static_cast<uint32>(region.points[0])];
        const mapPoint_t& b = after.points[static_cast<uint32>(region.points[1])];
        const mapPoint_t& c = after.points[static_cast<uint32>(region.points[2])];
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "region " << i;
    }
    if (testing::Test::HasFailure()) ADD_FAILURE() << base.Read("stdout.txt") << base.Read("stderr.txt");

    ASSERT_TRUE(SendKeys(game, "key ctrl+x"));
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"Qel Editor - (")) << base.Read("stdout.txt");
    ExpectTheLevelLoadsInTheGame(game, typed);
}

// "map" typed at the console over unsaved changes, the way to play the
// level from the editor, asks first: Escape keeps the editor with its
// changes (asked again, it asks again), and Discard (Tab, then Return)
// plays the level.
TEST(EditorProgram, AMapTypedOverUnsavedChangesAsksFirstEscapeStaysAndDiscardPlays) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    const std::string folder = PlaceTheDemo(base);
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_NO_FATAL_FAILURE(StartTheEditor(game, base));
    ASSERT_NO_FATAL_FAILURE(OpenTheDemoAndMoveTheCrate(game, base, folder));
    const std::string held = "map: held until the level's unsaved changes are saved or discarded";
    const std::string asked = "ui: shown \"Unsaved Changes\"";
    const std::string loaded = "qelWorld::LinkSectorBridges: ";
    ASSERT_TRUE(TypeAndWaitForLog(game, "map levels/demo.map", held)) << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForLogged(game, asked)) << base.Read("stdout.txt");
    ASSERT_TRUE(SendKeys(game, "key Escape"));
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"Unsaved Changes\"")) << base.Read("stdout.txt");

    ASSERT_TRUE(consoletyping::SubmitInConsole(game, "map levels/demo.map"));
    ASSERT_TRUE(WaitForLogged(game, held, 1)) << base.Read("stdout.txt");
    ASSERT_TRUE(CloseConsole(game));
    EXPECT_EQ(CountLogged(base, loaded), 0) << "nothing was played while the question was up";
    ASSERT_TRUE(WaitForLogged(game, asked, 1)) << base.Read("stdout.txt");
    ASSERT_TRUE(SendKeys(game, "key Tab key Return"));
    EXPECT_TRUE(WaitForLogged(game, loaded)) << base.Read("stdout.txt");
    EXPECT_TRUE(WaitForLogged(game, "ui: closed \"Qel Editor - (")) << base.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

// The sky layer panel opened with K goes with Escape and leaves the hot keys
// to the main window again; a save into a folder that does not exist says
// why in a box naming the file and writes nothing.
TEST(EditorProgram, TheSkyLayerPanelClosesWithEscapeAndASaveIntoAMissingFolderSaysWhy) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    const std::string folder = PlaceTheDemo(base);
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_NO_FATAL_FAILURE(StartTheEditor(game, base));
    ASSERT_TRUE(SendKeys(game, "key k"));
    ASSERT_TRUE(WaitForLogged(game, "ui: shown \"Sky Layer Properties\"")) << base.Read("stdout.txt");
    ASSERT_TRUE(SendKeys(game, "key Escape"));
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"Sky Layer Properties\"")) << base.Read("stdout.txt");
    ASSERT_TRUE(ChooseInDialog(game, "ctrl+o", "levels/demo.map")) << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForLogged(game, "ui: caption \"Qel Editor - (" + folder + "/levels/demo.map)\""))
        << base.Read("stdout.txt");

    ASSERT_TRUE(ChooseInDialog(game, "ctrl+s", "missing/saved.map")) << base.Read("stdout.txt");
    EXPECT_TRUE(WaitForLogged(game, "ui: message \"Could not save \"" + folder + "/missing/saved.map\": "))
        << base.Read("stdout.txt");
    EXPECT_FALSE(std::filesystem::exists(base.Path() / "missing"));
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

}  // namespace editorProgramTest

namespace editorProgramTest {

// After a level was played, "newGame" typed in the editor starts the
// campaign's level: the editor does not take the level played last for
// one still running.
TEST(EditorProgram, NewGameTypedInTheEditorAfterAPlayedLevelStartsTheCampaign) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir base;
    RunningGame game(base, {"-skipintromovies", "-setvar", "developer", "1", "ui_logwindows", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << base.Read("stdout.txt");
    const std::string loaded = "qelWorld::LinkSectorBridges: ";
    ASSERT_TRUE(TypeAndWaitForLog(game, "map levels/demo.map", loaded)) << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForPlay(game)) << base.Read("stdout.txt");
    ASSERT_TRUE(TypeAndWaitForLog(game, "qelstudio", "ui: shown \"Qel Editor\" 0 0 1280 720\n"))
        << base.Read("stdout.txt");
    ASSERT_TRUE(WaitForLogged(game, "ui: closed \"\"")) << base.Read("stdout.txt");
    const int loads = CountLogged(base, loaded);
    ASSERT_TRUE(consoletyping::SubmitInConsole(game, "newGame"));
    EXPECT_TRUE(WaitForLogged(game, loaded, loads)) << base.Read("stdout.txt");
    EXPECT_TRUE(WaitForLogged(game, "ui: closed \"Qel Editor\"")) << base.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << base.Read("stderr.txt");
}

}  // namespace editorProgramTest
