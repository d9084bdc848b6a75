#pragma once
// A check of a definition text that comes from the user's disk (progress
// files, not packaged data) before the parser reads it: the parser ends the
// program on a block without "{", an unclosed string, an unknown symbol or
// a token that is too long, which is right for the game's own data but not
// for a file the user may have damaged. The check reads the text the way
// the lexer does and names the first fault it finds.

#include "core/types.h"

struct defTextFault_t {
    int32 line = 0;                 // from 1
    const char* pReason = nullptr;  // what is wrong there
};

class qelDefTextCheck {
public:
    // True when the parser can read the whole text; otherwise false with
    // the first fault.
    static bool Check(const char* text, int32 length, defTextFault_t& fault);
};
