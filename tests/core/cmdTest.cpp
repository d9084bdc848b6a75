/*
 * Runs command text through the console's command system and compares what the handlers saw with
 * what the text should have produced. Small test commands, registered at namespace scope, append
 * their arguments and device to one shared list, while a recording system gathers the printed
 * messages and warnings. The fixture empties both before a test, so a test executes text first and
 * then reads the list and the messages. Handlers that execute further text themselves cover
 * nesting, its depth limit and the restoring of the outer line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "support/recordingSystem.h"

namespace cmdTest {

using Args = std::vector<std::string>;

// One execution as its handler saw it: the arguments with the command's name first, and the device
// given to Cmd_ExecuteString.
struct CommandRun {
    Args args;
    int32 device;
};
std::vector<CommandRun> s_runs;

// Copies the arguments into strings, so a record stays as it was when later command text replaces
// the current line.
Args CurrentArgs() {
    Args args;
    for (int32 i = 0; i < Cmd_Argc(); i++) args.push_back(Cmd_Argv(i));
    return args;
}

void Record_f() { s_runs.push_back({CurrentArgs(), Cmd_GetDevice()}); }

// Runs command text of its own between looking at its arguments twice.
void Nest_f() {
    const Args before = CurrentArgs();
    const int32 device = Cmd_GetDevice();
    const int32 depth = Cmd_ExecDepth();
    // Device 7 differs from the 5 that the outer line uses in the nesting test, so a device that
    // was not restored shows up.
    Cmd_ExecuteString("rec inner;rec inner2", 7);
    EXPECT_EQ(CurrentArgs(), before);
    EXPECT_EQ(Cmd_GetDevice(), device);
    EXPECT_EQ(Cmd_ExecDepth(), depth);
    // Recorded only after the inner text has run, so its place in s_runs proves that nested
    // commands finish before their caller goes on.
    s_runs.push_back({{"nest-done"}, Cmd_GetDevice()});
}

int s_recursions = 0;
// Has no end condition of its own: only the depth limit of Cmd_ExecuteString stops it.
void Recurse_f() {
    s_recursions++;
    Cmd_ExecuteString("recurse", 0);
}

qelCommand s_record("rec", Record_f);
qelCommand s_nest("nest", Nest_f);
qelCommand s_recurse("recurse", Recurse_f);
// A command without a handler is still a known name: running it does nothing and gives no "Unknown
// command" warning.
qelCommand s_silent("silentcmd", nullptr);

qelCvar cmdTest_cvar("cmdTest_cvar", "60", "A cvar for commands", CVF_INT, 10.0f, 60.0f);

struct CmdTest : testing::Test {
    // The tokenizer test also calls this by hand before each row. Forget comes last, so output
    // from resetting the cvar is not counted either.
    void SetUp() override {
        s_runs.clear();
        cmdTest_cvar.Set(cmdTest_cvar.defaultValue);
        system.Forget();
    }
    RecordingSystem system;
};

std::vector<Args> RunArgs() {
    std::vector<Args> all;
    for (const CommandRun& run : s_runs) all.push_back(run.args);
    return all;
}

TEST_F(CmdTest, Tokenizer) {
    const std::string incomplete = "Command contains incomplete quote\n";
    const std::string tooLong = "Command string is too long (1024 limit)\n";
    struct Case {
        std::string text;
        std::vector<Args> runs;
        std::vector<std::string> warnings;
    };
    // Quotes join the text around them, so ab"c d"e is one argument, and an empty pair adds
    // nothing. Tabs, control characters and non-ASCII bytes vanish without splitting a word:
    // "rec", tab, "a" becomes the unknown command "reca". An open quote or an overlong command
    // drops that command and all text after it, even past a newline, but commands before it have
    // already run. An unknown name does not stop the rest.
    const Case cases[] = {
        {"rec a b", {{"rec", "a", "b"}}, {}},
        {"rec a;rec b", {{"rec", "a"}, {"rec", "b"}}, {}},
        {"rec a\nrec b", {{"rec", "a"}, {"rec", "b"}}, {}},
        {"rec a\r\nrec b\r\n", {{"rec", "a"}, {"rec", "b"}}, {}},
        {"rec x \"listcmds;help me\"", {{"rec", "x", "listcmds;help me"}}, {}},
        {"rec ab\"c d\"e", {{"rec", "abc de"}}, {}},
        {"rec \"\" b \"\"", {{"rec", "b"}}, {}},
        {"rec a\"\"b", {{"rec", "ab"}}, {}},
        {"rec \" \"", {{"rec", " "}}, {}},
        {"rec a\n", {{"rec", "a"}}, {}},
        {"rec a   ", {{"rec", "a"}}, {}},
        {"rec a;", {{"rec", "a"}}, {}},
        {"  rec   a  ", {{"rec", "a"}}, {}},
        {"rec a;;\n;rec b", {{"rec", "a"}, {"rec", "b"}}, {}},
        {"   ", {}, {}},
        {"", {}, {}},
        {"rec //not a comment", {{"rec", "//not", "a", "comment"}}, {}},
        {"REC Mixed", {{"REC", "Mixed"}}, {}},
        {"rec a\tb", {{"rec", "ab"}}, {}},
        {"rec\ta", {}, {"Unknown command: reca\n"}},
        {"rec caf\xc3\xa9 \x01x", {{"rec", "caf", "x"}}, {}},
        {"rec \"open", {}, {incomplete}},
        {"rec a;rec \"b\nrec c", {{"rec", "a"}}, {incomplete}},
        {"rec a;rec \"b;c\nrec d", {{"rec", "a"}}, {incomplete}},
        {"nosuch 1;rec b", {{"rec", "b"}}, {"Unknown command: nosuch\n"}},
        {"silentcmd 1 2", {}, {}},
        // 1023 stored characters over a command's arguments run, 1024 do not.
        {"rec " + std::string(1020, 'x'), {{"rec", std::string(1020, 'x')}}, {}},
        {"rec a;rec " + std::string(1021, 'x') + ";rec c", {{"rec", "a"}}, {tooLong}},
        {"rec " + std::string(500, 'x') + " " + std::string(521, 'y'), {}, {tooLong}},
    };
    // The length limit counts characters without the separating spaces: "rec" and 1020 more make
    // 1023 and run, while 3 + 500 + 521 makes 1024 and fails although split over two arguments.
    for (const Case& c : cases) {
        SetUp();
        Cmd_ExecuteString(c.text.c_str(), 3);
        // Only the first 40 characters label a failure, since some rows are over a thousand
        // characters long.
        EXPECT_EQ(RunArgs(), c.runs) << c.text.substr(0, 40);
        EXPECT_EQ(system.Warnings(), c.warnings) << c.text.substr(0, 40);
        for (const CommandRun& run : s_runs) EXPECT_EQ(run.device, 3);
    }
}

TEST_F(CmdTest, ArgumentsPastTheSixtyFourthAreDropped) {
    std::string text = "rec";
    Args expected = {"rec"};
    for (int i = 1; i <= 70; i++) {
        text += " a" + std::to_string(i);
        // The name takes slot 0, so the last argument kept is a(CMD_MAX_ARGS - 1). The rest are
        // dropped without a warning, and the next command on the line still runs.
        if (i < CMD_MAX_ARGS) expected.push_back("a" + std::to_string(i));
    }
    Cmd_ExecuteString((text + ";rec next").c_str(), 0);
    EXPECT_EQ(RunArgs(), (std::vector<Args>{expected, {"rec", "next"}}));
    EXPECT_TRUE(system.Warnings().empty());
}

TEST_F(CmdTest, ArgvPastTheCountReadsEmpty) {
    EXPECT_EQ(Cmd_Argc(), 0);  // outside of any command
    EXPECT_STREQ(Cmd_Argv(0), "");
    EXPECT_STREQ(Cmd_Argv(-1), "");
    EXPECT_STREQ(Cmd_Argv(CMD_MAX_ARGS), "");
    // A longer command leaves nothing behind for a shorter one.
    static std::vector<std::string> tail;
    // Static because the record stays in the command list after this test returns. The handler
    // reads every slot past its own count.
    static qelCommand peek("peek", [] {
        for (int32 i = Cmd_Argc(); i < CMD_MAX_ARGS; i++) tail.push_back(Cmd_Argv(i));
    });
    Cmd_ExecuteString("rec a b c d e f;peek", 0);
    // "peek" alone has a count of 1, which leaves CMD_MAX_ARGS - 1 slots, all empty although the
    // command before it filled six of them.
    EXPECT_EQ(tail, std::vector<std::string>(CMD_MAX_ARGS - 1, ""));
}

TEST_F(CmdTest, CvarNamedAloneIsPrintedAndWithAValueIsSet) {
    cmdTest_cvar.Set("30");
    Cmd_ExecuteString("CMDTEST_CVAR", 0);
    // The line shows the current value, then the default in parentheses, then the description,
    // under the registered spelling and not the typed one.
    EXPECT_EQ(system.All(), "cmdTest_cvar: 30 (60) - A cvar for commands\n");

    Cmd_ExecuteString("cmdtest_cvar 45 ignored", 0);
    EXPECT_STREQ(cmdTest_cvar.GetValue(), "45");
    // The tokenizer drops the empty quotes, so seta receives just the name and stores an empty
    // value. A bare cvar name would print the value instead.
    Cmd_ExecuteString("seta cmdTest_cvar \"\"", 0);
    EXPECT_STREQ(cmdTest_cvar.GetValue(), "");
    EXPECT_TRUE(system.Warnings().empty());
}

TEST_F(CmdTest, NestedExecutionKeepsTheOuterLine) {
    EXPECT_EQ(Cmd_ExecDepth(), 0);
    // The outer line still has "rec after" to run when the nested text returns, so its remaining
    // text must survive as well as its arguments and device.
    Cmd_ExecuteString("nest x y;rec after", 5);
    ASSERT_EQ(s_runs.size(), 4u);
    EXPECT_EQ(s_runs[0].args, (Args{"rec", "inner"}));
    EXPECT_EQ(s_runs[0].device, 7);
    EXPECT_EQ(s_runs[1].args, (Args{"rec", "inner2"}));
    EXPECT_EQ(s_runs[2].args, Args{"nest-done"});
    EXPECT_EQ(s_runs[2].device, 5);
    EXPECT_EQ(s_runs[3].args, (Args{"rec", "after"}));
    EXPECT_EQ(s_runs[3].device, 5);
    EXPECT_EQ(Cmd_ExecDepth(), 0);
}

TEST_F(CmdTest, NestingIsCapped) {
    s_recursions = 0;
    Cmd_ExecuteString("recurse;rec after", 0);
    // The outer call is depth 1 and the nth run of the handler happens at depth n. With the limit
    // of 16, the sixteenth run makes a seventeenth call, which is refused.
    EXPECT_EQ(s_recursions, CMD_MAX_DEPTH);
    EXPECT_EQ(system.Warnings(),
              std::vector<std::string>{"Cmd_ExecuteString: commands nested too deeply (16 limit)\n"});
    // Refusing the deepest call gives one warning and does not abort the outer lines, so the
    // command after the recursion still runs.
    EXPECT_EQ(RunArgs(), (std::vector<Args>{{"rec", "after"}}));
    EXPECT_EQ(Cmd_ExecDepth(), 0);
}

TEST_F(CmdTest, RuntimeRegistration) {
    static int runs = 0;
    EXPECT_TRUE(Cmd_AddCommand("test_runtimeCmd", [] { runs++; }));
    Cmd_ExecuteString("TEST_RUNTIMECMD", 0);
    EXPECT_EQ(runs, 1);
    // New records go to the end of the list, so the command just added must be the last one.
    qelCommand* last = qelCommand::First();
    while (last->next) last = last->next;
    EXPECT_STREQ(last->name, "test_runtimeCmd");
    EXPECT_TRUE(last->allocated);
    EXPECT_FALSE(s_record.allocated);

    // Stands in for the action names. It is removed again below, so names registered later are not
    // checked against it.
    Cmd_SetActionCheck([](const char* name) { return std::string(name) == "+test_action"; });
    EXPECT_FALSE(Cmd_AddCommand("cmdTest_cvar", Record_f));
    // Cvar names clash regardless of case, and the warning repeats the name as it was passed in.
    EXPECT_FALSE(Cmd_AddCommand("CMDTEST_CVAR", Record_f));
    EXPECT_FALSE(Cmd_AddCommand("rec", Record_f));
    EXPECT_FALSE(Cmd_AddCommand("+test_action", Record_f));
    Cmd_SetActionCheck(nullptr);
    EXPECT_EQ(system.Warnings(), (std::vector<std::string>{"Cmd_AddCommand: cmdTest_cvar already defined as a var\n",
                                                           "Cmd_AddCommand: CMDTEST_CVAR already defined as a var\n",
                                                           "Cmd_AddCommand: rec already defined\n",
                                                           "+test_action is already added as an action\n"}));
    EXPECT_EQ(qelCommand::Find("+test_action"), nullptr);
}

TEST_F(CmdTest, ListCmdsAndHelp) {
    Cmd_ExecuteString("listcmds", 0);
    std::vector<std::string> names;
    for (qelCommand* command = qelCommand::First(); command; command = command->next) names.push_back(command->name);
    // One message for each command, plus the heading and the closing count.
    ASSERT_EQ(system.messages.size(), names.size() + 2);
    EXPECT_EQ(system.messages.front().text, "Available commands:\n");
    EXPECT_TRUE(SameColor(system.messages.front().color, COLOR_HEADER));
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(system.messages[i + 1].text, names[i] + "\n");
        EXPECT_TRUE(SameColor(system.messages[i + 1].color, COLOR_NAME));
    }
    EXPECT_EQ(system.messages.back().text, std::to_string(names.size()) + " commands\n");
    EXPECT_TRUE(SameColor(system.messages.back().color, COLOR_HEADER));
    for (const char* own : {"listcmds", "help", "listvars", "seta"}) {
        EXPECT_NE(qelCommand::Find(own), nullptr) << own;
    }

    const std::string listcmds = system.All();
    system.Forget();
    // Called directly to get the cvar listing on its own, since "help" must print both listings
    // with an empty line between them.
    Cvar_ListVars_f();
    const std::string listvars = system.All();
    system.Forget();
    Cmd_ExecuteString("help", 0);
    EXPECT_EQ(system.All(), listcmds + "\n" + listvars);
}

TEST_F(CmdTest, CompleteNameIsCaseSensitive) {
    qelArray<qelStr> list;
    // Only the first four characters are compared, so "listxyz" completes as "list" and the rest
    // is ignored.
    EXPECT_TRUE(Cmd_CompleteName("listxyz", list, 4));
    std::vector<std::string> names;
    for (const qelStr& name : list) names.push_back(name.c_str());
    std::vector<std::string> expected;
    for (qelCommand* command = qelCommand::First(); command; command = command->next) {
        if (std::string(command->name).rfind("list", 0) == 0) expected.push_back(command->name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_NE(std::find(names.begin(), names.end(), "listvars"), names.end());
    ASSERT_EQ(system.messages.size(), names.size() + 1);
    EXPECT_EQ(system.messages[0].text, "\nCommands:\n");
    // The colors are the reverse of listcmds: the heading has the name color and the names have
    // the heading color.
    EXPECT_TRUE(SameColor(system.messages[0].color, COLOR_NAME));
    EXPECT_TRUE(SameColor(system.messages[1].color, COLOR_HEADER));

    qelArray<qelStr> none;
    system.Forget();
    // Command lookup ignores case but completion does not. Without a match the heading is not
    // printed either.
    EXPECT_FALSE(Cmd_CompleteName("LIST", none, 4));
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_TRUE(system.messages.empty());
}

}  // namespace cmdTest
