#include "support/eventTrails.h"

#include "game/event.h"

void ScopedEventTrails::Switch(bool on) {
    qelActionEvent::SetRecording(on);
}
