#pragma once
// The actor definition files as the editor's actor tree reads them: the
// tree and the placing command find a definition by name, so a placeable
// name declared twice in one file would hide the older definition.

void DataCheck_CheckActorDefinitions();
