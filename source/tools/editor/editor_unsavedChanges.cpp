// Leaving the editor or opening another level over unsaved changes: the
// author chooses to save them, discard them or stay. Ctrl+X is "cut"
// elsewhere, so one key must not throw an hour's work away; nor must a
// "map" typed at the console to try the level.

#include "core/cmd.h"
#include "core/cmdLine.h"
#include "core/unsavedWork.h"
#include "system/system.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_mapFile.h"
#include "ui/toolkit/toolkit.h"

namespace {

constexpr uint32 QUESTION_WINDOW_FLAGS = QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE |
                                         QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE;
constexpr const char* QUESTION_CAPTION = "Unsaved Changes";
constexpr const char* QUESTION_TEXT = "The level has changes that are not saved. Save them first?";

enum questionAnswer_t : int32 {
    ANSWER_SAVE = 0,
    ANSWER_DISCARD = 1,
    ANSWER_CANCEL = 2,
};

struct answerButton_t {
    const char* text;
    questionAnswer_t answer;
};

constexpr answerButton_t ANSWERS[] = {{"Save", ANSWER_SAVE}, {"Discard", ANSWER_DISCARD}, {"Cancel", ANSWER_CANCEL}};

// The press reports 1 and the release over the button 0: the answer counts
// once, on the release.
void OnAnswer(const qelTkEvent& event) {
    if (event.Int(4) != 0) return;
    auto* window = static_cast<qelTkWindow*>(event.Ptr(1));
    const auto saveThen = static_cast<editorFileAction_t>(event.Int(2));
    window->Close();
    qelEditor* editor = qelEditor::cLocal;
    if (!editor) return;
    switch (event.Int(3)) {
        case ANSWER_SAVE:
            editor->OpenFileDialog(saveThen);
            break;
        case ANSWER_DISCARD:
            editor->CarryOn(saveThen);
            break;
        default:
            break;
    }
}

// Escape answers Cancel, as it closes the editor's other windows.
void OnQuestionKey(const qelTkEvent& event) {
    if (event.Int(1) == QEL_TK_KEY_ESCAPE) static_cast<qelTkWindow*>(event.GetSelf())->Events().Post(nullptr, "window-close");
}

// The level's unsaved changes stand guard over the console commands that
// would leave the editor while it runs.
class qelEditorUnsavedWork : public qelUnsavedWork {
public:
    bool HoldsCommand() override {
        qelEditor* editor = qelEditor::cLocal;
        if (!editor || m_bRunningHeld || !MapFile_HasUnsavedChanges()) return false;
        const qelStr line = Cmd_QuotedLine();
        // Without an interface to ask in, the command goes on as Exit does.
        if (!editor->AskToSaveChanges(EFA_SAVE_THEN_COMMAND)) return false;
        editor->m_heldCommand = line;
        g_pSystem->Printf("%s: held until the level's unsaved changes are saved or discarded\n", Cmd_Argv(0));
        return true;
    }

    void RunHeld(qelEditor& editor) {
        const qelStr line = editor.m_heldCommand;
        editor.m_heldCommand.Clear();
        if (line.IsEmpty()) return;
        m_bRunningHeld = true;
        Cmd_ExecuteString(line.c_str(), 0);
        m_bRunningHeld = false;
    }

private:
    // Set while the held command runs: it is the one to let through.
    bool m_bRunningHeld = false;
};

qelEditorUnsavedWork s_unsavedWork;

}  // namespace

void qelEditor::GuardUnsavedWork(bool on) {
    if (on) {
        g_pUnsavedWork = &s_unsavedWork;
    } else if (g_pUnsavedWork == &s_unsavedWork) {
        g_pUnsavedWork = nullptr;
    }
}

void qelEditor::Exit() {
    if (MapFile_HasUnsavedChanges() && AskToSaveChanges(EFA_SAVE_THEN_EXIT)) return;
    CarryOn(EFA_SAVE_THEN_EXIT);
}

void qelEditor::Open() {
    if (MapFile_HasUnsavedChanges() && AskToSaveChanges(EFA_SAVE_THEN_OPEN)) return;
    CarryOn(EFA_SAVE_THEN_OPEN);
}

void qelEditor::CarryOn(editorFileAction_t saveThen) {
    if (saveThen == EFA_SAVE_THEN_OPEN) {
        OpenFileDialog(EFA_OPEN);
        return;
    }
    if (saveThen == EFA_SAVE_THEN_COMMAND) {
        s_unsavedWork.RunHeld(*this);
        return;
    }
    qelTkWindow* window = FindWindow("editor_mainwindow");
    if (window && !window->IsClosing()) window->Events().Post(nullptr, "window-close");
}

qelTkWindow* qelEditor::AskToSaveChanges(editorFileAction_t saveThen) {
    qelTkDriverSw* driver = qelTkGetDriver();
    qelTkWindow* window = driver ? qelTkWindow::New(driver, QUESTION_WINDOW_FLAGS) : nullptr;
    if (!window) return nullptr;
    AdoptWindow(window);
    window->SetCaption("%s", QUESTION_CAPTION);
    window->Events().Add("key-down", OnQuestionKey);
    qelTkLabel* label = qelTkLabel::New(window, QEL_TK_LABEL_HFILL, QUESTION_TEXT);
    qelTkBox* row = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    if (!label || !row) {
        window->Close();
        return nullptr;
    }
    label->SetJustify(qelTkJustify::CENTER);
    row->SetHorizAlign(static_cast<int32>(qelTkBoxAlign::CENTER));
    qelTkButton* first = nullptr;
    for (const answerButton_t& answer : ANSWERS) {
        qelTkButton* button = qelTkButton::New(row, 0, answer.text);
        if (!button) continue;
        button->Events().Add("button-pushed", OnAnswer, "%p %i %i", window, static_cast<int32>(saveThen),
                             static_cast<int32>(answer.answer));
        if (!first) first = button;
    }
    const qelTkSizeRequest size = window->SizeRequest();
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, size.w, size.h);
    qelTkPrint(qelTkMessageKind::WINDOW_LOG, "ui: question \"%s\"", QUESTION_TEXT);
    window->ShowWindow();
    if (first) first->Focus();
    return window;
}
