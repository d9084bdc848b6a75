/*
 * Makes a uniquely named folder under the system's temporary one, and a guard that works inside
 * such a folder.
 */
#include "support/tempDir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qeltest-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable buffer; when it fails it returns
    // null and the path stays empty.
    char* made = mkdtemp(pattern.data());
    m_path = made ? std::filesystem::path(made) : std::filesystem::path();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // With the error code, a failed removal does not throw out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& contents) const {
    std::filesystem::path file = m_path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << contents;
    return file.string();
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TempDir::Read(const std::string& name) const { return ReadWholeFile(m_path / name); }

ScopedWorkDir::ScopedWorkDir() : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(m_dir.Path());
}

// This runs before m_dir is destroyed, so the process has left the folder when it is removed.
ScopedWorkDir::~ScopedWorkDir() { std::filesystem::current_path(m_previous); }
