#pragma once
// The engine's assertion: stays active in the shipped program. A failed check
// writes a numbered dump with a backtrace and asks whether to exit or continue;
// after "Continue" the caller carries on as if the check had passed.

void Assert_Fail(const char* condition, const char* file, int line);

#define qelAssert(cond)                                   \
    do {                                                  \
        if (!(cond)) Assert_Fail(#cond, __FILE__, __LINE__); \
    } while (0)
