#pragma once
// A temporary folder that is removed with everything in it when it goes away,
// and the whole-file read the tests share.

#include <filesystem>
#include <string>

// The whole contents of a file, or "" when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

    // Writes a file below the folder (folders on the way are made) and returns its path.
    std::string Write(const std::string& name, const std::string& contents) const;
    // The whole contents of a file below the folder, or "" when it cannot be read.
    std::string Read(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

// Makes the current working folder a fresh temporary one for the scope.
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();

    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::filesystem::path m_previous;
};
