// Where the service log opens: the working folder, else TMPDIR, else TEMP,
// each with one separator before the name; nowhere leaves the console only,
// and every print tries again.

#include <gtest/gtest.h>

#include <filesystem>

#include "online/onlineGame.h"

namespace onlineLogTest {

struct PlaceCase {
    const char* name;
    bool workingFolderBlocked;
    const char* tmpdir;  // below the test's folder; null: an empty value
    const char* temp;
    const char* expected;  // below the test's folder; "": none opens
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class OnlineLogPlace : public OnlineGame, public testing::WithParamInterface<PlaceCase> {};

const PlaceCase PLACE_CASES[] = {
    {"working folder", false, "x", "y", "qelMirelOnline.log"},
    {"TMPDIR without a separator", true, "x", "y", "x/qelMirelOnline.log"},
    {"TMPDIR ending in one", true, "x/", "y", "x/qelMirelOnline.log"},
    {"empty TMPDIR", true, nullptr, "y", "y/qelMirelOnline.log"},
    {"a TMPDIR that cannot hold it", true, "missing", "y", "y/qelMirelOnline.log"},
    {"nowhere", true, nullptr, nullptr, ""},
};

TEST_P(OnlineLogPlace, OpensTheFirstThatWorks) {
    const PlaceCase& c = GetParam();
    const std::string base = work.Dir().Path().string() + "/";
    std::filesystem::create_directory(base + "x");
    std::filesystem::create_directory(base + "y");
    // A folder in the way: even a privileged user cannot open it as a file.
    if (c.workingFolderBlocked) std::filesystem::create_directory(base + ONLINE_LOG_NAME);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir ? base + c.tmpdir : "");
    ScopedEnv temp("TEMP", c.temp ? base + c.temp : "");

    qelOnlineLogPrint("first %d\n", 1);
    const std::string expected = *c.expected == '\0' ? "" : c.expected[0] == 'q' ? c.expected : base + c.expected;
    EXPECT_EQ(qelOnlineLogPath(), expected);
    if (!expected.empty()) EXPECT_EQ(ReadWholeFile(c.workingFolderBlocked ? expected : base + expected), "first 1\n");
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"first 1\n"}) << "the console has it either way";
}

INSTANTIATE_TEST_SUITE_P(Places, OnlineLogPlace, testing::ValuesIn(PLACE_CASES));

TEST_F(OnlineGame, ALogThatOpenedNowhereIsTriedAgainAtTheNextPrint) {
    const std::string base = work.Dir().Path().string() + "/";
    std::filesystem::create_directory(base + ONLINE_LOG_NAME);
    ScopedEnv tmpdir("TMPDIR", "");
    ScopedEnv temp("TEMP", base + "later");
    qelOnlineLogPrint("lost\n");
    EXPECT_STREQ(qelOnlineLogPath(), "");
    std::filesystem::create_directory(base + "later");
    qelOnlineLogPrint("kept\n");
    EXPECT_EQ(ReadWholeFile(base + "later/qelMirelOnline.log"), "kept\n");
}

// The last field is the reason a player can act on: the error's message
// without the operation's name that the line gives already, else the type.
TEST_F(OnlineGame, ErrorsAreReportedWithTheirPlaceAndReason) {
    struct Row {
        int32 type;
        const char* message;
        const char* shown;
    };
    const Row rows[] = {
        {3, "LobbyJoin: the lobby is full", "the lobby is full"},
        {1, "a key is 1 to 255 characters", "a key is 1 to 255 characters"},
        {2, "LobbyJoin:", "LobbyJoin:"},
        {0, "", "Unauthorized access"},
        {1, "", "Invalid argument"},
        {2, "", "Invalid state"},
        {3, "LobbyJoin: ", "Runtime error"},
        {7, "", "Unknown"},
    };
    std::string expected;
    for (const Row& row : rows) {
        qelOnlineReportError(
            qelOnline::Error(static_cast<qelOnline::errorType_t>(row.type), "LobbyJoin", row.message), "lobby.cpp",
            12);
        expected += std::string("Online service exception caught at lobby.cpp:12 (LobbyJoin): ") + row.shown + "\n";
    }
    const int line = __LINE__ + 1;
    EXPECT_FALSE(qelOnlineGuarded([] { throw 5; }));
    expected += std::string("Unknown exception caught at ") + __FILE__ + ":" + std::to_string(line) + "\n";
    EXPECT_EQ(Log(), expected);
}

}  // namespace onlineLogTest