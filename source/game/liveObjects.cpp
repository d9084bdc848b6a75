#include "game/liveObjects.h"

#include <unordered_set>

namespace {

// Built on first use, so that objects made during static construction find it.
std::unordered_set<const qelObject*>& LiveSet() {
    static std::unordered_set<const qelObject*> live;
    return live;
}

}  // namespace

void qelLiveObjects::Add(const qelObject* object) { LiveSet().insert(object); }

void qelLiveObjects::Remove(const qelObject* object) { LiveSet().erase(object); }

bool qelLiveObjects::Contains(const qelObject* object) { return object && LiveSet().count(object) != 0; }
