/*
 * Plays the level's ambience sound now and then at a random place around the first local player. A
 * tick has to pass the tick mask, hold a sound ID above 0 and win a chance draw; volume, radius
 * and position are then drawn afresh, and nothing is kept between ticks.
 */
#include "core/session.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "game/soundShaders/soundShader.h"
#include "game/world/worldLocal.h"
#include "math/random.h"

namespace {

// The ambience sounds anywhere from 512 to 6144 units around the player,
// never below it.
constexpr float RADIUS_MIN = 50.0f;
constexpr float RADIUS_RANGE = 550.0f;
constexpr float RADIUS_SCALE = 10.24f;
constexpr float VOLUME_MIN = 0.4f;
constexpr float VOLUME_RANGE = 0.6f;

// A horizontal offset of -1..1 radius from an engine random draw.
float Spread(int32 draw, float radius) { return static_cast<float>(draw % 20000 - 10000) * 0.0001f * radius; }

}  // namespace

void qelWorldLocal::TickAmbience() {
    if ((g_pSession->m_tics & AMBIENCE_TICK_MASK) != 0 || m_ambienceID <= 0) return;
    if (qelMath::RandTwisterInt(0, 32767) % 100 >= AMBIENCE_CHANCE) return;
    const float volume = VOLUME_MIN + VOLUME_RANGE * qelMath::RandTwisterFloat();

    qelActor* puppet = qelGame::cLocal ? qelGame::cLocal->GetLocalPuppet(0) : nullptr;
    if (!puppet) return;
    const qelVec3& origin = puppet->vOrigin;

    const float radius = (RADIUS_MIN + RADIUS_RANGE * qelMath::RandTwisterFloat()) * RADIUS_SCALE;
    const int32 r1 = qelMath::Rand();
    const int32 r2 = qelMath::Rand();
    const int32 r3 = qelMath::Rand();
    // The radius bounds each axis by itself: at 6144, a draw of 15000 shifts x or y by 3072, and a
    // height draw of 16384 lifts the sound by 3072.
    const qelVec3 position(origin.x + Spread(r3, radius), origin.y + Spread(r2, radius),
                           origin.z + static_cast<float>(r1) / 32768.0f * radius);
    g_pSoundShaderManager->PlaySound(m_ambienceID, volume, nullptr, position, false, true, true);
}
