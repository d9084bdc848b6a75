// The save and load menus on the real menu manager and game object, over a
// save manager whose slots the test sets (or the real one on a folder of
// its own): the slot labels, saving with and without the overwrite
// question, a refused save, the load check codes, and deleting with its
// question and cues.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "menuFixture.h"
#include "countingMusic.h"
#include "bracketTranslation.h"
#include "game/gameModes/gameMode.h"
#include "game/menu/uiSaveMenus.h"
#include "game/saves/saveManager.h"
#include "game/soundShaders/soundShader.h"
#include "support/saveFileBytes.h"
#include "support/scopedCvar.h"
#include "system/music.h"

using namespace gltest;

namespace saveMenusTest {

using texts_t = std::vector<std::string>;

// Slots present, absent or unreadable as the test says; what was saved and
// deleted is logged. On disk, presence and deletion are the real manager's.
class SlotSaves : public qelSaveManagerLocal {
public:
    SlotSaves() : m_pSaved(std::exchange(g_pSaveManager, this)) {}
    ~SlotSaves() override { g_pSaveManager = m_pSaved; }

    int32 SaveExists(int32 slot) override {
        if (onDisk) return qelSaveManagerLocal::SaveExists(slot);
        const auto found = exists.find(slot);
        return found == exists.end() ? 0 : found->second;
    }
    bool SaveGame(int32 slot) override {
        saved.push_back(slot);
        return saveSucceeds;
    }
    qelStr TakeSaveFailure() override { return std::exchange(saveFailure, std::string()).c_str(); }
    int32 CheckSaveFile(int32 slot) override {
        return onDisk ? qelSaveManagerLocal::CheckSaveFile(slot) : checkCode;
    }
    bool VerifySaveFile(int32 slot, qelStr& reason) override {
        if (onDisk) return qelSaveManagerLocal::VerifySaveFile(slot, reason);
        reason = refusal.c_str();
        return refusal.empty();
    }
    bool DeleteSave(int32 slot) override {
        deleted.push_back(slot);
        return onDisk ? qelSaveManagerLocal::DeleteSave(slot) : deleteSucceeds;
    }
    refusedLoad_t TakeRefusedLoad() override { return std::exchange(refused, refusedLoad_t()); }
    qelStr GetSlotDescription(int32 slot) override {
        if (onDisk && descriptions.empty()) return qelSaveManagerLocal::GetSlotDescription(slot);
        const auto found = descriptions.find(slot);
        return found == descriptions.end() ? qelStr("Empty Slot") : qelStr(found->second.c_str());
    }

    std::map<int32, int32> exists;
    std::map<int32, std::string> descriptions;
    bool onDisk = false;
    bool saveSucceeds = true;
    // Why the failed save was not written, as the manager would say it.
    std::string saveFailure;
    bool deleteSucceeds = true;
    int32 checkCode = SAVECHECK_LOADABLE;
    // What the whole-file check finds wrong; empty when it passes.
    std::string refusal;
    // What a load refused once the level was left leaves for the box.
    refusedLoad_t refused;
    std::vector<int32> saved;
    std::vector<int32> deleted;

private:
    qelSaveManager* m_pSaved;
};

// The menu the save and load menus are opened from.
class qelTestSaveParentPage : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelTestSaveParentPage)
public:
    void Build() override { qelUIMenuInstance::Build(); }
};
QEL_DEFINE_CLASS(qelTestSaveParentPage, qelUIMenuInstance);

constexpr int32 DELETE_KEY = 'd';

class SaveMenus : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        qelActions::Bind(DELETE_KEY, "menu_delete");
        m_game->CreateSinglePlayerMode();
        m_game->m_gameState = GAMESTATE_PLAY;
        m_game->m_pendingGameState = GAMESTATE_NONE;
    }

    void OpenFromParent(const char* menu) {
        g_pMenuManager->Open("qelTestSaveParentPage");
        g_pMenuManager->Open(menu);
        ASSERT_NE(Current(), nullptr);
        ASSERT_STREQ(Current()->GetClassName(), menu);
    }
    void Select(int32 row) {
        Current()->m_pNavigator->Focus(0, row);
        Key(Rows(Current())[static_cast<size_t>(row)], SELECT_KEY);
    }
    void PressDelete(int32 row) {
        Current()->m_pNavigator->Focus(0, row);
        Key(Current()->m_pWindow, DELETE_KEY);
    }
    // Answers the open yes/no prompt.
    void Answer(bool yes) {
        ASSERT_NE(dynamic_cast<qelUIConfirmMenuInstance*>(Current()), nullptr);
        Select(yes ? 0 : 1);
    }
    std::string PromptText() {
        auto* prompt = dynamic_cast<qelUIConfirmMenuInstance*>(Current());
        return prompt ? prompt->m_message.c_str() : "(no prompt)";
    }
    std::string Notification() {
        auto* box = dynamic_cast<qelUINotifyMenuInstance*>(Current());
        return box ? std::string(box->m_heading.c_str()) + " / " + box->m_detail.c_str() : "(no notification)";
    }
    std::string CurrentClass() { return Current() ? Current()->GetClassName() : "(none)"; }
    texts_t Labels(int32 count) {
        texts_t labels;
        for (int32 i = 0; i < count; i++) labels.push_back(Current()->m_pItemTable[i].label);
        return labels;
    }
    texts_t Sounds() {
        texts_t names;
        for (const RecordingSound::Played& played : m_sound.played) {
            if (played.name != UI_MENU_SELECT_SOUND) names.push_back(played.name);
        }
        return names;
    }

    BracketTranslation m_translation;
    SlotSaves m_saves;
    CountingMusic m_music;
};
INSTANTIATE_TEST_SUITE_P(Emulated, SaveMenus, testing::Values(false), ModeName);

TEST_P(SaveMenus, RowsShowTheDescriptionsOnOneLineAndEmptyLabelsOtherwise) {
    m_saves.exists = {{0, 1}, {1, 0}, {2, -1}, {5, 1}, {-1, 1}};
    m_saves.descriptions = {{0, "Demo - 2026-12-15\n01:02"}, {2, "unreadable"}, {5, "Harbour - day"},
                            {-1, "Quicksave - a\nb"}};
    OpenFromParent("qelUISaveMenuInstance");
    EXPECT_EQ(Rows(Current()).size(), 16u);
    texts_t labels = Labels(16);
    EXPECT_EQ(labels[0], "Demo - 2026-12-15 01:02");
    EXPECT_EQ(labels[1], "Empty Slot");
    EXPECT_EQ(labels[2], "Empty Slot") << "an unreadable folder shows the slot empty";
    EXPECT_EQ(labels[5], "Harbour - day");
    EXPECT_EQ(labels[15], "Empty Slot");
    EXPECT_EQ(HighlightedRow(Current()), 0);

    g_pMenuManager->Back();
    g_pMenuManager->Open("qelUILoadMenuInstance");
    EXPECT_EQ(Rows(Current()).size(), 17u);
    labels = Labels(17);
    EXPECT_EQ(labels[0], "Demo - 2026-12-15 01:02");
    EXPECT_EQ(labels[16], "Quicksave - a b");
    m_saves.exists.erase(-1);
    g_pMenuManager->Back();
    g_pMenuManager->Open("qelUILoadMenuInstance");
    EXPECT_EQ(Labels(17)[16], "Quicksave - Empty Slot");
}

TEST_P(SaveMenus, AnEmptySlotSavesAtOnceAndReturnsToTheMenuBelow) {
    ScopedCvar volume(g_voicevolume, "0.25");
    // The unreadable folder's answer (-1) counts as no file: nothing is asked.
    m_saves.exists = {{4, -1}};
    for (int32 row : {3, 4}) {
        SCOPED_TRACE(row);
        m_saves.saved.clear();
        m_sound.played.clear();
        OpenFromParent("qelUISaveMenuInstance");
        Select(row);
        EXPECT_EQ(m_saves.saved, std::vector<int32>{row});
        EXPECT_EQ(CurrentClass(), "qelTestSaveParentPage");
        EXPECT_EQ(Sounds(), texts_t{UISAVE_SAVED_SOUND});
        ASSERT_FALSE(m_sound.played.empty());
        EXPECT_FLOAT_EQ(m_sound.played.back().volume, 0.25f);
        g_pMenuManager->CloseAll();
    }
}

TEST_P(SaveMenus, AUsedSlotAsksBeforeItIsOverwritten) {
    m_saves.exists = {{7, 1}};
    OpenFromParent("qelUISaveMenuInstance");
    Select(7);
    EXPECT_EQ(PromptText(), "[saveload_overwrite]");
    EXPECT_TRUE(m_saves.saved.empty());
    Answer(false);
    EXPECT_TRUE(m_saves.saved.empty());
    EXPECT_EQ(CurrentClass(), "qelUISaveMenuInstance");

    Select(7);
    Answer(true);
    EXPECT_EQ(m_saves.saved, std::vector<int32>{7});
    EXPECT_EQ(CurrentClass(), "qelTestSaveParentPage") << "the save menu closes after the prompt";
    EXPECT_EQ(Sounds(), texts_t{UISAVE_SAVED_SOUND});
}

// A save the system refused shows its reason below the heading; one the
// manager refused (no saving now) shows none.
TEST_P(SaveMenus, ARefusedSavePlaysTheFailedCueAndNotifiesOverTheSaveMenu) {
    m_saves.saveSucceeds = false;
    m_saves.exists = {{1, 1}};
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "after the overwrite question" : "into an empty slot");
        m_sound.played.clear();
        m_saves.saveFailure = overwrite ? "No space left on device" : "";
        OpenFromParent("qelUISaveMenuInstance");
        Select(overwrite ? 1 : 0);
        if (overwrite) Answer(true);
        // The menu's tick shows what the prompt's answer could not.
        g_pMenuManager->Update();
        EXPECT_EQ(Sounds(), texts_t{UISAVE_FAILED_SOUND});
        EXPECT_EQ(Notification(), overwrite ? "[saveload_error] / No space left on device" : "[saveload_error] / ");
        g_pMenuManager->Back();
        EXPECT_EQ(CurrentClass(), "qelUISaveMenuInstance");
        g_pMenuManager->Back();
        EXPECT_EQ(CurrentClass(), "qelTestSaveParentPage");
        g_pMenuManager->CloseAll();
    }
}

TEST_P(SaveMenus, TheLoadCheckCodeDecidesBetweenLoadingAskingAndTheReason) {
    struct Case {
        int32 code;
        const char* outcome;  // "load", "ask" or the notification's detail
    };
    const Case cases[] = {
        {-1, "load"},
        {0, "Invalid save slot"},
        // The slot is there: a damaged file, which the emulated manager's
        // whole-file check passes.
        {1, "Damaged save file: it cannot be read"},
        {2, "File is from an older save format"},
        {3, "File is not a valid game save file"},
        {4, "Save file not compatible with operating system architecture"},
        {5, "ask"},
        {6, "Save file version not compatible with this version of the game"},
        {7, "ask"},
    };
    m_saves.exists = {{2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_saves.checkCode = c.code;
        m_game->m_pendingGameState = GAMESTATE_NONE;
        m_game->m_loadSlot = 99;
        m_game->m_bPaused = 1;
        m_music.resumes = 0;
        OpenFromParent("qelUILoadMenuInstance");
        Select(2);
        const std::string outcome = c.outcome;
        if (outcome == "ask") {
            EXPECT_NE(PromptText().find("Continue?"), std::string::npos) << PromptText();
            Answer(false);
            EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
            EXPECT_EQ(CurrentClass(), "qelUILoadMenuInstance");
            Select(2);
            Answer(true);
        }
        if (outcome == "load" || outcome == "ask") {
            EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_LOAD);
            EXPECT_EQ(m_game->m_loadSlot, 2);
            EXPECT_FALSE(g_pMenuManager->IsActive());
            EXPECT_EQ(g_pMenuManager->StackDepth(), 0);
            EXPECT_EQ(m_music.resumes, 1);
            EXPECT_EQ(m_game->m_bPaused, 0);
        } else {
            EXPECT_EQ(Notification(), "Load Game Error / " + outcome);
            EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
        }
        g_pMenuManager->CloseAll();
    }
}

TEST_P(SaveMenus, AnEmptyLoadSlotDoesNothingAndTheQuickSaveRowLoadsSlotMinusOne) {
    m_saves.exists = {{-1, 1}, {3, -1}};
    OpenFromParent("qelUILoadMenuInstance");
    for (int32 row : {0, 3}) {
        Select(row);
        EXPECT_EQ(CurrentClass(), "qelUILoadMenuInstance");
    }
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
    Select(16);
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_LOAD);
    EXPECT_EQ(m_game->m_loadSlot, -1);
}

TEST_P(SaveMenus, DeleteBeforeAnyFocusIsNotTaken) {
    m_saves.exists = {{0, 1}};
    for (const char* name : {"qelUISaveMenuInstance", "qelUILoadMenuInstance"}) {
        SCOPED_TRACE(name);
        const qelRuntimeClass* record = qelRuntimeClass::Find(name);
        ASSERT_NE(record, nullptr);
        auto* menu = static_cast<qelUIMenuInstance*>(record->m_pfnCreate());
        menu->AddRef();
        EXPECT_FALSE(menu->HandleKey(DELETE_KEY, DELETE_KEY));
        menu->Release();
    }
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(g_pMenuManager->IsActive());
}

TEST_P(SaveMenus, DeletingTheQuickSaveFromTheLoadMenuRemovesItsFile) {
    // The real manager on the test's own save folder.
    m_saves.onDisk = true;
    m_saves.descriptions = {{-1, "Quicksave - the\nday"}};
    std::filesystem::create_directories(m_baseDir.Path() / "saves");
    m_baseDir.Write("saves/quicksave.sav", "not read");
    OpenFromParent("qelUILoadMenuInstance");
    EXPECT_EQ(Labels(17)[16], "Quicksave - the day");

    PressDelete(16);
    EXPECT_EQ(PromptText(), "[saveload_delete]\nQuicksave - the day");
    EXPECT_EQ(Sounds(), texts_t{UISAVE_DELETE_ASKED_SOUND});
    Answer(false);
    EXPECT_TRUE(std::filesystem::exists(m_baseDir.Path() / "saves/quicksave.sav"));

    PressDelete(16);
    Answer(true);
    EXPECT_FALSE(std::filesystem::exists(m_baseDir.Path() / "saves/quicksave.sav"));
    EXPECT_EQ(m_saves.deleted, std::vector<int32>{-1});
    EXPECT_EQ(Sounds(), (texts_t{UISAVE_DELETE_ASKED_SOUND, UISAVE_DELETE_ASKED_SOUND, UISAVE_DELETED_SOUND}));
    ASSERT_EQ(CurrentClass(), "qelUILoadMenuInstance");
    EXPECT_EQ(Labels(17)[16], "Quicksave - Empty Slot") << "the menu is built anew";

    // A slot that is not there is not offered for deleting.
    PressDelete(16);
    EXPECT_EQ(CurrentClass(), "qelUILoadMenuInstance");
    EXPECT_EQ(Sounds().size(), 3u);
}

// A save cut short, on the real manager: listed as damaged, loading it
// names where it breaks, and saving over it asks first.
TEST_P(SaveMenus, ADamagedSaveIsListedAsSuchSaysWhatIsWrongAndIsNotOverwrittenUnasked) {
    m_saves.onDisk = true;
    std::filesystem::create_directories(m_baseDir.Path() / "saves");
    qelBlockArchive save(qelBlockArchive::NEW);
    save.WriteString("2026-12-15");
    const std::string filler(4000, 's');
    save.AddBlock(filler.data(), static_cast<int32>(filler.size()));
    m_baseDir.Write("saves/save_05.sav", savebytes::ArchiveBytes(save).substr(0, 1500));

    OpenFromParent("qelUILoadMenuInstance");
    texts_t labels = Labels(17);
    EXPECT_EQ(labels[5], "Damaged Save");
    EXPECT_EQ(labels[4], "Empty Slot");
    Select(5);
    EXPECT_EQ(Notification().rfind("Load Game Error / Damaged save file: the file is cut short or damaged: ", 0), 0u)
        << Notification();
    EXPECT_NE(Notification().find("past the end (1500 bytes)"), std::string::npos) << Notification();
    EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE);
    g_pMenuManager->CloseAll();

    OpenFromParent("qelUISaveMenuInstance");
    EXPECT_EQ(Labels(16)[5], "Damaged Save");
    Select(5);
    EXPECT_EQ(PromptText(), "[saveload_overwrite]");
    Answer(false);
    EXPECT_TRUE(m_saves.saved.empty());
}

// A save the list's check passes but the whole-file check refuses (a save
// without a check value, damaged inside a record): the Load Game Error box
// says what is wrong, the menu stays and no load is asked for, also after
// the older-version question.
TEST_P(SaveMenus, ASaveTheWholeFileCheckRefusesIsRefusedInTheLoadGameErrorBox) {
    m_saves.exists = {{3, 1}};
    m_saves.descriptions = {{3, "Demo - then"}};
    m_saves.refusal = "game object 208: block 208 is not an archive";
    for (const int32 code : {SAVECHECK_LOADABLE, SAVECHECK_OLDER_REVISION}) {
        SCOPED_TRACE(code);
        m_saves.checkCode = code;
        OpenFromParent("qelUILoadMenuInstance");
        Select(3);
        if (code == SAVECHECK_OLDER_REVISION) {
            Answer(true);
            g_pMenuManager->Update();
        }
        EXPECT_EQ(Notification(), "Load Game Error / Damaged save file: game object 208: block 208 is not an archive");
        EXPECT_EQ(m_game->m_pendingGameState, GAMESTATE_NONE) << "no load asked for";
        g_pMenuManager->Back();
        EXPECT_EQ(CurrentClass(), "qelUILoadMenuInstance");
        g_pMenuManager->CloseAll();
    }
}

// A load refused once the level was left says why in the Load Game Error
// box, and calls the file damaged only when it is: a sound save whose level
// is not in the packages is not.
TEST_P(SaveMenus, ARefusedLoadsBoxCallsTheFileDamagedOnlyWhenItIs) {
    struct Case {
        const char* name;
        refusedLoad_t refused;
        const char* expected;
    };
    const Case cases[] = {
        {"a sound save whose level is missing", {"the level levels/other.map is not found", false},
         "Load Game Error / the level levels/other.map is not found"},
        {"a damaged file", {"qelActor 15: components: block 0: is no object read before it", true},
         "Load Game Error / Damaged save file: qelActor 15: components: block 0: is no object read before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_saves.refused = c.refused;
        EXPECT_TRUE(UILoad_ShowRefusedLoad());
        EXPECT_EQ(Notification(), c.expected);
        g_pMenuManager->CloseAll();
    }
    EXPECT_FALSE(UILoad_ShowRefusedLoad()) << "each refusal is shown once";
    EXPECT_FALSE(g_pMenuManager->IsActive());
}

// A second load refused while the first one's box is up (typed into the
// console over it): one box, the newer reason, and one OK closes it and lets
// the game the first box paused go on. A box kept under it would come back
// empty.
TEST_P(SaveMenus, ASecondRefusalWhileTheBoxIsUpTakesItsPlace) {
    m_game->m_bPaused = 1;
    m_saves.refused = {"the world block: block 0: the map name has no terminating NUL", true};
    ASSERT_TRUE(UILoad_ShowRefusedLoad());
    UINotify_ResumeGameOnClose();
    m_saves.refused = {"the level levels/other.map is not found", false};
    ASSERT_TRUE(UILoad_ShowRefusedLoad());
    EXPECT_EQ(Notification(), "Load Game Error / the level levels/other.map is not found");
    EXPECT_EQ(g_pMenuManager->StackDepth(), 0) << "no box waits under it";
    EXPECT_EQ(m_game->m_bPaused, 1);

    Select(0);
    EXPECT_FALSE(g_pMenuManager->IsActive()) << CurrentClass() << ": " << Notification();
    EXPECT_EQ(m_game->m_bPaused, 0) << "the game goes on";
}

TEST_P(SaveMenus, AFailedDeleteNotifiesAndPlaysNoDeletedCue) {
    m_saves.exists = {{9, 1}};
    m_saves.descriptions = {{9, "Demo - then"}};
    m_saves.deleteSucceeds = false;
    OpenFromParent("qelUISaveMenuInstance");
    PressDelete(9);
    Answer(true);
    g_pMenuManager->Update();
    EXPECT_EQ(m_saves.deleted, std::vector<int32>{9});
    EXPECT_EQ(Notification(), "[saveload_deletederr] / ");
    EXPECT_EQ(Sounds(), texts_t{UISAVE_DELETE_ASKED_SOUND});
    g_pMenuManager->Back();
    EXPECT_EQ(CurrentClass(), "qelUISaveMenuInstance");
}

}  // namespace saveMenusTest
