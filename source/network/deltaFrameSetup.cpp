// What a delta frame set registers for its owner, the owner-derived values
// it computes once per game tic, and the callbacks that apply received
// values to the owner. The slot order is the bit order of the change mask,
// so host and client must register the same values in the same order.

#include <algorithm>

#include "core/assert.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/pickups/pickup.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/worldRegions.h"
#include "network/deltaFrame.h"
#include "network/netGameText.h"
#include "network/network.h"
#include "system/system.h"

namespace {

constexpr int32 MAX_MASK_WEAPONS = 64;

qelPuppet* PuppetOwner(const qelDeltaFrame& frame) {
    qelGameObject* owner = frame.Owner();
    return owner && owner->IsKindOf(qelPuppet::s_runtimeClass) ? static_cast<qelPuppet*>(owner) : nullptr;
}

qelPlayer* PlayerOf(const qelDeltaFrame& frame) {
    qelPuppet* puppet = PuppetOwner(frame);
    return puppet ? puppet->m_pPlayer : nullptr;
}

void OnWeaponMask(qelDeltaFrame& frame) {
    qelPlayer* player = PlayerOf(frame);
    if (!player) return;
    const int32 count = std::min(player->WeaponCount(), MAX_MASK_WEAPONS);
    for (int32 i = 0; i < count; i++) player->m_weapons[static_cast<uint32>(i)].owned = (frame.m_weaponMask >> i) & 1;
}

// A weapon the table does not hold cannot be switched to: the host and this
// machine disagree about the table, or the host is not to be trusted.
void OnCurrentWeapon(qelDeltaFrame& frame) {
    qelPlayer* player = PlayerOf(frame);
    if (!player) return;
    const int32 weapon = frame.m_currentWeapon;
    if (weapon < 0 || weapon >= player->WeaponCount()) {
        g_pNetwork->drops++;
        g_pSystem->Warning("qelDeltaFrame: current weapon %d of player %d is outside its weapon table (%d), ignored\n",
                           weapon, player->m_id, player->WeaponCount());
        return;
    }
    if (player->m_currentWeapon != weapon) player->SetCurrentWeapon(weapon);
}

}  // namespace

deltaCallback_t* qelDeltaFrame::Register(int32 type, void* variable, bool localOnly, deltaCallback_t callback) {
    if (m_assignedValues >= DELTASIZE) {
        Assert_Fail("m_assignedValues <= DELTASIZE", __FILE__, __LINE__);
        return nullptr;
    }
    deltaRegistration_t& reg = m_registrations[m_assignedValues++];
    reg.type = type;
    reg.variable = variable;
    reg.localOnly = localOnly;
    reg.callback = callback;
    return &reg.callback;
}

deltaCallback_t* qelDeltaFrame::AddByte(uint8* variable, bool localOnly) {
    return Register(DELTA_BYTE, variable, localOnly, nullptr);
}
deltaCallback_t* qelDeltaFrame::AddInt16(int16* variable, bool localOnly) {
    return Register(DELTA_INT16, variable, localOnly, nullptr);
}
deltaCallback_t* qelDeltaFrame::AddUInt16(uint16* variable, bool localOnly) {
    return Register(DELTA_UINT16, variable, localOnly, nullptr);
}
deltaCallback_t* qelDeltaFrame::AddUInt32(uint32* variable, bool localOnly) {
    return Register(DELTA_UINT32, variable, localOnly, nullptr);
}
deltaCallback_t* qelDeltaFrame::AddInt32(int32* variable) { return Register(DELTA_INT32, variable, false, nullptr); }
deltaCallback_t* qelDeltaFrame::AddInt32(int32* variable, deltaCallback_t callback, bool localOnly) {
    return Register(DELTA_INT32, variable, localOnly, callback);
}
deltaCallback_t* qelDeltaFrame::AddInt64(uint64* variable) {
    return Register(DELTA_INT64, variable, false, OnWeaponMask);
}
deltaCallback_t* qelDeltaFrame::AddVarInt(int32* variable) { return Register(DELTA_VARINT, variable, false, nullptr); }
deltaCallback_t* qelDeltaFrame::AddFloat(float* variable, bool localOnly) {
    return Register(DELTA_FLOAT, variable, localOnly, nullptr);
}

void qelDeltaFrame::Setup(qelGameObject* owner) {
    ResetNodeFrames();
    m_pOwner = owner;
    if (!owner) return;
    if (owner->IsKindOf(qelPuppet::s_runtimeClass)) {
        SetupPuppet(*static_cast<qelPuppet*>(owner));
    } else if (owner->IsKindOf(qelParticle::s_runtimeClass)) {
        SetupParticle(*static_cast<qelParticle*>(owner));
    } else if (!owner->IsKindOf(qelPickup::s_runtimeClass)) {
        NetGame_Error("qelDeltaFrame::Setup: Unknown qelGameObject, incomplete framework!");
    }
}

// A client that moves its own puppet keeps its movement: the host's values
// for it are received and never applied.
void qelDeltaFrame::SetupPuppet(qelPuppet& puppet) {
    const bool local = g_pNetwork->serverFlag && qelGame::cLocal && qelGame::cLocal->IsLocalPlayerActor(&puppet);
    auto* body = static_cast<qelMovementComponent*>(puppet.m_pMovementComponent);
    AddFloat(&puppet.vOrigin.x, local);
    AddFloat(&puppet.vOrigin.y, local);
    AddFloat(&puppet.vOrigin.z, local);
    AddFloat(body ? &body->velocity.x : &m_spareVelocity[0], local);
    AddFloat(body ? &body->velocity.y : &m_spareVelocity[1], local);
    AddFloat(body ? &body->velocity.z : &m_spareVelocity[2], local);
    AddInt32(reinterpret_cast<int32*>(&m_regionIndex), ProcessLatestFrame, local);
    AddFloat(&puppet.pitch, local);
    AddFloat(&puppet.yaw, local);
    AddFloat(&puppet.Health, false);
    AddFloat(&puppet.burning.seconds, false);
    AddFloat(&puppet.bore.seconds, false);
    AddUInt32(reinterpret_cast<uint32*>(&puppet.Flags), local);
    AddUInt32(&puppet.PlayerFlags, local);
    AddByte(&puppet.state, local);
    if (qelPlayer* player = puppet.m_pPlayer) {
        for (playerAmmo_t& ammo : player->m_ammo) AddVarInt(&ammo.amount);
    }
    AddInt64(&m_weaponMask);
    AddInt32(&m_currentWeapon, OnCurrentWeapon, local);
}

void qelDeltaFrame::SetupParticle(qelParticle& particle) {
    AddFloat(&particle.vOrigin.x, false);
    AddFloat(&particle.vOrigin.y, false);
    AddFloat(&particle.vOrigin.z, false);
    AddFloat(&particle.m_velocity.x, false);
    AddFloat(&particle.m_velocity.y, false);
    AddFloat(&particle.m_velocity.z, false);
    AddInt32(reinterpret_cast<int32*>(&m_regionIndex), ProcessLatestFrame, false);
}

void qelDeltaFrame::RefreshOwnerValues() {
    if (!m_pOwner || !qelGame::cLocal) return;
    const int32 tic = qelGame::cLocal->m_tick;
    if (m_lastRefreshTic >= tic) return;
    m_lastRefreshTic = tic;
    if (qelPuppet* puppet = PuppetOwner(*this)) {
        if (qelPlayer* player = puppet->m_pPlayer) {
            qelAssert(player->m_weapons.Length() < 64);
            m_weaponMask = 0;
            const int32 count = std::min(player->WeaponCount(), MAX_MASK_WEAPONS);
            for (int32 i = 0; i < count; i++) {
                if (player->m_weapons[static_cast<uint32>(i)].owned) m_weaponMask |= uint64(1) << i;
            }
            m_currentWeapon = player->m_currentWeapon;
        }
        const auto* world = static_cast<const qelWorldComponent*>(puppet->m_pWorldComponent);
        m_regionIndex = static_cast<uint32>(World_RegionIndex(world ? world->Region() : nullptr));
    } else if (m_pOwner->IsKindOf(qelParticle::s_runtimeClass)) {
        // A particle in no region sends -1, as a puppet does.
        m_regionIndex = static_cast<uint32>(World_RegionIndex(static_cast<qelParticle*>(m_pOwner)->m_pRegion));
    }
}

// A host sends -1 for an owner in no region, which is no fault: the owner
// keeps the region it has.
void qelDeltaFrame::ProcessLatestFrame(qelDeltaFrame& frame) {
    if (frame.m_regionIndex == NO_REGION) return;
    if (frame.m_regionIndex >= World_RegionCount()) {
        g_pNetwork->drops++;
        NetGame_Error("qelDeltaFrame::ProcessLatestFrame: Region %i is out of range!",
                      static_cast<int32>(frame.m_regionIndex));
        return;
    }
    qelRegion* region = World_RegionAt(frame.m_regionIndex);
    qelGameObject* owner = frame.Owner();
    if (qelPuppet* puppet = PuppetOwner(frame)) {
        auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
        // A correction from the host, not a move: the region's events are
        // the host's to run.
        if (world && world->Region() != region) {
            world->SetRegion(region, false);
            world->LinkArea();
        }
    } else if (owner && owner->IsKindOf(qelParticle::s_runtimeClass)) {
        static_cast<qelParticle*>(owner)->m_pRegion = region;
    }
}
