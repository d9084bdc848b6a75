// Component properties: how each member type takes its value from a
// definition dictionary.

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "framework/dict.h"
#include "game/components/componentProperty.h"

namespace componentPropertyTest {

// Points a qelComponentProperty at a local variable, parses a qelDict through it and compares the
// variable with the value expected. Integer rows go from INTEGER_CASES into the parameterised
// test, whose switch on the type code picks the ParseAs instantiation that owns a member of that
// width. Floats, vectors, strings and the descriptor's accessors are checked in plain tests
// further down.
struct IntegerCase {
    const char* name;
    uint32 typeCode;
    uint32 flags;
    // Kept as int64 so that one row type can hold both INT32_MIN and 0xFFFFFFFF; ParseAs narrows
    // it to the member's type.
    int64 def;         // the default, or the mask in bit-mask mode
    // Differs from the default where an absent key is tested, so a default that was written (5)
    // can be told from a member left alone (9).
    int64 before;      // the member before Parse
    const char* text;  // the key's value; null for an absent key
    int64 expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntegerCase; a failure then prints the row's name.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

// In mask mode the number only chooses between set and clear: "7" with mask 0x04 turns 0x01 into
// 0x05, without the 7's other bits. Otherwise the text is clamped to the int32 range first and cut
// to the member's width after: 70000 - 65536 is 4464, 300 - 256 is 44, while 4294967295 has
// already become INT32_MAX before it reaches the unsigned member.
const IntegerCase INTEGER_CASES[] = {
    {"mask on, 1 keeps the bit", PROP_INT, PF_BITMASK, 0x20, 0x21, "1", 0x21},
    {"mask on, 0 clears the bit", PROP_INT, PF_BITMASK, 0x20, 0x21, "0", 0x01},
    {"mask on, absent leaves it", PROP_INT, PF_BITMASK, 0x20, 0x21, nullptr, 0x21},
    {"mask on, not a number clears", PROP_INT, PF_BITMASK, 0x20, 0x21, "abc", 0x01},
    {"mask on, sets a clear bit", PROP_UCHAR, PF_BITMASK, 0x04, 0x01, "7", 0x05},
    {"int absent gives the default", PROP_INT, 0, 5, 9, nullptr, 5},
    {"int value", PROP_INT, 0, 5, 9, "12", 12},
    {"int above the range clamps", PROP_INT, 0, 0, 0, "99999999999", INT32_MAX},
    {"int below the range clamps", PROP_INT, 0, 0, 0, "-99999999999", INT32_MIN},
    {"short keeps the low 16 bits", PROP_SHORT, 0, 0, 0, "70000", 4464},
    {"unsigned short of -1", PROP_USHORT, 0, 0, 0, "-1", 65535},
    {"signed char of 200", PROP_CHAR, 0, 0, 0, "200", -56},
    {"unsigned char of 300", PROP_UCHAR, 0, 0, 0, "300", 44},
    {"unsigned int of -1", PROP_UINT, 0, 0, 0, "-1", 0xFFFFFFFFll},
    {"unsigned int clamps before the cut", PROP_UINT, 0, 0, 0, "4294967295", INT32_MAX},
};

template <typename T>
int64 ParseAs(const IntegerCase& c, const qelDict& dict) {
    T member = static_cast<T>(c.before);
    qelComponentProperty<T> property(&member, "key", static_cast<T>(c.def), c.flags);
    // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(property.TypeCode(), c.typeCode);
    property.Parse(dict);
    // Widening keeps the member's sign: 200 stored in an int8 comes back as -56.
    return static_cast<int64>(member);
}

class IntegerPropertyTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerPropertyTest, ParsesIntoTheMembersWidth) {
    const IntegerCase& c = GetParam();
    qelDict dict;
    // A null text leaves the key out altogether, which is not the same input as an empty value.
    if (c.text) dict.Set("key", c.text);
    int64 result = 0;
    switch (c.typeCode) {
        case PROP_INT: result = ParseAs<int32>(c, dict); break;
        case PROP_SHORT: result = ParseAs<int16>(c, dict); break;
        case PROP_CHAR: result = ParseAs<int8>(c, dict); break;
        case PROP_UINT: result = ParseAs<uint32>(c, dict); break;
        case PROP_USHORT: result = ParseAs<uint16>(c, dict); break;
        case PROP_UCHAR: result = ParseAs<uint8>(c, dict); break;
        // FAIL returns from the test, so the initial 0 of result is not compared for an unhandled
        // code.
        default: FAIL() << "no integer type " << c.typeCode;
    }
    EXPECT_EQ(result, c.expected);
}

// GoogleTest does not accept spaces or commas in test names, so the index serves as the name; a
// row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerPropertyTest, testing::ValuesIn(INTEGER_CASES),
                         [](const testing::TestParamInfo<IntegerCase>& info) { return std::to_string(info.index); });

TEST(ComponentProperty, FloatsVectorsAndStrings) {
    qelDict dict;
    dict.Set("f", "2.5");
    dict.Set("two", "4 5");
    dict.Set("four", "1 2 3 4");
    dict.Set("s", "new text");

    float f = 9.0f;
    qelComponentProperty<float>(&f, "f", 1.0f).Parse(dict);
    EXPECT_EQ(f, 2.5f);
    qelComponentProperty<float>(&f, "absent", 1.0f).Parse(dict);
    EXPECT_EQ(f, 1.0f);
    // Relies on the 1.0 left by the step before: the key holds 2.5 and the default is 7, so either
    // being written would show.
    qelComponentProperty<float>(&f, "f", 7.0f, PF_BITMASK).Parse(dict);
    EXPECT_EQ(f, 1.0f) << "a float in bit-mask mode never changes";

    qelVec3 v(9.0f, 9.0f, 9.0f);
    // Unlike the float, a vector whose key is absent becomes zero and not its default.
    qelComponentProperty<qelVec3>(&v, "absent", qelVec3(1.0f, 2.0f, 3.0f)).Parse(dict);
    EXPECT_EQ(v, qelVec3(0.0f, 0.0f, 0.0f));
    // The missing third number gives 0, not the default's 3.
    qelComponentProperty<qelVec3>(&v, "two", qelVec3(1.0f, 2.0f, 3.0f)).Parse(dict);
    EXPECT_EQ(v, qelVec3(4.0f, 5.0f, 0.0f));
    qelComponentProperty<qelVec3>(&v, "four", qelVec3()).Parse(dict);
    EXPECT_EQ(v, qelVec3(1.0f, 2.0f, 3.0f));

    qelStr s("kept");
    // An absent string key leaves the member as it was, and the default is not used.
    qelComponentProperty<qelStr>(&s, "absent", qelStr("default")).Parse(dict);
    EXPECT_STREQ(s.c_str(), "kept");
    qelComponentProperty<qelStr>(&s, "s", qelStr("default")).Parse(dict);
    EXPECT_STREQ(s.c_str(), "new text");
}

TEST(ComponentProperty, DescriptorAnswersItsFieldsAndFlags) {
    int32 member = 0;
    qelComponentProperty<int32> property(&member, "health", 100, PF_NOT_OWN_BLOCK | PF_OWN_BLOCK_ONLY);
    const qelComponentPropertyBase& base = property;
    EXPECT_STREQ(base.GetName(), "health");
    EXPECT_EQ(base.GetValue(), &member);
    EXPECT_EQ(*static_cast<const int32*>(base.GetDefault()), 100);
    EXPECT_TRUE(base.IsFlag0());
    EXPECT_TRUE(base.IsFlag1());
    // With one flag alone the two accessors can be told apart. The null member is fine here
    // because only the descriptor is read and Parse is not called.
    qelComponentProperty<qelStr> text(nullptr, "name", qelStr("x"), PF_OWN_BLOCK_ONLY);
    EXPECT_FALSE(text.IsFlag0());
    EXPECT_TRUE(text.IsFlag1());
    EXPECT_EQ(text.TypeCode(), static_cast<uint32>(PROP_STRING));
    qelVec3 v;
    EXPECT_EQ(qelComponentProperty<qelVec3>(&v, "v", qelVec3()).TypeCode(), static_cast<uint32>(PROP_VECTOR));
    EXPECT_EQ(qelComponentProperty<float>(nullptr, "f", 0.0f).TypeCode(), static_cast<uint32>(PROP_FLOAT));
}

}  // namespace componentPropertyTest
