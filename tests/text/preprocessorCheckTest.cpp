// The directives kept from the preprocessor library: an #include of anything
// but a plain name, and __FILE__ in #include, #line, #if and #elif lines
// (the library reads freed memory when it expands it there). The texts are
// read as the library reads them: every refused row below makes the library
// itself fault, every accepted row goes through it cleanly (checked here
// under the sanitizers).

#include <gtest/gtest.h>

#include <string>

#include "core/preprocessor.h"
#include "core/preprocessorCheck.h"
#include "framework/array.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

namespace preprocessorCheckTest {

const char* const PLAIN_ONLY = "#include takes a plain \"name\" or <name> only";
const char* const NO_FILE = "__FILE__ is refused in #include, #line, #if and #elif lines";

struct DirectiveCase {
    const char* name;
    std::string text;
    int32 line;          // of the refused directive; 0 when the text is accepted
    const char* reason;  // null when accepted
};

void PrintTo(const DirectiveCase& c, std::ostream* out) { *out << c.name; }

std::vector<DirectiveCase> DirectiveCases() {
    return {
        {"QuotedName", "#include \"a.inc\"\nx\n", 0, nullptr},
        {"BracketedName", "#include <a.inc>\nx\n", 0, nullptr},
        {"CommentsAroundTheName", "# /* c */ include /* c */ \"a.inc\" // c\nx\n", 0, nullptr},
        {"FileMacro", "x\n#include __FILE__\n", 2, PLAIN_ONLY},
        {"NameFromAMacro", "#define F \"a.inc\"\n#include F\n", 2, PLAIN_ONLY},
        {"TokenAfterTheName", "#include \"a.inc\" junk\n", 1, PLAIN_ONLY},
        {"UnclosedName", "x\n#include \"a.inc\n", 2, PLAIN_ONLY},
        {"NoName", "#include\n", 1, PLAIN_ONLY},
        {"BlanksOfEveryKind", "\t\f#\vinclude\r__FILE__\n", 1, PLAIN_ONLY},
        {"SplicedDirectiveName", "#inc\\\nlude __FILE__\n", 1, PLAIN_ONLY},
        {"SplicedWithCarriageReturn", "#include \\\r\n__FILE__\r\n", 1, PLAIN_ONLY},
        {"CommentCarriesTheDirectiveOn", "#include /* a\n b */ __FILE__\n", 1, PLAIN_ONLY},
        {"CommentBeforeTheHash", "/* a\n b */ #include __FILE__\n", 2, PLAIN_ONLY},
        {"TokenBeforeACommentThatEndsBeforeHash", "a /* b\n c */ #include __FILE__\nx\n", 0, nullptr},
        {"InsideABlockComment", "/*\n#include __FILE__\n*/\nx\n", 0, nullptr},
        {"SplicedLineComment", "a // b \\\n#include __FILE__\nx\n", 0, nullptr},
        {"UnclosedLiteralEndsAtTheLineEnd", "don't /* b\n#include __FILE__\n*/\n", 2, PLAIN_ONLY},
        {"StringHidesACommentStart", "s \"/*\"\n#include __FILE__\n", 2, PLAIN_ONLY},
        {"FileInLine", "#line 7 __FILE__\n", 1, NO_FILE},
        {"FileInIf", "#if __FILE__\n#endif\n", 1, NO_FILE},
        {"FileInElif", "#if 0\n#elif 1 + __FILE__\n#endif\n", 2, NO_FILE},
        {"FileInTheCommentOfAnIf", "#if 1 // __FILE__\n#endif\nx\n", 0, nullptr},
        {"LongerIdentifierInIf", "#if defined __FILE__X\n#endif\nx\n", 0, nullptr},
        {"FileWhereItIsExpandedSafely", "a __FILE__\n#error __FILE__ b\n#define F __FILE__\n#line 3 \"b.def\"\n", 0,
         nullptr},
    };
}

class DirectiveTable : public testing::TestWithParam<DirectiveCase> {};

TEST_P(DirectiveTable, Check) {
    const DirectiveCase& c = GetParam();
    unsafeDirective_t found;
    const bool accepted =
        qelPreprocessorCheck::CheckDirectives(c.text.data(), static_cast<int32>(c.text.size()), found);
    EXPECT_EQ(accepted, c.reason == nullptr);
    EXPECT_EQ(found.line, c.line);
    EXPECT_STREQ(found.pReason, c.reason);
    if (!accepted) return;

    // The library takes what is accepted without a fault; "a.inc" is there
    // for the rows that include it.
    MountedPackage package(MountedPackage::FileList{{"defs/case.def", c.text}, {"defs/a.inc", "inc\n"}});
    RecordingSystem system;
    qelArray<qelStr> defines;
    qelPreprocessor::result_t result;
    if (qelPreprocessor::Run("defs/case.def", defines, result)) QEL_FREE(result.pOutput);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectiveTable, testing::ValuesIn(DirectiveCases()),
                         [](const testing::TestParamInfo<DirectiveCase>& info) { return info.param.name; });

using PreprocessorCheckDeathTest = ParserStateTest;

// Refused before the library reads the text, in the opened file or in a file
// it includes, with the file and the line.
TEST_F(PreprocessorCheckDeathTest, UnsafeDirectivesEndTheRunNamingFileAndLine) {
    EXPECT_EXIT(
        {
            MountedPackage package(MountedPackage::FileList{{"defs/self.def", "a\n#include __FILE__\nb\n"}});
            g_parser.Open("defs/self.def");
        },
        testing::ExitedWithCode(1),
        "Error - defs/self\\.def:2: error: #include takes a plain \"name\" or <name> only");
    EXPECT_EXIT(
        {
            MountedPackage package(MountedPackage::FileList{{"defs/main.def", "#include \"part.inc\"\nafter\n"},
                                                            {"defs/part.inc", "\n\n#if __FILE__\n#endif\n"}});
            g_parser.Open("defs/main.def");
        },
        testing::ExitedWithCode(1),
        "Error - defs/part\\.inc:3: error: __FILE__ is refused in #include, #line, #if and #elif lines");
}

}  // namespace preprocessorCheckTest