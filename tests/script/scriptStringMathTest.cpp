// The script string, the system object and the math types, run in real
// scripts; expectations from the formulas, computed here.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "core/cvar.h"
#include "math/angle.h"
#include "math/plane.h"
#include "math/quaternion.h"
#include "math/random.h"
#include "math/vector.h"
#include "script/scriptRegistration.h"
#include "script/scriptValueSupport.h"

using namespace AngelScript;

namespace scriptStringMathTest {

// The returned text differs from the stored "0" of scriptTest_virtual, so a test that reads this
// text knows the value came through the getter and not from the stored string.
const char* ScriptCvarGetter(qelCvar*) { return "from the getter"; }
void ScriptCvarSetter(qelCvar*, const char*) {}

qelCvar scriptTest_plain("scriptTest_plain", "plain value", "A plain cvar", CVF_STRING);
qelCvar scriptTest_virtual("scriptTest_virtual", "0", "A cvar behind a getter", ScriptCvarGetter, ScriptCvarSetter);

// The hash as the scripts define it: signed bytes, 32-bit wrap-around.
uint32 SignedHash(const std::string& text) {
    uint32 h = 0;
    // The cast to signed char fixes the sign of bytes above 0x7F, since plain char may be unsigned
    // on some platforms. The byte 0xE9 becomes -23, then 0xFFFFFFE9 as uint32, and adding that
    // with wrap-around subtracts 23.
    for (char c : text) h = h * 65599u + static_cast<uint32>(static_cast<int32>(static_cast<signed char>(c)));
    return h;
}

// Subtracting half of x's bit pattern from the constant gives a first estimate of 1/sqrt(x), and
// one Newton step refines it. The result stays approximate, so tests that compare exactly must use
// this formula and not 1 / std::sqrt(x). It expects a positive x.
float FastInvSqrt(float x) {
    const float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32>(x) >> 1));
    return y * (1.5f - 0.5f * x * y * y);
}

// The product a * b written out by component, with w passed last to the constructor. It does not
// go through the engine's own operator*, so an error there cannot hide in the expectation. The
// order of the arguments matters, as quaternion products do not commute.
qelQuat Hamilton(const qelQuat& a, const qelQuat& b) {
    return qelQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                   a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// ---------------------------------------------------------------------------
// Strings and the system object

TEST_F(ScriptValueTest, StringsChangeCaseAddValuesAndHashSignedBytes) {
    // The doubled backslashes leave the \xE9 escapes to the script compiler. The search for "C-"
    // must come after upper.ToUpper(), because the string starts out with a small c.
    ASSERT_EQ(RunScript("qStr upper, lower, chained, added, empty;\n"
                        "int emptyIndex, foundIndex;\n"
                        "uint hash;\n"
                        "void run() {\n"
                        "  upper = \"aBc-z\\xE9\"; upper.ToUpper();\n"
                        "  lower = \"aBc-Z\"; lower.ToLower();\n"
                        "  chained = \"Mixed\"; chained.ToUpper().ToLower() += true;\n"
                        "  added = \"n\"; added = added + true + 1.5f + -7 + false;\n"
                        "  emptyIndex = empty.IndexOf(\"a\");\n"
                        "  foundIndex = upper.IndexOf(\"C-\");\n"
                        "  hash = \"Abc\\xE9\".Hash();\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_STREQ(TestGlobal<qelStr>("upper").c_str(), "ABC-Z\xE9");
    EXPECT_STREQ(TestGlobal<qelStr>("lower").c_str(), "abc-z");
    // The += lands in the variable itself, so ToUpper and ToLower must both hand back the string
    // they changed; with a copy from either, "true" would be missing here.
    EXPECT_STREQ(TestGlobal<qelStr>("chained").c_str(), "mixedtrue");
    // The additions run from left to right, each turning its value into text: flags become words,
    // the float gets six decimals and the negative int keeps its sign.
    EXPECT_STREQ(TestGlobal<qelStr>("added").c_str(), "ntrue1.500000-7false");
    EXPECT_EQ(TestGlobal<int>("emptyIndex"), -1);
    EXPECT_EQ(TestGlobal<int>("foundIndex"), 2);
    EXPECT_EQ(TestGlobal<uint32>("hash"), SignedHash("Abc\xE9"));
    // The fixed number guards against a mistake shared by SignedHash and the engine. After "Abc"
    // the hash is 543426626; times 65599 it wraps to 14682174, and the signed last byte takes off
    // 23. An unsigned byte would give 14682407.
    EXPECT_EQ(TestGlobal<uint32>("hash"), 14682151u);
}

TEST_F(ScriptValueTest, StringLiteralsStopAtTheirFirstNulAndShareOneConstant) {
    // With a single backslash the C++ literal would hold a real NUL, and the script source, passed
    // as a plain C string, would end in the middle of the statement.
    ASSERT_EQ(RunScript("qStr cut; bool same;\n"
                        "void run() { cut = \"ab\\0cd\"; same = cut == \"ab\"; }\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_STREQ(TestGlobal<qelStr>("cut").c_str(), "ab");
    EXPECT_TRUE(TestGlobal<bool>("same"));
    // Literals are constants: changing one does not build.
    EXPECT_TRUE(FailsToBuild("void f() { \"abc\".ToUpper(); }"));
}

TEST_F(ScriptValueTest, PrintAndWarningShowTheTextAsItIs) {
    // The manager's Init runs after the Forget in StartWith, so whatever it recorded would
    // otherwise shift the message count and the indexes below.
    m_system.Forget();
    ASSERT_EQ(RunScript("void run() { Sys.Print(\"%s %n\"); Sys.Warning(\"%s %n\"); }").result, asEXECUTION_FINISHED);
    ASSERT_EQ(m_system.messages.size(), 2u);
    // Both texts hold format specifiers, which would be consumed or misread if the text were
    // itself used as the format. Print adds a line end to what it is given, while Warning's text
    // is recorded without one.
    EXPECT_EQ(m_system.messages[0].text, "%s %n\n");
    EXPECT_EQ(m_system.messages[1].text, "%s %n");
}

TEST_F(ScriptValueTest, CvarValuesComeThroughTheGetterAndAMissingCvarIsFalse) {
    // The upper-case name must find scriptTest_plain, so the lookup ignores case. The strings
    // start with other text, so that a call which wrote nothing would show.
    ASSERT_EQ(RunScript("qStr plain = \"x\", getter = \"x\", missing = \"unchanged\";\n"
                        "bool plainFound, getterFound, missingFound;\n"
                        "void run() {\n"
                        "  plainFound = Sys.GetCvarValue(\"SCRIPTTEST_PLAIN\", plain);\n"
                        "  getterFound = Sys.GetCvarValue(\"scriptTest_virtual\", getter);\n"
                        "  missingFound = Sys.GetCvarValue(\"scriptTest_none\", missing);\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_TRUE(TestGlobal<bool>("plainFound"));
    EXPECT_STREQ(TestGlobal<qelStr>("plain").c_str(), "plain value");
    EXPECT_TRUE(TestGlobal<bool>("getterFound"));
    EXPECT_STREQ(TestGlobal<qelStr>("getter").c_str(), "from the getter");
    EXPECT_FALSE(TestGlobal<bool>("missingFound"));
    // An out value is always written back: a missing cvar leaves it empty.
    EXPECT_STREQ(TestGlobal<qelStr>("missing").c_str(), "");
}

TEST_F(ScriptValueTest, BadIndexesEndTheScriptWithTheCheckText) {
    // Index 2 of "ab" is where a C string keeps its terminator, and it is refused like any other
    // index past the length. The two vector cases cover writing through a mutable vector and
    // reading from a const one.
    const struct {
        const char* code;
        const char* exception;
    } cases[] = {
        {"void run() { qStr s = \"ab\"; int8 c = s[2]; }", "index >= 0 && index < length"},
        {"void run() { qStr s = \"ab\"; int8 c = s[-1]; }", "index >= 0 && index < length"},
        {"void run() { qStr s; int8 c = s[0]; }", "index >= 0 && index < length"},
        {"void run() { qVec3 v; v[3] = 1.0f; }", "index >= 0 && index < 3"},
        {"void run() { const qVec3 v; float f = v[7]; }", "index >= 0 && index < 3"},
    };
    for (const auto& c : cases) {
        const ScriptRun run = RunScript(c.code);
        EXPECT_EQ(run.result, asEXECUTION_EXCEPTION) << c.code;
        EXPECT_EQ(run.exception, c.exception) << c.code;
    }
    // The highest valid indexes, 1 for "ab" and 2 for a vector, must still work, so a check that
    // is too strict by one fails here.
    ASSERT_EQ(RunScript("int8 last; float z; void run() { qStr s = \"ab\"; last = s[1]; qVec3 v(1, 2, 3); z = v[2]; }")
                  .result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<int8>("last"), 'b');
    EXPECT_EQ(TestGlobal<float>("z"), 3.0f);
}

// ---------------------------------------------------------------------------
// Math

TEST_F(ScriptValueTest, MathFunctionsAndConstants) {
    ASSERT_EQ(RunScript("float minZero, angle, invSqrt, distance, logE, pi;\n"
                        "void run() {\n"
                        "  minZero = Math::Min(0.0f, -0.0f);\n"
                        "  angle = qAngle(4.0f);\n"
                        "  invSqrt = Math::InvSqrt(2.0f);\n"
                        "  distance = qVec3(3, 4, 0).Distance(qVec3());\n"
                        "  logE = Math::Log(8.0f);\n"
                        "  pi = Math::pi;\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    // 0.0f and -0.0f compare equal, so an ordinary comparison could not tell which of them Min
    // returned; the sign bit can.
    EXPECT_TRUE(std::signbit(TestGlobal<float>("minZero")));
    // 4 lies past pi, so the angle wraps by one full turn to about -2.283.
    EXPECT_EQ(TestGlobal<float>("angle"), 4.0f - 6.2831855f);
    EXPECT_EQ(TestGlobal<float>("invSqrt"), FastInvSqrt(2.0f));
    // The squared distance is 9 + 16 = 25, and the length is that times its approximate inverse
    // root. The result is close to 5 but need not equal it, so the expectation repeats the same
    // steps.
    EXPECT_EQ(TestGlobal<float>("distance"), 25.0f * FastInvSqrt(25.0f));
    EXPECT_EQ(TestGlobal<float>("logE"), std::log(8.0f));
    EXPECT_EQ(TestGlobal<float>("pi"), 3.1415927f);
}

// Script strings stop at the engine string's limit (2^31 - 33 characters;
// the string's own cases take a real string there). Here the limit is
// lowered to 515 so that no case needs gigabytes: "a" doubled nine times
// holds 512 characters, and each growth past 515 ends the script and leaves
// the string as it was.
TEST_F(ScriptValueTest, StringsGrowingPastTheirLimitEndTheScript) {
    EXPECT_EQ(Script_StringLengthLimit(), 2147483615);
    const struct {
        const char* name;
        const char* growth;
    } cases[] = {
        {"append in place", "s += s;"},
        {"concatenation", "qStr t = s + s;"},
        {"append a flag", "s += true;"},
        {"a number added", "qStr t = s + 1234;"},
    };
    // The limit outlives a single script run, so it has to be put back for later tests. The loop
    // uses EXPECT checks, which carry on after a failure; an ASSERT would return early and skip
    // the restoring call.
    const int32 saved = Script_StringLengthLimit();
    Script_SetStringLengthLimit(515);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes 0 to 8 double "a" to 512 characters, and pass 9 runs the growth under test.
        // Adding "true" or "1234" needs 516, one past the limit, while doubling needs 1024.
        const std::string code = std::string("qStr s; int doublings = 0;\n") +
                                 "void run() { s = \"a\"; for (int k = 0; k < 40; k++) {"
                                 " if (k < 9) s += s; else { " + c.growth + " }"
                                 " doublings++; } }\n";
        const ScriptRun run = RunScript(code.c_str());
        EXPECT_EQ(run.result, asEXECUTION_EXCEPTION);
        EXPECT_EQ(run.exception, "qStr longer than 515 characters");
        // The exception ends the pass before its doublings++, so 9 shows that every allowed
        // doubling went through and that the very next growth was stopped.
        EXPECT_EQ(TestGlobal<int>("doublings"), 9);
        EXPECT_EQ(TestGlobal<qelStr>("s").Length(), 512);
    }
    Script_SetStringLengthLimit(saved);
}

TEST_F(ScriptValueTest, AbsOfTheMostNegativeIntSaturates) {
    // 2147483648 does not fit a 32-bit int, so the lowest value is written as a difference. Its
    // plain negation would overflow; the expected answer is the largest int.
    ASSERT_EQ(RunScript("int lowest; void run() { lowest = Math::Abs(-2147483647 - 1); }").result,
              asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<int>("lowest"), 2147483647);
}

TEST_F(ScriptValueTest, ConstantsAreRefusedAsTargets) {
    m_system.Forget();
    EXPECT_TRUE(FailsToBuild("void f() { Math::vecZero.x = 1.0f; }"));
    // Looking for the compiler's reason keeps a build that fails for some unrelated error from
    // passing as a refusal.
    EXPECT_NE(m_system.All().find("Reference is read-only"), std::string::npos) << m_system.All();
    EXPECT_TRUE(FailsToBuild("void f() { Math::vecZero = qVec3(1, 1, 1); }"));
    EXPECT_TRUE(FailsToBuild("void f() { Math::pi = 3.0f; }"));
}

TEST_F(ScriptValueTest, RandomizeStepsTheEngineSeedThreeTimes) {
    const uint64 seed = 12345;
    uint64 states[3];
    uint64 s = seed;
    // Each state follows from the one before it, with the multiplication wrapping at 64 bits;
    // states[2] is the seed the engine must be left with.
    for (uint64& state : states) state = s = s * 1664525u + 221297u;
    // The 15-bit draw of a state, then the centred fraction.
    auto fraction = [](uint64 state) {
        // The shifted top part is not masked, so the sum can exceed 15 bits. Adding a >> 15 folds
        // the excess back in before the mask, which leaves a value from 0 to 32767.
        const uint64 a = (state >> 31) + ((state >> 15) & 0x7FFF) + (state & 0x7FFF);
        const int32 value = static_cast<int32>((a + (a >> 15)) & 0x7FFF);
        // The remainder, less 10000, runs from -10000 to 9999, so the fraction lies between -1 and
        // 0.9999. A value of 25000, for example, gives 5000, then -5000, then -0.5.
        return static_cast<float>(value % 20000 - 10000) * 0.0001f;
    };
    // The components take the draws in reverse: z gets the first, y the second and x the third.
    // Reading the states in the usual order would swap x and z.
    const float x = fraction(states[2]);
    const float y = fraction(states[1]);
    const float z = fraction(states[0]);
    const float scale = FastInvSqrt(x * x + y * y + z * z);

    qelMath::RestoreRandomSeed(seed);
    ASSERT_EQ(RunScript("qVec3 v(1, 2, 3); void run() { v.Randomize(0); }").result, asEXECUTION_FINISHED);
    EXPECT_EQ(TestGlobal<qelVec3>("v"), qelVec3(1, 2, 3));
    // A fraction of 0 leaves the vector alone, yet the three draws are still made and the seed
    // moves on.
    EXPECT_EQ(qelMath::GetRandomSeed(), states[2]);

    // The first script advanced the shared seed, so it is set again to make the second one draw
    // the same three states.
    qelMath::RestoreRandomSeed(seed);
    ASSERT_EQ(RunScript("qVec3 v(1, 2, 3); void run() { v.Randomize(1); }").result, asEXECUTION_FINISHED);
    // this + (direction - this) x fraction.
    const qelVec3 v = TestGlobal<qelVec3>("v");
    // Multiplying by 1.0f and taking 1.0f away and back look redundant, but they follow the
    // formula step by step. The subtraction and addition can round, and the comparison is exact.
    EXPECT_EQ(v.x, 1.0f + (x * scale - 1.0f) * 1.0f);
    EXPECT_EQ(v.y, 2.0f + (y * scale - 2.0f) * 1.0f);
    EXPECT_EQ(v.z, 3.0f + (z * scale - 3.0f) * 1.0f);
}

TEST_F(ScriptValueTest, QuaternionFromThreeAnglesIsTheHamiltonProductOfTheAxisTurns) {
    ASSERT_EQ(RunScript("qQuat q; void run() { q = qQuat(0.3f, -1.1f, 2.0f); }").result, asEXECUTION_FINISHED);
    // A turn about one axis: the cosine of half the angle goes into w and the sine into the
    // component picked by which, 0 for x, 1 for y and anything else for z.
    auto axis = [](float angle, int which) {
        qelQuat q(0, 0, 0, std::cos(angle / 2));
        (which == 0 ? q.x : which == 1 ? q.y : q.z) = std::sin(angle / 2);
        return q;
    };
    // The x turn stands leftmost, then y, then z; another order gives a different rotation.
    qelQuat expected = Hamilton(Hamilton(axis(0.3f, 0), axis(-1.1f, 1)), axis(2.0f, 2));
    const float length = std::sqrt(expected.UnitSq());
    const qelQuat q = TestGlobal<qelQuat>("q");
    // The tolerance allows for rounding in the sines, cosines and products. The sign is checked as
    // well: -q would be the same rotation but fails here.
    EXPECT_NEAR(q.x, expected.x / length, 1e-6f);
    EXPECT_NEAR(q.y, expected.y / length, 1e-6f);
    EXPECT_NEAR(q.z, expected.z / length, 1e-6f);
    EXPECT_NEAR(q.w, expected.w / length, 1e-6f);
}

TEST_F(ScriptValueTest, PlaneThroughThreePointsSidesMatchTheEnumeration) {
    ASSERT_EQ(RunScript("qPlane p; int above, below, on; bool enumsMatch;\n"
                        "void run() {\n"
                        "  p = qPlane(qVec3(0, 0, 2), qVec3(1, 0, 2), qVec3(1, 1, 2));\n"
                        "  above = p.PointOnSide(qVec3(5, 5, 3));\n"
                        "  below = p.PointOnSide(qVec3(5, 5, 1));\n"
                        "  on = p.PointOnSide(qVec3(-4, 9, 2));\n"
                        "  enumsMatch = above == PSIDE_FRONT && below == PSIDE_BACK && on == PSIDE_ON;\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    // u = (1, 0, 0), v = (0, 1, 0): the normal is up, at height 2.
    const qelPlane p = TestGlobal<qelPlane>("p");
    EXPECT_EQ(p.normal, qelVec3(0, 0, 1));
    // d is the normal's dot product with a point of the plane, here 2. A point's side follows from
    // its height less d: 3 - 2 is in front, 1 - 2 behind and 2 - 2 on the plane.
    EXPECT_EQ(p.d, 2.0f);
    EXPECT_EQ(TestGlobal<int>("above"), 0);
    EXPECT_EQ(TestGlobal<int>("below"), 1);
    EXPECT_EQ(TestGlobal<int>("on"), 2);
    EXPECT_TRUE(TestGlobal<bool>("enumsMatch"));
}

// Values returned by value cross the native call as the compiled code
// returns them: a wrong type flag garbles them.
TEST_F(ScriptValueTest, MethodsReturningValuesMatchTheCppCalls) {
    ASSERT_EQ(RunScript("qVec3 a(1.5f, -2, 3), b(0.25f, 4, -1);\n"
                        "qQuat q(0.7f, 0.2f, -0.4f);\n"
                        "qVec3 cross, sum, scaled, rotated, lerped, negated, quotient;\n"
                        "qQuat product, fromVector;\n"
                        "qAngle angleSum, negatedAngle;\n"
                        "qStr text;\n"
                        "float diff;\n"
                        "void run() {\n"
                        "  cross = a.Cross(b); sum = a + b; scaled = a * 2.5f; rotated = a * q;\n"
                        "  const qVec3 constant = a; lerped = constant.Lerp(b, 0.25f);\n"
                        "  negated = -a; quotient = a / b;\n"
                        "  product = q * qQuat(1.0f, 0.0f, 0.0f, 1.0f); fromVector = b.ToQuaternion();\n"
                        "  angleSum = qAngle(3.0f) + qAngle(1.0f); negatedAngle = -qAngle(1.0f);\n"
                        "  diff = qAngle(3.0f).Diff(-3.0f);\n"
                        "  text = a.ToString();\n"
                        "}\n")
                  .result,
              asEXECUTION_FINISHED);
    // These values must stay the same as those in the script above, because the expectations below
    // are computed from them and mostly compared exactly.
    const qelVec3 a(1.5f, -2, 3), b(0.25f, 4, -1);
    const qelQuat q(0.7f, 0.2f, -0.4f);
    EXPECT_EQ(TestGlobal<qelVec3>("cross"), a.Cross(b));
    EXPECT_EQ(TestGlobal<qelVec3>("sum"), a + b);
    EXPECT_EQ(TestGlobal<qelVec3>("scaled"), a * 2.5f);
    EXPECT_EQ(TestGlobal<qelVec3>("rotated"), a * q);
    // The script calls Lerp as a method on the starting vector, while the C++ form is static and
    // takes both ends.
    EXPECT_EQ(TestGlobal<qelVec3>("lerped"), qelVec3::Lerp(a, b, 0.25f));
    EXPECT_EQ(TestGlobal<qelVec3>("negated"), -a);
    EXPECT_EQ(TestGlobal<qelVec3>("quotient"), a / b);
    // None of the operations above may change their left operand.
    EXPECT_EQ(TestGlobal<qelVec3>("a"), a);
    // The script's four-number constructor takes the angle first and then the axis, so it matches
    // FromAngleAxis and not the x, y, z, w constructor.
    EXPECT_EQ(TestGlobal<qelQuat>("product"), q * qelQuat::FromAngleAxis(1, 0, 0, 1));
    EXPECT_EQ(TestGlobal<qelQuat>("fromVector"), b.ToQuaternion());
    EXPECT_EQ(static_cast<float>(TestGlobal<qelAngle>("angleSum")), static_cast<float>(qelAngle(3) + qelAngle(1)));
    EXPECT_EQ(static_cast<float>(TestGlobal<qelAngle>("negatedAngle")), -1.0f);
    EXPECT_EQ(TestGlobal<float>("diff"), static_cast<float>(qelAngle(3).Diff(-3.0f)));
    EXPECT_STREQ(TestGlobal<qelStr>("text").c_str(), "1.500000 -2.000000 3.000000");
}

}  // namespace scriptStringMathTest
