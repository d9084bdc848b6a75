// The enemy AI's three mode tables. The air and underwater tables repeat
// the ground table's rows; from row FIRST_MEDIUM_ROW on they move with their
// medium's clip flags, name their medium's animation choosers and play
// their medium's animation ids (the ground id + 10 or + 20).

#include <cstring>

#include "game/ai/enemyAIComponent.h"
#include "game/collision/clipFlags.h"

namespace {

// A position in GROUND_ROWS, counted from 0, and not a mode id: row 23 is the one with id 10. The
// rows before it, such as start, death, teleport and medium change, are the same in all three
// tables. A row added or removed above it has to move this number too, or the wrong rows would
// change with the medium.
constexpr int32 FIRST_MEDIUM_ROW = 23;
constexpr uint32 HT = MF_HEADTRACK;
constexpr uint32 NOACC = MF_NOACCUMULATION;

// Plain literals, so the table can be constexpr; MakeRecord turns a row into a modeInfo_t with its
// qelStr names. GROUND_ROWS needs ENEMYAI_MODE_COUNT rows: one too many does not compile, but one
// too few does, and leaves a zeroed row with null names.
struct modeRow_t {
    // The mode's number, independent of the row's position: row 3 holds 46. A search by mode has
    // to compare this field.
    int32 id;
    const char* setup;
    const char* tick;
    uint32 clipFlags;
    // Zero in the rows that name a chooser in anim. A row gives a fixed id or a chooser and not
    // both; the row with id 55 gives neither.
    uint32 animID;
    const char* anim;
    uint32 flags;
    uint32 param;
};

// clang-format off
constexpr modeRow_t GROUND_ROWS[ENEMYAI_MODE_COUNT] = {
    {0, "MODE_SetupWaitForTrigger", "MODE_WaitForTriggerThink", CF_STATIC, 0, "MODE_WaitForTriggerAnim", MF_NO_BLEND | NOACC, 5},
    {1, "MODE_SetupStartDelay", "MODE_StartDelayThink", CF_STATIC, 0, "MODE_StartAnim", MF_CLEARMOVEMENT | MF_NO_BLEND | NOACC, 5},
    {2, "MODE_SetupStart", "MODE_StartThink", CF_CHARACTER, 0, "MODE_StartAnim", HT | MF_CLEARMOVEMENT | MF_NO_BLEND, 0},
    {46, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_DeathAnim", 0, 0},
    {45, "", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_DeathAnim", 0, 0},
    {48, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_ExtremeDeathAnim", 0, 0},
    {47, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_ExtremeDeathAnim", 0, 0},
    {50, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_DeathHeadBlownOffAnim", 0, 0},
    {51, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_DeathLeftArmBlownOffAnim", 0, 0},
    {52, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_DeathRightArmBlownOffAnim", 0, 0},
    {53, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_DeathBodyHoleAnim", 0, 0},
    {49, "MODE_SetupDeath", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "MODE_DeathPFMAnim", 0, 0},
    {55, "MODE_SetupNuke", "MODE_DeathThink", CF_DEAD_CHARACTER, 0, "", 0, 0},
    {24, "", "MODE_TeleportIn", CF_CHARACTER, 11200, "", MF_NO_BLEND, 5},
    {23, "", "MODE_TeleportOut", CF_CHARACTER, 11210, "", 0, 5},
    {25, "", "MODE_TeleportChase", CF_CHARACTER, 1, "", 0, 5},
    {26, "MODE_SetupCloak", "MODE_Cloak", CF_CHARACTER, 11230, "", 0, 5},
    {39, "", "MODE_GroundToAir", CF_CHARACTER, 1000, "", 0, 5},
    {40, "", "MODE_GroundToUnderwater", CF_CHARACTER, 1010, "", 0, 5},
    {41, "", "MODE_AirToGround", CF_CHARACTER, 1100, "", 0, 5},
    {42, "", "MODE_AirToUnderwater", CF_CHARACTER, 1110, "", 0, 5},
    {43, "", "MODE_UnderwaterToGround", CF_CHARACTER, 1200, "", 0, 5},
    {44, "", "MODE_UnderwaterToAir", CF_CHARACTER, 1210, "", 0, 5},
    {10, "", "MODE_Movement", CF_CHARACTER, 0, "MODE_GroundAnimIdle", HT | MF_IDLE | NOACC, 5},
    {12, "", "MODE_AlertThink", CF_CHARACTER, 0, "MODE_GroundAnimAlert", HT | MF_IDLE | NOACC, 5},
    {4, "", "MODE_Movement", CF_CHARACTER, 0, "MODE_GroundAnimMove", HT, 5},
    {3, "", "MODE_Movement", CF_CHARACTER, 0, "MODE_GroundAnimMoveSlow", HT, 5},
    {5, "", "MODE_Movement", CF_CHARACTER, 0, "MODE_GroundAnimMoveTurn", HT, 5},
    {6, "", "MODE_Movement", CF_CHARACTER, 0, "MODE_GroundAnimFlee", HT, 5},
    {21, "", "MODE_PickupThrow", CF_CHARACTER, 10000, "", 0, 5},
    {22, "", "MODE_DropObject", CF_CHARACTER, 10100, "", 0, 5},
    {8, "", "MODE_Evade", CF_CHARACTER, 0, "MODE_GroundAnimEvLeft", 0, 5},
    {9, "", "MODE_Evade", CF_CHARACTER, 0, "MODE_GroundAnimEvRight", 0, 5},
    {14, "MODE_SetupAttack", "MODE_AttackThink", CF_CHARACTER, 0, "MODE_GroundAnimCombat", HT, 5},
    {15, "MODE_SetupAttack", "MODE_AttackThink", CF_CHARACTER, 0, "MODE_GroundAnimLeap", HT, 5},
    {16, "MODE_SetupAttack", "MODE_AttackThink", CF_CHARACTER, 0, "MODE_GroundAnimDart", HT, 5},
    {18, "MODE_SetupAttack", "MODE_AttackThink", CF_CHARACTER, 0, "MODE_GroundAnimProjectile", HT | NOACC, 5},
    {17, "MODE_SetupAttack", "MODE_AttackThink", CF_CHARACTER, 0, "MODE_GroundAnimWeapon", HT | NOACC, 5},
    {19, "MODE_SetupCombo", "MODE_ComboThink", CF_CHARACTER, 0, "MODE_GroundAnimCombo", HT | NOACC, 5},
    {20, "", "MODE_ComboEndThink", CF_CHARACTER, 0, "MODE_GroundAnimComboEnd", HT, 5},
    {13, "", "MODE_CoverThink", CF_CHARACTER, 0, "MODE_GroundAnimCover", HT | MF_IDLE, 5},
    {30, "MODE_SetupFallDown", "MODE_FallDown", CF_CHARACTER, 9300, "", 0, 5},
    {31, "", "MODE_GetUp", CF_CHARACTER, 9400, "", 0, 5},
    {37, "", "MODE_Wounded", CF_CHARACTER, 0, "MODE_GroundAnimWoundedLeftArm", 0, 5},
    {38, "", "MODE_Wounded", CF_CHARACTER, 0, "MODE_GroundAnimWoundedRightArm", 0, 5},
    {34, "MODE_SetupReactionBore", "MODE_ReactionBore", CF_CHARACTER, 9200, "", NOACC, 5},
    {33, "MODE_SetupReactionShock", "MODE_ReactionShock", CF_CHARACTER, 9200, "", NOACC, 5},
    {32, "MODE_SetupReactionBlinded", "MODE_ReactionBlinded", CF_CHARACTER, 9100, "", NOACC, 5},
};
// clang-format on

struct medium_t {
    // Replaces the row's own clip flags from FIRST_MEDIUM_ROW on.
    uint32 clipFlags;
    const char* word;  // replaces "Ground" in the choosers' names
    // Added to nonzero animation ids alone. The ground adds 0, so its table comes out as written.
    uint32 animOffset;
};
// EnemyAIModeTable uses the medium as the index, so the entries must stand in the order of the
// EAIB_ values, from EAIB_NORMAL to EAIB_UNDERWATER.
constexpr medium_t MEDIUMS[3] = {
    {CF_CHARACTER, "Ground", 0},
    {CF_CHARACTER_FLYING, "Air", 10},
    {CF_CHARACTER_UNDERWATER, "Underwater", 20},
};

// With the word Air, MODE_GroundAnimIdle becomes MODE_AirAnimIdle. A new ground chooser in the
// medium rows therefore makes the other two tables name an air and an underwater one.
qelStr MediumChooserName(const char* groundName, const char* word) {
    constexpr const char* PREFIX = "MODE_Ground";
    const size_t prefixLength = std::strlen(PREFIX);
    // Rows with a fixed animation have an empty name, which fails the prefix test and stays empty.
    if (std::strncmp(groundName, PREFIX, prefixLength) != 0) return qelStr(groundName);
    qelStr name("MODE_");
    name += word;
    // Skips the 11 characters of the prefix and keeps the rest, such as AnimIdle.
    name += groundName + prefixLength;
    return name;
}

modeInfo_t MakeRecord(const modeRow_t& row, int32 rowIndex, const medium_t& medium) {
    const bool mediumRow = rowIndex >= FIRST_MEDIUM_ROW;
    modeInfo_t record;
    record.id = row.id;
    record.setupName = qelStr(row.setup);
    record.tickName = qelStr(row.tick);
    // Up to row 22 the row's own flags count in all three mediums, so a dead flyer still uses
    // CF_DEAD_CHARACTER. From row 23 on the rows say CF_CHARACTER, which becomes
    // CF_CHARACTER_FLYING in the air.
    record.clipFlags = mediumRow ? medium.clipFlags : row.clipFlags;
    // Zero means no fixed animation and must stay zero; with the offset it would become 10 and
    // pass for a real id. The 9300 of the fall-down row becomes 9310 in the air and 9320 under
    // water.
    record.animation = (mediumRow && row.animID != 0) ? row.animID + medium.animOffset : row.animID;
    record.animHandlerName = mediumRow ? MediumChooserName(row.anim, medium.word) : qelStr(row.anim);
    // The rows carry no speed or blend time, so both are zero in all records.
    record.speed = 0.0f;
    record.blendTime = 0.0f;
    record.extra = row.param;
    record.flags = row.flags;
    return record;
}

// Holds the three tables by value, so pointers into them stay good as long as the object lives.
struct modeTables_t {
    modeInfo_t rows[3][ENEMYAI_MODE_COUNT];
    modeTables_t() {
        for (int32 m = 0; m < 3; m++) {
            for (int32 i = 0; i < ENEMYAI_MODE_COUNT; i++) rows[m][i] = MakeRecord(GROUND_ROWS[i], i, MEDIUMS[m]);
        }
    }
};

}  // namespace

const modeInfo_t* EnemyAIModeTable(int32 behavior) {
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // pointer. The language runs this initialisation once even if two threads arrive together.
    static const modeTables_t tables;
    // A medium outside the three would index past the rows, so the caller gets null and has to
    // test for it.
    if (behavior < EAIB_NORMAL || behavior > EAIB_UNDERWATER) return nullptr;
    return tables.rows[behavior];
}
