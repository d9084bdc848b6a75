/*
 * Checks the console variables from registration and lookup through typed reads, sets and
 * callbacks to the command line and the saved configuration. The test cvars are defined at
 * namespace scope and join the engine's own list before any test runs; the fixture sets most of
 * them back to their defaults and then clears the recorded messages. Much of the file is about two
 * values a cvar can have at once: the one the game runs with and the one written to the
 * configuration. Records made inside tests stay in the shared list, so they are static or are
 * deleted by Cvar_Shutdown.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "support/recordingSystem.h"
#include "support/savedConfigLine.h"
#include "support/tempDir.h"

namespace cvarTest {

std::string s_virtualValue = "0";
std::string s_virtualSetWith;
// Points into s_virtualValue, so the returned text is valid only until that string changes.
const char* GetVirtual(qelCvar*) { return s_virtualValue.c_str(); }
void SetVirtual(qelCvar*, const char* text) { s_virtualSetWith = text; }

int s_callbackRuns = 0;
// Keeps the value at 10 or below by setting the cvar again from inside its
// own callback.
void ClampToTen(qelCvar* cvar) {
    // Set("50") runs this twice: the first run sees 50 and sets 10, the second sees 10 and sets
    // nothing, which ends the recursion.
    s_callbackRuns++;
    if (cvar->GetInt() > 10) cvar->Set("10");
}

// Registered in this order; the list keeps it.
qelCvar test_switch("test_switch", "0", "A saved switch", CVF_BOOL | CVF_SAVED);
// The range is only recorded here. Set stores values outside it unchanged.
qelCvar test_number("test_number", "60", "A ranged number", CVF_INT | CVF_SAVED, 10.0f, 60.0f);
qelCvar test_hiddenNumber("test_hiddenNumber", "5", "Hidden", CVF_INT | CVF_HIDDEN);
qelCvar test_savedText("test_savedText", "", "Saved text", CVF_STRING | CVF_SAVED);
qelCvar test_unsaved("test_unsaved", "1.5", "Not saved", CVF_FLOAT);
qelCvar test_camelCase("test_camelCase", "0", "Mixed case", CVF_BOOL);
qelCvar test_clamped("test_clamped", "0", "Has a callback", CVF_INT, 0.0f, 10.0f, ClampToTen);
// This constructor takes no flags; it marks the record virtual and hidden by itself.
qelCvar test_cheat("test_cheat", "0", "Virtual", GetVirtual, SetVirtual);
// Kept out of s_testCvars, because the reset there would call Set and the record would no longer
// hold its static default.
qelCvar test_untouched("test_untouched", "u", "Never set", CVF_STRING | CVF_HIDDEN);

bool s_linkedByPlayer = false;
// Sets test_number to its own value, as a menu row sets the settings it
// stands for.
void SetNumberToo(qelCvar* cvar) {
    // Read inside the callback, since the answer holds only while the set that led here is
    // running.
    s_linkedByPlayer = qelCvar::PlayersChange();
    test_number.Set(cvar->GetValue());
}
// Hidden, like the other extra records, so that the tests comparing exact lists of visible names
// do not see it.
qelCvar test_linked("test_linked", "0", "Sets test_number", CVF_INT | CVF_HIDDEN, 0.0f, 100.0f, SetNumberToo);

// The cvars that the fixture resets. The virtual one is absent because setting it would only call
// SetVirtual.
qelCvar* const s_testCvars[] = {&test_switch,  &test_number,    &test_hiddenNumber, &test_savedText,
                                &test_unsaved, &test_camelCase, &test_clamped};

struct CvarTest : testing::Test {
    void SetUp() override {
        for (qelCvar* cvar : s_testCvars) cvar->Set(cvar->defaultValue);
        // Cleared after the resets, because resetting test_clamped runs its callback and would be
        // counted.
        s_callbackRuns = 0;
        s_virtualValue = "0";
        s_virtualSetWith.clear();
        system.Forget();
    }
    RecordingSystem system;
};

// Splits at newlines. Text after the last newline is dropped, so an empty string gives no names.
std::vector<std::string> NamesIn(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        names.push_back(text.substr(start, end - start));
    }
    return names;
}

TEST_F(CvarTest, RegistrationFillsTheRecord) {
    // Compares the pointers, not the text: no copy has been made yet.
    EXPECT_EQ(test_untouched.value, test_untouched.defaultValue);  // the static default until the first Set
    EXPECT_FALSE(test_untouched.valueAllocated);
    EXPECT_EQ(test_untouched.cachedKind, qelCvar::CACHE_NONE);
    // Flags are compared as plain numbers, so renumbering a CVF_ constant fails here even when the
    // definitions above still compile.
    EXPECT_EQ(test_number.flags, 0x12u);
    EXPECT_EQ(test_number.min, 10.0f);
    EXPECT_EQ(test_number.max, 60.0f);
    // test_switch gives no range of its own, and a switch then gets 0 to 1.
    EXPECT_EQ(test_switch.min, 0.0f);
    EXPECT_EQ(test_switch.max, 1.0f);
    EXPECT_EQ(test_number.hash, qelStr::HashNoCase("TEST_NUMBER"));
    EXPECT_EQ(test_cheat.flags, 0x140u);

    // The engine's own cvars that every module reads.
    ASSERT_NE(qelCvar::Find("developer"), nullptr);
    EXPECT_EQ(qelCvar::Find("developer")->flags, 0x11u);
    EXPECT_STREQ(qelCvar::Find("developer")->defaultValue, "0");
    ASSERT_NE(qelCvar::Find("qf_basepath"), nullptr);
    EXPECT_EQ(qelCvar::Find("qf_basepath")->flags, 0x8u);
}

TEST_F(CvarTest, FindIgnoresCaseAndKnowsNoOtherName) {
    EXPECT_EQ(qelCvar::Find("TEST_NUMBER"), &test_number);
    EXPECT_EQ(qelCvar::Find("Test_CamelCase"), &test_camelCase);
    // One letter too few and one too many: a lookup needs the whole name, not a prefix.
    EXPECT_EQ(qelCvar::Find("test_numbe"), nullptr);
    EXPECT_EQ(qelCvar::Find("test_numberx"), nullptr);
    EXPECT_EQ(qelCvar::Find(""), nullptr);

    EXPECT_STREQ(Cvar_VariableString("TEST_SWITCH"), "0");
    // An unknown name reads as an empty string, not as null, and gives no warning here.
    EXPECT_STREQ(Cvar_VariableString("no_such_cvar"), "");
}

TEST_F(CvarTest, RecordsRegisteredAfterTheFirstLookupAreFound) {
    ASSERT_NE(qelCvar::Find("test_switch"), nullptr);  // the buckets exist now
    const int32 before = qelCvar::Count();
    // Static because the list keeps the record after the test. It must be added to the buckets
    // that the lookup above has already built.
    static qelCvar late("test_late", "7", "Registered late", CVF_INT | CVF_HIDDEN);
    EXPECT_EQ(qelCvar::Count(), before + 1);
    EXPECT_EQ(qelCvar::Find("TEST_LATE"), &late);
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) {
        EXPECT_EQ(qelCvar::Find(cvar->name), cvar) << cvar->name;
    }
}

TEST_F(CvarTest, TypedReads) {
    struct Case {
        const char* text;
        bool b;
        int32 i;
        float f;
    };
    const Case cases[] = {
        {"1", true, 1, 1.0f},        {"2", true, 2, 2.0f},         {"0", false, 0, 0.0f},
        {"-1", false, -1, -1.0f},    {"true", false, 0, 0.0f},     {"", false, 0, 0.0f},
        {"2.5", true, 2, 2.5f},      {"12abc", true, 12, 12.0f},   {" 3", true, 3, 3.0f},
        {"0.9", false, 0, 0.9f},
    };
    for (const Case& c : cases) {
        test_unsaved.Set(c.text);
        EXPECT_EQ(test_unsaved.GetBool(), c.b) << c.text;
        EXPECT_EQ(test_unsaved.GetInt(), c.i) << c.text;
        EXPECT_FLOAT_EQ(test_unsaved.GetFloat(), c.f) << c.text;
    }
}

TEST_F(CvarTest, OneKindIsCachedAndSetRefreshesIt) {
    test_unsaved.Set("2.5");
    EXPECT_EQ(test_unsaved.GetInt(), 2);
    EXPECT_FLOAT_EQ(test_unsaved.GetFloat(), 2.5f);
    EXPECT_EQ(test_unsaved.GetInt(), 2);
    // The record caches a single kind, so each read of another kind replaces it. The last read was
    // GetInt.
    EXPECT_EQ(test_unsaved.cachedKind, qelCvar::CACHE_INT);

    // Set recomputes the kind read last, so a direct look at the cache agrees.
    test_unsaved.GetFloat();
    test_unsaved.Set("3.25");
    EXPECT_EQ(test_unsaved.cachedKind, qelCvar::CACHE_FLOAT);
    EXPECT_FLOAT_EQ(test_unsaved.cachedValue.f, 3.25f);
}

TEST_F(CvarTest, SetStoresAnyTextWithoutClamping) {
    test_number.Set("500");
    EXPECT_STREQ(test_number.GetValue(), "500");
    EXPECT_EQ(test_number.GetInt(), 500);
    EXPECT_TRUE(test_number.valueAllocated);
    // The text keeps six decimals even though the cvar is flagged as an integer: Set and its typed
    // forms ignore the declared type.
    test_number.SetFloat(2.5f);
    EXPECT_STREQ(test_number.value, "2.500000");
    test_number.SetInt(-3);
    EXPECT_STREQ(test_number.value, "-3");
    // The float and int overloads store different text, so the type of the argument decides
    // between "1.250000" and "42".
    Cvar_Set("TEST_NUMBER", 1.25f);
    EXPECT_STREQ(test_number.value, "1.250000");
    Cvar_Set("test_number", 42);
    EXPECT_STREQ(test_number.value, "42");
    EXPECT_STREQ(test_number.defaultValue, "60");
    EXPECT_TRUE(system.Warnings().empty());
}

TEST_F(CvarTest, SettingACvarToItsOwnValueKeepsIt) {
    test_savedText.Set(test_savedText.GetValue());  // from the static default
    test_savedText.Set("some longer text");
    // The argument points at the very text that Set is about to replace, so it has to be copied
    // before the old one is freed.
    test_savedText.Set(test_savedText.GetValue());  // from its own heap copy
    EXPECT_STREQ(test_savedText.GetValue(), "some longer text");
    Cvar_Set("test_savedText", test_savedText.value);
    EXPECT_STREQ(test_savedText.GetValue(), "some longer text");
}

TEST_F(CvarTest, CallbackRunsOnEverySetAndMaySetItsOwnCvar) {
    test_clamped.Set("0");
    test_clamped.Set("0");
    EXPECT_EQ(s_callbackRuns, 2);  // no comparison with the old value

    s_callbackRuns = 0;
    // Puts 0 in the cache before the next set. If the callback ran before the cache was refreshed,
    // it would read 0 instead of 50 and skip the clamp.
    test_clamped.GetInt();
    test_clamped.Set("50");
    EXPECT_STREQ(test_clamped.GetValue(), "10");
    EXPECT_EQ(test_clamped.GetInt(), 10);
    EXPECT_EQ(s_callbackRuns, 2);  // the outer Set and the one from inside the callback
}

TEST_F(CvarTest, UnknownNameIsAWarningAndChangesNothing) {
    Cvar_Set("no_such_cvar", "1");
    Cvar_Set("no_such_cvar", 2);
    Cvar_Set("no_such_cvar", 2.0f);
    // The text, int and float overloads each give the same warning, and none of them creates the
    // cvar.
    EXPECT_EQ(system.Warnings(), std::vector<std::string>(3, "Cvar_Set: variable no_such_cvar not found\n"));
    EXPECT_EQ(qelCvar::Find("no_such_cvar"), nullptr);
}

TEST_F(CvarTest, VirtualCvarGoesThroughGetterAndSetter) {
    s_virtualValue = "3";
    EXPECT_STREQ(test_cheat.GetValue(), "3");
    EXPECT_TRUE(test_cheat.GetBool());
    EXPECT_EQ(test_cheat.GetInt(), 3);
    // Changes the text behind the getter without any Set, so a cached 3 would give the wrong
    // answer below.
    s_virtualValue = "-2";
    EXPECT_FALSE(test_cheat.GetBool());  // never cached
    EXPECT_FLOAT_EQ(test_cheat.GetFloat(), -2.0f);

    // Setting by name reaches the setter too, still ignoring case, and leaves the record's own
    // value alone.
    Cvar_Set("TEST_CHEAT", "1");
    EXPECT_EQ(s_virtualSetWith, "1");
    EXPECT_FALSE(test_cheat.valueAllocated);
    EXPECT_STREQ(test_cheat.value, "0");  // the record's own text is not used
}

TEST(CvarAssert, VirtualCvarWithoutFunctionsAsserts) {
    ScopedWorkDir work;  // the assertion dumps land in the base path
    // Built when control first gets here, after the scoped directory exists. The constructor's
    // check writes dump 0000, and the Set below fails its own check and writes dump 0001.
    static qelCvar broken("test_brokenVirtual", "0", "", nullptr, nullptr);
    broken.Set("1");
    EXPECT_NE(work.Dir().Read("assert_0000.txt").find("Condition: !(flags & CVF_VIRTUAL) || (get && set)\n"),
              std::string::npos);
    EXPECT_NE(work.Dir().Read("assert_0001.txt").find("Condition: setValue != nullptr\n"), std::string::npos);
}

TEST_F(CvarTest, SetvarPairsRunUpToTheNextOption) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> expected;  // test_switch, test_number, test_savedText afterwards
        std::vector<std::string> warnings;
    };
    // Names and values are read in pairs after the first -setvar, in any case. A word starting
    // with '-' or '+' ends the pairs only where a name is expected, so "-1" and "+5" still work as
    // values. A name left without a value is ignored, and an unknown name costs only its own pair.
    const Case cases[] = {
        {{"-setvar", "test_switch", "1", "test_number", "2", "-window"}, {"1", "2", ""}, {}},
        {{"-setvar", "test_switch", "1", "-setvar", "test_number", "2"},
         {"1", "60", ""},
         {"The pairs after a second -setvar are not read: give every pair after the first -setvar\n"}},
        {{"-setvar", "test_switch"}, {"0", "60", ""}, {}},
        {{"-window", "-SETVAR", "TEST_NUMBER", "30", "test_savedText", "-1"}, {"0", "30", "-1"}, {}},
        {{"-setvar", "test_switch", "1", "test_number"}, {"1", "60", ""}, {}},
        {{"-setvar", "nothing_here", "1", "test_number", "15"},
         {"0", "15", ""},
         {"Cvar_Set: variable nothing_here not found\n"}},
        {{"test_switch", "1"}, {"0", "60", ""}, {}},
        // The lobby join ("+connect_lobby <id>") is an option too; a value
        // may still begin with '+'.
        {{"-setvar", "test_switch", "1", "+connect_lobby", "123"}, {"1", "60", ""}, {}},
        {{"-setvar", "test_savedText", "+5", "test_number", "7"}, {"0", "7", "+5"}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        // The program's name takes slot 0, as in a real argument list.
        std::vector<char*> argv = {const_cast<char*>("sorvan2")};
        for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
        system.SetArgs(static_cast<int>(argv.size()), argv.data());

        Cvar_Init();

        const std::string label = c.args.empty() ? "" : std::string(c.args[0]) + " ...";
        EXPECT_STREQ(test_switch.GetValue(), c.expected[0].c_str()) << label;
        EXPECT_STREQ(test_number.GetValue(), c.expected[1].c_str()) << label;
        EXPECT_STREQ(test_savedText.GetValue(), c.expected[2].c_str()) << label;
        EXPECT_EQ(system.Warnings(), c.warnings) << label;
        // The closing message must come last, after any warnings about the pairs.
        ASSERT_FALSE(system.messages.empty());
        EXPECT_EQ(system.messages.back().text, "Cvar System Initialized\n");
    }
}

// A start with "-setvar test_number 30 test_switch 1": the files run between
// the command line's passes as the game's start-up runs them, then the
// player may set a cvar at the console. The game runs with the command
// line's values; the configuration keeps the player's.
TEST_F(CvarTest, TheCommandLinesValuesAreNotSavedUnlessThePlayerSetsTheCvar) {
    struct Case {
        const char* name;
        const char* files;    // run after the first pass, each followed by another pass
        const char* console;  // typed once the start is over
        const char* runningNumber;
        const char* savedNumber;
        const char* savedSwitch;
    };
    // A '|' in the files column separates one file from the next. The saved value is the last one
    // that a file or the console gave, or the default if neither did; the command line's 30 is
    // saved only where one of them also sets 30.
    const Case cases[] = {
        {"no file", "", "", "30", "seta test_number \"60\"", "seta test_switch \"0\""},
        {"the saved file", "seta test_number \"45\"\n", "", "30", "seta test_number \"45\"", "seta test_switch \"0\""},
        {"a file giving the command line's value", "seta test_number \"30\"\nseta test_switch \"1\"\n", "", "30",
         "seta test_number \"30\"", "seta test_switch \"1\""},
        {"two files", "seta test_number \"45\"\n|test_number 50\n", "", "30", "seta test_number \"50\"",
         "seta test_switch \"0\""},
        {"the player's change", "seta test_number \"45\"\n", "test_number 20", "20", "seta test_number \"20\"",
         "seta test_switch \"0\""},
        {"the player choosing the command line's value", "seta test_number \"45\"\n", "test_number 30", "30",
         "seta test_number \"30\"", "seta test_switch \"0\""},
    };
    const char* args[] = {"sorvan2", "-setvar", "test_number", "30", "test_switch", "1", "-window"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        system.SetArgs(static_cast<int>(std::size(args)), const_cast<char**>(args));
        // Makes the first pass over the command line, before any file has run.
        Cvar_Init();
        const std::string files = c.files;
        // The comparison is <= so that an empty string still counts as one empty file: it runs
        // once, is followed by a pass, and start becomes 1.
        for (size_t start = 0; start <= files.size();) {
            // Without another '|' find gives npos, the largest value, and min turns that into the
            // end of the text.
            const size_t end = std::min(files.find('|', start), files.size());
            Cmd_ExecuteString(files.substr(start, end - start).c_str(), 0);
            // Puts the command line's values back over what the file has just set, so test_number
            // runs as 30 although the file said 45.
            Cvar_ApplyCommandLine(false);
            start = end + 1;
        }
        // No pass follows the console, so what is typed here stays in force. Typing the value that
        // is already running still counts as the player's choice and is saved.
        if (*c.console) Cmd_ExecuteString(c.console, 0);
        EXPECT_STREQ(test_number.GetValue(), c.runningNumber);
        // No row types test_switch at the console, so it runs with the command line's 1
        // throughout, whatever is saved for it.
        EXPECT_STREQ(test_switch.GetValue(), "1");
        EXPECT_EQ(SavedConfigLine("test_number"), c.savedNumber);
        EXPECT_EQ(SavedConfigLine("test_switch"), c.savedSwitch);
    }
    system.SetArgs(0, nullptr);
}

// A set that is not the player's (a clamp, a page showing the current
// state) tells its callback so, and what the callback sets is not the
// player's either: the configuration keeps the player's values.
TEST_F(CvarTest, WhatASetThatIsNotThePlayersLeadsToKeepsThePlayersValues) {
    // An ordinary set: 45 becomes the value to be saved.
    test_number.Set("45");
    // The callback sets test_number with a plain Set. That inner set must take over the outer
    // one's standing, so 30 is used for running and 45 stays in the configuration.
    test_linked.SetForThisStart("30");
    EXPECT_FALSE(s_linkedByPlayer);
    EXPECT_STREQ(test_number.GetValue(), "30");
    EXPECT_EQ(SavedConfigLine("test_number"), "seta test_number \"45\"");
    EXPECT_TRUE(qelCvar::PlayersChange()) << "only while that set runs";

    // The same path through a plain Set now counts as the player's, so the linked cvar's saved
    // value follows.
    test_linked.Set("20");
    EXPECT_TRUE(s_linkedByPlayer);
    EXPECT_EQ(SavedConfigLine("test_number"), "seta test_number \"20\"");
}

TEST_F(CvarTest, ListVarsShowsVisibleNamesInRegistrationOrder) {
    Cvar_ListVars_f();
    ASSERT_FALSE(system.messages.empty());
    EXPECT_EQ(system.messages[0].text, "Available cvars:\n");
    EXPECT_TRUE(SameColor(system.messages[0].color, COLOR_HEADER));

    std::vector<std::string> expected;
    for (qelCvar* cvar = qelCvar::First(); cvar; cvar = cvar->next) {
        if (!(cvar->flags & CVF_HIDDEN)) expected.push_back(cvar->name);
    }
    // sizeof counts the terminating null, so subtracting 1 skips exactly the heading.
    std::vector<std::string> listed = NamesIn(system.All().substr(sizeof("Available cvars:\n") - 1));
    EXPECT_EQ(listed, expected);
    for (size_t i = 1; i < system.messages.size(); i++) EXPECT_TRUE(SameColor(system.messages[i].color, COLOR_NAME));

    // Ours in the order of their definitions; hidden and virtual ones left out.
    std::vector<std::string> ours;
    for (const std::string& name : listed) {
        if (name.rfind("test_", 0) == 0) ours.push_back(name);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"test_switch", "test_number", "test_savedText", "test_unsaved",
                                              "test_camelCase", "test_clamped"}));
}

TEST_F(CvarTest, SetaSetsExistingCvarsOnly) {
    // Without a name seta does nothing and does not warn; the check for warnings below covers this
    // call too.
    Cmd_ExecuteString("seta", 0);
    Cmd_ExecuteString("seta TEST_NUMBER 25 extra", 0);
    EXPECT_STREQ(test_number.GetValue(), "25");

    test_savedText.Set("x");
    // A missing value and an empty quoted one both store an empty string, because the tokenizer
    // passes on the same single argument.
    Cmd_ExecuteString("seta test_savedText", 0);
    EXPECT_STREQ(test_savedText.GetValue(), "");
    test_savedText.Set("x");
    Cmd_ExecuteString("seta test_savedText \"\"", 0);
    EXPECT_STREQ(test_savedText.GetValue(), "");
    EXPECT_TRUE(system.Warnings().empty());

    Cmd_ExecuteString("seta test_notThere 1", 0);
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"Cvar_Set: variable test_notThere not found\n"});
    EXPECT_EQ(qelCvar::Find("test_notThere"), nullptr);
}

TEST_F(CvarTest, CompleteNameMatchesTheLoweredPrefix) {
    qelArray<qelStr> list;
    Cvar_CompleteName("TEST_", list);
    std::vector<std::string> names;
    for (const qelStr& name : list) names.push_back(name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"test_switch", "test_number", "test_savedText", "test_unsaved",
                                               "test_camelCase", "test_clamped"}));
    ASSERT_EQ(system.messages.size(), names.size() + 1);
    // Unlike the heading for commands, this one has no newline at its end.
    EXPECT_EQ(system.messages[0].text, "\nCvars:");
    EXPECT_TRUE(SameColor(system.messages[0].color, COLOR_NAME));
    EXPECT_EQ(system.messages[1].text, "test_switch\n");
    EXPECT_TRUE(SameColor(system.messages[1].color, COLOR_HEADER));

    // The prefix is lowered, so it stops matching at a capital of the name.
    struct Case {
        const char* prefix;
        size_t matches;
    };
    // "test_camelC" is lowered to "test_camelc", which cannot match the capital in test_camelCase,
    // while "test_camel" stops before it. An empty prefix matches nothing, and hidden and virtual
    // cvars are never offered.
    for (const Case& c : {Case{"test_camel", 1}, Case{"test_camelC", 0}, Case{"test_camelc", 0}, Case{"", 0},
                          Case{"test_hidden", 0}, Case{"test_cheat", 0}}) {
        qelArray<qelStr> matches;
        system.Forget();
        Cvar_CompleteName(c.prefix, matches);
        EXPECT_EQ(matches.Length(), c.matches) << c.prefix;
        // The heading is printed only along with at least one match.
        EXPECT_EQ(system.messages.size(), c.matches ? c.matches + 1 : 0) << c.prefix;
    }
}

TEST_F(CvarTest, ConfigurationWriteThenExecRoundTrip) {
    TempDir dir;
    test_switch.Set("1");
    test_number.Set("25");
    // Quotes and line breaks would end the quoted value early when the file is run, so the writer
    // removes them. The semicolon may stay, since inside quotes it does not separate commands. The
    // saved text becomes: say hiquit;x
    test_savedText.Set("say \"hi\"\r\nquit;x");
    test_hiddenNumber.Set("9");
    test_unsaved.Set("4");

    const std::string path = dir.File("qelengine.cfg");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    Cvar_WriteConfig(file);
    std::fclose(file);
    const std::string text = dir.Read("qelengine.cfg");

    // Saved, visible cvars in list order; ours were registered one after another.
    EXPECT_NE(text.find("seta test_switch \"1\"\n"
                        "seta test_number \"25\"\n"
                        "seta test_savedText \"say hiquit;x\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("test_hiddenNumber"), std::string::npos);
    EXPECT_EQ(text.find("test_unsaved"), std::string::npos);
    EXPECT_EQ(text.find("test_cheat"), std::string::npos);
    EXPECT_NE(text.find("seta developer \""), std::string::npos);

    // Back to the defaults, so the values checked below can only come from running the written
    // text.
    for (qelCvar* cvar : s_testCvars) cvar->Set(cvar->defaultValue);
    system.Forget();
    Cmd_ExecuteString(text.c_str(), 0);

    EXPECT_TRUE(system.Warnings().empty()) << system.All();
    EXPECT_STREQ(test_switch.GetValue(), "1");
    EXPECT_STREQ(test_number.GetValue(), "25");
    EXPECT_STREQ(test_savedText.GetValue(), "say hiquit;x");
    // The 9 and the 4 set above were never written, so both cvars still have their defaults.
    EXPECT_STREQ(test_hiddenNumber.GetValue(), "5");
    EXPECT_STREQ(test_unsaved.GetValue(), "1.5");
}

TEST_F(CvarTest, ShutdownDeletesRuntimeRecords) {
    // CVF_RUNTIME hands the record over to the cvar system: Cvar_Shutdown deletes it, and the
    // pointer must not be used after that.
    qelCvar* runtime = new qelCvar("test_runtime", "3", "Made at run time", CVF_INT | CVF_RUNTIME);
    EXPECT_EQ(qelCvar::Find("test_runtime"), runtime);
    const int32 before = qelCvar::Count();

    Cvar_Shutdown();

    EXPECT_EQ(system.All(), "Shutting down cvar system\n");
    EXPECT_EQ(qelCvar::Find("test_runtime"), nullptr);
    // Only the runtime record goes. Static ones stay in the list and can still be found, so later
    // tests keep working.
    EXPECT_EQ(qelCvar::Count(), before - 1);
    EXPECT_EQ(qelCvar::Find("test_clamped"), &test_clamped);
}

}  // namespace cvarTest
