/*
 * Runs a pattern over a text and copies a match into the caller's struct, which stays as it was
 * when nothing matches.
 */
#include "support/textPattern.h"

#include <regex>

namespace {

void Keep(const std::smatch& found, PatternMatch* match) {
    if (!match) return;
    match->position = static_cast<std::size_t>(found.position(0));
    match->groups.clear();
    // A group that took no part in the match gives an empty string, so the indexes still follow
    // the pattern's groups.
    for (const auto& group : found) match->groups.push_back(group.str());
}

}  // namespace

bool MatchesWhole(const std::string& text, const std::string& pattern, PatternMatch* match) {
    std::smatch found;
    if (!std::regex_match(text, found, std::regex(pattern))) return false;
    Keep(found, match);
    return true;
}

bool ContainsPattern(const std::string& text, const std::string& pattern, PatternMatch* match) {
    std::smatch found;
    if (!std::regex_search(text, found, std::regex(pattern))) return false;
    Keep(found, match);
    return true;
}
