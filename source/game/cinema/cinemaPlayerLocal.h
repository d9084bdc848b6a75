#pragma once
// The cinema player: plays one scripted camera sequence at a time over the
// running level of a single-player game. It runs the cinema clock at the
// fixed tick, triggers level actors at their times, fades, letterboxes,
// lets the player skip, changes to the cinema's map, chains on, and can
// put the local players back where they stood.

#include "framework/array.h"
#include "game/cinema/cinemaDescription.h"
#include "game/cinema/cinemaPlayer.h"

class qelLexer;

// Cinema types with behaviour of their own.
enum cinemaType_t : int32 {
    CINEMA_CLEAR_AT_PATH_END = 80,
    CINEMA_CREDITS = 130,
    CINEMA_REWARD_230 = 230,
    CINEMA_REWARD_310 = 310,
    CINEMA_REWARD_370 = 370,
    CINEMA_REWARD_371 = 371,
    CINEMA_SAVE_HUB_FIRST = 400,
    CINEMA_SAVE_HUB_NO_MENU = 401,
    CINEMA_SAVE_HUB_LAST = 403,
    CINEMA_ACHIEVEMENT_AT_END = 500,
};

struct cinemaSavedPlayer_s {
    int32 regionIndex = -1;
    int32 playerID = -1;
    float yaw = 0.0f;
    qelVec3 origin;
};

class qelCinemaPlayerLocal : public qelCinemaPlayer {
public:
    static constexpr float TICK = 1.0f / 60.0f;
    static constexpr float STAY_IN_CINEMA_MODE = 1.0f / 30.0f;
    static constexpr float LETTERBOX_SLIDE = 0.3f;
    static constexpr float DEFAULT_FOV = 47.5f;
    static constexpr int32 MAX_SAVED_PLAYERS = 16;

    void StartCinema(const char* fileName) override;
    void StartCinemaWithCallback(const char* fileName, cinemaCallback_t callback) override;
    void StopCinema() override;
    void Tick() override;
    void UpdateCamera(qelRenderView& view) override;
    void Draw() override;
    bool TrySkip(const qelInputEvent& event) override;
    bool HasMusicOverride() const override { return m_bPlaying && m_desc.overrideMusic > 0; }
    float GetDrawDistance() const override { return m_desc.drawDistance; }
    qelVec3 GetFogColor() const override { return m_desc.overrideFogColor; }
    void SendPlayersBack() override;
    bool PathTrackPlaying() const override;
    void Unused() override {}

    // Asks for the cinema's map once after a start, unless it is current.
    void StartDesiredLevel();
    bool CurrentMapIsValid() const;

    // False when the file cannot be opened (the description is then left
    // alone); syntax errors are fatal parser errors.
    bool ParseCinema(const char* fileName);
    // Back to the defaults, with empty lists.
    void ClearCinema();
    // Distances along the list and the spline's second derivatives.
    static void SetupPath(qelArray<cinemaPathPoint_s>& points);

    qelVec3 CameraPosition(float t) const;
    qelVec3 TargetPosition(float t) const;
    // Keys whose time or value is NaN are mended in place first.
    float FovAt(float t);
    qelColor4b FadeColorAt(float t) const;
    float FadeAlphaAt(float t) const;
    // Height in pixels of each bar for a window of that size.
    float LetterboxHeight(float width, float height) const;

    const qelCinemaDescription& Description() const { return m_desc; }
    const qelStr& FileName() const { return m_fileName; }
    float CurrentTime() const { return m_currentTime; }
    float BeginTime() const { return m_beginTime; }
    float EndTime() const { return m_endTime; }
    float PathEndTime() const { return m_pathEndTime; }
    float SkipTime() const { return m_skipTime; }
    float AllowSkipDelay() const { return m_allowSkipDelay; }
    float StayInCinemaModeTime() const { return m_stayInCinemaModeTime; }
    bool Skipping() const { return m_bSkipping; }
    bool PathEnded() const { return m_bPathEnded; }
    bool CinemaEnded() const { return m_bCinemaEnded; }
    int32 CallbackCount() const { return static_cast<int32>(m_callbacks.Length()); }
    const cinemaSavedPlayer_s& SavedPlayer(int32 id) const { return m_savedPlayers[id]; }
    int32 SavedMapID() const { return m_savedMapID; }
    const qelStr& SavedMapName() const { return m_savedMapName; }
    bool DoMovePlayersBack() const { return m_bDoMovePlayersBack; }

    static bool s_bDebugCinemas;

private:
    void ParseKey(qelLexer* lexer, const qelStr& key);
    void ParseData(qelLexer* lexer);
    void ParsePaths(qelLexer* lexer);
    void ParsePath(qelLexer* lexer, cinemaPath_s& path);
    void ParseFades(qelLexer* lexer);
    void ParseEvents(qelLexer* lexer);
    void ParseFovKeys(qelLexer* lexer);

    bool IsSaveHub() const;
    void StopPuppetLoopingSounds();
    void SavePlayers();
    void ClearSavedPlayers();
    void GiveTypeRewards();
    void ResetClock();
    bool ClockMayRun() const;
    bool ReturnToSavedMap();
    void SpawnCreditsOnce();
    void FireEvents(bool forced);
    void AdvanceClock();
    void CompleteSkip();
    void EndPath();
    void EndCinema();
    void PopCallback();
    void RequestTitle();
    bool InPathTrack() const;
    bool CameraActive() const;
    void ApplyPlayerCentring(qelRenderView& view, const qelVec3& target, float& yaw) const;
    void DrawPicture();
    void DrawDebugOverlay() const;

    float m_currentTime = 0.0f;
    float m_lastTime = 0.0f;
    float m_beginTime = 0.0f;
    float m_endTime = 0.0f;
    float m_pathBeginTime = 0.0f;
    float m_pathEndTime = 0.0f;
    float m_skipTime = 0.0f;
    float m_allowSkipDelay = 0.0f;
    float m_stayInCinemaModeTime = 0.0f;
    bool m_bPathStarted = false;
    bool m_bPathEnded = false;
    bool m_bCinemaEnded = false;
    bool m_bSkipping = false;
    bool m_bRequestNewCinema = false;
    bool m_bMovePlayerBack = false;
    bool m_bDoMovePlayersBack = false;
    bool m_bCinemaStarted = false;
    qelCinemaDescription m_desc;
    // Counts the clears of the description, so that a walk over its lists
    // notices when a script freed them.
    uint32 m_descGeneration = 0;
    qelStr m_fileName;
    int16 m_desiredMapID = -1;
    qelArray<cinemaCallback_t> m_callbacks{64};
    cinemaSavedPlayer_s m_savedPlayers[MAX_SAVED_PLAYERS];
    int32 m_savedMapID = -1;
    qelStr m_savedMapName;
};

extern qelCinemaPlayerLocal g_cinemaPlayerLocal;

// Natural cubic spline: the second derivatives y'' of the values y at the
// knots x (n > 0). Knots that coincide leave every y'' at 0.
void Cinema_SolveSpline(int32 nPoints, const float* values, const float* knots, float* out);
// The list's position at that path time.
qelVec3 Cinema_EvalPath(const qelArray<cinemaPathPoint_s>& points, float time);
