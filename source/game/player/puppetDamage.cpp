// How the puppet takes damage and dies, and the damage that runs over time:
// burning, the bore and drowning.

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "game/actors/actorSounds.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/hud/hud.h"
#include "game/levelData/regionFlags.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "math/angle.h"
#include "math/random.h"
#include "network/network.h"

// Turns hits on a puppet into lost health and a death, and keeps the timers for burning, the bore
// and drowning. The particle handlers only arm a timer and remember who owned the particle; the
// tick methods run the timers down and send their hits through InflictSelfDamage. Damage filters
// and scales a hit before the base class gets it, and OnDeath then either refuses the death or
// puts the body into a death mode. The order inside these methods matters, since several steps
// read flags or a state that a later step overwrites.
extern qelCvar g_netdamagesound;

namespace {

// Damage bits the puppet reads beyond the named ones.
constexpr uint32 DF_FALL = 0x80;
constexpr uint32 DF_HAZARD = 0x100;
// Held, this item makes lava harmless.
constexpr int32 ITEM_LAVA_WARD = 4384;
// A mounted puppet takes a fifth of a hit: 50 becomes 10 before the difficulty scale is applied.
constexpr float MOUNTED_DAMAGE_SCALE = 0.2f;
// Indexed by difficulty 0 to 3, so a hit of 10 costs 5, 10, 20 or 40.
constexpr float DIFFICULTY_SCALES[] = {0.5f, 1.0f, 2.0f, 4.0f};

constexpr int32 SOUND_DROWN_HIT = 31013;
constexpr int32 SOUND_NET_HIT = 31012;
constexpr int32 SOUND_FALL_DEATH = 15034;
constexpr int32 SOUND_BURNING = 551;

// The death modes the animation handlers play.
constexpr int32 MODE_DEATH = 10;
constexpr int32 MODE_DEATH_EXPLOSIVE = 11;
constexpr int32 MODE_DEATH_WATER = 12;
constexpr int32 MODE_DEATH_LAVA = 15;
constexpr int32 MODE_DEATH_HAZARD = 16;
constexpr int32 MODE_DEATH_FALL = 20;

// The timers hold seconds but are stepped once per tick, at 60 ticks to the second.
constexpr float TICK_SECONDS = 1.0f / 60.0f;
constexpr float SELF_DAMAGE_RADIUS = 25.6f;
constexpr float BURN_HIT = 1.0f;
// Caps only a burn that is being prolonged. A fresh one lasts 3 seconds at most, as BurnSeconds
// gives no more.
constexpr float BURN_LIMIT = 5.0f;
constexpr float BORE_SECONDS = 3.5f;
constexpr float BORE_HIT = 666.0f;
constexpr int32 PARTICLE_FIRE = 296;
constexpr int32 PARTICLE_FLAME_FIRST = 460;
constexpr int32 PARTICLE_FLAME_LAST = 466;
// This particle puts a fire out: its burn time is far below zero.
constexpr int32 PARTICLE_QUENCH = 4;

// The weaker the puppet, the harder each drowning hit: (150 - health) / 25, but at least 1. That
// makes 2 at 100 health, 5 at 25 health, and 1 from 125 health upwards.
constexpr float DROWN_HEALTH_BASE = 150.0f;
constexpr float DROWN_HEALTH_DIVISOR = 25.0f;
constexpr float DEFAULT_DROWN_INTERVAL = 2.5f;

const qelColor4b HURT_COLOR{0xff, 0x28, 0x28, 0x80};
constexpr uint8 HURT_FADE = 4;

bool IsMultiplayer() { return qelGame::cLocal && qelGame::cLocal->GameMode() != GM_SINGLEPLAYER; }

// False without a network, so a local game handles burns itself.
bool IsNetworkClient() { return g_pNetwork && g_pNetwork->GetRole() == NETROLE_CLIENT; }

bool IsTeamGame() {
    return qelGame::cLocal && qelGame::cLocal->m_pGameModeObject.IsValid() &&
           qelGame::cLocal->m_pGameModeObject->IsTeamGame();
}

bool IsLocalPuppet(const qelActor* actor) { return qelGame::cLocal && qelGame::cLocal->IsLocalPlayerActor(actor); }

// Falls back to a scale of 1 both without a local game (difficulty 1) and for a difficulty outside
// the table.
float DifficultyScale() {
    const int32 difficulty = qelGame::cLocal ? qelGame::cLocal->GetDifficulty() : 1;
    return difficulty >= 0 && difficulty < 4 ? DIFFICULTY_SCALES[difficulty] : 1.0f;
}

// A particle whose owner is a puppet of this team.
bool FromTeamMate(const qelParticle& particle, int32 team) {
    // A particle without an owner, or owned by something other than a puppet, never counts as a
    // team mate's. The puppet's own particles do count, because their owner is on its team.
    const qelActor* owner = particle.Owner();
    if (!owner || !owner->IsKindOf("qelPuppet")) return false;
    const qelPlayer* player = static_cast<const qelPuppet*>(owner)->m_pPlayer;
    return player && player->m_team == team;
}

int32 ParticleID(const qelParticle& particle) { return particle.ParticleType(); }

// The seconds a burning particle sets alight, or false when it sets none.
bool BurnSeconds(int32 id, float& seconds) {
    if (id == PARTICLE_FIRE) {
        seconds = 3.0f;
        return true;
    }
    if (id == PARTICLE_QUENCH || (id >= PARTICLE_FLAME_FIRST && id <= PARTICLE_FLAME_LAST)) {
        // The flames grow with their number: 460 gives 1 / 6 * 2, about 0.33 seconds, and 466
        // gives about 2.33. For the quenching particle the same formula yields -455 / 6 * 2, about
        // -152 seconds.
        seconds = static_cast<float>(id - PARTICLE_FLAME_FIRST + 1) / 6.0f * 2.0f;
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Damage and death

void qelPuppet::Damage(qelDamageInfo& info) {
    // Falls are settled first because this block clears PF_GOD, which the check further down
    // reads. Both cleared flags stay off after the hit; nothing in this method sets them again.
    if (info.flags & DF_FALL) {
        if (PlayerFlags & PF_FLY) {
            m_events.InvokePointer("OnDamage", &info);
            return;
        }
        // A fall goes through god mode and a refused death.
        PlayerFlags &= ~static_cast<uint32>(PF_GOD | PF_REFUSEDEATH);
    }
    const bool pathTrack = g_pCinemaPlayer && g_pCinemaPlayer->PathTrackPlaying();
    // The hit costs no health here, but the OnDamage listeners are still told about it.
    if ((PlayerFlags & (PF_DEAD | PF_GOD)) || pathTrack) {
        m_events.InvokePointer("OnDamage", &info);
        return;
    }
    // Unlike the exits above, this one leaves without raising OnDamage.
    if ((info.flags & DF_LAVA) && m_pPlayer && m_pPlayer->m_inventory.GetCount(ITEM_LAVA_WARD) > 0) return;
    // The scales are written into the caller's info. A mounted puppet hit for 50 at difficulty 2
    // ends up with 50 * 0.2 * 2 = 20.
    if (PlayerFlags & PF_MOUNTED) info.hits *= MOUNTED_DAMAGE_SCALE;
    if (m_pPlayer && g_pHud && IsLocalPuppet(this)) {
        g_pHud->Flash(m_pPlayer, HURT_COLOR, 0, 0, HURT_FADE);
    }
    // A drowning hit has its own sound in place of the pain voice. A negative voice number means
    // the player has none.
    if (info.flags & DF_DROWN) {
        PlaySound(SOUND_DROWN_HIT);
    } else if (m_pPlayer && m_pPlayer->m_voice.sounds[playerVoice_t::PAIN] >= 0) {
        PlaySound(m_pPlayer->m_voice.sounds[playerVoice_t::PAIN]);
    }
    PlayNetHitSound(info);
    info.hits *= DifficultyScale();
    qelActor::Damage(info);
}

// The attacker of a network game hears that it hit another player.
void qelPuppet::PlayNetHitSound(const qelDamageInfo& info) {
    // The source must be the local player's puppet and not the victim, so only the attacker's own
    // machine plays the sound, and hurting oneself stays silent.
    if (!g_pNetwork || !g_pNetwork->IsNetworkGame() || !g_netdamagesound.GetBool()) return;
    const qelActor* source = info.source;
    if (!source || source == this || !source->IsKindOf("qelPuppet") || !IsLocalPuppet(source)) return;
    if (g_pActorSounds) g_pActorSounds->PlaySound(SOUND_NET_HIT, nullptr, vOrigin, false);
}

void qelPuppet::OnDeath(qelDamageInfo& info) {
    // A refused death stops here with 1 health: no death mode, no notice to the game mode and no
    // OnDeath event. A fall that came through Damage has already lost this flag and cannot be
    // refused.
    if (PlayerFlags & PF_REFUSEDEATH) {
        Health = 1.0f;
        Flags = (Flags & ~AF_DEAD) | AF_NOINFLICTDAMAGE;
        return;
    }
    // Must come before state becomes PS_DEAD, because ChooseDeathMode recognises a death in water
    // by the old state.
    SetMode(ChooseDeathMode(info));
    PlayerFlags |= PF_DEAD | PF_DEATHCAMERA;
    state = PS_DEAD;
    if (qelPlayerWeapon* weapon = m_pPlayer ? m_pPlayer->WeaponActor() : nullptr) {
        weapon->StopLoopingSounds();
        weapon->Holster();
    }
    deathTick = gameTicks;
    // DeathCameraTick goes on turning yaw with the player's input, so the facing at the moment of
    // death is kept separately.
    deathYaw = yaw;
    if (m_pPlayer && qelGame::cLocal && qelGame::cLocal->m_pGameModeObject.IsValid()) {
        qelGame::cLocal->m_pGameModeObject->PlayerKilled(m_pPlayer->m_id, &info);
    }
    PlayerFlags &= ~static_cast<uint32>(PF_MOUNTED);
    // A puppet that is stale by this point, after the game mode has been told, gets neither
    // AF_DEAD nor the OnDeath event.
    if (bStale) return;
    Flags |= AF_DEAD;
    m_events.InvokePointer("OnDeath", &info);
}

// The first match wins: fall, lava, hazard, water, then the rest. The first three count only in
// single player and skip the death voice; in multiplayer such deaths go on to the common modes.
// Water outranks an explosion, which has its own mode only in multiplayer.
int32 qelPuppet::ChooseDeathMode(const qelDamageInfo& info) {
    const bool mp = IsMultiplayer();
    if ((info.flags & DF_FALL) && !mp) {
        PlaySound(SOUND_FALL_DEATH);
        return MODE_DEATH_FALL;
    }
    if ((info.flags & DF_LAVA) && !mp) return MODE_DEATH_LAVA;
    if ((info.flags & DF_HAZARD) && !mp) return MODE_DEATH_HAZARD;
    if (m_pPlayer && m_pPlayer->m_voice.sounds[playerVoice_t::DEATH] >= 0) {
        PlaySound(m_pPlayer->m_voice.sounds[playerVoice_t::DEATH]);
    }
    if (state == PS_SWIMSURFACE || state == PS_UNDERWATER) return MODE_DEATH_WATER;
    return mp && (info.flags & DF_EXPLOSIVE) ? MODE_DEATH_EXPLOSIVE : MODE_DEATH;
}

// A puppet that strays beyond the world's limit is pulled back, not killed:
// the player must keep its body.
void qelPuppet::Kill() { ClampOrigin(); }

bool qelPuppet::ClampOrigin() { return vOrigin.ClampLength(WORLD_LIMIT); }

// The puppet is both inflictor and target, while source names whoever caused the fire or the bore.
// A null source becomes the puppet itself, which also keeps PlayNetHitSound quiet.
void qelPuppet::InflictSelfDamage(float hits, float radius, uint32 flags, qelActor* source, int32 sourceID) {
    qelDamageInfo info = {};
    info.inflictor = this;
    info.source = source ? source : this;
    info.target = this;
    info.hits = hits;
    info.radius = radius;
    info.flags = flags;
    info.boneID = -1;
    info.extra = sourceID;
    InflictDamage(info);
}

// ---------------------------------------------------------------------------
// Burning

void qelPuppet::OnParticleImpact(void* pointer) {
    auto* particle = static_cast<qelParticle*>(pointer);
    // A dead body does not catch fire, and a network client never starts a burn from an impact.
    if (!particle || (Flags & AF_DEAD) || Health <= 0.0f || IsNetworkClient()) return;
    if (IsTeamGame() && m_pPlayer && FromTeamMate(*particle, m_pPlayer->m_team)) return;
    float seconds = 0.0f;
    if (!BurnSeconds(ParticleID(*particle), seconds)) return;
    // A burning puppet gains half of the new time, up to the limit: 2 seconds left plus a 3 second
    // fire makes 3.5, while 4.5 left would make 6 and is cut to 5. The quenching particle's half,
    // about -76, pushes the timer below zero, so the next fire starts afresh.
    burning.seconds = burning.seconds > 0.0f ? std::min(burning.seconds + seconds * 0.5f, BURN_LIMIT) : seconds;
    // The latest particle gets the blame for the rest of the burn, including time left over from
    // an earlier one.
    burning.source.Assign(particle->Owner());
    burning.sourceID = particle->m_sourceID;
}

void qelPuppet::BurnTick() {
    // A replayed tick must not shove, hurt or count down a second time. The method does not test
    // burning.seconds itself, so the caller has to stop once the time is used up.
    if (PlayerPrediction_IsReplaying(this)) return;
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    // The three rolls are drawn before the movement check, so a puppet without that component uses
    // up as many random numbers.
    const float r1 = qelMath::RandFloat();
    const float r2 = qelMath::RandFloat();
    const float r3 = qelMath::RandFloat();
    if (movement) {
        // A roll of 0 pushes by +1, 0.5 not at all and 1 by -1. The yaw below works alike, with 3
        // degrees in place of 1.
        movement->velocity.x += 1.0f - 2.0f * r1;
        movement->velocity.y += 1.0f - 2.0f * r2;
    }
    yaw = qelAngle::Wrap(yaw + qelAngle::Wrap((3.0f - 6.0f * r3) * (qelMath::PI / 180.0f)));
    // One tick in four hurts, which makes 15 hits a second, or about 45 over a 3 second burn.
    if ((gameTicks & 3) == 0) {
        InflictSelfDamage(BURN_HIT, SELF_DAMAGE_RADIUS, DF_NORMAL, static_cast<qelActor*>(burning.source.Get()),
                          burning.sourceID);
    }
    if (auto* mesh = static_cast<qelRenderMeshComponent*>(m_pRenderMeshComponent)) mesh->Flags() |= MESH_BURNING;
    PlaySound(SOUND_BURNING);
    burning.seconds -= TICK_SECONDS;
}

// ---------------------------------------------------------------------------
// The bore

void qelPuppet::OnBored(void* pointer) {
    auto* particle = static_cast<qelParticle*>(pointer);
    if (!particle) return;
    const bool teamMate = IsTeamGame() && m_pPlayer && FromTeamMate(*particle, m_pPlayer->m_team);
    // A second bore does not restart the countdown or change who gets the blame; its particle is
    // simply removed.
    if (teamMate || bore.seconds > 0.0f) {
        particle->Remove();
        return;
    }
    if (state == PS_CLIMB) LetGoOfWall();
    if (auto* mesh = static_cast<qelRenderMeshComponent*>(m_pRenderMeshComponent)) {
        mesh->Flags() |= MESH_BORED;
        mesh->FxFlags() |= MESH_HIGHLIGHT_BORED;
    }
    bore.seconds = BORE_SECONDS;
    bore.source.Assign(particle->Owner());
    bore.sourceID = particle->m_sourceID;
}

void qelPuppet::BoreTick() {
    if (PlayerPrediction_IsReplaying(this)) return;
    if (m_pPlayer && IsLocalPuppet(this) && qelMath::RandMax(100) > 80) {
        if (g_pHud) {
            g_pHud->Flash(m_pPlayer, HURT_COLOR, 0, 0, HURT_FADE);
        }
        const float r = qelMath::RandFloat();
        const int32 n = qelMath::Rand();
        // Only the local player's view is jolted. A remainder of 0 gives -50 on the last axis,
        // 19999 just under 50.
        m_pPlayer->m_viewOffset = qelVec3(r * 20.0f, 0.0f, static_cast<float>(n % 20000 - 10000) * 0.005f);
    }
    // The hit falls on the tick that would use up the timer, about 210 ticks after the start, and
    // bore.seconds is still above zero while it is dealt. Called again after that, the method
    // would hit again, so it may run only while bore.seconds is positive.
    if (bore.seconds - TICK_SECONDS <= 0.0f) {
        InflictSelfDamage(BORE_HIT, SELF_DAMAGE_RADIUS, DF_NORMAL, static_cast<qelActor*>(bore.source.Get()),
                          bore.sourceID);
    }
    bore.seconds -= TICK_SECONDS;
}

// ---------------------------------------------------------------------------
// Drowning

void qelPuppet::UpdateDrowning() {
    qelAssert(m_pWorldComponent);
    const auto* world = static_cast<const qelWorldComponent*>(m_pWorldComponent);
    const qelRegion* region = world->m_pRegion;
    if (!region) return;
    // Coming up for air gives the whole supply back at once.
    if (!HeadUnderWater(*world, *region)) {
        airUsed = 0.0f;
        return;
    }
    if (IsLocalPuppet(this) && qelGame::cLocal) {
        const float half = airSupply * 0.5f;
        // True on the tick in which airUsed passes the mark, so the voice is not repeated on the
        // ticks after it. A supply of 12 seconds warns at 6 and, with the later mark below, at 10.
        if (half > airUsed && half < airUsed + TICK_SECONDS && airSupply >= 0.0f) {
            qelGame::cLocal->PlayVoice(voiceWarning);
        }
        const float late = airSupply / 1.2f;
        if (late > airUsed && late < airUsed + TICK_SECONDS) qelGame::cLocal->PlayVoice(voiceWarning + 1);
    }
    if (airUsed > airSupply) {
        const float hits = std::max(std::max(DROWN_HEALTH_BASE - Health, 1.0f) / DROWN_HEALTH_DIVISOR, 1.0f);
        InflictSelfDamage(hits, 0.0f, DF_DROWN, this, -1);
        // An interval of 0 or less would never give the air back: a hit would
        // land every tick.
        const bool usable = std::isfinite(drownInterval) && drownInterval > 0.0f;
        // Giving back an interval of air spaces the hits. With a supply of 12 and an interval of
        // 2.5, airUsed drops to about 9.5 and the next hit comes 2.5 seconds later, after the
        // warning at 10 has sounded again.
        airUsed -= usable ? drownInterval : DEFAULT_DROWN_INTERVAL;
    }
    airUsed += TICK_SECONDS;
}

bool qelPuppet::HeadUnderWater(const qelWorldComponent& world, const qelRegion& region) const {
    // A puppet swimming at the surface never drowns. The head counts as under only when origin
    // plus height lies more than WATER_SURFACE_DROP below the water's height.
    const auto* set = region.m_pRegionSet;
    if (state != PS_UNDERWATER || !set || !(set->flags1 & RSF_WATER)) return false;
    return vOrigin.z + world.height < set->waterHeight - qelWorldComponent::WATER_SURFACE_DROP;
}
