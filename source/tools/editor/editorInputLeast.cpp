// The least forms of what the interface is wired to before selection,
// picking and region editing land: the viewport's input events, the
// transform fields, the model picker and the sky layer panel do nothing,
// and the region modes have no per-tick step.

#include "tools/editor/editor.h"

void qelEditor::OnViewportMouseDown(const qelTkEvent&) {}
void qelEditor::OnViewportKeyDown(const qelTkEvent&) {}
void qelEditor::OnViewportGizmoDrag(const qelTkEvent&) {}
void qelEditor::OnViewportFreeDrag(const qelTkEvent&) {}
void qelEditor::OnViewportPopupMenu(const qelTkEvent&) {}
void qelEditor::OnViewportBeginDrag(const qelTkEvent&) {}
void qelEditor::OnViewportSelectionBox(const qelTkEvent&) {}
void qelEditor::OnTransformField(const qelTkEvent&) {}
void qelEditor::OnModelSelected(const qelTkEvent&) {}
void qelEditor::DrawModelPreview(const qelTkEvent&) {}
void qelEditor::OpenSkyLayerProperties() {}
void qelEditor::RegionCreateStep() {}
void qelEditor::UpdateHighlightedVertex() {}
