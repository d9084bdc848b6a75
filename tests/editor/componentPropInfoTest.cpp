// The component property descriptions: how a field's value splits, which
// entries and fields the table takes, and the enumerators of an "enum" field.

#include <gtest/gtest.h>

#include <string>

#include "core/classRegistry.h"
#include "core/cvar.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"
#include "tools/editor/editorActorProperties.h"

namespace componentPropInfoTest {

struct SplitCase {
    // Points at string literals, so the cases own nothing and can be copied freely.
    const char* text;
    bool valid;
    const char* parts;  // joined with '|'
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase; failures then show the text instead of a dump of the struct's bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SplitTest : public testing::TestWithParam<SplitCase> {};

// The parts are compared even for invalid fields, because SplitField fills the array whether or
// not it returns true.
TEST_P(SplitTest, FourPartsTheLastNotEmpty) {
    const SplitCase& c = GetParam();
    qelArray<qelStr> parts;
    EXPECT_EQ(cComponentPropInfo::SplitField(c.text, parts), c.valid);
    std::string joined;
    // The separator goes before each part except the first, so empty parts stay visible: "a;b;;d"
    // gives "a|b||d". An empty array and a single empty part both join to "", so the "abcd" case
    // does not tell them apart.
    for (uint32 i = 0; i < parts.Length(); i++) joined += (i ? "|" : "") + std::string(parts[i].c_str());
    EXPECT_EQ(joined, c.parts);
}

// One trailing ';' adds no part: "a;b;c;" gives three parts and fails, while "a;b;c;d;" gives four
// and passes. "a;b;c;;" does reach four, but its last part is empty, so it fails too. An empty
// first or third part is accepted.
INSTANTIATE_TEST_SUITE_P(Fields, SplitTest,
                         testing::Values(SplitCase{"a;b;;d", true, "a|b||d"}, SplitCase{"a;b;c", false, "a|b|c"},
                                         SplitCase{"a;b;c;", false, "a|b|c"},
                                         SplitCase{"a;b;c;d;", true, "a|b|c|d"},
                                         SplitCase{"a;b;c;;", false, "a|b|c|"},
                                         SplitCase{";b;c;d", true, "|b|c|d"},
                                         SplitCase{"a;b;c;d;e", false, "a|b|c|d|e"},
                                         SplitCase{"abcd", false, ""}));

class ComponentPropInfoTest : public testing::Test {
protected:
    // The base path is built from m_dir, so m_dir must stay declared before m_basePath: members
    // are initialised in declaration order.
    ComponentPropInfoTest()
        : m_developer(developer, "1"), m_basePath(qf_basepath, (m_dir.Path().string() + "/").c_str()) {}

    void Load(const std::string& text) {
        m_dir.Write("defs/componentProperties.txt", text);
        LoadComponentPropInfo(m_table);
    }
    // The table is keyed by the runtime class pointer, not by the name. A null result with no
    // reported failure therefore means that the class is registered but has no entry.
    const componentPropList_t* Of(const char* className) const {
        const void* key = qelRuntimeClass::Find(className);
        EXPECT_NE(key, nullptr) << className;
        const auto* node = m_table.Find(key);
        return node ? node->value.Get() : nullptr;
    }

    TempDir m_dir;
    ScopedCvar m_developer;
    ScopedCvar m_basePath;
    componentPropTable_t m_table;
};

TEST_F(ComponentPropInfoTest, TakesRegisteredClassesWithAFirstField) {
    Load(R"(
qelPlatformComponent
{
    field_1 "type;Platform Type;int;0"
    field_3 "moveTime;Move Time;float;1"
}
qelLightComponent
{
    field_1 "shape;Shape;enum;shapes"
    field_2 "a;b;c"
    field_3 "color;Color;vector;1 1 1"
    shapes_1 "Sphere;0"
    shapes_2 "Box"
    shapes_3 "Spot;2;x"
}
qelPathComponent
{
    field_1 "a;b;c;"
}
qelGeneratorComponent
{
    field_1 "kind;Kind;enum;missing"
}
qelSunLightComponent
{
    field_2 "color;Color;vector;1 1 1"
}
qelNoSuchComponent
{
    field_1 "a;b;c;d"
}
qelSoundEmitterComponent
{
    field_1 "soundID;Sound;int;-1"
}
qelSoundEmitterComponent
{
    field_1 "offset;Offset;vector;0 0 0"
}
)");
    // Of the eight blocks, two add nothing: qelSunLightComponent lacks field_1 and
    // qelNoSuchComponent is not registered. A repeated class is counted again rather than merged
    // or replaced.
    EXPECT_EQ(m_table.Count(), 6u) << "platform, light, path, generator and the sound emitter twice";

    const componentPropList_t* platform = Of("qelPlatformComponent");
    ASSERT_NE(platform, nullptr);
    ASSERT_EQ(platform->Length(), 1u) << "field_3 without field_2 is not read";
    EXPECT_STREQ((*platform)[0].m_property.c_str(), "type");
    EXPECT_STREQ((*platform)[0].m_label.c_str(), "Platform Type");
    EXPECT_STREQ((*platform)[0].m_kind.c_str(), "int");
    EXPECT_STREQ((*platform)[0].m_value.c_str(), "0");
    EXPECT_EQ((*platform)[0].m_enums.Length(), 0u);

    const componentPropList_t* light = Of("qelLightComponent");
    ASSERT_NE(light, nullptr);
    // Only a missing number ends the reading. The invalid field_2 is present, so field_3 is still
    // reached and lands at index 1.
    ASSERT_EQ(light->Length(), 2u) << "the three-part field is skipped";
    const cComponentPropInfo& shape = (*light)[0];
    // The field's fourth part, "shapes", is the prefix of the enumerator keys shapes_1 to
    // shapes_3.
    ASSERT_EQ(shape.m_enums.Length(), 3u);
    EXPECT_STREQ(shape.m_enums[0].label.c_str(), "Sphere");
    EXPECT_STREQ(shape.m_enums[0].value.c_str(), "0");
    // "Box" has one part and "Spot;2;x" has three, not the two of "Sphere;0". Each still takes up
    // a slot, with both strings empty.
    for (uint32 i : {1u, 2u}) {
        EXPECT_TRUE(shape.m_enums[i].label.IsEmpty()) << i;
        EXPECT_TRUE(shape.m_enums[i].value.IsEmpty()) << i;
    }
    EXPECT_STREQ((*light)[1].m_value.c_str(), "1 1 1");
    EXPECT_EQ((*light)[1].m_enums.Length(), 0u);

    const componentPropList_t* path = Of("qelPathComponent");
    ASSERT_NE(path, nullptr) << "entered with field_1, though none of its fields is valid";
    EXPECT_EQ(path->Length(), 0u);
    const componentPropList_t* generator = Of("qelGeneratorComponent");
    ASSERT_NE(generator, nullptr);
    ASSERT_EQ(generator->Length(), 1u);
    EXPECT_EQ((*generator)[0].m_enums.Length(), 0u) << "the enumerators' key has no first index";
    EXPECT_EQ(Of("qelSunLightComponent"), nullptr) << "no field_1";
}

TEST_F(ComponentPropInfoTest, AMissingFileLeavesTheTableEmpty) {
    // Nothing is written to the temporary directory first, so the load finds no definitions file
    // under the base path.
    LoadComponentPropInfo(m_table);
    EXPECT_EQ(m_table.Count(), 0u);
}

}  // namespace componentPropInfoTest
