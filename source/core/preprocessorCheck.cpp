/*
 * Finds the first directive in a text that must not reach the preprocessor library. The scanner
 * moves one position over the text, a logical line at a time: when a line's first token is '#',
 * the directive is judged by its name, and whatever is left of the line is passed over token by
 * token. Characters are read and stepped through helpers that hide joined lines, so the rules see
 * a split line as whole. The first reason found ends the scan, and only then is its line number
 * counted.
 */
#include "core/preprocessorCheck.h"

#include <cstring>

namespace {

constexpr const char* PLAIN_INCLUDE_ONLY = "#include takes a plain \"name\" or <name> only";
constexpr const char* NO_FILE_MACRO = "__FILE__ is refused in #include, #line, #if and #elif lines";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Walks a text line by line as the library reads it. The position never
// rests on a backslash that joins two lines.
class DirectiveScanner {
public:
    DirectiveScanner(const char* text, int32 size) : m_pText(text), m_size(size), m_pos(SkipSplices(0)) {}

    bool Check(unsafeDirective_t& found) {
        while (!AtEnd()) {
            if (const char* reason = ScanLine()) {
                found.line = LineOf(m_directiveStart);
                found.pReason = reason;
                return false;
            }
        }
        return true;
    }

private:
    bool AtEnd() const { return m_pos >= m_size; }
    char Current() const { return AtEnd() ? '\0' : m_pText[m_pos]; }
    // Looks past joins too, so a '/' and '*' split by a backslash and line feed still open a
    // comment.
    char Next() const {
        const int32 next = SkipSplices(m_pos + 1);
        return next < m_size ? m_pText[next] : '\0';
    }
    void Advance() { m_pos = SkipSplices(m_pos + 1); }
    bool AtLineEnd() const { return AtEnd() || Current() == '\n'; }

    int32 SkipSplices(int32 pos) const {
        // Joins can follow each other directly, hence the loop; a backslash before anything else
        // stays an ordinary character.
        while (pos < m_size && m_pText[pos] == '\\') {
            if (pos + 1 < m_size && m_pText[pos + 1] == '\n') {
                pos += 2;
            } else if (pos + 2 < m_size && m_pText[pos + 1] == '\r' && m_pText[pos + 2] == '\n') {
                pos += 3;
            } else {
                break;
            }
        }
        return pos;
    }

    int32 LineOf(int32 pos) const {
        int32 line = 1;
        for (int32 i = 0; i < pos && i < m_size; i++) line += m_pText[i] == '\n' ? 1 : 0;
        return line;
    }

    // One logical line; the reason when it is an unsafe directive.
    const char* ScanLine() {
        SkipBlanksAndComments();
        const char* reason = nullptr;
        if (Current() == '#') {
            m_directiveStart = m_pos;
            Advance();
            reason = CheckDirective();
        }
        if (!reason) ScanToLineEnd(nullptr);
        if (Current() == '\n') Advance();
        return reason;
    }

    // Expects the position just after the '#'. Names other than the four tested here, "ifdef" for
    // one, pass unexamined.
    const char* CheckDirective() {
        SkipBlanksAndComments();
        char name[16] = {};
        ReadIdentifier(name, sizeof(name));
        if (std::strcmp(name, "include") == 0) {
            SkipBlanksAndComments();
            if (!ReadHeaderName()) return PLAIN_INCLUDE_ONLY;
            SkipBlanksAndComments();
            // Only blanks and comments may follow the name: with "a.h" EXTRA the position rests on
            // the E, so the line is refused.
            return AtLineEnd() ? nullptr : PLAIN_INCLUDE_ONLY;
        }
        if (std::strcmp(name, "line") == 0 || std::strcmp(name, "if") == 0 || std::strcmp(name, "elif") == 0) {
            bool namesFile = false;
            ScanToLineEnd(&namesFile);
            return namesFile ? NO_FILE_MACRO : nullptr;
        }
        return nullptr;
    }

    // Blanks and comments up to the next token; a block comment may go on
    // over line feeds, which then do not end the line.
    void SkipBlanksAndComments() {
        for (;;) {
            if (IsBlank(Current())) {
                Advance();
            } else if (Current() == '/' && Next() == '*') {
                SkipBlockComment();
            } else if (Current() == '/' && Next() == '/') {
                while (!AtLineEnd()) Advance();
            } else {
                return;
            }
        }
    }

    void SkipBlockComment() {
        Advance();
        Advance();
        while (!AtEnd() && !(Current() == '*' && Next() == '/')) Advance();
        if (AtEnd()) return;
        Advance();
        Advance();
    }

    // Stops at the line feed (or the end); notes whether the identifier
    // __FILE__ was among the tokens.
    void ScanToLineEnd(bool* namesFile) {
        while (!AtLineEnd()) {
            const char c = Current();
            // A lone '/' must not enter here: SkipBlanksAndComments would leave it in place and
            // the loop would never end.
            if (IsBlank(c) || (c == '/' && (Next() == '*' || Next() == '/'))) {
                SkipBlanksAndComments();
            } else if (c == '"' || c == '\'') {
                SkipLiteral(c);
            } else if (IsIdentifierStart(c)) {
                char identifier[16] = {};
                ReadIdentifier(identifier, sizeof(identifier));
                if (namesFile && std::strcmp(identifier, "__FILE__") == 0) *namesFile = true;
            } else {
                Advance();
            }
        }
    }

    // A literal ends at its closing quote or, unclosed, at the line's end.
    void SkipLiteral(char quote) {
        Advance();
        while (!AtLineEnd() && Current() != quote) {
            // The backslash and the character after it are passed together, so an escaped quote
            // does not close the literal.
            if (Current() == '\\') Advance();
            if (!AtLineEnd()) Advance();
        }
        if (Current() == quote) Advance();
    }

    // An identifier longer than the buffer is cut: it then matches no name
    // looked for.
    void ReadIdentifier(char* out, size_t size) {
        // No terminator is written, so callers pass a zeroed buffer. With 16 bytes, 15 characters
        // fit; a 16th empties the result.
        size_t length = 0;
        while (IsIdentifierPart(Current())) {
            if (length + 1 < size) out[length] = Current();
            length++;
            Advance();
        }
        if (length >= size) out[0] = '\0';
    }

    bool ReadHeaderName() {
        const char open = Current();
        if (open != '"' && open != '<') return false;
        const char close = open == '"' ? '"' : '>';
        Advance();
        while (!AtLineEnd() && Current() != close && Current() != '"') Advance();
        if (Current() != close) return false;
        Advance();
        return true;
    }

    // The constructor sets m_pos through SkipSplices, which reads m_pText and m_size, so these two
    // must stay declared before it.
    const char* m_pText;
    int32 m_size;
    int32 m_pos;
    int32 m_directiveStart = 0;
};

}  // namespace

bool qelPreprocessorCheck::CheckDirectives(const char* text, int32 size, unsafeDirective_t& found) {
    found = unsafeDirective_t();
    if (!text || size <= 0) return true;
    DirectiveScanner scanner(text, size);
    return scanner.Check(found);
}
