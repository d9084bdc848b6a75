#pragma once
// Stand-ins for the cheat tests: a translation that names what it was asked
// for ("$word_on" reads "[word_on]"), a gallery that keeps every entry it
// was told to open, and a fixture that runs the cheat commands on the game
// object with the real cheat manager, the HUD and the sound recorded.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/extras/gallery.h"
#include "game/playerTestSupport.h"
#include "game/translation/translation.h"
#include "social/socialManager.h"
#include "support/playRecorders.h"
#include "support/recordingSystem.h"

namespace cheattest {

class BracketTranslation : public qelTranslation {
public:
    BracketTranslation() : m_pSaved(std::exchange(g_pTranslation, this)) {}
    ~BracketTranslation() override { g_pTranslation = m_pSaved; }

    void Load() override {}
    const char* GetString(const char*) override { return nullptr; }
    const char* GetString(int32) override { return nullptr; }
    const char* Translate(const char* text) override {
        if (!text || text[0] != '$') return text ? text : "";
        m_kept.push_back("[" + std::string(text + 1) + "]");
        return m_kept.back().c_str();
    }
    void TranslateToStr(const char* text, qelStr& out) override { out = Translate(text); }

private:
    qelTranslation* m_pSaved;
    // Each text in a node of its own, so a returned text outlives later calls.
    struct stableList_t {
        std::vector<std::unique_ptr<std::string>> items;
        void push_back(std::string text) { items.push_back(std::make_unique<std::string>(std::move(text))); }
        std::string& back() { return *items.back(); }
    } m_kept;
};

class GalleryLog : public qelGallery {
public:
    GalleryLog() : m_pSaved(std::exchange(g_pGallery, this)) {}
    ~GalleryLog() override { g_pGallery = m_pSaved; }
    void EnableByName(const char* name) override { enabled.push_back(name ? name : ""); }

    std::vector<std::string> enabled;

private:
    qelGallery* m_pSaved;
};

constexpr const char* ACHIEVEMENTS_WARNING = "Cheats have been enabled. All achievements will be disabled.\n";
constexpr const char* ANNOUNCER_PREFIX = "sound:StartSound sounds/mp/VEYLA";

class CheatToggleTest : public playertest::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_pSocialManager->m_flags = 0;
    }
    void TearDown() override {
        g_pSocialManager->m_flags = 0;
        Game().m_cheatFlags = 0;
        Game().m_gameState = GAMESTATE_NONE;
        PlayerTest::TearDown();
    }
    void Forget() {
        m_log.clear();
        m_system.Forget();
    }
    int32 Announcements() const {
        int32 count = 0;
        for (const std::string& entry : m_log) count += entry.rfind(ANNOUNCER_PREFIX, 0) == 0;
        return count;
    }
    std::vector<std::string> HudLines() const {
        std::vector<std::string> lines;
        for (const std::string& entry : m_log) {
            if (entry.rfind("hud:", 0) == 0) lines.push_back(entry);
        }
        return lines;
    }

    recorders::Log m_log;
    recorders::HudRecorder m_hud{m_log};
    recorders::SoundRecorder m_sound{m_log};
    cheattest::BracketTranslation m_translation;
    RecordingSystem m_system;
};

}  // namespace cheattest
