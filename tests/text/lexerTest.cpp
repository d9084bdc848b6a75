// The lexer: token kinds and texts for every class of input, the flags, the
// position bookkeeping, the checked reads and the fatal errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/vector.h"
#include "text/textTestUtil.h"

namespace lexerTest {

// Feeds short texts to the lexer and compares what comes out. Plain input goes through a table:
// each LexCase holds a text, its flags and the complete token list, and LexerTable runs Lex over
// it. Behaviour that depends on a sequence of calls, such as unreading, saved positions or typed
// reads, has separate tests on a ScopedLexer, where each read continues from where the last one
// stopped. Errors end the process and are therefore checked in child processes.
struct LexCase {
    const char* name;
    std::string text;
    uint32 flags;
    std::vector<Token> tokens;  // the end token included
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LexCase& c, std::ostream* out) { *out << c.name; }

// The end of a text closed by a NUL. Text without one ends in TK_NONE instead, as a test below
// shows.
const Token END = {TK_EOF, ""};

// Numbers are collected by character, not by grammar: digits, dots and minus signs run together,
// so "1-2" and even "..." are single TK_NUMBER tokens. Within an identifier, dots and minus signs
// are kept too, as in "gun-2.mesh", unless LEXFL_DOT_ENDS_IDENT is set. That flag cuts only at a
// dot after a letter: "a.b" splits, "a1.b" does not.
std::vector<LexCase> LexCases() {
    return {
        {"SlashBetweenIdentifiers", "a/b", 0, {{TK_IDENTIFIER, "a"}, {TK_SLASH, "/"}, {TK_IDENTIFIER, "b"}, END}},
        {"LineCommentSkipsRestOfLine", "a//b c\nd", 0, {{TK_IDENTIFIER, "a"}, {TK_IDENTIFIER, "d"}, END}},
        {"LineCommentWithoutFinalNewline", "x // the end", 0, {{TK_IDENTIFIER, "x"}, END}},
        {"BlockCommentSpansLines", "a /* b\n* / c */ d", 0, {{TK_IDENTIFIER, "a"}, {TK_IDENTIFIER, "d"}, END}},
        {"BlockCommentsDoNotNest", "/* a /* b */ c */", LEXFL_UNKNOWN_SYMBOLS,
         {{TK_IDENTIFIER, "c"}, {TK_NONE, "*"}, {TK_SLASH, "/"}, END}},
        {"GreaterEqualThenNumber", "x>=1", 0, {{TK_IDENTIFIER, "x"}, {TK_GREATER_EQUAL, ">="}, {TK_NUMBER, "1"}, END}},
        {"GreaterThenNumber", "x>1", 0, {{TK_IDENTIFIER, "x"}, {TK_GREATER, ">"}, {TK_NUMBER, "1"}, END}},
        {"LessAndLessEqual", "<= <", 0, {{TK_LESS_EQUAL, "<="}, {TK_LESS, "<"}, END}},
        {"MinusBeforeDigitIsOneNumber", "-5", 0, {{TK_NUMBER, "-5"}, END}},
        {"MinusSeparatedIsANumberOfItsOwn", "- 5", 0, {{TK_NUMBER, "-"}, {TK_NUMBER, "5"}, END}},
        {"DigitsMinusDigitsIsOneNumber", "1-2 1.5.2 ...", 0,
         {{TK_NUMBER, "1-2"}, {TK_NUMBER, "1.5.2"}, {TK_NUMBER, "..."}, END}},
        {"FileNameIsOneIdentifier", "models/gun-2.mesh", 0,
         {{TK_IDENTIFIER, "models"}, {TK_SLASH, "/"}, {TK_IDENTIFIER, "gun-2.mesh"}, END}},
        {"String", "\"hello world\" x", 0, {{TK_STRING, "hello world"}, {TK_IDENTIFIER, "x"}, END}},
        {"StringKeepsBackslashAndNewline", "\"a\\nb\nc\"", 0, {{TK_STRING, "a\\nb\nc"}, END}},
        {"EmptyString", "\"\"", 0, {{TK_STRING, ""}, END}},
        {"Symbols", "# : ; ' $ = { } ( ) [ ] ,", 0,
         {{TK_POUND, "#"}, {TK_COLON, ":"}, {TK_SEMICOLON, ";"}, {TK_QUOTE, "'"}, {TK_DOLLAR, "$"}, {TK_EQUAL, "="},
          {TK_LBRACE, "{"}, {TK_RBRACE, "}"}, {TK_LPAREN, "("}, {TK_RPAREN, ")"}, {TK_LBRACKET, "["},
          {TK_RBRACKET, "]"}, {TK_COMMA, ","}, END}},
        {"HighByteSkippedOutsideString", "a\xE9" "b", 0, {{TK_IDENTIFIER, "a"}, {TK_IDENTIFIER, "b"}, END}},
        {"HighByteKeptInsideString", "\"a\xE9" "b\"", 0, {{TK_STRING, "a\xE9" "b"}, END}},
        {"DeleteAndControlBytesSkipped", "a\x7F\x01\r\nb", 0, {{TK_IDENTIFIER, "a"}, {TK_IDENTIFIER, "b"}, END}},
        {"DeleteEndsKeptStringText", "\"ab\x7F" "cd\" x", 0, {{TK_STRING, "ab"}, {TK_IDENTIFIER, "x"}, END}},
        {"NulEndsTheText", std::string("a\0b", 3), 0, {{TK_IDENTIFIER, "a"}, END}},
        {"EmptyText", "", 0, {END}},
        {"UnknownSymbolWithFlag", "a@b", LEXFL_UNKNOWN_SYMBOLS,
         {{TK_IDENTIFIER, "a"}, {TK_NONE, "@"}, {TK_IDENTIFIER, "b"}, END}},
        {"WhitespaceTokens", "a  \tb", LEXFL_WHITESPACE,
         {{TK_IDENTIFIER, "a"}, {TK_WHITESPACE, "  \t"}, {TK_IDENTIFIER, "b"}, END}},
        {"QuoteCharacterFlag", "\"x\"", LEXFL_QUOTE_CHAR, {{TK_QUOTE, "\""}, {TK_IDENTIFIER, "x"}, {TK_QUOTE, "\""}, END}},
        {"NewlineTokens", "a\n/* \n */b // c\n", LEXFL_NEWLINES,
         {{TK_IDENTIFIER, "a"}, {TK_NEWLINE, "\n"}, {TK_IDENTIFIER, "b"}, END}},
        {"DotEndsIdentifierAfterLetter", "a.b", LEXFL_DOT_ENDS_IDENT,
         {{TK_IDENTIFIER, "a"}, {TK_NUMBER, "."}, {TK_IDENTIFIER, "b"}, END}},
        {"DotStaysAfterDigitOrMinus", "a1.b c-.d", LEXFL_DOT_ENDS_IDENT,
         {{TK_IDENTIFIER, "a1.b"}, {TK_IDENTIFIER, "c-.d"}, END}},
        {"DotRunEndsIdentifier", "a..b", LEXFL_DOT_ENDS_IDENT,
         {{TK_IDENTIFIER, "a"}, {TK_NUMBER, ".."}, {TK_IDENTIFIER, "b"}, END}},
        {"DotsInsideIdentifierWithoutFlag", "a.b", 0, {{TK_IDENTIFIER, "a.b"}, END}},
    };
}

class LexerTable : public testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens) {
    const LexCase& c = GetParam();
    // Compares whole lists, so a surplus token or a wrong end fails as well as a wrong text.
    EXPECT_EQ(Lex(c.text, c.flags), c.tokens);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LexerTable, testing::ValuesIn(LexCases()),
                         [](const testing::TestParamInfo<LexCase>& info) { return info.param.name; });

TEST(Lexer, FindNeverReturnsWhitespaceButReadTokenDoes) {
    ScopedLexer lexer("a \t b  c", LEXFL_WHITESPACE);
    // The true makes ReadAll step with Find, which passes over the whitespace tokens that the flag
    // makes ReadToken return.
    const std::vector<Token> found = ReadAll(lexer.Get(), true);
    EXPECT_EQ(found, (std::vector<Token>{{TK_IDENTIFIER, "a"}, {TK_IDENTIFIER, "b"}, {TK_IDENTIFIER, "c"}, END}));
}

TEST(Lexer, TextWithoutTerminatingNulEndsWithKindZero) {
    // The block holds exactly the text: nothing after it may be read.
    ScopedLexer lexer("ab 12", 0, "test.txt", false);
    // The kind of the last token differs from END, so a loop that waits for TK_EOF alone would
    // miss this end.
    EXPECT_EQ(ReadAll(lexer.Get()), (std::vector<Token>{{TK_IDENTIFIER, "ab"}, {TK_NUMBER, "12"}, {TK_NONE, ""}}));
    EXPECT_TRUE(lexer->AtEnd());
}

TEST(Lexer, LinesAndColumns) {
    ScopedLexer lexer("ab\n  cd /*\n\n*/ e");
    lexer->ReadToken();
    EXPECT_EQ(lexer->Line(), 1);
    // Lines and columns count from 1, and the column is the one after the token: "ab" fills
    // columns 1 and 2.
    EXPECT_EQ(lexer->Column(), 3);
    lexer->ReadToken();
    EXPECT_EQ(lexer->Line(), 2);
    EXPECT_EQ(lexer->Column(), 5);
    lexer->ReadToken();
    EXPECT_STREQ(lexer->GetToken(), "e");
    EXPECT_EQ(lexer->Line(), 4);
}

TEST(Lexer, StringsDoNotCountLines) {
    ScopedLexer lexer("\"a\nb\" c");
    lexer->ReadToken();
    lexer->ReadToken();
    // The break inside the string is not counted, so after a string spanning lines the reported
    // numbers lag behind the text.
    EXPECT_EQ(lexer->Line(), 1);
}

TEST(Lexer, UnreadTokenPutsTheTokenBack) {
    ScopedLexer lexer("  \"ab\" xyz >=");
    lexer->ReadToken();
    ASSERT_EQ(lexer->GetTokenType(), TK_STRING);
    lexer->UnreadToken();
    // The token text has two characters but occupies four in the source. Unreading must step over
    // both quotes too, or the next read would start inside the string.
    EXPECT_EQ(lexer->Position(), 2);  // before the opening quote
    lexer->ReadToken();
    EXPECT_STREQ(lexer->GetToken(), "ab");

    lexer->ReadToken();
    const int32 afterIdentifier = lexer->Position();
    lexer->UnreadToken();
    EXPECT_EQ(lexer->Position(), afterIdentifier - 3);
    lexer->ReadToken();
    lexer->ReadToken();
    // Stepping back one character instead of two would make the next read return "=".
    EXPECT_EQ(lexer->GetTokenType(), TK_GREATER_EQUAL);
    lexer->UnreadToken();
    lexer->ReadToken();
    EXPECT_EQ(lexer->GetTokenType(), TK_GREATER_EQUAL);
}

TEST(Lexer, LongestTokensFit) {
    // 511 characters is the longest token accepted; the death test below shows that 512 is refused
    // for strings and identifiers.
    const std::string name(511, 'n');
    const std::string digits(511, '7');
    EXPECT_EQ(Lex("\"" + name + "\""), (std::vector<Token>{{TK_STRING, name}, END}));
    EXPECT_EQ(Lex(name), (std::vector<Token>{{TK_IDENTIFIER, name}, END}));
    EXPECT_EQ(Lex(digits), (std::vector<Token>{{TK_NUMBER, digits}, END}));
    // Whitespace runs are split rather than overflow.
    const std::vector<Token> blanks = Lex(std::string(600, ' '), LEXFL_WHITESPACE);
    // Two whitespace tokens and the end. Only their total is checked, not where the run is cut.
    ASSERT_EQ(blanks.size(), 3u);
    EXPECT_EQ(blanks[0].text.size() + blanks[1].text.size(), 600u);
}

TEST(Lexer, CheckedReads) {
    // One text serves all the reads below in order, so a read added or removed must be matched
    // here.
    ScopedLexer lexer("12 -2.5 name { 1 2 } { 1 2 3 } { 1 2 3 4 } \"4 5\" \"6 7 8\" \"1 2 3 9\" \"1\"");
    EXPECT_EQ(lexer->GetNumber(), 12);
    EXPECT_FLOAT_EQ(lexer->GetFloat(), -2.5f);
    EXPECT_STREQ(lexer->GetIdentifier(), "name");
    qelVec2 v2;
    qelVec3 v3;
    qelVec4 v4;
    // The braced reads consume both braces and the numbers between them; the string reads further
    // down take a single quoted token and split its text.
    lexer->GetVector2Braced(v2);
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 2.0f);
    lexer->GetVectorBraced(v3);
    EXPECT_EQ(v3, qelVec3(1, 2, 3));
    lexer->GetVector4Braced(v4);
    EXPECT_EQ(v4, qelVec4(1, 2, 3, 4));
    lexer->GetVector2String(v2);
    EXPECT_EQ(v2.x, 4.0f);
    EXPECT_EQ(v2.y, 5.0f);
    lexer->GetVectorString(v3);
    EXPECT_EQ(v3, qelVec3(6, 7, 8));
    lexer->GetVector4String(v4);
    EXPECT_EQ(v4, qelVec4(1, 2, 3, 9));
    // Components the string does not hold stay 0.
    lexer->GetVectorString(v3);
    // v3 still held 6, 7, 8, so the zeros show that components missing from the string are
    // overwritten, not left as they were.
    EXPECT_EQ(v3, qelVec3(1, 0, 0));
}

TEST(Lexer, ExpectStringIgnoresQuoteCharacterFlag) {
    ScopedLexer lexer("\"a b\" \"", LEXFL_QUOTE_CHAR);
    // Reads a whole string although the flag would make the quote a token of its own. The flag has
    // to be back afterwards: without it, the lone quote at the end would start an unterminated
    // string and be fatal.
    lexer->ExpectString();
    EXPECT_STREQ(lexer->GetStringText(), "a b");
    EXPECT_EQ(lexer->GetFlags(), static_cast<uint32>(LEXFL_QUOTE_CHAR));
    lexer->ReadToken();
    EXPECT_EQ(lexer->GetTokenType(), TK_QUOTE);
}

TEST(Lexer, UnescapedString) {
    // A raw literal, so the lexer sees the backslashes themselves. The token keeps them, and only
    // GetUnescapedString converts them; for an unknown escape such as \q it drops the backslash
    // and keeps the letter.
    ScopedLexer lexer(R"("a\\b\nc\td\re\q")");
    lexer->ExpectString();
    EXPECT_STREQ(lexer->GetUnescapedString().c_str(), "a\\b\nc\td\req");
}

TEST(Lexer, GetLineJoinsTokensOfTheCurrentLine) {
    ScopedLexer lexer("key a b \"c d\" 1\nnext");
    lexer->ReadToken();
    // The first token is already consumed, and the rest is joined without separators: a, b, "c d"
    // and 1 give "abc d1". The token of the next line stays unread.
    EXPECT_STREQ(lexer->GetLine().c_str(), "abc d1");
    lexer->ReadToken();
    EXPECT_STREQ(lexer->GetToken(), "next");
    EXPECT_STREQ(lexer->GetLine().c_str(), "");
}

TEST(Lexer, SkipLineAndCharacters) {
    ScopedLexer lexer("skip this line\nx\x7F");
    lexer->SkipLine();
    EXPECT_EQ(lexer->Line(), 2);
    EXPECT_EQ(lexer->Column(), 1);
    EXPECT_EQ(lexer->GetChar(), 'x');
    EXPECT_EQ(lexer->GetChar(), '\0');  // DEL reads as NUL
    // One step back for each character read, the DEL included, which puts the lexer before the x
    // again.
    lexer->UngetChar();
    lexer->UngetChar();
    lexer->ReadToken();
    EXPECT_STREQ(lexer->GetToken(), "x");

    int32 line = 0, column = 0, position = 0;
    lexer->GetPosition(line, column, position);
    lexer->ReadToken();
    // Goes back over the read in between; line and column are restored with the position, so later
    // messages stay right.
    lexer->SetPosition(line, column, position);
    EXPECT_EQ(lexer->Position(), position);
    EXPECT_EQ(lexer->Line(), line);
}

// ---------------------------------------------------------------------------
// Fatal errors: every one names the file, the line and the column.

using LexerDeathTest = testing::Test;

TEST_F(LexerDeathTest, UnknownSymbol) {
    EXPECT_EXIT(Lex("a\n @"), testing::ExitedWithCode(1),
                "Error - test\\.txt : Unknown symbol: @.\\(line = 2, pos = 3\\)");
}

TEST_F(LexerDeathTest, OverlongTokens) {
    EXPECT_EXIT(Lex("\"" + std::string(512, 's') + "\""), testing::ExitedWithCode(1), "string is too long");
    // All 512 characters are consumed before the report, hence column 513.
    EXPECT_EXIT(Lex(std::string(512, 'i')), testing::ExitedWithCode(1),
                "test\\.txt : identifier is too long.\\(line = 1, pos = 513\\)");
    EXPECT_EXIT(Lex(std::string(600, '9')), testing::ExitedWithCode(1), "number is too long");
}

TEST_F(LexerDeathTest, UnterminatedString) {
    // Reaching the end inside a string is an error; the text read so far is not returned as a
    // token.
    EXPECT_EXIT(Lex("a \"open"), testing::ExitedWithCode(1), "test\\.txt : string is not terminated");
    // Without a NUL after the text the lexer still stops at its end.
    EXPECT_EXIT(
        {
            ScopedLexer lexer("\"open", 0, "test.txt", false);
            ReadAll(lexer.Get());
        },
        testing::ExitedWithCode(1), "string is not terminated");
}

TEST_F(LexerDeathTest, ExpectedKinds) {
    // ExpectTokenType reads the next token itself, so it judges x and not the name read before it.
    EXPECT_EXIT(
        {
            ScopedLexer lexer("name x");
            lexer->ReadToken();
            lexer->ExpectTokenType(TK_LBRACE);
        },
        testing::ExitedWithCode(1), "Expected \\{, but found: x \\(18 : 11\\)");
    EXPECT_EXIT(
        {
            ScopedLexer lexer("5");
            lexer->ExpectString();
        },
        testing::ExitedWithCode(1), "Expected a string, but found: 5 \\(1 : 2\\)");
    // For an identifier the message names only the token found, unlike the one for a brace, which
    // also names what was expected.
    EXPECT_EXIT(
        {
            ScopedLexer lexer("5");
            lexer->ExpectTokenType(TK_IDENTIFIER);
        },
        testing::ExitedWithCode(1), "Invalid token: 5");
}

TEST_F(LexerDeathTest, ValueReads) {
    // The typed reads check the kind of token before converting, so a wrong word ends the process
    // and does not turn into 0.
    EXPECT_EXIT(
        {
            ScopedLexer lexer("abc");
            lexer->GetNumber();
        },
        testing::ExitedWithCode(1), "abc is not a number");
    EXPECT_EXIT(
        {
            ScopedLexer lexer("{");
            lexer->GetFloat();
        },
        testing::ExitedWithCode(1), "\\{ is not a float");
    EXPECT_EXIT(
        {
            ScopedLexer lexer("7");
            lexer->GetIdentifier();
        },
        testing::ExitedWithCode(1), "7 is not a identifier");
}

TEST_F(LexerDeathTest, TooManyNestedLexers) {
    // The loop runs once more than MAX_LEXERS and closes nothing: 128 pushes fill the stack and
    // the 129th is fatal. The pushes happen in the child process, so the shared parser of the test
    // run stays as it was.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= qelParser::MAX_LEXERS; i++) g_parser.PushLexer("deep.txt", HeapText("x"), 1);
        },
        testing::ExitedWithCode(1), "Reached max number of nested lexers \\(128\\)");
}

}  // namespace lexerTest
