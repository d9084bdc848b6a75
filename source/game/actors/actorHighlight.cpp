/*
 * Scales a colour by the highlight's record while the highlight's own program runs: a channel of
 * 200 tinted by 51 gives 40.
 */
#include "game/actors/actorHighlight.h"

#include <cstring>

qelVec3 qelActorHighlight::Tint(const qelVec3& color, int32 entry, const qelStr& runningProgram) const {
    if (!on || entry < 0 || entry > 1 || !colors[entry]) return color;
    if (std::strcmp(runningProgram.c_str(), effectName.c_str()) != 0) return color;
    const qelVec3& by = colors[entry]->rgb;
    return qelVec3(color.x * by.x / 255.0f, color.y * by.y / 255.0f, color.z * by.z / 255.0f);
}
