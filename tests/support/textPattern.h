#pragma once
// Regular expressions (ECMAScript grammar) for the tests' checks of logs and
// dumps. They are compiled in textPattern.cpp alone: <regex> costs seconds of
// compile time in every file that includes it.

#include <cstddef>
#include <string>
#include <vector>

struct PatternMatch {
    std::size_t position = 0;         // where the whole match begins in the text
    std::vector<std::string> groups;  // [0] the whole match, then each group
};

// Whether the whole text matches the pattern.
bool MatchesWhole(const std::string& text, const std::string& pattern, PatternMatch* match = nullptr);
// Whether some part of the text matches the pattern (the first such part in `match`).
bool ContainsPattern(const std::string& text, const std::string& pattern, PatternMatch* match = nullptr);
