// The parser: preprocessing files of a real package (#include, #define,
// defines given by the caller), the preprocessor's reach limited to the
// package file system, and the lexer-level directives followed by TokensLeft.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/preprocessor.h"
#include "framework/array.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

namespace parserTest {

std::vector<std::string> Texts(qelLexer* lexer) {
    std::vector<std::string> texts;
    for (const Token& token : ReadAll(lexer, true)) {
        if (token.type != TK_EOF) texts.push_back(token.text);
    }
    return texts;
}

// Reads a file group the way the text readers do: TokensLeft, then Find.
std::vector<std::string> GroupTexts(qelLexer*& lexer) {
    std::vector<std::string> texts;
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        texts.push_back(lexer->GetToken());
    }
    return texts;
}

using ParserTest = ParserStateTest;

const MountedPackage::FileList PACKAGE = {
    {"defs/main.def",
     "#include \"common.inc\"\n"
     "#include \"shared/root.inc\"\n"
     "#define SPEED 42\n"
     "unit { speed SPEED name NAME } // a comment\n"
     "#ifdef QEL_WIN32\n"
     "win { yes 1 }\n"
     "#endif\n"
     "#ifdef EXTRA\n"
     "extra { v VALUE }\n"
     "#endif\n"},
    {"defs/common.inc", "#define NAME \"the unit\"\n"},
    {"shared/root.inc", "root { from package_root }\n"},
    // Looked up from defs/: the file beside the includer comes first.
    {"defs/order.def", "#include \"dup.inc\"\n"},
    {"defs/dup.inc", "beside\n"},
    {"dup.inc", "root\n"},
    {"defs/self.def", "#include \"self.def\"\nx\n"},
    {"defs/missing.def", "a\n#include \"gone.inc\"\n"},
    // Each has a line of output, or the preprocessor's report would only be a warning.
    {"defs/escape.def", "#include \"../outside.inc\"\nafter\n"},
    {"defs/absolute.def", "#include \"/etc/hostname\"\nafter\n"},
    {"defs/error.def", "before\n#error stop here\n"},
    {"defs/empty.def", ""},
    {"lexer/inc.def", "included { k v }\n// ends with a comment\n"},
    {"defs/rooted.def", "#include \"shared/where.inc\"\nkept \"a/qelpak/b\" \"/qelpak/b\" here __FILE__\n"},
    {"shared/where.inc", "from __FILE__\n"},
    {"defs/lonely.def", "#include \"gone.inc\"\n"},
    {"lexer/uses.def", "LEXER_VALUE\n"},
    // Text editors may leave the last line without its newline.
    {"defs/unterminated.def", "#include \"unterminated.inc\"\nlast { k v }"},
    {"defs/unterminated.inc", "inc { a b }"},
};

TEST_F(ParserTest, PreprocessesIncludesAndDefinesFromPackage) {
    MountedPackage package(PACKAGE);
    qelLexer* lexer = g_parser.Open("defs/main.def", "EXTRA VALUE=7");
    ASSERT_NE(lexer, nullptr);
    EXPECT_STREQ(lexer->GetFileName(), "defs/main.def");
    EXPECT_STREQ(g_parser.CurrentFileName(), "defs/main.def");
    EXPECT_EQ(Texts(lexer), (std::vector<std::string>{"root", "{", "from", "package_root", "}",  //
                                                      "unit", "{", "speed", "42", "name", "the unit", "}",  //
                                                      "win", "{", "yes", "1", "}",  //
                                                      "extra", "{", "v", "7", "}"}));
    g_parser.Close();
}

TEST_F(ParserTest, AFileWithoutAFinalNewlineReadsLikeOneWithIt) {
    MountedPackage package(PACKAGE);
    qelLexer* lexer = g_parser.Open("defs/unterminated.def");
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(Texts(lexer), (std::vector<std::string>{"inc", "{", "a", "b", "}", "last", "{", "k", "v", "}"}));
    g_parser.Close();
}

TEST_F(ParserTest, IncludeLooksBesideTheIncluderFirst) {
    MountedPackage package(PACKAGE);
    qelLexer* lexer = g_parser.Open("defs/order.def");
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(Texts(lexer), std::vector<std::string>{"beside"});
    g_parser.Close();
}

TEST_F(ParserTest, EmptyDefinePiecesAreDropped) {
    MountedPackage package(PACKAGE);
    qelLexer* lexer = g_parser.Open("defs/main.def", "EXTRA  VALUE=3 ");
    ASSERT_NE(lexer, nullptr);
    const std::vector<std::string> texts = Texts(lexer);
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[texts.size() - 2], "3");
    g_parser.Close();
}

TEST_F(ParserTest, MissingFileIsAWarningAndNoLexer) {
    MountedPackage package(PACKAGE);
    // A successful run first: the library must not be asked about a missing
    // main file afterwards.
    qelLexer* lexer = g_parser.Open("defs/order.def");
    ASSERT_NE(lexer, nullptr);
    g_parser.Close();

    RecordingSystem system;
    EXPECT_EQ(g_parser.Open("defs/nope.def"), nullptr);
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"mcpp_setopencallback: defs/nope.def not found\n"});
}

TEST_F(ParserTest, FileThatPreprocessesToNothingGivesNoLexer) {
    MountedPackage package(PACKAGE);
    RecordingSystem system;
    EXPECT_EQ(g_parser.Open("defs/empty.def"), nullptr);
    // A file including itself stops the preprocessor before any output; its
    // report is shown as a warning.
    EXPECT_EQ(g_parser.Open("defs/self.def"), nullptr);
    const std::vector<std::string> warnings = system.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("defs/self.def:1"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find(qelPreprocessor::VIRTUAL_ROOT), std::string::npos) << warnings[0];
}

// The folder the preprocessor is made to believe it runs in is taken off the
// names it reports, and nowhere else.
TEST_F(ParserTest, OnlyReportedNamesLoseTheVirtualRoot) {
    MountedPackage package(PACKAGE);
    qelLexer* lexer = g_parser.Open("defs/rooted.def");
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(Texts(lexer), (std::vector<std::string>{"from", "shared/where.inc", "kept", "a/qelpak/b", "/qelpak/b",
                                                      "here", "defs/rooted.def"}));
    g_parser.Close();
}

// The library looks for include files without opening them; the missing one
// is still named by the open hook's warning, before the library's report.
TEST_F(ParserTest, MissingIncludeIsNamedBeforeTheReport) {
    MountedPackage package(PACKAGE);
    RecordingSystem system;
    EXPECT_EQ(g_parser.Open("defs/lonely.def"), nullptr);
    const std::vector<std::string> warnings = system.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "mcpp_setopencallback: gone.inc not found\n");
    EXPECT_NE(warnings[1].find("Can't open include file \"gone.inc\""), std::string::npos) << warnings[1];
}

TEST_F(ParserTest, LooseFilesAreNotSeenWithoutDeveloperMode) {
    MountedPackage package(PACKAGE);
    package.Dir().Write("defs/loose.def", "loose\n");
    RecordingSystem system;
    EXPECT_EQ(g_parser.Open("defs/loose.def"), nullptr);
    developer.Set("1");
    qelLexer* lexer = g_parser.Open("defs/loose.def");
    developer.Set("0");
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(Texts(lexer), std::vector<std::string>{"loose"});
    g_parser.Close();
}

TEST_F(ParserTest, WrappersPassThroughOutsideARun) {
    TempDir dir;
    const std::string path = dir.Write("real.txt", "abc");
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, file), 3u);
    std::fclose(file);
    EXPECT_STREQ(text, "abc");
    EXPECT_FALSE(qelPreprocessor::IsActive());

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(cwd), std::filesystem::current_path().string());
}

using ParserDeathTest = ParserTest;

TEST_F(ParserDeathTest, PreprocessorDiagnosticsAreFatal) {
    EXPECT_EXIT(
        {
            MountedPackage package(PACKAGE);
            g_parser.Open("defs/missing.def");
        },
        testing::ExitedWithCode(1), "Error - defs/missing\\.def:2: error: Can't open include file \"gone\\.inc\"");
    EXPECT_EXIT(
        {
            MountedPackage package(PACKAGE);
            g_parser.Open("defs/error.def");
        },
        testing::ExitedWithCode(1), "defs/error\\.def:2: error: #error stop here");
}

// The preprocessor library copies a whole line into fixed buffers when it
// reports on it: lines of 65532 bytes or more are refused before it reads
// them, in the file itself or in one it includes.
std::string LongLine(size_t bytes) {
    std::string line;
    while (line.size() < bytes) line += "a ";
    line.resize(bytes);
    return line;
}

TEST_F(ParserTest, LinesJustShortOfTheLimitAreRead) {
    MountedPackage package({{"long.def", "first\n" + LongLine(65531) + "\nlast\n"}});
    qelLexer* lexer = g_parser.Open("long.def");
    ASSERT_NE(lexer, nullptr);
    int tokens = 0;
    std::string last;
    for (lexer->Find(); !lexer->IsEndToken(); lexer->Find(), tokens++) last = lexer->GetToken();
    EXPECT_EQ(tokens, 2 + 32766);
    EXPECT_EQ(last, "last");
    g_parser.Close();
}

TEST_F(ParserDeathTest, LongLinesAreRefusedBeforeThePreprocessorReadsThem) {
    EXPECT_EXIT(
        {
            MountedPackage package({{"defs/long.def", "first\n" + LongLine(65532) + "\n"}});
            g_parser.Open("defs/long.def");
        },
        testing::ExitedWithCode(1),
        "Error - defs/long\\.def:2: error: Line of 65532 bytes, the preprocessor reads lines of at most 65531 bytes");
    EXPECT_EXIT(
        {
            MountedPackage package({{"defs/main.def", "#include \"part.inc\"\nafter\n"},
                                    {"defs/part.inc", "// " + LongLine(70000)}});
            g_parser.Open("defs/main.def");
        },
        testing::ExitedWithCode(1), "Error - defs/part\\.inc:1: error: Line of 70003 bytes");
}

// Includes nest as deep as 32 files open at once (the main file among them);
// one more stops the run before the library's own limit of 256, whose
// reports name every includer and grow with the square of the depth.
MountedPackage::FileList IncludeChain(int files) {
    MountedPackage::FileList chain;
    for (int i = 1; i < files; i++) {
        chain.push_back({"defs/d" + std::to_string(i) + ".def", "#include \"d" + std::to_string(i + 1) + ".def\"\n"});
    }
    chain.push_back({"defs/d" + std::to_string(files) + ".def", "end\n"});
    return chain;
}

TEST_F(ParserTest, IncludesNestThirtyTwoFilesDeep) {
    MountedPackage package(IncludeChain(32));
    qelLexer* lexer = g_parser.Open("defs/d1.def");
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(Texts(lexer), std::vector<std::string>{"end"});
    g_parser.Close();
}

TEST_F(ParserTest, ADeeperIncludeStopsTheRunWithItsReport) {
    MountedPackage package(IncludeChain(33));
    RecordingSystem system;
    EXPECT_EQ(g_parser.Open("defs/d1.def"), nullptr);
    const std::vector<std::string> warnings = system.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("defs/d32.def: error: #include nested more than 32 files deep; preprocessing stopped\n", 0),
              0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find("defs/d32.def:1: error: Can't open include file \"d33.def\""), std::string::npos);
}

// A file that includes itself and reports errors on every pass once made
// megabytes of reports (and took seconds to minutes).
TEST_F(ParserTest, AFileIncludingItselfWithErrorsReportsBriefly) {
    std::string text;
    for (int i = 0; i < 8; i++) text += "#error pass\n";
    text += "#include \"self.def\"\nx\n";
    MountedPackage package({{"defs/self.def", text}});
    RecordingSystem system;
    EXPECT_EQ(g_parser.Open("defs/self.def"), nullptr);
    const std::vector<std::string> warnings = system.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("defs/self.def: error: #include nested more than 32 files deep", 0), 0u);
    EXPECT_LE(warnings[0].size(), 64u * 1024u + 200u);
}

// Reports are kept up to 64 KiB a run; the rest is left out with a note.
TEST_F(ParserTest, ReportsPastTheLimitAreLeftOut) {
    const std::string line = "#error " + std::string(93, 'r') + "\n";
    std::string text = "x\n";
    for (int i = 0; i < 4000; i++) text += line;
    MountedPackage package({{"defs/noisy.def", text}});
    qelArray<qelStr> defines;
    qelPreprocessor::result_t result;
    ASSERT_TRUE(qelPreprocessor::Run("defs/noisy.def", defines, result));
    QEL_FREE(result.pOutput);
    const std::string diagnostics = result.diagnostics.c_str();
    EXPECT_EQ(diagnostics.rfind("defs/noisy.def:2: error: #error " + std::string(93, 'r'), 0), 0u) << diagnostics.substr(0, 200);
    const std::string note = "(the preprocessor's further reports are left out)\n";
    ASSERT_GE(diagnostics.size(), note.size());
    EXPECT_EQ(diagnostics.substr(diagnostics.size() - note.size()), note);
    EXPECT_LE(diagnostics.size(), 64u * 1024u + note.size());
    EXPECT_GT(diagnostics.size(), 60u * 1024u);
}

// A mod's package may hold an entry under a name with "./" or "../" in it.
// The library resolves such a name before it opens it, so the existence
// check resolves it too: an entry only the unresolved name reaches counts as
// missing, and a resolved name that exists is read.
TEST_F(ParserTest, MainNamesAreCheckedAsTheLibraryResolvesThem) {
    MountedPackage package({{"defs/order.def", "#include \"dup.inc\"\n"},
                            {"defs/dup.inc", "beside\n"},
                            {"a/./b_sprite.txt", "dotted\n"},
                            {"a/x/../c_sprite.txt", "climbed\n"},
                            {"a/d_sprite.txt", "plain\n"}});
    // A successful run first: after one, the library crashes on a missing main file.
    qelLexer* lexer = g_parser.Open("defs/order.def");
    ASSERT_NE(lexer, nullptr);
    g_parser.Close();
    for (const char* missing : {"a/./b_sprite.txt", "a/x/../c_sprite.txt", "../a/d_sprite.txt", "/a/d_sprite.txt"}) {
        SCOPED_TRACE(missing);
        RecordingSystem system;
        EXPECT_EQ(g_parser.Open(missing), nullptr);
        EXPECT_EQ(system.Warnings(), std::vector<std::string>{std::string("mcpp_setopencallback: ") + missing +
                                                              " not found\n"});
    }
    for (const char* found : {"a/./d_sprite.txt", "a/b/../d_sprite.txt", "./a//d_sprite.txt"}) {
        SCOPED_TRACE(found);
        lexer = g_parser.Open(found);
        ASSERT_NE(lexer, nullptr);
        EXPECT_EQ(Texts(lexer), std::vector<std::string>{"plain"});
        g_parser.Close();
    }
}

TEST_F(ParserDeathTest, NothingOutsideThePackageIsReachable) {
    // The file exists on disk beside the package, and /etc/hostname exists
    // too: neither may be read.
    EXPECT_EXIT(
        {
            MountedPackage package(PACKAGE);
            package.Dir().Write("outside.inc", "secret\n");
            g_parser.Open("defs/escape.def");
        },
        testing::ExitedWithCode(1), "Can't open include file \"\\.\\./outside\\.inc\"");
    EXPECT_EXIT(
        {
            MountedPackage package(PACKAGE);
            g_parser.Open("defs/absolute.def");
        },
        testing::ExitedWithCode(1), "Can't open include file \"/etc/hostname\"");
}

// ---------------------------------------------------------------------------
// Directives read by the lexer itself (texts read without preprocessing)

TEST_F(ParserTest, TokensLeftFollowsDefineAndInclude) {
    MountedPackage package(PACKAGE);
    const std::string text =
        "#define SIZE 12\n"
        "#define LABEL \"a label\"\n"
        "first SIZE LABEL\n"
        "#include \"lexer/inc.def\"\n"
        "last\n";
    qelLexer* lexer = g_parser.OpenBuffer("buffer.def", HeapText(text), static_cast<int32>(text.size()));
    lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS);
    qelLexer* reading = lexer;

    ASSERT_TRUE(g_parser.TokensLeft(reading));
    reading->Find();
    EXPECT_STREQ(reading->GetToken(), "first");
    reading->Find();
    EXPECT_EQ(reading->GetTokenType(), TK_NUMBER);
    EXPECT_STREQ(reading->GetToken(), "12");
    reading->Find();
    EXPECT_EQ(reading->GetTokenType(), TK_STRING);
    EXPECT_STREQ(reading->GetToken(), "a label");

    // Into the included file: it takes the includer's flags and group.
    ASSERT_TRUE(g_parser.TokensLeft(reading));
    EXPECT_NE(reading, lexer);
    EXPECT_STREQ(reading->GetFileName(), "lexer/inc.def");
    EXPECT_EQ(reading->GetFlags(), static_cast<uint32>(LEXFL_UNKNOWN_SYMBOLS));
    EXPECT_EQ(reading->GetGroup(), lexer->GetGroup());
    EXPECT_EQ(GroupTexts(reading), (std::vector<std::string>{"included", "{", "k", "v", "}", "last"}));
    // The included file ended with a comment and still returned to its includer.
    EXPECT_EQ(reading, lexer);
    EXPECT_EQ(g_parser.LexerCount(), 1);
    g_parser.Close();
}

TEST_F(ParserTest, SelfAndMissingIncludesAreIgnored) {
    MountedPackage package(PACKAGE);
    RecordingSystem system;
    const std::string text = "#include \"self.def\"\n#include \"no/such.def\"\nafter\n";
    qelLexer* lexer = g_parser.OpenBuffer("self.def", HeapText(text), static_cast<int32>(text.size()));
    EXPECT_EQ(GroupTexts(lexer), std::vector<std::string>{"after"});
    EXPECT_EQ(system.Warnings(), std::vector<std::string>{"mcpp_setopencallback: no/such.def not found\n"});
    g_parser.Close();
}

TEST_F(ParserTest, RedefinitionInAnotherFileWarnsAndKeepsTheFirstValue) {
    MountedPackage package(PACKAGE);
    RecordingSystem system;
    const std::string first = "#define SHARED 1\n#define SHARED 5\nSHARED\n";
    qelLexer* lexer = g_parser.OpenBuffer("first.def", HeapText(first), static_cast<int32>(first.size()));
    EXPECT_EQ(GroupTexts(lexer), std::vector<std::string>{"1"});
    g_parser.Close();
    // The same file defining it again is quiet.
    EXPECT_TRUE(system.Warnings().empty());

    const std::string second = "#define SHARED 2 rest of line\nSHARED\n";
    lexer = g_parser.OpenBuffer("second.def", HeapText(second), static_cast<int32>(second.size()));
    EXPECT_EQ(GroupTexts(lexer), std::vector<std::string>{"1"});
    g_parser.Close();
    EXPECT_EQ(system.Warnings(),
              std::vector<std::string>{"qelLexer::ParseAndAddDefineMacro: SHARED is already defined in first.def\n"});

    const defineItem_t* define = g_parser.FindDefine("SHARED");
    ASSERT_NE(define, nullptr);
    EXPECT_STREQ(define->value, "1");
    EXPECT_STREQ(define->fileName, "first.def");
    EXPECT_EQ(define->type, TK_NUMBER);
}

TEST_F(ParserTest, OnlyTheFirstTokenIsTheMacroValue) {
    const std::string text = "#define PAIR a b\nPAIR\n";
    qelLexer* lexer = g_parser.OpenBuffer("pair.def", HeapText(text), static_cast<int32>(text.size()));
    EXPECT_EQ(GroupTexts(lexer), (std::vector<std::string>{"b", "a"}));
    g_parser.Close();
}

TEST_F(ParserTest, OtherDirectivesAreLeftToTheCaller) {
    const std::string text = "#pragma once\n";
    qelLexer* lexer = g_parser.OpenBuffer("pragma.def", HeapText(text), static_cast<int32>(text.size()));
    EXPECT_EQ(GroupTexts(lexer), (std::vector<std::string>{"#", "pragma", "once"}));
    g_parser.Close();
}

TEST_F(ParserTest, MacrosApplyToLaterLexers) {
    MountedPackage package(PACKAGE);
    const std::string text = "#define LEXER_VALUE 9\n";
    qelLexer* lexer = g_parser.OpenBuffer("defines.def", HeapText(text), static_cast<int32>(text.size()));
    EXPECT_TRUE(GroupTexts(lexer).empty());
    g_parser.Close();
    // A preprocessed file never shows the lexer a #define, but its
    // identifiers are replaced by the macros that earlier texts defined.
    lexer = g_parser.Open("lexer/uses.def");
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(ReadAll(lexer), (std::vector<Token>{{TK_NUMBER, "9"}, {TK_EOF, ""}}));
    g_parser.Close();
}

TEST_F(ParserDeathTest, DefineNeedsAnIdentifier) {
    EXPECT_EXIT(
        {
            const std::string text = "#define 5 6\n";
            qelLexer* lexer = g_parser.OpenBuffer("bad.def", HeapText(text), static_cast<int32>(text.size()));
            g_parser.TokensLeft(lexer);
        },
        testing::ExitedWithCode(1), "bad\\.def : Invalid token: 5.\\(line = 1, pos = 10\\)");
}

}  // namespace parserTest