/*
 * Forwards the guard's switch here, so its header needs no event header.
 */
#include "support/eventTrails.h"

#include "game/events/event.h"

void ScopedEventTrails::Switch(bool on) {
    qelActionEvent::SetRecording(on);
}
