// The multiplayer settings' current record as the game modes take and give
// it, and the two console variables of the game-mode files.

#include <gtest/gtest.h>

#include <cstring>

#include "core/cvar.h"
#include "game/gameModes/gameMode.h"
#include "network/mpGameSettings.h"
#include "network/network.h"

namespace gameModeSettingsTest {

// Checks how the current multiplayer settings are handed over and read back, and how two console
// variables are registered. Apply empties the map name of the record it is given, so a record is
// good for one call, while GetCurrent returns a copy that can be changed freely. The current
// record is shared state, so the test reads it first and puts it back at the end.
TEST(MPGameSettings, ApplyThenGetCurrentRoundTripsEveryField) {
    const qelMPGameSettings saved = qelMPGameSettings::GetCurrent();
    qelMPGameSettings given;
    given.gameMode = 4;
    given.fragLimit = 25;
    given.pointLimit = 3;
    // A half is exact in binary floating point, so the value can be compared with == after the
    // round trip.
    given.timeLimit = 600.5f;
    given.nextMap = 0;
    given.mapName = "levels/arena_with_a_long_name.map";
    qelMPGameSettings::Apply(given);
    EXPECT_TRUE(given.mapName.IsEmpty()) << "the given record's map goes";

    qelMPGameSettings copy = qelMPGameSettings::GetCurrent();
    EXPECT_EQ(copy.gameMode, 4);
    EXPECT_EQ(copy.fragLimit, 25);
    EXPECT_EQ(copy.pointLimit, 3);
    EXPECT_EQ(copy.timeLimit, 600.5f);
    EXPECT_EQ(copy.nextMap, 0);
    EXPECT_STREQ(copy.mapName.c_str(), "levels/arena_with_a_long_name.map");
    // A copy: changing it leaves the current record.
    copy.mapName = "other.map";
    copy.fragLimit = 1;
    EXPECT_STREQ(qelMPGameSettings::GetCurrent().mapName.c_str(), "levels/arena_with_a_long_name.map");
    EXPECT_EQ(qelMPGameSettings::GetCurrent().fragLimit, 25);

    // Apply changes its argument and saved is const, so a copy is handed in.
    qelMPGameSettings restore = saved;
    qelMPGameSettings::Apply(restore);
}

TEST(GameModeCvars, AreRegisteredWithTheirRecords) {
    struct row_t {
        const char* name;
        const char* defaultValue;
        uint32 flags;
        const char* description;
    };
    const row_t rows[] = {
        {"g_showplayerdeath", "1", CVF_BOOL | CVF_SAVED, "Show player death cinematics"},
        {"sv_forcebalanceteams", "1", CVF_BOOL, "In team deathmatch, controls if teams are forcibly balanced"},
    };
    for (const row_t& row : rows) {
        qelCvar* cvar = qelCvar::Find(row.name);
        ASSERT_NE(cvar, nullptr) << row.name;
        EXPECT_STREQ(cvar->defaultValue, row.defaultValue) << row.name;
        // Only the type bits and the saved bit are compared; a cvar may carry other flags without
        // failing here.
        EXPECT_EQ(cvar->flags & (CVF_BOOL | CVF_INT | CVF_FLOAT | CVF_STRING | CVF_SAVED), row.flags) << row.name;
        EXPECT_STREQ(cvar->description, row.description) << row.name;
        EXPECT_EQ(cvar->min, 0.0f) << row.name;
        EXPECT_EQ(cvar->max, 1.0f) << row.name;
    }
}

}  // namespace gameModeSettingsTest
