// Toolkit classes: the engine's widget classes registered in the namespace
// form answer their prefixed names, their last elements and the patterns of
// their ancestors, and never a sibling's.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ui/toolkit/toolkit.h"

namespace toolkitClassTest {

// Runs the engine's widget classes through class lookup and pattern matching, one table row at a
// time. Before each ClassRegistry test the fixture registers four base classes and then every row
// of the table, and afterwards it unregisters them, so the process-wide registry starts without
// them each time. The parametrised test reads its expectations from its row, while the plain
// fixture tests use the same registered set for unknown and duplicate names. The last test takes
// no fixture because it needs a registry in which AG_Widget is absent.
struct ClassCase {
    const char* registration;
    const char* prefixed;
    const char* name;
    const char* parentPattern;  // the nearest ancestor's pattern
};

// GoogleTest finds this by argument-dependent lookup and prints the registration for a failing
// row; without it the struct would be dumped as raw bytes.
void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.registration; }

// The engine widget classes, in the order start-up registers them.
const ClassCase CLASS_CASES[] = {
    {"Agar(Widget:QelViewport)", "AG_Widget:AG_QelViewport", "AG_QelViewport", "AG_Widget:*"},
    {"Agar(Widget:QelSliderBar)", "AG_Widget:AG_QelSliderBar", "AG_QelSliderBar", "AG_Widget:*"},
    {"Agar(Widget:Box:QelHotBox)", "AG_Widget:AG_Box:AG_QelHotBox", "AG_QelHotBox", "AG_Widget:AG_Box:*"},
    {"Agar(Widget:QelColorPicker)", "AG_Widget:AG_QelColorPicker", "AG_QelColorPicker", "AG_Widget:*"},
    {"Agar(Widget:QelMenuBox)", "AG_Widget:AG_QelMenuBox", "AG_QelMenuBox", "AG_Widget:*"},
    {"Agar(Widget:QelScrollBox)", "AG_Widget:AG_QelScrollBox", "AG_QelScrollBox", "AG_Widget:*"},
    {"Agar(Widget:QelCycleBox)", "AG_Widget:AG_QelCycleBox", "AG_QelCycleBox", "AG_Widget:*"},
    {"Agar(Widget:QelCollapseBox)", "AG_Widget:AG_QelCollapseBox", "AG_QelCollapseBox", "AG_Widget:*"},
    {"Agar(Widget:QelLabel)", "AG_Widget:AG_QelLabel", "AG_QelLabel", "AG_Widget:*"},
    {"Agar(Widget:QelImage)", "AG_Widget:AG_QelImage", "AG_QelImage", "AG_Widget:*"},
    {"Agar(Widget:Checkbox:QelCheckbox)", "AG_Widget:AG_Checkbox:AG_QelCheckbox", "AG_QelCheckbox",
     "AG_Widget:AG_Checkbox:*"},
    {"Agar(Widget:QelButton)", "AG_Widget:AG_QelButton", "AG_QelButton", "AG_Widget:*"},
};

qelTkClass MakeClass(const char* hierarchy) {
    return {hierarchy, sizeof(qelTkObject), nullptr, nullptr, nullptr, nullptr, nullptr, {}, {}, nullptr};
}

// The engine classes with the toolkit classes they derive from.
class ClassRegistry : public testing::TestWithParam<ClassCase> {
protected:
    // All classes are in the vector before the first one is registered. Lookups hand back the
    // address of the element itself, so a push_back after registering could reallocate the vector
    // and leave the registry pointing at freed memory.
    void SetUp() override {
        // The bases mix both spellings on purpose and fill slots 0 to 3, which the index in the
        // duplicate test counts on. No row derives from AG_Window; it is here so that a pattern
        // over a registered but unrelated class can be shown to fail.
        for (const char* base : {"AG_Widget", "Agar(Widget:Box)", "AG_Widget:AG_Checkbox", "AG_Widget:AG_Window"}) {
            m_classes.push_back(MakeClass(base));
        }
        for (const ClassCase& c : CLASS_CASES) m_classes.push_back(MakeClass(c.registration));
        for (qelTkClass& cls : m_classes) ASSERT_TRUE(qelTkRegisterClass(&cls)) << cls.hierarchy << ": " << qelTkGetError();
    }
    void TearDown() override {
        // The registry outlives the fixture. Classes left in it would make the next SetUp fail as
        // duplicates.
        for (qelTkClass& cls : m_classes) qelTkUnregisterClass(&cls);
    }

    std::vector<qelTkClass> m_classes;
};

TEST_P(ClassRegistry, AnswersItsNamesAndAncestorsButNoSibling) {
    const ClassCase& c = GetParam();
    const qelTkClass* cls = qelTkLookupClass(c.prefixed);
    ASSERT_NE(cls, nullptr);
    // Found by the prefixed name, the class still carries the spelling it was registered with.
    EXPECT_STREQ(cls->hierarchy, c.registration);
    EXPECT_EQ(qelTkLookupClass(c.registration), cls);
    EXPECT_EQ(qelTkLookupClass(c.name), cls);
    // Skips the three characters of "AG_", so "AG_QelLabel" is looked up as "QelLabel". Every name
    // in the table must therefore start with that prefix.
    EXPECT_EQ(qelTkLookupClass(c.name + 3), cls) << "the last element without its prefix";
    EXPECT_STREQ(cls->name, c.name);

    EXPECT_TRUE(qelTkClassMatches(*cls, c.prefixed));
    EXPECT_TRUE(qelTkClassMatches(*cls, c.parentPattern));
    EXPECT_TRUE(qelTkClassMatches(*cls, "AG_Widget:*"));
    EXPECT_TRUE(qelTkClassMatches(*cls, "Agar(Widget:*)"));
    EXPECT_TRUE(qelTkClassMatches(*cls, "*"));
    EXPECT_FALSE(qelTkClassMatches(*cls, "AG_Widget")) << "a whole name is not a pattern";
    EXPECT_FALSE(qelTkClassMatches(*cls, "AG_Widget:AG_Window:*"));
    EXPECT_FALSE(qelTkClassMatches(*cls, "AG_Widget:AG_QelSlider*")) << "only a whole element is a wildcard";

    for (const ClassCase& other : CLASS_CASES) {
        if (std::strcmp(other.registration, c.registration) == 0) continue;
        EXPECT_FALSE(qelTkClassMatches(*cls, other.prefixed)) << other.prefixed;
        EXPECT_FALSE(qelTkClassMatches(*cls, other.name)) << other.name;
        EXPECT_FALSE(qelTkClassMatches(*cls, (std::string(other.prefixed) + ":*").c_str())) << other.prefixed;
    }
    const bool isHotBox = std::strcmp(c.name, "AG_QelHotBox") == 0;
    // The hot box is the one row below AG_Box, so this pattern must match there and fail for the
    // other eleven.
    EXPECT_EQ(qelTkClassMatches(*cls, "AG_Widget:AG_Box:*"), isHotBox);
    // Cutting the final ":*" turns the pattern into the parent's full name: "AG_Widget:AG_Box:*"
    // has 18 characters and the first 16 are "AG_Widget:AG_Box".
    EXPECT_EQ(qelTkSuperClass(*cls)->prefixed,
              std::string(c.parentPattern, std::strlen(c.parentPattern) - 2));
}

INSTANTIATE_TEST_SUITE_P(EngineWidgets, ClassRegistry, testing::ValuesIn(CLASS_CASES));

// Tests declared with TEST_F run once and have no row, so they must not call GetParam.
TEST_F(ClassRegistry, BoxPatternTakesTheBoxItself) {
    const qelTkClass* box = qelTkLookupClass("AG_Box");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(qelTkClassMatches(*box, "AG_Widget:AG_Box:*"));
    EXPECT_FALSE(qelTkClassMatches(*box, "AG_Widget:AG_Box:AG_QelHotBox"));
}

TEST_F(ClassRegistry, UnknownAndPatternNamesFindNothing) {
    // Covers unknown elements at the end of a known path, patterns, an empty name and an unknown
    // namespace. A pattern is for matching only and finds no class, even though many classes would
    // match it.
    for (const char* name : {"AG_Nothing", "AG_Widget:AG_Nothing", "Agar(Widget:Nothing)", "AG_Widget:*", "*", "",
                             "AG_Widget:AG_Box:AG_QelHotBox:AG_Deeper", "Qel(Widget:QelLabel)"}) {
        EXPECT_EQ(qelTkLookupClass(name), nullptr) << name;
    }
}

TEST_F(ClassRegistry, EitherSpellingOfAKnownHierarchyIsRefused) {
    // The table registered this class as "Agar(Widget:QelLabel)", so the refusal shows that
    // duplicates are recognised across spellings. The second attempt repeats the registered
    // spelling exactly.
    qelTkClass again = MakeClass("AG_Widget:AG_QelLabel");
    EXPECT_FALSE(qelTkRegisterClass(&again));
    qelTkClass againNamespaced = MakeClass("Agar(Widget:Box:QelHotBox)");
    EXPECT_FALSE(qelTkRegisterClass(&againNamespaced));
    // Four bases come first and QelLabel is row 8 counting from zero, so it sits in slot 12.
    // Reordering the table or adding a base moves it.
    EXPECT_EQ(qelTkLookupClass("AG_QelLabel"), &m_classes[4 + 8]);
}

TEST(ToolkitClasses, MalformedHierarchiesAreRefused) {
    for (const char* hierarchy : {"Agar(Widget:QelLabel", "Unknown(Widget:QelLabel)", "Agar()", "Agar(Widget::Label)",
                                  "AG_Widget:*", "Agar(Widget:(Label))", "AG_Widget::AG_Label", ":AG_Label", ""}) {
        qelTkClass cls = MakeClass(hierarchy);
        EXPECT_FALSE(qelTkRegisterClass(&cls)) << hierarchy;
        // A refused hierarchy must not leave its ancestor behind either, as "Agar(Widget::Label)"
        // could if its elements were registered one by one.
        EXPECT_EQ(qelTkLookupClass("AG_Widget"), nullptr) << "nothing is left registered";
    }
}

}  // namespace toolkitClassTest
