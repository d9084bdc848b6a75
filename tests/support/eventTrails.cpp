#include "support/eventTrails.h"

#include "game/event.h"
#include "game/particles/screenShake.h"

void ScopedEventTrails::Switch(bool on) {
    qelActionEvent::SetRecording(on);
    qelScreenShakeEmitter::SetRecording(on);
}
