#pragma once
// Runs a test in a fresh working folder (the base path) and reads back the
// conditions of the assertion dumps that the engine assertion wrote there.

#include <cstdio>
#include <string>
#include <vector>

#include "support/tempDir.h"

// Conditions of "assert_0000.txt", "assert_0001.txt", ... in the folder, in
// order. The dumps go to the base path, which is the working folder unless a
// test has set qf_basepath.
inline std::vector<std::string> AssertConditionsIn(const TempDir& dir) {
    std::vector<std::string> conditions;
    for (int i = 0;; i++) {
        char name[32];
        std::snprintf(name, sizeof(name), "assert_%04d.txt", i);
        const std::string text = dir.Read(name);
        if (text.empty()) return conditions;
        const std::string marker = "Condition: ";
        const size_t start = text.find(marker);
        const size_t end = text.find('\n', start);
        conditions.push_back(start == std::string::npos ? "" : text.substr(start + marker.size(), end - start - marker.size()));
    }
}

class AssertDumps {
public:
    std::vector<std::string> Conditions() const { return AssertConditionsIn(m_work.Dir()); }

private:
    ScopedWorkDir m_work;
};
