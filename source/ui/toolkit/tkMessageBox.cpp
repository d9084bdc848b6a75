#include "ui/toolkit/tkMessageBox.h"

#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkButton.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkLabel.h"
#include "ui/toolkit/tkWindow.h"

namespace {

constexpr uint32 MESSAGE_WINDOW_FLAGS = QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE |
                                        QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE;
constexpr int32 MIN_WIDTH = 200;

const char* Caption(qelTkMessageBoxKind kind) {
    switch (kind) {
        case qelTkMessageBoxKind::ERROR: return "Error";
        case qelTkMessageBoxKind::WARNING: return "Warning";
        default: return "Information";
    }
}

// The press reports 1 and the release over the button 0: it closes then.
void OnOk(const qelTkEvent& event) {
    if (event.Int(2) == 0) static_cast<qelTkWindow*>(event.Ptr(1))->Close();
}

}  // namespace

qelTkWindow* qelTkTextMessage(qelTkMessageBoxKind kind, const char* text) {
    qelTkDriverSw* driver = qelTkGetDriver();
    qelTkWindow* window = driver ? qelTkWindow::New(driver, MESSAGE_WINDOW_FLAGS) : nullptr;
    if (!window) return nullptr;
    window->SetCaption("%s", Caption(kind));
    qelTkLabel* label = qelTkLabel::New(window, QEL_TK_LABEL_HFILL, text ? text : "");
    qelTkBox* row = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    qelTkButton* ok = row ? qelTkButton::New(row, 0, "Ok") : nullptr;
    if (!label || !ok) {
        window->Close();
        return nullptr;
    }
    label->SetJustify(qelTkJustify::CENTER);
    row->SetHorizAlign(static_cast<int32>(qelTkBoxAlign::CENTER));
    ok->Events().Add("button-pushed", OnOk, "%p", window);
    const qelTkSizeRequest size = window->SizeRequest();
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, size.w > MIN_WIDTH ? size.w : MIN_WIDTH, size.h);
    qelTkPrint(qelTkMessageKind::WINDOW_LOG, "ui: message \"%s\"", label->GetText());
    window->ShowWindow();
    ok->Focus();
    return window;
}
