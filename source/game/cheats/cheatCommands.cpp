// The cheat and debug console commands: toggles of the game's cheat bits,
// the puppet's god, demigod and no-collision flags, gifts of weapons, ammo
// and items, a suicide, the game speed and a jump to the end credits.

#include "game/cheats/cheatCommands.h"

#include <cstdlib>

#include "core/cmd.h"
#include "framework/dict.h"
#include "framework/selectionList.h"
#include "game/actors/actorFactory.h"
#include "game/cheats/cheatManager.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/component.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hud.h"
#include "game/menu/uiMenuManager.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "system/sound.h"
#include "system/system.h"

namespace {

constexpr int32 LABEL_TICKS = qelCheatManager::LABEL_TICKS;
// An index into the cheat manager's unlock names, where entry 2 is "$cheatmsg_allweapons".
constexpr int32 LABEL_ALLWEAPONS = 2;
// The label state that shows the name alone.
constexpr int32 LABEL_NAME_ONLY = 2;
constexpr float ANNOUNCER_VOLUME = 0.5f;
constexpr const char* END_CREDITS = "cinemas/End Credits.txt";

struct announcerLine_t {
    const char* file;
    // A line's share of the picks: the weights add up to 240, so 80 comes up about one time in
    // three.
    int32 weight;
};

constexpr announcerLine_t ANNOUNCER_LINES[] = {
    {"sounds/mp/VEYLAA002.WAV", 80},
    {"sounds/mp/VEYLAA048.WAV", 100},
    {"sounds/mp/VEYLAD003.WAV", 60},
};

// Usable only after Cmd_CheatAllowed has returned true, since that is where a null cLocal is
// turned away.
qelGameLocal& Game() { return *qelGame::cLocal; }

qelPlayer* LocalPlayer() { return qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr; }

qelPuppet* LocalPuppet() {
    qelPlayer* player = LocalPlayer();
    return player ? player->Puppet() : nullptr;
}

bool InLevel() { return Game().GameState() == GS_LEVEL; }

void ShowOnHud(const char* text) { g_pHud->MessageToAll(text, LABEL_TICKS); }

// The state picks the form of the text: 0 adds the word for off, 1 the word for on, and a higher
// value leaves the name alone. The string lives until the HUD call has returned, so the pointer
// passed on stays valid for that call.
void ShowLabel(int32 index, int32 state) {
    qelStr label;
    ShowOnHud(g_pCheatManager->GetOptionLabel(label, index, state).c_str());
}

// What a toggle does besides flipping its bit and showing its label.
enum toggleEffect_t : uint8 {
    TOGGLE_PLAIN,
    // The puppet flag of the same value follows the bit in a level.
    TOGGLE_PUPPETFLAG,
    // Goes through SetFlying instead of writing a puppet flag, after the sound has been started.
    TOGGLE_FLIGHT,
    // Hands the bit to ApplyMeshStyle before the label is shown.
    TOGGLE_MESHSTYLE,
    // Switching off puts the game speed back to 1 at once.
    TOGGLE_GAMESPEED,
};

struct cheatToggle_t {
    const char* name;
    // For TOGGLE_PUPPETFLAG rows this value is also written to PlayerFlags as it stands, so
    // renumbering the cheat bit alone would make the command flip a different puppet flag.
    uint32 bit;
    // An index into the cheat manager's UNLOCK_NAMES, which runs in another order than this table:
    // "fly" is the second row here, but its label is 18, "$cheat_flight".
    int32 label;
    // False for the rows that only change looks. Their bits are outside CHEATS_ACHIEVEMENT_BITS
    // too, so DisableCheats leaves them set.
    bool marksUsed;
    toggleEffect_t effect;
};

// The order is tied to toggleRow_t below; a new row needs its enumerator at the same position.
constexpr cheatToggle_t TOGGLES[] = {
    {"invincibility", CHEAT_INVINCIBILITY, 0, true, TOGGLE_PUPPETFLAG},
    {"fly", CHEAT_FLY, 18, true, TOGGLE_FLIGHT},
    {"ghost", CHEAT_GHOST, 17, true, TOGGLE_PUPPETFLAG},
    {"allinventory", CHEAT_ALLINVENTORY, 4, true, TOGGLE_PLAIN},
    {"infiniteammo", CHEAT_INFINITEAMMO, 3, true, TOGGLE_PLAIN},
    {"infinitelives", CHEAT_INFINITELIVES, 1, true, TOGGLE_PLAIN},
    {"supersor", CHEAT_SUPERSOR_RED, 16, true, TOGGLE_GAMESPEED},
    {"penandink", CHEAT_SUPERSOR_BLACK, 9, false, TOGGLE_PLAIN},
    {"gouraudmode", CHEAT_PSEUDOCOLOR, 10, false, TOGGLE_PLAIN},
    {"frootystripes", CHEAT_HUEVERTEXCOLORS, 15, false, TOGGLE_PLAIN},
    {"darkcity", CHEAT_DARKCITY, 14, false, TOGGLE_PLAIN},
    {"bigheads", CHEAT_BIGHEADS, 5, true, TOGGLE_PLAIN},
    {"biglimbs", CHEAT_BIGLIMBS, 8, true, TOGGLE_PLAIN},
    {"tinyenemies", CHEAT_TINYENEMIES, 6, true, TOGGLE_PLAIN},
    {"stickmode", CHEAT_STICKMODE, 7, true, TOGGLE_PLAIN},
    {"oxlemode", CHEAT_MESHSTYLE1, 11, false, TOGGLE_MESHSTYLE},
    {"plinattack", CHEAT_MESHSTYLE2, 12, false, TOGGLE_MESHSTYLE},
    {"mapall", CHEAT_MAPALL, 13, true, TOGGLE_PLAIN},
};

// Has to follow TOGGLES entry by entry, because the value is used as the index: ROW_GHOST is 2 and
// must meet "ghost" in the third row. The static_assert in Cmd_Toggle_f only catches an index
// outside the table, not two rows that changed places.
enum toggleRow_t : int32 {
    ROW_INVINCIBILITY,
    ROW_FLY,
    ROW_GHOST,
    ROW_ALLINVENTORY,
    ROW_INFINITEAMMO,
    ROW_INFINITELIVES,
    ROW_SUPERSOR,
    ROW_PENANDINK,
    ROW_GOURAUDMODE,
    ROW_FROOTYSTRIPES,
    ROW_DARKCITY,
    ROW_BIGHEADS,
    ROW_BIGLIMBS,
    ROW_TINYENEMIES,
    ROW_STICKMODE,
    ROW_OXLEMODE,
    ROW_PLINATTACK,
    ROW_MAPALL,
};

// With no puppet or outside a level nothing happens here, while the cheat bit that ToggleCheat has
// already flipped stays flipped.
void ApplyToPuppet(const cheatToggle_t& row, qelPuppet* puppet, bool on) {
    if (!puppet || !InLevel()) return;
    if (row.effect == TOGGLE_FLIGHT) {
        puppet->SetFlying(on);
    } else if (on) {
        puppet->PlayerFlags |= row.bit;
    } else {
        puppet->PlayerFlags &= ~row.bit;
    }
}

// The game's bit decides the direction; label, mesh style, speed and puppet follow from it.
// Example: "darkcity" (0x10000) with the bits at 0x200 finds its bit clear, so the bits become
// 0x10200, label 14 is shown with state 1 and the sound plays. Typed again, it brings the bits
// back to 0x200 and shows state 0 without a sound.
void ToggleCheat(const cheatToggle_t& row) {
    // Neither a level nor a puppet is required, so a toggle also works outside a level. Rows that
    // do not mark use pass 0 and are tested against the mode alone.
    if (!Cmd_CheatAllowed(row.marksUsed ? static_cast<uint32>(CHEATREQ_MARKUSED) : 0u)) return;
    qelPuppet* puppet = LocalPuppet();
    const bool on = (Game().m_cheatFlags & row.bit) == 0;
    if (on) {
        Game().m_cheatFlags |= row.bit;
    } else {
        Game().m_cheatFlags &= ~row.bit;
    }
    // The second argument is the negated state: it is true when the style is being switched off.
    if (row.effect == TOGGLE_MESHSTYLE) Game().ApplyMeshStyle(static_cast<int32>(row.bit), !on);
    ShowLabel(row.label, on ? 1 : 0);
    if (row.effect == TOGGLE_GAMESPEED && !on) Game().SetGameSpeed(1.0f, 1.0f);
    if (row.effect == TOGGLE_PUPPETFLAG) ApplyToPuppet(row, puppet, on);
    if (on) Cmd_PlayCheatSound();
    if (row.effect == TOGGLE_FLIGHT) ApplyToPuppet(row, puppet, on);
}

// Each row gets a function of its own without parameters, which is how a command knows its row:
// the constructor is given only a name and a function.
template <int32 ROW>
void Cmd_Toggle_f() {
    static_assert(ROW >= 0 && ROW < static_cast<int32>(sizeof(TOGGLES) / sizeof(TOGGLES[0])));
    ToggleCheat(TOGGLES[ROW]);
}

// Flips the puppet flag and says which way it went.
void TogglePuppetFlag(uint32 flag, const char* onText, const char* offText) {
    // CHEATREQ_PUPPET guarantees that LocalPuppet returns a puppet below.
    if (!Cmd_CheatAllowed(CHEATREQ_LEVEL | CHEATREQ_PUPPET | CHEATREQ_MARKUSED)) return;
    qelPuppet* puppet = LocalPuppet();
    if (puppet->PlayerFlags & flag) {
        ShowOnHud(offText);
        puppet->PlayerFlags &= ~flag;
        return;
    }
    ShowOnHud(onText);
    puppet->PlayerFlags |= flag;
    // Reached only when switching on, as the branch above returns; switching off is silent.
    Cmd_PlayCheatSound();
}

void Cmd_God_f() { TogglePuppetFlag(PF_GOD, "GOD MODE ON", "GOD MODE OFF"); }
void Cmd_Demigod_f() { TogglePuppetFlag(PF_REFUSEDEATH, "DEMIGOD MODE ON", "DEMIGOD MODE OFF"); }

// Flight without collision: the world component stands down while it lasts.
void Cmd_Noclip_f() {
    // No level is required: outside one the flag and the world component still change, and only
    // the flying mode further down is left alone.
    if (!Cmd_CheatAllowed(CHEATREQ_PUPPET | CHEATREQ_MARKUSED)) return;
    qelPuppet* puppet = LocalPuppet();
    auto* world = static_cast<qelComponent*>(puppet->m_pWorldComponent);
    const bool on = !(puppet->PlayerFlags & PF_NOCLIP);
    if (on) {
        puppet->PlayerFlags |= PF_NOCLIP;
    } else {
        puppet->PlayerFlags &= ~static_cast<uint32>(PF_NOCLIP);
    }
    // Inverted on purpose: the component is on while noclip is off. A puppet without a world
    // component just skips this.
    if (world) world->Toggle(!on);
    if (InLevel()) puppet->SetFlying(on);
}

void Cmd_Suicide_f() {
    // CHEATREQ_MARKUSED is left out, so a suicide does not cost the achievements.
    if (!Cmd_CheatAllowed(CHEATREQ_PUPPET)) return;
    qelPuppet* puppet = LocalPuppet();
    qelDamageInfo info = SelfKillDamage(puppet);
    puppet->InflictDamage(info);
}

void Cmd_GameSpeed_f() {
    // The command's own name is counted, so 2 means exactly one value was typed.
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("gamespeed <speed (0.0 - 1.0)>\n");
        return;
    }
    // Comes after the argument check, so a call that only prints the usage does not mark cheats as
    // used.
    if (!Cmd_CheatAllowed(CHEATREQ_MARKUSED)) return;
    // atof reads "0.5" as 0.5 and text without a number as 0.
    Game().SetGameSpeed(static_cast<float>(std::atof(Cmd_Argv(1))), 4.0f);
}

// Raises a count below its type's maximum to the maximum; never lowers one.
void FillToMax(playerAmmo_t* ammo) {
    // With a maximum of 50, a count of 20 becomes 50 and a count of 70 stays at 70. Missing ammo
    // or ammo without info is skipped, so callers can pass an entry's pointers untested.
    if (ammo && ammo->info && ammo->amount < ammo->info->max) ammo->amount = ammo->info->max;
}

// The main ammo is handed over with the weapon, the alternate ammo is filled afterwards. The entry
// is held by reference across GiveWeapon, so that call must not move the elements of m_weapons.
void GiveWeaponFull(qelPlayer& player, int32 index) {
    playerWeaponEntry_t& entry = player.m_weapons[static_cast<uint32>(index)];
    // A weapon with no ammo record, or a record without info, is given with an amount of 0.
    const int32 amount = entry.pAmmo && entry.pAmmo->info ? entry.pAmmo->info->max : 0;
    player.GiveWeapon(index, amount);
    FillToMax(entry.pAltAmmo);
}

void Cmd_GiveWeapons_f() {
    if (!Cmd_CheatAllowed(CHEATREQ_LEVEL | CHEATREQ_PUPPET | CHEATREQ_MARKUSED)) return;
    qelPlayer& player = *LocalPlayer();
    for (int32 i = 0; i < player.WeaponCount(); i++) {
        const qelPlayerWeapon* weapon = player.WeaponActorAt(i);
        // An index may have no weapon actor, and some weapons are flagged to stay out of this
        // gift.
        if (!weapon || (weapon->m_weaponFlags & WEAPON_NOCHEATGIVEWEAPONS)) continue;
        GiveWeaponFull(player, i);
    }
    // A gift has no on or off state, so the label shows the name alone.
    ShowLabel(LABEL_ALLWEAPONS, LABEL_NAME_ONLY);
    Cmd_PlayCheatSound();
}

// False for a missing definition, a missing key and a key of 0, so a weapon has to say it is
// multiplayer only to be given by the command below.
bool OnlyMultiplayer(int32 index) {
    const qelDict* definition = Game().m_weaponDefs.GetEntry(index);
    int32 only = 0;
    return definition && definition->GetInt("onlyMultiplayer", only, 0) && only != 0;
}

// One index serves both the player's weapon list and m_weaponDefs, so the two must run in the same
// order. Unlike giveweapons it does not consult WEAPON_NOCHEATGIVEWEAPONS and shows no label.
void Cmd_GiveMPWeapons_f() {
    if (!Cmd_CheatAllowed(CHEATREQ_LEVEL | CHEATREQ_PUPPET | CHEATREQ_MARKUSED)) return;
    qelPlayer& player = *LocalPlayer();
    for (int32 i = 0; i < player.WeaponCount(); i++) {
        if (OnlyMultiplayer(i)) GiveWeaponFull(player, i);
    }
    Cmd_PlayCheatSound();
}

void Cmd_GiveAmmo_f() {
    if (!Cmd_CheatAllowed(CHEATREQ_LEVEL | CHEATREQ_PUPPET | CHEATREQ_MARKUSED)) return;
    // Every entry is visited, whether or not its weapon has been given to the player; FillToMax
    // skips the missing ammo pointers.
    for (playerWeaponEntry_t& entry : LocalPlayer()->m_weapons) {
        FillToMax(entry.pAmmo);
        FillToMax(entry.pAltAmmo);
    }
    ShowOnHud("GOT ALL AMMO\n");
    Cmd_PlayCheatSound();
}

// The item is counted before its type is looked up: an unknown id stays
// counted, and the usage says so.
void Cmd_GiveInventory_f() {
    static constexpr const char* USAGE = "giveinventory <actor type id>\n";
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("%s", USAGE);
        return;
    }
    if (!Cmd_CheatAllowed(CHEATREQ_LEVEL | CHEATREQ_PUPPET | CHEATREQ_MARKUSED)) return;
    // Text without leading digits reads as id 0.
    const int32 typeID = std::atoi(Cmd_Argv(1));
    LocalPlayer()->m_inventory.Give(typeID);
    const qelSharedPtr<qelActorDefinition> definition = g_pActorFactory->FindDefinition(typeID);
    if (!definition.Get()) {
        g_pSystem->Printf("%s", USAGE);
        return;
    }
    // An item without a name is still given, with the sound as the only sign.
    if (!definition->name.IsEmpty()) ShowOnHud(qelStr::Format("RECEIVED %s\n", definition->name.c_str()));
    Cmd_PlayCheatSound();
}

void Cmd_WarpCredits_f() {
    // Passing 0 leaves just the mode test: no level or puppet is needed, and the jump to the
    // credits does not count as cheating.
    if (!Cmd_CheatAllowed(0)) return;
    g_pMenuManager->CloseAll();
    g_pCinemaPlayer->StartCinema(END_CREDITS);
}

// In the console's list order of the game's commands.
qelCommand s_noclipCommand("noclip", Cmd_Noclip_f);
qelCommand s_godCommand("god", Cmd_God_f);
qelCommand s_demigodCommand("demigod", Cmd_Demigod_f);
// Unlike "god", which flips only the puppet's flag, this flips the game's cheat bit and lets the
// puppet's flag follow.
qelCommand s_invincibilityCommand("invincibility", Cmd_Toggle_f<ROW_INVINCIBILITY>);
qelCommand s_flyCommand("fly", Cmd_Toggle_f<ROW_FLY>);
qelCommand s_suicideCommand("suicide", Cmd_Suicide_f);
qelCommand s_ghostCommand("ghost", Cmd_Toggle_f<ROW_GHOST>);
qelCommand s_gameSpeedCommand("gamespeed", Cmd_GameSpeed_f);
qelCommand s_giveWeaponsCommand("giveweapons", Cmd_GiveWeapons_f);
qelCommand s_giveMPWeaponsCommand("givempweapons", Cmd_GiveMPWeapons_f);
qelCommand s_giveAmmoCommand("giveammo", Cmd_GiveAmmo_f);
qelCommand s_allInventoryCommand("allinventory", Cmd_Toggle_f<ROW_ALLINVENTORY>);
qelCommand s_giveInventoryCommand("giveinventory", Cmd_GiveInventory_f);
qelCommand s_infiniteAmmoCommand("infiniteammo", Cmd_Toggle_f<ROW_INFINITEAMMO>);
qelCommand s_infiniteLivesCommand("infinitelives", Cmd_Toggle_f<ROW_INFINITELIVES>);
qelCommand s_supersorCommand("supersor", Cmd_Toggle_f<ROW_SUPERSOR>);
qelCommand s_penAndInkCommand("penandink", Cmd_Toggle_f<ROW_PENANDINK>);
qelCommand s_gouraudModeCommand("gouraudmode", Cmd_Toggle_f<ROW_GOURAUDMODE>);
qelCommand s_frootyStripesCommand("frootystripes", Cmd_Toggle_f<ROW_FROOTYSTRIPES>);
qelCommand s_darkCityCommand("darkcity", Cmd_Toggle_f<ROW_DARKCITY>);
qelCommand s_bigHeadsCommand("bigheads", Cmd_Toggle_f<ROW_BIGHEADS>);
qelCommand s_bigLimbsCommand("biglimbs", Cmd_Toggle_f<ROW_BIGLIMBS>);
qelCommand s_tinyEnemiesCommand("tinyenemies", Cmd_Toggle_f<ROW_TINYENEMIES>);
qelCommand s_stickModeCommand("stickmode", Cmd_Toggle_f<ROW_STICKMODE>);
qelCommand s_oxleModeCommand("oxlemode", Cmd_Toggle_f<ROW_OXLEMODE>);
qelCommand s_plinAttackCommand("plinattack", Cmd_Toggle_f<ROW_PLINATTACK>);
qelCommand s_warpCreditsCommand("warpcredits", Cmd_WarpCredits_f);
qelCommand s_mapAllCommand("mapall", Cmd_Toggle_f<ROW_MAPALL>);

}  // namespace

// The order matters: the mode is tested first because it also covers a null game, which the level
// test then dereferences. The marking comes last, so a refused command costs nothing. Only the
// refusal by mode warns; a missing level or puppet returns false in silence.
bool Cmd_CheatAllowed(uint32 requirements) {
    qelGameLocal* game = qelGame::cLocal;
    const qelGameMode* mode = game ? game->m_pGameModeObject.Get() : nullptr;
    if (!mode || !mode->CheatsAllowed()) {
        g_pSystem->Warning("Cheating has been disabled!\n");
        return false;
    }
    if ((requirements & CHEATREQ_LEVEL) && game->GameState() != GS_LEVEL) return false;
    if ((requirements & CHEATREQ_PUPPET) && !LocalPuppet()) return false;
    if (requirements & CHEATREQ_MARKUSED) {
        // Use is recorded twice, in the social manager's flags and in the game's cheat bits.
        // DisableCheats clears both.
        g_pCheatManager->NotifyCheatsEnabled();
        game->m_cheatFlags |= CHEAT_USED;
    }
    return true;
}

// The threshold is the twister's fraction of the total weight, cut toward
// zero: the first line takes threshold 0 as well as 1 to 80.
void Cmd_PlayCheatSound() {
    qelSelectionList<const char*> lines;
    for (const announcerLine_t& line : ANNOUNCER_LINES) lines.AddItem(line.file, line.weight);
    // The sound call takes a position; the line is started at the world's origin for want of an
    // emitter.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    g_pSound->StartSound(lines.Select(true), origin, ANNOUNCER_VOLUME, 0.0f, 0.0f, 0.0f, SOUNDFLAG_VOICE);
}
