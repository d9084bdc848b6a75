#pragma once
// Actor effects as an actor carries them: the playback state of the running
// effect program (tint, opacity, outline and scale over time), saved with the
// actor, and the manager that holds the programs by name.

#include "core/types.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "framework/sharedPtr.h"
#include "math/vector.h"

class qelActor;
class qelBlockArchive;

using qelActorFxProgram = qelSharedPtr<qelArray<float>>;

class qelActorFxState {
public:
    static constexpr int32 SAVE_BLOCK_COUNT = 25;

    qelActorFxState() { Reset(); }

    // Every field but the program name back to its initial value.
    void Reset();
    // Starts a program from its first opcode.
    void Start(const qelActorFxProgram& program, const char* name, const qelVec3& actorScale);
    // One tick of the running program.
    void Run(qelActor& actor);

    // One block holding a nested archive of the 25 values.
    void Serialize(qelBlockArchive& archive) const;
    void Deserialize(qelBlockArchive& archive);

    int32 state;
    float timer;
    const float* programStart;
    const float* programCounter;
    float opacity;
    float opacityFrom, opacityTo, opacityDuration;
    float colorWeight;
    float colorWeightFrom, colorWeightTo;
    float colorDuration;
    float scaleWeight;
    float scaleWeightFrom, scaleWeightTo;
    float scaleDuration;
    qelVec3 color;
    qelVec3 colorFrom, colorTo;
    qelVec3 outlineColor;
    qelVec3 effectScale;
    qelVec3 effectScaleFrom, effectScaleTo;
    bool running;
    bool outlineOn;
    float outlineThickness;
    qelStr programName;
    // Keeps the running program's floats alive while they are read.
    qelActorFxProgram program;

private:
    bool ContinueState();
    bool Execute(qelActor& actor);
    float Operand(bool& overrun);
    qelVec3 ReadVector(bool& overrun);
    const float* ProgramEnd() const;
    void Stop();
};

class qelActorFxManager {
public:
    virtual ~qelActorFxManager() = default;
    virtual void LoadAll() = 0;
    virtual void Load(const char* fileName) = 0;
    // The program of that name, or an empty pointer.
    virtual qelActorFxProgram Find(const char* name) const = 0;
    // Forgets every program.
    virtual void Clear() = 0;
};

extern qelActorFxManager* g_pActorFxManager;
