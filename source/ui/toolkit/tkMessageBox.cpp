#include "ui/toolkit/tkMessageBox.h"

#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkButton.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkLabel.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkWindow.h"

namespace {

constexpr uint32 MESSAGE_WINDOW_FLAGS = QEL_TK_WINDOW_MODAL | QEL_TK_WINDOW_NO_HRESIZE | QEL_TK_WINDOW_NO_VRESIZE |
                                        QEL_TK_WINDOW_NO_MINIMIZE | QEL_TK_WINDOW_NO_MAXIMIZE;
constexpr int32 MIN_WIDTH = 200;
// A long text wraps at this share of the display's width: the box stays
// within the screen, and its lines short enough to read.
constexpr int32 TEXT_WIDTH_DIVISOR = 2;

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

// The label's text wraps there; a display too narrow for it leaves the box
// at its least width.
int32 WrapWidth(const qelTkDriverSw& driver) {
    const int32 share = driver.GetWidth() / TEXT_WIDTH_DIVISOR;
    return share > MIN_WIDTH ? share : MIN_WIDTH;
}

}  // namespace

qelTkWindow* qelTkTextMessage(qelTkMessageBoxKind kind, const char* text) {
    qelTkDriverSw* driver = qelTkGetDriver();
    qelTkWindow* window = driver ? qelTkWindow::New(driver, MESSAGE_WINDOW_FLAGS) : nullptr;
    if (!window) return nullptr;
    window->SetCaption("%s", Caption(kind));
    qelTkLabel* label = qelTkLabel::New(window, QEL_TK_LABEL_HFILL, "");
    qelTkBox* row = qelTkBox::New(window, qelTkBoxType::HORIZONTAL, QEL_TK_BOX_HFILL);
    qelTkButton* ok = row ? qelTkButton::New(row, 0, "Ok") : nullptr;
    if (!label || !ok) {
        window->Close();
        return nullptr;
    }
    char wrapped[qelTkLabel::MAX_TEXT];
    qelTkPushTextState();
    qelTkTextFont(label->GetFont());
    qelTkWrapText(text ? text : "", WrapWidth(*driver), wrapped, sizeof(wrapped));
    qelTkPopTextState();
    label->SetText(wrapped);
    label->SetJustify(qelTkJustify::CENTER);
    row->SetHorizAlign(static_cast<int32>(qelTkBoxAlign::CENTER));
    ok->Events().Add("button-pushed", OnOk, "%p", window);
    const qelTkSizeRequest size = window->SizeRequest();
    window->SetGeometryAligned(qelTkWindowAlign::MIDDLE_CENTER, size.w > MIN_WIDTH ? size.w : MIN_WIDTH, size.h);
    // The log keeps the text as one line, as it was said.
    qelTkPrint(qelTkMessageKind::WINDOW_LOG, "ui: message \"%.*s\"", qelTkLabel::MAX_TEXT - 1, text ? text : "");
    window->ShowWindow();
    ok->Focus();
    return window;
}
