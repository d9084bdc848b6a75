/*
 * Pins down the behaviour of the string class, from buffer growth and self-overlapping edits to
 * paths, hashing, formatting, character sets and Base64. Most tests build a string, edit it and
 * compare text, length and buffer size; those with many inputs run a local table of cases through
 * one loop. Formatting results live in rotating shared buffers, so the order and number of calls
 * matter there. The last test works on a string of a gigabyte to reach the int32 limit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assertDumps.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "support/peakMemory.h"
#include "support/scopedCvar.h"

namespace strTest {

// Copies the fields into standard strings, so a whole split result is compared, and printed on
// failure, as one value.
std::vector<std::string> Fields(const qelArray<qelStr>& array) {
    std::vector<std::string> fields;
    for (const qelStr& field : array) fields.emplace_back(field.c_str());
    return fields;
}

TEST(Str, BufferGrowsInSteps_Of32AndNeverShrinks) {
    qelStr s;
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.BufferSize(), 32);
    // The terminator counts towards the buffer: 31 characters need 32 bytes and fit, 32 characters
    // need 33 and round up to 64.
    s = std::string(31, 'x').c_str();
    EXPECT_EQ(s.BufferSize(), 32);
    s = std::string(32, 'x').c_str();
    EXPECT_EQ(s.BufferSize(), 64);
    s = "short";
    EXPECT_EQ(s.BufferSize(), 64);
    EXPECT_STREQ(s.c_str(), "short");

    qelStr thirty(std::string(30, 'a').c_str());
    // The same edge met by appending: 'b' makes 31 characters and fills the 32 bytes exactly, 'c'
    // needs a 33rd byte.
    thirty += 'b';
    EXPECT_EQ(thirty.BufferSize(), 32);
    thirty += 'c';
    EXPECT_EQ(thirty.BufferSize(), 64);
    EXPECT_EQ(thirty.Length(), 32);
    EXPECT_EQ(std::string(thirty.c_str()), std::string(30, 'a') + "bc");
}

TEST(Str, ConstructionFromNullCountAndBool) {
    EXPECT_STREQ(qelStr(nullptr).c_str(), "");
    EXPECT_EQ(qelStr(nullptr).BufferSize(), 32);
    qelStr part("abcdef", 3);
    EXPECT_STREQ(part.c_str(), "abc");
    EXPECT_EQ(part.Length(), 3);
    // A count past the end of the text stops at its NUL.
    EXPECT_EQ(qelStr("ab", 10).Length(), 2);
    qelStr flag;
    flag = true;
    EXPECT_STREQ(flag.c_str(), "true");
    flag += false;
    EXPECT_STREQ(flag.c_str(), "truefalse");
}

TEST(Str, MovedFromStringHoldsNothingAndWorksAgainAfterAssignment) {
    qelStr source("some text");
    qelStr target(std::move(source));
    EXPECT_STREQ(target.c_str(), "some text");
    // After a move the source owns no buffer at all, yet c_str() must still give an empty text and
    // not a null pointer.
    EXPECT_EQ(source.Length(), 0);       // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.BufferSize(), 0);   // NOLINT(bugprone-use-after-move)
    EXPECT_STREQ(source.c_str(), "");    // NOLINT(bugprone-use-after-move)
    source = "again";
    EXPECT_STREQ(source.c_str(), "again");
    EXPECT_EQ(source.BufferSize(), 32);

    qelStr appended(std::move(source));
    // Appending has to cope with a missing buffer as well, not just assignment.
    source += "tail";  // NOLINT(bugprone-use-after-move)
    EXPECT_STREQ(source.c_str(), "tail");

    qelStr copy(target);
    qelStr moved;
    moved = std::move(copy);
    EXPECT_STREQ(moved.c_str(), "some text");
    // The move goes through a reference to the same object. Freeing the target's old buffer first
    // would lose the text.
    qelStr& alias = moved;
    moved = std::move(alias);
    EXPECT_STREQ(moved.c_str(), "some text");
}

TEST(Str, AssigningOrAppendingItsOwnTextWorks) {
    qelStr s("abcdefghij");
    s = s.c_str();
    EXPECT_STREQ(s.c_str(), "abcdefghij");
    // Source and destination overlap: "cde" is read from offset 2 of the buffer it is written to.
    s.Assign(s.c_str() + 2, 3);
    EXPECT_STREQ(s.c_str(), "cde");

    qelStr grow(std::string(20, 'x').c_str());
    grow += grow;  // needs a bigger buffer while reading the old one
    EXPECT_EQ(std::string(grow.c_str()), std::string(40, 'x'));
    // The 40 characters sit in a 64-byte buffer, so this append and the next one need no growth
    // and read from the buffer they write to.
    grow.Append(grow.c_str() + 30, 10);
    EXPECT_EQ(grow.Length(), 50);
    // The source is the last 5 characters and ends at the string's own terminator. The first
    // character appended overwrites that terminator, so the length has to be taken before copying:
    // 50 + 5 = 55.
    grow += grow.c_str() + 45;
    EXPECT_EQ(grow.Length(), 55);

    qelStr insert("abc");
    // The source "bc" lies in the tail that the insertion shifts to the right. Reading it after
    // the shift would pick up the wrong characters.
    insert.Insert(insert.c_str() + 1, 1);
    EXPECT_STREQ(insert.c_str(), "abcbc");
}

TEST(Str, ConcatenationLeavesTheLeftOperandAlone) {
    const qelStr left("n=");
    EXPECT_STREQ((left + 42).c_str(), "n=42");
    EXPECT_STREQ((left + -7).c_str(), "n=-7");
    EXPECT_STREQ((left + 1.5f).c_str(), "n=1.500000");
    EXPECT_STREQ((left + true).c_str(), "n=true");
    EXPECT_STREQ((left + "x" + qelStr("y")).c_str(), "n=xy");
    EXPECT_STREQ(left.c_str(), "n=");
}

TEST(Str, SearchQueries) {
    struct Case {
        const char* text;
        const char* pattern;
        int expected;
    };
    // An empty pattern is not found and gives -1, where strstr would report a match at the start.
    // In "aab" the attempt at index 0 fails on its second character and the search must go on from
    // index 1.
    const Case cases[] = {
        {"hello", "ll", 2}, {"aab", "ab", 1}, {"abc", "", -1}, {"", "a", -1},
        {"ab", "abc", -1},  {"abab", "b", 1}, {"xyz", "xyz", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qelStr(c.text).IndexOf(c.pattern), c.expected) << c.text << " / " << c.pattern;
        EXPECT_EQ(qelStr::IndexOf(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
    }
    EXPECT_TRUE(qelStr("a.b.c").Contains(qelStr(".b")));
    EXPECT_FALSE(qelStr("a.b.c").Contains("x"));
    EXPECT_EQ(qelStr("pass*word*").IndexOfAny("*"), 4);
    EXPECT_EQ(qelStr("password").IndexOfAny("*"), -1);
    EXPECT_EQ(qelStr("a/b/c").LastIndexOf('/'), 3);
    EXPECT_EQ(qelStr("").LastIndexOf('/'), -1);
}

TEST(Str, SubstrInsertTruncateRemove) {
    const qelStr s("abcdef");
    // The count is clipped to what is left: from position 4 just 2 of the 10 characters asked for
    // exist. A start equal to the length is allowed and gives an empty string.
    EXPECT_STREQ(s.Substr(2, 3).c_str(), "cde");
    EXPECT_STREQ(s.Substr(4, 10).c_str(), "ef");
    EXPECT_STREQ(s.Substr(6, 1).c_str(), "");
    EXPECT_STREQ(qelStr().Substr(0, 1).c_str(), "");

    qelStr edit("abcdef");
    edit.Insert("XY", 6);
    EXPECT_STREQ(edit.c_str(), "abcdefXY");
    edit.Insert("-", 0);
    EXPECT_STREQ(edit.c_str(), "-abcdefXY");
    // The text is 9 characters long here, so position 9 would still append and 10 is the first one
    // refused. A refused position or a null text leaves the string as it was.
    edit.Insert("!", 10);
    edit.Insert("!", -1);
    edit.Insert(nullptr, 0);
    EXPECT_STREQ(edit.c_str(), "-abcdefXY");

    struct Case {
        int position;
        int count;
        const char* expected;
    };
    // A count of -1 removes everything from the position on, and a count that is too large is
    // clipped to the end. Position 6 is the end of the text, so nothing is removed.
    const Case removals[] = {{1, 2, "adef"}, {3, -1, "abc"}, {4, 100, "abcd"}, {6, 1, "abcdef"}, {0, 0, "abcdef"}};
    for (const Case& c : removals) {
        qelStr r("abcdef");
        r.Remove(c.position, c.count);
        EXPECT_STREQ(r.c_str(), c.expected) << c.position << "," << c.count;
        EXPECT_EQ(r.Length(), static_cast<int32>(std::strlen(c.expected)));
        // The index is at most 7, well inside the 32-byte buffer, though past the terminator.
        EXPECT_EQ(r.c_str()[r.Length() + 1], '\0');  // the vacated tail is zeroed
    }

    qelStr t("abcdef");
    t.Truncate(2);
    EXPECT_STREQ(t.c_str(), "ab");
    t.Truncate(5);
    EXPECT_STREQ(t.c_str(), "ab");
}

TEST(Str, CharacterReplacementAndCase) {
    qelStr s("a;b,c;d");
    EXPECT_EQ(s.ReplaceChars(";,", ' '), 3);
    EXPECT_STREQ(s.c_str(), "a b c d");

    // The five replaced characters are '~', the tab, 0x7F, 0x80 and 0xFF. '~' counts as
    // unprintable here although it is printable ASCII, while the braces next to it in the code
    // table stay.
    qelStr unprintable("ok~\t\x7f\x80\xff}{");
    EXPECT_EQ(unprintable.ReplaceUnprintable(), 5);
    EXPECT_STREQ(unprintable.c_str(), "ok     }{");

    // Case conversion touches ASCII letters alone; the accented bytes 0xC9 and 0xE9 pass through
    // unchanged both ways.
    qelStr mixed("Hello \xC9t\xE9 World");
    mixed.ToUpper();
    EXPECT_STREQ(mixed.c_str(), "HELLO \xC9T\xE9 WORLD");
    mixed.ToLower();
    EXPECT_STREQ(mixed.c_str(), "hello \xC9t\xE9 world");
    EXPECT_EQ(qelStr("42abc").ToInt(), 42);
    EXPECT_FLOAT_EQ(qelStr("2.5").ToFloat(), 2.5f);
}

TEST(Str, SplitYieldsFieldsOnlyWhereDelimitersAre) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    // Each delimiter closes the field before it, even an empty one. Text after the last delimiter
    // becomes a field if it is not empty, so "a;" gives one field and "a;b" two. Without a
    // delimiter there are no fields at all: "abc" gives an empty array, not {"abc"}.
    const Case cases[] = {
        {"a;b", {"a", "b"}}, {"a;", {"a"}},          {";a", {"", "a"}}, {"a;;b", {"a", "", "b"}},
        {"abc", {}},         {"a", {}},              {"", {}},          {";", {""}},
        {"x;yy;zzz", {"x", "yy", "zzz"}},
    };
    for (const Case& c : cases) {
        qelArray<qelStr> member;
        // The member takes the delimiter first and the static version takes it last; both must
        // agree on every row.
        qelStr(c.text).Split(';', member);
        EXPECT_EQ(Fields(member), c.fields) << c.text;
        qelArray<qelStr> plain;
        qelStr::Split(c.text, plain, ';');
        EXPECT_EQ(Fields(plain), c.fields) << c.text;
    }
    // Split adds to the array without clearing it, so a caller that reuses an array has to empty
    // it first.
    qelArray<qelStr> appended;
    appended.Push("first");
    qelStr::Split("a;b", appended, ';');
    EXPECT_EQ(Fields(appended), (std::vector<std::string>{"first", "a", "b"}));
}

TEST(Str, PathHelpers) {
    struct Case {
        // A pointer to member lets one table drive the different in-place editing methods.
        void (qelStr::*edit)();
        const char* input;
        const char* expected;
    };
    // StripExtension cuts at the first dot of the whole path, so "model.tar.gz" becomes "model"
    // and "dir.v2/file" loses its file name too. StripFile leaves a path alone when its last part
    // has no extension. NormalizePath turns backslashes into slashes, folds runs of them and drops
    // a trailing one, but keeps a lone "/" as the root.
    const Case cases[] = {
        {&qelStr::StripPath, "maps\\level1.map", "level1.map"},
        {&qelStr::StripPath, "a/b\\c.txt", "c.txt"},
        {&qelStr::StripPath, "plain.txt", "plain.txt"},
        {&qelStr::StripExtension, "model.tar.gz", "model"},
        {&qelStr::StripExtension, "dir.v2/file", "dir"},
        {&qelStr::StripExtension, "noext", "noext"},
        {&qelStr::StripFile, "data/maps/level1.map", "data/maps/"},
        {&qelStr::StripFile, "data\\maps\\level1.map", "data\\maps\\"},
        {&qelStr::StripFile, "data/maps/level1", "data/maps/level1"},
        {&qelStr::ToBackslashes, "a/b/c", "a\\b\\c"},
        {&qelStr::NormalizePath, "a\\\\b//c\\", "a/b/c"},
        {&qelStr::NormalizePath, "/home//user/", "/home/user"},
        {&qelStr::NormalizePath, "//", "/"},
        {&qelStr::NormalizePath, "", ""},
    };
    for (const Case& c : cases) {
        qelStr s(c.input);
        (s.*c.edit)();
        EXPECT_STREQ(s.c_str(), c.expected) << c.input;
        // The edits work in place, so the stored length must follow the text.
        EXPECT_EQ(s.Length(), static_cast<int32>(std::strlen(c.expected))) << c.input;
    }
}

TEST(Str, MakeBasePathJoinsWithOneSlash) {
    struct Case {
        const char* base;
        const char* name;
        const char* expected;
    } cases[] = {
        {".", "maps\\e1m1.map", "./maps/e1m1.map"},
        {".", "gfx/cursor.png", "./gfx/cursor.png"},
        // "-basepath DIR" gives no trailing separator, a saved "DIR/" one.
        {"/run", "music/tone.ogg", "/run/music/tone.ogg"},
        {"/run/", "music/tone.ogg", "/run/music/tone.ogg"},
        {"/run", "/music/tone.ogg", "/run/music/tone.ogg"},
        {"", "music/tone.ogg", "music/tone.ogg"},
    };
    for (const Case& c : cases) {
        // MakeBasePath takes the base from this cvar, so it has to be set before the call. An
        // empty base adds no slash, which keeps the name relative instead of turning it into a
        // path from the root.
        ScopedCvar base(qf_basepath, c.base);
        EXPECT_STREQ(qelStr::MakeBasePath(c.name).c_str(), c.expected) << c.base << " + " << c.name;
    }
}

TEST(Str, CompareAndHash) {
    EXPECT_EQ(qelStr::Compare("abc", "abc"), 0);
    // Compare returns 1 whichever text is greater, so it tells equal from different and cannot be
    // used to sort; operator< gives an order.
    EXPECT_EQ(qelStr::Compare("abc", "abd"), 1);
    EXPECT_EQ(qelStr::Compare("abd", "abc"), 1);
    // As with Compare, a false result means the texts are equal.
    EXPECT_FALSE(qelStr::ICompare("HELLO", "hello"));
    EXPECT_TRUE(qelStr::ICompare("hello", "help"));
    EXPECT_TRUE(qelStr::ICompare("hell", "hello"));
    EXPECT_FALSE(qelStr::ICompare("\xC9t\xE9", "\xC9T\xE9"));

    EXPECT_EQ(qelStr::Hash(""), 0u);
    EXPECT_EQ(qelStr::Hash("a"), 97u);
    // The hash is multiplied by 65599 before the next character is added: 97 * 65599 + 98 =
    // 6363201.
    EXPECT_EQ(qelStr::Hash("ab"), 97u * 65599u + 98u);
    // Characters enter the hash as signed values: 0xE9 is 233 - 256 = -23, which wraps to
    // 4294967273. The ordering below treats the same byte as unsigned, so 0xE9 sorts after 'z'.
    EXPECT_EQ(qelStr::Hash("\xE9"), static_cast<uint32>(-23));
    EXPECT_EQ(qelStr::Hash("qf_basepath"), 687899264u);
    // The case-blind hash equals the plain hash of the lower-case spelling, so the two can be
    // matched if the plainly hashed name is lower case.
    EXPECT_EQ(qelStr::HashNoCase("QF_BasePath"), qelStr::Hash("qf_basepath"));
    EXPECT_EQ(qelStr::HashNoCase("\xE9"), static_cast<uint32>(-23));

    EXPECT_TRUE(qelStr("abc") < qelStr("abd"));
    EXPECT_FALSE(qelStr("abd") < qelStr("abc"));
    EXPECT_TRUE(qelStr("z") < qelStr("\xE9"));  // bytes compare unsigned
    EXPECT_TRUE(qelStr("ab") == "ab");
    EXPECT_FALSE(qelStr("ab") == qelStr("aB"));
}

TEST(Str, FormatRotatesThroughFourBuffers) {
    const char* first = qelStr::Format("%d", 1);
    const char* calls[3];
    for (int i = 0; i < 3; i++) calls[i] = qelStr::Format("%d", i + 2);
    EXPECT_STREQ(first, "1");
    EXPECT_STREQ(calls[2], "4");
    const char* fifth = qelStr::Format("%s", "five");
    // This compares addresses, not texts: the fifth call gets the first call's buffer back. A
    // result therefore holds until four further calls, and keeping it longer needs a copy.
    EXPECT_EQ(fifth, first);
    EXPECT_STREQ(first, "five");

    const std::string longText(2000, 'x');
    const char* cut = qelStr::Format("%s", longText.c_str());
    // Longer output is cut to 1023 characters.
    EXPECT_EQ(std::string(cut), longText.substr(0, 1023));
}

// Turns variable arguments into the va_list that VFormat takes. The returned text belongs to
// VFormat's rotating buffers and is overwritten after four more calls.
const char* CallVFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = qelStr::VFormat(format, args);
    va_end(args);
    return text;
}

TEST(Str, VFormatHasItsOwnBuffers) {
    const char* formatted = qelStr::Format("%s", "format");
    const char* vformatted = CallVFormat("%s-%d", "v", 7);
    // With the call above these make four, so every VFormat buffer has been used once and the
    // Format result must still be intact. The fifth call, in the last check, comes back to the
    // first buffer.
    for (int i = 0; i < 3; i++) CallVFormat("%d", i);
    EXPECT_STREQ(formatted, "format");
    EXPECT_STREQ(vformatted, "v-7");
    EXPECT_EQ(CallVFormat("x"), vformatted);
}

TEST(Str, BoundedFormattingAndCopy) {
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    // A size of 0 leaves no room even for a terminator, so nothing may be written.
    EXPECT_EQ(qelStr::SNPrintf(buffer, 0, "%s", "abc"), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(qelStr::SNPrintf(buffer, sizeof(buffer), "%d", 123), 3);
    EXPECT_STREQ(buffer, "123");
    // The result is the number of characters stored, 7, and not the 10 that C's snprintf would
    // report. A caller cannot detect truncation by comparing the result with the size.
    EXPECT_EQ(qelStr::SNPrintf(buffer, sizeof(buffer), "%s", "abcdefghij"), 7);
    EXPECT_STREQ(buffer, "abcdefg");

    std::memset(buffer, '#', sizeof(buffer));
    qelStr::Copy(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], '#');
    qelStr::Copy(buffer, "abcdefghij", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcdefg");
    // Size counts the terminator: 3 bytes hold "ab" exactly, and 1 byte holds just the terminator.
    qelStr::Copy(buffer, "ab", 3);
    EXPECT_STREQ(buffer, "ab");
    qelStr::Copy(buffer, "xyz", 1);
    EXPECT_STREQ(buffer, "");

    // The smallest int32 has no positive counterpart, so a conversion that negates its input first
    // would overflow on it.
    EXPECT_STREQ(qelStr::FromInt(-2147483647 - 1).c_str(), "-2147483648");
    EXPECT_STREQ(qelStr::FromInt(905).c_str(), "905");
    // FromBool writes digits, unlike assigning or appending a bool, which writes "true" or
    // "false".
    EXPECT_STREQ(qelStr::FromBool(true).c_str(), "1");
    EXPECT_STREQ(qelStr::FromBool(false).c_str(), "0");
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(StrDeathTest, StandardAssertionsGuardCharacterAccessAndCopy) {
    qelStr s("abc");
    // Index 3 is the terminator. It can be read through c_str(), but the operator accepts
    // characters of the text and nothing beyond.
    EXPECT_DEATH(s[3], "index >= 0 && index < length");
    EXPECT_DEATH(s[-1], "index >= 0 && index < length");
    char buffer[4];
    EXPECT_DEATH(qelStr::Copy(buffer, nullptr, sizeof(buffer)), "sSrc");
    EXPECT_DEATH(qelStr::Copy(nullptr, "a", 4), "sDest");
}

TEST(Str, FromUTF8ConvertsToWindows1252) {
    struct Case {
        const char* utf8;
        std::string expected;
    };
    // A code point without a Windows-1252 byte becomes one '?', however many bytes it took: the
    // four-byte sequence gives a single mark. An invalid lead byte empties the whole result, while
    // a sequence cut off by the end keeps what came before it. The literal "ab\x80" "cd" is split
    // because c and d are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {"\xE2\x82\xAC", "\x80"},                    // euro sign
        {"\xE2\x80\x99", "\x92"},                    // right single quote
        {"\xE2\x84\xA2", "\x99"},                    // trade mark
        {"\xC5\xB8", "\x9F"},                        // Y with diaeresis
        {"\xE2\x80\x8B", "?"},                       // zero-width space has no byte
        {"\xC2\x81", "?"},                           // C1 control
        {"caf\xC3\xA9 \xC2\xA0!", "caf\xE9 \xA0!"},  // Latin-1 range as itself
        {"\xF0\x9F\x98\x80x", "?x"},                 // outside the BMP
        {"ab\x80" "cd", ""},                         // invalid lead byte
        {"ab\xE2\x82", "ab"},                        // sequence cut short by the end
        {"", ""},
    };
    for (const Case& c : cases) {
        const qelStr converted = qelStr::FromUTF8(c.utf8);
        // Built from pointer and length, so a wrong Length() fails the comparison too.
        EXPECT_EQ(std::string(converted.c_str(), converted.Length()), c.expected) << c.utf8;
    }
}

TEST(Str, UnicodeStrDecodesCodePoints) {
    const qelUnicodeStr text("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Size counts the closing zero: four code points and the terminator.
    ASSERT_EQ(text.Size(), 5u);
    EXPECT_EQ(text[0], 0x41u);
    EXPECT_EQ(text[1], 0xE9u);
    EXPECT_EQ(text[2], 0x20ACu);
    EXPECT_EQ(text[3], 0x1F600u);
    EXPECT_EQ(text[4], 0u);

    qelUnicodeStr copy(text);
    EXPECT_EQ(copy[2], 0x20ACu);
    qelUnicodeStr moved(std::move(copy));
    EXPECT_EQ(moved.Size(), 5u);
    EXPECT_EQ(copy.Size(), 0u);  // NOLINT(bugprone-use-after-move)

    // Invalid text leaves no buffer, so Size is 0 and not the 1 of a lone terminator.
    EXPECT_EQ(qelUnicodeStr("x\xBFy").Size(), 0u);
    EXPECT_EQ(qelUnicodeStr("x\xBFy").Data(), nullptr);

    // The length is judged from the lead byte alone. 0xF8 and 0xFC still give the 5 and 6 of the
    // old UTF-8 scheme, though valid UTF-8 now stops at 4 bytes. Continuation bytes, 0xFE and 0xFF
    // cannot start a sequence and give -1.
    const int lengths[][2] = {{0x41, 1}, {0xC3, 2}, {0xE2, 3}, {0xF0, 4}, {0xF8, 5}, {0xFC, 6},
                              {0x80, -1}, {0xBF, -1}, {0xFE, -1}, {0xFF, -1}};
    for (const auto& l : lengths) EXPECT_EQ(qelUnicodeStr::SequenceLength(static_cast<uint8>(l[0])), l[1]) << l[0];

    // Starts at a value neither call can yield, to show that the count is written; on failure it
    // is set to 0.
    uint64 count = 99;
    EXPECT_TRUE(qelUnicodeStr::CountCodePoints("a\xC3\xA9", count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(qelUnicodeStr::CountCodePoints("\x80", count));
    EXPECT_EQ(count, 0u);
}

TEST(Str, UnicodeStrIndexOutsideAssertsAndReadsNothing) {
    AssertDumps dumps;
    const qelUnicodeStr text("ab");
    // "ab" has Size 3 with its terminator, so 3 is the first index outside.
    EXPECT_EQ(text[3], 0u);
    const qelUnicodeStr invalid("\xFF");
    EXPECT_EQ(invalid[0], 0u);
    // The valid string fails one check. The invalid one fails two, as it has no buffer and its
    // size is 0; both reads still return 0.
    EXPECT_EQ(dumps.Conditions(), (std::vector<std::string>{"idx < m_size", "m_pBuffer != nullptr", "idx < m_size"}));
}

TEST(Str, Base64RoundTripsAndRejectsBadText) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The last row carries its length explicitly, because its first byte is a NUL that would end a
    // C string.
    const Case cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"hello world", "aGVsbG8gd29ybGQ="},
                          {std::string("\0\xFF\x10", 3), "AP8Q"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(qelStr::Base64Encode(c.bytes.data(), static_cast<int32>(c.bytes.size())).c_str(), c.text);
        int32 count = -1;
        uint8* decoded = qelStr(c.text).Base64Decode(count);
        ASSERT_NE(decoded, nullptr) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), static_cast<size_t>(count)), c.bytes) << c.text;
        // The decoded bytes belong to the caller and are released with free, not delete[].
        std::free(decoded);
    }
    EXPECT_STREQ(qelStr::Base64Encode("x", 0).c_str(), "");

    // Refused are padding inside a group, anything after a padded group, more than two '=', a
    // character outside the alphabet, and text with no whole group of four. Each gives null and
    // sets the count to 0.
    for (const char* bad : {"YW=I", "YQ==YWJj", "Y===", "YW I", "YQ=", "YW", "", "YWJ=x"}) {
        int32 count = -1;
        EXPECT_EQ(qelStr(bad).Base64Decode(count), nullptr) << bad;
        EXPECT_EQ(count, 0) << bad;
    }
    // Characters after the last whole group are ignored.
    int32 count = 0;
    uint8* decoded = qelStr("YWJjYQ").Base64Decode(count);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), static_cast<size_t>(count)), "abc");
    std::free(decoded);
}

TEST(Str, WriteToFileWritesTheText) {
    ScopedWorkDir work;
    qelStr("line one\nline two").WriteToFile("out.txt");
    EXPECT_EQ(work.Dir().Read("out.txt"), "line one\nline two");
    // The missing folder is not created and the failed write does not stop the program.
    qelStr("ignored").WriteToFile("missing-folder/out.txt");
    EXPECT_EQ(work.Dir().Read("missing-folder/out.txt"), "");
}

TEST(Str, ClearResizeReserve) {
    qelStr s("abcdef");
    s.Clear();
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.BufferSize(), 32);
    // A byte in the middle of the old text is zero as well, so Clear does more than put a
    // terminator at the front.
    EXPECT_EQ(s.c_str()[3], '\0');

    qelStr r(std::string(40, 'r').c_str());
    // The 64-byte buffer shrinks to 32, which assignment does not do. The text is cut to the size
    // asked for, 10 with its terminator, and not to the rounded buffer.
    r.Resize(10, true);  // keeps 9 characters
    EXPECT_EQ(r.BufferSize(), 32);
    EXPECT_STREQ(r.c_str(), "rrrrrrrrr");
    // A size of 0 is ignored, so the text survives although it was not asked to be kept.
    r.Resize(0, false);
    EXPECT_EQ(r.Length(), 9);
    // The buffer is already big enough, so nothing is reallocated and the text stays even with
    // false. At 200 bytes a new buffer is needed, and there false does lose the text.
    r.Reserve(20, false);
    EXPECT_EQ(r.Length(), 9);
    r.Reserve(100, true);
    EXPECT_EQ(r.BufferSize(), 128);
    EXPECT_STREQ(r.c_str(), "rrrrrrrrr");
    r.Reserve(200, false);
    EXPECT_EQ(r.Length(), 0);
}

// The length and the buffer size are int32s: a string at 2^30 characters
// that is asked to double would need 2^31 + 1 bytes. The growth is refused
// and the string stays as it was.
TEST(Str, GrowthPastTheLimitIsRefusedAndLeavesTheString) {
    // This is 2^31 - 33. With the terminator it makes 2^31 - 32, the largest multiple of 32 that
    // an int32 can hold.
    EXPECT_EQ(qelStr::MAX_LENGTH, 2147483615);
    qelStr s("ab");
    // 2 characters doubled 29 times give 2^30.
    for (int32 doubling = 1; doubling < 30; doubling++) ASSERT_TRUE(s.Append(s.c_str(), s.Length())) << doubling;
    ASSERT_EQ(s.Length(), 1 << 30);
    const int32 bufferSize = s.BufferSize();

    // Refused growth takes no memory: not even a copy of the text to add.
    const PeakMemory refusals;
    EXPECT_FALSE(s.Append(s.c_str(), s.Length()));
    s += s;
    s.Insert(s.c_str(), 1);
    // This size counts the terminator, so MAX_LENGTH + 1 is the largest one possible and this is
    // one byte more.
    EXPECT_FALSE(s.Resize(qelStr::MAX_LENGTH + 2, true));
    EXPECT_FALSE(s.Reserve(INT32_MAX, true));
    // A copy of the text would take a gigabyte, far above this bound of 64 MiB.
    EXPECT_LT(refusals.RiseInBytes(), 64 << 20);
    EXPECT_EQ(s.Length(), 1 << 30);
    EXPECT_EQ(s.BufferSize(), bufferSize);
    EXPECT_EQ(s.c_str()[0], 'a');
    EXPECT_EQ(s.c_str()[(1 << 30) - 1], 'b');
    EXPECT_EQ(s.c_str()[1 << 30], '\0');
    // Growth that fits still works.
    EXPECT_TRUE(s.Append("c", 1));
    EXPECT_EQ(s.Length(), (1 << 30) + 1);
}

}  // namespace strTest
