// Swimming at the surface and under water: the water events that switch the
// states, kicks, the surface float, the jump out and the deadly liquid.

#include <cmath>

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"

namespace {

constexpr int32 MODE_JUMP = 5;
constexpr int32 SOUND_DIVE = 2000;
constexpr int32 SOUND_SURFACE_KICK = 2001;
constexpr int32 SOUND_UNDERWATER_KICK = 2002;
constexpr int32 DEADLY_LIQUID_ITEM = 4380;
constexpr float DEADLY_LIQUID_HITS = 99999.0f;
constexpr float DEADLY_LIQUID_RADIUS = 2.5f;
// Divides the air supply to mark a long dive: with a supply of 60, more than 50 used brings the
// long gasp.
constexpr float LONG_DIVE_SHARE = 1.2f;
constexpr float DIVE_WOBBLE_RATE = 50.0f;
constexpr float WOBBLE_SETTLE = 0.05f;
constexpr float TICK_SECONDS = 1.0f / 60.0f;
constexpr float SWIM_KICK = 3.0f;
constexpr float SWIM_KICK_DECAY = 0.2f;
// A new kick waits until the last has faded below this. Losing a fifth each tick, a kick of 3
// needs 36 ticks to get there, about 0.6 seconds at 60 ticks a second.
constexpr float SWIM_KICK_REST = 0.001f;
constexpr float ANALOG_KICK = 0.9f;
constexpr float SWIM_STRAFE_ROLL = 0.125f;
constexpr float SWIM_STRAFE_ROLL_RATE = 0.0125f;
constexpr float SWIM_STRAFE_ROLL_DECAY = 0.005f;
constexpr float JUMP_OUT_LIFT = 1.024f;
constexpr float FLOAT_MAX_PITCH = 0.6981317f;  // 40 degrees
constexpr float FLOAT_DEPTH = 40.96f;
constexpr float FLOAT_RATE = 0.25f;
constexpr float ANALOG_DEAD_ZONE = 1e-5f;
// Indexes buttonHeldTime and has to match the bit of BC_FORWARD, which ApplySwimAcceleration tests
// beside it.
constexpr int32 FORWARD_BUTTON_INDEX = 2;  // BC_FORWARD's bit
constexpr uint32 DIVE_CLEARS = 0x4000 | PF_WATERSURFACE | PF_NOAIRFRICTION | PF_HASJUMPED | PF_JUMPING;
constexpr uint32 SWIM_CLIP = CF_CLIPEDGES | CF_DROPOFF | CF_ALLOWCLIMB | CF_ALLOWCRAWL | CF_GREASESLIDEOBJECTS |
                             CF_ALLOWRESTRICTEDAREAS | CF_CHECKLINKEDBRIDGES | CF_COLLIDECEILING | CF_COLLIDEFLOOR;
// Pins both masks to their numeric values, so a flag whose value changes elsewhere stops the build
// here.
static_assert(SWIM_CLIP == 0x30E185 && DIVE_CLEARS == 0x6130);

bool Swimming(uint8 state) { return state == PS_SWIMSURFACE || state == PS_UNDERWATER; }

bool Zero(float value) { return value > -ANALOG_DEAD_ZONE && value < ANALOG_DEAD_ZONE; }

}  // namespace

void qelPuppet::ForgetModeAnimation() {
    if (auto* modes = static_cast<qelModeStateComponent*>(m_pModeStateComponent)) modes->ForgetAnimState();
}

// Handles both ways to the surface, from above and from below. Which one it was must be noted
// before state is overwritten, because the gasp, the floating flag and the weapon's return belong
// to surfacing alone.
void qelPuppet::OnWaterEnter() {
    if (state == PS_DEAD) return;
    const bool surfacing = state == PS_UNDERWATER;
    if (surfacing) {
        PlayerFlags |= PF_WATERSURFACE;
        // A prediction replay runs these events again; the state changes must be repeated, the
        // sounds must not.
        if (!PlayerPrediction_IsReplaying(this) && m_pPlayer) {
            const int32* voices = m_pPlayer->m_voice.sounds;
            const int32 longGasp = voices[playerVoice_t::GASP_EXTREME];
            const int32 gasp = voices[playerVoice_t::GASP_NORMAL];
            // A negative sound number means the voice has none. A long dive without its own gasp
            // falls through to the normal one.
            if (airUsed > airSupply / LONG_DIVE_SHARE && longGasp >= 0) {
                PlaySound(longGasp);
            } else if (gasp >= 0) {
                PlaySound(gasp);
            }
        }
    }
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    movement->flags &= ~static_cast<uint32>(MCF_ALLOW_SLIDING);
    ForgetModeAnimation();
    state = PS_SWIMSURFACE;
    swimKick = 0.0f;
    // Friction is applied once, to the horizontal speed alone; the vertical speed of the fall or
    // rise is carried on.
    movement->velocity.x *= movement->friction;
    movement->velocity.y *= movement->friction;
    SetSwimmingPosture();
    if (surfacing && m_pPlayer) m_pPlayer->RestoreSurfaceWeapon();
}

// The splash comes before the check for death, so a dead body sinking is heard too, though its
// state stays PS_DEAD.
void qelPuppet::OnWaterDive() {
    if (!PlayerPrediction_IsReplaying(this)) PlaySound(SOUND_DIVE);
    if (state == PS_DEAD) return;
    state = PS_UNDERWATER;
    ForgetModeAnimation();
    if (m_pPlayer) m_pPlayer->SelectUnderwaterWeapon();
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    movement->velocity.x *= movement->friction;
    movement->velocity.y *= movement->friction;
    PlayerFlags &= ~DIVE_CLEARS;
    swimKick = 0.0f;
    // The wobble starts fast and calms down: UnderwaterTick moves the rate 5 percent of the way to
    // 1 each tick, so 50 becomes 47.55 and then about 45.2.
    waterPhaseRate = DIVE_WOBBLE_RATE;
    airUsed = 0.0f;
    movement->flags &= ~static_cast<uint32>(MCF_ALLOW_SLIDING);
    SetSwimmingPosture();
}

void qelPuppet::OnWaterExit() {
    // A jump out of the water has already set PS_AIR, so its exit event ends here and does not put
    // the puppet in PS_GROUND in mid-flight.
    if (!Swimming(state)) return;
    const bool wasUnder = state == PS_UNDERWATER;
    PlayerFlags &= ~static_cast<uint32>(PF_WATERSURFACE);
    state = PS_GROUND;
    static_cast<qelMovementComponent*>(m_pMovementComponent)->flags |= MCF_ALLOW_SLIDING;
    ForgetModeAnimation();
    // Gives back what SelectUnderwaterWeapon changed in OnWaterDive; a puppet leaving from the
    // surface had that done in OnWaterEnter.
    if (wasUnder && m_pPlayer) m_pPlayer->RestoreSurfaceWeapon();
    SetStandingPosture();
}

// Runs on one tick in 16, so death can come up to 15 ticks after entering. Carrying the item
// spares the player; otherwise the puppet is its own source of a blow far beyond normal health,
// marked as drowning.
void qelPuppet::CheckDeadlyLiquid() {
    if (gameTicks & 15) return;
    const qelRegion* region = Region();
    if (!region || !region->m_pRegionSet || !(region->m_pRegionSet->flags2 & RSF2_RIVEROFSOULS)) return;
    if (m_pPlayer && m_pPlayer->m_inventory.GetCount(DEADLY_LIQUID_ITEM) > 0) return;
    qelDamageInfo info = {};
    info.inflictor = info.source = info.target = this;
    info.hits = DEADLY_LIQUID_HITS;
    info.radius = DEADLY_LIQUID_RADIUS;
    info.flags = DF_DROWN;
    info.boneID = -1;
    InflictDamage(info);
}

void qelPuppet::SwimSurfaceTick(const qelPlayerInput& cmd) {
    qelAssert(m_pMovementComponent);
    qelAssert(m_pWorldComponent);
    CheckDeadlyLiquid();
    SetSwimmingPosture();
    UpdateLook(cmd);
    airTimer -= TICK_SECONDS;
    swimKick -= swimKick * SWIM_KICK_DECAY;
    // Jump has to be released before it counts again. ApplySwimAcceleration sets the same flag
    // while jump is held under water, so swimming up with the button down does not end in a leap
    // at the surface.
    if (PlayerFlags & PF_HASJUMPED) {
        if (!(cmd.buttons & BC_JUMP)) PlayerFlags &= ~static_cast<uint32>(PF_HASJUMPED);
    } else if (cmd.buttons & BC_JUMP) {
        state = PS_AIR;
        PlayerFlags &= ~static_cast<uint32>(PF_WATERSURFACE);
        PlayerFlags |= PF_JUMPING | PF_HASJUMPED;
        SetMode(MODE_JUMP);
        AirTick(cmd);
        // Added after AirTick, on top of whatever vertical speed that leaves. The return skips the
        // float and the swimming move for this tick.
        static_cast<qelMovementComponent*>(m_pMovementComponent)->velocity.z += JUMP_OUT_LIFT;
        return;
    }
    FloatToSurface();
    ApplySwimAcceleration(cmd);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    qelClipInfo clip;
    static_cast<qelWorldComponent*>(m_pWorldComponent)->MoveAndCollide(clip, movement->velocity, SWIM_CLIP);
}

// Floating holds the body just under the surface unless it looks steeply
// down, which lets it dive.
void qelPuppet::FloatToSurface() {
    const qelRegion* region = Region();
    if (!region || !region->m_pRegionSet) return;
    // Positive pitch looks down. Written as a negated comparison, the test also stops for a pitch
    // that is not a number.
    if (!(pitch < FLOAT_MAX_PITCH) || !(PlayerFlags & PF_WATERSURFACE)) return;
    const float floatHeight = region->m_pRegionSet->waterHeight - FLOAT_DEPTH;
    // Closes a quarter of the gap each tick, from above as well as below: with water at 100 the
    // target is 59.04, and a body at 49.04 rises by 2.5. Where the floor is not below that height
    // the water is too shallow and the body is left alone.
    if (region->GetFloorHeight(vOrigin) < floatHeight) vOrigin.z += (floatHeight - vOrigin.z) * FLOAT_RATE;
}

void qelPuppet::UnderwaterTick(const qelPlayerInput& cmd) {
    qelAssert(m_pMovementComponent);
    qelAssert(m_pWorldComponent);
    CheckDeadlyLiquid();
    SetSwimmingPosture();
    UpdateLook(cmd);
    swimKick -= swimKick * SWIM_KICK_DECAY;
    airTimer -= TICK_SECONDS;
    // SetupView reads this phase for its stretch of the picture. The phase advances before the
    // rate settles, so the first tick of a dive moves it by the full 50.
    waterPhase += waterPhaseRate;
    waterPhaseRate += (1.0f - waterPhaseRate) * WOBBLE_SETTLE;
    ApplySwimAcceleration(cmd);
    auto* movement = static_cast<qelMovementComponent*>(m_pMovementComponent);
    qelClipInfo clip;
    static_cast<qelWorldComponent*>(m_pWorldComponent)->MoveAndCollide(clip, movement->velocity, SWIM_CLIP);
}

void qelPuppet::ApplySwimAcceleration(const qelPlayerInput& cmd) {
    const bool strafing = (cmd.buttons & (BC_STRAFELEFT | BC_STRAFERIGHT)) != 0;
    if (!strafing && Zero(cmd.sideMove)) strafeRoll -= strafeRoll * SWIM_STRAFE_ROLL_DECAY;
    // A held time of exactly 1 is the first tick of a press, so holding the button gives one kick.
    // A stick pushed past 0.9 has no such limit and kicks again whenever the last one has faded.
    const bool freshPress = (cmd.buttons & BC_FORWARD) && cmd.buttonHeldTime[FORWARD_BUTTON_INDEX] == 1;
    if ((freshPress || cmd.forwardMove > ANALOG_KICK) && activeDef.bAllowThrust && swimKick < SWIM_KICK_REST) {
        swimKick = SWIM_KICK;
        if (!PlayerPrediction_IsReplaying(this)) {
            PlaySound(state == PS_UNDERWATER ? SOUND_UNDERWATER_KICK : SOUND_SURFACE_KICK);
        }
    }
    UpdateWalkSpeeds(cmd, activeDef.frontspeed, activeDef.backspeed, activeDef.sidespeed, SWIM_STRAFE_ROLL,
                     SWIM_STRAFE_ROLL_RATE);
    qelVec3& velocity = static_cast<qelMovementComponent*>(m_pMovementComponent)->velocity;
    // Jump swims straight up at the forward speed, whatever the view, on top of the motion added
    // below.
    if (state == PS_UNDERWATER && (cmd.buttons & BC_JUMP)) {
        PlayerFlags |= PF_HASJUMPED;
        velocity.z += activeDef.frontspeed;
    }
    AddViewMotion(velocity);
}

// Swimming and floating follow the view, up and down included.
void qelPuppet::AddViewMotion(qelVec3& velocity) const {
    // The cosine of pitch shortens the level part so that forward keeps length 1. Looking 30
    // degrees down, it is about 0.87 level and 0.5 downwards. Right has no vertical part, so
    // strafing stays level.
    const float cp = std::cos(pitch);
    const qelVec3 forward(std::sin(yaw) * cp, std::cos(yaw) * cp, -std::sin(pitch));
    const qelVec3 right(std::cos(yaw), -std::sin(yaw), 0.0f);
    velocity += forward * swimKick;
    velocity += forward * forwardSpeed;
    velocity -= forward * backwardSpeed;
    velocity += right * rightSpeed;
    velocity -= right * leftSpeed;
}
