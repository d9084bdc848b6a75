#include "social/socialManager.h"

#include <cstdlib>

namespace {

const char* EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// The login name stands in for the service's. Linux sessions rarely set
// "USERNAME" but always "USER". Callers format the name with "%s": it is
// empty, never null, when neither is set.
const char* qelSocialManager::GetUserName(int32) {
    const char* name = EnvText("USERNAME");
    return *name ? name : EnvText("USER");
}
