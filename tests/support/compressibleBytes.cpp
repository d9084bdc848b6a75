/*
 * Builds repeatable text from a few words, chosen by a generator's top bits, with occasional stray
 * letters.
 */
#include "support/compressibleBytes.h"

std::string CompressibleBytes(size_t count, uint32_t seed) {
    static const char* const words[] = {"actor ", "weapon ", "{ ", "} ", "\"model\" ", "origin ", "0.5 ", "\n"};
    std::string out;
    out.reserve(count + 16);
    uint32_t state = seed;
    while (out.size() < count) {
        state = state * 1664525u + 1013904223u;
        out += words[(state >> 24) & 7];
        if ((state & 0xF00) == 0) out.push_back(char('a' + (state >> 12) % 26));
    }
    // The last word may overshoot count.
    out.resize(count);
    return out;
}
