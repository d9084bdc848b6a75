/*
 * Turns events on other actors, such as signals, damage, deaths, collisions, platform moves and
 * region changes, into a trigger sent by this link. SetupCallbacks walks the actors and binds
 * handlers to sources matched by TID or, in region mode, to puppets and pickups. Each handler
 * filters its event and hands an instigator to PreTrigger. A trigger that has to wait sits in
 * m_delayTimer and m_pendingInstigator until Tick or OnRemove passes it to SendTrigger. The bits
 * in m_flags are shared state: LF_USED makes many handlers ignore further events, and
 * LF_SILENT_REFIRE asks the next Tick to fire without an instigator.
 */
#include "game/components/eventLinkComponent.h"

#include "core/assert.h"
#include "core/blockArchive.h"
#include "game/actors/actor.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/platformComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelEventLinkComponent, qelComponent);

qelEventLinkComponent::editorRegions_t qelEventLinkComponent::s_editorRegions = nullptr;

namespace {

// Sources hurt by any of these bits get a shot listener.
constexpr uint32 DAMAGE_BITS = 0x1dc;
// The same bit has two meanings: LTF_EXIT_OR_PUPPET_HIT is a region exit in BindRegionListeners
// but a puppet's touch here. LTF_ENTER_OR_DEATH is split likewise between region entry and the
// death of a source.
constexpr uint32 COLLIDE_BITS = LTF_EXIT_OR_PUPPET_HIT | LTF_OTHER_COLLIDE;
constexpr uint32 PLAYER_DAMAGE_BITS = LTF_PLAYER_HIT | LTF_PLAYER_EXPLOSION;
constexpr uint32 OTHER_DAMAGE_BITS = LTF_OTHER_HIT | LTF_OTHER_EXPLOSION;

bool InEditor() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

bool IsPuppet(const qelGameObject* object) { return object && object->IsKindOf(qelPuppet::s_runtimeClass); }

// Pickups are a class of their own; until it exists no actor is one.
bool IsPickup(const qelActor& actor) {
    const qelRuntimeClass* record = qelRuntimeClass::Find("qelPickup");
    return record && actor.IsKindOf(*record);
}

// A hit by a particle that touched the target's own collider, not a splash.
bool IsDirectHit(const qelDamageInfo& info) {
    return !(info.flags & DF_EXPLOSIVE) && info.particle && info.particle->ContactOwner() == info.target;
}

}  // namespace

qelEventLinkComponent::qelEventLinkComponent() = default;

qelEventLinkComponent::~qelEventLinkComponent() = default;

void qelEventLinkComponent::RegisterProperties(qelPropertyList& list) {
    // Keys are parsed as decimal text, so "0x10" reads as 0, and anything above 2147483647 is held
    // there. The order of these calls is the order of the save blocks, so moving one changes the
    // save layout.
    AddProperty(list, &m_triggerFlags, "triggerFlags", uint32{0}, PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_targetTID, "targetTID", int32{0}, PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_targetData, "targetData", uint16{0}, PF_NOT_OWN_BLOCK);
    // Cut to 16 bits after parsing: 65541 becomes 5, which would then match map 5 in
    // SetupCallbacks.
    AddProperty(list, &m_effectLevel, "effectLevel", uint16{0}, PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_userValue, "userValue", 0.0f, PF_NOT_OWN_BLOCK);
    // Holds run-time bits such as LF_USED beside the configured ones. Parsing starts from the
    // default 0, so a parse after Spawn would drop them.
    AddProperty(list, &m_flags, "flags", uint8{0}, PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_triggerType, "triggerType", uint8{0}, PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_sourceTID, "sourceTID", int32{0}, PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_nGroupID, "groupID", uint32{0}, PF_NOT_OWN_BLOCK);
    // The empty default is not applied by Parse: an absent text key keeps what the member already
    // holds, unlike the number keys above.
    AddProperty(list, &m_targetString, "targetString", qelStr(""), PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_triggerText, "triggerText", qelStr(""), PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_voiceID, "voiceID", int32{-1}, PF_NOT_OWN_BLOCK);
    AddProperty(list, &m_requiredInventory, "requiredInventory", int32{-1}, PF_NOT_OWN_BLOCK);
}

// ---------------------------------------------------------------------------
// Lifecycle

// Links fired on an earlier visit of the level fire again, silently, on
// their first tick.
void qelEventLinkComponent::Spawn() {
    const qelActor* owner = GetOwner();
    if (!owner || owner->Deserialized() || !MarkedInCurrentMap()) return;
    // LF_USED makes handlers such as OnTrigger ignore new events, while LF_SILENT_REFIRE still
    // lets Tick fire once. A deserialized owner is skipped above so that its loaded flags are not
    // overwritten.
    m_flags |= LF_USED | LF_SILENT_REFIRE;
}

void qelEventLinkComponent::Tick() {
    qelAssert(m_pOwner.Get());
    if (m_flags & LF_SILENT_REFIRE) {
        // The refire bit is still set while PreTrigger runs and is cleared only afterwards. It is
        // cleared during a playing cinema too, so there is one attempt and no retry.
        if (!g_pCinemaPlayer || !g_pCinemaPlayer->Playing()) PreTrigger(nullptr);
        m_flags &= static_cast<uint8>(~LF_SILENT_REFIRE);
    }
    if (m_delayTimer <= 0.0f) return;
    // The trigger goes out on the tick that brings the timer to zero or below. A delay of 2.5
    // ticks leaves 1.5, then 0.5, then -0.5, so it is sent on the third tick.
    m_delayTimer -= TICK_SECONDS;
    if (m_delayTimer > 0.0f) return;
    m_delayTimer = 0.0f;
    // The instigator is moved to a local and the member released before sending, so that anything
    // SendTrigger stores there for a new delay is not wiped afterwards.
    qelRef instigator = m_pendingInstigator;
    m_pendingInstigator.Release();
    SendTrigger(instigator.Get());
}

// A link whose owner goes while it waits still delivers, at once.
void qelEventLinkComponent::OnRemove() {
    if (m_delayTimer > 0.0f) {
        // Zeroed before sending, so a nested removal finds no waiting trigger and cannot deliver
        // it twice.
        m_delayTimer = 0.0f;
        qelRef instigator = m_pendingInstigator;
        m_pendingInstigator.Release();
        SendTrigger(instigator.Get());
    }
    m_pendingInstigator.Release();
    // Emptied only after the delivery above, so SendTrigger still sees the whole group.
    m_groupMembers.Empty();
}

// ---------------------------------------------------------------------------
// Listeners

void qelEventLinkComponent::SetupCallbacks() {
    qelActor* owner = GetOwner();
    if (!owner || InEditor()) return;
    owner->m_events.Add(qelMakeDelegate("OnTrigger", this, &qelEventLinkComponent::OnTrigger));
    const bool regionMode = (m_triggerFlags & LTF_REGION_MODE) != 0;
    bool sourceFound = false;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // In region mode an actor with a world component is handled here alone and neither joins
        // the group nor counts as a source. One without a world component falls through to the TID
        // match.
        if (regionMode && actor->m_pWorldComponent) {
            BindRegionListeners(*actor);
            continue;
        }
        JoinGroup(*actor);
        // The walk goes on after a match, so every actor the iterator yields with this TID gets
        // listeners, except those taken by the region branch.
        if (actor->TID != m_sourceTID) continue;
        sourceFound = true;
        BindSourceListeners(*actor);
    }
    if (sourceFound || regionMode) return;
    if (MarkedInCurrentMap()) return;
    // A link with nothing to listen to fires by itself, silently, on the
    // first tick of the level it acts on.
    if (m_flags & (LF_USED | LF_SILENT_REFIRE)) return;
    // Setting the refire bit alone leaves LF_USED clear. With m_effectLevel 3 the link fires on
    // its first tick in map 3 and stays idle in the others.
    if (m_triggerType != LTT_CINEMA && m_effectLevel == qelGame::cLocal->ActiveMapID()) m_flags |= LF_SILENT_REFIRE;
}

void qelEventLinkComponent::BindRegionListeners(qelActor& actor) {
    auto* world = static_cast<qelWorldComponent*>(actor.m_pWorldComponent);
    // A puppet is bound whatever region it is in now, because it moves about; OnRegionEvent
    // compares the region's tag when the event arrives.
    if (IsPuppet(&actor)) {
        if (m_triggerFlags & LTF_ENTER_OR_DEATH) {
            world->m_delegates.Add(qelMakeDelegate("OnEnterRegion", this, &qelEventLinkComponent::OnEnterRegion));
        }
        if (m_triggerFlags & LTF_EXIT_OR_PUPPET_HIT) {
            world->m_delegates.Add(qelMakeDelegate("OnExitRegion", this, &qelEventLinkComponent::OnExitRegion));
        }
    }
    if (!(m_triggerFlags & LTF_PICKUP_IN_REGION) || !IsPickup(actor)) return;
    // A pickup is tested against the region at binding time, so one that lies elsewhere at that
    // moment gets no listener from this link.
    if (!world->Region() || world->Region()->Tag() != m_sourceTID) return;
    world->m_delegates.Add(qelMakeDelegate("OnPickupInRegion", this, &qelEventLinkComponent::OnEnterRegion));
}

void qelEventLinkComponent::JoinGroup(qelActor& actor) {
    if (m_nGroupID == 0 || &actor == GetOwner()) return;
    auto* link = static_cast<qelEventLinkComponent*>(actor.FindComponent(&s_runtimeClass));
    if (!link || link->m_nGroupID != m_nGroupID) return;
    // The list may already hold members read back by Deserialize, so an actor is added only if it
    // is not there yet.
    for (const qelRef& member : m_groupMembers) {
        if (member.Get() == &actor) return;
    }
    *m_groupMembers.PushNew() = &actor;
}

void qelEventLinkComponent::BindSourceListeners(qelActor& source) {
    // The listener flags below are set for restored sources too, since the delegates are added
    // afresh. Only AF_IMPORTANT and the world component's collide flag are left as they are on a
    // restored source.
    const bool restored = source.Deserialized();
    if (m_triggerFlags & LTF_SIGNAL_ON) {
        source.m_events.Add(qelMakeDelegate("OnSignalOn", this, &qelEventLinkComponent::OnSignalOn));
        source.Flags |= AF_HASTRIGGERLISTENER;
    }
    if (m_triggerFlags & LTF_SIGNAL_OFF) {
        source.m_events.Add(qelMakeDelegate("OnSignalOff", this, &qelEventLinkComponent::OnSignalOff));
        source.Flags |= AF_HASRESETRLISTENER;
    }
    if (m_triggerFlags & DAMAGE_BITS) {
        source.m_events.Add(qelMakeDelegate("OnPreDamage", this, &qelEventLinkComponent::OnPreDamage));
        source.Flags |= AF_HASSHOTLISTENER;
        if (!restored) source.Flags |= AF_IMPORTANT;
    }
    if (m_triggerFlags & LTF_ENTER_OR_DEATH) {
        source.m_events.Add(qelMakeDelegate("OnDeath", this, &qelEventLinkComponent::OnDeath));
        source.Flags |= AF_HASDEATHLISTENER;
    }
    // Platform events are bound on the platform component's own delegate map, not on the actor's
    // events, so a source without that component is passed over.
    if (qelComponent* platform = source.m_pPlatformComponent) {
        if (m_triggerFlags & LTF_PLATFORM_START) {
            platform->m_delegates.Add(qelMakeDelegate("OnPlatformStart", this, &qelEventLinkComponent::OnPlatformStart));
        }
        if (m_triggerFlags & LTF_PLATFORM_RETURN) {
            platform->m_delegates.Add(
                qelMakeDelegate("OnPlatformReturn", this, &qelEventLinkComponent::OnPlatformReturn));
        }
    }
    auto* world = static_cast<qelWorldComponent*>(source.m_pWorldComponent);
    if (!world || !(m_triggerFlags & COLLIDE_BITS)) return;
    if (!restored) {
        world->m_flags |= WCF_INVOKE_COLLIDE_CALLBACK;
        source.Flags |= AF_IMPORTANT;
    }
    source.m_events.Add(qelMakeDelegate("OnCollide", this, &qelEventLinkComponent::OnCollide));
    source.Flags |= AF_HASCOLLIDELISTENER;
}

void qelEventLinkComponent::OnTrigger(void* instigator) {
    if (m_flags & LF_USED) return;
    // A cast from void* makes no pointer adjustment, so the sender must pass the address as a
    // qelGameObject pointer.
    PreTrigger(static_cast<qelGameObject*>(instigator));
}

void qelEventLinkComponent::OnEnterRegion(void* worldComponent) {
    OnRegionEvent(static_cast<qelWorldComponent*>(worldComponent), "Entered %i\n");
}

void qelEventLinkComponent::OnExitRegion(void* worldComponent) {
    OnRegionEvent(static_cast<qelWorldComponent*>(worldComponent), "Exited %i\n");
}

void qelEventLinkComponent::OnRegionEvent(qelWorldComponent* world, const char* text) {
    if (m_flags & LF_USED) return;
    qelAssert(world);
    if (!world) return;
    qelActor* actor = world->GetOwner();
    qelAssert(actor);
    if (!actor) return;
    const qelRegion* region = world->Region();
    // An exit is matched the same way as an entry, so world->Region() must still give the region
    // being left when the exit event is raised.
    if (!region || region->Tag() != m_sourceTID) return;
    // Only puppets have to meet the requirements. A refusal returns before UseUp, so the same link
    // can still fire on a later entry.
    if (IsPuppet(actor) && !RequirementsMet(static_cast<qelPuppet*>(actor)->m_pPlayer)) return;
    g_pSystem->DPrintf(text, g_pWorld->RegionIndex(region));
    if (!(m_flags & LF_REPEATABLE)) UseUp();
    PreTrigger(actor);
}

void qelEventLinkComponent::OnSignalOn(void* source) {
    if (m_flags & LF_USED) return;
    PreTrigger(static_cast<qelGameObject*>(source));
    // The owner is marked only if this firing used the link up; a link that can fire again leaves
    // the mark alone. OnSignalOff passes false after every firing, without this test.
    if (m_flags & LF_USED) MarkOwner(true);
}

void qelEventLinkComponent::OnSignalOff(void* source) {
    if (m_flags & LF_USED) return;
    PreTrigger(static_cast<qelGameObject*>(source));
    MarkOwner(false);
}

void qelEventLinkComponent::OnPreDamage(void* damageInfo) {
    qelAssert(damageInfo);
    auto* info = static_cast<qelDamageInfo*>(damageInfo);
    if (!info) return;
    qelAssert(info->target);
    if (!info->source) return;
    const bool explosive = (info->flags & DF_EXPLOSIVE) != 0;
    const bool byPuppet = IsPuppet(info->source);
    // Player bits take precedence: once any is set, damage by others is ignored even if the
    // other-damage bits are set too. The instigator passed on is the damaged target, not whoever
    // caused the damage.
    if (m_triggerFlags & PLAYER_DAMAGE_BITS) {
        if (!byPuppet) return;
        if ((m_triggerFlags & LTF_PLAYER_EXPLOSION) && explosive) {
            PreTrigger(info->target);
        } else if ((m_triggerFlags & LTF_PLAYER_HIT) && IsDirectHit(*info)) {
            PreTrigger(info->target);
        }
        return;
    }
    if (!(m_triggerFlags & OTHER_DAMAGE_BITS) || byPuppet) return;
    if ((m_triggerFlags & LTF_OTHER_EXPLOSION) && explosive) {
        PreTrigger(info->target);
    } else if ((m_triggerFlags & LTF_OTHER_HIT) && IsDirectHit(*info)) {
        PreTrigger(info->target);
    }
}

// A death fires the link even when it is used up.
void qelEventLinkComponent::OnDeath(void* damageInfo) {
    const auto* info = static_cast<const qelDamageInfo*>(damageInfo);
    // The instigator is the inflictor, unlike in OnPreDamage, and is null when no damage info
    // comes with the death.
    PreTrigger(info ? info->inflictor : nullptr);
}

void qelEventLinkComponent::OnPlatformStart(void* platform) { OnPlatformEvent(platform, true); }

void qelEventLinkComponent::OnPlatformReturn(void* platform) { OnPlatformEvent(platform, false); }

// The platform component passes itself.
void qelEventLinkComponent::OnPlatformEvent(void* platform, bool start) {
    if (m_flags & LF_USED) return;
    auto* component = static_cast<qelComponent*>(platform);
    PreTrigger(component ? component->GetOwner() : nullptr);
    // Same pairing as the signals: a return always passes false to MarkOwner, a start passes true
    // only when the link is now used up.
    if (!start) {
        MarkOwner(false);
    } else if (m_flags & LF_USED) {
        MarkOwner(true);
    }
}

void qelEventLinkComponent::OnCollide(void* collider) {
    auto* other = static_cast<qelGameObject*>(collider);
    if ((m_flags & LF_USED) || !other) return;
    // Either collide bit binds this handler, so the kind of collider is checked here. With only
    // LTF_OTHER_COLLIDE set, a puppet's touch selects the other bit and nothing fires.
    const uint32 bit = IsPuppet(other) ? LTF_EXIT_OR_PUPPET_HIT : LTF_OTHER_COLLIDE;
    if (m_triggerFlags & bit) PreTrigger(other);
}

// ---------------------------------------------------------------------------
// Saves

void qelEventLinkComponent::Serialize(qelBlockArchive& archive) {
    // Blocks carry no order of their own here: Deserialize must read base, instigator, timer and
    // group in exactly this sequence.
    qelComponent::Serialize(archive);
    qelSaveManager::WriteObjectLink(archive, m_pendingInstigator.Get());
    archive.Write(m_delayTimer);
    qelSaveManager::WriteObjectLinkArray(archive, m_groupMembers);
}

void qelEventLinkComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    g_pSaveManager->ReadObjectLink(archive, LINK_ACTOR, m_pendingInstigator);
    // The block must match the size of m_delayTimer, so changing that member's type makes existing
    // saves fail here. A restored value above zero simply resumes its countdown in Tick.
    if (!ReadSavedBlock(archive, m_delayTimer, "delay timer")) return;
    g_pSaveManager->ReadObjectLinkArray(archive, LINK_ACTOR, m_groupMembers);
}
