// Script preprocessing: the text each directive expands to, the include-once
// list, sections only for files with content, and the fatal directive errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/scriptTestSupport.h"

using namespace AngelScript;

namespace scriptPreprocessTest {

const MountedPackage::FileList FILES = {
    {"scripts/main.txt", "void main(void) { }\n"},
    {"levels/seven.txt", "$script 7 {\n\tnote(7);\n}\n"},
    {"levels/restart.txt", "$script 3 { $restart; }\n"},
    {"levels/twice.txt", "a(); #include \"levels/lib.txt\"\nb(); #include \"levels/lib.txt\"\n"},
    {"levels/lib.txt", "int lib;\n"},
    {"levels/sameName.txt", "x(); #include \"levels/a/common.txt\" y(); #include \"levels/b/common.inc\"\n"},
    {"levels/a/common.txt", "A"},
    {"levels/b/common.inc", "B"},
    {"levels/lineStart.txt", "#include \"lib.txt\"\n#include \"lib.txt\"\nint own;\n"},
    {"levels/defines.txt", "x(); #define SPEED 42\nint s = SPEED;\n"},
    {"levels/empty.txt", "// nothing but a comment\n\n   \n"},
    {"levels/noSemicolon.txt", "$script 1 { $restart }\n"},
    {"levels/notANumber.txt", "$script x { }\n"},
    {"levels/unknownPound.txt", "x(); #pragma once\n"},
    {"levels/unknownDollar.txt", "$loop { }\n"},
    {"levels/cycle.txt", "c(); #include \"levels/cycleA.txt\"\n"},
    {"levels/cycleA.txt", "a(); #include \"levels/cycleB.txt\"\n"},
    {"levels/cycleB.txt", "b(); #include \"levels/cycleA.txt\"\n"},
};

struct ExpansionCase {
    const char* name;
    const char* file;
    const char* expected;  // the processed text
};

void PrintTo(const ExpansionCase& c, std::ostream* out) { *out << c.name; }

const ExpansionCase EXPANSIONS[] = {
    {"MapScriptKeepsBodyAndWhitespace", "levels/seven.txt",
     "void mapscript_7_root(qActor @instigator) {\n\tnote(7);\n}\n"},
    {"RestartQueuesTheCurrentMapScript", "levels/restart.txt",
     "void mapscript_3_root(qActor @instigator) { Game.CallDelayedMapScript(\"mapscript_3_root\", instigator, 0); }\n"},
    {"MidLineIncludeReachedTwiceOnce", "levels/twice.txt", "a(); int lib;\n\nb(); \n"},
        // (A last line without its newline gets one.)
    {"SameBaseNameCountsAsOneFile", "levels/sameName.txt", "x(); A\n y(); \n"},
    // Includes at a line start are the preprocessor's: textual, each time.
    {"LineStartIncludeIsTextual", "levels/lineStart.txt", "int lib;\nint lib;\nint own;\n"},
    {"MidLineDefineIsTheLexers", "levels/defines.txt", "x(); \nint s = 42;\n"},
};

class ExpansionTest : public ScriptTest, public testing::WithParamInterface<ExpansionCase> {};

// Processes one file into a fresh module of the test's own.
asIScriptModule* Process(const char* file) {
    g_scriptManagerLocal.ResetPreprocessing();
    asIScriptModule* module = g_scriptManagerLocal.m_pEngine->GetModule("directives", asGM_ALWAYS_CREATE);
    g_scriptManagerLocal.ProcessScript(file, module);
    return module;
}

// Built as the manager builds its modules: messages name each row's place.
int Build(asIScriptModule* module) { return g_scriptManagerLocal.BuildModule(module); }

TEST_P(ExpansionTest, ProcessedTextIsExact) {
    StartWith(FILES);
    Process(GetParam().file);
    EXPECT_EQ(std::string(g_scriptManagerLocal.ScriptText().c_str()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Script, ExpansionTest, testing::ValuesIn(EXPANSIONS));

// A module with a section of nothing but blanks fails to build ("Nothing was
// built"); one without any section builds.
TEST_F(ScriptTest, AFileWithoutContentAddsNoSection) {
    StartWith(FILES);
    EXPECT_GE(Build(Process("levels/empty.txt")), 0) << m_system.All();
    asIScriptModule* blank = g_scriptManagerLocal.m_pEngine->GetModule("blank", asGM_ALWAYS_CREATE);
    blank->AddScriptSection("blank", "\n\n   \n");
    EXPECT_LT(blank->Build(), 0);
}

// Each included file is a section of its own, named by its package path;
// the includer's section holds its own text only.
TEST_F(ScriptTest, EachFileIsASectionNamedByItsPath) {
    StartWith({{"scripts/main.txt", "void main(void) { }\n"},
               {"levels/outer.txt", "void outer() { } #include \"levels/deep/inner.script.txt\"\n"},
               {"levels/deep/inner.script.txt", "void inner() { }\n"}});
    asIScriptModule* module = Process("levels/outer.txt");
    ASSERT_GE(Build(module), 0) << m_system.All();
    EXPECT_STREQ(module->GetFunctionByDecl("void outer()")->GetScriptSectionName(), "levels/outer.txt");
    EXPECT_STREQ(module->GetFunctionByDecl("void inner()")->GetScriptSectionName(), "levels/deep/inner.script.txt");
}

// Text pasted by the preprocessor, which also drops comments and blank runs:
// the compiler's messages and the exception reports give each file's own
// name and line.
const MountedPackage::FileList PASTED_FILES = {
    {"scripts/main.txt", "void main(void) { }\n"},
    {"levels/level.txt",
     "// Errors in two files.\n"
     "\n"
     "#include \"levels/first.txt\"\n"
     "/* a comment\n"
     "   of two lines */\n"
     "#include \"levels/second.txt\"\n"
     "\n"
     "void after()\n"
     "{\n"
     "  int x = missingAfter;\n"
     "}\n"},
    {"levels/first.txt", "int first = 1;\n\n\n// a gap\nvoid inFirst() { int y = missingInFirst; }\n"},
    {"levels/second.txt", "int second = 2;\n"},
    {"levels/run.txt",
     "#include \"levels/divide.txt\"\n"
     "/*\n"
     "*/\n"
     "$script 1 { divide(); }\n"
     "$script 2 { int zero = 0;\n"
     "  note(2 / zero); }\n"},
    {"levels/divide.txt", "// Divides by zero.\nvoid divide()\n{\n  int zero = 0;\n  note(1 / zero);\n}\n"},
};

TEST_F(ScriptTest, CompilerMessagesNameTheFileAndLineOfPastedText) {
    StartWith(PASTED_FILES);
    EXPECT_LT(Build(Process("levels/level.txt")), 0);
    const std::string all = m_system.All();
    EXPECT_NE(all.find("levels/first.txt (5, 26) : No matching symbol 'missingInFirst'\n"), std::string::npos) << all;
    EXPECT_NE(all.find("levels/level.txt (10, 11) : No matching symbol 'missingAfter'\n"), std::string::npos) << all;
}

TEST_F(ScriptTest, ExceptionReportsNameTheFileAndLineOfPastedText) {
    StartWith(PASTED_FILES);
    RegisterNote();
    ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/run.txt"));
    g_pScriptManager->InvokeMapScript(1, nullptr);
    g_pScriptManager->InvokeMapScript(2, nullptr);
    EXPECT_EQ(m_system.Warnings(),
              (std::vector<std::string>{"Script exception has occured:\nException: Divide by zero\nFunction: divide\n"
                                        "Line: 5\nColumn: 3\nSection: levels/divide.txt\n",
                                        "Script exception has occured:\nException: Divide by zero\n"
                                        "Function: mapscript_2_root\nLine: 6\nColumn: 3\nSection: levels/run.txt\n"}))
        << m_system.All();
}

// The compiler reads each section by itself: a file pasted inside a function
// stays in the includer's section, whatever brackets its strings hold.
TEST_F(ScriptTest, AFilePastedInsideAFunctionBuilds) {
    StartWith({{"scripts/main.txt", "void main(void) { }\n"},
               {"levels/outer.txt", "void f()\n{\n  qStr s = \"}\";\n#include \"levels/body.txt\"\n}\n"},
               {"levels/body.txt", "  int a = 1;\n  a++;\n"}});
    EXPECT_GE(Build(Process("levels/outer.txt")), 0) << m_system.All();
}

// A file pasted inside a function goes on in the includer's section, yet
// each message names the file a line was written in and its line there:
// inside the pasted file, and after it in the includer.
const MountedPackage::FileList INSIDE_FILES = {
    {"scripts/main.txt", "void main(void) { }\n"},
    {"levels/inside.txt",
     "void f()\n"
     "{\n"
     "  int a = 1;\n"
     "#include \"levels/pasted.txt\"\n"
     "  a++;\n"
     "}\n"
     "\n"
     "void g()\n"
     "{\n"
     "  int b = missingAfter;\n"
     "}\n"},
    {"levels/pasted.txt", "  a++;\n\n  int c = missingInPasted;\n  a--;\n"},
    {"levels/runInside.txt",
     "void f(int zero)\n"
     "{\n"
     "#include \"levels/pastedDivide.txt\"\n"
     "  note(2 / zero);\n"
     "}\n"
     "$script 1 { f(0); }\n"
     "$script 2 { f(1); }\n"},
    {"levels/pastedDivide.txt", "  note(1);\n  note(100 / zero);\n  zero = 0;\n"},
    // Included from the file's own folder, by the preprocessor and by the
    // manager's include after code.
    {"levels/beside.txt", "#include \"besideA.txt\"\nint x; #include \"besideB.txt\"\n"},
    {"levels/besideA.txt", "int a = missingA;\n"},
    {"levels/besideB.txt", "int b = missingB;\n"},
};

TEST_F(ScriptTest, CompilerMessagesNameTheirOwnLineAroundAnIncludeInsideAFunction) {
    StartWith(INSIDE_FILES);
    EXPECT_LT(Build(Process("levels/inside.txt")), 0);
    const std::string all = m_system.All();
    EXPECT_NE(all.find("levels/pasted.txt (3, 11) : No matching symbol 'missingInPasted'\n"), std::string::npos)
        << all;
    EXPECT_NE(all.find("levels/inside.txt (10, 11) : No matching symbol 'missingAfter'\n"), std::string::npos) << all;
}

TEST_F(ScriptTest, ExceptionReportsNameTheirOwnLineAroundAnIncludeInsideAFunction) {
    StartWith(INSIDE_FILES);
    RegisterNote();
    ASSERT_TRUE(g_pScriptManager->CompileLevelScript("levels/runInside.txt"));
    g_pScriptManager->InvokeMapScript(1, nullptr);
    g_pScriptManager->InvokeMapScript(2, nullptr);
    EXPECT_EQ(m_system.Warnings(),
              (std::vector<std::string>{"Script exception has occured:\nException: Divide by zero\nFunction: f\n"
                                        "Line: 2\nColumn: 3\nSection: levels/pastedDivide.txt\n",
                                        "Script exception has occured:\nException: Divide by zero\nFunction: f\n"
                                        "Line: 4\nColumn: 3\nSection: levels/runInside.txt\n"}))
        << m_system.All();
}

TEST_F(ScriptTest, AFileIncludedFromItsOwnFolderIsNamedByItsPath) {
    StartWith(INSIDE_FILES);
    EXPECT_LT(Build(Process("levels/beside.txt")), 0);
    const std::string all = m_system.All();
    EXPECT_NE(all.find("levels/besideA.txt (1, 9) : No matching symbol 'missingA'\n"), std::string::npos) << all;
    EXPECT_NE(all.find("levels/besideB.txt (1, 9) : No matching symbol 'missingB'\n"), std::string::npos) << all;
}

// A line marker typed after code is the modder's text, not the
// preprocessor's: it moves no line, however far or wild its number.
struct TypedMarkerCase {
    const char* name;
    const char* text;  // of levels/mark.txt
    std::vector<std::string> messages;
};

void PrintTo(const TypedMarkerCase& c, std::ostream* out) { *out << c.name; }

const TypedMarkerCase TYPED_MARKERS[] = {
    {"FarInTheSameFile", "int q; #line 20000000 \"levels/mark.txt\"\nint a = nope;\n",
     {"levels/mark.txt (2, 9) : No matching symbol 'nope'\n"}},
    {"NegativeInAnotherFile", "int q; #line -7 \"levels/other.txt\"\nint a = nope;\n",
     {"levels/mark.txt (2, 9) : No matching symbol 'nope'\n"}},
    {"AtTheCountersEnd", "int q; #line 2147483647 \"levels/other.txt\"\nint a = nope;\nint b = nope;\n",
     {"levels/mark.txt (2, 9) : No matching symbol 'nope'\n", "levels/mark.txt (3, 9) : No matching symbol 'nope'\n"}},
};

class TypedMarkerTest : public ScriptTest, public testing::WithParamInterface<TypedMarkerCase> {};

TEST_P(TypedMarkerTest, MovesNoLine) {
    StartWith({{"scripts/main.txt", "void main(void) { }\n"}, {"levels/mark.txt", GetParam().text}});
    EXPECT_LT(Build(Process("levels/mark.txt")), 0);
    const std::string all = m_system.All();
    EXPECT_NE(all.find("levels/mark.txt (1) : a #line after code is ignored\n"), std::string::npos) << all;
    for (const std::string& message : GetParam().messages) EXPECT_NE(all.find(message), std::string::npos) << all;
    EXPECT_LT(g_scriptManagerLocal.ScriptText().Length(), 100);
}

INSTANTIATE_TEST_SUITE_P(Script, TypedMarkerTest, testing::ValuesIn(TYPED_MARKERS));

struct FatalCase {
    const char* name;
    const char* file;
    const char* message;  // a pattern of the fatal parser error
};

void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }

const FatalCase FATALS[] = {
    {"RestartWithoutSemicolon", "levels/noSemicolon.txt",
     "levels/noSemicolon.txt : Expected a semicolon, but found: \\} \\(12 : 5\\)"},
    {"ScriptWithoutNumber", "levels/notANumber.txt", "levels/notANumber.txt : x is not a number"},
    {"UnknownPoundDirective", "levels/unknownPound.txt",
     "qelScriptManagerLocal::ProcessScript: unknown directive: pragma"},
    {"UnknownDollarDirective", "levels/unknownDollar.txt",
     "qelScriptManagerLocal::ProcessScript: unknown script directive: loop"},
    // A cycle ends with the name of the file that comes round again, not
    // with the parser running out of lexers.
    {"IncludeCycle", "levels/cycle.txt",
     "levels/cycleB.txt : qelScriptManagerLocal::ProcessScript: levels/cycleA.txt includes itself"},
};

class FatalDirectiveTest : public ScriptTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(FatalDirectiveTest, EndsTheProgramWithTheParsersError) {
    StartWith(FILES);
    EXPECT_DEATH(Process(GetParam().file), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Script, FatalDirectiveTest, testing::ValuesIn(FATALS));

}  // namespace scriptPreprocessTest
