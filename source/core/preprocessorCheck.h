#pragma once
// The directives the preprocessor library must never be given. It reads
// freed memory when it expands __FILE__ written in an #include, #line, #if or
// #elif line, and a file may include itself through a name made by a macro;
// so an #include takes a plain "name" or <name> only, and those lines may
// not name __FILE__. The check reads a text the way the library does: lines
// joined by a backslash before the line feed, comments (a block comment may
// carry a directive over several lines), and string and character literals,
// which end at the line's end when they are not closed.

#include "core/types.h"

struct unsafeDirective_t {
    int32 line = 0;              // where the directive's '#' stands, from 1
    const char* pReason = nullptr;  // what is wrong with it
};

class qelPreprocessorCheck {
public:
    // False, with the first unsafe directive, when the text holds one.
    static bool CheckDirectives(const char* text, int32 size, unsafeDirective_t& found);
};
