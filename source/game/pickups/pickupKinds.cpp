// What each kind of pickup gives, its keys and its save form. A failed give
// rule leaves the pickup where it is.

#include <algorithm>
#include <iterator>

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/cheats/cheatFlags.h"
#include "game/components/worldComponent.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hud.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "social/socialAchievements.h"

QEL_DEFINE_CLASS(qelLifeForcePickup, qelPickup);
QEL_DEFINE_CLASS(qelWeaponPickup, qelPickup);
QEL_DEFINE_CLASS(qelAmmoPickup, qelPickup);
QEL_DEFINE_CLASS(qelHealthPickup, qelPickup);
QEL_DEFINE_CLASS(qelInventoryPickup, qelPickup);
QEL_DEFINE_CLASS(qelFlashLightPickup, qelPickup);
QEL_DEFINE_CLASS(qelFragTagPickup, qelPickup);

namespace {

// The puppet flag of the frag-tag mode's target: it takes no weapons or ammo.
constexpr uint32 PF_FRAGTAG_TARGET = 0x100000;
constexpr int8 DIFFICULTY_HARDCORE = 3;

// Collection achievements: their number and the item types they need.
constexpr int32 ACHIEVEMENT_KEYSTONE = 2;
// Sets A and B are judged by the game mode's pickup tally, HELD_SET by what the player's inventory
// holds at the moment of the test.
constexpr int32 ACHIEVEMENT_SET_A = 1;
constexpr int32 SET_A[] = {4400, 4401, 4402, 4403, 4404};
constexpr int32 ACHIEVEMENT_SET_B = 4;
constexpr int32 SET_B[] = {4360, 4361, 4362, 4363, 4364, 4365};
constexpr int32 ACHIEVEMENT_HELD = 5;
constexpr int32 HELD_SET[] = {4380, 4381, 4382, 4383, 4384};

bool Multiplayer() { return qelGame::cLocal && qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

// Null when there is no local game, no mode object or a mode of another class, so callers must
// test the result before using it.
qelGameModeSP* SinglePlayerMode() {
    qelGameMode* mode = qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr;
    if (!mode || !mode->IsKindOf(qelGameModeSP::s_runtimeClass)) return nullptr;
    return static_cast<qelGameModeSP*>(mode);
}

bool FragTagTarget(const qelPuppet& puppet) { return (puppet.PlayerFlags & PF_FRAGTAG_TARGET) != 0; }

bool AllInventoryCheat() { return qelGame::cLocal && (qelGame::cLocal->m_cheatFlags & CHEAT_ALLINVENTORY); }

// The collection tests run again at later pickups, when a set may long be complete; asking first
// keeps a finished achievement from being unlocked again.
void UnlockOnce(int32 achievement) {
    if (g_pAchievements && !g_pAchievements->IsUnlocked(achievement)) g_pAchievements->Unlock(achievement);
}

// True when count gives more than 0 for each type in the set: counts of 1, 1, 0, 2, 1 fail at the
// third. The all-inventory cheat makes every set count as complete without asking. Count is any
// callable taking an item type, so one test serves both the tally and the inventory.
template <typename Count, size_t N>
bool AllCounted(const int32 (&types)[N], Count count) {
    if (AllInventoryCheat()) return true;
    return std::all_of(std::begin(types), std::end(types), [&](int32 type) { return count(type) > 0; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Life force

void qelLifeForcePickup::Serialize(qelBlockArchive& archive) {
    // The base class data comes first here and in each kind below; a kind's own fields follow in
    // the order its Deserialize reads them.
    qelPickup::Serialize(archive);
    archive.Write(amount);
}

void qelLifeForcePickup::Deserialize(qelBlockArchive& archive) {
    qelPickup::Deserialize(archive);
    archive.ReadNext(amount);
}

void qelLifeForcePickup::Spawn() {
    qelGameModeSP* mode = SinglePlayerMode();
    // At hardcore difficulty the pickup goes before its keys are read or the base Spawn runs, so
    // the player never finds life force there.
    if (!Multiplayer() && mode && mode->GetDifficulty() == DIFFICULTY_HARDCORE) {
        Remove();
        return;
    }
    if (definition) definition->GetInt("pickup.lifeforce.amount", amount, 1);
    qelPickup::Spawn();
}

void qelLifeForcePickup::OnTouch(qelGameObject* object) {
    // The game mode holds the life force, not the player record, so a puppet is enough here and
    // m_pPlayer is not tested.
    if (Removed() || !PuppetOf(object)) return;
    qelGameModeSP* mode = SinglePlayerMode();
    // With no single-player mode, or when AddLifeForce refuses the amount, the pickup stays for a
    // later touch.
    if (!mode || !mode->AddLifeForce(amount)) return;
    Collect(static_cast<qelActor*>(object));
}

// ---------------------------------------------------------------------------
// Weapon

void qelWeaponPickup::Serialize(qelBlockArchive& archive) {
    qelPickup::Serialize(archive);
    archive.Write(weaponNumber);
    archive.Write(giveAmmo);
}

void qelWeaponPickup::Deserialize(qelBlockArchive& archive) {
    qelPickup::Deserialize(archive);
    archive.ReadNext(weaponNumber);
    archive.ReadNext(giveAmmo);
}

void qelWeaponPickup::Spawn() {
    if (definition) {
        definition->GetInt("pickup.weapon.definition", weaponNumber, 0);
        definition->GetInt("pickup.weapon.giveAmmo", giveAmmo, 0);
        // Read after the common key, with that value as the fallback: a definition with giveAmmo
        // 10 and no giveAmmoMP still gives 10 in a multiplayer game.
        if (Multiplayer()) definition->GetInt("pickup.weapon.giveAmmoMP", giveAmmo, giveAmmo);
    }
    qelPickup::Spawn();
}

void qelWeaponPickup::OnTouch(qelGameObject* object) {
    qelPuppet* puppet = PuppetOf(object);
    // The puppet is tested before its player record and flags are read; the frag-tag target is
    // turned away before anything is given.
    if (Removed() || !puppet || !puppet->m_pPlayer || FragTagTarget(*puppet)) return;
    // GiveWeapon both gives and decides. Collect runs only after it succeeds, so a refused weapon
    // is neither marked nor removed.
    if (!puppet->m_pPlayer->GiveWeapon(weaponNumber, giveAmmo)) return;
    Collect(puppet);
}

// ---------------------------------------------------------------------------
// Ammo

qelAmmoPickup::~qelAmmoPickup() = default;

void qelAmmoPickup::Serialize(qelBlockArchive& archive) {
    qelPickup::Serialize(archive);
    // The type is saved by name, because the ammoType pointer means nothing in another run;
    // Deserialize looks it up again.
    archive.WriteString(ammoTypeName);
    archive.Write(amount);
}

void qelAmmoPickup::Deserialize(qelBlockArchive& archive) {
    qelPickup::Deserialize(archive);
    archive.ReadNextString(ammoTypeName);
    archive.ReadNext(amount);
    ammoType = ammoTypeName.IsEmpty() ? nullptr : g_ammoInfoList.Find(ammoTypeName.c_str());
}

void qelAmmoPickup::Spawn() {
    if (definition) {
        // The lookup runs only when the key is there. A pickup whose ammoType stays null is turned
        // away in OnTouch.
        if (definition->GetString("pickup.ammo.definition", ammoTypeName)) {
            ammoType = g_ammoInfoList.Find(ammoTypeName.c_str());
        }
        definition->GetInt("pickup.ammo.amount", amount, 1);
    }
    qelPickup::Spawn();
}

void qelAmmoPickup::OnTouch(qelGameObject* object) {
    qelPuppet* puppet = PuppetOf(object);
    if (Removed() || !puppet || !puppet->m_pPlayer || !ammoType || FragTagTarget(*puppet)) return;
    playerAmmo_t* record = puppet->m_pPlayer->FindAmmo(ammoType);
    // A player without a record for this type, or already at the maximum, leaves the pickup lying.
    if (!record || record->amount >= ammoType->max) return;
    // The sum is capped at the type's maximum: 95 held plus 10 with a maximum of 100 gives 100.
    // The surplus is lost, since the whole pickup is then collected.
    record->amount = std::min(ammoType->max, record->amount + amount);
    Collect(puppet);
}

// ---------------------------------------------------------------------------
// Health

void qelHealthPickup::Serialize(qelBlockArchive& archive) {
    qelPickup::Serialize(archive);
    archive.Write(amount);
    // The flag is saved as a full int32, and Deserialize must read that same width or what follows
    // in the archive would shift.
    archive.Write(static_cast<int32>(mortalWound ? 1 : 0));
}

void qelHealthPickup::Deserialize(qelBlockArchive& archive) {
    qelPickup::Deserialize(archive);
    archive.ReadNext(amount);
    int32 wound = 0;
    archive.ReadNext(wound);
    // Only 1 counts as set here, which is what Serialize writes for true; the definition key in
    // Spawn accepts any non-zero number.
    mortalWound = wound == 1;
}

void qelHealthPickup::Spawn() {
    if (definition) {
        definition->GetInt("pickup.health.amount", amount, 1);
        int32 wound = 0;
        definition->GetInt("pickup.health.mortalwound", wound, 0);
        mortalWound = wound != 0;
    }
    qelPickup::Spawn();
}

void qelHealthPickup::OnTouch(qelGameObject* object) {
    qelPuppet* puppet = PuppetOf(object);
    if (Removed() || !puppet || !puppet->m_pPlayer) return;
    // GiveHealth decides from the amount and the mortal wound flag whether the player takes it; on
    // refusal the pickup stays.
    if (!puppet->m_pPlayer->GiveHealth(static_cast<float>(amount), mortalWound)) return;
    Collect(puppet);
}

// ---------------------------------------------------------------------------
// Inventory

void qelInventoryPickup::Serialize(qelBlockArchive& archive) {
    qelPickup::Serialize(archive);
    archive.Write(assembleCount);
    archive.Write(giveItemOnAssemble);
}

void qelInventoryPickup::Deserialize(qelBlockArchive& archive) {
    qelPickup::Deserialize(archive);
    archive.ReadNext(assembleCount);
    archive.ReadNext(giveItemOnAssemble);
}

void qelInventoryPickup::Spawn() {
    if (definition) {
        // Both values fall back to -1, and OnTouch asks for values above 0, so an item without
        // these keys never assembles.
        definition->GetInt("pickup.inventory.giveItemOnAssemble", giveItemOnAssemble, -1);
        definition->GetInt("pickup.inventory.assembleCount", assembleCount, -1);
    }
    qelPickup::Spawn();
}

void qelInventoryPickup::OnTouch(qelGameObject* object) {
    qelPuppet* puppet = PuppetOf(object);
    if (Removed() || !puppet || !puppet->m_pPlayer) return;
    qelPlayer& player = *puppet->m_pPlayer;
    // Given before the count below is read, so this item is included. With an assembleCount of 3
    // and 2 already held, this touch brings the count to 3 and starts the assembly.
    if (!player.m_inventory.Give(Type)) return;
    // An item that itself came from an assembly skips this block, whatever its own keys say.
    if (!m_bAssembled && assembleCount > 0 && giveItemOnAssemble > 0 &&
        player.m_inventory.GetCount(Type) >= assembleCount) {
        // The assembled item is touched inside this call, so it has been given and counted before
        // this pickup is counted and collected.
        Assemble(puppet);
        // Only the keystone item in single player goes on to the unlock below. Other assemblies
        // finish here with the same count and collection as the common end.
        if (Multiplayer() || giveItemOnAssemble != KEYSTONE_ITEM) {
            if (!Multiplayer()) CountAndTestAchievements(player);
            Collect(puppet);
            return;
        }
        UnlockOnce(ACHIEVEMENT_KEYSTONE);
    }
    // Collection achievements are for single player, so the tally is left alone in multiplayer.
    if (!Multiplayer()) CountAndTestAchievements(player);
    Collect(puppet);
}

void qelInventoryPickup::Assemble(qelActor* toucher) {
    // The new item appears where this pickup lies. Without a factory, or when the spawn fails,
    // nothing is assembled and OnTouch carries on as usual.
    qelActor* item = g_pActorFactory ? g_pActorFactory->Spawn(giveItemOnAssemble, vOrigin, 0.0f, 0.0f, 0.0f, true, -1)
                                     : nullptr;
    if (!item) return;
    // Set before the touch, because OnTouch reads it. Otherwise an item with assembly keys could
    // start another assembly from within this one.
    if (item->IsKindOf(qelInventoryPickup::s_runtimeClass)) static_cast<qelInventoryPickup*>(item)->m_bAssembled = true;
    // The item's own OnTouch applies its give rule, so an item the player cannot take stays in the
    // level.
    item->OnTouch(toucher);
}

void qelInventoryPickup::CountAndTestAchievements(qelPlayer& player) const {
    qelGameModeSP* mode = SinglePlayerMode();
    if (!mode) return;
    // Counted before the tests, so the pickup that completes a set unlocks the achievement at
    // once.
    mode->CountPickup(Type);
    auto tally = [mode](int32 type) { return mode->PickupTally(type); };
    if (AllCounted(SET_A, tally)) UnlockOnce(ACHIEVEMENT_SET_A);
    if (AllCounted(SET_B, tally)) UnlockOnce(ACHIEVEMENT_SET_B);
    // Asks the inventory, not the tally: an item picked up earlier but no longer held does not
    // count.
    if (AllCounted(HELD_SET, [&player](int32 type) { return player.m_inventory.GetCount(type); })) {
        UnlockOnce(ACHIEVEMENT_HELD);
    }
}

// ---------------------------------------------------------------------------
// Flash light and frag tag

void qelFlashLightPickup::OnTouch(qelGameObject* object) {
    qelPuppet* puppet = PuppetOf(object);
    if (Removed() || !puppet || !puppet->m_pPlayer) return;
    // Time is added to what is left, so 30 seconds remaining become 150. There is no upper limit
    // here, and the pickup is never refused.
    puppet->m_pPlayer->m_lightTime += LIGHT_SECONDS;
    Collect(puppet);
}

void qelFragTagPickup::Tick() {
    // The marker is added anew on each tick, before the base class tests whether the pickup is
    // hidden or removed.
    if (g_pHud) g_pHud->AddObjectiveMarker(vOrigin);
    qelPickup::Tick();
}

void qelFragTagPickup::Spawn() {
    RunFxEvent("_eventHightlightTagPickup");
    qelPickup::Spawn();
}

void qelFragTagPickup::OnTouch(qelGameObject* object) {
    qelPuppet* puppet = PuppetOf(object);
    if (Removed() || !puppet || !puppet->m_pPlayer) return;
    // The mode's class is checked before the cast, so outside the frag-tag mode a touch does
    // nothing.
    qelGameMode* mode = qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr;
    if (!mode || !mode->IsKindOf(qelGameModeFragTag::s_runtimeClass)) return;
    auto* fragTag = static_cast<qelGameModeFragTag*>(mode);
    // Only the player whose id the mode holds in m_monkey can take the tag; for others it stays in
    // place.
    if (puppet->m_pPlayer->m_id != fragTag->m_monkey) return;
    // The mode is switched back first, so it has already returned to normal when the collection's
    // events run.
    fragTag->ReturnToNormal();
    Collect(puppet);
}
