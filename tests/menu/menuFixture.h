#pragma once
// The menu framework on the real GUI in the test window: the menu and label
// fonts in the base folder, a fake platform clock, a sound that records
// what it is asked to play, a stand-in game for the menu flags, and the
// select key bound.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/actions.h"
#include "game/menu/uiMenu.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiPromptMenus.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderFont.h"
#include "renderer/renderResources.h"
#include "renderer/rendererGL.h"
#include "rhi/glDrawUtil.h"
#include "support/standInGame.h"
#include "system/sound.h"
#include "system/timer.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetHotBox.h"

// Time stands still until a test writes to now, so limits can be checked to a single tick, such as
// 5099 against 5100 in the bind prompt's test.
class FakeClock : public qelTimer {
public:
    FakeClock() : m_pSaved(g_pTimer) { g_pTimer = this; }
    ~FakeClock() override { g_pTimer = m_pSaved; }
    uint32 GetTicks() override { return now; }
    uint32 now = 1000;

private:
    qelTimer* m_pSaved;
};

class RecordingSound : public qelSound {
public:
    struct Played {
        std::string name;
        float volume;
    };
    RecordingSound() : m_pSaved(g_pSound) { g_pSound = this; }
    ~RecordingSound() override { g_pSound = m_pSaved; }
    // Keeps the name and volume and ignores the other arguments. The return value is the count so
    // far, so the first sound gets 1 and no sound gets 0.
    int32 StartSound(const char* name, const float* position, float volume, float rolloff, float maxDistance,
                     float referenceDistance, int32 flags) override {
        played.push_back({name, volume});
        return static_cast<int32>(played.size());
    }
    std::vector<Played> played;

private:
    qelSound* m_pSaved;
};

class MenuTest : public gltest::DrawGLTest {
protected:
    static constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Tests send this key to a row to choose it; SetUp binds it to the select command.
    static constexpr int32 SELECT_KEY = 'x';

    void SetUp() override {
        gltest::DrawGLTest::SetUp();
        g_pRenderResources->Init();
        // Both menu font paths are filled with the same system font. The folder has to exist
        // before the copy, and the copy fails if the file is already there, so the base folder
        // must be fresh for each test.
        for (const char* name : {"fonts/Vera.ttf", "ui/zerothre.ttf"}) {
            std::filesystem::create_directories(m_baseDir.Path() / std::filesystem::path(name).parent_path());
            std::filesystem::copy_file(DEJAVU, m_baseDir.Path() / name);
        }
        ASSERT_TRUE(UI_Init());
        UI_GetDriver()->SetDisplaySize(gltest::W, gltest::H);
        State().SetViewport(0, 0, gltest::W, gltest::H);
        // The star makes the command run on the key's release as well as on its press.
        qelActions::Bind(SELECT_KEY, "*menu_select");
    }
    void TearDown() override {
        // Menus are closed while the toolkit still runs, and the queues are then processed so that
        // widgets waiting for deletion go before the GUI is shut down.
        g_pMenuManager->CloseAll();
        qelTkProcessQueues();
        qelActions::UnbindAll();
        UI_Shutdown();
        qelFont::Clear();
        // Some tests give the window a size of their own; this takes it back.
        m_system.windowWidth = m_system.windowHeight = -1;
        g_batchedVertices.Reset();
        g_pRenderResources->Shutdown();
        UI_SetPadPointer(true);
    }

    static qelUIMenuInstance* Current() { return g_pMenuManager->GetActiveMenu(); }
    // Posts the press straight to one widget and past the GUI driver, so neither keyboard focus
    // nor a matching release is involved.
    static void Key(qelTkObject* target, int32 symbol) {
        target->Events().Post(nullptr, "key-down", "%i %i %i", symbol, 0, symbol);
    }
    // The rows the navigator highlights, in window order.
    static std::vector<QelHotBox*> Rows(qelUIMenuInstance* menu) {
        std::vector<QelHotBox*> rows;
        menu->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            // A window may hold other hot boxes. The variable marks those that were given to the
            // navigator.
            if (auto* row = dynamic_cast<QelHotBox*>(&widget); row && widget.Vars().Exists("qelUIMenuRowAt")) {
                rows.push_back(row);
            }
            return true;
        });
        return rows;
    }
    // Gives the grid row and not the index in Rows. The variable holds the row plus one, hence the
    // subtraction: a lone Cancel row that carries 2 counts as row 1. The result is -1 when no row
    // is lit.
    static int32 HighlightedRow(qelUIMenuInstance* menu) {
        for (QelHotBox* row : Rows(menu)) {
            if (row->IsHighlighted()) return row->Vars().GetInt("qelUIMenuRowAt") - 1;
        }
        return -1;
    }

    FakeClock m_clock;
    RecordingSound m_sound;
    ScopedGame<StandInGame> m_game;
};
