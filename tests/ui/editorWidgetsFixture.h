#pragma once
// The editor's widgets on the real GUI driver: one viewport filling the test
// window, the pointer and modifier keys set on the driver's devices the way
// the window's event walk sets them, and a recorder of the events the
// viewport posts.

#include <string>
#include <vector>

#include "engineWidgetsFixture.h"
#include "ui/uiWidgetViewport.h"

// Every event the viewport posts, with its values as the format gives them.
struct Recorder {
    std::vector<std::string> lines;

    void Watch(qelTkObject* object) {
        for (const char* name : {"qel-viewport-draw", "qel-viewport-onBeginDrag", "qel-viewport-onPopupMenu"}) {
            object->Events().Add(name, Plain, "%p", this);
        }
        for (const char* name : {"qel-viewport-onMouseDown", "qel-viewport-keydown"}) {
            object->Events().Add(name, OneInt, "%p", this);
        }
        for (const char* name : {"qel-viewport-gizmodrag", "qel-viewport-freedrag"}) {
            object->Events().Add(name, TwoInts, "%p", this);
        }
        object->Events().Add("qel-viewport-onSelectionBox", FourFloats, "%p", this);
    }
    static Recorder& Of(const qelTkEvent& event) { return *static_cast<Recorder*>(event.Ptr(1)); }
    static void Plain(const qelTkEvent& event) { Of(event).lines.push_back(event.GetName()); }
    static void OneInt(const qelTkEvent& event) {
        Of(event).lines.push_back(std::string(event.GetName()) + " " + std::to_string(event.Int(2)));
    }
    static void TwoInts(const qelTkEvent& event) {
        Of(event).lines.push_back(std::string(event.GetName()) + " " + std::to_string(event.Int(2)) + " " +
                                  std::to_string(event.Int(3)));
    }
    static void FourFloats(const qelTkEvent& event) {
        std::string line = event.GetName();
        for (int32 i = 2; i < 6; i++) line += " " + std::to_string(static_cast<int32>(event.Float(i)));
        Of(event).lines.push_back(line);
    }
};

class ViewportGLTest : public WidgetGLTest {
protected:
    void SetUp() override {
        WidgetGLTest::SetUp();
        window = OpenWindow();
        viewport = QelViewportNew(window);
        window->Update();
    }
    void TearDown() override {
        driver->Keyboard().Reset();
        WidgetGLTest::TearDown();
    }

    void Press(int32 button) { Click(viewport, "mouse-button-down", button, 0, 0); }
    void Release(int32 button) { Click(viewport, "mouse-button-up", button, 0, 0); }
    // The pointer to (x, y) of the widget, the motion delivered as the window does.
    void MoveTo(int32 x, int32 y) {
        const int32 dx = x - driver->Mouse().GetX();
        const int32 dy = y - driver->Mouse().GetY();
        driver->Mouse().MotionUpdate(x, y);
        viewport->Events().Post(nullptr, "mouse-motion", "%i %i %i %i %i", x, y, dx, dy, 0);
    }
    void Hold(int32 key, bool down) {
        driver->Keyboard().Update(down ? qelTkKeyAction::PRESSED : qelTkKeyAction::RELEASED, key, 0);
    }
    void Draw(int32 frames) {
        for (int32 i = 0; i < frames; i++) Frame();
    }

    qelTkWindow* window = nullptr;
    QelViewport* viewport = nullptr;
};
