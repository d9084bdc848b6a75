/*
 * Looks programs up through FindProgram and reads the environment to decide whether a lack is a
 * failure.
 */
#include "support/neededTools.h"

#include <cstdlib>
#include <cstring>

#include "support/childProcess.h"

namespace neededtools {

std::string MissingPrograms(std::initializer_list<const char*> programs) {
    std::string missing;
    for (const char* program : programs) {
        if (!FindProgram(program).empty()) continue;
        if (!missing.empty()) missing += ", ";
        missing += program;
    }
    return missing;
}

bool MissingFails() {
    const char* required = std::getenv("QEL_TESTS_REQUIRE_TOOLS");
    // Only exactly "1" decides here; another value, even "0", does not turn failing off but leaves
    // the answer to CI.
    if (required && std::strcmp(required, "1") == 0) return true;
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

}  // namespace neededtools
