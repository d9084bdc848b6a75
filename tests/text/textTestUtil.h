#pragma once
// Shared helpers of the text-format tests: lexers over texts in the tagged
// heap, token lists, a package of files mounted in the package file system,
// and a folder of loose files that it reads in developer mode.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "core/lexer.h"
#include "core/memHeap.h"
#include "core/parser.h"
#include "support/tempDir.h"
#include "zipWriter.h"

struct Token {
    int32 type;
    std::string text;
    bool operator==(const Token& other) const { return type == other.type && text == other.text; }
};

inline std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << "{" << token.type << ", \"" << token.text << "\"}";
}

// A NUL-terminated copy of the text in a heap block, as the parser's own
// texts are; with terminated clear the block holds the text only.
inline char* HeapText(const std::string& text, bool terminated = true) {
    const size_t size = text.size() + (terminated ? 1 : 0);
    char* block = static_cast<char*>(QEL_MALLOC(size == 0 ? 1 : size, g_tagStatic));
    std::memcpy(block, text.data(), text.size());
    if (terminated) block[text.size()] = '\0';
    return block;
}

// A lexer over the text, pushed on the parser's stack for the scope.
class ScopedLexer {
public:
    explicit ScopedLexer(const std::string& text, uint32 flags = 0, const char* name = "test.txt",
                         bool terminated = true)
        : m_pLexer(g_parser.OpenBuffer(name, HeapText(text, terminated), static_cast<int32>(text.size()))) {
        m_pLexer->SetFlags(flags);
    }
    ~ScopedLexer() { g_parser.Close(); }
    ScopedLexer(const ScopedLexer&) = delete;
    ScopedLexer& operator=(const ScopedLexer&) = delete;

    qelLexer* operator->() const { return m_pLexer; }
    qelLexer* Get() const { return m_pLexer; }

private:
    qelLexer* m_pLexer;
};

// Every token up to and including the end (kind 24, or kind 0 with no text).
inline std::vector<Token> ReadAll(qelLexer* lexer, bool useFind = false) {
    std::vector<Token> tokens;
    for (int guard = 0; guard < 10000; guard++) {
        if (useFind) lexer->Find();
        else lexer->ReadToken();
        tokens.push_back({lexer->GetTokenType(), lexer->GetToken()});
        if (lexer->IsEndToken()) break;
    }
    return tokens;
}

inline std::vector<Token> Lex(const std::string& text, uint32 flags = 0) {
    ScopedLexer lexer(text, flags);
    return ReadAll(lexer.Get());
}

// Loose files under a temporary base path, read through the package file
// system in developer mode for the scope.
class LooseFiles {
public:
    LooseFiles() : m_basePath(qf_basepath.GetValue()), m_developer(developer.GetValue()) {
        qf_basepath.Set(m_dir.Path().c_str());
        developer.Set("1");
    }
    ~LooseFiles() {
        qf_basepath.Set(m_basePath.c_str());
        developer.Set(m_developer.c_str());
    }
    LooseFiles(const LooseFiles&) = delete;
    LooseFiles& operator=(const LooseFiles&) = delete;

    std::string Write(const std::string& name, const std::string& contents) const { return m_dir.Write(name, contents); }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_basePath;
    std::string m_developer;
};

// A package written into a temporary folder (which is also the base path)
// and mounted for the scope; developer mode is off, so only the package
// answers. The scope ends with the package file system's shutdown.
class MountedPackage {
public:
    using FileList = std::vector<std::pair<std::string, std::string>>;

    explicit MountedPackage(const FileList& files)
        : m_basePath(qf_basepath.GetValue()), m_developer(developer.GetValue()) {
        ZipWriter zip;
        for (const auto& [name, data] : files) zip.Add(name, data, ZipEntrySpec::DEFLATED);
        m_path = zip.WriteTo(m_dir.File("test.qpf"));
        g_pPakFile->Init();
        qf_basepath.Set(m_dir.Path().c_str());
        developer.Set("0");
        g_pPakFile->LoadZipFile(m_path.c_str(), false);
    }
    ~MountedPackage() {
        g_pPakFile->Shutdown();
        qf_basepath.Set(m_basePath.c_str());
        developer.Set(m_developer.c_str());
    }
    MountedPackage(const MountedPackage&) = delete;
    MountedPackage& operator=(const MountedPackage&) = delete;

    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_path;
    std::string m_basePath;
    std::string m_developer;
};

// Leaves the parser as a test found it: lexer-level macros otherwise live for
// the whole run, and every opened lexer and file name must have been released.
class ParserStateTest : public testing::Test {
protected:
    void TearDown() override {
        g_parser.ClearDefines();
        EXPECT_EQ(g_parser.LexerCount(), 0);
        EXPECT_EQ(g_parser.FileNameCount(), 0);
    }
};
