/*
 * Keeps two parallel stacks, lexers and file names, which Open() and OpenBuffer() push together
 * and Close() pops together. Open() sends the text through qelPreprocessor first, while
 * OpenBuffer() takes it as it is, with its directives still in place. TokensLeft() peeks at the
 * next token, lets ReadDirective() act on a directive, and returns to the includer when an
 * included file ends. A shared group number ties an included lexer to its includer.
 */
#include "core/parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/assert.h"
#include "core/memHeap.h"
#include "core/preprocessor.h"
#include "framework/array.h"
#include "system/system.h"

qelParser g_parser;

constexpr std::array<uint8, 256> qelParser::BuildCharClasses() {
    std::array<uint8, 256> classes{};
    for (int c = 0; c < 256; c++) {
        uint8 cls = CC_OTHER;
        // Digits, letters, '-', '.' and the double quote (0x22) all lie within 0x21 to 0x7E, so
        // their tests must precede the symbol range, which would otherwise claim them.
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') cls = CC_NUMBER;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') cls = CC_IDENTIFIER;
        else if (c == '"') cls = CC_STRING;
        else if (c >= 0x21 && c <= 0x7E) cls = CC_SYMBOL;
        else if (c == '\r') cls = CC_CR;
        else if (c == '\n') cls = CC_LF;
        else if (c == ' ') cls = CC_SPACE;
        else if (c == '\t') cls = CC_TAB;
        else if (c == 0x7F) cls = CC_DELETE;
        classes[c] = cls;
    }
    return classes;
}

// Built at compile time, so static constructors in other files can already call CharClass().
constinit const std::array<uint8, 256> qelParser::s_charClasses = qelParser::BuildCharClasses();

// ---------------------------------------------------------------------------
// Opening texts

qelLexer* qelParser::Open(const char* path, const char* defines, bool lineMarkers) {
    qelStr defineText;
    if (defines && *defines) {
        defineText = defines;
        defineText += ' ';
    }
    // Data files may test this to know they are read by the game.
    defineText += "QEL_WIN32 ";
    qelArray<qelStr> defineList;
    defineText.Split(' ', defineList);

    qelPreprocessor::result_t result;
    // Nothing has been pushed at this point, so a null return must not be paired with Close().
    if (!qelPreprocessor::Run(path, defineList, result, lineMarkers)) return nullptr;
    // Output that comes with any report at all is fatal; the block is freed first because Error
    // does not return.
    if (!result.diagnostics.IsEmpty()) {
        QEL_FREE(result.pOutput);
        g_pSystem->Error("%s", result.diagnostics.c_str());
    }

    // The lexer goes on before the name, so the nesting error in PushLexer() still names the file
    // that asked for this one.
    qelLexer* lexer = PushLexer(path, result.pOutput, result.outputLength);
    PushFileName(path);
    return lexer;
}

qelLexer* qelParser::OpenBuffer(const char* name, char* text, int32 length) {
    qelLexer* lexer = PushLexer(name, text, length);
    PushFileName(name);
    return lexer;
}

void qelParser::Close() {
    PopLexer();
    PopFileName();
}

// ---------------------------------------------------------------------------
// Stacks

qelLexer* qelParser::PushLexer(const char* name, char* text, int32 length) {
    if (m_lexerCount >= MAX_LEXERS) Error("Reached max number of nested lexers (%i)", MAX_LEXERS);
    qelLexer* lexer = new qelLexer(name, text, length);
    // The stack index serves as a fresh group: a lexer opened at index 2 gets group 2, apart from
    // those below, until ReadDirective() overwrites it.
    lexer->SetGroup(m_lexerCount);
    m_pLexers[m_lexerCount++] = lexer;
    m_pCurrentLexer = lexer;
    return lexer;
}

void qelParser::PopLexer() {
    qelAssert(m_lexerCount > 0);
    if (m_lexerCount <= 0) return;
    delete m_pLexers[--m_lexerCount];
    m_pLexers[m_lexerCount] = nullptr;
    m_pCurrentLexer = m_lexerCount > 0 ? m_pLexers[m_lexerCount - 1] : nullptr;
}

void qelParser::PushFileName(const char* name) {
    qelAssert(m_fileNameCount < MAX_FILE_NAMES);
    if (m_fileNameCount >= MAX_FILE_NAMES) return;
    // A null name is stored as an empty one, so that the matching PopFileName() still has an entry
    // to remove.
    qelStr::Copy(m_fileNames[m_fileNameCount++], name ? name : "", MAX_NAME);
}

void qelParser::PopFileName() {
    qelAssert(m_fileNameCount > 0);
    if (m_fileNameCount > 0) m_fileNameCount--;
}

const char* qelParser::CurrentFileName() const {
    return m_fileNameCount > 0 ? m_fileNames[m_fileNameCount - 1] : nullptr;
}

bool qelParser::IsFileOpen(const char* name) const {
    if (!name) return false;
    for (int32 i = 0; i < m_fileNameCount; i++) {
        if (std::strcmp(m_fileNames[i], name) == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reading a file group

bool qelParser::TokensLeft(qelLexer*& lexer) {
    for (;;) {
        if (lexer->AtEnd()) {
            // The end of an included file returns to its includer.
            if (m_lexerCount > 1 && m_pLexers[m_lexerCount - 2]->GetGroup() == m_pLexers[m_lexerCount - 1]->GetGroup()) {
                // Close() pops the top of the stack, so the caller's lexer must be the current
                // one; it is deleted here, hence the reassignment below.
                Close();
                qelAssert(m_pCurrentLexer);
                if (!m_pCurrentLexer) return false;
                lexer = m_pCurrentLexer;
                continue;
            }
            return false;
        }

        int32 line = 0, column = 0, position = 0;
        // Saved before Find() moves on, so the caller later reads the same token, or the '#' that
        // ReadDirective() turned down.
        lexer->GetPosition(line, column, position);
        lexer->Find();
        // Only comments or blanks were left: the lexer now stands at the end,
        // which the step above handles (an included file returns to its includer).
        if (lexer->IsEndToken()) continue;
        if (lexer->GetTokenType() == TK_POUND && ReadDirective(lexer)) continue;
        lexer->SetPosition(line, column, position);
        return true;
    }
}

bool qelParser::ReadDirective(qelLexer*& lexer) {
    lexer->Find();
    if (lexer->GetTokenType() != TK_IDENTIFIER) return false;
    if (std::strcmp(lexer->GetToken(), "include") == 0) {
        lexer->ExpectString();
        const qelStr name(lexer->GetStringText());
        // A file still open anywhere on the stack is skipped, which stops include cycles; once
        // closed, it can be included again.
        if (IsFileOpen(name.c_str())) return true;
        if (qelLexer* included = Open(name.c_str(), nullptr)) {
            included->SetFlags(lexer->GetFlags());
            // PushLexer() gave the new lexer its own group; without the includer's, TokensLeft()
            // would report the end when the included file runs out.
            included->SetGroup(lexer->GetGroup());
            lexer = included;
        }
        return true;
    }
    if (std::strcmp(lexer->GetToken(), "define") == 0) {
        lexer->ParseAndAddDefineMacro();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Errors

void qelParser::Error(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    const char* file = CurrentFileName();
    const int32 line = m_pCurrentLexer ? m_pCurrentLexer->Line() : 0;
    const int32 column = m_pCurrentLexer ? m_pCurrentLexer->Column() : 0;
    g_pSystem->Error("%s : %s\n(line = %i, pos = %i)", file ? file : "(none)", message, line, column);
    std::abort();  // not reached: the system's Error ends the program
}
