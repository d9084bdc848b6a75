#pragma once
// Runs a test in a fresh working folder (the base path) and reads back the
// conditions of the assertion dumps that the engine assertion wrote there.

#include <cstdio>
#include <string>
#include <vector>

#include "support/tempDir.h"

class AssertDumps {
public:
    // Conditions of "assert_0000.txt", "assert_0001.txt", ... in order.
    std::vector<std::string> Conditions() const {
        std::vector<std::string> conditions;
        for (int i = 0;; i++) {
            char name[32];
            std::snprintf(name, sizeof(name), "assert_%04d.txt", i);
            const std::string text = m_work.Dir().Read(name);
            if (text.empty()) return conditions;
            const std::string marker = "Condition: ";
            const size_t start = text.find(marker);
            const size_t end = text.find('\n', start);
            conditions.push_back(start == std::string::npos ? "" : text.substr(start + marker.size(), end - start - marker.size()));
        }
    }

private:
    ScopedWorkDir m_work;
};
