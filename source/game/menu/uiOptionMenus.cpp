/*
 * Lays out the options pages and supplies the controls for most of them. The base class's Build
 * sets the fixed order of heading, category column, page title, header, scrolling controls,
 * description line and key hints, and derived pages fill in only the header and the controls.
 * Controls come from shared global tables, some of them adjusted just before use, and column 0
 * holds the categories while column 1 holds the links beside the controls. The page set remembers
 * which page was built last. The UI_ functions expose pieces of the layout to menus that do not
 * derive from the option page.
 */
#include "game/menu/uiOptionMenus.h"

#include "core/pakFile.h"
#include "framework/array.h"
#include "framework/kstring.h"
#include "game/gameLoop.h"
#include "game/menu/uiMainMenus.h"
#include "game/menu/uiMenuManager.h"
#include "game/menu/uiMenuNavigator.h"
#include "game/menu/uiOptionTables.h"
#include "game/sorvanGame.h"
#include "rhi/rhi.h"
#include "system/sound.h"
#include "ui/uiControlMap.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetHotBox.h"
#include "ui/uiWidgetScrollBox.h"

QEL_DEFINE_CLASS(qelUIOptionMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionInputMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionBindingMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionAudioMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionGameplayMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionGraphicsMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionTechnicalGraphicsMenuInstance, qelUIOptionMenuInstance);
QEL_DEFINE_CLASS(qelUIOptionMultiplayerMenuInstance, qelUIOptionMenuInstance);

// Set by OpenSkinPage just before the skin page opens. The page is opened by name alone, so the
// player number travels through this static.
int32 qelUIOptionMultiplayerMenuInstance::s_editedPlayer = 0;

namespace {

constexpr float ITEM_SCALE = 1.0f;
constexpr float LINK_SCALE = 1.0f;
constexpr float GPU_LINE_SCALE = 0.8f;
constexpr qelColor4b TITLE_GREY = {192, 192, 192, 255};
constexpr qelColor4b TEXT_GREY = {176, 176, 176, 255};
constexpr uint64 MEGABYTE = 1ull << 20;
// CategoryCount drops this many entries from the end of the list, so the cheat pages must remain
// the last ones in the options set.
constexpr int32 CHEAT_CATEGORIES = 2;
constexpr int32 HINT_SPACING = 50;
constexpr const char* SKIN_PAGE = "qelUIOptionSkinSelectionMenuInstance";
// The Graphics category's row, which the technical page, opened from the
// Graphics page, highlights as its own: the options entry may reopen it.
constexpr int32 GRAPHICS_CATEGORY_ROW = 3;

const char* const PAGE_HINTS[][2] = {{"menu_activate", "$word_back"}, {"*menu_select", "$word_select"}};

// Sits in column 1, one row below the graphics controls: these are numbered from 0, so their count
// is the first free row. It names a page to open and therefore needs no callback.
const qelUIMenuItem TECHNICAL_LINK = {"$options_graphics_technical_title", "qelUIOptionTechnicalGraphicsMenuInstance",
                                      1, UI_GRAPHICS_CONTROL_COUNT, nullptr};

void OpenSkinPage(int32 player) {
    // The player must be stored before the page opens, as the page may read it while being built.
    qelUIOptionMultiplayerMenuInstance::s_editedPlayer = player;
    g_pMenuManager->Open(SKIN_PAGE);
}
// Callbacks are given only the menu, so each player has a function of its own.
void SkinLink0(qelUIMenuInstance*) { OpenSkinPage(0); }
void SkinLink1(qelUIMenuInstance*) { OpenSkinPage(1); }
void SkinLink2(qelUIMenuInstance*) { OpenSkinPage(2); }
void SkinLink3(qelUIMenuInstance*) { OpenSkinPage(3); }

// Labels count from 1 but players from 0: "$options_mp_skin3" sits on row 2 and edits player 2.
// The links fill rows 0 to 3, and the multiplayer controls continue below them.
const qelUIMenuItem SKIN_LINKS[] = {
    {"$options_mp_skin1", nullptr, 1, 0, SkinLink0},
    {"$options_mp_skin2", nullptr, 1, 1, SkinLink1},
    {"$options_mp_skin3", nullptr, 1, 2, SkinLink2},
    {"$options_mp_skin4", nullptr, 1, 3, SkinLink3},
};

// Network games leave the two cheat pages out of the options column.
int64 CategoryCount(const qelUIOptionPageSet* set) {
    // With no local game this is false, so the full list is shown.
    const bool network = qelGame::cLocal && qelGame::cLocal->m_gameMode != GM_SINGLEPLAYER;
    // Only the main options set is shortened; any other set keeps all its entries. A set of ten
    // would show eight in a network game.
    if (set == &g_optionsPageSet && network) return set->count - CHEAT_CATEGORIES;
    return set->count;
}

// Returns null when the label could not be made, so a caller that goes on to use the label has to
// check it.
QelLabel* GreyLabel(qelTkWidget* box, const char* text, const qelUIFontSpec& font, const qelColor4b& color) {
    QelLabel* label = QelLabelNewFont(box, 0, text, font);
    if (label) label->m_color = color;
    return label;
}

// German voices play only from their own folder; without one in the
// packages the choice would play English without a word.
bool GermanVoicesPacked() {
    qelArray<qelStr> voices{16};
    g_pPakFile->GetFileList(voices, VOICE_LANGUAGE_GERMAN_FOLDER, 1);
    // One file in the folder is enough to offer the choice.
    return voices.Length() > 0;
}

}  // namespace

qelUIFontSpec UI_OptionFont(float size) {
    int32 width = 0;
    int32 height = 0;
    // Without the system object the height stays 0, and so does the font size.
    if (g_pSystem) g_pSystem->GetWindowSize(width, height);
    // Scales the size with the window's height: 45.5 stays 45.5 at 1536 pixels and becomes 22.75
    // at 768.
    return {UI_MENU_FONT_FILE, size * static_cast<float>(height) / qelUIOptionMenuInstance::REFERENCE_HEIGHT};
}

// Uses the menu's window without a check, so callers make sure first that there is one.
void UI_PlaceOptionWindow(qelUIMenuInstance* menu, float widthFraction, float heightFraction) {
    const qelUIRect r = UI_CenteredRectScaled(widthFraction, heightFraction);
    menu->m_pWindow->SetGeometry(r.x, r.y, r.w, r.h);
}

qelTkBox* UI_OptionPanel(qelUIMenuInstance* menu) {
    QelMenuBox* panel = QelMenuBoxNew(menu->m_pWindow);
    // The panel has to fill the window in both directions for the column inside it to have the
    // full height to share out.
    panel->AddFlags(QEL_TK_WIDGET_HFILL | QEL_TK_WIDGET_VFILL);
    return qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
}

// Each hint is a pair, the key's command and then its text key. The count must not exceed the
// number of pairs in the array.
void UI_OptionHints(qelTkBox* parent, const char* const (*hints)[2], int32 count) {
    qelTkBox* row = qelTkBox::New(parent, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    row->SetSpacing(HINT_SPACING);
    for (int32 i = 0; i < count; i++) UI_AddKeyHint(row, hints[i][0], hints[i][1]);
}

qelStr UI_GpuLine(qelRHIContext* context) {
    qelRHIVideoMemory memory;
    if (context) context->GetFreeVideoMemory(memory);
    const char* name = context && context->GetRendererName() ? context->GetRendererName() : "";
    // Divided while still 64 bits wide and narrowed afterwards: 8 GB is 8589934592 bytes and gives
    // 8192, whereas narrowing first would leave 0. Less than one megabyte also counts as 0.
    const uint32 dedicated = static_cast<uint32>(memory.dedicated / MEGABYTE);
    const uint32 available = static_cast<uint32>(memory.currentAvailable / MEGABYTE);
    // Appended, not formatted: the name comes from the driver.
    qelStr line("GPU: ");
    line += name;
    // When neither figure is known the line ends after the name, without an empty pair of
    // brackets.
    if (dedicated == 0 && available == 0) return line;
    // The formats bring their own spaces, so the translated words need none. With 6000 free of
    // 8192 the line reads "(6000MB", the word for "of", "8192MB" and the closing words; with no
    // dedicated figure the middle part is left out.
    line += qelStr::Format("    (%uMB ", available);
    if (dedicated != 0) {
        line += UI_Localized("$word_of");
        line += qelStr::Format(" %uMB ", dedicated);
    }
    line += UI_Localized("$options_gfx_memoryavailable");
    line += ")";
    return line;
}

// ---------------------------------------------------------------------------
// The shared page

qelUIOptionMenuInstance::qelUIOptionMenuInstance() : m_pPageSet(&g_optionsPageSet) {}

// The page title is translated once, when the instance is made, whereas the heading is looked up
// again on each Build.
qelUIOptionMenuInstance::qelUIOptionMenuInstance(const char* titleKey)
    : m_title(UI_Localized(titleKey)), m_pPageSet(&g_optionsPageSet) {}

void qelUIOptionMenuInstance::Build() {
    // Nothing is built without a window, and the page is not recorded as the last one visited
    // either.
    if (!m_pWindow) return;
    UI_PlaceOptionWindow(this, WIDTH_FRACTION, HEIGHT_FRACTION);
    qelTkBox* outer = UI_OptionPanel(this);
    const qelStr heading = UI_Localized(m_pPageSet->title.c_str());
    QelLabelNewFont(outer, 0, heading.c_str(), UI_OptionFont(HEADER_SIZE));

    qelTkBox* columns = qelTkBox::New(outer, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    qelTkBox* categories = qelTkBox::New(columns, qelTkBoxType::VERTICAL, QEL_TK_BOX_VFILL);
    categories->SetSpacing(0);
    // Added one by one: an option page records no item table, so moving
    // between categories never grows the back stack.
    const int64 count = CategoryCount(m_pPageSet);
    // The items go into column 0 with their own rows, which is why a page's focus row is its index
    // in this list.
    for (int64 i = 0; i < count; i++) AddItem(categories, &m_pPageSet->items[i], 0, ITEM_SCALE);

    qelTkBox* column = qelTkBox::New(columns, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    GreyLabel(column, m_title.c_str(), UI_OptionFont(TITLE_SIZE), TITLE_GREY);
    // The header stands above the scroll box and the description below it, so neither moves when
    // the controls scroll.
    BuildHeader(column);
    QelScrollBox* scroll = QelScrollBoxNew(column, 0, QEL_SCROLLBOX_HFILL | QEL_SCROLLBOX_VFILL);
    BuildControls(scroll);
    BuildDescriptor(column);

    UI_OptionHints(outer, PAGE_HINTS, 2);
    // Stored as a class name, so the set refers to the page without holding a pointer to an
    // instance that may be gone.
    m_pPageSet->lastPage = GetClassName();
    qelUIMenuInstance::Build();
}

void qelUIOptionMenuInstance::BuildDescriptor(qelTkBox* box) { UI_BuildDescriptor(this, box); }

void qelUIOptionMenuInstance::OnFocus(qelTkWidget* widget, void* control) {
    // The control may be null, and UI_ShowDescription then leaves the line as it was.
    UI_ShowDescription(this, static_cast<const qelUIMenuControl*>(control));
}

void UI_BuildDescriptor(qelUIMenuInstance* menu, qelTkBox* box) {
    // Starts as a single blank; the first focused control with a description replaces it.
    QelLabel* label = GreyLabel(box, " ", UI_OptionFont(qelUIOptionMenuInstance::DESCRIPTOR_SIZE), TEXT_GREY);
    if (label) {
        // Registering the label under a name lets UI_ShowDescription find it again without a
        // member for it, so menus of other classes can use the pair as well. The name must be the
        // same in both functions.
        qelUIControlMap::Add(menu->m_pControlMap, label, "descriptor",
                             new (g_tagUI) qelUIControlMap::UIRTTI<ag_qel_label>());
    }
}

void UI_ShowDescription(qelUIMenuInstance* menu, const qelUIMenuControl* control) {
    // A control without a description leaves the previous text in place; the line is not cleared.
    if (!control || !control->description) return;
    if (auto* label = qelUIControlMap::FindTyped<ag_qel_label, QelLabel>(menu->m_pControlMap, "descriptor")) {
        QelLabelSetText(label, control->description);
    }
}

void qelUIOptionMenuInstance::BuildTable(qelTkWidget* box, qelUIMenuControl* table, int32 count, int32 focusRow) {
    // The last argument numbers the rows from 0, whatever rows the table holds. A page that puts
    // something above its table, as the multiplayer page does, has to call this itself and pass
    // false.
    qelUIMenuInstance::BuildControls(this, box, table, count, true);
    // Column 0 is the category column, so the page opens with its own category highlighted and not
    // its first control.
    m_pNavigator->Focus(0, focusRow);
}

void qelUIOptionMenuInstance::AddLink(qelTkWidget* box, const qelUIMenuItem* item) {
    AddItem(box, item, 0, LINK_SCALE);
}

// ---------------------------------------------------------------------------
// The table pages

qelUIOptionInputMenuInstance::qelUIOptionInputMenuInstance() : qelUIOptionMenuInstance("$options_input_title") {}
void qelUIOptionInputMenuInstance::BuildControls(qelTkWidget* box) {
    // The last number in each of these calls is the page's row among the categories: 0 here, 1 for
    // the bindings, 2 for gameplay. It has to follow the order of the page set's items.
    BuildTable(box, g_inputControls, UI_INPUT_CONTROL_COUNT, 0);
}

qelUIOptionBindingMenuInstance::qelUIOptionBindingMenuInstance()
    : qelUIOptionMenuInstance("$options_bindings_title") {}
void qelUIOptionBindingMenuInstance::BuildControls(qelTkWidget* box) {
    BuildTable(box, g_bindingControls, UI_BINDING_CONTROL_COUNT, 1);
}

qelUIOptionGameplayMenuInstance::qelUIOptionGameplayMenuInstance()
    : qelUIOptionMenuInstance("$options_gameplay_title") {}
void qelUIOptionGameplayMenuInstance::BuildControls(qelTkWidget* box) {
    BuildTable(box, g_gameplayControls, UI_GAMEPLAY_CONTROL_COUNT, 2);
}

qelUIOptionGraphicsMenuInstance::qelUIOptionGraphicsMenuInstance()
    : qelUIOptionMenuInstance("$options_graphics_title") {}
void qelUIOptionGraphicsMenuInstance::BuildHeader(qelTkBox* box) {
    // The line is made when the page is built, so the free memory shown is that of the moment and
    // does not update while the page is open.
    GreyLabel(box, UI_GpuLine(qelRHI::cCtx).c_str(), UI_MenuFontSpec(GPU_LINE_SCALE), TEXT_GREY);
}
void qelUIOptionGraphicsMenuInstance::BuildControls(qelTkWidget* box) {
    // Calls the steps of BuildTable one by one so that the link can be added between the controls
    // and the focus.
    qelUIMenuInstance::BuildControls(this, box, g_graphicsControls, UI_GRAPHICS_CONTROL_COUNT, true);
    AddLink(box, &TECHNICAL_LINK);
    m_pNavigator->Focus(0, GRAPHICS_CATEGORY_ROW);
}

qelUIOptionTechnicalGraphicsMenuInstance::qelUIOptionTechnicalGraphicsMenuInstance()
    : qelUIOptionMenuInstance("$options_graphics_technical_title") {}
void qelUIOptionTechnicalGraphicsMenuInstance::BuildHeader(qelTkBox* box) {
    GreyLabel(box, UI_GpuLine(qelRHI::cCtx).c_str(), UI_MenuFontSpec(GPU_LINE_SCALE), TEXT_GREY);
}
void qelUIOptionTechnicalGraphicsMenuInstance::BuildControls(qelTkWidget* box) {
    // This page has no category of its own and so highlights the one it was opened from.
    BuildTable(box, g_technicalControls, UI_TECHNICAL_CONTROL_COUNT, GRAPHICS_CATEGORY_ROW);
}

qelUIOptionAudioMenuInstance::qelUIOptionAudioMenuInstance() : qelUIOptionMenuInstance("$options_sound_title") {}
void qelUIOptionAudioMenuInstance::BuildControls(qelTkWidget* box) {
    const auto* game = dynamic_cast<const qelSorvanGame*>(qelGame::cLocal);
    // A null game, or one of another class, makes the cast give null, and only the first
    // soundtrack is offered.
    const bool alternative = game && game->HasAltSoundtrack();
    // The audio table is global and keeps what the last build put there, so both rows are set
    // either way, and before BuildTable reads them.
    g_audioControls[UI_AUDIO_SOUNDTRACK_ROW].options = alternative ? &g_bothSoundtracks : &g_firstSoundtrack;
    g_audioControls[UI_AUDIO_VOICE_LANGUAGE_ROW].options = GermanVoicesPacked() ? &g_bothVoiceLanguages : &g_englishVoices;
    BuildTable(box, g_audioControls, UI_AUDIO_CONTROL_COUNT, 5);
}

qelUIOptionMultiplayerMenuInstance::qelUIOptionMultiplayerMenuInstance()
    : qelUIOptionMenuInstance("$options_mp_title") {}
void qelUIOptionMultiplayerMenuInstance::BuildControls(qelTkWidget* box) {
    // The links go in first so that they stand above the controls on the page, in line with their
    // rows 0 to 3.
    for (const qelUIMenuItem& link : SKIN_LINKS) AddLink(box, &link);
    // Their own rows 4 to 6, below the links.
    qelUIMenuInstance::BuildControls(this, box, g_multiplayerControls, UI_MULTIPLAYER_CONTROL_COUNT, false);
    // Row 6 of column 0 is the multiplayer category; it is unrelated to the control on row 6 of
    // the table.
    m_pNavigator->Focus(0, 6);
}
