/*
 * Turns an ini text into one dictionary per section by driving a lexer of the shared parser. Load
 * reads the whole file and Parse pulls tokens until the end token, taking each value as the raw
 * rest of its line. Sections are added without a lookup, so a repeated header or a second Load
 * makes a new dictionary that hides the earlier one of that name.
 */
#include "framework/iniFile.h"

#include <cassert>

#include "core/lexer.h"
#include "core/parser.h"
#include "framework/binFile.h"
#include "system/system.h"

bool qelIniFile::Load(const char* name) {
    const qelStr path = qelStr::MakeBasePath(name);
    qelBinFile file;
    if (!file.Open(path.c_str())) return false;
    const int32 length = static_cast<int32>(file.BufferLength());
    char* text = static_cast<char*>(file.Detach());

    // The file's name also goes on the parser's name stack, so that a syntax
    // error names the file.
    g_parser.PushFileName(name);
    qelLexer* lexer = g_parser.PushLexer(name, text, length);
    lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS | LEXFL_WHITESPACE);
    Parse(lexer);
    g_parser.Close();
    m_bLoaded = true;
    return true;
}

void qelIniFile::Parse(qelLexer* lexer) {
    qelDict* pCurrentSection = nullptr;
    for (;;) {
        lexer->Find();
        if (lexer->IsEndToken()) return;
        switch (lexer->GetTokenType()) {
            case TK_SEMICOLON:
                lexer->SkipLine();
                break;
            case TK_LBRACKET:
                lexer->ExpectTokenType(TK_IDENTIFIER);
                // Each entry is its own heap object, so this pointer stays valid when further
                // sections are added.
                pCurrentSection = m_sections.Add(lexer->GetToken());
                lexer->ExpectTokenType(TK_RBRACKET);
                break;
            case TK_IDENTIFIER: {
                assert(pCurrentSection);
                // A key before the first section has nowhere to go: its line is skipped.
                if (!pCurrentSection) {
                    lexer->SkipLine();
                    break;
                }
                const qelStr key(lexer->GetToken());
                lexer->ExpectTokenType(TK_EQUAL);
                // The loop reads one character beyond the blanks, which is then put back so that
                // the value keeps its first character.
                for (char c = lexer->GetChar(); c == ' ' || c == '\t'; c = lexer->GetChar()) {
                }
                lexer->UngetChar();
                const qelStr value = lexer->GetLine();
                pCurrentSection->Add(key.c_str(), value.c_str());
                break;
            }
            default:
                break;
        }
    }
}

void qelIniFile::Clear() {
    m_bLoaded = false;
    // During shutdown the heap tag that owns the entries may already be purged, so they must not
    // be touched.
    if (g_pSystem->IsQuitting()) return;
    m_sections.Clear();
}
