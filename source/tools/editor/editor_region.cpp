// Region editing: the region modes' per-tick steps, the region commands of
// the context menu and the region and sky layer panels.

#include "tools/editor/editor.h"

void qelEditor::OpenSkyLayerProperties() {}
void qelEditor::RegionCreateStep() {}
void qelEditor::UpdateHighlightedVertex() {}
// Region editing fills it: the vertex inserts, the region modes and the
// region selections of the context menu.
void qelEditor::RegionCommand(int32) {}
// Region editing fills it: the property panel of the selected regions.
void qelEditor::OpenRegionProperties() {}
