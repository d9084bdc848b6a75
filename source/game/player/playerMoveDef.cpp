/*
 * Fills a player's movement settings from a dictionary of text values. Two tables pair each key
 * with the member it sets and a default, and Parse walks both, so a new setting needs only a
 * member and a table row.
 */
#include <cmath>
#include <cstdlib>

#include "framework/dict.h"
#include "game/player/puppet.h"

namespace {

struct floatKey_t {
    // The key must match the dictionary's spelling, while the member pointer lets one loop write
    // any float of the definition.
    const char* key;
    float playerMoveDef_t::*field;
    float fallback;
};

struct boolKey_t {
    const char* key;
    bool playerMoveDef_t::*field;
    bool fallback;
};

constexpr floatKey_t FLOAT_KEYS[] = {
    {"frontspeed", &playerMoveDef_t::frontspeed, 1.5f},
    {"backspeed", &playerMoveDef_t::backspeed, 1.5f},
    {"sidespeed", &playerMoveDef_t::sidespeed, 1.5f},
    {"bobspeed", &playerMoveDef_t::bobspeed, 14.0f},
    {"viewHeight", &playerMoveDef_t::viewHeight, 44.0f},
    {"minPitch", &playerMoveDef_t::minPitch, -90.0f},
    {"maxPitch", &playerMoveDef_t::maxPitch, 90.0f},
    {"turnFactor", &playerMoveDef_t::turnFactor, 1.0f},
    {"frontaccel", &playerMoveDef_t::frontaccel, 1.0f},
    {"backaccel", &playerMoveDef_t::backaccel, 1.0f},
    {"sideaccel", &playerMoveDef_t::sideaccel, 1.0f},
    {"frontdeaccel", &playerMoveDef_t::frontdeaccel, 1.0f},
    {"backdeaccel", &playerMoveDef_t::backdeaccel, 1.0f},
    {"sidedeaccel", &playerMoveDef_t::sidedeaccel, 1.0f},
};

constexpr boolKey_t BOOL_KEYS[] = {
    {"bAllowThrust", &playerMoveDef_t::bAllowThrust, false},
    {"bAllowCrouch", &playerMoveDef_t::bAllowCrouch, true},
    {"bAllowJump", &playerMoveDef_t::bAllowJump, true},
    {"bAllowClimb", &playerMoveDef_t::bAllowClimb, true},
};

}  // namespace

// A posture comes from data: a value that is no finite number would poison
// every speed and angle it reaches, so it reads as its default.
void playerMoveDef_t::Parse(const qelDict& dict) {
    for (const floatKey_t& entry : FLOAT_KEYS) {
        const qelDict::node_t* node = dict.Find(entry.key);
        // The default stands in for a missing key only; text without a leading number, such as
        // "fast", gives 0 from atof, which is finite and is kept.
        const float value = node ? static_cast<float>(std::atof(node->value.c_str())) : entry.fallback;
        this->*entry.field = std::isfinite(value) ? value : entry.fallback;
    }
    for (const boolKey_t& entry : BOOL_KEYS) {
        const qelDict::node_t* node = dict.Find(entry.key);
        // Any nonzero integer is true, so "2" turns a setting on, but the word "true" reads as 0
        // and turns it off.
        this->*entry.field = node ? std::atoi(node->value.c_str()) != 0 : entry.fallback;
    }
}
