/*
 * Keeps shake requests in one record trail, built on first use, so that spawning a shake, reading
 * the list back and switching recording all act on the same storage.
 */
#include "game/particles/screenShake.h"

#include "framework/recordTrail.h"

namespace {
qelRecordTrail<screenShakeRecord_t>& Trail() {
    static qelRecordTrail<screenShakeRecord_t> trail;
    return trail;
}
}  // namespace

void qelScreenShakeEmitter::SpawnShake(const qelVec3& position, const qelVec3& shake, float radius, bool flag) {
    Trail().Add({position, shake, radius, flag});
}

qelArray<screenShakeRecord_t>& qelScreenShakeEmitter::Recorded() { return Trail().Records(); }

void qelScreenShakeEmitter::SetRecording(bool on) { Trail().SetRecording(on); }
