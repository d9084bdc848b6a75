/*
 * Holds the effect state an actor carries and keeps it across saves. Start binds a program and a
 * cursor into its data, the actor's tick calls Run, and Reset goes back to the idle values. Saving
 * turns the cursor into an offset and the program into its name, because pointers mean nothing
 * after a load; loading asks the effect manager for that name and rebuilds the cursor.
 */
#include "game/actorFx.h"

#include "core/blockArchive.h"
#include "framework/hashMap.h"

void qelActorFxState::Reset() {
    state = 0;
    timer = 0.0f;
    programStart = nullptr;
    programCounter = nullptr;
    opacity = 255.0f;
    opacityFrom = opacityTo = opacityDuration = 0.0f;
    colorWeight = colorWeightFrom = colorWeightTo = colorDuration = 0.0f;
    scaleWeight = scaleWeightFrom = scaleWeightTo = scaleDuration = 0.0f;
    color = colorFrom = colorTo = outlineColor = qelVec3();
    effectScale = effectScaleFrom = effectScaleTo = qelVec3();
    running = false;
    outlineOn = false;
    outlineThickness = 1.0f;
    // Dropped after the two pointers into it are cleared. programName keeps its old value, so the
    // name counts only together with running.
    program.Release();
}

void qelActorFxState::Start(const qelActorFxProgram& started, const char* name, const qelVec3& actorScale) {
    // A missing or empty program leaves whatever runs now untouched.
    if (!started.IsValid() || started->Length() == 0) return;
    // The shared pointer is held here because programStart and programCounter point into the
    // program's data.
    program = started;
    state = 0;
    programStart = program->begin();
    programCounter = programStart;
    effectScale = actorScale;
    running = true;
    programName = name;
}

// The interpreter arrives with the effect files; until then a started
// program holds its first state.
void qelActorFxState::Run(qelActor&) {
    if (running && (!programStart || !programCounter)) running = false;
}

// The fields go out in a fixed order that Deserialize must repeat exactly.
void qelActorFxState::Serialize(qelBlockArchive& archive) const {
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.Write(state);
    for (const float value : {timer, opacity, opacityFrom, opacityTo, opacityDuration, colorWeight, colorWeightFrom,
                              colorWeightTo, colorDuration, scaleWeight, scaleWeightFrom, scaleWeightTo, scaleDuration}) {
        nested.Write(value);
    }
    for (const qelVec3* v : {&color, &colorFrom, &colorTo, &outlineColor, &effectScale, &effectScaleFrom, &effectScaleTo}) {
        nested.Write(*v);
    }
    nested.Write(static_cast<int32>(running ? 1 : 0));
    nested.WriteString(programName);
    nested.Write(static_cast<int32>(outlineOn ? 1 : 0));
    // A cursor three elements past the start is saved as 3; without a program the offset is 0.
    const int64 position = programStart && programCounter ? programCounter - programStart : 0;
    nested.Write(position);
    archive.AddArchive(nested);
}

void qelActorFxState::Deserialize(qelBlockArchive& archive) {
    qelBlockArchive nested;
    if (!archive.ReadNextArchive(nested)) return;
    nested.ReadNext(state);
    for (float* value : {&timer, &opacity, &opacityFrom, &opacityTo, &opacityDuration, &colorWeight, &colorWeightFrom,
                         &colorWeightTo, &colorDuration, &scaleWeight, &scaleWeightFrom, &scaleWeightTo, &scaleDuration}) {
        nested.ReadNext(*value);
    }
    for (qelVec3* v : {&color, &colorFrom, &colorTo, &outlineColor, &effectScale, &effectScaleFrom, &effectScaleTo}) {
        nested.ReadNext(*v);
    }
    int32 flag = 0;
    nested.ReadNext(flag);
    running = flag == 1;
    nested.ReadNextString(programName);
    nested.ReadNext(flag);
    outlineOn = flag == 1;
    int64 position = 0;
    nested.ReadNext(position);
    // The failure is passed to the outer archive, since the nested one is local to this call.
    if (nested.HasFailed()) {
        archive.FailLoad(qelStr::Format("actor effect state: %s", nested.GetError()));
        return;
    }
    const qelActorFxProgram found = g_pActorFxManager->Find(programName.c_str());
    // The name may no longer be known. If the pointers are null, the next Run then clears running.
    if (!found.IsValid()) return;
    program = found;
    programStart = program->begin();
    // With a program of 10 elements, a saved 9 is kept, while 10, 12 or -1 restarts at 0.
    const bool inside = position >= 0 && position < static_cast<int64>(program->Length());
    programCounter = programStart + (inside ? position : 0);
}

namespace {

// Holds the programs by name; the effect files fill it.
class qelActorFxManagerLocal final : public qelActorFxManager {
public:
    void LoadAll() override {}
    void Load(const char*) override {}
    qelActorFxProgram Find(const char* name) const override {
        const auto* node = m_programs.Find(name ? name : "");
        return node ? node->value : qelActorFxProgram();
    }

private:
    qelHashMap<qelStr, qelActorFxProgram> m_programs;
};

qelActorFxManagerLocal s_actorFxManager;

}  // namespace

qelActorFxManager* g_pActorFxManager = &s_actorFxManager;
