// The editor's property rows on the real GUI driver: what each kind of field
// shows and stores, one field over several objects, Cancel, flags sharing a
// word, colour buttons and the Pick Color window, the rows outliving their
// pages, and a picture of one page bound to two records
// ("test-output/editor_properties.png").

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "renderer/rendererGL.h"
#include "tools/editor/editorProperties.h"
#include "ui/engineWidgetsFixture.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetCollapseBox.h"

using namespace gltest;

namespace editorPropertiesTest {

// Fixture shared by the tests: a real window with one vertical box for rows, a set of property
// pages, and helpers that find a row's controls and post the events a user would cause. The tests
// bind rows to plain locals, drive the controls, then check the bound memory directly.
class PropertyRows : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        window = OpenWindow();
        page = qelTkBox::New(window, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    }
    void TearDown() override {
        // The pages go first, while the window and its widgets still exist. The test's own locals,
        // which the fields point at, are already gone by now, so nothing may write through a field
        // here.
        pages.Clear();
        WidgetGLTest::TearDown();
    }

    // Gives null when the row has no control of that name. Single-value rows use "textbox", while
    // a vector row names its boxes "textbox1" to "textbox3".
    static qelTkTextbox* Textbox(qelEditorProperty* field, const char* name = "textbox") {
        return qelUIControlMap::FindTyped<ag_textbox, qelTkTextbox>(field->m_controls, name);
    }
    static qelTkCheckbox* Checkbox(qelEditorProperty* field) {
        return qelUIControlMap::FindTyped<ag_checkbox, qelTkCheckbox>(field->m_controls, "checkbox");
    }
    static qelTkButton* Button(qelEditorProperty* field) {
        return qelUIControlMap::FindTyped<ag_button, qelTkButton>(field->m_controls, "button");
    }
    // The whole text replaced, as the box reports each change.
    static void Type(qelTkTextbox* box, const char* text) {
        // The text is set before the event is posted, so whoever handles the change reads the new
        // text.
        box->SetText(text);
        box->Events().Post(box, "textbox-postchg");
    }
    static void Toggle(qelTkCheckbox* box) { Click(box, "mouse-button-down", 1, 1, 1); }
    // A button released inside after a press.
    static void Push(qelTkWidget* button) {
        button->Events().Post(button, "button-pushed", "%i", 1);
        button->Events().Post(button, "button-pushed", "%i", 0);
    }
    // Counts direct children only, so a row counts once however many widgets are nested inside it.
    static int32 RowCount(qelTkBox* box) {
        int32 rows = 0;
        for (qelTkWidget* child = box->FirstChildWidget(); child; child = child->NextSiblingWidget()) rows++;
        return rows;
    }
    // The callback returns true until a match is held and false afterwards. The result is null
    // when no widget has the name, so callers check it before using it.
    static qelTkWidget* Named(qelTkWidget* root, const char* name) {
        qelTkWidget* found = nullptr;
        root->WalkWidgets([&](qelTkWidget& widget) {
            if (std::strcmp(widget.GetName(), name) == 0) found = &widget;
            return found == nullptr;
        });
        return found;
    }

    qelTkWindow* window = nullptr;
    qelTkBox* page = nullptr;
    // Get makes a page the first time its name is asked for and gives the same one afterwards, so
    // tests call it freely without keeping the pointer.
    qelEditorPropertyControllerMap pages;
};
// There is a single parameter value, so each TEST_P body runs once.
INSTANTIATE_TEST_SUITE_P(Emulated, PropertyRows, testing::Values(false), ModeName);

// Byte width of a scalar kind's target. The default covers int, unsigned int and float; string and
// vector kinds must not be passed, as they would get 4 as well.
int32 Width(qelEditorPropertyType kind) {
    switch (kind) {
        case EPT_INT64:
        case EPT_UINT64: return 8;
        case EPT_SHORT:
        case EPT_USHORT: return 2;
        case EPT_CHAR:
        case EPT_UCHAR: return 1;
        default: return 4;
    }
}

// The float's bit pattern in the low 32 bits with zeros above, so a float case can be compared in
// the same uint64 fields as the integer ones. The copy avoids reading a float through an integer
// pointer.
uint64 FloatBits(float value) {
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// One row of the table: the bits held at first, the text the box must show for them, the text
// typed, and the bits expected afterwards. Both bit fields are zero-extended, so -7 in an int is
// written 0xFFFFFFF9.
struct KindCase {
    const char* name;
    qelEditorPropertyType kind;
    uint64 held;  // the target's bits, its kind's width
    const char* shown;
    const char* typed;
    uint64 stored;
};

// Every kind shows its first target through the formatter and parses typed
// text into exactly its own width; Restore puts the held bits back.
TEST_P(PropertyRows, EachKindShowsAndStoresItsOwnWidth) {
    // Integer text is formatted and widened as a signed 32-bit value. 3000000000 shows as
    // 3000000000 - 4294967296 = -1294967296, and typed into a 64-bit field it becomes
    // 0xFFFFFFFFB2D05E00, its top bit copied upwards. 4294967297 is 2^32 + 1, so only its low
    // half, 1, shows. Narrow kinds keep the low bytes: 70000 is 0x11170, which leaves 0x1170 =
    // 4464 in a short, and 300 is 0x12C, which leaves 0x2C = 44 in a char. Text without leading
    // digits stores 0.
    const KindCase cases[] = {
        {"int", EPT_INT, 12, "12", "12abc", 12},
        {"int, no digits", EPT_INT, 12, "12", "abc", 0},
        {"int, cleared", EPT_INT, 12, "12", "", 0},
        {"int, negative", EPT_INT, 5, "5", " -7", 0xFFFFFFF9u},
        {"unsigned shown signed", EPT_UINT, 3000000000u, "-1294967296", "-1294967296", 3000000000u},
        {"unsigned typed whole", EPT_UINT, 0, "0", "3000000000", 3000000000u},
        {"unsigned, past 64 bits", EPT_UINT, 0, "0", "99999999999999999999", 0xFFFFFFFFu},
        {"64-bit shows its low half", EPT_INT64, 4294967297ull, "1", "1", 1},
        {"64-bit sign-extended", EPT_INT64, 0, "0", "-1", 0xFFFFFFFFFFFFFFFFull},
        {"unsigned 64-bit", EPT_UINT64, 0x100000005ull, "5", "3000000000", 0xFFFFFFFFB2D05E00ull},
        {"short", EPT_SHORT, 0xFFFF, "-1", "70000", 4464},
        {"unsigned short", EPT_USHORT, 0xFFFF, "65535", "70000", 4464},
        {"signed char", EPT_CHAR, 0x80, "-128", "300", 44},
        {"unsigned char", EPT_UCHAR, 0xFF, "255", "-1", 255},
        {"float", EPT_FLOAT, FloatBits(1.5f), "1.500000", "2.25", FloatBits(2.25f)},
        {"float nan", EPT_FLOAT, FloatBits(1.5f), "1.500000", "nan", 0},
        {"float inf", EPT_FLOAT, FloatBits(1.5f), "1.500000", "-inf", 0},
        {"float past double", EPT_FLOAT, FloatBits(1.5f), "1.500000", "1e999", 0},
        {"float past float", EPT_FLOAT, FloatBits(1.5f), "1.500000", "1e39", 0},
    };
    // Fills the buffer around the value, so that a store wider than the kind shows up as a changed
    // byte.
    constexpr uint8 GUARD = 0xAB;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Aligned for the widest kind, since the field uses this raw memory as a 64-bit integer in
        // some cases.
        alignas(8) uint8 target[16];
        std::memset(target, GUARD, sizeof(target));
        const int32 width = Width(c.kind);
        // Copies the low bytes of held, which relies on a little-endian machine; the reads back
        // below do the same.
        std::memcpy(target, &c.held, static_cast<size_t>(width));
        // Each case gets a page of its own because they all use the label "value". On a shared
        // page the second case would meet the first one's field instead of making a new one.
        qelEditorPropertyController* controller = pages.Get(c.name);
        controller->AddTextProperty("value", c.kind, page, target);
        qelEditorProperty* field = controller->Find("value");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Kind(), c.kind);
        ASSERT_NE(Textbox(field), nullptr);
        EXPECT_STREQ(Textbox(field)->GetText(), c.shown);

        Type(Textbox(field), c.typed);
        // Zeroed first, so the bytes above the kind's width compare as zero whatever that width
        // is.
        uint64 stored = 0;
        std::memcpy(&stored, target, static_cast<size_t>(width));
        // For floats, text that is not finite stores 0. "1e999" is too large even for a double,
        // while "1e39" fits a double but passes the float limit of about 3.4e38, and both end as
        // 0.
        EXPECT_EQ(stored, c.stored);
        for (int32 at = width; at < 16; at++) ASSERT_EQ(target[at], GUARD) << "byte " << at;

        field->Restore();
        uint64 restored = 0;
        std::memcpy(&restored, target, static_cast<size_t>(width));
        EXPECT_EQ(restored, c.held);
        // The guard is checked again because Restore writes to the target too and must keep to the
        // same width.
        for (int32 at = width; at < 16; at++) ASSERT_EQ(target[at], GUARD) << "byte " << at;
    }
}

TEST_P(PropertyRows, VectorAndStringRowsEditAndRestore) {
    qelVec3 offset(1.0f, -2.5f, 0.125f);
    qelStr name;
    std::string long_(1500, 'q');
    // Marks the place where the shown text is cut: index 1022 is the last character that fits, so
    // 'e' must show and the 'X' after it must not.
    long_[1022] = 'e';
    long_[1023] = 'X';
    name = long_.c_str();
    qelEditorPropertyController* controller = pages.Get("General");
    controller->AddTextProperty("offset", EPT_VEC3, page, &offset);
    controller->AddTextProperty("name", EPT_STRING, page, &name);
    qelEditorProperty* vector = controller->Find("offset");
    qelEditorProperty* text = controller->Find("name");
    ASSERT_NE(Textbox(vector, "textbox1"), nullptr);
    EXPECT_EQ(Textbox(vector), nullptr) << "a vector row has three boxes, none named textbox";
    EXPECT_STREQ(Textbox(vector, "textbox1")->GetText(), "1.000000");
    EXPECT_STREQ(Textbox(vector, "textbox2")->GetText(), "-2.500000");
    EXPECT_STREQ(Textbox(vector, "textbox3")->GetText(), "0.125000");
    Type(Textbox(vector, "textbox2"), "7.5");
    // A component that is not finite becomes 0, as in a float row. The untouched x must stay at 1,
    // since each box edits its own component.
    Type(Textbox(vector, "textbox3"), "inf");
    EXPECT_EQ(offset.x, 1.0f);
    EXPECT_EQ(offset.y, 7.5f);
    EXPECT_EQ(offset.z, 0.0f);

    const std::string shown = Textbox(text)->GetText();
    // The box shows at most 1023 characters of the 1500. The string itself stays whole until the
    // row is edited.
    EXPECT_EQ(shown.size(), 1023u);
    EXPECT_EQ(shown.back(), 'e');
    Type(Textbox(text), "short");
    EXPECT_STREQ(name.c_str(), "short");

    pages.RestoreAll();
    EXPECT_EQ(offset.y, -2.5f);
    EXPECT_EQ(offset.z, 0.125f);
    // The full 1500 characters return, so the saved value must be a copy of the string and not of
    // the shortened text in the box.
    EXPECT_EQ(name.Length(), 1500);
    EXPECT_STREQ(name.c_str(), long_.c_str());
}

// Two selected objects: one row, an edit reaches both, Cancel gives each its
// own value back; the same label on another page is a field of its own.
TEST_P(PropertyRows, OneLabelIsOneFieldPerPage) {
    struct Record {
        int32 tag;
        float speed;
    } a = {10, 1.0f}, b = {20, 2.0f};
    qelTkBox* second = qelTkBox::New(window, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    // The second pass finds the labels already present, so it adds b's members as further targets
    // of the same fields and makes no new rows.
    for (Record* record : {&a, &b}) {
        pages.Get("General")->AddTextProperty("tag", EPT_INT, page, &record->tag);
        pages.Get("General")->AddTextProperty("speed", EPT_FLOAT, page, &record->speed);
    }
    // b.tag is now held by two fields on different pages, and each has saved its own copy of 20.
    pages.Get("Other")->AddTextProperty("tag", EPT_INT, second, &b.tag);
    EXPECT_EQ(pages.PageCount(), 2u);
    EXPECT_EQ(RowCount(page), 2) << "one row per label";
    EXPECT_EQ(RowCount(second), 1);
    qelEditorProperty* tag = pages.Get("General")->Find("tag");
    qelEditorProperty* other = pages.Get("Other")->Find("tag");
    ASSERT_NE(tag, other);
    EXPECT_EQ(tag->TargetCount(), 2u);
    EXPECT_STREQ(Textbox(tag)->GetText(), "10") << "the first target shows";

    Type(Textbox(tag), "77");
    Type(Textbox(pages.Get("General")->Find("speed")), "0.5");
    EXPECT_EQ(a.tag, 77);
    EXPECT_EQ(b.tag, 77);
    EXPECT_EQ(a.speed, 0.5f);
    EXPECT_EQ(b.speed, 0.5f);
    Type(Textbox(other), "5");
    EXPECT_EQ(a.tag, 77) << "the other page's field has only b";
    EXPECT_EQ(b.tag, 5);

    // Both fields holding b.tag saved 20 before any edit, so the order in which the pages are
    // restored doesn't change the result.
    pages.RestoreAll();
    EXPECT_EQ(a.tag, 10);
    EXPECT_EQ(b.tag, 20);
    EXPECT_EQ(a.speed, 1.0f);
    EXPECT_EQ(b.speed, 2.0f);
}

// A label added again with another kind would put a target beside saved
// values of another type: it is refused and the field keeps its own.
TEST_P(PropertyRows, ATargetOfAnotherKindIsRefused) {
    float speed = 1.0f;
    int32 count = 7;
    qelEditorPropertyController* controller = pages.Get("General");
    controller->AddTextProperty("value", EPT_FLOAT, page, &speed);
    // The refusal is silent here: the call leaves the float field with its one target. Calling
    // AddTarget directly, as below, reports it by returning false.
    controller->AddTextProperty("value", EPT_INT, page, &count);
    qelEditorProperty* field = controller->Find("value");
    EXPECT_EQ(field->TargetCount(), 1u);
    EXPECT_FALSE(field->AddTarget(&count));
    Type(Textbox(field), "3.5");
    EXPECT_EQ(speed, 3.5f);
    EXPECT_EQ(count, 7);
    // Only the float was ever a target, so only it has a saved value to put back; count stays at 7
    // throughout.
    pages.RestoreAll();
    EXPECT_EQ(speed, 1.0f);
    EXPECT_EQ(count, 7);
}

TEST_P(PropertyRows, FlagRowsSetAndClearTheirBitsOnly) {
    // Three bits, 14, 18 and 19, behind one checkbox. They lie apart from bits 0, 4 and 31 used by
    // the held words, so any stray change to a neighbour would be seen.
    constexpr uint32 MASK = 0xC4000;
    const uint32 held[2] = {0x80000001u, 0x00000010u};
    uint32 words[2] = {held[0], held[1]};
    qelEditorPropertyController* controller = pages.Get("Flags");
    for (uint32& word : words) {
        // The fifth argument is the checkbox's starting state. It comes from the caller and isn't
        // read from the word: "low" starts checked although the second word has bit 0 clear.
        controller->AddFlagProperty("low", EPT_UINT, page, &word, true, 0x1);
        controller->AddFlagProperty("group", EPT_UINT, page, &word, false, MASK);
        controller->AddFlagProperty("high", EPT_UINT, page, &word, true, 0x80000000u);
    }
    qelEditorProperty* low = controller->Find("low");
    qelEditorProperty* group = controller->Find("group");
    qelEditorProperty* high = controller->Find("high");
    ASSERT_NE(Checkbox(group), nullptr);
    EXPECT_EQ(Textbox(group), nullptr);
    EXPECT_TRUE(Checkbox(low)->GetState()) << "the initial state";
    EXPECT_FALSE(Checkbox(group)->GetState());

    // The group box goes from off to on, so its bits are set in both words: 0x80000001 becomes
    // 0x800C4001 and 0x10 becomes 0xC4010.
    Toggle(Checkbox(group));
    EXPECT_EQ(words[0], held[0] | MASK);
    EXPECT_EQ(words[1], held[1] | MASK);
    // Both boxes started checked, so these toggles clear bits 0 and 31. The first word drops to
    // the mask alone; the second had neither bit and doesn't change.
    Toggle(Checkbox(low));
    Toggle(Checkbox(high));
    EXPECT_EQ(words[0], MASK);
    EXPECT_EQ(words[1], held[1] | MASK);
    Toggle(Checkbox(group));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], held[1]);
    // Now off, "low" turns on again and sets bit 0 in both words, even in the second, which never
    // had it: 0x10 becomes 0x11.
    Toggle(Checkbox(low));
    EXPECT_EQ(words[1], held[1] | 1u);

    // Each field saved the whole word before any edit: any order restores it.
    high->Restore();
    low->Restore();
    group->Restore();
    EXPECT_EQ(words[0], held[0]);
    EXPECT_EQ(words[1], held[1]);
}

// Masks are given as 32 bits and fitted to the word. 0x18000 loses bit 16 and sets 0x8000 in the
// short, 0x180 loses bit 8 and sets 0x80 in the byte, and 0x80000000 widens with its sign, setting
// the upper 33 bits of the 64-bit word.
TEST_P(PropertyRows, FlagMasksFollowTheWordsWidth) {
    uint16 shortWord = 0x0F0F;
    uint8 byteWord = 0x01;
    uint64 longWord = 0;
    qelEditorPropertyController* controller = pages.Get("Flags");
    controller->AddFlagProperty("short", EPT_USHORT, page, &shortWord, false, 0x18000);
    controller->AddFlagProperty("byte", EPT_UCHAR, page, &byteWord, false, 0x180);
    controller->AddFlagProperty("long", EPT_UINT64, page, &longWord, false, 0x80000000u);
    for (const char* label : {"short", "byte", "long"}) Toggle(Checkbox(controller->Find(label)));
    EXPECT_EQ(shortWord, 0x8F0F) << "the mask cut to 16 bits";
    EXPECT_EQ(byteWord, 0x81) << "the mask cut to 8 bits";
    EXPECT_EQ(longWord, 0xFFFFFFFF80000000ull) << "the 32-bit mask sign-extended";
}

// A component is multiplied by 255, truncated, and its low byte kept, with no clamping: 1.5 gives
// 382, and 382 - 256 = 126; -0.5 gives -127, whose low byte is 129; 0.25 gives 63. NaN, infinity
// and values too large for an int give 0.
TEST_P(PropertyRows, ColourButtonsShowTheBuildTimeColourOnce) {
    struct Case {
        const char* label;
        qelVec3 color;
        qelTkColor shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"over one", {1.5f, 0.0f, 0.0f}, {126, 0, 0, 255}},
        {"negative", {-0.5f, 0.0f, 0.0f}, {129, 0, 0, 255}},
        {"not a number", {nan, 1.0f, 0.25f}, {0, 255, 63, 255}},
        {"past int", {1e10f, -1e10f, std::numeric_limits<float>::infinity()}, {0, 0, 0, 255}},
        {"in range", {0.5f, 0.25f, 1.0f}, {127, 63, 255, 255}},
    };
    // Filled completely before any row is added. The rows keep pointers to the elements, and a
    // later push_back could move them.
    std::vector<qelVec3> colors;
    for (const Case& c : cases) colors.push_back(c.color);
    qelEditorPropertyController* controller = pages.Get("Colours");
    for (size_t i = 0; i < colors.size(); i++) controller->AddColorProperty(cases[i].label, page, &colors[i]);
    int32 shown = 0;
    qelTkButton* first = Button(controller->Find(cases[0].label));
    ASSERT_NE(first, nullptr);
    // Counts deliveries through the pointer bound as the handler's extra argument. Pages are
    // posted to twice below, yet the button must hear the event once.
    first->Events().Add("qel-window-shown", [](const qelTkEvent& event) { ++*static_cast<int32*>(event.Ptr(1)); },
                        "%p", &shown);
    pages.PostWindowShown();
    pages.PostWindowShown();
    EXPECT_EQ(shown, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qelTkButton* button = Button(controller->Find(c.label));
        EXPECT_EQ(Textbox(controller->Find(c.label), "textbox1"), nullptr);
        // The colour has to be the same in every one of these states, or the button would seem to
        // change value when focused or selected.
        for (qelTkWidgetState state :
             {qelTkWidgetState::NORMAL, qelTkWidgetState::FOCUSED, qelTkWidgetState::SELECTED}) {
            EXPECT_EQ(button->GetPaletteColor(state, qelTkPaletteEntry::COLOR), c.shown);
            EXPECT_EQ(button->GetPaletteColor(state, qelTkPaletteEntry::SHAPE), c.shown);
            EXPECT_EQ(button->GetColor(state, qelTkStyleColor::BACKGROUND), c.shown);
        }
    }
}

// Two targets share one button. The picker opens with the first target's colour, Cancel leaves
// both alone, and Ok writes the picked colour to both.
TEST_P(PropertyRows, PickColorStoresThePickedColourInEveryTarget) {
    // The picker centres itself on the display, so the size must be set before it opens: x is
    // (1024 - 512) / 2 = 256.
    driver->SetDisplaySize(1024, 768);
    qelVec3 a(0.5f, 0.0f, 0.0f);
    qelVec3 b(0.0f, 1.0f, 0.0f);
    qelEditorPropertyController* controller = pages.Get("Colours");
    controller->AddColorProperty("tint", page, &a);
    controller->AddColorProperty("tint", page, &b);
    pages.PostWindowShown();
    qelEditorProperty* field = controller->Find("tint");
    qelTkButton* button = Button(field);

    Push(button);
    // The window is looked for only after the queues have run. The same holds for closing it after
    // Cancel and Ok.
    qelTkProcessQueues();
    qelTkWindow* picker = driver->ModalTop();
    ASSERT_NE(picker, nullptr) << "the button opens the modal window";
    EXPECT_STREQ(picker->GetCaption(), "Pick Color");
    EXPECT_TRUE(picker->HasWindowFlags(QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE |
                                       QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE));
    EXPECT_EQ(picker->Width(), 512);
    EXPECT_EQ(picker->Height(), 512);
    EXPECT_EQ(picker->GetX(), (1024 - 512) / 2);
    auto* square = static_cast<QelColorPicker*>(Named(picker, "colorpicker"));
    ASSERT_NE(square, nullptr);
    // 0.5 * 255 is 127.5, truncated to 127.
    EXPECT_EQ(square->m_color.r, 127) << "the first target's colour";
    EXPECT_EQ(square->m_color.g, 0);

    // Cancel closes and stores nothing.
    Push(static_cast<qelTkWidget*>(Named(picker, "cancel")));
    qelTkProcessQueues();
    EXPECT_EQ(driver->ModalTop(), nullptr);
    EXPECT_EQ(a.x, 0.5f);
    EXPECT_EQ(b.y, 1.0f);

    Push(button);
    qelTkProcessQueues();
    picker = driver->ModalTop();
    ASSERT_NE(picker, nullptr);
    // Fetched again because the second push opened another picker; the earlier pointer belonged to
    // the one that was closed.
    square = static_cast<QelColorPicker*>(Named(picker, "colorpicker"));
    // The alpha of 9 has nowhere to go, as the targets are three-component vectors. The red 255
    // comes back as exactly 1.
    square->m_color = {255, 0, 0, 9};
    Push(static_cast<qelTkWidget*>(Named(picker, "ok")));
    qelTkProcessQueues();
    EXPECT_EQ(driver->ModalTop(), nullptr);
    for (const qelVec3* color : {&a, &b}) {
        EXPECT_EQ(color->x, 1.0f);
        EXPECT_EQ(color->y, 0.0f);
        EXPECT_EQ(color->z, 0.0f);
    }
    EXPECT_EQ(button->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BACKGROUND), (qelTkColor{127, 0, 0, 255}))
        << "the button keeps the colour the window was built with";
}

// Ok and Cancel clear the pages while the window waits for its close to be
// processed: a row reached meanwhile still has its field.
TEST_P(PropertyRows, RowsOutliveTheirClearedPages) {
    int32 tag = 3;
    pages.Get("General")->AddTextProperty("tag", EPT_INT, page, &tag);
    qelTkTextbox* box = Textbox(pages.Get("General")->Find("tag"));
    {
        // Holds the moment open between posting the close and processing it. The scope ends before
        // the queues are run below.
        qelTkDelivery delivering;
        window->Events().Post(nullptr, "window-close");
        pages.RestoreAll();
        pages.Clear();
        // Typing after the pages are cleared must still reach the target. Restoring came first, so
        // 12 is what remains and not the 3 put back by RestoreAll.
        Type(box, "12");
    }
    EXPECT_EQ(tag, 12);
    qelTkProcessQueues();
}

// Closed by its title bar the window leaves its edits and its pages; the
// next opening clears them, and a Cancel there goes back to what that
// window was built with.
TEST_P(PropertyRows, ReopeningKeepsTheEditsOfAWindowClosedByItsTitleBar) {
    int32 tag = 1;
    // Builds a properties window the way an opening does. The pages are cleared first; otherwise
    // the label "tag" would be found on the old page, and the new window would get no row and keep
    // the old saved value.
    auto build = [&]() {
        pages.Clear();
        qelTkWindow* properties = qelTkWindow::New(driver, 0x1B00);
        qelTkBox* rows = qelTkBox::New(properties, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        pages.Get("General")->AddTextProperty("tag", EPT_INT, rows, &tag);
        properties->ShowWindow();
        pages.PostWindowShown();
        return properties;
    };
    qelTkWindow* first = build();
    Type(Textbox(pages.Get("General")->Find("tag")), "2");
    // Only the close is posted, with neither RestoreAll nor Clear. The edit to 2 stays, and the
    // old field, which saved 1, lives on until the next build.
    first->Events().Post(nullptr, "window-close");
    qelTkProcessQueues();
    EXPECT_EQ(tag, 2);

    qelTkWindow* second = build();
    // The new field reads the target afresh, so it shows 2 and saves 2 as the value to go back to.
    EXPECT_STREQ(Textbox(pages.Get("General")->Find("tag"))->GetText(), "2");
    Type(Textbox(pages.Get("General")->Find("tag")), "3");
    second->Events().Post(nullptr, "window-close");
    // Restoring gives 2 and not 1, because the field that had saved 1 was dropped when the second
    // window was built.
    pages.RestoreAll();
    pages.Clear();
    qelTkProcessQueues();
    EXPECT_EQ(tag, 2);
}

// A 640 x 480 window through the real driver, one page bound to two records;
// "70000" typed into the short row with the driver's keyboard.
TEST_P(PropertyRows, DrawsAPageBoundToTwoRecords) {
    constexpr int32 PW = 640;
    constexpr int32 PH = 480;
    m_system.windowWidth = PW;
    m_system.windowHeight = PH;
    driver->SetDisplaySize(PW, PH);
    window->SetGeometry(0, 0, PW, PH);

    // One member for each kind of row. Hidden is a single bit of the same word that the Flags row
    // edits whole, so two fields share that target.
    struct Record {
        int32 count;
        uint32 flags;
        float speed;
        int16 health;
        qelVec3 offset;
        qelStr name;
        qelVec3 tint;
        qelVec3 glow;
    };
    Record records[2] = {{3, 0x4u, 1.25f, 100, {1, 2, 3}, "first", {1.5f, 0, 0}, {0.5f, 0.25f, 1.0f}},
                         {4, 0x0u, 2.5f, 50, {4, 5, 6}, "second", {0, 1, 0}, {0, 0, 1}}};
    qelEditorPropertyController* controller = pages.Get("General");
    for (Record& r : records) {
        controller->AddTextProperty("Count", EPT_INT, page, &r.count);
        controller->AddTextProperty("Flags", EPT_UINT, page, &r.flags);
        controller->AddTextProperty("Speed", EPT_FLOAT, page, &r.speed);
        controller->AddTextProperty("Health", EPT_SHORT, page, &r.health);
        controller->AddTextProperty("Offset", EPT_VEC3, page, &r.offset);
        controller->AddTextProperty("Name", EPT_STRING, page, &r.name);
        // The starting state is worked out for each record, but one checkbox serves both. The
        // first record has bit 0x4 set and the second doesn't.
        controller->AddFlagProperty("Hidden", EPT_UINT, page, &r.flags, (r.flags & 0x4) != 0, 0x4);
        controller->AddColorProperty("Tint", page, &r.tint);
        controller->AddColorProperty("Glow", page, &r.glow);
    }
    window->Update();
    pages.PostWindowShown();

    qelTkTextbox* health = Textbox(controller->Find("Health"));
    const qelTkRect r = health->DisplayRect();
    const qelTkDriverEvent down = {qelTkEventType::MOUSE_BUTTON_DOWN, nullptr, r.x + 4, r.y + r.h / 2, 1, 0, 0};
    // The mouse state is updated before each event is processed, as the driver keeps the two
    // apart. The keyboard steps below follow the same order.
    driver->Mouse().MotionUpdate(down.x, down.y);
    driver->Mouse().ButtonUpdate(qelTkKeyAction::PRESSED, 1);
    driver->ProcessEvent(down);
    driver->Mouse().ButtonUpdate(qelTkKeyAction::RELEASED, 1);
    driver->ProcessEvent({qelTkEventType::MOUSE_BUTTON_UP, nullptr, down.x, down.y, 1, 0, 0});
    ASSERT_TRUE(health->IsFocused());
    // Three presses, one for each character of "100".
    for (int32 i = 0; i < 3; i++) {
        driver->Keyboard().Update(qelTkKeyAction::PRESSED, QEL_TK_KEY_BACKSPACE, 0);
        driver->ProcessEvent({qelTkEventType::KEY_DOWN, nullptr, 0, 0, 0, QEL_TK_KEY_BACKSPACE, 0});
        driver->Keyboard().Update(qelTkKeyAction::RELEASED, QEL_TK_KEY_BACKSPACE, 0);
        driver->ProcessEvent({qelTkEventType::KEY_UP, nullptr, 0, 0, 0, QEL_TK_KEY_BACKSPACE, 0});
    }
    EXPECT_STREQ(health->GetText(), "");
    // The digits and '0' serve as both key code and character. Each key press edits the box, so
    // the row stores as it goes; only the final text matters to the check.
    for (const char* c = "70000"; *c; c++) {
        driver->Keyboard().Update(qelTkKeyAction::PRESSED, *c, *c);
        driver->ProcessEvent({qelTkEventType::KEY_DOWN, nullptr, 0, 0, 0, *c, *c});
        driver->Keyboard().Update(qelTkKeyAction::RELEASED, *c, *c);
        driver->ProcessEvent({qelTkEventType::KEY_UP, nullptr, 0, 0, 0, *c, *c});
    }
    EXPECT_STREQ(health->GetText(), "70000");
    // 70000 - 65536 = 4464, stored in both records although the box itself keeps the full "70000".
    EXPECT_EQ(records[0].health, 4464);
    EXPECT_EQ(records[1].health, 4464);

    const std::vector<uint8> pixels = FrameInto(PW, PH, 0.2f, 0.2f, 0.25f);
    rendertest::SaveReadback(pixels, PW, PH, "editor_properties");
    auto centre = [&](const char* label) {
        const qelTkRect b = Button(controller->Find(label))->DisplayRect();
        // The pixel rows run bottom to top while widget positions count from the top, hence PH - 1
        // - y: a centre at y = 0 would be read from row 479. Four bytes make a pixel, and alpha is
        // replaced by 255 so that only red, green and blue are compared.
        const uint8* p = &pixels[static_cast<size_t>(((PH - 1 - (b.y + b.h / 2)) * PW + b.x + b.w / 2) * 4)];
        return qelTkColor{p[0], p[1], p[2], 255};
    };
    // The drawn colours are the first record's: a tint of 1.5 wraps to 126, and the glow of 0.5,
    // 0.25, 1 gives 127, 63, 255.
    EXPECT_EQ(centre("Tint"), (qelTkColor{126, 0, 0, 255}));
    EXPECT_EQ(centre("Glow"), (qelTkColor{127, 63, 255, 255}));
}

}  // namespace editorPropertiesTest
