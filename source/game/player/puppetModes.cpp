// The body's animation modes: which animation the other players see, chosen
// from the puppet's velocity, flags and movement state.

#include <cmath>

#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"

namespace {

// A body slower than this (squared, units per tick) stands.
constexpr float MOVING_SPEED_SQ = 2.0f;
// A landing or firing animation must have played this long before walking may cut it short.
constexpr float LANDING_BLEND_TIME = 0.5f;

// These numbers are the first column of the table below. The gaps are the death modes that OnDeath
// sets, and 17, the firing mode.
enum puppetMode_t : int32 {
    MODE_IDLE = 0,
    MODE_FORWARD = 1,
    MODE_BACKWARD = 2,
    MODE_STRAFELEFT = 3,
    MODE_STRAFERIGHT = 4,
    MODE_JUMP = 5,
    MODE_LAND = 6,
    MODE_CROUCHIDLE = 7,
    MODE_CROUCHWALK = 8,
    MODE_CROUCHBACK = 9,
    MODE_UNDERWATERSINK = 13,
    MODE_UNDERWATERFLOOR = 14,
    MODE_CLIMBIDLE = 18,
    MODE_CLIMBPULL = 19,
};

// Rows are not in numeric order, so a row's index is not its mode: index 15 holds mode 17. A row
// either gives a fixed animation number or has 0 and names a method that picks one. Rows without a
// tick method, such as most deaths, do not leave their mode by themselves. The method names must
// match the delegates registered in SetupModeStates.
const modeInfo_t PUPPET_MODE_TABLE[] = {
    {0, "", "MODE_MovementTick", 0, 0, "MODE_IdleAnim", 4, 8, 0, 0x12},
    {1, "", "MODE_MovementTick", 0, 0, "MODE_ForwardAnim", 3, 8, 0, 0x2},
    {2, "", "MODE_MovementTick", 0, 0, "MODE_BackwardAnim", 3, 8, 0, 0x2},
    {3, "", "MODE_MovementTick", 0, 0, "MODE_SideLeftAnim", 3, 8, 0, 0x2},
    {4, "", "MODE_MovementTick", 0, 0, "MODE_SideRightAnim", 3, 8, 0, 0x2},
    {5, "", "MODE_JumpTick", 0, 2030, "", 3, 8, 0, 0x2},
    {6, "", "MODE_GroundLand", 0, 2040, "", 4, 4, 0, 0x2},
    {7, "", "MODE_GroundCrouchTick", 0, 2600, "", 4, 16, 0, 0x12},
    {8, "", "MODE_GroundCrouchTick", 0, 2610, "", 2, 8, 0, 0x2},
    {9, "", "MODE_GroundCrouchTick", 0, 2615, "", 2, 8, 0, 0x2},
    {10, "", "", 0, 7000, "", 4, 8, 0, 0},
    {11, "", "", 0, 7200, "", 4, 8, 0, 0},
    {12, "", "MODE_UnderwaterDeathTick", 0, 7020, "", 4, 8, 0, 0},
    {13, "", "MODE_UnderwaterDeathSinkTick", 0, 7030, "", 4, 8, 0, 0},
    {14, "", "", 0, 7040, "", 4, 32, 0, 0},
    {17, "MODE_BeginFiring", "MODE_GroundLand", 0, 0, "MODE_AttackAnim", 2, 8, 0, 0x2},
    {18, "", "MODE_ClimbTick", 0, 0, "MODE_IdleAnim", 4, 8, 0, 0x12},
    {19, "", "MODE_ClimbTick", 0, 2630, "", 4, 8, 0, 0x2},
    {20, "", "", 0, 7010, "", 4, 8, 0, 0},
    {15, "", "", 0, 7400, "", 4, 8, 0, 0},
    {16, "", "", 0, 7100, "", 4, 8, 0, 0},
};
constexpr int32 PUPPET_MODE_COUNT = static_cast<int32>(sizeof(PUPPET_MODE_TABLE) / sizeof(PUPPET_MODE_TABLE[0]));
// Adding or removing a row means changing this count too.
static_assert(PUPPET_MODE_COUNT == 21);

bool InWater(uint8 state) { return state == PS_SWIMSURFACE || state == PS_UNDERWATER; }

}  // namespace

void qelPuppet::SetupModeStates() {
    AddComponent(&qelModeStateComponent::s_runtimeClass);
    auto* modes = static_cast<qelModeStateComponent*>(m_pModeStateComponent);
    qelAssert(modes);
    // The table and the delegates go in before the first mode is set at the end, so that mode
    // finds its row and its methods in place.
    modes->SetModeTable(PUPPET_MODE_TABLE, PUPPET_MODE_COUNT);
    qelDelegateMap& table = modes->m_delegates;
    table.Add(qelMakeDelegate("MODE_IdleAnim", this, &qelPuppet::MODE_IdleAnim));
    table.Add(qelMakeDelegate("MODE_AttackAnim", this, &qelPuppet::MODE_AttackAnim));
    table.Add(qelMakeDelegate("MODE_ForwardAnim", this, &qelPuppet::MODE_ForwardAnim));
    table.Add(qelMakeDelegate("MODE_BackwardAnim", this, &qelPuppet::MODE_BackwardAnim));
    table.Add(qelMakeDelegate("MODE_SideLeftAnim", this, &qelPuppet::MODE_SideLeftAnim));
    table.Add(qelMakeDelegate("MODE_SideRightAnim", this, &qelPuppet::MODE_SideRightAnim));
    table.Add(qelMakeDelegate("MODE_MovementTick", this, &qelPuppet::MODE_MovementTick));
    table.Add(qelMakeDelegate("MODE_GroundCrouchTick", this, &qelPuppet::MODE_GroundCrouchTick));
    table.Add(qelMakeDelegate("MODE_ClimbTick", this, &qelPuppet::MODE_ClimbTick));
    table.Add(qelMakeDelegate("MODE_JumpTick", this, &qelPuppet::MODE_JumpTick));
    table.Add(qelMakeDelegate("MODE_GroundLand", this, &qelPuppet::MODE_GroundLand));
    table.Add(qelMakeDelegate("MODE_BeginFiring", this, &qelPuppet::MODE_BeginFiring));
    table.Add(qelMakeDelegate("MODE_UnderwaterDeathTick", this, &qelPuppet::MODE_UnderwaterDeathTick));
    table.Add(qelMakeDelegate("MODE_UnderwaterDeathSinkTick", this, &qelPuppet::MODE_UnderwaterDeathSinkTick));
    // A restored puppet keeps its mode; a save without one (or with one
    // the table lacks) starts idle.
    if (!(Flags & AF_DESERIALIZED) || !modes->RefreshMode()) modes->SetMode(MODE_IDLE);
}

int32 qelPuppet::Mode() const {
    const auto* modes = static_cast<const qelModeStateComponent*>(m_pModeStateComponent);
    // No row has the number -1, so a puppet without the component matches no mode in a comparison.
    return modes ? modes->Mode() : -1;
}

void qelPuppet::SetMode(int32 mode) {
    if (auto* modes = static_cast<qelModeStateComponent*>(m_pModeStateComponent)) modes->SetMode(mode);
}

// Turns the world velocity into the body's own axes. At yaw 0 forward is v.y and side is v.x, so a
// velocity of (3, 0, 0) is a pure step to the right. Vertical speed counts towards moving but not
// towards either axis: a body moving straight up or down has forward and side at 0 and is shown
// walking forward.
void qelPuppet::SplitVelocity(float& forward, float& side, bool& moving) const {
    qelAssert(m_pMovementComponent);
    const qelVec3& v = static_cast<const qelMovementComponent*>(m_pMovementComponent)->velocity;
    moving = v.x * v.x + v.y * v.y + v.z * v.z >= MOVING_SPEED_SQ;
    forward = v.x * std::sin(yaw) + v.y * std::cos(yaw);
    side = v.x * std::cos(yaw) - v.y * std::sin(yaw);
}

// Writes the choice through animID, which must point to an int32. Climbing is tested before water.
void qelPuppet::ChooseAnim(void* animID, int32 climbing, int32 water, int32 otherwise) {
    int32& id = *static_cast<int32*>(animID);
    if (state == PS_CLIMB) {
        id = climbing;
    } else if (InWater(state)) {
        id = water;
    } else {
        id = otherwise;
    }
}

void qelPuppet::MODE_IdleAnim(void* animID) {
    // Burning or being bored changes only the idle on dry ground; on a wall or in water the usual
    // idle stays.
    const bool afflicted = burning.seconds > 0.0f || bore.seconds > 0.0f;
    ChooseAnim(animID, 2620, 20, afflicted ? 9200 : 1);
}

// The four directions share one climbing animation, and swimming sideways looks like swimming
// forward.
void qelPuppet::MODE_ForwardAnim(void* animID) { ChooseAnim(animID, 2630, 2210, 2010); }
void qelPuppet::MODE_BackwardAnim(void* animID) { ChooseAnim(animID, 2630, 2215, 2015); }
void qelPuppet::MODE_SideLeftAnim(void* animID) { ChooseAnim(animID, 2630, 2210, 2050); }
void qelPuppet::MODE_SideRightAnim(void* animID) { ChooseAnim(animID, 2630, 2210, 2060); }

// Crawling decides before the water does.
void qelPuppet::MODE_AttackAnim(void* animID) {
    int32& id = *static_cast<int32*>(animID);
    if (PlayerFlags & PF_CRAWLING) {
        id = 4405;
    } else {
        id = InWater(state) ? 4420 : 4400;
    }
}

void qelPuppet::MODE_MovementTick() {
    // Crawling has modes of its own. MODE_GroundCrouchTick takes over from here and returns to
    // idle once the flag is gone.
    if (PlayerFlags & PF_CRAWLING) {
        SetMode(MODE_CROUCHIDLE);
        return;
    }
    float forward = 0.0f;
    float side = 0.0f;
    bool moving = false;
    SplitVelocity(forward, side, moving);
    if (!moving) {
        // The larger share of the velocity decides and a tie goes to forward or backward: forward
        // -3 with side 2 is backward, forward 1 with side -2 is a step to the left.
        SetMode(MODE_IDLE);
    } else if (std::fabs(forward) >= std::fabs(side)) {
        SetMode(forward >= 0.0f ? MODE_FORWARD : MODE_BACKWARD);
    } else {
        SetMode(side >= 0.0f ? MODE_STRAFERIGHT : MODE_STRAFELEFT);
    }
}

void qelPuppet::MODE_GroundCrouchTick() {
    if (!(PlayerFlags & PF_CRAWLING)) {
        SetMode(MODE_IDLE);
        return;
    }
    float forward = 0.0f;
    float side = 0.0f;
    bool moving = false;
    SplitVelocity(forward, side, moving);
    if (!moving) {
        SetMode(MODE_CROUCHIDLE);
    } else if (std::fabs(forward) >= std::fabs(side) && forward < 0.0f) {
        SetMode(MODE_CROUCHBACK);
    } else {
        SetMode(MODE_CROUCHWALK);
    }
}

void qelPuppet::MODE_ClimbTick() {
    // Leaving the wall is settled first: into the air becomes a jump, anything else goes to idle,
    // where MODE_MovementTick chooses again.
    if (state == PS_AIR) {
        SetMode(MODE_JUMP);
        return;
    }
    if (state != PS_CLIMB) {
        SetMode(MODE_IDLE);
        return;
    }
    const auto* modes = static_cast<const qelModeStateComponent*>(m_pModeStateComponent);
    const bool idle = (modes->ModeFlags() & MF_IDLE) != 0;
    const bool thrust = (PlayerFlags & PF_CLIMBTHRUST) != 0;
    // The mode changes only when thrust and the current mode disagree, so an animation already
    // running is not restarted each tick.
    if (idle && thrust) SetMode(MODE_CLIMBPULL);
    if (!idle && !thrust) SetMode(MODE_CLIMBIDLE);
}

void qelPuppet::MODE_JumpTick() {
    qelAssert(m_pWorldComponent);
    // A jump ends on the ground with a landing or in water with idle; until then the mode stays.
    if (OnGround()) {
        SetMode(MODE_LAND);
    } else if (InWater(state)) {
        SetMode(MODE_IDLE);
    }
}

void qelPuppet::MODE_GroundLand() {
    qelAssert(m_pMovementComponent);
    const auto* track = static_cast<const qelAnimTrackComponent*>(m_pAnimTrackComponent);
    // Shared by landing and firing. A finished animation goes to idle or crouched idle. Before
    // that, only a moving puppet can leave early, once the blend time is up; one standing still
    // plays it to the end.
    if (track && (track->CycleCompleted())) {
        SetMode((PlayerFlags & PF_CRAWLING) ? MODE_CROUCHIDLE : MODE_IDLE);
        return;
    }
    float forward = 0.0f;
    float side = 0.0f;
    bool moving = false;
    SplitVelocity(forward, side, moving);
    if (track && track->PlayTime() >= LANDING_BLEND_TIME && moving) MODE_MovementTick();
}

// Entering the firing mode again must still choose its animation afresh.
void qelPuppet::MODE_BeginFiring() {
    if (auto* modes = static_cast<qelModeStateComponent*>(m_pModeStateComponent)) modes->ForgetAnimState();
}

void qelPuppet::MODE_UnderwaterDeathTick() {
    const auto* track = static_cast<const qelAnimTrackComponent*>(m_pAnimTrackComponent);
    // A death in water runs in three steps: mode 12 plays once, the sinking mode lasts until the
    // body touches ground, and the floor mode, which has no tick method, keeps it there.
    if (track && (track->CycleCompleted())) SetMode(MODE_UNDERWATERSINK);
}

void qelPuppet::MODE_UnderwaterDeathSinkTick() {
    if (OnGround()) SetMode(MODE_UNDERWATERFLOOR);
}
