// The editor's own windows against the level they edit: a property window
// goes with the level it is bound to (leaving the editor, loading another
// level), so typing where it stood reaches no freed actor; the sky layer
// panel closes with its buttons and Escape; a failed save or load says so
// in a box that names the file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editorFixture.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_mapFile.h"
#include "ui/uiWidgetLabel.h"

using namespace editortest;

namespace editorWindowsTest {

// FindCrate needs both the type and the TID to match, so once a test has typed 77 into the TID the
// crate is no longer found until the level is loaded again.
constexpr int32 CRATE = 1002;
constexpr int32 CRATE_TID = 12;

// Drives the real editor windows by clicks and keys. SetUp hooks the toolkit's print lines, Keep
// collects the message boxes among them, and the helpers find the crate, a window and a row so
// that a test can type where a user would.
class EditorWindowsGL : public EditorUIGLTest {
protected:
    void SetUp() override {
        EditorUIGLTest::SetUp();
        // The list is static and outlives each test, so what an earlier one left must go first.
        messages.clear();
        qelTkSetPrintHook(Keep);
    }
    void TearDown() override {
        // The hook goes before the base tear-down, so nothing printed while shutting down is kept.
        qelTkSetPrintHook(nullptr);
        // The edit mode is static too; a test that switched to actors would otherwise hand that
        // mode to the next one.
        qelEditor::editMode = EDITMODE_MESH;
        EditorUIGLTest::TearDown();
    }

public:
    // Static because the print hook is a plain function and has no fixture to reach.
    static inline std::vector<std::string> messages;
    static void Keep(qelTkMessageKind, const char* line) {
        // The prefix is 12 characters long and is cut off, so a kept message starts with the quote
        // that opens the box's text.
        if (std::strncmp(line, "ui: message ", 12) == 0) messages.push_back(line + 12);
    }

    static qelActor* FindCrate() {
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            auto* actor = dynamic_cast<qelActorObject*>(object);
            if (actor && !actor->IsStale() && actor->Type == CRATE && actor->TID == CRATE_TID) return actor;
        }
        return nullptr;
    }

    // The shown, not closing window of that caption, or null.
    qelTkWindow* ShownWindow(const char* caption) const {
        for (qelTkObject* child = m_driver->GetFirstChild(); child; child = child->GetNextSibling()) {
            auto* window = dynamic_cast<qelTkWindow*>(child);
            if (window && !window->IsClosing() && window->IsShown() && std::strcmp(window->GetCaption(), caption) == 0) {
                return window;
            }
        }
        return nullptr;
    }

    // The text box beside the label.
    static qelTkTextbox* TextboxOf(qelTkWindow* window, const char* label) {
        qelTkTextbox* found = nullptr;
        window->WalkWidgets([&](qelTkWidget& widget) {
            auto* shown = dynamic_cast<QelLabel*>(&widget);
            // Returning true keeps the walk going; once a box is found, later widgets are passed
            // over, so the first match stands. A label with no text box after it leaves the search
            // open for another of the same text.
            if (found || !shown || std::strcmp(shown->m_text.c_str(), label) != 0) return true;
            for (qelTkWidget* w = shown->NextSiblingWidget(); w && !found; w = w->NextSiblingWidget()) {
                found = dynamic_cast<qelTkTextbox*>(w);
            }
            return true;
        });
        return found;
    }

    // The crate's "Actor Properties" open with 77 typed into its TID row;
    // the row's centre on the display.
    void OpenCratePropertiesAndType77(int32& x, int32& y) {
        // The asserts return from this helper only, so a caller must wrap it in
        // ASSERT_NO_FATAL_FAILURE or it would go on with an unset x and y.
        qelActor* crate = FindCrate();
        ASSERT_NE(crate, nullptr);
        qelEditor::editMode = EDITMODE_ACTOR;
        // OpenProperties takes no actor, so the mode and the selection have to be in place before
        // the call.
        crate->Flags |= AF_EDITORSELECTED;
        qelEditor::OpenProperties();
        qelTkProcessQueues();
        qelTkWindow* window = ShownWindow("Actor Properties");
        ASSERT_NE(window, nullptr);
        window->Update();
        qelTkTextbox* tid = TextboxOf(window, "TID");
        ASSERT_NE(tid, nullptr);
        const qelTkRect r = tid->DisplayRect();
        x = r.x + r.w / 2;
        y = r.y + r.h / 2;
        // Typing nothing leaves just the click, which puts the focus in the row before the keys
        // below.
        ClickAndType(x, y, "");
        Key(QEL_TK_KEY_END, 0);
        // The old TID, 12, is two digits; four backspaces from the end clear it with some to
        // spare, so that 77 replaces it and is not joined to it.
        for (int32 i = 0; i < 4; i++) Key(QEL_TK_KEY_BACKSPACE, 8);
        ClickAndType(x, y, "77");
        // No Return was pressed, so the row writes to the actor as it is typed in. Without this
        // proof, the later check that typing reaches nothing would mean little.
        ASSERT_EQ(crate->TID, 77) << "the typing reaches the crate's TID";
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, EditorWindowsGL, testing::Values(false), gltest::ModeName);

// Run under AddressSanitizer, a row still bound to a freed actor is a
// reported write after free.
TEST_P(EditorWindowsGL, APropertyWindowGoesWithItsLevelAndTypingWhereItStoodReachesNoActor) {
    const std::string demo = PlaceFromPackage(DEMO);
    for (const char* change : {"another level loaded", "the editor left"}) {
        SCOPED_TRACE(change);
        // Each pass loads the demo afresh, which brings back a crate with TID 12 for FindCrate.
        ASSERT_TRUE(MapFile_Load(demo.c_str()));
        int32 x = 0;
        int32 y = 0;
        ASSERT_NO_FATAL_FAILURE(OpenCratePropertiesAndType77(x, y));
        if (std::strcmp(change, "the editor left") == 0) {
            // Leaving the editor is followed by removing the game objects, so the crate the row
            // was bound to is gone before the typing below.
            m_editor.Stop();
            m_game->RemoveAllGameObjects();
        } else {
            ASSERT_TRUE(MapFile_Load(demo.c_str()));
        }
        qelTkProcessQueues();
        EXPECT_EQ(ShownWindow("Actor Properties"), nullptr);
        // The point was measured while the window was open; the click now lands on whatever is
        // there instead.
        ClickAndType(x, y, "5");
        Key(QEL_TK_KEY_RETURN, '\r');
        EXPECT_EQ(qelEditorPropertyControllerMap::actorProperties.PageCount(), 0u);
        // Only the pass that left the editor has to start it again.
        if (!qelEditor::cLocal) m_editor.Start();
    }
}

TEST_P(EditorWindowsGL, SkyLayerPropertiesCloseWithOkCancelEscapeAndTheirCloseEventAndLeaveRoomToType) {
    struct way_t {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the fixture is passed
        // in for the way that needs its keys.
        void (*close)(EditorWindowsGL& test, qelTkWindow* window);
    };
    const way_t ways[] = {
        {"Ok", [](EditorWindowsGL&, qelTkWindow* window) { Push(window, "Ok"); }},
        {"Cancel", [](EditorWindowsGL&, qelTkWindow* window) { Push(window, "Cancel"); }},
        {"Escape", [](EditorWindowsGL& test, qelTkWindow*) { test.Key(QEL_TK_KEY_ESCAPE, 27); }},
        {"the close control's event", [](EditorWindowsGL&, qelTkWindow* window) {
             window->Events().Post(nullptr, "window-close");
         }},
    };
    for (const way_t& way : ways) {
        SCOPED_TRACE(way.what);
        qelEditor::OpenSkyLayerProperties();
        qelTkProcessQueues();
        qelTkWindow* window = ShownWindow("Sky Layer Properties");
        ASSERT_NE(window, nullptr);
        window->Update();
        int32 boxes = 0;
        window->WalkWidgets([&](qelTkWidget& widget) {
            if (auto* box = dynamic_cast<qelTkTextbox*>(&widget)) {
                boxes++;
                EXPECT_GE(box->DisplayRect().w, 200) << "room to type";
            }
            return true;
        });
        // The count also guards the width check above, which would pass unseen if the walk met no
        // text box.
        EXPECT_EQ(boxes, 10);
        way.close(*this, window);
        qelTkProcessQueues();
        EXPECT_EQ(ShownWindow("Sky Layer Properties"), nullptr);
        EXPECT_EQ(m_driver->ModalCount(), 0) << "nothing blocks the main window";
    }
}

// The box names the path chosen (never the temporary file a save writes
// first) and the system's reason. A file or folder without write bits is
// refused even to root, who runs the tests: the system would let root
// write it.
TEST_P(EditorWindowsGL, AFailedSaveOrLoadSaysWhyInABoxNamingTheFileAndKeepsTheLevel) {
    const std::string demo = PlaceFromPackage(DEMO);
    ASSERT_TRUE(MapFile_Load(demo.c_str()));
    const std::string readOnlyFolder = m_baseDir.File("sealed");
    std::filesystem::create_directories(readOnlyFolder + "/");
    std::filesystem::permissions(readOnlyFolder, std::filesystem::perms(0555));
    const std::string readOnlyFile = m_baseDir.File("ro.map");
    std::filesystem::copy_file(demo, readOnlyFile);
    // Cut, so that a save would change it.
    std::filesystem::resize_file(readOnlyFile, 64);
    // The write bits go last, since the copy has to be cut to 64 bytes first.
    std::filesystem::permissions(readOnlyFile, std::filesystem::perms(0444));
    const std::string readOnlyBytes = m_baseDir.Read("ro.map");
    const std::string cut = m_baseDir.File("cut.map");
    std::filesystem::copy_file(demo, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);

    const struct {
        const char* what;
        editorFileAction_t action;
        std::string path;
        const char* reason;
    } cases[] = {
        {"save into a missing folder", EFA_SAVE, m_baseDir.File("missing/saved.map"), "No such file or directory"},
        {"save into a read-only folder", EFA_SAVE, readOnlyFolder + "/saved.map", "Permission denied"},
        {"save over a read-only file", EFA_SAVE, readOnlyFile, "Permission denied"},
        {"open a missing file", EFA_OPEN, m_baseDir.File("absent.map"), "No such file or directory"},
        {"open a cut file", EFA_OPEN, cut, "the file is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that exactly one box is counted per failure.
        messages.clear();
        m_editor.FileChosen(c.action, c.path.c_str());
        EXPECT_EQ(messages.size(), 1u);
        // The count above is only expected, not asserted, so an empty list must skip to the next
        // case before its first entry is read.
        if (messages.empty()) continue;
        const std::string said = messages[0];
        const std::string start = std::string("\"Could not ") + (c.action == EFA_OPEN ? "open" : "save") + " \"" +
                                  c.path + "\": ";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(said.rfind(start, 0), 0u) << said;
        // The search begins after the quoted path, so a path that held the same words could not
        // satisfy it.
        EXPECT_NE(said.find(c.reason, start.size()), std::string::npos) << said;
        EXPECT_EQ(said.find(".tmp"), std::string::npos) << said;
        EXPECT_NE(FindCrate(), nullptr) << "the demo stays loaded";
        // A failed save or open must not take over the path it was given either.
        EXPECT_EQ(qelEditor::mapPath.c_str(), demo);
    }
    // The save into a missing folder must fail without making that folder.
    EXPECT_FALSE(std::filesystem::exists(m_baseDir.File("missing")));
    EXPECT_TRUE(std::filesystem::is_empty(readOnlyFolder));
    EXPECT_EQ(m_baseDir.Read("ro.map"), readOnlyBytes) << "the read-only map is not replaced";
    EXPECT_EQ(std::filesystem::status(readOnlyFile).permissions(), std::filesystem::perms(0444))
        << "nor made writable";
    std::filesystem::permissions(readOnlyFolder, std::filesystem::perms(0755));
}

}  // namespace editorWindowsTest
