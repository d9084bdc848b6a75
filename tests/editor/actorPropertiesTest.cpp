// The Actor Properties window on the real GUI driver over actor objects
// spawned from the game's package: which actors it shows, the General page,
// the named flag tables, the rows each descriptor type gets, Cancel; and the
// placeable definitions the editor's actor tree lists.
// Writes "test-output/actor_properties.png", "test-output/actor_properties.txt"
// and "test-output/editor_actorlist.txt".

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "game/actors/actorFactory.h"
#include "game/components/componentProperty.h"
#include "game/components/eventLinkComponent.h"
#include "game/components/lightComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/scriptComponent.h"
#include "renderer/material.h"
#include "renderer/rendererGL.h"
#include "support/standInGame.h"
#include "tools/editor/editorActorProperties.h"
#include "tools/editor/editorProperties.h"
#include "tools/editor/editor_object.h"
#include "ui/engineWidgetsFixture.h"
#include "ui/uiControlMap.h"

using namespace gltest;

namespace actorPropertiesTest {

// Actor type numbers handed to Spawn. They must match definitions in the mounted game package: for
// a number the factory cannot spawn, Spawn records a failure and returns null.
constexpr int32 LIFT = 1300;
constexpr int32 OBJECTIVE_LINK = 1400;
constexpr int32 LAMP = 1003;
constexpr int32 SUN = 1004;
// A page's tab is labelled with its component's class name. Rows are looked up by page and label
// together, because the same label may stand on more than one page.
constexpr const char* PLATFORM_PAGE = "qelPlatformComponent";
constexpr const char* LINK_PAGE = "qelEventLinkComponent";

// One row as the window shows it.
struct ShownRow {
    std::string page;
    std::string label;
    std::string kind;   // text, checkbox, vector, colour, dictionary
    // The format depends on the kind: "1" or "0" for a checkbox, "r g b" for a colour, three texts
    // joined by tabs for a vector, the plain text or the dictionary value otherwise.
    std::string state;  // tab-separated parts
    // The widget a test acts on: the first of the three boxes for a vector row, null for a
    // dictionary row. It belongs to the window, so it must not be used once that window has been
    // closed.
    qelTkWidget* input;
};

class ActorPropertiesTest : public WidgetGLTest {
protected:
    // The order matters: the package has to be mounted before the materials and actor definitions
    // are loaded from it, and both must be there before a test spawns anything.
    void SetUp() override {
        WidgetGLTest::SetUp();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_materialManager.Init();
        g_pActorFactory->LoadDefinitions();
        m_game->m_gameState = GAMESTATE_EDITOR;
    }
    // Takes things down from user to used. The property controllers go first because they edit
    // members of live actors, then the actors themselves, then the definitions they were spawned
    // from. The package is shut down last, after the base fixture.
    void TearDown() override {
        qelEditorPropertyControllerMap::actorProperties.Clear();
        qelUIControlMap::Clear(ActorProperties_ControlMap());
        editorActorDefList_Free();
        m_game->RemoveAllGameObjects();
        static_cast<qelActorFactoryLocal*>(g_pActorFactory)->FreeDefinitions();
        g_materialManager.Clear();
        WidgetGLTest::TearDown();
        g_pPakFile->Shutdown();
    }

    // Places the actor at the origin and, unless told otherwise, marks it with the flag by which
    // the window picks its actors. A failed spawn is only recorded here and null is returned, so
    // callers assert on the pointer before using it.
    static qelActor* Spawn(int32 type, bool selected = true) {
        qelActor* actor = g_pActorFactory->Spawn(type, qelVec3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f, false, -1);
        EXPECT_NE(actor, nullptr) << type;
        // As a level's loading does once the components have their settings.
        if (actor) actor->SpawnComponents();
        if (actor && selected) actor->Flags |= AF_EDITORSELECTED;
        return actor;
    }
    // The static_cast holds because the lookup is made with T's own runtime class; searching by
    // any other class would make it invalid.
    template <class T>
    static T* ComponentOf(qelActor* actor) {
        return static_cast<T*>(actor->FindComponent(&T::s_runtimeClass));
    }
    static uint32& Word(qelComponent* component, const char* name) {
        for (const auto& property : component->m_pProperties) {
            if (std::strcmp(property->GetName(), name) == 0) return *static_cast<uint32*>(property->GetValue());
        }
        ADD_FAILURE() << name;
        static uint32 none = 0;
        return none;
    }

    // Looks at the window's direct children only and gives null when none is a notebook. Tabs and
    // Rows use the result unchecked, so they need a window made by OpenActorProperties.
    static qelTkNotebook* NotebookOf(qelTkWindow* window) {
        for (qelTkWidget* child = window->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
            if (auto* notebook = dynamic_cast<qelTkNotebook*>(child)) return notebook;
        }
        return nullptr;
    }
    // Keeps the order of the notebook's children, so a test can compare positions in the result to
    // check the order of the pages.
    static std::vector<std::string> Tabs(qelTkWindow* window) {
        std::vector<std::string> names;
        for (qelTkWidget* tab = NotebookOf(window)->FirstChildWidget(); tab; tab = tab->NextSiblingWidget()) {
            if (auto* page = dynamic_cast<qelTkNotebookTab*>(tab)) names.push_back(page->GetLabel());
        }
        return names;
    }
    // Passes over the notebook, so the colour buttons and "-" buttons inside the pages are left
    // out. What remains is the window's own row, "Ok" and "Cancel".
    static std::vector<qelTkButton*> WindowButtons(qelTkWindow* window) {
        std::vector<qelTkButton*> buttons;
        for (qelTkWidget* child = window->FirstChildWidget(); child; child = child->NextSiblingWidget()) {
            if (dynamic_cast<qelTkNotebook*>(child)) continue;
            child->WalkWidgets([&](qelTkWidget& widget) {
                if (auto* button = dynamic_cast<qelTkButton*>(&widget)) buttons.push_back(button);
                return true;
            });
        }
        return buttons;
    }

    static std::string Rgb(qelTkWidget* button) {
        const qelTkColor c = button->GetColor(qelTkWidgetState::NORMAL, qelTkStyleColor::BACKGROUND);
        return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
    }
    // A row: a box whose first child is its label; a dictionary row: a box
    // ending in a "-" button.
    static bool ReadRow(qelTkWidget& box, const std::string& page, std::vector<ShownRow>& rows) {
        // Returns true when the box was taken as a row, which tells CollectRows not to descend
        // into it. False means the box is only a container whose children still have to be
        // searched.
        qelTkWidget* first = box.FirstChildWidget();
        if (auto* label = dynamic_cast<QelLabel*>(first)) {
            ShownRow row{page, label->m_text.c_str(), "", "", nullptr};
            std::vector<qelTkTextbox*> texts;
            for (qelTkWidget* w = first->NextSiblingWidget(); w; w = w->NextSiblingWidget()) {
                // A vector row's three boxes sit in a box of their own.
                w->WalkWidgets([&](qelTkWidget& inner) {
                    if (auto* text = dynamic_cast<qelTkTextbox*>(&inner)) texts.push_back(text);
                    return true;
                });
                // Checkboxes and colour buttons are looked for only among the label's siblings,
                // while text boxes are gathered at any depth. A label with no known input beside
                // it still gives a row, with an empty kind.
                if (auto* check = dynamic_cast<qelTkCheckbox*>(w)) {
                    row = {page, row.label, "checkbox", check->GetState() ? "1" : "0", check};
                }
                if (auto* button = dynamic_cast<qelTkButton*>(w)) row = {page, row.label, "colour", Rgb(button), button};
            }
            // The number of text boxes found decides between a single value and a vector, so this
            // can be settled only after all siblings have been seen.
            if (texts.size() == 1) row = {page, row.label, "text", texts[0]->GetText(), texts[0]};
            if (texts.size() == 3) {
                row = {page, row.label, "vector",
                       std::string(texts[0]->GetText()) + "\t" + texts[1]->GetText() + "\t" + texts[2]->GetText(),
                       texts[0]};
            }
            rows.push_back(row);
            return true;
        }
        qelTkWidget* last = nullptr;
        for (qelTkWidget* w = first; w; w = w->NextSiblingWidget()) last = w;
        auto* minus = dynamic_cast<qelTkButton*>(last);
        // A dictionary row has no label widget: its key and value are both text boxes under the
        // first child. The key becomes the row's label and the value its state, so count = 3 reads
        // as label "count", state "3".
        if (first && minus && std::strcmp(minus->GetText(), "-") == 0) {
            std::vector<std::string> texts;
            first->WalkWidgets([&](qelTkWidget& widget) {
                if (auto* text = dynamic_cast<qelTkTextbox*>(&widget)) texts.push_back(text->GetText());
                return true;
            });
            rows.push_back({page, texts.empty() ? "" : texts[0], "dictionary", texts.size() > 1 ? texts[1] : "",
                            nullptr});
            return true;
        }
        return false;
    }
    // Descends only where ReadRow found no row. Otherwise the inner box holding a vector's three
    // text boxes would be searched a second time.
    static void CollectRows(qelTkWidget& widget, const std::string& page, std::vector<ShownRow>& rows) {
        for (qelTkWidget* child = widget.FirstChildWidget(); child; child = child->NextSiblingWidget()) {
            if (!ReadRow(*child, page, rows)) CollectRows(*child, page, rows);
        }
    }
    // Every row of every page, walked from the window's widgets.
    static std::vector<ShownRow> Rows(qelTkWindow* window) {
        // Goes through every tab, not just the selected one, so a test sees all pages without
        // switching between them.
        std::vector<ShownRow> rows;
        for (qelTkWidget* tab = NotebookOf(window)->FirstChildWidget(); tab; tab = tab->NextSiblingWidget()) {
            if (auto* page = dynamic_cast<qelTkNotebookTab*>(tab)) CollectRows(*page, page->GetLabel(), rows);
        }
        return rows;
    }
    // Gives the first match, as a pointer into the vector passed in. Assigning to that vector
    // again, as tests do after reopening the window, makes earlier results invalid.
    static const ShownRow* Find(const std::vector<ShownRow>& rows, const std::string& page, const char* label) {
        for (const ShownRow& row : rows) {
            if (row.page == page && row.label == label) return &row;
        }
        return nullptr;
    }
    // Joins kind and state, as in "text:7" or "checkbox:1". A row that is not there gives
    // "missing", so a comparison fails with a readable message instead of following a null
    // pointer.
    static std::string State(const std::vector<ShownRow>& rows, const std::string& page, const char* label) {
        const ShownRow* row = Find(rows, page, label);
        return row ? row->kind + ":" + row->state : "missing";
    }

    static void Toggle(qelTkWidget* box) { Click(box, "mouse-button-down", 1, 1, 1); }
    // The change event is posted by hand after SetText, because the edit is to reach the actor
    // through the same event the property controllers listen for.
    static void Type(qelTkWidget* box, const char* text) {
        static_cast<qelTkTextbox*>(box)->SetText(text);
        box->Events().Post(box, "textbox-postchg");
    }
    // Posts the event with 1 and then with 0, so a handler acting on either value runs.
    static void Push(qelTkWidget* button) {
        button->Events().Post(button, "button-pushed", "%i", 1);
        button->Events().Post(button, "button-pushed", "%i", 0);
    }
    // Searches only the buttons outside the notebook; the "-" buttons of dictionary rows cannot be
    // found this way. Gives null for an unknown text, which Push would dereference.
    static qelTkButton* ButtonNamed(qelTkWindow* window, const char* text) {
        for (qelTkButton* button : WindowButtons(window)) {
            if (std::strcmp(button->GetText(), text) == 0) return button;
        }
        return nullptr;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the game is still
    // there when TearDown removes its objects.
    ScopedGame<> m_game;
};
INSTANTIATE_TEST_SUITE_P(Emulated, ActorPropertiesTest, testing::Values(false), ModeName);

// Covers one window over three different actors from start to finish: page order, the starting
// state of the rows, one edit that touches two words, and Cancel undoing it.
TEST_P(ActorPropertiesTest, ShowsTheSelectedActorObjectsInListOrder) {
    constexpr int32 PW = 800;
    constexpr int32 PH = 700;
    m_system.windowWidth = PW;
    m_system.windowHeight = PH;
    driver->SetDisplaySize(PW, PH);

    qelActor* lift = Spawn(LIFT);
    qelActor* link = Spawn(OBJECTIVE_LINK);
    qelActor* lamp = Spawn(LAMP);
    // Left unselected on purpose: its component's page must not turn up among the tabs checked
    // below.
    Spawn(SUN, false);
    ASSERT_TRUE(lift && link && lamp);
    lift->TID = 7;
    lamp->TID = 9;
    // Bit 31 marks a region event and bit 0 says which one. Together they tick "Player Enter
    // Region"; bit 0 also ticks "Actor Dies", whose row does not look at bit 31. "Player Exit
    // Region" stays clear because its low bit is missing.
    ComponentOf<qelEventLinkComponent>(link)->m_triggerFlags = 0x80000001u;
    auto* platform = ComponentOf<qelPlatformComponent>(lift);
    ASSERT_NE(platform, nullptr);
    // Kept for the comparison after Cancel. Bit 0 has to be clear in both words at the start, or
    // ticking "No Walk Under" below would change nothing: commonFlags is to go from 2 to 3 and
    // back to 2.
    const uint32 commonFlags = platform->commonFlags;
    const uint32 flags = platform->flags;
    EXPECT_EQ(commonFlags, 2u);
    EXPECT_EQ(flags & 0x1u, 0u);

    qelTkWindow* window = OpenActorProperties();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetCaption(), "Actor Properties");
    window->Update();
    const std::vector<std::string> tabs = Tabs(window);
    ASSERT_FALSE(tabs.empty());
    EXPECT_EQ(tabs[0], "General");
    // A name that is not there gives tabs.size(). The chain of "less than" checks therefore proves
    // that all three pages exist as well as their order, and equality with the size proves that
    // the sun's page is absent.
    auto at = [&](const char* name) { return std::find(tabs.begin(), tabs.end(), name) - tabs.begin(); };
    EXPECT_LT(at(PLATFORM_PAGE), at(LINK_PAGE));
    EXPECT_LT(at(LINK_PAGE), at("qelLightComponent"));
    EXPECT_LT(at("qelLightComponent"), static_cast<long>(tabs.size()));
    EXPECT_EQ(at("qelSunLightComponent"), static_cast<long>(tabs.size()));

    std::vector<ShownRow> rows = Rows(window);
    {
        std::filesystem::create_directories("test-output");
        std::ofstream text("test-output/actor_properties.txt");
        for (const ShownRow& row : rows) text << row.page << '\t' << row.label << '\t' << row.kind << '\t' << row.state << '\n';
    }
    // The lift has TID 7 and the lamp 9; the one row shows the value of the actor that comes
    // first.
    EXPECT_EQ(State(rows, "General", "TID"), "text:7");
    EXPECT_EQ(State(rows, "General", "Easy"), "checkbox:1");
    EXPECT_EQ(State(rows, "General", "Hidden"), "checkbox:0");
    EXPECT_EQ(State(rows, LINK_PAGE, "Player Enter Region"), "checkbox:1");
    EXPECT_EQ(State(rows, LINK_PAGE, "Actor Dies"), "checkbox:1");
    EXPECT_EQ(State(rows, LINK_PAGE, "Player Exit Region"), "checkbox:0");
    EXPECT_EQ(State(rows, LINK_PAGE, "targetTID"), "text:0");
    EXPECT_EQ(State(rows, "qelLightComponent", "color"), "colour:255 153 51");
    EXPECT_EQ(State(rows, "qelLightComponent", "bVertex"), "checkbox:1");
    EXPECT_EQ(State(rows, "qelLightComponent", "bDeferred"), "checkbox:1");
    EXPECT_EQ(State(rows, "qelLightComponent", "bInverse"), "checkbox:0");
    EXPECT_EQ(Find(rows, "qelLightComponent", "bounds_min")->kind, "vector");
    EXPECT_EQ(State(rows, PLATFORM_PAGE, "Initially No Collision"), "checkbox:1");
    // The flag lives in both commonFlags and flags, yet it must appear as one row. A second row
    // would let the two words be edited apart.
    int noWalkUnder = 0;
    for (const ShownRow& row : rows) noWalkUnder += row.label == "No Walk Under";
    EXPECT_EQ(noWalkUnder, 1);
    EXPECT_EQ(State(rows, PLATFORM_PAGE, "No Walk Under"), "checkbox:0");

    const std::vector<uint8> pixels = FrameInto(PW, PH, 0.2f, 0.2f, 0.25f);
    rendertest::SaveReadback(pixels, PW, PH, "actor_properties");

    // One click has to set bit 0 in both words of the platform, keeping the other bits as they
    // were.
    Toggle(Find(rows, PLATFORM_PAGE, "No Walk Under")->input);
    EXPECT_EQ(platform->commonFlags, commonFlags | 0x1u);
    EXPECT_EQ(platform->flags, flags | 0x1u);
    Push(ButtonNamed(window, "Cancel"));
    EXPECT_EQ(platform->commonFlags, commonFlags);
    EXPECT_EQ(platform->flags, flags);
    // Cancel also drops the controllers' pages. From here on the input pointers held in rows must
    // not be used.
    EXPECT_EQ(qelEditorPropertyControllerMap::actorProperties.PageCount(), 0u);
}

// The light's bounds rows in the window of 761 pixels: the label and all
// three boxes inside the window, each box wide enough to read a number.
TEST_P(ActorPropertiesTest, AVectorRowFitsItsLabelAndThreeBoxesInTheWindow) {
    m_system.windowWidth = 1280;
    m_system.windowHeight = 720;
    driver->SetDisplaySize(1280, 720);
    ASSERT_NE(Spawn(LAMP), nullptr);
    qelTkWindow* window = OpenActorProperties();
    ASSERT_NE(window, nullptr);
    const qelTkRect shown = window->DisplayRect();
    // The width the window gets on a 1280 by 720 display. The edge checks below measure against
    // this rectangle.
    ASSERT_EQ(shown.w, 761);
    qelTkNotebook* notebook = NotebookOf(window);
    for (qelTkWidget* tab = notebook->FirstChildWidget(); tab; tab = tab->NextSiblingWidget()) {
        auto* page = dynamic_cast<qelTkNotebookTab*>(tab);
        // The light's page is not the first tab. It is selected before Update so that the
        // rectangles read afterwards come from a page that has been laid out in view.
        if (page && std::strcmp(page->GetLabel(), "qelLightComponent") == 0) notebook->SelectTab(page);
    }
    window->Update();
    const std::vector<ShownRow> rows = Rows(window);
    for (const char* label : {"bounds_min", "bounds_max"}) {
        SCOPED_TRACE(label);
        const ShownRow* row = Find(rows, "qelLightComponent", label);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->kind, "vector");
        // Climbs from the first text box to the nearest ancestor whose first child is a label, the
        // same mark ReadRow uses for a row. The loop ends with null when no such ancestor exists,
        // which the next assertion catches.
        qelTkWidget* box = qelTkWidget::AsWidget(row->input->GetParent());
        while (box && !dynamic_cast<QelLabel*>(box->FirstChildWidget())) box = qelTkWidget::AsWidget(box->GetParent());
        ASSERT_NE(box, nullptr);
        std::vector<qelTkRect> parts;
        box->WalkWidgets([&](qelTkWidget& widget) {
            if (dynamic_cast<QelLabel*>(&widget) || dynamic_cast<qelTkTextbox*>(&widget)) parts.push_back(widget.DisplayRect());
            return true;
        });
        ASSERT_EQ(parts.size(), 4u) << "the label and three boxes";
        for (const qelTkRect& r : parts) {
            EXPECT_GE(r.x, shown.x);
            EXPECT_LE(r.x + r.w, shown.x + shown.w);
            EXPECT_GE(r.w, 40);
        }
    }
    Push(ButtonNamed(window, "Cancel"));
}

// Two selected lamps start with different TIDs, which shows that Cancel puts back each actor's own
// old value, 7 and 9, and not the one value the row displayed. The unselected third lamp must keep
// its TID through the edit.
TEST_P(ActorPropertiesTest, OneTidRowSetsEverySelectedActorAndCancelRestoresEach) {
    qelActor* first = Spawn(LAMP);
    qelActor* second = Spawn(LAMP);
    qelActor* bare = Spawn(LAMP, false);
    ASSERT_TRUE(first && second && bare);
    const int32 bareTid = bare->TID;
    first->TID = 7;
    second->TID = 9;

    qelTkWindow* window = OpenActorProperties();
    std::vector<ShownRow> rows = Rows(window);
    ASSERT_EQ(State(rows, "General", "TID"), "text:7");
    Type(Find(rows, "General", "TID")->input, "12");
    EXPECT_EQ(first->TID, 12);
    EXPECT_EQ(second->TID, 12);
    EXPECT_EQ(bare->TID, bareTid);
    Push(ButtonNamed(window, "Cancel"));
    EXPECT_EQ(first->TID, 7);
    EXPECT_EQ(second->TID, 9);

    // Ok keeps the edit.
    window = OpenActorProperties();
    // Read again because the widgets in the earlier rows belong to the window that Cancel closed.
    rows = Rows(window);
    Type(Find(rows, "General", "TID")->input, "12");
    Push(ButtonNamed(window, "Ok"));
    EXPECT_EQ(first->TID, 12);
    EXPECT_EQ(second->TID, 12);
}

TEST_P(ActorPropertiesTest, OnlySelectedActorObjectsAreShown) {
    // Nothing selected: an empty notebook and the two buttons.
    qelTkWindow* window = OpenActorProperties();
    EXPECT_TRUE(Tabs(window).empty());
    std::vector<std::string> texts;
    for (qelTkButton* button : WindowButtons(window)) texts.push_back(button->GetText());
    EXPECT_EQ(texts, (std::vector<std::string>{"Ok", "Cancel"}));

    Spawn(LAMP, false);
    // A selected actor with a component that has descriptors, but of the plain qelActor class.
    // Being selected is not enough: the window takes actor objects only, which the selected static
    // mesh shows as well.
    auto* plain = static_cast<qelActor*>(qelActor::s_runtimeClass.m_pfnCreate());
    ASSERT_NE(plain, nullptr);
    plain->Flags |= AF_EDITORSELECTED;
    plain->AddComponent(&qelLightComponent::s_runtimeClass);
    auto* mesh = static_cast<qelActor*>(qelStaticMeshObject::s_runtimeClass.m_pfnCreate());
    ASSERT_NE(mesh, nullptr);
    mesh->Flags |= AF_EDITORSELECTED;
    EXPECT_TRUE(Tabs(OpenActorProperties()).empty());

    // An actor object without components: its General page only.
    auto* bare = static_cast<qelActor*>(qelActorObject::s_runtimeClass.m_pfnCreate());
    ASSERT_NE(bare, nullptr);
    bare->Flags |= AF_EDITORSELECTED;
    // The three earlier actors still exist, so a list of exactly one tab also shows that they go
    // on adding nothing.
    EXPECT_EQ(Tabs(OpenActorProperties()), std::vector<std::string>{"General"});
}

// A script component's page: its descriptors, then its editor copy of the
// definition dictionary, shown only.
TEST_P(ActorPropertiesTest, ScriptDictionaryRowsShowTheEditorCopyOnly) {
    auto* actor = static_cast<qelActor*>(qelActorObject::s_runtimeClass.m_pfnCreate());
    ASSERT_NE(actor, nullptr);
    actor->Flags |= AF_EDITORSELECTED;
    auto* script = static_cast<qelScriptComponent*>(actor->AddComponent(&qelScriptComponent::s_runtimeClass));
    ASSERT_NE(script, nullptr);
    qelDict definition;
    definition.Add("scriptClass", "DemoCounter");
    definition.Add("count", "3");
    // Of the two keys, "scriptClass" has a descriptor and becomes an ordinary text row, while
    // "count" has none and appears only as a dictionary row.
    script->LoadProperties(&definition);

    qelTkWindow* window = OpenActorProperties();
    const std::vector<ShownRow> rows = Rows(window);
    const std::string page = "qelScriptComponent";
    EXPECT_EQ(State(rows, page, "scriptClass"), "text:DemoCounter");
    EXPECT_EQ(State(rows, page, "count"), "dictionary:3");
    // The dictionary rows come after the descriptor rows on the page.
    ASSERT_EQ(rows.back().kind, "dictionary");

    // All inputs are collected before any is touched, so the walk does not run over a tree that a
    // handler may be changing.
    std::vector<qelTkWidget*> inputs;
    NotebookOf(window)->WalkWidgets([&](qelTkWidget& widget) {
        if (dynamic_cast<qelTkTextbox*>(&widget) || dynamic_cast<qelTkButton*>(&widget)) inputs.push_back(&widget);
        return true;
    });
    // Pushes every "-" button and overwrites every text box apart from scriptClass and TID, which
    // are live edits and would really change the actor. What is left belongs to the dictionary
    // rows, and after all this the editor's copy must still hold both entries with count at 3.
    for (qelTkWidget* input : inputs) {
        if (auto* button = dynamic_cast<qelTkButton*>(input)) {
            if (std::strcmp(button->GetText(), "-") == 0) Push(button);
        } else if (input != Find(rows, page, "scriptClass")->input && input != Find(rows, "General", "TID")->input) {
            Type(input, "changed");
        }
    }
    EXPECT_EQ(script->EditorDict().Count(), 2u);
    qelStr value;
    EXPECT_TRUE(script->EditorDict().GetString("count", value));
    EXPECT_STREQ(value.c_str(), "3");
    EXPECT_STREQ(script->ScriptClass().c_str(), "DemoCounter");
}

// A component with descriptors gets its page even when none of them gives a
// row; one without descriptors gets none.
TEST_P(ActorPropertiesTest, APageForEveryComponentWithDescriptors) {
    auto* actor = static_cast<qelActor*>(qelActorObject::s_runtimeClass.m_pfnCreate());
    ASSERT_NE(actor, nullptr);
    actor->Flags |= AF_EDITORSELECTED;
    qelComponent* hidden = actor->AddComponent(&qelLightComponent::s_runtimeClass);
    qelComponent* empty = actor->AddComponent(&qelPlatformComponent::s_runtimeClass);
    ASSERT_TRUE(hidden && empty);
    // Each descriptor is barred from giving a row, but the component still has descriptors, so its
    // tab is expected. Emptying the other component's list takes away the tab itself.
    for (auto& property : hidden->m_pProperties) property->m_flags |= PF_OWN_BLOCK_ONLY;
    empty->m_pProperties.Empty();
    qelTkWindow* window = OpenActorProperties();
    EXPECT_EQ(Tabs(window), (std::vector<std::string>{"General", "qelLightComponent"}));
    for (const ShownRow& row : Rows(window)) EXPECT_EQ(row.page, "General") << row.label;
}

// The colour flag is the editor's alone: the light's colour is written,
// copied and read back as before.
TEST_P(ActorPropertiesTest, TheColourFlagLeavesSavingAndCopyingAlone) {
    qelActor* lamp = Spawn(LAMP);
    qelActor* other = Spawn(LAMP);
    ASSERT_TRUE(lamp && other);
    auto* light = ComponentOf<qelLightComponent>(lamp);
    // Quarters are exact in binary floating point, so the value can pass through the dictionary
    // and still be compared for equality.
    light->color = qelVec3(0.25f, 0.5f, 0.75f);
    qelDict saved;
    light->CollectMapProperties(saved);
    qelVec3 written;
    EXPECT_TRUE(saved.GetVector("color", written));
    EXPECT_EQ(written, qelVec3(0.25f, 0.5f, 0.75f));
    auto* copy = ComponentOf<qelLightComponent>(other);
    copy->CopyFrom(*light);
    EXPECT_EQ(copy->color, qelVec3(0.25f, 0.5f, 0.75f));
    // Overwritten first, so that the value checked at the end can have come only from the saved
    // dictionary. PF_PARSED is cleared on each descriptor so that marks left from spawning play no
    // part in applying it.
    copy->color = qelVec3();
    for (auto& property : copy->m_pProperties) property->m_flags &= ~PF_PARSED;
    copy->ApplyProperties(&saved);
    EXPECT_EQ(copy->color, qelVec3(0.25f, 0.5f, 0.75f));
}

// Region rows need every bit of their mask; the others any bit.
TEST_P(ActorPropertiesTest, TriggerWordRows) {
    struct Case {
        uint32 word;
        std::vector<std::string> ticked;
    };
    // The second word has bits 0 and 1 but not bit 31, so no region row is ticked; the third has
    // bit 31 alone, which is not enough either. The fourth has just one of the three bits that
    // "Actor Trigger On" writes, and that row is ticked all the same.
    const Case cases[] = {
        {0x80000001u, {"Player Enter Region", "Actor Dies"}},
        {0x00000003u, {"Actor Dies", "Actor Collide Player"}},
        {0x80000000u, {}},
        {0x00004000u, {"Actor Trigger On"}},
        {0x00100000u, {"Actor Trigger Off"}},
    };
    qelActor* link = Spawn(OBJECTIVE_LINK);
    ASSERT_NE(link, nullptr);
    // A reference into the live component: each assignment below changes the actor, and the window
    // opened next shows the new word.
    uint32& word = ComponentOf<qelEventLinkComponent>(link)->m_triggerFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        word = c.word;
        std::vector<std::string> ticked;
        for (const ShownRow& row : Rows(OpenActorProperties())) {
            if (row.page == LINK_PAGE && row.kind == "checkbox" && row.state == "1") ticked.push_back(row.label);
        }
        EXPECT_EQ(ticked, c.ticked);
    }

    // Unticking a region row clears its low bit and the region bit: no
    // region row starts ticked again although their low bits stay.
    word = 0x80001FFFu;
    std::vector<ShownRow> rows = Rows(OpenActorProperties());
    ASSERT_EQ(State(rows, LINK_PAGE, "Player Exit Region"), "checkbox:1");
    Toggle(Find(rows, LINK_PAGE, "Player Enter Region")->input);
    // The row's mask is 0x80000001, and 0x80001FFF without those bits is 0x00001FFE.
    EXPECT_EQ(word, 0x00001FFEu);
    rows = Rows(OpenActorProperties());
    int32 regionTicked = 0;
    for (const ShownRow& row : rows) {
        if (row.page == LINK_PAGE && row.label.find("Region") != std::string::npos && row.state == "1") regionTicked++;
    }
    EXPECT_EQ(regionTicked, 0);

    word = 0;
    rows = Rows(OpenActorProperties());
    Toggle(Find(rows, LINK_PAGE, "Actor Trigger On")->input);
    // Ticking writes the row's whole mask, 0xC4000, although any one of its bits is enough to show
    // the row as ticked.
    EXPECT_EQ(word, 0x80000u | 0x40000u | 0x4000u);
}

// A descriptor that answers any type code, for the codes no member type has.
class CodedProperty final : public qelComponentPropertyBase {
public:
    // Only borrows the two pointers, so the storage must outlive the property. For a PF_BITMASK
    // descriptor the default is not a starting value but the mask its checkbox works with.
    CodedProperty(uint32 code, uint32 flags, void* member, const void* def)
        : qelComponentPropertyBase("value", flags), m_code(code), m_member(member), m_default(def) {}
    uint32 TypeCode() const override { return m_code; }
    const char* GetName() const override { return m_pName; }
    void* GetValue() const override { return m_member; }
    const void* GetDefault() const override { return m_default; }

private:
    uint32 m_code;
    void* m_member;
    const void* m_default;
};

TEST_P(ActorPropertiesTest, EachTypeCodeGetsItsRow) {
    struct Case {
        uint32 code;
        uint32 flags;
        const char* kind;  // "none" for no row
        int32 editKind;
    };
    // PF_BITMASK turns the integer types into checkboxes and leaves float, vector and string rows
    // as they are. PF_OWN_BLOCK_ONLY suppresses the row even together with PF_COLOR, and codes 0
    // and 12 give none. The edit kind is not read for "none".
    const Case cases[] = {
        {PROP_INT64, 0, "text", EPT_INT64},    {PROP_INT64, PF_BITMASK, "checkbox", EPT_INT64},
        {PROP_INT, 0, "text", EPT_INT},        {PROP_INT, PF_BITMASK, "checkbox", EPT_INT},
        {PROP_SHORT, 0, "text", EPT_SHORT},    {PROP_SHORT, PF_BITMASK, "checkbox", EPT_SHORT},
        {PROP_CHAR, 0, "text", EPT_CHAR},      {PROP_CHAR, PF_BITMASK, "checkbox", EPT_CHAR},
        {PROP_UINT64, 0, "text", EPT_UINT64},  {PROP_UINT64, PF_BITMASK, "checkbox", EPT_UINT64},
        {PROP_UINT, 0, "text", EPT_UINT},      {PROP_UINT, PF_BITMASK, "checkbox", EPT_UINT},
        {PROP_USHORT, 0, "text", EPT_USHORT},  {PROP_USHORT, PF_BITMASK, "checkbox", EPT_USHORT},
        {PROP_UCHAR, 0, "text", EPT_UCHAR},    {PROP_UCHAR, PF_BITMASK, "checkbox", EPT_UCHAR},
        {PROP_FLOAT, 0, "text", EPT_FLOAT},    {PROP_FLOAT, PF_BITMASK, "text", EPT_FLOAT},
        {PROP_VECTOR, 0, "vector", EPT_VEC3},  {PROP_VECTOR, PF_BITMASK, "vector", EPT_VEC3},
        {PROP_VECTOR, PF_COLOR, "colour", EPT_VEC3}, {PROP_STRING, 0, "text", EPT_STRING},
        {PROP_STRING, PF_BITMASK, "text", EPT_STRING}, {PROP_INT, PF_OWN_BLOCK_ONLY, "none", 0},
        {PROP_VECTOR, PF_OWN_BLOCK_ONLY | PF_COLOR, "none", 0}, {0, 0, "none", 0}, {12, 0, "none", 0},
    };
    qelTkWindow* window = OpenWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " flags 0x" << std::hex << c.flags);
        // Raw aligned bytes let one loop body stand in for every type. Vectors and strings are
        // constructed in place; the integers just use the leading bytes.
        alignas(8) uint8 member[64] = {};
        alignas(8) uint8 def[64] = {};
        if (c.code == PROP_VECTOR) {
            new (member) qelVec3(1.0f, 0.5f, 0.0f);
            new (def) qelVec3();
        } else if (c.code == PROP_STRING) {
            new (member) qelStr("x");
            new (def) qelStr();
        } else {
            // On a little-endian machine setting the first byte gives the value 6 at every integer
            // width. 6 AND 4 is 4, so the box starts ticked; ticking it off leaves 6 AND NOT 4,
            // which is 2.
            member[0] = 0x06;  // the member
            def[0] = 0x04;     // the mask
        }
        CodedProperty property(c.code, c.flags, member, def);
        qelTkBox* page = qelTkBox::New(window, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
        qelEditorPropertyControllerMap pages;
        qelEditorPropertyController* controller = pages.Get("page");
        AddPropertyDescriptorRow(page, controller, property);
        std::vector<ShownRow> rows;
        CollectRows(*page, "page", rows);
        pages.PostWindowShown();
        if (std::strcmp(c.kind, "none") == 0) {
            EXPECT_TRUE(rows.empty());
            // A descriptor without a row must not leave an entry in the controller either.
            EXPECT_EQ(controller->Find("value"), nullptr);
        } else {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].label, "value");
            EXPECT_EQ(rows[0].kind, c.kind);
            ASSERT_NE(controller->Find("value"), nullptr);
            EXPECT_EQ(controller->Find("value")->Kind(), c.editKind);
            if (rows[0].kind == "checkbox") {
                // (member AND mask) is 0x4; ticking off clears only the mask.
                EXPECT_EQ(rows[0].state, "1");
                Toggle(rows[0].input);
                EXPECT_EQ(member[0], 0x02);
            }
        }
        if (c.code == PROP_STRING) {
            // Strings made by placement new are not destroyed with the byte array, so their
            // destructors are called by hand.
            reinterpret_cast<qelStr*>(member)->~qelStr();
            reinterpret_cast<qelStr*>(def)->~qelStr();
        }
        pages.Clear();
    }
}

// ---------------------------------------------------------------------------
// The definition list

class ActorListTest : public WidgetGLTest {
protected:
    // The definition list is global. Freeing it here keeps one test's files out of the next test's
    // counts.
    void TearDown() override {
        editorActorDefList_Free();
        WidgetGLTest::TearDown();
    }
    // Fills a fresh tree and returns each item as "depth text", such as "1 a" for a file and "2
    // One" for a definition in it. The loop starts at 1 to leave out the "Actors" root, so an
    // empty result means nothing was added below it.
    std::vector<std::string> Listed() {
        qelTkTlist* tree = qelTkTlist::New(OpenWindow(), QEL_TK_TLIST_HFILL | QEL_TK_TLIST_VFILL);
        tree->Add("Actors", 0);
        FillActorList(tree);
        std::vector<std::string> items;
        for (int32 i = 1; i < tree->Count(); i++) {
            const qelTkTlistItem* item = tree->ItemAt(i);
            items.push_back(std::to_string(item->depth) + " " + item->text);
            // A definition's item carries the file entry it came from, and that entry must be able
            // to find the definition by the item's text. The pointer leads into the loaded list,
            // so the list has to outlive the tree's use.
            if (item->depth == 2) {
                auto* file = static_cast<editorActorDefFile_t*>(item->p1);
                EXPECT_NE(file, nullptr);
                if (file) {
                    EXPECT_NE(file->definitions->GetEntry(item->text), nullptr) << item->text;
                }
            }
        }
        return items;
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, ActorListTest, testing::Values(false), ModeName);

TEST_P(ActorListTest, ListsPlaceableDefinitionsPerFile) {
    // Covers the forms "placeable" can take: "1" and "7" count as yes; "0", "false" and a missing
    // key count as no.
    m_baseDir.Write("defs/actors/a.txt", R"(
One 1 { placeable "1" }
Two 2 { placeable "0" }
Three 3 { placeable "false" }
Four 4 { health 5 }
Five 5 { placeable "7" }
)");
    m_baseDir.Write("defs/actors/readme.md", "One 9 { placeable \"1\" }\n");
    m_baseDir.Write("defs/actors/none.txt", "Six 6 { placeable \"0\" }\n");
    // The percent sign makes a name that would go wrong if it were ever used as a format string.
    m_baseDir.Write("defs/actors/100%.txt", "Percent 7 { placeable \"1\" }\n");
    LoadActorDefinitionFiles();
    // Three, not four: readme.md is not a definition file. none.txt is loaded and counted although
    // nothing in it is placeable, and is left out only when the tree is filled.
    EXPECT_EQ(editorActorDefList_Count(), 3u);
    std::vector<std::string> names;
    for (uint32 i = 0; i < editorActorDefList_Count(); i++) names.push_back(editorActorDefList_Get(i).name.c_str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"100%", "a", "none"}));

    std::vector<std::string> items = Listed();
    // The listing's order is the folder's: compare each file's group.
    auto group = [&](const std::string& file) {
        // Takes the depth 2 items that follow the file's own item and stops at the next file.
        // Comparing the first character is enough because the depths here have one digit.
        std::vector<std::string> out;
        for (size_t i = 0; i < items.size(); i++) {
            if (items[i] != "1 " + file) continue;
            for (size_t j = i + 1; j < items.size() && items[j][0] == '2'; j++) out.push_back(items[j]);
        }
        return out;
    };
    EXPECT_EQ(group("a"), (std::vector<std::string>{"2 One", "2 Five"}));
    EXPECT_EQ(group("100%"), (std::vector<std::string>{"2 Percent"}));
    EXPECT_EQ(std::count(items.begin(), items.end(), "1 none"), 0);
    // Two file items and three definitions, so nothing beyond the groups checked above may be
    // listed.
    EXPECT_EQ(items.size(), 5u);
}

TEST_P(ActorListTest, FilesNamedAlikeShareTheBaseName) {
    m_baseDir.Write("defs/actors/x.txt", "New 1 { placeable \"1\" }\n");
    m_baseDir.Write("defs/actors/x.old.txt", "Old 1 { placeable \"1\" }\n");
    LoadActorDefinitionFiles();
    ASSERT_EQ(editorActorDefList_Count(), 2u);
    // The name ends at the first dot, so x.txt and x.old.txt are both "x". They must stay two
    // entries with a group each, not be merged.
    EXPECT_STREQ(editorActorDefList_Get(0).name.c_str(), "x");
    EXPECT_STREQ(editorActorDefList_Get(1).name.c_str(), "x");
    std::vector<std::string> items = Listed();
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"1 x", "1 x", "2 New", "2 Old"}));
}

TEST_P(ActorListTest, AFolderWithoutDefinitionFilesGivesAnEmptyTree) {
    m_baseDir.Write("defs/actors/readme.md", "One 1 { placeable \"1\" }\n");
    LoadActorDefinitionFiles();
    EXPECT_EQ(editorActorDefList_Count(), 0u);
    EXPECT_TRUE(Listed().empty());
}

TEST_P(ActorListTest, TheGamePackageOffersItsPlaceableActors) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    LoadActorDefinitionFiles();
    qelTkTlist* tree = qelTkTlist::New(OpenWindow(), QEL_TK_TLIST_HFILL | QEL_TK_TLIST_VFILL);
    tree->Add("Actors", 0);
    FillActorList(tree);
    std::filesystem::create_directories("test-output");
    std::ofstream out("test-output/editor_actorlist.txt");
    // Holds copies of the texts, so the definition list and the package can be released before the
    // names are checked.
    std::vector<std::string> names;
    for (int32 i = 0; i < tree->Count(); i++) {
        out << tree->ItemAt(i)->depth << '\t' << tree->ItemAt(i)->text << '\n';
        names.push_back(tree->ItemAt(i)->text);
    }
    out.close();
    editorActorDefList_Free();
    g_pPakFile->Shutdown();
    // Exactly once: a name listed twice fails just like a missing one.
    auto has = [&](const char* name) { return std::count(names.begin(), names.end(), name) == 1; };
    for (const char* name : {"Lift", "ObjectiveLink", "Lamp", "Sun", "Figure", "CloakingFigure", "world"}) {
        EXPECT_TRUE(has(name)) << name;
    }
    for (const char* name : {"Puppet", "Unarmed", "Blaster", "player", "weapons"}) EXPECT_FALSE(has(name)) << name;
}

}  // namespace actorPropertiesTest
