#pragma once
// The game's HUD. Per local view: a ring of eight centred message lines, the
// objective markers of the frame, a screen flash, the crosshair's sway and
// opacity, the weapon wheel's slide and the view's widgets. Shared by the
// views: eight obituaries, a sixteen-line message log, two progress bars,
// the chat line, the weapon wheel, fonts and pictures. Everything lives in
// memory only and is never saved.

#include "core/cvar.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/refCount.h"
#include "framework/sharedPtr.h"
#include "framework/stack.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/hud/hudSlide.h"
#include "game/hud/hudWeaponWheel.h"
#include "game/hud/hudWidgets.h"
#include "math/vector.h"

class qelFont;
class qelRenderView;
#include "renderer/texture.h"

extern qelCvar hud_opacity;
extern qelCvar hud_show;
extern qelCvar hud_crosshair;
extern qelCvar hud_spectatetext;
extern qelCvar hud_showhints;

struct hudView_t {
    qelPlayer* player = nullptr;
    qelHudSlide wheelSlide;
    qelArray<qelSharedPtr<qelHudWidget>> widgets{64};
};

struct hudMessage_t {
    enum state_t : int32 { FREE = 0, APPEARING = 1, HOLDING = 2, VANISHING = 3 };
    qelStr text;
    int32 duration = 0;
    int32 state = FREE;
    float scale = 0.0f;
    float alpha = 0.0f;
};

struct hudViewState_t {
    enum flash_t : int32 { FLASH_OFF = 0, FLASH_IN = 1, FLASH_HOLD = 2, FLASH_OUT = 3 };
    static constexpr int32 NUM_MESSAGES = 8;

    hudMessage_t messages[NUM_MESSAGES];
    int32 nextMessage = 0;
    uint8 scoreboardKey = 0;
    qelVec3 swayPosition;
    qelVec3 lockOnPosition;
    qelVec3 swayVelocity;
    // Its alpha is the flash's current opacity.
    qelColor4b flashColor = {0, 0, 0, 0};
    uint8 flashIn = 0;
    uint8 flashHold = 0;
    uint8 flashOut = 0;
    float flashTime = 0.0f;
    int32 flashState = FLASH_OFF;
    uint8 flashTarget = 0;
    uint8 crosshairOpacity = 0;
    qelStack<qelVec3> markers{128};
};

struct hudObituary_t {
    qelStr killer;
    qelStr victim;
    int32 means = 0;
    int32 life = 0;
    int32 state = 0;
    qelColor4b color = {0, 0, 0, 0};
};

struct hudLogLine_t {
    qelStr text;
    int32 life = 0;
    int32 state = 0;
    qelColor4b color = {0, 0, 0, 0};
};

// One scoreboard line, built afresh in each frame that shows the board.
struct qelHudScoreRow {
    qelPlayer* player = nullptr;
    int32 frags = 0;
    int32 points = 0;
    int32 deaths = 0;
    int32 team = -1;
    uint8 spectator = 0;
    qelColor4b color = {255, 255, 255, 255};
};

struct hudBar_t {
    qelColor4b color = {0, 0, 0, 0};
    int32 target = 0;
    int32 shown = 0;
    int32 maximum = 0;
    float fade = 0.0f;
    uint8 visible = 0;
    uint8 hiding = 0;
};

class qelSorvanHud : public qelHud {
public:
    static constexpr int32 MAXBARS = 2;
    static constexpr int32 NUM_OBITUARIES = 8;
    static constexpr int32 NUM_LOG_LINES = 16;
    static constexpr int32 OBITUARY_LIFE = 300;
    static constexpr int32 LOG_LIFE = 400;
    static constexpr int32 CHAT_SIZE = 140;

    qelSorvanHud();
    ~qelSorvanHud() override;

    void Init() override;
    void Draw() override;
    void Reset() override;
    void SetView(int32 localIndex) override;
    void Tick() override;
    void MessageIndexToAll(int32 stringIndex, int32 ticks) override;
    void MessageToAll(const char* text, int32 ticks) override;
    void HintToAll(const char* text, int32 line, int32 ticks) override;
    void MessageIndex(qelPlayer* player, int32 stringIndex, int32 ticks) override;
    int32 Message(qelPlayer* player, const char* text, int32 ticks) override;
    void Hint(qelPlayer* player, const char* text, int32 line, int32 ticks) override;
    void AddObjectiveMarker(const qelVec3& point) override;
    void Notify(const qelStr& killer, const qelStr& victim, int32 means, const qelColor4b& color) override;
    void AddMessage(const qelStr& text, const qelColor4b& color) override;
    qelStr ShownPlayerName(const qelStr& name) const override;
    bool ProcessInput(const qelInputEvent& event) override;
    void FlashToAll(const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) override;
    void Flash(qelPlayer* player, const qelColor4b& color, uint8 fadeIn, uint8 hold, uint8 fadeOut) override;
    void ShowBar(uint8 index, const qelColor4b& color, int32 value) override;
    void SetBarValue(uint8 index, int32 value) override;
    void HideBar(uint8 index) override;
    uint8* GetChatActive() override { return &m_bChatActive; }
    void ResetWeaponSelect(qelPlayer* player, bool backward) override;

    // The game modes' widgets of a local view, ticked and drawn in order.
    void AddWidget(int32 localIndex, const qelSharedPtr<qelHudWidget>& widget);
    // The alpha of the HUD's elements, from "hud_opacity" at each draw.
    uint8 Opacity() const { return m_opacity; }
    // Lets go of every picture and font before the renderer goes away: the
    // object itself lives until the program's static objects are destroyed.
    void ReleasePictures();
    // Set by the single-player mode: nothing is drawn while it is.
    void SetHidden(bool hidden) { m_bHidden = hidden ? 1 : 0; }
    // The scoreboard's lines for the view's player, sorted; empty without
    // a network mode object.
    qelArray<qelHudScoreRow> ScoreRows(const qelPlayer* viewPlayer) const;
    // The width the message log's rows may take before the match clock,
    // in canvas units, and a line broken into rows that fit it.
    float LogRoom() const;
    // Whether an active view draws a match clock.
    bool ClockDrawn() const;
    static void WrapLogLine(const qelFont* font, const qelStr& text, float room, qelArray<qelStr>& rows);
    // Whether a sorts before b: players before spectators, in a team game
    // the higher team first, then more points, then more frags.
    static bool CompareScoreRows(const qelHudScoreRow& a, const qelHudScoreRow& b, bool teamGame);
    // The round trip of the player's node; 0 outside a session.
    static int32 Ping(const qelPlayer& player);
    // One drawn frame of the chat line: whether its cursor shows (hidden
    // 31 frames, shown 30).
    bool StepChatCursor();
    // The name over another player's puppet, centred at the point of the
    // view's pixel canvas, cut as the scoreboard cuts it.
    void DrawNameTag(const qelStr& name, float x, float y);

    hudView_t m_views[MAX_LOCALPLAYERS];
    qelHudWeaponWheel m_weaponWheel;
    uint8 m_opacity = 255;
    uint8 m_bHidden = 0;
    uint8 m_bChatActive = 0;
    char m_chatText[CHAT_SIZE] = {};
    hudViewState_t m_viewStates[MAX_LOCALPLAYERS];
    qelFont* m_pNumbersFont = nullptr;
    qelFont* m_pBigFont = nullptr;
    qelFont* m_pTrueTypeFont = nullptr;
    qelRefCountPtr<qelTexture> m_pCrosshair;
    qelRefCountPtr<qelTexture> m_pBarFrame;
    qelRefCountPtr<qelTexture> m_pObjectiveMarker;
    qelArray<qelRefCountPtr<qelTexture>> m_trackingCrosshairs{64};
    qelArray<qelRefCountPtr<qelTexture>> m_lockOnCrosshairs{64};
    qelArray<qelRefCountPtr<qelTexture>> m_scopeCrosshairs{64};
    hudObituary_t m_obituaries[NUM_OBITUARIES];
    int32 m_nextObituary = 0;
    hudLogLine_t m_log[NUM_LOG_LINES];
    int32 m_nextLogLine = 0;
    qelArray<qelRefCountPtr<qelTexture>> m_weaponIcons{64};
    hudBar_t m_bars[MAXBARS];
    int32 m_tickCount = 0;
    // Set by every event while the chat line is closed: the first event
    // after it opens (the opening key's text) is not typed.
    uint8 m_bChatSkip = 1;
    int32 m_chatBlink = 0;

private:
    // The view of an active local player's record, or -1.
    int32 ViewOf(const qelPlayer* player) const;
    bool ViewActive(int32 localIndex) const;
    void LoadPictures();
    void LoadWeaponPictures(int32 weaponCount);
    void ResetView(int32 localIndex);

    // Tick's steps.
    void TickView(int32 localIndex);
    void TickMessages(hudViewState_t& state);
    void TickSway(hudViewState_t& state, const qelPlayer& player);
    void TickCrosshairOpacity(hudViewState_t& state, const qelPlayer& player);
    void TickFlash(hudViewState_t& state);
    void TickObituariesAndLog();
    void TickBars();

    // Draw's steps.
    void DrawView(int32 localIndex);
    void DrawMessageLines(const hudViewState_t& state);
    void DrawBars();
    void DrawObituaries();
    void DrawObituary(qelFont* font, const hudObituary_t& obituary, float y, float lineHeight);
    // Where a kill line may begin: right of the match clock's place.
    float KillLineLeft() const;
    void DrawLog();
    void DrawConnectionWarning();
    bool ChatInput(const qelInputEvent& event);
    bool ChatKey(int32 key);
    void CloseChat();
    // The chat line with its cursor; the y the message log starts at.
    float DrawChatLine();
    void DrawScoreboard(const qelPlayer& viewPlayer);
    bool ScoreboardShown(int32 localIndex) const;
    void DrawTintAndFlash(int32 localIndex);
    void DrawObjectiveMarkers(int32 localIndex);
    void DrawMarker(const qelRenderView& view, const qelVec3& point, float far, bool fragTag);
    void FillWheelPositions(const qelPlayer& player);
    void DrawWeaponWheel(int32 localIndex);
    void DrawCrosshair(int32 localIndex);
    void DrawPlayerNames(int32 localIndex);
    void DrawStatusLines(int32 localIndex);
    void StatusLine(const char* text, float y);
    void DrawTeamScores(const qelPlayer& player);
    bool DrawLastStanding(const qelPlayer& player);
};

extern qelSorvanHud g_sorvanHud;
