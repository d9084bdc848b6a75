// Dictionaries, definition managers and selection lists in real scripts,
// and the game object's delayed map-script call that "$restart;" makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <angelscript/scriptarray.h>

#include "framework/dict.h"
#include "math/random.h"
#include "math/vector.h"
#include "script/scriptValueSupport.h"

using namespace AngelScript;

namespace scriptDefTypesTest {

// Exercises script-side dictionaries, definition managers, selection lists and the restart
// statement by running small scripts and reading their globals back. This dictionary stands for
// one owned by the engine: a test fills it, and scripts reach it through a registered function
// that returns a handle. Definition tests start from the mounted files below, and the selection
// tests compare the script's picks with the same arithmetic worked out in C++. The restart test
// compiles a level script and steps its delayed call by hand.
qelDict s_engineDict;
// Returns the address of a static object, so the handle a script receives stays valid after the
// function returns and no script owns the dictionary.
qelDict* Script_EngineDict() { return &s_engineDict; }

// The counts in the tests come from these files: two entries in a.txt and one in b.txt make 3 for
// the folder, so the entry in notes.dat must not be loaded. In numbered.txt the number after each
// name is its index, and gamma carries -1 on purpose for the lookup test.
const MountedPackage::FileList DEF_FILES = {
    {"scripts/main.txt", "void main(void) { }\n"},
    {"defs/monsters/a.txt", "first { health 10 }\nsecond { health 20 speed 1.5 }\n"},
    {"defs/monsters/b.txt", "third { health 30 }\n"},
    {"defs/monsters/notes.dat", "ignored { health 99 }\n"},
    {"defs/numbered.txt", "alpha 3 { value 1 }\nbeta 7 { value 2 }\ngamma -1 { value 3 }\n"},
};

// Starts with the definition files mounted. Tests that need no files use ScriptValueTest directly.
class DefTypesTest : public ScriptTest {
protected:
    void SetUp() override { StartWith(DEF_FILES); }
};

// The globals start at values that differ from the expected defaults, so a getter that failed to
// write would show: f goes from 9 to 2.5 although the key is absent. Getters called without a
// default leave false or a zero vector behind.
TEST_F(ScriptValueTest, DictionaryGettersWriteTheDefaultFirstAndCopiesAreIndependent) {
    ASSERT_EQ(RunScript("float f = 9; int i = 9; bool b = true; qStr s = \"kept\"; qVec3 v(1, 1, 1);\n"
                        "bool foundF, foundI, foundB, foundS, foundV, setMissing, copyHasNew, originalHasNew;\n"
                        "float present; qVec3 vector;\n"
                        "void run() {\n"
                        "  qDict d;\n"
                        "  foundF = d.GetFloat(\"none\", f, 2.5f);\n"
                        "  foundI = d.GetInt(\"none\", i, 4);\n"
                        "  foundB = d.GetBool(\"none\", b);\n"
                        "  foundS = d.GetString(\"none\", s);\n"
                        "  foundV = d.GetVector(\"none\", v);\n"
                        "  d.SetValue(\"missing\", \"1\");\n"
                        "  setMissing = d.HasKey(\"missing\");\n"
                        "  d.Add(\"speed\", \"3.25\");\n"
                        "  d.SetValue(\"speed\", \"4.5\");\n"
                        "  d.GetFloat(\"speed\", present);\n"
                        "  d.Add(\"at\", \"1 2 3\");\n"
                        "  d.GetVector(\"at\", vector);\n"
                        "  qDict copy = d;\n"
                        "  copy.Add(\"new\", \"x\");\n"
                        "  copyHasNew = copy.HasKey(\"new\");\n"
                        "  originalHasNew = d.HasKey(\"new\");\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_FALSE(TestGlobal<bool>("foundF"));
    EXPECT_EQ(TestGlobal<float>("f"), 2.5f);
    EXPECT_FALSE(TestGlobal<bool>("foundI"));
    EXPECT_EQ(TestGlobal<int>("i"), 4);
    EXPECT_FALSE(TestGlobal<bool>("foundB"));
    EXPECT_FALSE(TestGlobal<bool>("b"));
    EXPECT_FALSE(TestGlobal<bool>("foundV"));
    EXPECT_EQ(TestGlobal<qelVec3>("v"), qelVec3());
    // SetValue changes only a key that already exists, and Add is what creates one. So "missing"
    // is still absent after it, while "speed", added as 3.25, reads 4.5.
    EXPECT_FALSE(TestGlobal<bool>("setMissing"));
    EXPECT_EQ(TestGlobal<float>("present"), 4.5f);
    EXPECT_EQ(TestGlobal<qelVec3>("vector"), qelVec3(1, 2, 3));
    EXPECT_TRUE(TestGlobal<bool>("copyHasNew"));
    // The key was added to the copy after it was made, so finding it here would mean that the two
    // dictionaries share their entries.
    EXPECT_FALSE(TestGlobal<bool>("originalHasNew"));
}

TEST_F(ScriptValueTest, AnEngineDictionaryIsReadThroughQDictMem) {
    // The dictionary is static and keeps its entries between tests, so it is emptied before being
    // filled.
    s_engineDict.Empty();
    s_engineDict.Add("health", "75");
    // The function must be known to the engine before the script that calls it is built.
    // Registration reports an error as a negative number, hence the check against 0.
    ASSERT_GE(g_scriptManagerLocal.m_pEngine->RegisterGlobalFunction("qDictMem@ engineDict()",
                                                                     asFUNCTION(Script_EngineDict), asCALL_CDECL),
              0);
    ASSERT_EQ(RunScript("int health, armour = 3; bool armourFound = true;\n"
                        "void run() { engineDict().GetInt(\"health\", health); "
                        "armourFound = engineDict().GetInt(\"armour\", armour, 8); }\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<int>("health"), 75);
    // The global starts at 3 and the key is absent, so 8 can only be the default written by the
    // getter, which still answers false.
    EXPECT_EQ(TestGlobal<int>("armour"), 8);
    EXPECT_FALSE(TestGlobal<bool>("armourFound"));
    // Scripts hold the engine's dictionary, never a copy.
    EXPECT_TRUE(FailsToBuild("void f() { qDictMem d; }"));
}

// Loads a single file, a whole folder and a numbered file into separate managers, so an entry
// found in one says nothing about another: "third" is missing from the first manager and present
// in the folder's.
TEST_F(DefTypesTest, ManagersLoadFilesAndFoldersAndFindEntries) {
    ASSERT_EQ(RunScript("uint oneFile, folder, numbered; int second, third, beta, highest, emptyHighest;\n"
                        "bool missingNull, minusOneNull;\n"
                        "void run() {\n"
                        "  qDefManager one; one.LoadFile(\"defs/monsters/a.txt\"); oneFile = one.EntryCount();\n"
                        "  one.GetEntry(\"second\").GetInt(\"health\", second);\n"
                        "  missingNull = one.GetEntry(\"third\") is null;\n"
                        "  qDefManager all; all.LoadFilesInDirectory(\"defs/monsters/\", \"\"); folder = all.EntryCount();\n"
                        "  all.GetEntry(\"third\").GetInt(\"health\", third);\n"
                        "  qIndexDefManager index; index.LoadFile(\"defs/numbered.txt\"); numbered = index.EntryCount();\n"
                        "  index.GetEntry(7).GetInt(\"value\", beta);\n"
                        "  minusOneNull = index.GetEntry(-1) is null;\n"
                        "  highest = index.FindHighestIndex();\n"
                        "  qIndexDefManager empty; emptyHighest = empty.FindHighestIndex();\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<uint32>("oneFile"), 2u);
    EXPECT_EQ(TestGlobal<int>("second"), 20);
    EXPECT_TRUE(TestGlobal<bool>("missingNull"));
    EXPECT_EQ(TestGlobal<uint32>("folder"), 3u);
    EXPECT_EQ(TestGlobal<int>("third"), 30);
    // The entry numbered -1 is counted with the others, yet asking for index -1 gives null, so it
    // can be counted but not reached by number.
    EXPECT_EQ(TestGlobal<uint32>("numbered"), 3u);
    EXPECT_EQ(TestGlobal<int>("beta"), 2);
    EXPECT_TRUE(TestGlobal<bool>("minusOneNull"));
    EXPECT_EQ(TestGlobal<int>("highest"), 7);
    // An empty manager answers 0, the same as one whose highest index is 0. Only the entry count
    // tells the two apart.
    EXPECT_EQ(TestGlobal<int>("emptyHighest"), 0);
}

// An entry handle taken from a local manager outlives the manager's
// variable: it keeps the manager's entries until the handle goes, and the
// leak checker at exit sees any it kept longer.
TEST_F(DefTypesTest, AnEntryKeptPastItsManagersScopeStaysReadable) {
    // The managers in load go out of scope before anything is read, and another manager is loaded
    // in between, so entries freed with them would be likely to show wrong values. The loop then
    // replaces the handle 20 times, and each assignment lets go of the manager that the previous
    // one kept alive.
    ASSERT_EQ(RunScript("qDictMem@ kept; qDictMem@ numbered; qDictMem@ other;\n"
                        "int health, value, otherHealth; float speed;\n"
                        "void load() {\n"
                        "  qDefManager m; m.LoadFile(\"defs/monsters/a.txt\"); @kept = m.GetEntry(\"second\");\n"
                        "  qIndexDefManager n; n.LoadFile(\"defs/numbered.txt\"); @numbered = n.GetEntry(7);\n"
                        "}\n"
                        "void run() {\n"
                        "  load();\n"
                        "  qDefManager churn; churn.LoadFile(\"defs/monsters/b.txt\"); @other = churn.GetEntry(\"third\");\n"
                        "  kept.GetInt(\"health\", health); kept.GetFloat(\"speed\", speed);\n"
                        "  numbered.GetInt(\"value\", value);\n"
                        "  other.GetInt(\"health\", otherHealth);\n"
                        "  for (int i = 0; i < 20; i++) { qDefManager m; m.LoadFile(\"defs/monsters/a.txt\");"
                        " @kept = m.GetEntry(\"first\"); }\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<int>("health"), 20);
    EXPECT_EQ(TestGlobal<float>("speed"), 1.5f);
    EXPECT_EQ(TestGlobal<int>("value"), 2);
    EXPECT_EQ(TestGlobal<int>("otherHealth"), 30);
    // The last of the loop's managers is alive through its entry only.
    int32 health = 0;
    // The global still holds its handle after the run, so C++ can read the dictionary through it.
    // The last assignment took "first", whose health is 10, not the 20 read earlier from "second".
    ASSERT_NE(TestGlobal<qelDict*>("kept"), nullptr);
    EXPECT_TRUE(TestGlobal<qelDict*>("kept")->GetInt("health", health));
    EXPECT_EQ(health, 10);
}

TEST_F(DefTypesTest, DiskLoadsStayUnderTheBasePath) {
    BaseDir().Write("disk.txt", "ondisk { health 5 }\n");
    // Drops the startup messages, so the log searched below holds only what these loads print.
    m_system.Forget();
    ASSERT_EQ(RunScript("uint fromDisk, escaped, absolute, folderEscaped;\n"
                        "void run() {\n"
                        "  qDefManager a; a.LoadFile(\"disk.txt\", true); fromDisk = a.EntryCount();\n"
                        "  qDefManager b; b.LoadFile(\"../disk.txt\", true); escaped = b.EntryCount();\n"
                        "  qDefManager c; c.LoadFile(\"/etc/passwd\", true); absolute = c.EntryCount();\n"
                        "  qDefManager d; d.LoadFilesInDirectory(\"../\", \".txt\", true); folderEscaped = d.EntryCount();\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<uint32>("fromDisk"), 1u);
    // A missing file would also leave a manager with no entries, so the zero counts do not show
    // that the path was refused. The log lines checked below do.
    EXPECT_EQ(TestGlobal<uint32>("escaped"), 0u);
    EXPECT_EQ(TestGlobal<uint32>("absolute"), 0u);
    EXPECT_EQ(TestGlobal<uint32>("folderEscaped"), 0u);
    const std::string log = m_system.All();
    EXPECT_NE(log.find("qDefManager: ../disk.txt is not under the base path; not loaded\n"), std::string::npos) << log;
    EXPECT_NE(log.find("qDefManager: /etc/passwd is not under the base path; not loaded\n"), std::string::npos) << log;
    EXPECT_NE(log.find("qDefManager: ../ is not under the base path; not loaded\n"), std::string::npos) << log;
}

TEST_F(DefTypesTest, ManagersAreNeitherCopiedNorLeaked) {
    // Copy construction and assignment are separate operations to the script compiler, so each
    // gets a script of its own. In one script the first error would hide whether the second was
    // refused as well.
    EXPECT_TRUE(FailsToBuild("void f() { qDefManager a; qDefManager b = a; }"));
    EXPECT_TRUE(FailsToBuild("void f() { qDefManager a, b; b = a; }"));
    // Many managers with entries, each destroyed with its scope; the leak
    // checker at exit sees any that were not.
    ASSERT_EQ(RunScript("uint total;\n"
                        "void run() { for (int i = 0; i < 50; i++) { qIndexDefManager m;"
                        " m.LoadFile(\"defs/numbered.txt\"); total += m.EntryCount(); } }\n")
                  .result,
              asEXECUTION_FINISHED);
    // Fifty managers with three entries each give 150. A total above that would mean that entries
    // carried over from one pass of the loop to the next.
    EXPECT_EQ(TestGlobal<uint32>("total"), 150u);
}

// ---------------------------------------------------------------------------
// Selection lists

TEST_F(ScriptValueTest, SelectionListsAnswerTheirDefaultOrTheirOnlyItem) {
    // A list with one item returns it whatever its weight, even -3, and an empty list returns 0
    // rather than leaving the old 5. Reset removes the items, so the item added afterwards is
    // again the only one.
    ASSERT_EQ(RunScript("int emptyPick = 5, onePick, countAfterReset, pickAfterReset;\n"
                        "float floatPick;\n"
                        "void run() {\n"
                        "  qSelectionListInt empty; emptyPick = empty.Select(false);\n"
                        "  qSelectionListInt one; one.AddItem(42, -3); onePick = one.Select(false);\n"
                        "  one.AddItem(43, 1); one.Reset(); countAfterReset = one.GetNumEntries();\n"
                        "  one.AddItem(44, 0); pickAfterReset = one.Select(true);\n"
                        "  qSelectionListFloat f; f.AddItem(2.5f, 1); floatPick = f.Select(false);\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<int>("emptyPick"), 0);
    EXPECT_EQ(TestGlobal<int>("onePick"), 42);
    EXPECT_EQ(TestGlobal<int>("countAfterReset"), 0);
    EXPECT_EQ(TestGlobal<int>("pickAfterReset"), 44);
    EXPECT_EQ(TestGlobal<float>("floatPick"), 2.5f);
}

// The picks of a list from the engine generator at that seed: the threshold
// (1 - d) x total, d = (draw mod 10000) x 0.0001; the first item whose
// running weight reaches it, else the default 0.
std::vector<int> ExpectedPicks(uint64 seed, const std::vector<int>& values, const std::vector<int>& weights, int count,
                               uint64& seedAfter) {
    // Summed in 64 bits because two weights of 2000000000 make 4000000000, which is past the range
    // of a 32-bit int.
    int64 total = 0;
    for (int weight : weights) total += weight;
    std::vector<int> picks;
    uint64 s = seed;
    for (int i = 0; i < count; i++) {
        // One step of the generator, wrapping at 64 bits. The state is carried from pick to pick,
        // so the order of draws matters and an extra one would shift the picks after it.
        s = s * 1664525u + 221297u;
        const uint64 a = (s >> 31) + ((s >> 15) & 0x7FFF) + (s & 0x7FFF);
        // Folds the part above 15 bits back in and masks, giving a draw from 0 to 32767. The
        // remainder by 10000 then gives a fraction from 0 to 0.9999.
        const int32 draw = static_cast<int32>((a + (a >> 15)) & 0x7FFF);
        const float d = static_cast<float>(draw % 10000) * 0.0001f;
        // With weights 1, 2, 3, 4 the total is 10. A fraction of 0.35 gives 6.5, cut to 6; the
        // running sums are 1, 3, 6, so the third item is picked. The arithmetic stays in float
        // because another precision could cut to a different whole number near a boundary.
        const int64 threshold = static_cast<int64>((1.0f - d) * static_cast<float>(total));
        int64 sum = 0;
        int pick = 0;
        for (size_t k = 0; k < values.size(); k++) {
            sum += weights[k];
            // With weights -5 and -5 the total is -10. A fraction of 0.75 gives a threshold of -2,
            // which neither -5 nor -10 reaches, so the default stands; a fraction of 0.25 gives
            // -7, and the first item is picked.
            if (sum >= threshold) {
                pick = values[k];
                break;
            }
        }
        picks.push_back(pick);
    }
    // Hands back the state after the last pick, so the caller can check that the script drew
    // exactly as often as this loop.
    seedAfter = s;
    return picks;
}

// Copies the script's global array, which must be named "picks", into a vector. A missing array
// gives an empty vector, so the comparison fails instead of following a null pointer.
std::vector<int> ScriptPicks() {
    auto* picks = static_cast<CScriptArray*>(TestGlobalAddress("picks"));
    std::vector<int> got;
    for (asUINT i = 0; picks && i < picks->GetSize(); i++) got.push_back(*static_cast<int*>(picks->At(i)));
    return got;
}

TEST_F(ScriptValueTest, SelectionFollowsTheEngineGenerator) {
    const struct {
        // Must add the same items in the same order as the two vectors beside it, since the pick
        // depends on the running sum.
        const char* items;  // the script's AddItem calls
        std::vector<int> values;
        std::vector<int> weights;
        bool defaultAmongPicks;
    } cases[] = {
        {"list.AddItem(10, 1); list.AddItem(20, 2); list.AddItem(30, 3); list.AddItem(40, 4);", {10, 20, 30, 40},
         {1, 2, 3, 4}, false},
        // Negative weights may never reach the threshold: the default comes back.
        {"list.AddItem(1, -5); list.AddItem(2, -5);", {1, 2}, {-5, -5}, true},
        // Weights that overflow 32 bits still sum right.
        {"list.AddItem(7, 2000000000); list.AddItem(8, 2000000000);", {7, 8}, {2000000000, 2000000000}, false},
    };
    const uint64 seed = 987654321;
    for (const auto& c : cases) {
        uint64 seedAfter = 0;
        const std::vector<int> expected = ExpectedPicks(seed, c.values, c.weights, 40, seedAfter);
        // Sets the engine's generator to the state the expected picks started from. Any draw
        // between here and the script's first Select would shift the whole sequence.
        qelMath::RestoreRandomSeed(seed);
        const std::string code = std::string("array<int> picks;\nvoid run() {\n  qSelectionListInt list; ") + c.items +
                                 "\n  for (int i = 0; i < 40; i++) picks.insertLast(list.Select(false));\n}\n";
        ASSERT_EQ(RunScript(code.c_str()).result, asEXECUTION_FINISHED) << c.items;
        EXPECT_EQ(ScriptPicks(), expected) << c.items;
        // Equal states mean that Select took one draw per call over all 40, including the calls
        // that returned the default.
        EXPECT_EQ(qelMath::GetRandomSeed(), seedAfter) << c.items;
        bool sawDefault = false;
        bool sawEvery = true;
        for (int value : c.values) sawEvery = sawEvery && std::count(expected.begin(), expected.end(), value) > 0;
        sawDefault = std::count(expected.begin(), expected.end(), 0) > 0;
        EXPECT_EQ(sawDefault, c.defaultAmongPicks) << c.items;
        // Checks the test data rather than the engine: with this seed, 40 picks reach each item at
        // least once. A new seed, count or weight has to keep that true. The negative list is left
        // out because its second item cannot be picked: the first sum is already the larger one.
        if (!c.defaultAmongPicks) EXPECT_TRUE(sawEvery) << c.items;
    }
}

TEST_F(ScriptValueTest, ACopiedListKeepsItsItemsWhenTheOriginalIsReset) {
    // Covers copying at declaration and assignment to an existing list, both made before the
    // original is reset and refilled. The weights 1 and 0 make the pick certain: the threshold is
    // 0 or 1, and the first item's sum of 1 reaches either, so the answer is 5 whatever is drawn.
    ASSERT_EQ(RunScript("uint copyCount, assignedCount; int copyPick, assignedPick;\n"
                        "void run() {\n"
                        "  qSelectionListInt a; a.AddItem(5, 1); a.AddItem(6, 0);\n"
                        "  qSelectionListInt b = a;\n"
                        "  qSelectionListInt c; c = a;\n"
                        "  a.Reset(); a.AddItem(7, 1);\n"
                        "  copyCount = b.GetNumEntries(); copyPick = b.Select(false);\n"
                        "  assignedCount = c.GetNumEntries(); assignedPick = c.Select(false);\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<uint32>("copyCount"), 2u);
    EXPECT_EQ(TestGlobal<int>("copyPick"), 5);
    EXPECT_EQ(TestGlobal<uint32>("assignedCount"), 2u);
    EXPECT_EQ(TestGlobal<int>("assignedPick"), 5);
}

// ---------------------------------------------------------------------------
// "$restart;"

TEST_F(ScriptTest, RestartInALevelScriptQueuesItsMapScriptAgain) {
    StartWith({{"scripts/main.txt", "void main(void) { }\n"},
               {"levels/restart.txt", "$script 4 { note(4); $restart; }\n"}});
    // The level script calls note, so the function must be registered before that script is
    // compiled.
    RegisterNote();
    ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/restart.txt"));
    g_pScriptManager->InvokeMapScript(4, nullptr);
    // The first run queued a call of itself.
    EXPECT_EQ(Notes(), std::vector<int>({4}));
    ASSERT_NE(g_scriptManagerLocal.FirstPendingCall(), nullptr);
    EXPECT_FALSE(g_scriptManagerLocal.FirstPendingCall()->finished);
    // The queued call carries the name of the function generated for the level script, which
    // includes its number, 4.
    EXPECT_STREQ(g_scriptManagerLocal.FirstPendingCall()->name.c_str(), "mapscript_4_root");
    // Runs the queued call directly, so the test does not depend on any delay passing.
    g_scriptManagerLocal.RunNewestCall();
    EXPECT_EQ(Notes(), std::vector<int>({4, 4}));
    // The second run reached the restart statement as well and may queue a further call, so the
    // queue is emptied rather than run until nothing is left.
    g_pScriptManager->ClearDelayedCalls();
}

}  // namespace scriptDefTypesTest
