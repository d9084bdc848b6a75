/*
 * Looks up the functions of OpenAL's effects extension by name and stores them as typed pointers,
 * which stay null for a name OpenAL does not know.
 */
#include "system/al/efx.h"

namespace {

template <typename F>
bool Fetch(F& function, const char* name) {
    function = reinterpret_cast<F>(alGetProcAddress(name));
    return function != nullptr;
}

}  // namespace

bool qelEfxFunctions::Load() {
    bool found = Fetch(alGenEffects, "alGenEffects");
    // The &= does not stop at a failure as && would: the later pointers are still fetched, while
    // one missing name makes the answer false.
    found &= Fetch(alDeleteEffects, "alDeleteEffects");
    found &= Fetch(alIsEffect, "alIsEffect");
    found &= Fetch(alEffecti, "alEffecti");
    found &= Fetch(alEffectf, "alEffectf");
    found &= Fetch(alGenFilters, "alGenFilters");
    found &= Fetch(alDeleteFilters, "alDeleteFilters");
    found &= Fetch(alIsFilter, "alIsFilter");
    found &= Fetch(alFilteri, "alFilteri");
    found &= Fetch(alFilterf, "alFilterf");
    found &= Fetch(alGenAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots");
    found &= Fetch(alDeleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots");
    found &= Fetch(alAuxiliaryEffectSloti, "alAuxiliaryEffectSloti");
    found &= Fetch(alSource3i, "alSource3i");
    return found;
}
