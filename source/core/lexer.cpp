/*
 * Cuts one text into tokens. ReadToken passes over comments, asks qelParser for the class of the
 * next character and hands it to a reader for numbers, identifiers, symbols, strings or blanks,
 * which fills the shared token text, length and kind. The checked reads, such as GetNumber and the
 * vector readers, fetch a token through Find and end in g_parser.Error when its kind is wrong.
 * Identifiers are looked up in the parser's macro table, which ParseAndAddDefineMacro fills. All
 * reading moves one position, which GetPosition and SetPosition save and restore for looking
 * ahead.
 */
#include "core/lexer.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memHeap.h"
#include "core/parser.h"
#include "math/vector.h"
#include "system/system.h"

namespace {

constexpr char DEL = 0x7F;

// The text naming a kind in the "Expected ..." message; null for kinds that
// are reported as an invalid token instead.
const char* TokenTypeText(int32 type) {
    switch (type) {
        case TK_NUMBER: return "a number";
        case TK_STRING: return "a string";
        case TK_POUND: return "a pound sign";
        case TK_COLON: return "a colon";
        case TK_SEMICOLON: return "a semicolon";
        case TK_DOLLAR: return "a dollarsign";
        case TK_LBRACE: return "{";
        case TK_RBRACE: return "}";
        case TK_LPAREN: return "(";
        case TK_RPAREN: return ")";
        case TK_LBRACKET: return "[";
        case TK_RBRACKET: return "]";
        case TK_COMMA: return "a comma";
        case TK_GREATER: return ">";
        case TK_GREATER_EQUAL: return ">=";
        case TK_LESS: return "<";
        case TK_LESS_EQUAL: return "<=";
        default: return nullptr;
    }
}

// The two-character kinds are not here: ReadSymbol joins them from '>' or '<' and a following '='.
int32 SymbolType(char c) {
    switch (c) {
        case '#': return TK_POUND;
        case ':': return TK_COLON;
        case ';': return TK_SEMICOLON;
        case '.': return TK_PERIOD;
        case '\'': return TK_QUOTE;
        case '$': return TK_DOLLAR;
        case '/': return TK_SLASH;
        case '=': return TK_EQUAL;
        case '{': return TK_LBRACE;
        case '}': return TK_RBRACE;
        case '(': return TK_LPAREN;
        case ')': return TK_RPAREN;
        case '[': return TK_LBRACKET;
        case ']': return TK_RBRACKET;
        case ',': return TK_COMMA;
        case '>': return TK_GREATER;
        case '<': return TK_LESS;
        default: return TK_NONE;
    }
}

bool IsLetterOrUnderscore(char c) { return qelParser::CharClass(static_cast<uint8>(c)) == qelParser::CC_IDENTIFIER; }

}  // namespace

qelLexer::qelLexer(const char* name, char* text, int32 length)
    : m_pText(text),
      m_length(text && length > 0 ? length : 0),
      m_position(0),
      m_bTerminated(false),
      m_line(1),
      m_column(1),
      m_tokenType(TK_NONE),
      m_tokenLength(0),
      m_flags(0),
      m_fileName(name),
      m_bDefining(false),
      m_group(0) {
    ClearToken();
    m_string[0] = '\0';
    // The byte after the text is looked at only when the block really holds it.
    if (m_pText) {
        // m_size is the size asked for, without the header, so a 10-byte text in an 11-byte block
        // has its byte 10 tested, while in a 10-byte block the size test fails first and that byte
        // is not touched.
        const qelHeapBlock* block = qelHeap::GetBlock(m_pText, __FILE__, __LINE__);
        m_bTerminated = block && block->m_size > static_cast<uint64>(m_length) && m_pText[m_length] == '\0';
    }
}

qelLexer::~qelLexer() {
    if (m_pText) QEL_FREE(m_pText);
}

uint8 qelLexer::ByteAt(int32 position) const {
    if (position < 0 || position >= m_length) return 0;
    return static_cast<uint8>(m_pText[position]);
}

// A NUL inside the text counts as its end. Blanks and comments are not skipped first, so trailing
// ones keep this false.
bool qelLexer::AtEnd() const { return m_position >= m_length || m_pText[m_position] == '\0'; }

// Zeroing the whole buffer is what ends each token text in a NUL: the readers append characters
// without writing a terminator.
void qelLexer::ClearToken() { std::memset(m_token, 0, sizeof(m_token)); }

// Moves on even past the end, where it returns NUL, so one UngetChar always undoes one GetChar.
// Lines are not counted here; ReadToken and SkipLine do that when they see the LF.
char qelLexer::GetChar() {
    char c = static_cast<char>(ByteAt(m_position));
    m_position++;
    m_column++;
    return c == DEL ? '\0' : c;
}

// Leaves m_line alone, so step back over an LF only while it has not been counted yet, as the
// token readers do.
void qelLexer::UngetChar() {
    m_position--;
    m_column--;
}

void qelLexer::GetPosition(int32& line, int32& column, int32& position) const {
    line = m_line;
    column = m_column;
    position = m_position;
}

void qelLexer::SetPosition(int32 line, int32 column, int32 position) {
    m_line = line;
    m_column = column;
    m_position = position;
}

// ---------------------------------------------------------------------------
// Reading tokens

void qelLexer::ReadToken() {
    ClearToken();
    m_tokenType = TK_NONE;
    m_tokenLength = 0;

    enum { NO_COMMENT, LINE_COMMENT, BLOCK_COMMENT } comment = NO_COMMENT;
    for (;;) {
        // The position stays on the NUL, so reading again gives TK_EOF again.
        if (m_position < m_length && m_pText[m_position] == '\0') {
            m_tokenType = TK_EOF;
            return;
        }
        if (m_position >= m_length) {
            // A text without a NUL of its own ends with kind 0.
            if (m_bTerminated) m_tokenType = TK_EOF;
            return;
        }

        const char c = GetChar();
        if (c == '\n') {
            m_line++;
            m_column = 1;
            // An LF that ends a line comment is used up with it and gives no TK_NEWLINE, even with
            // LEXFL_NEWLINES.
            if (comment == LINE_COMMENT) {
                comment = NO_COMMENT;
                continue;
            }
            if (comment == NO_COMMENT && (m_flags & LEXFL_NEWLINES)) {
                m_token[0] = '\n';
                m_tokenLength = 1;
                m_tokenType = TK_NEWLINE;
                return;
            }
            continue;
        }
        if (comment == BLOCK_COMMENT) {
            if (c == '*' && ByteAt(m_position) == '/') {
                GetChar();
                comment = NO_COMMENT;
            }
            continue;
        }
        if (comment == LINE_COMMENT) continue;
        // A slash followed by neither '/' nor '*' goes on to the class switch below like other
        // characters.
        if (c == '/') {
            const uint8 next = ByteAt(m_position);
            if (next == '/' || next == '*') {
                GetChar();
                comment = next == '/' ? LINE_COMMENT : BLOCK_COMMENT;
                continue;
            }
        }

        switch (qelParser::CharClass(static_cast<uint8>(c))) {
            case qelParser::CC_NUMBER:
                ReadNumber(c);
                return;
            case qelParser::CC_IDENTIFIER:
                ReadIdentifier(c);
                return;
            case qelParser::CC_SYMBOL:
                ReadSymbol(c);
                return;
            case qelParser::CC_STRING:
                if (m_flags & LEXFL_QUOTE_CHAR) {
                    m_token[0] = c;
                    m_tokenLength = 1;
                    m_tokenType = TK_QUOTE;
                } else {
                    ReadString();
                }
                return;
            case qelParser::CC_SPACE:
            case qelParser::CC_TAB:
                if (m_flags & LEXFL_WHITESPACE) {
                    ReadWhitespace(c);
                    return;
                }
                break;
            // Characters of the remaining classes are dropped without a token, as blanks are when
            // LEXFL_WHITESPACE is clear.
            default:
                break;
        }
    }
}

void qelLexer::Find() {
    ReadToken();
    if (!(m_flags & LEXFL_WHITESPACE)) return;
    while (m_tokenType == TK_WHITESPACE) ReadToken();
}

// Steps back over the characters of the token just read. The length of a string leaves out its two
// quotes, so "abc" has length 3 but takes 5 characters of the text. Blanks and comments skipped
// before the token stay read.
void qelLexer::UnreadToken() {
    int32 count = m_tokenLength;
    if (m_tokenType == TK_STRING) count += 2;
    m_position -= count;
    m_column -= count;
}

// Token texts hold at most MAX_TOKEN - 1 characters; a longer one would
// overrun the buffer, so it ends the program instead.
void qelLexer::AppendTokenChar(char c, const char* tooLong) {
    if (m_tokenLength >= MAX_TOKEN - 1) g_parser.Error("%s", tooLong);
    m_token[m_tokenLength++] = c;
}

// Only the character class decides where the number ends; its shape is not checked. GetNumber and
// GetFloat convert the text later.
void qelLexer::ReadNumber(char first) {
    m_tokenType = TK_NUMBER;
    AppendTokenChar(first, "number is too long");
    for (;;) {
        const char c = GetChar();
        if (qelParser::CharClass(static_cast<uint8>(c)) != qelParser::CC_NUMBER) break;
        AppendTokenChar(c, "number is too long");
    }
    UngetChar();
}

void qelLexer::ReadIdentifier(char first) {
    m_tokenType = TK_IDENTIFIER;
    AppendTokenChar(first, "identifier is too long");
    char previous = first;
    for (;;) {
        const char c = GetChar();
        const int32 cls = qelParser::CharClass(static_cast<uint8>(c));
        if (cls != qelParser::CC_IDENTIFIER && cls != qelParser::CC_NUMBER) break;
        // With the flag set, "a.b" gives "a" and the dot is left for the next token, but "a1.b"
        // stays whole because the dot follows a digit.
        if ((m_flags & LEXFL_DOT_ENDS_IDENT) && c == '.' && (IsLetterOrUnderscore(previous) || previous == '.')) break;
        AppendTokenChar(c, "identifier is too long");
        previous = c;
    }
    UngetChar();
    ApplyMacro();
}

void qelLexer::ApplyMacro() {
    // While a #define is read, its name and value must come back as written, not replaced by an
    // earlier macro.
    if (m_bDefining) return;
    const defineItem_t* define = g_parser.FindDefine(m_token);
    if (!define) return;
    // The value is not looked up again, so a macro whose value names another macro yields that
    // name. m_tokenLength stays the length of the name in the text, not of the value.
    qelStr::Copy(m_token, define->value, sizeof(m_token));
    m_tokenType = define->type;
}

void qelLexer::ReadSymbol(char first) {
    m_token[0] = first;
    m_tokenLength = 1;
    m_tokenType = SymbolType(first);
    if (m_tokenType == TK_GREATER || m_tokenType == TK_LESS) {
        if (GetChar() == '=') {
            m_token[1] = '=';
            m_tokenLength = 2;
            // The right side still sees the one-character kind, since the assignment happens last.
            m_tokenType = m_tokenType == TK_GREATER ? TK_GREATER_EQUAL : TK_LESS_EQUAL;
        } else {
            UngetChar();
        }
        return;
    }
    // When the flag lets an unknown symbol through, its length of 1 is what tells it from the end
    // of the text in IsEndToken.
    if (m_tokenType == TK_NONE && !(m_flags & LEXFL_UNKNOWN_SYMBOLS)) g_parser.Error("Unknown symbol: %c", first);
}

// Backslashes are kept as plain characters, so one before a quote does not keep the string open.
// GetUnescapedString resolves them afterwards.
void qelLexer::ReadString() {
    m_tokenType = TK_STRING;
    for (;;) {
        // The closing quote must come before the end of the text.
        if (m_position >= m_length || m_pText[m_position] == '\0') g_parser.Error("string is not terminated");
        const char c = GetChar();
        if (c == '"') break;
        // A DEL reads as NUL, which ends the kept text; reading goes on to the quote.
        AppendTokenChar(c, "string is too long");
    }
    // m_string keeps the last string while later tokens overwrite m_token. Both buffers hold
    // MAX_TOKEN bytes, so the terminating zeros are copied too.
    std::memcpy(m_string, m_token, sizeof(m_string));
}

// A run of 600 blanks gives one token of 511 and one of 89; the character that stops the loop is
// put back either way.
void qelLexer::ReadWhitespace(char first) {
    m_tokenType = TK_WHITESPACE;
    m_token[m_tokenLength++] = first;
    for (;;) {
        const char c = GetChar();
        // A very long run comes back as several tokens rather than overflow.
        if ((c != ' ' && c != '\t') || m_tokenLength >= MAX_TOKEN - 1) break;
        m_token[m_tokenLength++] = c;
    }
    UngetChar();
}

// ---------------------------------------------------------------------------
// Checked reads

void qelLexer::CheckTokenType(int32 type) {
    if (m_tokenType == type) return;
    const char* text = TokenTypeText(type);
    // Error does not return, so the message below always has a text. Its two numbers are the kind
    // found and the kind wanted.
    if (!text) g_parser.Error("Invalid token: %s", m_token);
    g_parser.Error("Expected %s, but found: %s (%i : %i)", text, m_token, m_tokenType, type);
}

void qelLexer::ExpectTokenType(int32 type) {
    const uint32 flags = m_flags;
    // A caller that wants a string gets one even while LEXFL_QUOTE_CHAR is set. The flags are put
    // back before the check.
    if (type == TK_STRING) m_flags &= ~LEXFL_QUOTE_CHAR;
    Find();
    m_flags = flags;
    CheckTokenType(type);
}

void qelLexer::ExpectString() { ExpectTokenType(TK_STRING); }

int32 qelLexer::GetNumber() {
    Find();
    if (m_tokenType != TK_NUMBER) g_parser.Error("%s is not a number", m_token);
    // atoi stops at a decimal point, so 2.75 reads as 2.
    return std::atoi(m_token);
}

float qelLexer::GetFloat() {
    Find();
    if (m_tokenType != TK_NUMBER) g_parser.Error("%s is not a float", m_token);
    // A number past the float range reads as an infinity (its conversion
    // would be undefined); the readers refuse what they cannot use.
    const double value = std::atof(m_token);
    if (value > FLT_MAX) return HUGE_VALF;
    if (value < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(value);
}

// The pointer is to the token buffer, so copy the name before the next read. A name defined as a
// number fails here, because ApplyMacro has already changed its kind.
const char* qelLexer::GetIdentifier() {
    Find();
    if (m_tokenType != TK_IDENTIFIER) g_parser.Error("%s is not a identifier", m_token);
    return m_token;
}

// The components stand between braces with no commas, since GetFloat accepts nothing but a number
// token. The three- and four-component readers work the same way.
void qelLexer::GetVector2Braced(qelVec2& out) {
    ExpectTokenType(TK_LBRACE);
    out.x = GetFloat();
    out.y = GetFloat();
    ExpectTokenType(TK_RBRACE);
}

void qelLexer::GetVectorBraced(qelVec3& out) {
    ExpectTokenType(TK_LBRACE);
    out.x = GetFloat();
    out.y = GetFloat();
    out.z = GetFloat();
    ExpectTokenType(TK_RBRACE);
}

void qelLexer::GetVector4Braced(qelVec4& out) {
    ExpectTokenType(TK_LBRACE);
    out.x = GetFloat();
    out.y = GetFloat();
    out.z = GetFloat();
    out.w = GetFloat();
    ExpectTokenType(TK_RBRACE);
}

void qelLexer::GetVector2String(qelVec2& out) {
    ExpectString();
    // Resetting first gives components missing from the string their default-constructed value,
    // because sscanf stops at the first one it cannot read.
    out = qelVec2();
    std::sscanf(m_string, "%f %f", &out.x, &out.y);
}

void qelLexer::GetVectorString(qelVec3& out) {
    ExpectString();
    out = qelVec3();
    std::sscanf(m_string, "%f %f %f", &out.x, &out.y, &out.z);
}

void qelLexer::GetVector4String(qelVec4& out) {
    ExpectString();
    out = qelVec4();
    std::sscanf(m_string, "%f %f %f %f", &out.x, &out.y, &out.z, &out.w);
}

qelStr qelLexer::GetUnescapedString() const {
    qelStr result;
    for (int32 i = 0; m_string[i]; i++) {
        char c = m_string[i];
        // A backslash before another character yields that character, so a doubled one gives a
        // single backslash. One at the very end has nothing to escape and is kept.
        if (c == '\\' && m_string[i + 1]) {
            c = m_string[++i];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
        }
        result += c;
    }
    return result;
}

// Joins token texts, not raw characters: without LEXFL_WHITESPACE the rest of a line "a = 5" comes
// back as "a=5", strings lose their quotes and macros are replaced.
qelStr qelLexer::GetLine() {
    qelStr line;
    const int32 startLine = m_line;
    for (;;) {
        ReadToken();
        if (IsEndToken()) break;
        // The line end shows only once a token from a later line has been read. It is put back, so
        // the next read starts with it.
        if (m_line > startLine) {
            UnreadToken();
            break;
        }
        line += m_token;
    }
    return line;
}

// Works on raw characters, so quotes and comment marks have no meaning here. The NUL that GetChar
// returns past the text ends the loop on a last line without an LF.
void qelLexer::SkipLine() {
    for (;;) {
        const char c = GetChar();
        if (c == '\n' || c == '\0') break;
    }
    m_line++;
    m_column = 1;
}

// ---------------------------------------------------------------------------
// #define

void qelLexer::ParseAndAddDefineMacro() {
    m_bDefining = true;
    Find();
    CheckTokenType(TK_IDENTIFIER);

    // The first definition stands and the rest of the line is skipped. A warning appears only when
    // it came from another file, so reading one file twice stays quiet.
    if (const defineItem_t* existing = g_parser.FindDefine(m_token)) {
        if (std::strcmp(existing->fileName, m_fileName.c_str()) != 0) {
            g_pSystem->Warning("qelLexer::ParseAndAddDefineMacro: %s is already defined in %s\n", m_token,
                               existing->fileName);
        }
        SkipLine();
        m_bDefining = false;
        return;
    }

    defineItem_t* define = g_parser.AddDefine(m_token);
    // The place recorded is the one just after the name, before the value is read.
    define->line = m_line;
    define->column = m_column;
    define->position = m_position;
    Find();
    qelStr::Copy(define->value, m_token, sizeof(define->value));
    qelStr::Copy(define->fileName, m_fileName.c_str(), sizeof(define->fileName));
    // Text and kind are stored together, so ApplyMacro can make an identifier look like the value
    // token itself.
    define->type = m_tokenType;
    m_bDefining = false;
}
