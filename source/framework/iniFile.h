#pragma once
// Ini-style text files under the base path: "[section]" lines, then lines of
// "key = value"; a ';' at the start of a token begins a comment up to the end
// of the line. Each section becomes one dictionary; a key repeated in one
// section is kept twice and the later one is found.

#include "core/types.h"
#include "framework/dict.h"
#include "framework/hashList.h"

class qelIniFile {
public:
    qelIniFile() = default;
    explicit qelIniFile(const char* name) { Load(name); }
    ~qelIniFile() { Clear(); }
    qelIniFile(const qelIniFile&) = delete;
    qelIniFile& operator=(const qelIniFile&) = delete;

    // Reads the file at the name under the base path; false when it cannot be read.
    bool Load(const char* name);
    void Clear();

    // The section's dictionary, or null.
    qelDict* FindSection(const char* name) const { return m_sections.Find(name); }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void Parse(class qelLexer* lexer);

    qelHashList<qelDict> m_sections;
    bool m_bLoaded = false;
};
