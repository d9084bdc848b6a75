// The game's music by number (fades, restarts, the other soundtrack), its
// voices played part after part from the packages, and StopAllSounds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/gameModes/gameMode.h"
#include "game/sorvanGame.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/soundShaderLog.h"
#include "system/music.h"
#include "system/sound.h"
#include "text/textTestUtil.h"

extern qelCvar g_altsoundtrack;

namespace gameSoundTest {

using Log = std::vector<std::string>;

// Stands in for the music device for as long as it lives: the constructor swaps itself into
// g_pMusic and the destructor puts the former pointer back. A fade here lasts until EndFade is
// called, which lets a test hold the game in the middle of one.
class FakeMusic : public qelMusic {
public:
    explicit FakeMusic(Log& log) : m_log(log), m_pSaved(std::exchange(g_pMusic, this)) {}
    ~FakeMusic() override { g_pMusic = m_pSaved; }
    int32 Play(const qelStr& name, bool loop) override {
        m_log.push_back(std::string("Play ") + name.c_str() + (loop ? " loop" : ""));
        playing = true;
        fading = false;
        return 1;
    }
    // The track still counts as playing during the fade, so IsPlaying and IsFading are both true
    // until EndFade, Stop or a new Play.
    void FadeOut(int32 ms) override {
        m_log.push_back("FadeOut " + std::to_string(ms));
        fading = true;
    }
    void Stop() override {
        m_log.push_back("Stop");
        playing = fading = false;
    }
    bool IsPlaying() override { return playing; }
    bool IsFading() override { return fading; }
    // The fade ends: the track is gone.
    void EndFade() { playing = fading = false; }

    bool playing = false;
    bool fading = false;

private:
    Log& m_log;
    qelMusic* m_pSaved;
};

// Stands in for the sound device through the same swap of the global pointer. A started sound
// stays in the playing set until StopSound or the test removes its handle, so a voice part lasts
// exactly as long as the test wants.
class FakeSound : public qelSound {
public:
    explicit FakeSound(Log& log) : m_log(log), m_pSaved(std::exchange(g_pSound, this)) {}
    ~FakeSound() override { g_pSound = m_pSaved; }
    int32 StartSound(const char* name, const float* position, float volume, float, float, float,
                     int32 flags) override {
        // std::to_string prints a float with six decimals, which is why a volume of 1 reads
        // "1.000000" in the expected entries.
        m_log.push_back(std::string("Start ") + name + " " + std::to_string(volume) + " " + std::to_string(flags));
        EXPECT_EQ(position[0] + position[1] + position[2], 0.0f);
        if (refuse) return -1;
        playing.insert(next);
        return next++;
    }
    void StopSound(int32 index) override {
        m_log.push_back("StopSound " + std::to_string(index));
        playing.erase(index);
    }
    bool IsPlaying(int32 index) override { return playing.count(index) != 0; }
    // StopAllSounds is expected to stop the indices 0 to 2 because of this count.
    int32 NumSources() override { return 3; }
    void SetVolume(int32 index, float value) override {
        m_log.push_back("SetVolume " + std::to_string(index) + " " + std::to_string(value));
    }

    std::set<int32> playing;
    // Handles count up from 7, clear of the source indices 0 to 2. Stopping the sources by index
    // therefore leaves a voice in the playing set, which the StopAllSounds test has to empty
    // itself.
    int32 next = 7;
    bool refuse = false;

private:
    Log& m_log;
    qelSound* m_pSaved;
};

// Writes the sound shaders' calls into the log FakeSound also uses, so a test can tell whether the
// shaders were stopped or updated before the voice and the sources were touched.
class ShaderStops : public recorders::SoundShaderLog {
public:
    explicit ShaderStops(Log& log) : m_log(log) {}
    void StopAllSounds() override { m_log.push_back("shaders:StopAll"); }
    void Update() override { m_log.push_back("shaders:Update"); }

private:
    Log& m_log;
};

class SoundGame : public qelSorvanGame {
public:
    using qelSorvanGame::PerformMusicRequest;
    using qelSorvanGame::UpdateSoundsAndVoice;

    // Parses definitions straight from a string into one of the game's managers, so these tests
    // choose their own ids and need no definition files.
    void Define(qelIndexDefManager& manager, const std::string& text) {
        ScopedLexer lexer(text);
        manager.Parse(lexer.Get());
    }
};

// Each id covers one case: 1 has a second soundtrack, 2 and 5 are plain tracks, 3 is defined but
// has no file, and 4 is left out to make a gap below the highest id.
constexpr const char* MUSIC_DEFS =
    "one 1 { file \"music/a.ogg\" alt \"music/a_alt.ogg\" }\n"
    "two 2 { file \"music/b.ogg\" }\n"
    "bare 3 { comment \"no file\" }\n"
    "five 5 { file \"music/e.ogg\" }\n";

// The order of the members matters. The log comes before the fake that keeps a reference to it,
// and the game comes last, so it is destroyed first, while the fake music is still installed.
class GameMusic : public ::testing::Test {
protected:
    void SetUp() override { game.Define(game.m_musicDefs, MUSIC_DEFS); }

    Log log;
    RecordingSystem system;
    FakeMusic music{log};
    ScopedCvar alt{g_altsoundtrack, "0"};
    SoundGame game;
};

TEST_F(GameMusic, RequestsPlayFadeAndStop) {
    game.PlayMusic(1);
    EXPECT_EQ(log, (Log{"Play music/a.ogg loop"}));
    // m_musicID holds the request still waiting, not the track being heard. With nothing playing,
    // track 1 starts inside PlayMusic, so the field is already back at -1.
    EXPECT_EQ(game.m_musicID, -1);

    // The same id again does nothing.
    game.PlayMusic(1);
    EXPECT_EQ(log.size(), 1u);

    // A new track fades the old one out; Ticks wait for the fade.
    game.PlayMusic(2);
    EXPECT_EQ(log.back(), "FadeOut 1000");
    EXPECT_EQ(game.m_musicID, 2);
    // The old track is still fading, so this step neither starts track 2 nor asks for a second
    // fade.
    game.PerformMusicRequest();
    EXPECT_EQ(log.back(), "FadeOut 1000");
    // A request while fading only changes what comes next.
    game.PlayMusic(5);
    EXPECT_EQ(log.back(), "FadeOut 1000");
    EXPECT_EQ(game.m_musicID, 5);
    music.EndFade();
    game.PerformMusicRequest();
    EXPECT_EQ(log.back(), "Play music/e.ogg loop");

    // 0 is silence, after the fade.
    game.PlayMusic(0);
    music.EndFade();
    game.PerformMusicRequest();
    EXPECT_EQ(log.back(), "Stop");
    EXPECT_EQ(game.m_musicID, -1);
    EXPECT_TRUE(system.Warnings().empty());
}

TEST_F(GameMusic, RestartAndTheOtherSoundtrack) {
    game.PlayMusic(1);
    // -2 asks for the current track again from its start. It goes through the same fade as a
    // change of track, and a.ogg plays once the fade has ended.
    game.PlayMusic(-2);
    EXPECT_EQ(log.back(), "FadeOut 1000");
    music.EndFade();
    game.PerformMusicRequest();
    EXPECT_EQ(log.back(), "Play music/a.ogg loop");

    // The same id after the cvar changed restarts on "alt".
    g_altsoundtrack.Set("1");
    game.PlayMusic(1);
    music.EndFade();
    game.PerformMusicRequest();
    EXPECT_EQ(log.back(), "Play music/a_alt.ogg loop");

    // Toggling the cvar alone restarts the track at the next step.
    g_altsoundtrack.Set("0");
    // The length taken here proves that the step itself added an entry. A changed cvar takes two
    // steps: the first starts the fade, and the second, after EndFade, plays the file.
    const size_t before = log.size();
    game.PerformMusicRequest();
    ASSERT_GT(log.size(), before);
    EXPECT_EQ(log.back(), "FadeOut 1000");
    music.EndFade();
    game.PerformMusicRequest();
    EXPECT_EQ(log.back(), "Play music/a.ogg loop");
}

TEST_F(GameMusic, UnknownIdsWarnStopAndClear) {
    struct Case {
        int32 id;
        const char* warning;
    };
    // The ids miss in three ways: 6 lies above the highest definition, 4 falls in the gap, and -5
    // is negative without being the restart request -2. In each case PlayMusic stops the music at
    // once and leaves no request waiting.
    const Case cases[] = {
        {6, "qelSorvanGame::PlayMusic: Unknown ID: (6)\n"},
        {4, "qelSorvanGame::PlayMusic: Unknown ID: (4)\n"},  // a gap below the highest
        {-5, "qelSorvanGame::PlayMusic: Unknown ID: (-5)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        system.messages.clear();
        log.clear();
        game.PlayMusic(c.id);
        ASSERT_EQ(system.Warnings().size(), 1u);
        EXPECT_EQ(system.Warnings()[0], c.warning);
        EXPECT_EQ(log, (Log{"Stop"}));
        EXPECT_EQ(game.m_musicID, -1);
    }
}

// Id 3 is known, so there is no warning, but it names nothing to play. The request is not dropped:
// m_musicID is still 3 after a step.
TEST_F(GameMusic, DefinitionWithoutFileStaysPending) {
    game.PlayMusic(3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(game.m_musicID, 3);
    game.PerformMusicRequest();
    EXPECT_EQ(game.m_musicID, 3);
    EXPECT_TRUE(system.Warnings().empty());
}

// With no music definitions loaded at all, an id is taken as silence: the music stops and no
// warning is printed. An undefined id among loaded definitions does warn, as the test above shows.
TEST(GameMusicUndefined, RequestsAreSilenceWithoutAWarning) {
    Log log;
    RecordingSystem system;
    FakeMusic music(log);
    SoundGame game;
    game.PlayMusic(7);
    EXPECT_EQ(log, (Log{"Stop"}));
    EXPECT_EQ(game.m_musicID, -1);
    EXPECT_TRUE(system.Warnings().empty());
}

// Voices: parts found by prefix in a package built here.
class GameVoice : public ::testing::Test {
protected:
    // A voice's name is the start of a path, completed from the package's files. Id 259 is
    // missing, and 260 has a definition but no name.
    void SetUp() override {
        game.Define(game.m_voiceDefs,
                    "pair 256 { name \"v/B\" }\n"
                    "lone 257 { name \"v/L\" }\n"
                    "gap 258 { name \"v/G\" }\n"
                    "nameless 260 { other \"x\" }\n");
    }
    void Tick() { game.UpdateSoundsAndVoice(); }
    // The part playing ends.
    void EndPart() { sound.playing.erase(game.m_voiceHandle); }

    // Parts are the name plus "_1", "_2" and so on, while "v/L" has a single file without a
    // number. The upper-case ".OGG" must be found as well, and "v/G" has a second part that must
    // stay silent because its first is no sound.
    MountedPackage package{{{"v/B_1.wav", "a"},
                            {"v/B_2.OGG", "b"},
                            {"v/L.wav", "c"},
                            {"v/G_1.txt", "not a sound"},
                            {"v/G_2.wav", "never reached"}}};
    Log log;
    RecordingSystem system;
    FakeSound sound{log};
    ShaderStops shaders{log};
    ScopedCvar volume{g_voicevolume, "1"};
    SoundGame game;

public:
    // Voice parts advance only in this state, so without it Tick would never move a test on to the
    // second part.
    GameVoice() { game.m_gameState = GAMESTATE_PLAY; }
};

TEST_F(GameVoice, PartsPlayInTurnThenNothing) {
    game.PlayVoice(256);
    EXPECT_EQ(log, (Log{"Start v/B_1.wav 1.000000 5"}));
    EXPECT_EQ(game.m_voicePart, 1);
    Tick();
    EXPECT_EQ(game.m_voicePart, 1);  // still playing
    EndPart();
    Tick();
    EXPECT_EQ(log.back(), "Start v/B_2.OGG 1.000000 5");
    EXPECT_EQ(game.m_voicePart, 2);
    EndPart();
    // There is no third file for "v/B", so this step ends the voice: the part returns to 0 and the
    // handle to -1.
    Tick();
    EXPECT_EQ(game.m_voicePart, 0);
    EXPECT_EQ(game.m_voiceHandle, -1);
    EXPECT_STREQ(game.m_voiceName.c_str(), "");
}

TEST_F(GameVoice, LoneFilePlaysOnceAndAPartWithoutSoundEnds) {
    game.PlayVoice(257);
    EXPECT_EQ(log.back(), "Start v/L.wav 1.000000 5");
    EndPart();
    Tick();
    EXPECT_EQ(game.m_voicePart, 0);

    // The first part has only a text file: nothing starts, the voice is over.
    log.clear();
    game.PlayVoice(258);
    // rfind with position 0 tests for a prefix. The log may hold other calls, so the loop rules
    // out starts and does not demand an empty log.
    for (const std::string& entry : log) EXPECT_EQ(entry.rfind("Start", 0), std::string::npos) << entry;
    Tick();
    EXPECT_EQ(game.m_voicePart, 0);
    EXPECT_EQ(game.m_voiceHandle, -1);
}

TEST_F(GameVoice, UnknownIdsWarnAndANewVoiceStopsTheOld) {
    for (int32 id : {999, 259, -1}) {
        system.messages.clear();
        game.PlayVoice(id);
        ASSERT_EQ(system.Warnings().size(), 1u) << id;
        EXPECT_EQ(system.Warnings()[0], "qelSorvanGame::PlayVoice - Unknown voice ID: (" + std::to_string(id) + ")\n");
    }
    // Music ids of 256 and up are voices.
    game.PlayMusic(256);
    const int32 first = game.m_voiceHandle;
    // -1 means no voice, and the fake would report that handle as not playing anyway. A real
    // handle is needed for the later check on the old voice to prove anything.
    ASSERT_GE(first, 0);
    game.PlayVoice(257);
    EXPECT_FALSE(sound.IsPlaying(first));
    EXPECT_EQ(log.back(), "Start v/L.wav 1.000000 5");
    // A definition without a name stops the old voice and starts nothing.
    game.PlayVoice(260);
    EXPECT_EQ(game.m_voiceHandle, -1);
    EXPECT_EQ(game.m_voicePart, 0);
}

TEST_F(GameVoice, VolumeChangesReachThePlayingVoiceOnce) {
    game.PlayVoice(256);
    const std::string handle = std::to_string(game.m_voiceHandle);
    Tick();
    EXPECT_EQ(log.back(), "SetVolume " + handle + " 1.000000");
    struct Case {
        const char* value;
        const char* applied;
    };
    // The order matters. 0.25 is applied as it is, "nan" becomes 1, and 7 is cut to 1, which is
    // already in force, so no call is made; -3 is then raised to 0. Moving the 7 away from the
    // "nan" would break its special case below.
    const Case cases[] = {{"0.25", "0.250000"}, {"nan", "1.000000"}, {"7", "1.000000"}, {"-3", "0.000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        g_voicevolume.Set(c.value);
        log.clear();
        // Two steps follow one change, so a volume sent again at each step would count as 2.
        Tick();
        Tick();
        int sets = 0;
        for (const std::string& entry : log) sets += entry.rfind("SetVolume", 0) == 0;
        // The same applied value as before is not set again.
        if (std::string(c.value) == "7") {
            EXPECT_EQ(sets, 0);
        } else {
            EXPECT_EQ(sets, 1);
            EXPECT_NE(std::find(log.begin(), log.end(), "SetVolume " + handle + " " + c.applied), log.end());
        }
    }
}

TEST_F(GameVoice, PartsAdvanceOnlyInALevelWithNoSwitchPending) {
    game.PlayVoice(256);
    EndPart();
    game.m_gameState = GAMESTATE_TITLE;
    Tick();
    EXPECT_EQ(game.m_voicePart, 1);
    game.m_gameState = GAMESTATE_PLAY;
    game.m_pendingGameState = GAMESTATE_TITLE;
    Tick();
    EXPECT_EQ(game.m_voicePart, 1);
    game.m_pendingGameState = GAMESTATE_NONE;
    // The part ended long before, yet it is this step that starts the second one: the first Tick
    // was held back by the title state, the next by the pending switch.
    Tick();
    EXPECT_EQ(game.m_voicePart, 2);
    // The listener and the shaders come before the voice.
    EXPECT_EQ(log[log.size() - 2], "shaders:Update");
}

TEST_F(GameVoice, StopAllSoundsLeavesTheHandleUntilTheNextContinuation) {
    game.PlayVoice(256);
    const int32 handle = game.m_voiceHandle;
    log.clear();
    game.StopAllSounds();
    EXPECT_EQ(log, (Log{"shaders:StopAll", "StopSound 0", "StopSound 1", "StopSound 2"}));
    // The voice's handle is not among the indices stopped, so the fake still has it playing.
    // Emptying the set makes it silent, and the next step takes that for the end of part 1 and
    // goes on to part 2.
    sound.playing.clear();
    EXPECT_EQ(game.m_voiceHandle, handle);
    Tick();
    EXPECT_EQ(game.m_voicePart, 2);
}

#ifdef QEL_GAME_PACKAGE
// Respawning plays voice 1000 plus the lives left, one to the most a player
// can hold: the game's own package has a voice with a sound for each.
TEST(GameRespawnVoices, EveryLivesCountHasAVoiceInTheGamesPackage) {
    Log log;
    RecordingSystem system;
    FakeSound sound{log};
    ShaderStops shaders{log};
    ScopedCvar volume{g_voicevolume, "1"};
    // The package must be mounted before the game parses its definitions, since both the voice ids
    // and their sound files come from it.
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    SoundGame game;
    game.ParseDefinitionFiles();
    for (int32 lives = 1; lives <= qelGameModeSP::MAX_LIVES; lives++) {
        log.clear();
        system.Forget();
        game.PlayVoice(qelGameModeSP::RESPAWN_VOICE_BASE + lives);
        // The two checks catch different gaps: a warning means the voice id is not defined, while
        // a count of starts other than one means that its name did not lead to a single sound.
        EXPECT_TRUE(system.Warnings().empty()) << lives << " lives: " << system.All();
        std::vector<std::string> started;
        for (const std::string& entry : log) {
            if (entry.rfind("Start ", 0) == 0) started.push_back(entry);
        }
        ASSERT_EQ(started.size(), 1u) << lives << " lives";
        EXPECT_EQ(started[0].rfind("Start sounds/", 0), 0u) << started[0];
        EXPECT_NE(started[0].find(".wav "), std::string::npos) << started[0];
    }
    g_pPakFile->Shutdown();
}
#endif

}  // namespace gameSoundTest
