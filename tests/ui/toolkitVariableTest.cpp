// Toolkit variables: every binding kind writes and reads the outside value,
// converted to its width; a flag binding moves one bit; missing names read 0;
// a poll reports each change once.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "toolkitFixture.h"

namespace toolkitVariableTest {

// One storage field for each binding kind. The flags start with bit 0x4 clear and others set, so a
// write that replaced the whole word would be noticed.
struct Outside {
    int32 i = 0;
    uint32 u = 0;
    float f = 0.0f;
    uint8 u8 = 0;
    uint16 u16 = 0;
    uint32 u32 = 0;
    uint32 flags = 0xF0F0;
};

struct BindingCase {
    const char* name;
    // Must create exactly one variable, named "value" or "state", because the test looks for those
    // two names and expects a count of 1.
    std::function<bool(qelTkVariables&, Outside&)> bind;
    std::function<bool(qelTkVariables&)> write;
    // A double holds every int32, uint32 and float exactly, so one type can compare all the kinds.
    std::function<double(const Outside&)> outside;
    double expected;  // in the outside storage
    double readBack;  // through the variable
};

void PrintTo(const BindingCase& c, std::ostream* out) { *out << c.name; }

std::vector<BindingCase> BindingCases() {
    // Makes a writer for the given number that stores it under "value". The flag cases use "state"
    // and bring their own.
    auto setInt = [](int32 v) { return [v](qelTkVariables& vars) { return vars.SetInt("value", v); }; };
    // Narrow bindings keep the low bits: 300 - 256 = 44 and 70000 - 65536 = 4464, while -1 fills
    // 32 bits as 4294967295. A flag takes any nonzero number as set: writing 5 turns 0xF0F0 into
    // 0xF0F4 and reads back as 1. Clearing 0x100 in 0xFFFF leaves 0xFEFF. The expected 0.85f is a
    // float on purpose, since the double 0.85 differs from it.
    return {
        {"Int", [](auto& vars, auto& o) { return vars.BindInt("value", &o.i); }, setInt(-7),
         [](const Outside& o) { return o.i; }, -7, -7},
        {"IntFromFloatTruncates", [](auto& vars, auto& o) { return vars.BindInt("value", &o.i); },
         [](qelTkVariables& vars) { return vars.SetFloat("value", 2.75f); }, [](const Outside& o) { return o.i; }, 2, 2},
        {"Unsigned", [](auto& vars, auto& o) { return vars.BindUint("value", &o.u); },
         [](qelTkVariables& vars) { return vars.SetUint("value", 4000000000u); }, [](const Outside& o) { return o.u; },
         4000000000.0, 4000000000.0},
        {"Float", [](auto& vars, auto& o) { return vars.BindFloat("value", &o.f); },
         [](qelTkVariables& vars) { return vars.SetFloat("value", 0.85f); }, [](const Outside& o) { return o.f; },
         0.85f, 0.85f},
        {"FloatFromInt", [](auto& vars, auto& o) { return vars.BindFloat("value", &o.f); }, setInt(3),
         [](const Outside& o) { return o.f; }, 3, 3},
        {"EightBitsWrap", [](auto& vars, auto& o) { return vars.BindUint8("value", &o.u8); }, setInt(300),
         [](const Outside& o) { return o.u8; }, 44, 44},
        {"SixteenBitsWrap", [](auto& vars, auto& o) { return vars.BindUint16("value", &o.u16); }, setInt(70000),
         [](const Outside& o) { return o.u16; }, 4464, 4464},
        {"ThirtyTwoBitsTakeMinusOne", [](auto& vars, auto& o) { return vars.BindUint32("value", &o.u32); },
         setInt(-1), [](const Outside& o) { return o.u32; }, 4294967295.0, 4294967295.0},
        {"FlagSetsItsBitOnly", [](auto& vars, auto& o) { return vars.BindFlag("state", &o.flags, 0x4); },
         [](qelTkVariables& vars) { return vars.SetInt("state", 5); }, [](const Outside& o) { return o.flags; },
         0xF0F4, 1},
        {"FlagClearsItsBitOnly", [](auto& vars, auto& o) { o.flags = 0xFFFF; return vars.BindFlag("state", &o.flags, 0x100); },
         [](qelTkVariables& vars) { return vars.SetInt("state", 0); }, [](const Outside& o) { return o.flags; },
         0xFEFF, 0},
    };
}

class BindingTable : public ToolkitTest, public testing::WithParamInterface<BindingCase> {};

TEST_P(BindingTable, WritesTheOutsideValueAndReadsItBack) {
    const BindingCase& c = GetParam();
    qelTkObject* slider = NewObject(nullptr, "slider");
    Outside outside;
    // The variable refers to storage in this local, so the slider is destroyed before the function
    // ends.
    ASSERT_TRUE(c.bind(slider->Vars(), outside));
    ASSERT_TRUE(c.write(slider->Vars()));
    EXPECT_DOUBLE_EQ(c.outside(outside), c.expected);
    // Finds out which of the two names the case has bound.
    const char* name = slider->Vars().Exists("value") ? "value" : "state";
    EXPECT_DOUBLE_EQ(slider->Vars().GetDouble(name), c.readBack);
    EXPECT_EQ(slider->Vars().Count(), 1) << "the binding stays one variable";
    slider->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Kinds, BindingTable, testing::ValuesIn(BindingCases()),
                         [](const testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

using ToolkitVariables = ToolkitTest;

TEST_F(ToolkitVariables, BoundVariableFollowsTheOutsideValue) {
    qelTkObject* slider = NewObject(nullptr, "slider");
    int32 value = 0;
    uint8 small = 0;
    uint32 flags = 0;
    slider->Vars().BindInt("value", &value);
    slider->Vars().BindUint8("min", &small);
    slider->Vars().BindFlag("state", &flags, 0x20);
    // The outside values change without any call on the variables. The reads below must see them,
    // so a binding cannot work on a copy taken when it was made.
    value = 42;
    small = 200;
    // The neighbouring bit 0x1 is set as well: the flag must read as 1, not as 0x20 or 0x21.
    flags = 0x20 | 0x1;
    EXPECT_EQ(slider->Vars().GetInt("value"), 42);
    EXPECT_EQ(slider->Vars().GetInt("min"), 200);
    EXPECT_EQ(slider->Vars().GetInt("state"), 1);
    // With just the neighbouring bit left, the flag reads 0.
    flags = 0x1;
    EXPECT_EQ(slider->Vars().GetInt("state"), 0);

    // Binding again moves the name to the new storage.
    int32 other = 5;
    slider->Vars().BindInt("value", &other);
    slider->Vars().SetInt("value", 6);
    // The first storage keeps its 42, since the write of 6 went to the new one alone.
    EXPECT_EQ(value, 42);
    EXPECT_EQ(other, 6);
    slider->Destroy();
}

TEST_F(ToolkitVariables, MissingNamesReadZeroAndNull) {
    qelTkObject* widget = NewObject(nullptr, "widget");
    // One variable exists, so the lookups below fail by name and not because the object is empty.
    widget->Vars().SetInt("qelUIMenuColAt", 3);
    EXPECT_EQ(widget->Vars().GetInt("qelUIMenuRowAt"), 0);
    EXPECT_EQ(widget->Vars().GetUint("qelUIMenuRowAt"), 0u);
    EXPECT_EQ(widget->Vars().GetFloat("qelUIMenuRowAt"), 0.0f);
    EXPECT_EQ(widget->Vars().GetPointer("qelUIMenuControl"), nullptr);
    EXPECT_EQ(widget->Vars().GetString("qelUIMenuControl"), nullptr);
    // The name asked for has a trailing space.
    EXPECT_EQ(widget->Vars().GetInt("qelUIMenuColAt "), 0) << "names match whole";
    EXPECT_EQ(widget->Vars().GetInt("qelUIMenuColAt"), 3);
    // After Unset the name behaves as if it had never been set.
    widget->Vars().Unset("qelUIMenuColAt");
    EXPECT_EQ(widget->Vars().GetInt("qelUIMenuColAt"), 0);
    widget->Destroy();
}

TEST_F(ToolkitVariables, ValuesOfEachTypeAndFormattedNames) {
    qelTkObject* view = NewObject(nullptr, "menu view");
    int32 item = 0;
    // The address becomes part of the name, which gives each item a variable of its own. A name
    // built anew from the same address finds the same variable.
    const qelTkVarName name("qelMenuItemHK_%p", static_cast<void*>(&item));
    EXPECT_EQ(view->Vars().GetInt(name), 0);
    view->Vars().SetInt(name, 3);
    EXPECT_EQ(view->Vars().GetInt(qelTkVarName("qelMenuItemHK_%p", static_cast<void*>(&item))), 3);
    // The address just past the item serves as a different number for the name and is never read
    // through.
    EXPECT_EQ(view->Vars().GetInt(qelTkVarName("qelMenuItemHK_%p", static_cast<void*>(&item + 1))), 0);

    // Above the largest int32, so it survives only if it is kept as unsigned.
    view->Vars().SetUint("qelRHISurfaceShade", 0xffb0b0b0u);
    EXPECT_EQ(view->Vars().GetUint("qelRHISurfaceShade"), 0xffb0b0b0u);
    view->Vars().SetDouble("scale", 1.3);
    EXPECT_DOUBLE_EQ(view->Vars().GetDouble("scale"), 1.3);
    // Reading as an integer drops the fraction, so 1.3 gives 1.
    EXPECT_EQ(view->Vars().GetInt("scale"), 1);
    view->Vars().SetPointer("qelUIMenuControl", &item);
    EXPECT_EQ(view->Vars().GetPointer("qelUIMenuControl"), &item);
    EXPECT_EQ(view->Vars().GetInt("qelUIMenuControl"), 0) << "a pointer is not a number";

    char text[] = "Ctrl+S";
    view->Vars().SetString("hotkey", text);
    // Changes the caller's buffer after the call, which would show through if the variable kept
    // the pointer.
    text[0] = 'X';
    EXPECT_STREQ(view->Vars().GetString("hotkey"), "Ctrl+S") << "the text is copied";
    view->Vars().SetString("hotkey", "Alt+F4");
    EXPECT_STREQ(view->Vars().GetString("hotkey"), "Alt+F4");
    view->Vars().SetInt("hotkey", 2);  // the old text is freed (the leak check sees it)
    // The name now holds a number, and asking it for text gives null, not "2".
    EXPECT_EQ(view->Vars().GetString("hotkey"), nullptr);
    view->Destroy();
}

struct PollLog {
    int32 calls = 0;
    std::string lastName;
};

// The argument is the pointer given to Poll, so each poll can have its own log.
void CountPoll(qelTkObject&, const char* name, void* argument) {
    auto* log = static_cast<PollLog*>(argument);
    log->calls++;
    log->lastName = name;
}

TEST_F(ToolkitVariables, PollCallsBackOncePerChange) {
    qelTkObject* slider = NewObject(nullptr, "slider");
    int32 value = 10;
    slider->Vars().BindInt("value", &value);
    PollLog log;
    // The value at this moment, 10, is the one the first check compares with, so a poll does not
    // report its starting value.
    ASSERT_NE(slider->Vars().Poll("value", 100, CountPoll, &log), nullptr);

    struct Step {
        uint32 at;
        int32 value;  // set just before processing
        // A running total, not the calls of this step alone.
        int32 calls;  // expected total after it
    };
    // The poll checks at 100, 200, 300 and so on. The 11 set at 150 therefore waits until 200, and
    // the check at 300 compares with the 11 already reported.
    const Step steps[] = {
        {100, 10, 0},  // unchanged since the poll began
        {150, 11, 0},  // changed, but the poll is not due
        {200, 11, 1},  // seen once
        {300, 11, 1},  // stays: no call
        {400, 13, 2},  // two changes between polls are one call
        {500, 13, 2},
        {600, 14, 3},
    };
    for (const Step& step : steps) {
        value = step.value;
        // The poll runs from timeout processing, so no change is noticed without this call.
        qelTkProcessTimeouts(step.at);
        EXPECT_EQ(log.calls, step.calls) << "at " << step.at;
    }
    EXPECT_EQ(log.lastName, "value");

    // A text is compared by its contents.
    PollLog textLog;
    slider->Vars().SetString("label", "Volume");
    slider->Vars().Poll("label", 100, CountPoll, &textLog);
    // Sets equal text again, which must not count as a change at 700. "Music" is then the one
    // change, seen at 800.
    slider->Vars().SetString("label", "Volume");
    qelTkProcessTimeouts(700);
    slider->Vars().SetString("label", "Music");
    qelTkProcessTimeouts(800);
    // The number poll is still running at 700 and 800, but it writes to the other log.
    EXPECT_EQ(textLog.calls, 1);
    slider->Destroy();
}

}  // namespace toolkitVariableTest
