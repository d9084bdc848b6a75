/*
 * Runs windows and widgets on a recording driver, so that tests can feed in mouse and key input
 * and check what arrives. GuiTest starts the GUI on top of the core that ToolkitTest sets up,
 * registers the class of FixedWidget and opens the driver. Send and SendKey first update the
 * driver's mouse or keyboard and then pass the event to ProcessEvent, which takes it to the
 * windows. Handlers installed by Log append "name:event" to a list that SetUp clears for each
 * test. FixedWidget gives layouts a child whose requested size is known beforehand.
 */
#pragma once
// The toolkit's GUI on a recording driver of 1280 x 720, with helpers that
// feed it input the way the frame service does (devices first, then the
// walk) and a log of the events windows and widgets receive.

#include <string>
#include <vector>

#include "support/recordingDriver.h"
#include "toolkitFixture.h"

// A widget asking for a fixed size.
struct FixedWidget : qelTkWidget {
    // Wider than the int32 of a size request, so a test can store sizes beyond it. Request caps
    // them before the cast: 2^31 becomes 0x7FFFFFFF instead of a negative number. Negative sizes
    // pass through unchanged.
    int64 requestW = 0;
    int64 requestH = 0;

    static void Request(qelTkObject* object, qelTkSizeRequest* request) {
        auto* widget = static_cast<FixedWidget*>(object);
        // Outside data may ask for anything; the toolkit clamps it.
        request->w = static_cast<int32>(widget->requestW > 0x7FFFFFFF ? 0x7FFFFFFF : widget->requestW);
        request->h = static_cast<int32>(widget->requestH > 0x7FFFFFFF ? 0x7FFFFFFF : widget->requestH);
    }
    static qelTkClass cls;

    // With a null parent the widget is attached to nothing, and the caller has to destroy it.
    static FixedWidget* New(qelTkObject* parent, const char* name, int64 w, int64 h, uint32 flags = 0) {
        FixedWidget* widget = QEL_TK_NEW(FixedWidget)();
        widget->InitClass(cls);
        widget->SetName(name);
        widget->requestW = w;
        widget->requestH = h;
        widget->AddFlags(flags);
        if (parent) parent->Attach(widget);
        return widget;
    }
};

inline qelTkClass FixedWidget::cls = {"AG_Widget:TestFixed", sizeof(FixedWidget), nullptr, nullptr, nullptr,
                                      FixedWidget::Request, nullptr, {}, {}, nullptr};

class GuiTest : public ToolkitTest {
protected:
    static inline std::vector<std::string> received;

    void SetUp() override {
        ToolkitTest::SetUp();
        ASSERT_TRUE(qelTkInitGUI()) << qelTkGetError();
        ASSERT_TRUE(qelTkRegisterClass(&FixedWidget::cls)) << qelTkGetError();
        driver = RecordingDriver::Open(1280, 720);
        ASSERT_NE(driver, nullptr);
        received.clear();
    }

    void TearDown() override {
        // The driver goes before the widget class and the GUI that it was opened on, and the core
        // goes last.
        driver->Destroy();
        qelTkUnregisterClass(&FixedWidget::cls);
        qelTkDestroyGUI();
        qelTkClearGlobalKeys();
        ToolkitTest::TearDown();
    }

    // A shown window at the geometry, logging what it receives.
    qelTkWindow* OpenWindow(const char* name, int32 x, int32 y, int32 w, int32 h, uint32 flags = 0) {
        qelTkWindow* window = qelTkWindow::New(driver, flags);
        window->SetName(name);
        window->SetGeometry(x, y, w, h);
        Log(window);
        window->ShowWindow();
        return window;
    }

    // Logs "name:event" for the input events the object receives.
    static void Log(qelTkObject* object) {
        for (const char* name : {"mouse-motion", "mouse-button-down", "mouse-button-up", "key-down", "key-up"}) {
            object->Events().Add(name, Note);
        }
    }
    static void Note(const qelTkEvent& event) {
        received.push_back(std::string(event.GetSelf()->GetName()) + ":" + event.GetName());
    }

    int32 Send(qelTkEventType type, int32 x = 0, int32 y = 0, int32 button = 1) {
        qelTkDriverEvent event = {type, nullptr, x, y, button, 0, 0};
        // The device must hold the new position before ProcessEvent runs, so that handlers asking
        // the mouse see the same state as the event. Button events move the mouse too, so a click
        // needs no motion sent ahead of it.
        if (type == qelTkEventType::MOUSE_MOTION) driver->Mouse().MotionUpdate(x, y);
        if (type == qelTkEventType::MOUSE_BUTTON_DOWN || type == qelTkEventType::MOUSE_BUTTON_UP) {
            driver->Mouse().MotionUpdate(x, y);
            driver->Mouse().ButtonUpdate(
                type == qelTkEventType::MOUSE_BUTTON_DOWN ? qelTkKeyAction::PRESSED : qelTkKeyAction::RELEASED, button);
        }
        return driver->ProcessEvent(event);
    }

    int32 SendKey(bool down, int32 symbol, int32 character = 0) {
        driver->Keyboard().Update(down ? qelTkKeyAction::PRESSED : qelTkKeyAction::RELEASED, symbol, character);
        qelTkDriverEvent event = {down ? qelTkEventType::KEY_DOWN : qelTkEventType::KEY_UP, nullptr, 0, 0, 0, symbol,
                                  character};
        return driver->ProcessEvent(event);
    }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
        return text;
    }

    RecordingDriver* driver = nullptr;
};
