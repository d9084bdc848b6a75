#include "game/liveObjects.h"

#include <unordered_set>

namespace {

// Built on first use and never destroyed: objects made during static
// construction find it, and objects freed during static destruction still
// find it there.
std::unordered_set<const qelObject*>& LiveSet() {
    static auto* live = new std::unordered_set<const qelObject*>;
    return *live;
}

}  // namespace

void qelLiveObjects::Add(const qelObject* object) { LiveSet().insert(object); }

void qelLiveObjects::Remove(const qelObject* object) { LiveSet().erase(object); }

bool qelLiveObjects::Contains(const qelObject* object) { return object && LiveSet().count(object) != 0; }
