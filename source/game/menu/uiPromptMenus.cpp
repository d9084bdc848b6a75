/*
 * Builds the yes/no, notification and key-binding prompts in their menu windows and carries out
 * the answers. The Build methods lay out a panel with its texts, call the base Build and then fit
 * the window. The yes, no and OK rows call free functions that fetch the prompt from the menu
 * manager, run its functor or callback and go Back. The binding prompt has no rows: it reads raw
 * input events until one gives a usable key or its timer runs out, and both ways clear the static
 * waiting state before going Back.
 */
#include "game/menu/uiPromptMenus.h"

#include <algorithm>

#include "core/actions.h"
#include "core/assert.h"
#include "game/gameLoop.h"
#include "game/menu/uiMenuNavigator.h"
#include "system/input.h"
#include "system/timer.h"
#include "ui/toolkit/toolkit.h"
#include "ui/uiUtils.h"
#include "ui/uiWidgetHotBox.h"

QEL_DEFINE_CLASS(qelUIConfirmMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUINotifyMenuInstance, qelUIMenuInstance);
QEL_DEFINE_CLASS(qelUIBindPromptMenuInstance, qelUIMenuInstance);

qelUIBindPromptMenuInstance* qelUIBindPromptMenuInstance::s_pActive = nullptr;
bool qelUIBindPromptMenuInstance::s_bWaiting = false;

namespace {

constexpr float TITLE_SCALE = 1.3f;
constexpr float DETAIL_SCALE = 0.75f;
constexpr float WIDTH_FRACTION = 0.5f;
constexpr int32 TEXT_MARGIN = 32;
constexpr int32 HINT_SPACING = 50;

const qelUIMenuItem CONFIRM_ITEMS[] = {
    {"$word_yes", nullptr, 0, 0, UIConfirm_Yes},
    {"$word_no", nullptr, 0, 1, UIConfirm_No},
};
// Indexed by m_buttonKind: 0 is OK, 1 is Cancel. A notification shows just one of them, but Cancel
// keeps row number 1.
const qelUIMenuItem NOTIFY_ITEMS[] = {
    {"$word_ok", nullptr, 0, 0, UINotify_Ok},
    {"$word_cancel", nullptr, 0, 1, UINotify_Cancel},
};
const char* const PROMPT_HINTS[][2] = {{"menu_activate", "$word_exit"}, {"*menu_select", "$word_select"}};

// Without a timer the time stays 0, so the binding prompt never gets past its first 100 ms and
// takes no key.
uint32 Now() { return g_pTimer ? g_pTimer->GetTicks() : 0; }

// The panel and its two columns: the outer one, and the content one inside.
qelTkBox* Panel(qelUIMenuInstance* menu, qelTkBox** outer) {
    QelMenuBox* panel = QelMenuBoxNew(menu->m_pWindow);
    *outer = qelTkBox::New(panel, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
    // Texts and rows go in the returned box and the hints in *outer, which puts the hints beneath
    // the content.
    return qelTkBox::New(*outer, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL);
}

qelTkBox* ItemColumn(qelTkBox* parent) {
    qelTkBox* items = qelTkBox::New(parent, qelTkBoxType::VERTICAL, QEL_TK_BOX_HFILL | QEL_TK_BOX_VFILL);
    items->SetSpacing(0);
    items->SetVertAlign(1);
    return items;
}

// A heading row the navigator does not know: it cannot be selected.
QelLabel* Heading(qelTkBox* parent, const char* text) {
    QelHotBox* row = QelHotBoxNew(parent, QEL_HOTBOX_HFILL);
    row->SetHorizAlign(1);
    QelLabel* label = QelLabelNewFont(row, 0, text, UI_MenuFontSpec(TITLE_SCALE));
    if (label) label->m_align = QEL_LABEL_ALIGN_CENTER;
    return label;
}

void Hints(qelTkBox* outer, const char* const (*hints)[2], int32 count) {
    qelTkSeparator::New(outer, qelTkBoxType::HORIZONTAL);
    qelTkBox* row = qelTkBox::New(outer, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    row->SetSpacing(HINT_SPACING);
    for (int32 i = 0; i < count; i++) UI_AddKeyHint(row, hints[i][0], hints[i][1]);
}

// A label that could not be made counts as width 0, so callers can add their margin without a
// check.
int32 TextWidth(const QelLabel* label) { return label ? QelLabelTextWidth(label) : 0; }

// An answer handler runs over its own prompt: another current menu is a
// programming error, no menu at all (a callback closed them) is not.
template <class Prompt>
Prompt* ActivePrompt(const char* check) {
    // The prompt comes from the manager, not from the menu argument of the handler, which the
    // handlers ignore.
    qelUIMenuInstance* active = g_pMenuManager->GetActiveMenu();
    if (!active) return nullptr;
    if (!active->IsKindOf(Prompt::s_runtimeClass)) {
        Assert_Fail(check, __FILE__, __LINE__);
        return nullptr;
    }
    return static_cast<Prompt*>(active);
}

// The prompt is held while its answer runs, so a callback that closes every
// menu never leaves it running on a freed prompt.
template <class Prompt, class Fn>
void Answer(const char* check, Fn&& answer) {
    Prompt* prompt = ActivePrompt<Prompt>(check);
    if (!prompt) return;
    prompt->AddRef();
    answer(*prompt);
    g_pMenuManager->Back();
    // Released only after Back, so the prompt outlasts its own removal by the manager.
    prompt->Release();
}

// Only the text for Assert_Fail; the class really tested is the template argument, so the two must
// be kept in step.
constexpr const char* CONFIRM_CHECK = "qelGame::cMenuManager->GetActiveMenu()->InstanceOf<qelUIConfirmMenuInstance>()";
constexpr const char* NOTIFY_CHECK = "qelGame::cMenuManager->GetActiveMenu()->InstanceOf<qelUINotifyMenuInstance>()";

}  // namespace

void UIList_Build(qelUIMenuInstance* menu, const qelUIListLayout& layout) {
    if (!menu->m_pWindow) return;
    qelTkBox* outer = nullptr;
    qelTkBox* content = Panel(menu, &outer);
    content->SetHorizAlign(1);
    QelLabel* title = QelLabelNewFont(content, 0, layout.title, UI_MenuFontSpec(layout.titleScale));
    if (title) title->m_align = QEL_LABEL_ALIGN_CENTER;
    qelTkBox* items = ItemColumn(content);
    qelUIMenuInstance::AddItems(menu, items, layout.items, layout.count, 1, 1.0f);
    Hints(outer, layout.hints, layout.hintCount);
    // The qualified name skips the virtual call. A plain menu->Build() would run the confirm
    // prompt's override, which calls UIList_Build again without end.
    menu->qelUIMenuInstance::Build();
    UI_FitMenuWindow(menu->m_pWindow, layout.widthFraction, layout.minimumWidth);
}

// The prompt owns its functor, so it is deleted here whether the player answered or the prompt was
// closed in another way.
qelUIConfirmMenuInstance::~qelUIConfirmMenuInstance() { delete m_pFunctor; }

void qelUIConfirmMenuInstance::Build() {
    // The window is never narrower than the message and a margin.
    int32 minimum = 0;
    if (m_pWindow) {
        // A label without a parent, made only to measure the message in the font and scale the
        // title will have. A message 400 wide gives a minimum of 400 + 32 = 432.
        QelLabel* probe = QelLabelNewFont(nullptr, 0, m_message.c_str(), UI_MenuFontSpec(TITLE_SCALE));
        minimum = TextWidth(probe) + TEXT_MARGIN;
        if (probe) probe->Destroy();
    }
    const qelUIListLayout layout = {m_message.c_str(), TITLE_SCALE, CONFIRM_ITEMS, 2, PROMPT_HINTS, 2,
                                    WIDTH_FRACTION, minimum};
    UIList_Build(this, layout);
}

void qelUINotifyMenuInstance::Build() {
    if (!m_pWindow) return;
    qelTkBox* outer = nullptr;
    qelTkBox* content = Panel(this, &outer);
    content->SetHorizAlign(1);
    const QelLabel* heading = Heading(content, m_heading.c_str());
    const QelLabel* detail = QelLabelNewFont(content, 0, m_detail.c_str(), UI_MenuFontSpec(DETAIL_SCALE));
    qelTkBox* items = ItemColumn(content);
    // Keeps the index inside NOTIFY_ITEMS: a kind of 5 gives Cancel, -1 gives OK.
    const int32 kind = std::clamp(m_buttonKind, 0, 1);
    // The table starts at the chosen record, so a lone Cancel is its element 0 although its row is
    // 1.
    m_pItemTable = &NOTIFY_ITEMS[kind];
    AddItem(items, &NOTIFY_ITEMS[kind], 1, 1.0f);
    // A lone Cancel row is the one to select.
    m_pNavigator->Focus(0, NOTIFY_ITEMS[kind].row);
    Hints(outer, PROMPT_HINTS, 2);
    qelUIMenuInstance::Build();
    // The wider text decides: a heading of 300 and a detail of 420 give a minimum of 452.
    UI_FitMenuWindow(m_pWindow, WIDTH_FRACTION, std::max(TextWidth(heading), TextWidth(detail)) + TEXT_MARGIN);
}

void qelUINotifyMenuInstance::OnClose() {
    if (m_bResumesGame) UI_ResumePausedGame();
}

// Marks whichever notification is the active menu, so it must be called while the box is open and
// on top; with another menu there, or none, it does nothing.
void UINotify_ResumeGameOnClose() {
    qelUIMenuInstance* active = g_pMenuManager->GetActiveMenu();
    if (!active || !active->IsKindOf(qelUINotifyMenuInstance::s_runtimeClass)) return;
    static_cast<qelUINotifyMenuInstance*>(active)->m_bResumesGame = true;
}

void UIConfirm_Yes(qelUIMenuInstance* menu) {
    (void)menu;
    // OnYes runs while the prompt is still open, and Back follows. A prompt without a functor just
    // closes.
    Answer<qelUIConfirmMenuInstance>(CONFIRM_CHECK, [](qelUIConfirmMenuInstance& prompt) {
        if (prompt.m_pFunctor) prompt.m_pFunctor->OnYes();
    });
}

void UIConfirm_No(qelUIMenuInstance* menu) {
    (void)menu;
    Answer<qelUIConfirmMenuInstance>(CONFIRM_CHECK, [](qelUIConfirmMenuInstance& prompt) {
        if (prompt.m_pFunctor) prompt.m_pFunctor->OnNo();
    });
}

void UINotify_Ok(qelUIMenuInstance* menu) {
    (void)menu;
    Answer<qelUINotifyMenuInstance>(NOTIFY_CHECK, [](qelUINotifyMenuInstance& prompt) {
        if (prompt.m_pCallback) prompt.m_pCallback();
    });
}

// Runs no callback and does not look at the kind of menu; it only goes Back, if the manager is
// active.
void UINotify_Cancel(qelUIMenuInstance* menu) {
    (void)menu;
    if (g_pMenuManager->IsActive()) g_pMenuManager->Back();
}

void qelUIBindPromptMenuInstance::Build() {
    // Taken before the window check, since HandleRawEvent measures its first 100 ms from here.
    m_startTime = Now();
    if (!m_pWindow) return;
    // The prompt travels to GiveUp as the "%p" argument. The timer holds a bare pointer, so
    // OnClose has to remove it before the prompt goes.
    m_pTimer = m_pWindow->Timers().Add(GIVE_UP_MS, GiveUp, "%p", this);
    qelTkBox* outer = nullptr;
    qelTkBox* content = Panel(this, &outer);
    content->SetHorizAlign(1);
    qelStr prompt = UI_Localized("$binding_prompt");
    prompt += " ";
    prompt += m_label;
    Heading(content, prompt.c_str());
    qelTkBox* lines = ItemColumn(content);
    for (const char* key : {"$binding_wait5", "$binding_unbind"}) {
        QelLabelNewFont(lines, QEL_LABEL_HFILL, UI_Localized(key).c_str(), UI_MenuFontSpec(1.0f));
    }
    qelUIMenuInstance::Build();
    UI_FitMenuWindow(m_pWindow, WIDTH_FRACTION, 0);
}

void qelUIBindPromptMenuInstance::ClearActive() {
    s_bWaiting = false;
    s_pActive = nullptr;
}

uint32 qelUIBindPromptMenuInstance::GiveUp(qelTkTimer& timer, const qelTkEvent& event) {
    (void)timer;
    // Argument 1 is the pointer given to Timers().Add in Build.
    auto* prompt = static_cast<qelUIBindPromptMenuInstance*>(event.Ptr(1));
    if (!prompt) return 0;
    prompt->m_pTimer = nullptr;  // a timer that returns 0 ends by itself
    ClearActive();
    g_pMenuManager->Back();
    return 0;
}

void qelUIBindPromptMenuInstance::OnClose() {
    // Another prompt may be the active one by now; its waiting state must not be cleared by this
    // one closing.
    if (s_pActive == this) ClearActive();
    if (m_pTimer && m_pWindow) m_pWindow->Timers().Remove(m_pTimer);
    m_pTimer = nullptr;
}

// A press in the first 100 ms (the end of the click that opened the prompt)
// disarms it until a release; after that the next press chooses the key.
void qelUIBindPromptMenuInstance::HandleRawEvent(const qelInputEvent& event) {
    const bool press = event.type == IEV_KEYDOWN || event.type == IEV_MOUSEDOWN || event.type == IEV_GAMEPADDOWN;
    const bool release = event.type == IEV_KEYUP || event.type == IEV_MOUSEUP || event.type == IEV_GAMEPADUP;
    // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
    // time of 0x10 give 32 ms.
    if (Now() - m_startTime < DISARM_MS) {
        if (press) m_bArmed = false;
        return;
    }
    if (!m_bArmed) {
        // This release only arms the prompt; the key is taken from the next press.
        if (release) m_bArmed = true;
        return;
    }
    int32 key = -1;
    if (event.type == IEV_KEYDOWN) {
        // Keys, mouse buttons and pad buttons share one numbering, with the keyboard below
        // FIRST_MOUSE_KEY. A code outside that range or without a name leaves key at -1.
        if (event.code >= 0 && event.code < qelActions::FIRST_MOUSE_KEY && qelActions::GetKeyName(event.code)) {
            key = event.code;
        }
    } else if (event.type == IEV_MOUSEDOWN) {
        key = qelActions::MouseButtonToKey(event.code);
    } else if (event.type == IEV_GAMEPADDOWN) {
        key = qelActions::JoyButtonToKey(event.code);
    }
    // An unusable press leaves the prompt open and waiting, with the timer still running.
    if (key < 0 || !m_pBinding || !m_pBinding->command) return;
    // Works as a toggle: pressing a key that already has this command takes the command off it,
    // and a key without it gains it.
    if (qelActions::IsBound(key, m_pBinding->command)) {
        qelActions::Unbind(key, m_pBinding->command);
    } else {
        qelActions::Bind(key, m_pBinding->command);
    }
    // Drops the menu commands gathered so far, so that the press just used does not also act on
    // the menu below.
    if (qelGame::cLocal) qelGame::cLocal->m_menuCommands = 0;
    ClearActive();
    g_pMenuManager->Back();
}
