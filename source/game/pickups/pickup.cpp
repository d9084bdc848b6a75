// The base pickup: its keys, spin, touch radius, save form and the common
// collection every subclass ends in.

#include "game/pickups/pickup.h"

#include <cmath>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "math/mathlib.h"
#include "network/netProtocol.h"
#include "network/network.h"

QEL_DEFINE_CLASS(qelPickup, qelActor);

namespace {

// PickedUp compares NetID as uint16, so an id stored as -1 reads as 0xFFFF and sends no network
// command.
constexpr uint16 NO_NET_ID = 0xFFFF;
constexpr qelColor4b FLASH_COLOR{50, 50, 75, 224};
constexpr uint8 FLASH_SPEED = 2;

// Without a local game this is false, so such a pickup follows the single-player rules.
bool Multiplayer() { return qelGame::cLocal && qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

}  // namespace

qelPickup::qelPickup() {
    // The world component exists from construction on. Its non-solid flag is ORed in, so flags the
    // component set for itself stay.
    m_pWorldComponent = AddComponent(&qelWorldComponent::s_runtimeClass);
    qelAssert(m_pWorldComponent);
    static_cast<qelWorldComponent*>(m_pWorldComponent)->m_flags |= WCF_NONSOLID;
}

qelPickup::~qelPickup() = default;

void qelPickup::Serialize(qelBlockArchive& archive) {
    qelActor::Serialize(archive);
    // Strings and callout follow the actor's data; Deserialize must read them back in this same
    // order.
    archive.WriteString(pickupSound);
    archive.WriteString(pickupMessage);
    archive.Write(callout);
}

// The save holds the world component: the one the constructor made would
// otherwise be a second.
void qelPickup::Deserialize(qelBlockArchive& archive) {
    ReleaseComponents();
    // ReleaseComponents has just dropped the component this pointed to, so it must not be used
    // until the actor's data is read.
    m_pWorldComponent = nullptr;
    qelActor::Deserialize(archive);
    archive.ReadNextString(pickupSound);
    archive.ReadNextString(pickupMessage);
    archive.ReadNext(callout);
}

void qelPickup::Tick() {
    if (Removed() || (Flags & AF_HIDDEN)) return;
    if (auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent)) {
        // A radius of exactly 0 means none was placed and becomes 81.92. The touch radius is
        // copied again on each tick, so a later change of radius takes effect too.
        if (world->radius == 0.0f) world->radius = DEFAULT_RADIUS;
        world->touchRadius = world->radius;
    }
    // The step is one degree in radians, so a full turn takes 360 ticks. Yaw is kept between -PI
    // and PI: 3.15 becomes about -3.13.
    yaw += SPIN_PER_TICK;
    if (yaw > qelMath::PI) yaw -= qelMath::TWO_PI;
    if (yaw < -qelMath::PI) yaw += qelMath::TWO_PI;
    qelActor::Tick();
}

void qelPickup::ReadPickupKeys() {
    Flags |= AF_NODAMAGE;
    // Without a definition the members keep their initial values: empty strings and a callout of
    // -1, which PickedUp does not play.
    if (!definition) return;
    definition->GetString("pickup.pickupSound", pickupSound);
    definition->GetString("pickup.pickupMessage", pickupMessage);
    definition->GetInt("pickup.callout", callout, -1);
}

void qelPickup::Spawn() {
    ReadPickupKeys();
    qelActor::Spawn();
}

void qelPickup::SpawnComponents() {
    // In single player a level pickup already marked as gone removes itself before its components
    // spawn. A negative actorID is never tested, just as Collect never marks one.
    if (!Multiplayer() && actorID >= 0 && IsMarked()) {
        Remove();
        return;
    }
    qelActor::SpawnComponents();
}

void qelPickup::OnTouch(qelGameObject* object) {
    // The base class accepts any actor, not just a player's puppet; subclasses test for more
    // before they call Collect.
    if (Removed() || !object || !object->IsKindOf(qelActor::s_runtimeClass)) return;
    Collect(static_cast<qelActor*>(object));
}

qelPuppet* qelPickup::PuppetOf(qelGameObject* object) {
    if (!object || !object->IsKindOf(qelPuppet::s_runtimeClass)) return nullptr;
    return static_cast<qelPuppet*>(object);
}

qelPlayer* qelPickup::PlayerOf(qelGameObject* object) {
    qelPuppet* puppet = PuppetOf(object);
    return puppet ? puppet->m_pPlayer : nullptr;
}

// PickedUp ends in Remove, so the mark is set first, while the pickup is still in play.
void qelPickup::Collect(qelActor* toucher) {
    if (actorID >= 0) Mark(true);
    PickedUp(toucher);
}

void qelPickup::PickedUp(qelActor* toucher) {
    if (Removed()) return;
    // Any toucher plays the sound, but the steps inside the player test below need a puppet that
    // has a player record.
    if (!pickupSound.IsEmpty() && toucher) toucher->PlaySound(pickupSound.c_str());
    qelPlayer* player = PlayerOf(toucher);
    if (player) {
        // Voice, flash and message are for a player on this machine only; the network command and
        // the region event also serve remote players.
        const bool local = qelGame::cLocal && qelGame::cLocal->IsLocalPlayer(player);
        if (local && callout > 0) qelGame::cLocal->PlayVoice(callout);
        // The host decides every pickup; its clients collect it as told.
        if (g_pNetwork && g_pNetwork->GetRole() == NETROLE_HOST && static_cast<uint16>(NetID) != NO_NET_ID) {
            g_pNetwork->PushCommand(
                qelNetProtocol::Send::PickupObject(static_cast<int16>(NetID), static_cast<uint8>(player->m_id)));
        }
        auto* world = static_cast<qelWorldComponent*>(m_pWorldComponent);
        if (world && world->Region()) world->m_delegates.InvokePointer("OnPickupInRegion", world);
        if (local && g_pHud) {
            g_pHud->Flash(player, FLASH_COLOR, 0, 0, FLASH_SPEED);
            if (!pickupMessage.IsEmpty()) g_pHud->Message(player, pickupMessage.c_str(), MESSAGE_TICKS);
        }
    }
    // The region event above may already have removed the pickup, so the state is tested again
    // before the touch event goes out.
    if (!Removed()) m_events.InvokePointer("OnTouch", toucher);
    Remove();
}
