// The weapon, ammo and health rules of the player record: which weapons a
// player owns and may use, how a change is asked for, chosen and carried
// out, how ammo is given, consumed and recharged, how health is given, and
// the per-tick weapon step.

#include <algorithm>

#include "framework/dict.h"
#include "game/cheats/cheatFlags.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/extras/gallery.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"

namespace {

bool Multiplayer() { return qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

const qelDict* WeaponDefinition(int32 index) { return qelGame::cLocal->m_weaponDefs.GetEntry(index); }

int32 DefinitionInt(const qelDict& dict, const char* key, int32 def) {
    // Preset so that the default stands even if GetInt leaves the value alone.
    int32 value = def;
    dict.GetInt(key, value, def);
    return value;
}

void RefillToInitial(playerAmmo_t* ammo, const char* assertion) {
    if (!ammo) return;
    // Both callers pass a literal, which is never null, so the condition rests on info alone and
    // the text is there to show up in the assertion.
    qelAssert(ammo->info && assertion);
    if (ammo->info) ammo->amount = ammo->info->initialAmount;
}

}  // namespace

// Sets ownership, starting ammo and the current weapon from the definitions. An index without a
// definition keeps its entry as it was. If no owned weapon is marked as default, m_currentWeapon
// is left unchanged, and HoldOwnedWeapon can then move it to an owned one.
void qelPlayer::BuildWeaponList() {
    for (int32 i = 0; i < WeaponCount(); i++) {
        const qelDict* dict = WeaponDefinition(i);
        if (!dict) continue;
        playerWeaponEntry_t& entry = m_weapons[static_cast<uint32>(i)];
        const bool allow = DefinitionInt(*dict, "allowMultiplayer", 0) != 0;
        const bool only = DefinitionInt(*dict, "onlyMultiplayer", 0) != 0;
        // Multiplayer asks for allowMultiplayer and ignores onlyMultiplayer; single player looks
        // at onlyMultiplayer alone. A weapon ruled out here also gets no starting ammo from its
        // entry.
        if (Multiplayer() ? !allow : only) {
            entry.owned = false;
            continue;
        }
        entry.owned = DefinitionInt(*dict, "owned", 0) != 0;
        // ownedMP overrides owned only where the key exists. With owned 1 and ownedMP 0 the player
        // starts with the weapon in single player but not in multiplayer.
        if (Multiplayer() && dict->HasKey("ownedMP")) entry.owned = DefinitionInt(*dict, "ownedMP", 0) != 0;
        RefillToInitial(entry.pAmmo, "m_weapons[i].pAmmo->pInfo");
        RefillToInitial(entry.pAltAmmo, "m_weapons[i].pAltAmmo->pInfo");
        // There is no break, so of several owned defaults the one with the highest index wins.
        if (DefinitionInt(*dict, "defaultWeapon", 0) != 0 && entry.owned) m_currentWeapon = i;
    }
}

void qelPlayer::HoldOwnedWeapon() {
    if (HasWeapon(m_currentWeapon)) return;
    // Index 0 remains when nothing is owned, so the result may name a weapon that HasWeapon
    // denies.
    m_currentWeapon = 0;
    for (int32 i = 0; i < WeaponCount(); i++) {
        if (HasWeapon(i)) {
            m_currentWeapon = i;
            return;
        }
    }
}

bool qelPlayer::IsDead() const {
    const qelPuppet* puppet = Puppet();
    return puppet && puppet->state == PS_DEAD;
}

bool qelPlayer::Underwater() const {
    const qelPuppet* puppet = Puppet();
    return puppet && puppet->state == PS_UNDERWATER;
}

// A weapon without an actor has the flags a new weapon starts with.
bool qelPlayer::CanUseWeapon(int32 index, bool force) const {
    const qelPlayerWeapon* weapon = WeaponActorAt(index);
    const uint32 flags = weapon ? weapon->m_weaponFlags : WEAPON_ALLOWLAND;
    // The multiplayer test comes before force, so force lifts only the land and water rule.
    // Without an actor the flags are WEAPON_ALLOWLAND alone, which rules the weapon out in
    // multiplayer and underwater.
    if (Multiplayer() && !(flags & WEAPON_ALLOWMULTIPLAYER)) return false;
    if (force) return true;
    return (flags & (Underwater() ? WEAPON_ALLOWUNDERWATER : WEAPON_ALLOWLAND)) != 0;
}

bool qelPlayer::HasWeapon(int32 index) const {
    // Callers may pass an unchecked index, such as a number typed in a command or -1.
    if (index < 0 || index >= WeaponCount()) return false;
    return m_weapons[static_cast<uint32>(index)].owned;
}

// Ownership is not checked: the caller has chosen.
void qelPlayer::ChangeWeapon(int32 index) {
    if (IsDead() || !CanUseWeapon(index, false)) return;
    // This only records the request; TickWeapons carries it out through SwitchToPending once the
    // held weapon can switch. A later request replaces this one and starts the delay again.
    m_pendingWeapon = index;
    m_changeDelay = CHANGE_DELAY;
}

// Switches at once, without the delay or the checks of ChangeWeapon, and drops any pending
// request. Unlike SwitchToPending it leaves the ammo mode as it is.
void qelPlayer::SetCurrentWeapon(int32 index) {
    if (!HasWeapon(index)) return;
    m_changeDelay = 0;
    // The old weapon must be put away before m_currentWeapon changes, because WeaponActor follows
    // that index and returns the new weapon afterwards.
    if (qelPlayerWeapon* old = WeaponActor()) old->PutAway();
    m_currentWeapon = index;
    m_pendingWeapon = -1;
    if (qelPlayerWeapon* weapon = WeaponActor()) weapon->Raise();
}

bool qelPlayer::StepCandidate(int32 index) const {
    return WeaponActorAt(index) && (HasAmmo(index) || HasAltAmmo(index)) && CanUseWeapon(index, false) &&
           HasWeapon(index);
}

// Walks from the pending weapon (or the current one) in the direction,
// wrapping, until a candidate; arriving back at the current weapon tests it
// and then stops.
void qelPlayer::StepWeapon(int32 direction) {
    const qelPuppet* puppet = Puppet();
    if (puppet && (puppet->PlayerFlags & PF_MOUNTED)) return;
    const int32 count = WeaponCount();
    if (count == 0) return;
    // Starting from the pending weapon lets quick presses add up: with weapon 2 in hand and 4
    // pending, the next step tests 5 first.
    int32 index = m_pendingWeapon >= 0 ? m_pendingWeapon : m_currentWeapon;
    for (int32 steps = 0; steps < count; steps++) {
        // Adding count - 1 steps back without a negative remainder: from index 0 of 5, (0 + 5 - 1)
        // % 5 is 4.
        index = direction > 0 ? (index + 1) % count : (index + count - 1) % count;
        if (StepCandidate(index)) {
            ChangeWeapon(index);
            qelHudWeaponSelect::Reset(this, direction < 0);
            return;
        }
        if (index == m_currentWeapon) return;
    }
}

void qelPlayer::NextWeapon() { StepWeapon(1); }
void qelPlayer::PrevWeapon() { StepWeapon(-1); }

// From the highest index down; the smallest priority as an unsigned number
// wins, and of equal ones the first met (the higher index) stays.
int32 qelPlayer::ChooseByPriority(bool needAmmo, int32 skip) const {
    int32 best = -1;
    uint32 bestPriority = 0;
    for (int32 i = WeaponCount() - 1; i >= 0; i--) {
        if (i == skip) continue;
        const qelPlayerWeapon* weapon = WeaponActorAt(i);
        // Asking for ammo also asks for an actor. Without needAmmo a weapon that has no actor can
        // still be chosen, with the priority 0x7fffffff.
        if (needAmmo && (!weapon || !(HasAmmo(i) || HasAltAmmo(i)))) continue;
        if (!HasWeapon(i) || !CanUseWeapon(i, false)) continue;
        // As an unsigned number a priority of -1 becomes 0xffffffff and so loses even to the unset
        // value 0x7fffffff.
        const uint32 priority = static_cast<uint32>(weapon ? weapon->priority : 0x7fffffff);
        if (best < 0 || priority < bestPriority) {
            best = i;
            bestPriority = priority;
        }
    }
    return best;
}

void qelPlayer::SelectBestWeapon() {
    const qelPuppet* puppet = Puppet();
    if (puppet && (puppet->PlayerFlags & PF_MOUNTED)) return;
    // A skip of -1 matches no index, so the current weapon competes too and may be chosen again.
    const int32 best = ChooseByPriority(true, -1);
    if (best < 0) return;
    m_previousWeapon = m_currentWeapon;
    ChangeWeapon(best);
}

void qelPlayer::SelectUnderwaterWeapon() {
    const qelPlayerWeapon* current = WeaponActor();
    if (current && (current->m_weaponFlags & WEAPON_ALLOWUNDERWATER)) {
        // Nothing has to change, but the weapon is remembered so that RestoreSurfaceWeapon can ask
        // for it again.
        m_previousWeapon = m_currentWeapon;
        return;
    }
    // Ammo is not required here, so an empty weapon that works underwater also qualifies.
    const int32 best = ChooseByPriority(false, m_currentWeapon);
    if (best < 0) return;
    m_previousWeapon = m_currentWeapon;
    ChangeWeapon(best);
    // ChangeWeapon has set only the pending index, so this still lowers the old weapon. While it
    // is lowering, TickWeapons does not come back here.
    if (qelPlayerWeapon* weapon = WeaponActor()) weapon->Lower();
}

// A previous weapon of -1 (nothing chosen) is never usable.
void qelPlayer::RestoreSurfaceWeapon() {
    // SelectBestWeapon stores the current weapon as the previous one, and the test below then
    // judges that weapon. Coming from TickWeapons it has just failed CanUseWeapon, so the best
    // choice stays pending.
    if (m_previousWeapon < 0) SelectBestWeapon();
    if (!IsDead() && m_previousWeapon >= 0 && m_previousWeapon < WeaponCount() &&
        CanUseWeapon(m_previousWeapon, false)) {
        m_pendingWeapon = m_previousWeapon;
        m_changeDelay = CHANGE_DELAY;
    }
    if (qelPlayerWeapon* weapon = WeaponActor()) weapon->Lower();
    m_previousWeapon = -1;
}

bool qelPlayer::GiveWeapon(int32 index, int32 ammo) {
    if (index < 0 || index >= WeaponCount()) return false;
    // Forced, so a land weapon can be picked up underwater and the other way round.
    if (Multiplayer() && !CanUseWeapon(index, true)) return false;
    playerWeaponEntry_t& entry = m_weapons[static_cast<uint32>(index)];
    if (ammo > 0) {
        playerAmmo_t* record = entry.pAmmo;
        // Only the primary ammo is filled, up to its maximum: 45 rounds plus 10 with a maximum of
        // 50 gives 50. If nothing can be added, an owned weapon is refused, while a new one is
        // still given.
        if (record && record->info && record->amount < record->info->max) {
            record->amount = std::min(record->amount + ammo, record->info->max);
        } else if (entry.owned) {
            return false;
        }
    }
    if (const qelGameObject* actor = entry.actor.Get()) {
        if (g_pGallery) g_pGallery->MarkCollected(static_cast<const qelActor*>(actor)->Type);
    }
    // Must run before owned is set, since only a newly gained weapon triggers the automatic
    // switch. ChangeWeapon does not check ownership, so the request is accepted already.
    if (!entry.owned && CanUseWeapon(index, false) && m_bAutoSwitch) ChangeWeapon(index);
    entry.owned = true;
    return true;
}

bool qelPlayer::UsesAmmo(const playerAmmo_t* ammo) const {
    for (const playerWeaponEntry_t& entry : m_weapons) {
        // Records are compared by address, as several weapons may share one. The null test matters
        // because entries without ammo hold null and would otherwise match a null argument.
        if (entry.owned && ammo && (entry.pAmmo == ammo || entry.pAltAmmo == ammo)) return true;
    }
    return false;
}

playerAmmo_t* qelPlayer::FindAmmo(const ammoInfo_t* type) {
    for (playerAmmo_t& ammo : m_ammo) {
        if (ammo.info == type) return &ammo;
    }
    return nullptr;
}

bool qelPlayer::GiveAmmo(playerAmmo_t* ammo, int32 amount) {
    // A full record returns false and is left unchanged, which lets the caller tell that nothing
    // was taken.
    if (!ammo || !ammo->info || ammo->amount >= ammo->info->max) return false;
    ammo->amount = std::min(ammo->info->max, ammo->amount + amount);
    return true;
}

int32 qelPlayer::GetAmmo(int32 index) const {
    if (index < 0 || index >= WeaponCount()) return 0;
    const playerAmmo_t* ammo = m_weapons[static_cast<uint32>(index)].pAmmo;
    // Gives 0 for a weapon that uses no ammo, although HasAmmo is true for it; use HasAmmo to
    // decide whether it can be chosen.
    return ammo ? ammo->amount : 0;
}

int32 qelPlayer::GetAltAmmo(int32 index) const {
    if (index < 0 || index >= WeaponCount()) return 0;
    const playerAmmo_t* ammo = m_weapons[static_cast<uint32>(index)].pAltAmmo;
    return ammo ? ammo->amount : 0;
}

// A weapon without ammo always has it; a recharging type never runs out.
bool qelPlayer::HasAmmo(int32 index) const {
    if (index < 0 || index >= WeaponCount()) return false;
    const playerAmmo_t* ammo = m_weapons[static_cast<uint32>(index)].pAmmo;
    if (!ammo || (ammo->info && ammo->info->bRecharge)) return true;
    return ammo->amount > 0;
}

bool qelPlayer::HasAltAmmo(int32 index) const {
    if (index < 0 || index >= WeaponCount()) return false;
    const playerAmmo_t* ammo = m_weapons[static_cast<uint32>(index)].pAltAmmo;
    // The opposite of HasAmmo: no alternate record means no alternate ammo, which keeps such a
    // weapon from being put into alternate mode.
    if (!ammo) return false;
    if (ammo->info && ammo->info->bRecharge) return true;
    return ammo->amount > 0;
}

namespace {

// The shared part of consuming either ammo: false when nothing was taken
// (a recharging type restarts its timer instead; the cheat takes nothing).
bool TakeAmmo(playerAmmo_t* ammo, int32 amount) {
    if (!ammo) return false;
    if (ammo->info && ammo->info->bRecharge) {
        // Each shot sets the timer back to its full length, and the amount is never touched.
        ammo->rechargeTimer = ammo->info->rechargeTime;
        return false;
    }
    if (qelGame::cLocal->m_cheatFlags & CHEAT_INFINITEAMMO) return false;
    // Stops at zero: 3 rounds less a cost of 5 leaves 0. A record that was already empty still
    // returns true, so the callers go on to look for other ammo.
    if (ammo->amount > 0) ammo->amount = std::max(ammo->amount - amount, 0);
    return true;
}

}  // namespace

void qelPlayer::ConsumeAmmo(int32 amount) {
    if (m_currentWeapon < 0 || m_currentWeapon >= WeaponCount()) return;
    playerAmmo_t* ammo = m_weapons[static_cast<uint32>(m_currentWeapon)].pAmmo;
    // TakeAmmo returns false for a null record, so its test must come first to guard the read of
    // amount.
    if (!TakeAmmo(ammo, amount) || ammo->amount > 0) return;
    if (HasAltAmmo(m_currentWeapon)) {
        // The same weapon's alternate ammo is preferred to changing weapons.
        m_bAltAmmo = 1;
    } else {
        SelectBestWeapon();
    }
}

void qelPlayer::ConsumeAltAmmo(int32 amount) {
    if (m_currentWeapon < 0 || m_currentWeapon >= WeaponCount()) return;
    playerAmmo_t* ammo = m_weapons[static_cast<uint32>(m_currentWeapon)].pAltAmmo;
    if (!TakeAmmo(ammo, amount) || ammo->amount > 0) return;
    // Falls back to the primary mode first and asks for another weapon only if the primary ammo is
    // missing as well.
    m_bAltAmmo = 0;
    if (!HasAmmo(m_currentWeapon)) SelectBestWeapon();
}

bool qelPlayer::GiveHealth(float amount, bool capAtBase) {
    float base = BASE_HEALTH;
    float max = MAX_HEALTH;
    qelPuppet* puppet = Puppet();
    if (puppet && puppet->definition) {
        puppet->definition->GetFloat("health", base, BASE_HEALTH);
        puppet->definition->GetFloat("player.maxHealth", max, MAX_HEALTH);
    }
    // The puppet's health is the live value when there is one; the copy at the end brings the
    // record into line with it.
    float& health = puppet ? puppet->Health : m_health;
    // An amount of zero means fill up to the base. With a base of 100, a maximum of 200 and a
    // health of 95, an amount of 10 gives 100 when capped at the base and 105 otherwise.
    if (amount != 0.0f) {
        const float cap = capAtBase ? base : max;
        if (health >= cap) return false;
        health = std::min(health + amount, cap);
    } else {
        if (health >= base) return false;
        health = base;
    }
    m_health = health;
    return true;
}

void qelPlayer::TickWeapons() {
    const qelPuppet* puppet = Puppet();
    // This return and the next skip the whole step, so recharge timers also stand still during a
    // cinema, while dead or while the weapon is hidden.
    if (g_pCinemaPlayer && g_pCinemaPlayer->Playing()) return;
    if (puppet && ((puppet->Flags & AF_DEAD) || (puppet->PlayerFlags & (PF_RESPAWNWAIT | PF_HIDEWEAPON)))) return;
    const int32 count = WeaponCount();
    // The entries are indexed by m_currentWeapon without a further check below, so it has to be
    // brought into range first.
    if (count > 0) m_currentWeapon = std::clamp(m_currentWeapon, 0, count - 1);
    if (m_cmd.buttons & BC_ATTACK) {
        // The mode is corrected while attack is held, before the weapon's own step, so the shot
        // does not start in a mode whose ammo is gone.
        if (m_bAltAmmo && !HasAltAmmo(m_currentWeapon)) {
            m_bAltAmmo = 0;
        } else if (!m_bAltAmmo && !HasAmmo(m_currentWeapon) && HasAltAmmo(m_currentWeapon)) {
            m_bAltAmmo = 1;
        }
    } else if (count > 0 && !m_weapons[static_cast<uint32>(m_currentWeapon)].pAltAmmo) {
        m_bAltAmmo = 0;
    }
    qelPlayerWeapon* weapon = WeaponActor();
    // Reached for instance when the player enters or leaves the water. A weapon already lowering
    // is left out, as asking again every tick would keep restarting the change delay.
    if (count > 0 && !CanUseWeapon(m_currentWeapon, false) && !(weapon && weapon->state == WEAPONSTATE_LOWERING)) {
        if (Underwater()) {
            SelectUnderwaterWeapon();
        } else {
            RestoreSurfaceWeapon();
        }
    }
    if (count > 0 && weapon) {
        // One of the three happens in a tick: a scope toggle comes before a pending change, and
        // either one takes the place of the weapon's state step.
        if ((m_cmd.buttons & BC_ALTFIRE) && (weapon->m_weaponFlags & WEAPON_HASSCOPE)) {
            weapon->SetScope(!(weapon->m_weaponFlags & WEAPON_SCOPEON));
        } else if (weapon->CanSwitch() && m_pendingWeapon >= 0) {
            SwitchToPending(*weapon);
        } else {
            weapon->UpdateState();
        }
    }
    StepRechargeTimers();
}

// The new weapon brings back the alternate mode it was put away with, unless
// it has only one kind of ammo.
void qelPlayer::SwitchToPending(qelPlayerWeapon& weapon) {
    m_changeDelay = 0;
    weapon.PutAway();
    // The mode has to be saved before the new weapon's remembered one overwrites m_bAltAmmo below.
    weapon.rememberedAltAmmo = m_bAltAmmo;
    // ChangeWeapon makes no range check of its own, so the index is clamped before it is used on
    // the list.
    m_currentWeapon = std::clamp(m_pendingWeapon, 0, WeaponCount() - 1);
    m_pendingWeapon = -1;
    qelPlayerWeapon* next = WeaponActor();
    if (next) {
        next->Raise();
        m_bAltAmmo = next->rememberedAltAmmo;
    }
    const playerWeaponEntry_t& entry = m_weapons[static_cast<uint32>(m_currentWeapon)];
    if (entry.pAltAmmo && !entry.pAmmo) m_bAltAmmo = 1;
    if (entry.pAmmo && !entry.pAltAmmo) m_bAltAmmo = 0;
}

// A record shared by several weapons is stepped once for each of them.
void qelPlayer::StepRechargeTimers() {
    const auto step = [](playerAmmo_t* ammo) {
        // Only a running timer is stepped; one at zero has finished. No ammo is added here, as a
        // recharging type counts as having ammo whatever its amount.
        if (!ammo || !ammo->info || !ammo->info->bRecharge || !(ammo->rechargeTimer > 0.0f)) return;
        ammo->rechargeTimer -= TICK_SECONDS;
        // The last step usually overshoots, so the timer is set to exactly zero.
        if (ammo->rechargeTimer < 0.0f) ammo->rechargeTimer = 0.0f;
    };
    for (playerWeaponEntry_t& entry : m_weapons) {
        step(entry.pAmmo);
        step(entry.pAltAmmo);
    }
}
