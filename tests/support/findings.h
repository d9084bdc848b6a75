#pragma once
// What a program test found wrong, one line per failed check, so that a run
// in a child process (a network namespace of the test's own) can hand every
// finding back as one text.

#include <string>

class Findings {
public:
    bool Check(bool condition, const std::string& what) {
        if (!condition) m_text += what + "\n";
        return condition;
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};
