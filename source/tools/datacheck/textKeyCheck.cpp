/*
 * Scans package files and C++ sources for quoted texts that are whole text references and looks
 * each one up in the English strings. DataCheck_CheckTextKeys feeds whole files to one KeyChecker,
 * which loads the strings once. For each file a QuotedTexts walker yields the quoted texts one by
 * one with their lines, and IsReference decides which are looked up. The walker holds only a
 * position and a line count, so every step that moves past a newline has to keep the count right.
 */
#include "tools/datacheck/textKeyCheck.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/translation/translationLocal.h"
#include "system/system.h"

namespace {

// Plain ASCII ranges give the same answer under any locale, and a negative char is simply refused.
bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "$" and at least one identifier character, nothing else: a text the
// translation replaces as a whole.
bool IsReference(const std::string& text) {
    // "$str_12" is a reference; "$" alone is too short, and "$a b" fails at the space.
    if (text.size() < 2 || text[0] != '$') return false;
    return std::all_of(text.begin() + 1, text.end(), IsIdentifierChar);
}

// Walks a text's quoted strings, leaving out line and block comments and,
// for C++, character literals (a '"' opens no string). Escapes stay as
// written: a reference holds none.
class QuotedTexts {
public:
    // The walker keeps a reference to the text, so the text must outlive it.
    QuotedTexts(const std::string& text, bool cpp) : m_text(text), m_cpp(cpp) {}

    // The next quoted text and the line it starts on; false at the end.
    bool Next(std::string& quoted, int32& line) {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\n') m_line++;
            if (StartsWith("//")) {
                // SkipPast also takes the newline that ends the comment, so the test above never
                // sees it and the line is counted by hand.
                SkipPast("\n", false);
                m_line++;
            } else if (StartsWith("/*")) {
                SkipPast("*/", true);
            } else if (c == '"' || (m_cpp && c == '\'')) {
                line = m_line;
                quoted = ReadLiteral(c);
                // A character literal is read only to get past it. Without that, the '"' in C++
                // code would open a string and turn the quoting around for what follows. In
                // package files an apostrophe is an ordinary character.
                if (c == '"') return true;
            } else {
                m_at++;
            }
        }
        return false;
    }

private:
    bool StartsWith(const char* marker) const { return m_text.compare(m_at, std::strlen(marker), marker) == 0; }

    void SkipPast(const char* marker, bool countLines) {
        const size_t end = m_text.find(marker, m_at + 2);
        const size_t stop = end == std::string::npos ? m_text.size() : end + std::strlen(marker);
        if (countLines) m_line += static_cast<int32>(std::count(m_text.begin() + m_at, m_text.begin() + stop, '\n'));
        m_at = stop;
    }

    std::string ReadLiteral(char quote) {
        std::string literal;
        // An unclosed literal ends at the newline, which is left in place for Next to count.
        for (m_at++; m_at < m_text.size() && m_text[m_at] != quote && m_text[m_at] != '\n'; m_at++) {
            // The backslash and the character after it are taken together, so an escaped quote
            // does not end the literal.
            if (m_text[m_at] == '\\' && m_at + 1 < m_text.size()) literal += m_text[m_at++];
            literal += m_text[m_at];
        }
        if (m_at < m_text.size() && m_text[m_at] == quote) m_at++;
        return literal;
    }

    const std::string& m_text;
    bool m_cpp;
    size_t m_at = 0;
    int32 m_line = 1;
};

class KeyChecker {
public:
    KeyChecker() { m_translation.Load(); }

    void CheckText(const std::string& text, const char* file, bool cpp) {
        QuotedTexts texts(text, cpp);
        std::string quoted;
        int32 line = 0;
        while (texts.Next(quoted, line)) {
            // A reference that Translate hands back unchanged has no English string.
            if (!IsReference(quoted) || m_translation.Translate(quoted.c_str()) != quoted.c_str()) continue;
            g_pSystem->Warning("%s:%i: \"%s\" has no English string\n", file, line, quoted.c_str());
        }
    }

private:
    qelTranslationLocal m_translation;
};

bool IsSourceFile(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h";
}

// Sorted, so the messages come in the same order on every machine.
std::vector<std::filesystem::path> SourceFiles(const char* folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code forms report a folder that cannot be opened or walked without throwing. The
    // walk stops at the first error, and the files found until then are still returned.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file() && IsSourceFile(it->path())) files.push_back(it->path());
    }
    if (error) g_pSystem->Warning("%s: cannot list the sources (%s)\n", folder, error.message().c_str());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

void DataCheck_CheckTextKeys(const qelArray<qelStr>& packageFiles, const qelArray<qelStr>& sourceFolders) {
    KeyChecker checker;
    for (const qelStr& name : packageFiles) {
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(name.c_str(), &data, g_tagFile);
        // The length is passed explicitly, so the text needs no terminating zero. The buffer is
        // freed on its own test below, also when the file was empty.
        if (size > 0 && data) checker.CheckText(std::string(static_cast<const char*>(data), size), name.c_str(), false);
        if (data) QEL_FREE(data);
    }
    for (const qelStr& folder : sourceFolders) {
        for (const std::filesystem::path& path : SourceFiles(folder.c_str())) {
            std::ifstream file(path, std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            checker.CheckText(text.str(), path.c_str(), true);
        }
    }
}
