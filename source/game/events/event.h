#pragma once
// Level action events: numbered, parameterised commands that animation
// frames, particles and scripts fire at a moment (a sound, a particle burst,
// radial or area damage, a spawn, a region change, ...). RunAction runs one;
// the damage events share ApplyDamage, which builds the damage record and
// hands it to the target. While a test records them, every event run
// (outside the level editor) is also kept, in order, in a trail it reads.

#include "framework/array.h"
#include "math/bounds.h"
#include "math/vector.h"

class qelActor;
class qelGameObject;

struct actionEventRecord_t {
    qelGameObject* instigator;
    qelGameObject* target;
    int32 type;
    float args[8];
    qelVec3 position;
};

// The eight float arguments of an event; missing ones are 0.
struct actionArgs_t {
    float v[8] = {};
    // An id or index taken from an argument: truncated toward zero, with
    // non-finite values read as 0 and values beyond int32 clamped, so data
    // from files and scripts never becomes an undefined conversion.
    int32 Int(int32 i) const { return ToInt(v[i]); }
    static int32 ToInt(float f);
};

class qelActionEvent {
public:
    static constexpr int32 EV_RADIALDAMAGE = 2;
    static constexpr int32 EV_LAST = 34;
    // The area walk's explicit stack: a tree deeper than this is cut off.
    static constexpr int32 ACTOR_NODES_COUNT = 1024;
    // Radius arguments to world units.
    static constexpr float RADIUS_UNIT = 10.24f / 256.0f;
    static constexpr float SPAWN_REACH = 1024.0f;
    static constexpr int32 SPAWN_LIMIT = 3;
    static constexpr float NEAR_TARGET_HEIGHT = 38.4f;

    // Nothing while the level editor is the game's loop.
    static void RunAction(qelGameObject* instigator, qelGameObject* target, int32 type, const float* args,
                          const qelVec3& position);

    // The instigator's origin for the zero vector, else the position carried
    // by the instigator's (world component's) rotation and scale.
    static qelVec3 EventPoint(const qelGameObject* instigator, const qelVec3& position);

    static void ApplyDamage(qelActor* target, qelGameObject* source, const qelVec3& point, bool area, bool gore,
                            uint32 damageFlags, float radius, float damage, const actionArgs_t& args);
    static void Action_PlaySound(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position);
    static void Action_AreaDamage(qelGameObject* instigator, const qelVec3& position, uint32 damageFlags,
                                  const actionArgs_t& args);
    static void Action_RadialDamage(qelGameObject* target, qelGameObject* instigator, const qelVec3& position,
                                    const actionArgs_t& args);
    static void Action_Spawn(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position);

    // The actors linked in the actor area tree's nodes whose horizontal
    // bounds meet the box (children followed on the side of their split the
    // box, widened by 128, reaches); false when the walk was cut off at
    // ACTOR_NODES_COUNT pending nodes.
    static bool ActorsNear(const qelBBox& box, qelArray<qelActor*>& out);

    static qelArray<actionEventRecord_t>& Recorded();
    // Off unless a test switches it on; off again forgets the trail.
    static void SetRecording(bool on);
};
