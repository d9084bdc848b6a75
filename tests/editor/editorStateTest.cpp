// The editor's shared state across its loop's start and stop, without a GUI
// to show it in.

#include <gtest/gtest.h>

#include "tools/editor/editor.h"

namespace editorStateTest {

TEST(EditorState, StartResetsTheSwitchesAndModesAndStopLetsTheEditorGo) {
    qelEditor editor;
    qelEditor::editMode = EDITMODE_ACTOR;
    qelEditor::bRegionShapeMode = true;
    qelEditor::viewDistance = 512.0f;
    editor.m_flags = EDF_HIDEMESHES | EDF_OBJECTDELETED;
    editor.Start();
    EXPECT_EQ(qelEditor::cLocal, &editor);
    EXPECT_EQ(editor.m_flags, uint32{EDF_LEVELRUNS}) << "only the level runs";
    EXPECT_EQ(qelEditor::editMode, EDITMODE_MESH);
    EXPECT_FALSE(qelEditor::bRegionShapeMode);
    EXPECT_EQ(qelEditor::viewDistance, 4096.0f);
    EXPECT_EQ(editor.MainViewport(), nullptr) << "no interface without a GUI";
    editor.Stop();
    EXPECT_EQ(qelEditor::cLocal, nullptr);
}

}  // namespace editorStateTest