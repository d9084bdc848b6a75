// The real program, started as a player would start it, in a temporary base folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/craftedPNG.h"
#include "support/quarterScene.h"
#include "support/runningGame.h"
#include "support/scopedEnv.h"
#include "support/slowMachine.h"
#include "support/tempDir.h"
#include "support/textPattern.h"
#include "zipWriter.h"

namespace programTest {

void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
}

// 16-bit little-endian samples from the offset on whose size is over the
// threshold.
int CountLoudSamples(const std::string& bytes, std::size_t offset, int threshold) {
    int loud = 0;
    for (std::size_t at = offset; at + 1 < bytes.size(); at += 2) {
        const auto sample =
            static_cast<int16_t>(uint16_t(uint8_t(bytes[at])) | (uint16_t(uint8_t(bytes[at + 1])) << 8));
        loud += std::abs(sample) > threshold;
    }
    return loud;
}

// Waits while the game runs until its mix file holds more than `count` loud
// samples; the mix is written as it plays.
bool WaitForLoudSamples(RunningGame& game, const std::string& file, std::size_t offset, int threshold, int count) {
    const auto end = std::chrono::steady_clock::now() + slowmachine::ALLOWANCE;
    while (std::chrono::steady_clock::now() < end && !game.Ended()) {
        if (CountLoudSamples(ReadWholeFile(file), offset, threshold) > count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(Program, StartsRunsAndShutsDownInOrderOnSigterm) {
    TempDir dir;
    // On a first start default.cfg (from game.qpf) runs after the "-setvar"
    // pairs, so the checked cvar is one it does not set.
    RunningGame game(dir, {"-setvar", "cl_maxfps", "30", "in_joystick_xinvert", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");

    ExpectInOrder(dir.Read("stdout.txt"),
                  {"SDL Initialized", "Sound System Initialized (OpenAL Soft)",
                   "EFX is supported (2 max auxilary effects)", "EFX version: 1.0", "Cvar System Initialized",
                   "Runtime Object Initialized", "Video Initialized", "Running game session", "Shutting down audio",
                   "Shutting down cvar system", "Shutting down SDL"});
    // The Direct3D 11 back end is built but never selected.
    const std::string log = dir.Read("stdout.txt");
    EXPECT_NE(log.find("OpenGL Initialized"), std::string::npos) << log;
    for (const char* line : {"DirectX 11", "Adaptor Feature Level", "Dedicated Video"}) {
        EXPECT_EQ(log.find(line), std::string::npos) << line;
    }
    // The command line's value holds for this start alone: the saved
    // configuration keeps the player's value, here the default.
    std::string config = dir.Read("qelengine.cfg");
    EXPECT_NE(config.find("seta in_joystick_xinvert \"0\"\n"), std::string::npos) << config;
    EXPECT_NE(config.find("seta v_width \""), std::string::npos) << config;
}

TEST(Program, SavedConfigurationIsReadOnTheNextStart) {
    TempDir dir;
    dir.Write("qelengine.cfg", "seta cl_maxlatetics \"7\"\n");
    dir.Write("autoexec.cfg", "seta cl_maxfps 20\n");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0);
    std::string config = dir.Read("qelengine.cfg");
    EXPECT_NE(config.find("seta cl_maxlatetics \"7\"\n"), std::string::npos) << config;
    EXPECT_NE(config.find("seta cl_maxfps \"20\"\n"), std::string::npos) << config;
    EXPECT_EQ(dir.Read("stdout.txt").find("default.cfg not found"), std::string::npos);
}

TEST(Program, FatalErrorEndsWithAFailureStatus) {
    TempDir dir;
    dir.Write("autoexec.cfg", "testerror\n");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    EXPECT_EQ(game.WaitForExit(), 1);
    EXPECT_NE(dir.Read("stderr.txt").find("Error - Test error"), std::string::npos) << dir.Read("stderr.txt");
    EXPECT_NE(dir.Read("stdout.txt").find("Test error"), std::string::npos);
    EXPECT_EQ(dir.Read("stdout.txt").find("Running game session"), std::string::npos);
    EXPECT_TRUE(dir.Read("qelengine.cfg").empty());  // a fatal error writes no configuration
}

TEST(Program, MountsThePackagesAndReadsConfigurationFromThem) {
    TempDir dir;
    // A mod mounted after game.qpf wins the name clash on default.cfg.
    std::filesystem::create_directories(dir.Path() / "mods");
    ZipWriter mod;
    mod.Add("default.cfg", "seta cl_maxfps \"25\"\n", ZipEntrySpec::DEFLATED);
    mod.WriteTo(dir.File("mods/faster.qpf"));
    RunningGame game(dir, {});
    ASSERT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");

    const std::string log = dir.Read("stdout.txt");
    ExpectInOrder(log, {"File System Initialized",
                        "qelPakFileLocal::LoadZipFile: Loading " + dir.File("game.qpf"),
                        "qelPakFileLocal::LoadZipFile: Loading " + dir.File("mods/faster.qpf"), "Archive key built ",
                        "Running game session", "Shutting down file system"});
    EXPECT_TRUE(ContainsPattern(log, "Archive key built [0-9a-f]{40}\n")) << log;
    EXPECT_EQ(log.find("default.cfg not found"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "default.cfg"));
    std::string config = dir.Read("qelengine.cfg");
    EXPECT_NE(config.find("seta cl_maxfps \"25\"\n"), std::string::npos) << config;
}

// A mod's damaged sound shader or actor effect is read at every start: the
// game ends with the parser's message naming the file, not with an abort.
TEST(Program, AModsHostileShaderOrEffectEndsStartWithTheParsersError) {
    struct HostileFile {
        const char* path;
        const char* text;
        const char* message;
    };
    const HostileFile files[] = {
        {"sounds/shaders/untyped.qsnd", "sounds [1] = { weight = 1 { } }\n",
         "sounds/shaders/untyped.qsnd : sounds/shaders/untyped.qsnd: a shader with entries declares no type"},
        {"sounds/shaders/negative.qsnd", "sounds [1] = {\ntype = -3 { } }\n",
         "sounds/shaders/negative.qsnd : sounds/shaders/negative.qsnd: type -3 is below 0\n(line = 2"},
        {"actorfx/loud.qafx", "loud {\n $play_sound( 3000000000 ) }\n",
         "actorfx/loud.qafx : play_sound: sound id 3000000000 is beyond the range of an int\n(line = 2"},
    };
    for (const HostileFile& file : files) {
        SCOPED_TRACE(file.path);
        TempDir dir;
        std::filesystem::create_directories(dir.Path() / "mods");
        ZipWriter mod;
        mod.Add(file.path, file.text, ZipEntrySpec::DEFLATED);
        mod.WriteTo(dir.File("mods/hostile.qpf"));
        RunningGame game(dir, {});
        ASSERT_TRUE(game.Spawned());
        EXPECT_EQ(game.WaitForExit(), 1) << dir.Read("stderr.txt");
        EXPECT_NE(dir.Read("stderr.txt").find(file.message), std::string::npos) << dir.Read("stderr.txt");
    }
}

// A mod's title picture saved with a palette, which the game's pictures
// never hold: the picture is refused with a line naming it, the default
// picture takes its place and the game goes on.
TEST(Program, AModsPalettePictureIsRefusedByNameAndTheGameGoesOn) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "mods");
    const std::vector<uint8> picture = PalettePNG(4, 4);
    ZipWriter mod;
    mod.Add("gfx/titleback.png", std::string(picture.begin(), picture.end()), ZipEntrySpec::DEFLATED);
    mod.WriteTo(dir.File("mods/pal.qpf"));
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    RunningGame game(dir, {"-skipintromovies"});
    const std::string refused = "qelImage::LoadFromFile(gfx/titleback.png) - Paletted PNGs is not yet supported";
    ASSERT_TRUE(game.WaitForLog(refused)) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    EXPECT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt");
    EXPECT_FALSE(game.Ended()) << game.HowItEnded() << "\n" << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// Sound and music as a modder's configuration uses them: the sound system
// reports its sources and a music file under the base path reaches the mixer
// (its disk driver writes the mix to a file).
TEST(Program, ConfigurationPlaysMusicAndReportsTheSoundSystem) {
    TempDir dir;
    const std::string track = dir.File("theme.ogg");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 -c:a libvorbis '" +
                           track + "'")
                              .c_str()),
              0);
    std::filesystem::create_directories(dir.Path() / "mods");
    ZipWriter mod;
    // The base path is given without its trailing separator here.
    mod.Add("default.cfg", "printsoundinfo\ntestmusic /theme.ogg\n", ZipEntrySpec::DEFLATED);
    mod.WriteTo(dir.File("mods/music.qpf"));
    dir.Write("autoexec.cfg", QUARTER_SCENE_LINE);
    const std::string mix = dir.File("mix.raw");
    std::optional<RunningGame> started;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv output("SDL_DISKAUDIOFILE", mix);
        started.emplace(dir, std::vector<std::string>{});
    }
    RunningGame& game = *started;
    ASSERT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    EXPECT_TRUE(WaitForLoudSamples(game, mix, 0, 1000, 4096)) << ReadWholeFile(mix).size() << " bytes of mix";
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");

    ExpectInOrder(dir.Read("stdout.txt"), {"------------- Sound Info -------------", "Device: OpenAL Soft",
                                           "Available Sources: 64", "Running game session", "Shutting down audio"});
}

TEST(Program, MissingMainPackageIsFatal) {
    TempDir dir;
    RunningGame game(dir, {}, false);
    ASSERT_TRUE(game.Spawned());
    EXPECT_EQ(game.WaitForExit(), 1);
    EXPECT_NE(dir.Read("stderr.txt").find("Error - qelPakFileLocal::LoadZipFile: Unable to find " + dir.File("game.qpf")),
              std::string::npos)
        << dir.Read("stderr.txt");
}

// OpenAL's wave writer records the mix: a shader of ours played from the
// configuration puts its tone into the file.
TEST(Program, TestSoundShaderPlaysIntoTheOutput) {
    TempDir dir;
    const std::string output = dir.File("mix.wav");
    dir.Write("alsoft.conf", "[general]\ndrivers = wave\n[wave]\nfile = " + output + "\n");
    dir.Write("autoexec.cfg",
              std::string(QUARTER_SCENE_LINE) + "testsoundshader\ntestsoundshader sounds/shaders/click.qsnd\n");
    ScopedEnv conf("ALSOFT_CONF", dir.File("alsoft.conf"));
    ScopedEnv drivers("ALSOFT_DRIVERS", "wave");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    // 16-bit samples after the 44-byte header: the click is 0.15 s of a tone
    // at 90 % or more of half scale; silence would leave every sample 0.
    EXPECT_TRUE(WaitForLoudSamples(game, output, 44, 2000, 1000)) << ReadWholeFile(output).size();
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    EXPECT_NE(dir.Read("stdout.txt").find("testsoundshader <file>"), std::string::npos);
}

}  // namespace programTest
