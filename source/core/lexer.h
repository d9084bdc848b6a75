#pragma once
// The lexer every text format of the game is read with: it turns one text
// (a tagged-heap block it owns) into numbers, identifiers, strings and
// symbols, one token at a time. Lexers are created and stacked by the parser
// (core/parser.h); every error is fatal through the parser.

#include "core/types.h"
#include "framework/kstring.h"

class qelVec2;
class qelVec3;
class qelVec4;

// Token kinds: callers store and compare these numbers.
enum qelTokenType : int32 {
    TK_NONE = 0,  // nothing read, or an unknown symbol with LEXFL_UNKNOWN_SYMBOLS
    TK_NUMBER = 1,
    TK_STRING = 2,
    TK_POUND = 3,
    TK_COLON = 4,
    TK_SEMICOLON = 5,
    TK_PERIOD = 6,  // '.' always starts a number, so this kind never comes back
    TK_QUOTE = 7,   // the apostrophe; the double quote with LEXFL_QUOTE_CHAR
    TK_DOLLAR = 8,
    TK_SLASH = 9,
    TK_EQUAL = 10,
    TK_LBRACE = 11,
    TK_RBRACE = 12,
    TK_LPAREN = 13,
    TK_RPAREN = 14,
    TK_LBRACKET = 15,
    TK_RBRACKET = 16,
    TK_COMMA = 17,
    TK_IDENTIFIER = 18,
    TK_GREATER = 19,
    TK_GREATER_EQUAL = 20,
    TK_LESS = 21,
    TK_LESS_EQUAL = 22,
    TK_EOF = 24,
    TK_WHITESPACE = 25,  // only with LEXFL_WHITESPACE
    TK_NEWLINE = 26      // only with LEXFL_NEWLINES
};

enum qelLexerFlags : uint32 {
    LEXFL_UNKNOWN_SYMBOLS = 0x1,  // an unknown symbol comes back as a TK_NONE token instead of a fatal error
    LEXFL_WHITESPACE = 0x2,       // runs of spaces and tabs come back as TK_WHITESPACE (Find skips them)
    LEXFL_QUOTE_CHAR = 0x4,       // the double quote comes back as a TK_QUOTE token instead of a string
    LEXFL_NEWLINES = 0x8,         // every LF comes back as a TK_NEWLINE token
    LEXFL_DOT_ENDS_IDENT = 0x10   // a '.' after a letter, '_' or '.' ends an identifier
};

class qelLexer {
public:
    static constexpr int32 MAX_TOKEN = 512;  // bytes of the token text, NUL included

    // Takes ownership of text, a tagged-heap block of at least length bytes.
    qelLexer(const char* name, char* text, int32 length);
    ~qelLexer();
    qelLexer(const qelLexer&) = delete;
    qelLexer& operator=(const qelLexer&) = delete;

    void ReadToken();
    // ReadToken, skipping whitespace tokens when LEXFL_WHITESPACE is set.
    void Find();
    void UnreadToken();

    void CheckTokenType(int32 type);
    void ExpectTokenType(int32 type);
    void ExpectString();
    int32 GetNumber();
    float GetFloat();
    const char* GetIdentifier();
    void GetVector2Braced(qelVec2& out);
    void GetVectorBraced(qelVec3& out);
    void GetVector4Braced(qelVec4& out);
    void GetVector2String(qelVec2& out);
    void GetVectorString(qelVec3& out);
    void GetVector4String(qelVec4& out);
    // The last string token's text with \\, \n, \r and \t resolved.
    qelStr GetUnescapedString() const;
    // The texts of the tokens left on the current line, joined.
    qelStr GetLine();
    void SkipLine();
    char GetChar();
    void UngetChar();
    void GetPosition(int32& line, int32& column, int32& position) const;
    void SetPosition(int32 line, int32 column, int32 position);
    // Reads the name and the value token of a #define (the word define has
    // been read) into the parser's macro table.
    void ParseAndAddDefineMacro();

    // True when nothing but the end is left at the read position.
    bool AtEnd() const;
    // True when the token just read is the end of the text.
    bool IsEndToken() const { return m_tokenType == TK_EOF || (m_tokenType == TK_NONE && m_tokenLength == 0); }

    const char* GetToken() const { return m_token; }
    const char* GetStringText() const { return m_string; }
    int32 GetTokenType() const { return m_tokenType; }
    int32 GetTokenLength() const { return m_tokenLength; }
    int32 Line() const { return m_line; }
    int32 Column() const { return m_column; }
    int32 Position() const { return m_position; }
    int32 Length() const { return m_length; }
    uint32 GetFlags() const { return m_flags; }
    void SetFlags(uint32 flags) { m_flags = flags; }
    const char* GetFileName() const { return m_fileName.c_str(); }
    int32 GetGroup() const { return m_group; }
    void SetGroup(int32 group) { m_group = group; }

private:
    // The byte at a position, 0 outside the text (the mend for texts that do
    // not end in a NUL).
    uint8 ByteAt(int32 position) const;
    void ClearToken();
    void AppendTokenChar(char c, const char* tooLong);
    void ReadNumber(char first);
    void ReadIdentifier(char first);
    void ReadSymbol(char first);
    void ReadString();
    void ReadWhitespace(char first);
    void ApplyMacro();

    char m_token[MAX_TOKEN];
    char m_string[MAX_TOKEN];
    char* m_pText;
    int32 m_length;
    int32 m_position;
    bool m_bTerminated;  // the block holds a NUL right after the text
    int32 m_line;
    int32 m_column;
    int32 m_tokenType;
    int32 m_tokenLength;
    uint32 m_flags;
    qelStr m_fileName;
    bool m_bDefining;
    int32 m_group;
};
