// Scripting in the real program: started and stopped with the game, and the
// script commands typed into its console as a player would (keys sent
// with xdotool to the game's own X server).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/consoleTyping.h"
#include "support/neededTools.h"
#include "support/runningGame.h"
#include "support/tempDir.h"
#include "zipWriter.h"


// Drives the built game as a separate process in a temporary directory and judges scripting by its
// exit code and by the text in stdout.txt and stderr.txt. Scripts and mods are written before the
// game starts, then a test waits for the session line, types "callfile" lines and waits for the
// answer each one should print. Whole logs are read once the game has ended, either through
// Terminate with status 0 or on its own with status 1 after a script failure.
TEST(ScriptProgram, StartsWithTheGameAndStopsWithIt) {
    TempDir dir;
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session")) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt");
    const std::size_t started = log.find("Script System Initialized\n");
    ASSERT_NE(started, std::string::npos) << log;
    EXPECT_LT(log.find("Running game session"), log.find("Shutting down scripting system\n")) << log;
    // A missing scripting line would make find return npos, the largest size_t. That passes the
    // comparison above but fails this one, so the two together also prove that the line was
    // printed.
    EXPECT_LT(log.find("Shutting down scripting system\n"), log.find("Shutting down SDL")) << log;
}

TEST(ScriptProgram, ScriptCommandsTypedIntoTheConsole) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // The error is expected at (3, 11): the statement is on the third line, and two spaces plus
    // "int x = " fill columns 1 to 10, which puts the semicolon in column 11.
    dir.Write("bad.txt", "void f(void)\n{\n  int x = ;\n}\n");
    dir.Write("nog.txt", "void f(void)\n{\n}\n");
    dir.Write("divide.txt", "void f(void)\n{\n  int zero = 0;\n  int x = 1 / zero;\n}\n");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    // The session line alone could come from a game that has since ended, and typing needs a live
    // console, hence the second condition.
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");

    EXPECT_TRUE(TypeAndWaitForLog(game, "scriptmem", "Script Memory Usage:\n")) << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeAndWaitForLog(game, "callfile bad.txt f", "bad.txt (3, 11) : Expected expression value\n")) << dir.Read("stdout.txt");
    // nog.txt compiles but declares only f, so the call fails at the lookup of g. Neither this nor
    // the compile error above may end the game, since more commands follow.
    EXPECT_TRUE(TypeAndWaitForLog(game, "callfile nog.txt g", "No function declared as void g(void)\n"))
        << dir.Read("stdout.txt");
    // The script's exception is a fatal error: the game ends.
    EXPECT_TRUE(consoletyping::SubmitInConsole(game, "callfile divide.txt f"));
    const int status = game.WaitForExit();
    EXPECT_EQ(status, 1);
    const std::string log = dir.Read("stdout.txt");
    const std::size_t size = log.find("Script Memory Usage:\n");
    ASSERT_NE(size, std::string::npos);
    // The size line follows the heading ("hh:mm:ss: " before each).
    EXPECT_NE(log.find("kb\n", size), std::string::npos) << log;
    const std::string errors = dir.Read("stderr.txt");
    EXPECT_NE(errors.find("Error - Script exception has occured:\nException: Divide by zero\nFunction: f\nLine: 4\n"
                          "Column: 3\nSection: divide.txt\n"),
              std::string::npos)
        << errors;
}

TEST(ScriptProgram, ValueTypesPrintTheirResultsFromACalledFile) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // Adding to the empty string none turns each number into text for Sys.Print. The doubled
    // backslash leaves \xE9 as an escape in the file, so the script compiler makes the byte, not
    // the C++ one.
    dir.Write("values.txt",
              "void f(void)\n"
              "{\n"
              "  qStr none;\n"
              "  Sys.Print(none + int(\"Abc\\xE9\".Hash()));\n"
              "  qStr upper = \"aBc-z\";\n"
              "  Sys.Print(upper.ToUpper());\n"
              "  Sys.Print(none + Math::Min(0.0f, -0.0f));\n"
              "  Sys.Print(none + float(qAngle(4.0f)));\n"
              "  Sys.Print(none + Math::InvSqrt(2.0f));\n"
              "  Sys.Print(none + qVec3(3, 4, 0).Distance(qVec3()));\n"
              "  Sys.Print(\"values done\");\n"
              "}\n");
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    // This text is printed last, so once it shows up the six results before it have been printed
    // too.
    EXPECT_TRUE(TypeAndWaitForLog(game, "callfile values.txt f", "values done\n")) << dir.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
    const std::string log = dir.Read("stdout.txt");
    std::size_t at = 0;
    // -0.0 equals 0.0, so the third line shows that Min gives its second argument on a tie. The
    // angle 4 wraps by a full turn: 4 - 6.283185 = -2.283185. The last two are approximations,
    // where exact results would be 0.707107 and 5.
    for (const char* line : {"14682151\n", "ABC-Z\n", "-0.000000\n", "-2.283185\n", "0.706930\n", "4.992238\n"}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << log;
        // Each search starts where the previous line was found, so the results must appear in the
        // order the script prints them.
        at = found;
    }
}

// Level action events from a script: an unknown type warns, the voice event
// prints its sample id with developer set.
TEST(ScriptProgram, EventRunActionFromACalledFile) {
    REQUIRE_OR_SKIP(MissingToTypeIntoTheGame());
    TempDir dir;
    // The last argument may be left out, as the first function does. The 7 passed by the second
    // comes back as the sample ID in the log.
    dir.Write("events.txt",
              "void unknown(void)\n"
              "{\n"
              "  Event.RunAction(null, null, 35, qVec3());\n"
              "}\n"
              "void voice(void)\n"
              "{\n"
              "  Event.RunAction(null, null, 30, qVec3(), 7);\n"
              "}\n");
    RunningGame game(dir, {"-setvar", "developer", "1"});
    ASSERT_TRUE(game.Spawned());
    ASSERT_TRUE(game.WaitForLog("Running game session") && !game.Ended()) << dir.Read("stdout.txt");
    EXPECT_TRUE(TypeAndWaitForLog(game, "callfile events.txt unknown",
                                "qelActionEvent::RunAction: Event type 35 needs to be identified\n"))
        << dir.Read("stdout.txt");
    // Typed into the same process, so this also shows that the unknown type left the game running.
    EXPECT_TRUE(TypeAndWaitForLog(game, "callfile events.txt voice", "Playing RAX sample ID: 7\n"))
        << dir.Read("stdout.txt");
    game.Terminate();
    EXPECT_EQ(game.WaitForExit(), 0) << dir.Read("stderr.txt");
}

// A mod whose scripts/main.txt does not compile is refused at start-up with
// the compiler's messages, each naming the file and its own line (the four
// files it includes pasted in before it count for nothing).
TEST(ScriptProgram, AModsCoreScriptThatDoesNotCompileEndsTheStartUp) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "mods");
    ZipWriter mod;
    mod.Add("scripts/main.txt",
            "// The game's scripts, and the mod's own main.\n"
            "\n"
            "#include \"scripts/demoCounter.txt\"\n"
            "#include \"scripts/netEcho.txt\"\n"
            "#include \"scripts/networkGameRemover.txt\"\n"
            "#include \"scripts/weapons.txt\"\n"
            "\n"
            "void main(void)\n"
            "{\n"
            "    int x = ;\n"
            "}\n",
            ZipEntrySpec::DEFLATED);
    mod.WriteTo(dir.File("mods/broken.qpf"));
    RunningGame game(dir, {});
    ASSERT_TRUE(game.Spawned());
    // Nothing terminates the game here: it has to end by itself, with the failure status.
    EXPECT_EQ(game.WaitForExit(), 1) << dir.Read("stdout.txt") << dir.Read("stderr.txt");
    const std::string errors = dir.Read("stderr.txt");
    EXPECT_NE(errors.find("qelScriptManager::Init: scripts/main.txt does not compile:\n"
                          "scripts/main.txt (10, 13) : Expected expression value\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(dir.Read("stdout.txt").find("Running game session"), std::string::npos) << dir.Read("stdout.txt");
}
