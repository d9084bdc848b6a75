#pragma once
// The play loop (loop id 2): the only loop state that ticks a level. After a
// short settling time it ticks the game objects, the game mode, the HUD, the
// world's ambience and the cinema; it draws one render-world pass per local
// player's view, then the HUD and the automap; it opens the in-game menu and
// runs the quick save and quick load that the menu commands ask for.

#include "framework/sharedPtr.h"
#include "game/gameLoop.h"
#include "game/menu/menuCommands.h"

class qelAutomap;
class qelRenderView;
class qelRenderWorld;

class qelPlayLoop : public qelGameLoop {
public:
    // The level begins updating on the tick after this count is passed.
    static constexpr int32 SETTLE_TICKS = 4;
    static constexpr float FADE_STEP = 1.0f / 60.0f;
    static constexpr int32 MESSAGE_TICKS = 120;
    static constexpr const char* SAVE_VOICE = "sounds/voices/ADSAV005.WAV";
    static constexpr const char* IN_GAME_MENU = "qelUIInGameMenuInstance";

    qelPlayLoop();
    ~qelPlayLoop() override;

    void Start() override;
    void Stop() override;
    void Draw() override;
    void Tick() override;
    bool ProcessInput(const qelInputEvent& event) override;

    void QuickSave();
    void QuickLoad();
    // The "statplayloop" overlay.
    void DrawDebugInfo();

    int32 LevelTicks() const { return m_levelTicks; }
    float FadeLevel() const { return m_fade; }
    qelAutomap& Automap() { return *m_pAutomap; }
    qelRenderView* View(int32 playerID) { return m_pRenderView[playerID].Get(); }
    qelRenderWorld* RenderWorld() { return m_pRenderWorld; }

    // Whether "statplayloop" shows the overlay.
    static bool s_bShowStats;

protected:
    // The level's render world; a test draws its own.
    virtual qelRenderWorld* CreateRenderWorld();

private:
    void CompileLevelScript();
    void PlacePlayers(bool placed[]);
    void BeginPlayers(const bool placed[]);
    void InitRenderScene();
    void UpdateLevel();
    void OpenInGameMenu();
    // Whether the level was paused: only a mode that allows it pauses.
    bool PauseUnderMenu();
    void EndFade();
    void DrawViews();
    void DrawFade();

    int32 m_levelTicks = 0;
    float m_tickAccumulator = 0.0f;
    float m_fade = 0.0f;
    qelAutomap* m_pAutomap;
    qelRenderWorld* m_pRenderWorld = nullptr;
    qelSharedPtr<qelRenderView> m_pRenderView[MAX_PLAYERS];
};

// The play loop between its Start and Stop; null otherwise.
extern qelPlayLoop* g_pPlayLoop;
