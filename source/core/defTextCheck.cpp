/*
 * Walks a definition text once, without building anything, and stops at the first fault. Check
 * follows the block grammar and pulls tokens from a Scanner, which sorts characters with the
 * parser's own class table and token limit so that both agree on where a token ends. The scanner
 * holds a reference to the caller's fault record and fills it in Fail; a text that passes leaves
 * the record untouched.
 */
#include "core/defTextCheck.h"

#include "core/lexer.h"
#include "core/parser.h"

namespace {

// Quoted strings come back as TOKEN_NAME too, since either form may name a block.
enum tokenKind_t { TOKEN_END, TOKEN_NAME, TOKEN_NUMBER, TOKEN_LBRACE, TOKEN_RBRACE, TOKEN_SYMBOL, TOKEN_BAD };

// The symbols the lexer knows; '#' is among them but starts a directive,
// which a data file of ours never holds.
bool KnownSymbol(char c) {
    switch (c) {
        case ':': case ';': case '.': case '\'': case '$': case '/': case '=': case '{': case '}':
        case '(': case ')': case '[': case ']': case ',': case '>': case '<':
            return true;
        default:
            return false;
    }
}

class Scanner {
public:
    Scanner(const char* text, int32 length, defTextFault_t& fault) : m_pText(text), m_length(length), m_fault(fault) {}

    tokenKind_t Next() {
        SkipSpaceAndComments();
        if (AtEnd()) return TOKEN_END;
        const char c = m_pText[m_position];
        switch (qelParser::CharClass(static_cast<uint8>(c))) {
            case qelParser::CC_NUMBER: return Run(qelParser::CC_NUMBER, TOKEN_NUMBER, "number is too long");
            case qelParser::CC_IDENTIFIER: return Run(qelParser::CC_IDENTIFIER, TOKEN_NAME, "identifier is too long");
            case qelParser::CC_STRING: return String();
            default: break;
        }
        // One character is consumed before it is judged, so a symbol is always a single character.
        m_position++;
        if (c == '{') return TOKEN_LBRACE;
        if (c == '}') return TOKEN_RBRACE;
        if (KnownSymbol(c)) return TOKEN_SYMBOL;
        return Fail(c == '#' ? "directive" : "unknown symbol");
    }

    tokenKind_t Fail(const char* reason) {
        m_fault.line = m_line;
        m_fault.pReason = reason;
        return TOKEN_BAD;
    }

private:
    // A zero byte ends the text even when the given length runs further.
    bool AtEnd() const { return m_position >= m_length || m_pText[m_position] == '\0'; }
    char At(int32 position) const { return position < m_length ? m_pText[position] : '\0'; }

    void SkipSpaceAndComments() {
        while (!AtEnd()) {
            const char c = m_pText[m_position];
            const qelParser::charClass_t cls = qelParser::CharClass(static_cast<uint8>(c));
            if (c == '\n') m_line++;
            if (c == '/' && At(m_position + 1) == '/') {
                while (!AtEnd() && m_pText[m_position] != '\n') m_position++;
                // The line feed stays unread, so the next pass of the loop counts it.
                continue;
            }
            if (c == '/' && At(m_position + 1) == '*') {
                m_position += 2;
                while (!AtEnd() && !(m_pText[m_position] == '*' && At(m_position + 1) == '/')) {
                    if (m_pText[m_position] == '\n') m_line++;
                    m_position++;
                }
                if (!AtEnd()) m_position += 2;
                continue;
            }
            // Spaces, line ends and control or high bytes are all skipped.
            if (cls == qelParser::CC_NUMBER || cls == qelParser::CC_IDENTIFIER || cls == qelParser::CC_SYMBOL ||
                cls == qelParser::CC_STRING) {
                return;
            }
            m_position++;
        }
    }

    // A run of the class (identifiers take digits too).
    tokenKind_t Run(qelParser::charClass_t cls, tokenKind_t kind, const char* tooLong) {
        // The longest run accepted is MAX_TOKEN - 1 characters. Digits may continue an identifier
        // but letters do not continue a number: "ab12" is one name, "12ab" is the number 12 and
        // then the name ab.
        int32 count = 0;
        for (;;) {
            const qelParser::charClass_t next = qelParser::CharClass(static_cast<uint8>(At(m_position)));
            const bool takes = next == cls || (cls == qelParser::CC_IDENTIFIER && next == qelParser::CC_NUMBER);
            if (AtEnd() || !takes) break;
            m_position++;
            if (++count >= qelLexer::MAX_TOKEN) return Fail(tooLong);
        }
        return kind;
    }

    // There are no escapes: the next quote closes the string. Line feeds inside are counted, so an
    // unclosed string is reported at the line where the text ends.
    tokenKind_t String() {
        m_position++;
        int32 count = 0;
        for (;;) {
            if (AtEnd()) return Fail("string is not terminated");
            const char c = m_pText[m_position++];
            if (c == '"') return TOKEN_NAME;
            if (c == '\n') m_line++;
            if (++count >= qelLexer::MAX_TOKEN) return Fail("string is too long");
        }
    }

    const char* m_pText;
    int32 m_length;
    int32 m_position = 0;
    int32 m_line = 1;
    defTextFault_t& m_fault;
};

}  // namespace

// The parser's reading: a name (a word or a string) must be followed by
// "{"; then any tokens up to "}" or the end are the block's pairs. Other
// tokens between blocks are passed over.
bool qelDefTextCheck::Check(const char* text, int32 length, defTextFault_t& fault) {
    Scanner scanner(text, length, fault);
    for (;;) {
        tokenKind_t token = scanner.Next();
        if (token == TOKEN_END) return true;
        if (token == TOKEN_BAD) return false;
        if (token != TOKEN_NAME) continue;
        token = scanner.Next();
        // Returning here keeps the scanner's own reason, which the Fail below would overwrite.
        if (token == TOKEN_BAD) return false;
        // The end of the text counts as a missing brace too, and so does a number: "name 3 {" is
        // refused. The line reported is that of the token after the name.
        if (token != TOKEN_LBRACE) {
            scanner.Fail("a block name without \"{\"");
            return false;
        }
        // Braces do not nest. In "a { b { c } d }" the first "}" closes the block, and d is then a
        // block name without "{".
        do {
            token = scanner.Next();
            if (token == TOKEN_BAD) return false;
        } while (token != TOKEN_RBRACE && token != TOKEN_END);
        if (token == TOKEN_END) return true;
    }
}
