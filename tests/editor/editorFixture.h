#pragma once
// The editor in a test program: a real GL context with the scene's targets,
// the game's package and actor definitions loaded, the game in loop 7 and a
// started editor. Helpers make editor objects through their class records
// and views that look at them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memHeap.h"
#include "core/pakFile.h"
#include "script/scriptManager.h"
#include "game/actors/actorFactory.h"
#include "math/mathlib.h"
#include "renderer/batchedVertices.h"
#include "renderer/material.h"
#include "renderer/renderFont.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/sceneStandIn.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"
#include "tools/editor/editor.h"
#include "tools/editor/editor_object.h"
#include "ui/toolkit/toolkit.h"
#include "ui/ui.h"
#include "ui/uiDriver.h"

namespace editortest {

using gltest::H;
using gltest::W;

template <typename T>
T* Make() {
    qelObject* object = T::s_runtimeClass.m_pfnCreate();
    EXPECT_NE(object, nullptr) << T::s_runtimeClass.m_pName;
    return static_cast<T*>(object);
}

// Pushes the window's button with that text, as a click would (press and
// release).
inline void Push(qelTkWindow* window, const char* text) {
    qelTkButton* found = nullptr;
    window->WalkWidgets([&](qelTkWidget& widget) {
        auto* button = dynamic_cast<qelTkButton*>(&widget);
        if (button && std::strcmp(button->GetText(), text) == 0) found = button;
        return true;
    });
    ASSERT_NE(found, nullptr) << text;
    found->Events().Post(found, "button-pushed", "%i", 1);
    found->Events().Post(found, "button-pushed", "%i", 0);
}

// A click as the window delivers it: down and up over the button, once the
// window is laid out.
inline void Click(qelTkButton* button) {
    if (qelTkWindow* window = button->GetWindow()) window->Update();
    for (const char* name : {"mouse-button-down", "mouse-button-up"}) {
        button->Events().Post(nullptr, name, "%i %i %i", 1, 2, 2);
    }
}

// The running editor's button of that name, clicked.
inline void ClickButton(const char* name) {
    qelTkButton* button = qelEditor::cLocal ? qelEditor::cLocal->FindButton(name) : nullptr;
    ASSERT_NE(button, nullptr) << name;
    Click(button);
}

inline qelVertexObject* MakeVertex(float x, float y, float z, float ceiling = 0.0f) {
    qelVertexObject* vertex = Make<qelVertexObject>();
    vertex->m_point = {x, y, z, ceiling};
    vertex->vOrigin = qelVec3(x, y, z);
    return vertex;
}

inline qelRegionObject* MakeRegion(qelVertexObject* a, qelVertexObject* b, qelVertexObject* c) {
    qelRegionObject* region = Make<qelRegionObject>();
    region->m_vertices[0] = a;
    region->m_vertices[1] = b;
    region->m_vertices[2] = c;
    return region;
}

// A view of the test window's size at the eye, turned by the quaternion.
inline void AimView(qelRenderView& view, const qelVec3& eye, const qelQuat& orientation) {
    view.m_origin = eye;
    view.m_width = static_cast<float>(W);
    view.m_height = static_cast<float>(H);
    view.m_aspect = view.m_width / view.m_height;
    view.m_zNear = 1.0f;
    view.SetFov(90.0f);
    view.m_orientation = orientation;
    view.Setup();
    view.BuildFrustum();
}

// Straight down from the eye, upright as the editor's cameras are: world x
// to the right on screen and world y up. Of the quarter turns about x, with
// or without a half turn about z, the one that shows it so.
inline void LookDown(qelRenderView& view, const qelVec3& eye) {
    for (float turn : {0.0f, qelMath::PI}) {
        for (float sign : {-1.0f, 1.0f}) {
            AimView(view, eye, qelQuat(sign * qelMath::HALF_PI, 0.0f, turn));
            if (view.m_planes[VP_NEAR][2] > -0.99f) continue;
            qelVec3 centre;
            qelVec3 east;
            qelVec3 north;
            const qelVec3 below = eye - qelVec3(0.0f, 0.0f, 100.0f);
            view.ProjectPoint(centre, below);
            view.ProjectPoint(east, below + qelVec3(10.0f, 0.0f, 0.0f));
            view.ProjectPoint(north, below + qelVec3(0.0f, 10.0f, 0.0f));
            if (east.x > centre.x && north.y < centre.y) return;
        }
    }
    ADD_FAILURE() << "no turn looks down upright";
}

class EditorGLTest : public scenetest::SceneStandInTest {
protected:
    void SetUp() override {
        SceneStandInTest::SetUp();
        g_pPakFile->Init();
        g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
        g_materialManager.Init();
        g_pActorFactory->LoadDefinitions();
        // Placed actors with a script class build their script object in the
        // editor too: the game's scripts are there, as in the program.
        g_pScriptManager->Init();
        m_game->m_gameState = GAMESTATE_EDITOR;
        BeforeStart();
        m_startTicks = UI_GetTicks();
        m_editor.Start();
    }

    void TearDown() override {
        m_editor.Stop();
        AfterStop();
        m_game->RemoveAllGameObjects();
        // The scene's own buffers from the level's loading.
        g_pRenderScene->Shutdown();
        // GL objects go while the context lives, not with the scene at exit.
        g_renderSceneLocal.m_lightmapPages.Empty();
        g_renderSceneLocal.m_lightmapSurfaces.Free();
        g_pScriptManager->Shutdown();
        static_cast<qelActorFactoryLocal*>(g_pActorFactory)->FreeDefinitions();
        g_materialManager.Clear();
        SceneStandInTest::TearDown();
        g_pPakFile->Shutdown();
    }

    // What a fixture with an interface brings up before the editor starts
    // and takes down after it stops.
    virtual void BeforeStart() {}
    virtual void AfterStop() {}

    // The interface's clock just before the editor started: the splash's
    // timer counts from a moment no earlier than this.
    uint32 m_startTicks = 0;

    // The window cleared to black, the objects drawn, read back: how many
    // pixels are not black.
    static int DrawnPixels(const std::vector<qelEditorObject*>& objects, qelRenderView& view) {
        qelRHIState* state = qelRHI::cState;
        state->UnbindRenderTarget();
        state->SetViewport(0, 0, W, H);
        state->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        state->Clear(RBB_COLOR | RBB_DEPTH);
        for (qelEditorObject* object : objects) object->Draw(&view);
        std::vector<uint8> pixels(static_cast<size_t>(W * H * 4));
        qglReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int drawn = 0;
        for (size_t at = 0; at < pixels.size(); at += 4) {
            if (pixels[at] || pixels[at + 1] || pixels[at + 2]) drawn++;
        }
        return drawn;
    }

    ScopedGame<> m_game;
    qelEditor m_editor;
};

constexpr int32 SCREEN_W = 1280;
constexpr int32 SCREEN_H = 720;
constexpr const char* DEMO = "levels/demo.map";

// The editor with its interface on the real GUI driver over a 1280 x 720
// display; the build commands it runs are restored after each test.
class EditorUIGLTest : public EditorGLTest {
protected:
    void BeforeStart() override {
        m_system.windowWidth = SCREEN_W;
        m_system.windowHeight = SCREEN_H;
        ASSERT_TRUE(UI_Init());
        m_driver = UI_GetDriver();
        m_driver->SetDisplaySize(SCREEN_W, SCREEN_H);
    }
    void AfterStop() override {
        qelEditor::runCommand = m_savedRunner;
        qelTkProcessQueues();
        UI_Shutdown();
        qelFont::Clear();
        m_system.windowWidth = m_system.windowHeight = -1;
        g_batchedVertices.Reset();
    }

    // A disk copy of a packed file under the base folder.
    std::string PlaceFromPackage(const char* name) {
        void* data = nullptr;
        const int32 size = g_pPakFile->OpenFile(name, &data, g_tagFile);
        EXPECT_GT(size, 0) << name;
        const std::string path =
            m_baseDir.Write(name, std::string(static_cast<const char*>(data), static_cast<size_t>(std::max(size, 0))));
        QEL_FREE(data);
        return path;
    }

public:
    // A click at the point and the keys typed, through the driver as the
    // display delivers them.
    void ClickAndType(int32 x, int32 y, const char* keys) {
        m_driver->ProcessEvent({qelTkEventType::MOUSE_MOTION, nullptr, x, y, 0, 0, 0});
        m_driver->ProcessEvent({qelTkEventType::MOUSE_BUTTON_DOWN, nullptr, x, y, 1, 0, 0});
        m_driver->ProcessEvent({qelTkEventType::MOUSE_BUTTON_UP, nullptr, x, y, 1, 0, 0});
        qelTkProcessQueues();
        for (const char* key = keys; *key; key++) Key(*key, *key);
    }
    void ClickAt(const qelTkRect& r) { ClickAndType(r.x + r.w / 2, r.y + r.h / 2, ""); }
    void Key(int32 symbol, int32 character) {
        KeyDown(symbol, character);
        KeyUp(symbol, character);
    }
    // Each, with what the frame service does after it.
    void KeyDown(int32 symbol, int32 character) {
        m_driver->Keyboard().Update(qelTkKeyAction::PRESSED, symbol, character);
        m_driver->ProcessEvent({qelTkEventType::KEY_DOWN, nullptr, 0, 0, 0, symbol, character});
        qelTkProcessQueues();
    }
    void KeyUp(int32 symbol, int32 character) {
        m_driver->Keyboard().Update(qelTkKeyAction::RELEASED, symbol, character);
        m_driver->ProcessEvent({qelTkEventType::KEY_UP, nullptr, 0, 0, 0, symbol, character});
        qelTkProcessQueues();
    }

    // The splash's time passes: its timer sends it "window-close".
    static void PassSplashTime(uint32 milliseconds) {
        qelTkProcessTimeouts(UI_GetTicks() + milliseconds);
        qelTkProcessQueues();
    }

protected:
    qelUIDriverRHI* m_driver = nullptr;
    qelEditor::commandRunner_t m_savedRunner = qelEditor::runCommand;
};

}  // namespace editortest
