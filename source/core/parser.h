#pragma once
// The parser: opens text files from the package file system, runs them
// through the C preprocessor and keeps the stack of lexers over them, the
// stack of open file names and the lexer-level macro table. One global
// instance, g_parser, serves the whole program (main thread only).

#include <array>

#include "core/lexer.h"
#include "core/types.h"
#include "framework/hashList.h"

// A macro defined by a #define line that the lexer itself read.
struct defineItem_t {
    char value[qelLexer::MAX_TOKEN];
    char fileName[qelLexer::MAX_TOKEN];
    int32 type;
    int32 line;
    int32 column;
    int32 position;
};

class qelParser {
public:
    static constexpr int32 MAX_LEXERS = 128;
    static constexpr int32 MAX_FILE_NAMES = 128;
    static constexpr int32 MAX_NAME = 512;

    enum charClass_t : uint8 {
        CC_NUMBER = 0,      // digits, '-', '.'
        CC_IDENTIFIER = 1,  // letters and '_'
        CC_SYMBOL = 2,      // other printable bytes but the double quote
        CC_STRING = 3,      // the double quote
        CC_OTHER = 4,       // NUL, other control bytes, 0x80 to 0xFF
        CC_CR = 5,
        CC_LF = 6,
        CC_SPACE = 7,
        CC_TAB = 8,
        CC_DELETE = 9
    };

    qelParser() = default;
    qelParser(const qelParser&) = delete;
    qelParser& operator=(const qelParser&) = delete;

    static charClass_t CharClass(uint8 c) { return static_cast<charClass_t>(s_charClasses[c]); }

    // Preprocesses a file of the package file system with the space-separated
    // defines (and QEL_WIN32) and pushes a lexer over the result; null when
    // the file is missing or the preprocessor produced nothing. With line
    // markers the text keeps the preprocessor's `#line N "file"` lines.
    qelLexer* Open(const char* path, const char* defines = nullptr, bool lineMarkers = false);
    // Pushes a lexer over a tagged-heap text block, without preprocessing,
    // and the name as the current file; the lexer owns the block.
    qelLexer* OpenBuffer(const char* name, char* text, int32 length);
    // Pops the current lexer and the current file name.
    void Close();
    // True while the file group of the lexer has tokens left; follows
    // #include and #define lines and moves `lexer` into and out of included
    // files.
    bool TokensLeft(qelLexer*& lexer);

    qelLexer* PushLexer(const char* name, char* text, int32 length);
    void PopLexer();
    void PushFileName(const char* name);
    void PopFileName();
    bool IsFileOpen(const char* name) const;

    [[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    defineItem_t* FindDefine(const char* name) const { return m_defines.Find(name); }
    defineItem_t* AddDefine(const char* name) { return m_defines.Add(name); }
    void ClearDefines() { m_defines.Clear(); }

    qelLexer* GetCurrentLexer() const { return m_pCurrentLexer; }
    int32 LexerCount() const { return m_lexerCount; }
    int32 FileNameCount() const { return m_fileNameCount; }
    // The name on top of the file-name stack, or null.
    const char* CurrentFileName() const;

private:
    static constexpr std::array<uint8, 256> BuildCharClasses();
    static const std::array<uint8, 256> s_charClasses;

    // Reads one directive after '#'; false when it is none of ours and the
    // caller must see the '#' itself.
    bool ReadDirective(qelLexer*& lexer);

    qelLexer* m_pCurrentLexer = nullptr;
    qelLexer* m_pLexers[MAX_LEXERS] = {};
    int32 m_lexerCount = 0;
    char m_fileNames[MAX_FILE_NAMES][MAX_NAME] = {};
    int32 m_fileNameCount = 0;
    qelHashList<defineItem_t> m_defines;
};

extern qelParser g_parser;
