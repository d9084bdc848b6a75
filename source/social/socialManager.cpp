#include "social/socialManager.h"

#include <cstdlib>

// Callers format the name with "%s": without "USERNAME" it is empty, never null.
const char* qelSocialManager::GetUserName(int32) {
    const char* name = std::getenv("USERNAME");
    return name ? name : "";
}
