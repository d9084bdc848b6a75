// The weapon selection commands of the key bindings: "weapon", "weapnext",
// "weapprev", "weaponslot" and "changeammotype". Each acts on the local
// player of the device that issued the line, so every split-screen player
// drives its own weapon; in a network game a change is told to the peers.

#include <cstdlib>

#include "core/cmd.h"
#include "framework/dict.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

namespace {

constexpr uint32 UNSET_PRIORITY = 0x7fffffff;

// The issuing device's player while a level runs and it has a puppet and
// weapons; null otherwise (the commands then do nothing).
qelPlayer* CommandPlayer() {
    qelGameLocal* game = qelGame::cLocal;
    if (!game || game->GameState() != GS_LEVEL) return nullptr;
    qelPlayer* player = game->GetLocalPlayer(Cmd_GetDevice());
    if (!player || !player->Puppet()) return nullptr;
    return player;
}

qelPlayer* ArmedPlayer() {
    qelPlayer* player = CommandPlayer();
    return player && player->WeaponCount() > 0 ? player : nullptr;
}

bool Mounted(const qelPlayer& player) { return (player.Puppet()->PlayerFlags & PF_MOUNTED) != 0; }

void NotifyNetwork(const qelPlayer& player) {
    if (!g_pNetwork->IsNetworkGame() || player.m_pendingWeapon == -1) return;
    g_pNetwork->PushCommand(
        qelNetProtocol::Send::SelectWeapon(static_cast<uint8>(player.m_id), player.m_pendingWeapon));
}

void ChangeAndShow(qelPlayer& player, int32 weapon) {
    const bool backward = weapon < player.m_currentWeapon;
    player.ChangeWeapon(weapon);
    qelHudWeaponSelect::Reset(&player, backward);
    NotifyNetwork(player);
}

// A weapon's slot and priority: its actor's copy of the definition, else
// the definition itself.
int32 WeaponSlot(const qelPlayer& player, int32 weapon) {
    if (const qelPlayerWeapon* actor = player.WeaponActorAt(weapon)) return actor->slot;
    int32 slot = -1;
    if (const qelDict* dict = qelGame::cLocal->m_weaponDefs.GetEntry(weapon)) dict->GetInt("slot", slot, -1);
    return slot;
}

uint32 WeaponPriority(const qelPlayer& player, int32 weapon) {
    if (const qelPlayerWeapon* actor = player.WeaponActorAt(weapon)) return static_cast<uint32>(actor->priority);
    int32 priority = static_cast<int32>(UNSET_PRIORITY);
    if (const qelDict* dict = qelGame::cLocal->m_weaponDefs.GetEntry(weapon)) {
        dict->GetInt("priority", priority, static_cast<int32>(UNSET_PRIORITY));
    }
    return static_cast<uint32>(priority);
}

// The slot list's entry at p, -1 past its end.
int32 SlotEntry(const qelArray<int32>& list, int32 p) {
    return p < static_cast<int32>(list.Length()) ? list[static_cast<uint32>(p)] : -1;
}

bool SlotCandidate(const qelPlayer& player, int32 weapon) {
    return weapon >= 0 && weapon < player.WeaponCount() && player.HasWeapon(weapon) &&
           player.CanUseWeapon(weapon, false) && (player.HasAmmo(weapon) || player.HasAltAmmo(weapon)) &&
           weapon != player.m_currentWeapon;
}

// Where the walk of a slot starts: at the current weapon's position when
// it is listed there, else at the list's head.
int32 SlotWalkStart(const qelArray<int32>& list, int32 count, int32 current) {
    for (int32 p = 0; p < count; p++) {
        const int32 entry = SlotEntry(list, p);
        if (entry == -1) return 0;
        if (entry == current) return p;
    }
    return 0;
}

// Every position of the slot's cycle once, from start, in order.
qelArray<int32> SlotCandidates(const qelPlayer& player, const qelArray<int32>& list, int32 start) {
    qelArray<int32> candidates{16};
    const int32 count = player.WeaponCount();
    int32 p = start;
    do {
        const int32 weapon = SlotEntry(list, p);
        if (SlotCandidate(player, weapon)) candidates.Push(weapon);
        p++;
        if (p >= count || SlotEntry(list, p) == -1) p = 0;
    } while (p != start);
    return candidates;
}

int32 LowestPriority(const qelPlayer& player, const qelArray<int32>& candidates) {
    int32 best = candidates[0];
    uint32 bestPriority = WeaponPriority(player, best);
    for (int32 weapon : candidates) {
        const uint32 priority = WeaponPriority(player, weapon);
        if (priority < bestPriority) {
            best = weapon;
            bestPriority = priority;
        }
    }
    return best;
}

void Cmd_Weapon_f() {
    qelPlayer* player = ArmedPlayer();
    if (!player || Mounted(*player)) return;
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("weapon <weapon num>\n");
        return;
    }
    const int32 weapon = std::atoi(Cmd_Argv(1));
    if (!player->HasWeapon(weapon) || weapon == player->m_currentWeapon) return;
    ChangeAndShow(*player, weapon);
}

void Cmd_WeapNext_f() {
    qelPlayer* player = ArmedPlayer();
    if (!player) return;
    player->NextWeapon();
    NotifyNetwork(*player);
}

void Cmd_WeapPrev_f() {
    qelPlayer* player = ArmedPlayer();
    if (!player) return;
    player->PrevWeapon();
    NotifyNetwork(*player);
}

void Cmd_WeaponSlot_f() {
    qelPlayer* player = ArmedPlayer();
    if (!player) return;
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("weaponslot <slot num>\n");
        return;
    }
    const int32 slot = std::atoi(Cmd_Argv(1));
    if (slot < 0 || slot >= WEAPON_SLOT_COUNT || Mounted(*player)) return;
    const qelArray<int32>& list = g_weaponTables.slots[slot];
    const int32 current = player->m_currentWeapon;
    const bool inSlot = WeaponSlot(*player, current) == slot;
    const int32 start = inSlot ? SlotWalkStart(list, player->WeaponCount(), current) : 0;
    const qelArray<int32> candidates = SlotCandidates(*player, list, start);
    if (candidates.Length() == 0) return;
    ChangeAndShow(*player, inSlot ? candidates[0] : LowestPriority(*player, candidates));
}

void Cmd_ChangeAmmoType_f() {
    qelPlayer* player = CommandPlayer();
    if (!player) return;
    player->m_bAltAmmo = player->m_bAltAmmo ? 0 : 1;
}

qelCommand s_weaponCommand("weapon", Cmd_Weapon_f);
qelCommand s_weapNextCommand("weapnext", Cmd_WeapNext_f);
qelCommand s_weapPrevCommand("weapprev", Cmd_WeapPrev_f);
qelCommand s_weaponSlotCommand("weaponslot", Cmd_WeaponSlot_f);
qelCommand s_changeAmmoTypeCommand("changeammotype", Cmd_ChangeAmmoType_f);

}  // namespace
