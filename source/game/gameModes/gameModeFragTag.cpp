// Frag tag: the monkey, its bag of candidates, its tag pickup and the
// scores of tagging and returning.

#include "game/gameModes/gameModeFragTag.h"

#include <utility>

#include "game/actors/actorFactory.h"
#include "game/components/generatorComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particleManager.h"
#include "game/pickups/pickup.h"
#include "game/pickups/pickupFall.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/random.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

namespace {

// Runs a deathmatch in which m_monkey names the one player to hunt and a tag pickup is that
// player's goal. Tick has the authority call KeepMonkey, which searches with PickNextMonkey for a
// playing id and respawns that player. RespawnPlayer then ends in MakeMonkey, which puts on skin
// and flags and has RespawnTag place the pickup. ReturnToNormal pays the bonus and clears
// m_monkey, so the following tick draws again. m_monkey has to be set or cleared before a respawn,
// because RespawnPlayer compares the player with it.
qelGameLocal& Game() { return *qelGame::cLocal; }

bool Playing(int32 playerID) {
    // The range test comes before GetPlayer, so a monkey of -1 simply counts as not playing.
    const qelPlayer* player = playerID >= 0 && playerID < qelGameModeNetwork::SCORE_ROWS ? Game().GetPlayer(playerID)
                                                                                         : nullptr;
    return player && player->m_state == PLAYER_INLEVEL;
}

qelRegion* RegionOf(const qelActor& actor) {
    const auto* world = static_cast<const qelWorldComponent*>(actor.m_pWorldComponent);
    return world ? world->m_pRegion : nullptr;
}

void PushToAll(const qelPacketBuffer& message) {
    if (g_pNetwork->IsServer()) g_pNetwork->PushCommand(message);
}

}  // namespace

// The last entry is the id handed out most recently, not the next one; PickNextMonkey drops it
// before it reads the new last entry.
qelArray<uint8> qelGameModeFragTag::s_monkeyBag{64};

void qelGameModeFragTag::Init() {
    qelGameModeDM::Init();
    m_title = "Frag Tag";
}

void qelGameModeFragTag::Tick() {
    qelGameModeDM::Tick();
    if (g_pNetwork->IsAuthority() && !m_bIntermission) KeepMonkey();
}

// A monkey that left play is replaced; after as many draws as there are
// ids and one more, nobody plays and there is no monkey.
void qelGameModeFragTag::KeepMonkey() {
    if (Playing(m_monkey)) return;
    // An id drawn at the bottom of one pass is tested at the top of the next. The first pass goes
    // straight to a draw, since the early return has ruled out the old monkey.
    for (int32 draws = 0;; draws++) {
        if (Playing(m_monkey) && draws < MONKEY_DRAWS) {
            const qelStr text(qelStr::Format("%s has become the monkey", PlayerName(m_monkey)));
            AnnounceToAll(text.c_str(), MESSAGE_TICKS);
            PushToAll(qelNetProtocol::Send::FragTagMonkey(m_monkey));
            PushToAll(qelNetProtocol::Send::HudMessage(text, MESSAGE_TICKS));
            // m_monkey already holds the new id here, so a respawn through RespawnPlayer
            // recognises the player and dresses it.
            RespawnAndBroadcast(m_monkey);
            return;
        }
        if (draws >= MONKEY_DRAWS) break;
        m_monkey = PickNextMonkey();
    }
    // With -1 the Playing test fails again on the next tick, so the search is repeated until it
    // finds somebody.
    m_monkey = -1;
    PushToAll(qelNetProtocol::Send::FragTagMonkey(-1));
}

// Takes ids from the end of the bag. With 4, 9, 2 in it, 2 is the id in use: it is removed and 9
// is returned. Once the removal leaves nothing, ids 0 to 15 go back in and are shuffled.
int32 qelGameModeFragTag::PickNextMonkey() {
    qelArray<uint8>& bag = s_monkeyBag;
    if (bag.Length() > 0) {
        bag.Remove(bag.Length() - 1);
        if (bag.Length() > 0) return bag[bag.Length() - 1];
    }
    for (int32 id = 0; id < SCORE_ROWS; id++) bag.Push(static_cast<uint8>(id));
    for (int32 n = static_cast<int32>(bag.Length()) - 1; n >= 1; n--) {
        // Slot n trades with a slot from 0 to n, itself included. This needs RandMax to stay below
        // its argument: at n = 15 an index of 16 would lie outside the bag.
        const int32 other = qelMath::RandMax(n + 1);
        std::swap(bag[static_cast<uint32>(n)], bag[static_cast<uint32>(other)]);
    }
    // The last monkey never comes straight back from a fresh bag.
    const uint32 last = bag.Length() - 1;
    // While KeepMonkey searches, m_monkey is the previous draw; after ReturnToNormal or PreNewMap
    // it is -1 and the test is skipped. On a match entry 15 trades with one of 0 to 14, which
    // holds a different id because a fresh bag has each id once.
    if (m_monkey != -1 && bag[last] == m_monkey) {
        const int32 other = last > 0 ? qelMath::RandMax(static_cast<int32>(last)) : 0;
        std::swap(bag[last], bag[static_cast<uint32>(other)]);
    }
    return bag[last];
}

void qelGameModeFragTag::PreNewMap() {
    qelGameModeDM::PreNewMap();
    // The spots are plain pointers to actors of the old map; the empty list makes ChooseTagSpot
    // collect new ones.
    m_tagSpots.Empty();
    m_bTagSpotsAreStarts = false;
    m_monkey = -1;
    m_tagObject.Release();
    ChooseMonkeySkin();
}

// The first skin in the list that is reserved from the players' choice.
void qelGameModeFragTag::ChooseMonkeySkin() {
    for (const qelStr& name : Game().m_skinDefs.GetNames()) {
        const qelDict* skin = Game().m_skinDefs.GetEntry(name.c_str());
        // Starting from 0 makes a name without a skin entry count as not reserved.
        int32 reserved = 0;
        if (skin) skin->GetInt(RESERVED_SKIN_KEY, reserved, 0);
        if (reserved == 0) continue;
        m_monkeySkin = name;
        return;
    }
    g_pSystem->Error(
        "qelGameModeFragTag::PreNewMap: Failed to find any skin class with the matching key 'pleasedontpickthisone'");
}

void qelGameModeFragTag::EndLevel() {
    m_tagObject.Release();
    qelGameModeDM::EndLevel();
}

void qelGameModeFragTag::PlayerJoined(int32 playerID) {
    qelGameModeDM::PlayerJoined(playerID);
    PushToAll(qelNetProtocol::Send::FragTagMonkey(m_monkey));
}

// Only tagging the monkey scores; every death is counted.
void qelGameModeFragTag::CountKill(int32 victimID, int32 killerID) {
    m_scores[victimID][SCORE_DEATHS]++;
    // If player 2 kills monkey 4, row 4 gains a death and row 2 a frag; if the monkey kills 2,
    // only the death is counted. m_monkey is not changed, so a tagged monkey is still the monkey
    // when it respawns.
    if (killerID == victimID || victimID != m_monkey) return;
    const qelStr text(qelStr::Format("%s tagged %s", PlayerName(killerID), PlayerName(victimID)));
    AnnounceToAll(text.c_str(), MESSAGE_TICKS);
    PushToAll(qelNetProtocol::Send::HudMessage(text, MESSAGE_TICKS));
    m_scores[killerID][SCORE_FRAGS]++;
}

void qelGameModeFragTag::ReturnToNormal() {
    m_tagObject.Release();
    if (m_bIntermission || !g_pNetwork->IsAuthority()) return;
    // A pickup touched while no monkey is set scores for nobody.
    if (m_monkey < 0 || m_monkey >= SCORE_ROWS) return;
    const int32 former = m_monkey;
    m_scores[former][SCORE_FRAGS] += RETURN_BONUS;
    CheckLimits();
    // The bonus can reach a limit, say 12 frags becoming 17, and CheckLimits may then start the
    // intermission. In that case the monkey keeps its role and nobody is respawned.
    if (m_bIntermission) return;
    const qelStr text(qelStr::Format("%s returned to normal", PlayerName(former)));
    AnnounceToAll(text.c_str(), MESSAGE_TICKS);
    PushToAll(qelNetProtocol::Send::HudMessage(text, MESSAGE_TICKS));
    // Cleared before the respawn, or RespawnPlayer would turn the same player into the monkey
    // again; former keeps the id for the call below.
    m_monkey = -1;
    PushToAll(qelNetProtocol::Send::FragTagMonkey(-1));
    RespawnAndBroadcast(former);
}

int32 qelGameModeFragTag::RespawnPlayer(int32 playerID, int32 startIndex) {
    const int32 index = qelGameModeDM::RespawnPlayer(playerID, startIndex);
    // Comes after the base respawn, so that the reserved skin and the flags go on top of what it
    // set up.
    if (playerID == m_monkey) MakeMonkey(playerID);
    return index;
}

// Takes both monkey bits off whichever puppet is reset, so a former monkey does not keep them;
// MakeMonkey sets them again for the current one.
void qelGameModeFragTag::AfterMovementReset(qelPuppet& puppet) { puppet.PlayerFlags &= ~MONKEY_FLAGS; }

void qelGameModeFragTag::SetMonkey(int32 playerID) {
    if (playerID < -1 || playerID >= SCORE_ROWS) {
        g_pSystem->Warning("qelGameModeFragTag::SetMonkey: player %d is not a player id\n", playerID);
        return;
    }
    m_monkey = playerID;
    // For -1 only the id is cleared: the former monkey's skin and flags stay until its puppet is
    // next set up.
    if (playerID >= 0) MakeMonkey(playerID);
}

void qelGameModeFragTag::MakeMonkey(int32 playerID) {
    if (playerID < 0) return;
    qelPlayer* player = CheckedPlayer(playerID, "MakeMonkey");
    if (!player) return;
    // The record keeps the player's own skin: the next ordinary respawn
    // dresses the puppet in it again, and the player's choice is not lost
    // to a reserved skin that a player may not pick.
    const qelStr ownSkin = player->m_skinName;
    player->SetupSkin(m_monkeySkin.c_str(), true);
    player->m_skinName = ownSkin;
    if (qelPlayerWeapon* weapon = player->WeaponActor()) weapon->StopLoopingSounds();
    if (qelPuppet* puppet = player->Puppet()) puppet->PlayerFlags |= MONKEY_FLAGS;
    // Each respawn of the monkey therefore moves the tag, even if nobody has touched the old one.
    RespawnTag();
}

// The level or a script may have removed the tag already: then it is only
// let go.
void qelGameModeFragTag::RemoveTag() {
    qelGameObject* tag = m_tagObject.Get();
    if (tag && !tag->IsStale()) tag->Remove();
    m_tagObject.Release();
}

void qelGameModeFragTag::RespawnTag() {
    if (!g_pNetwork->IsAuthority()) return;
    // The old tag goes before a spot is looked for, so a level without a usable spot is left with
    // no tag at all.
    RemoveTag();
    qelActor* spot = ChooseTagSpot();
    if (!spot) return;
    const int32 region = RegionIndexOf(*spot);
    qelActor* tag =
        g_pActorFactory->Spawn(ACTOR_TAG_PICKUP, spot->vOrigin, 0.0f, 0.0f, 0.0f, true, static_cast<int16>(region));
    if (!tag) {
        Game().Warning("qelGameModeFragTag::RespawnTag: Unknown object type ID: (%i)\n", ACTOR_TAG_PICKUP);
        return;
    }
    m_tagObject = tag;
    if (tag->IsKindOf(qelPickup::s_runtimeClass)) {
        if (qelParticleManager* particles = qelGame::cParticleManager) {
            particles->SpawnParticleByIndex(TAG_PARTICLE, tag, qelVec3(0.0f, 0.0f, 0.0f), tag->vOrigin,
                                            qelQuat(0.0f, 0.0f, 0.0f, 1.0f), RegionOf(*spot), nullptr, 0);
        }
        // A tag that already has a movement component keeps it; a second body is not added.
        if (!tag->m_pMovementComponent) {
            if (qelMovementComponent* body = Pickup_AddFallingBody(*tag)) body->Spawn();
        }
    }
    if (!g_pNetwork->IsServer()) return;
    // The id has to be assigned before the message is built, because SpawnPickup carries it to the
    // peers.
    const int32 netID = g_pNetwork->NetObjAssignID(tag);
    g_pNetwork->PushCommand(
        qelNetProtocol::Send::SpawnPickup(static_cast<int16>(netID), ACTOR_TAG_PICKUP, spot->vOrigin));
}

void qelGameModeFragTag::CollectTagSpots() {
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // RespawnTag spawns the tag in the region of its spot, so an actor without one is no use
        // here.
        if (!RegionOf(*actor)) continue;
        const auto* generator =
            static_cast<const qelGeneratorComponent*>(actor->FindComponent(&qelGeneratorComponent::s_runtimeClass));
        if (generator && generator->generatorType == GENERATOR_OBJECTS) m_tagSpots.Push(actor);
    }
    if (m_tagSpots.Length() > 0) return;
    m_bTagSpotsAreStarts = true;
    CollectSpawnSpots(m_tagSpots);
}

qelActor* qelGameModeFragTag::ChooseTagSpot() {
    if (m_tagSpots.Length() == 0) CollectTagSpots();
    if (m_spawnSpots.Length() == 0) CollectSpawnSpots();
    const int32 chosen = FarthestFromTheLiving(m_tagSpots, nullptr);
    return chosen < 0 ? nullptr : m_tagSpots[static_cast<uint32>(chosen)];
}
