#pragma once
// What a case needs from the machine beyond the build: programs (the X
// server, xdotool), packages (a font) or an X display. A developer running
// one test program by hand on a machine without them gets a skip that names
// what is missing. Under scripts/test, and wherever CI is set, scripts/setup
// has installed every one of them, so a missing one is a broken set-up: the
// case fails, naming it, rather than passing as a skip. The kernel refusing
// user namespaces is no missing package (some containers forbid them): it
// stays a skip everywhere, under one reason that the run's summary counts.

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace neededtools {

// The skip reason of a case that needs a network namespace the kernel does
// not give.
inline constexpr const char* NO_USER_NAMESPACES = "the kernel refuses user namespaces";

// "" when every program is on PATH, else the missing ones, ", " between.
std::string MissingPrograms(std::initializer_list<const char*> programs);

// Whether a missing program, package or display fails the case:
// QEL_TESTS_REQUIRE_TOOLS=1 (scripts/test) or CI set to anything but "",
// "0" or "false".
bool MissingFails();

}  // namespace neededtools

// The programs a case needs to start the game on its own X server and type
// into it; its window is read through Xlib, which needs nothing more.
inline std::string MissingToTypeIntoTheGame() { return neededtools::MissingPrograms({"Xvfb", "xdotool"}); }

// Skips (by hand) or fails (scripts/test, CI) the case when `missing`, the
// text naming what it lacks, is not empty.
#define REQUIRE_OR_SKIP(missing)                                                                             \
    do {                                                                                                     \
        const std::string neededToolsMissing_ = (missing);                                                   \
        if (!neededToolsMissing_.empty()) {                                                                  \
            if (neededtools::MissingFails()) {                                                               \
                FAIL() << "missing: " << neededToolsMissing_ << " (scripts/setup installs what the suite needs)"; \
            }                                                                                                \
            GTEST_SKIP() << "missing: " << neededToolsMissing_;                                              \
        }                                                                                                    \
    } while (0)
