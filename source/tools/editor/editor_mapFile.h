#pragma once
// The editor's level in and out of map files. Loading turns a map into
// editor objects (vertices, regions, static meshes, actors) in the game's
// object list and replaces whatever level was there; saving rebuilds the
// file's level blocks from the objects and carries the visibility, lightmap
// and reject tables over from the file last loaded.

#include "core/types.h"

class qelActor;
struct mapActorEntry_t;
struct qelMapData;

// Loads the map from disk into the editor. Every check (the file's, and
// every component class against the registry) runs first: a file that
// fails one is refused with a warning and the level in memory stays as it
// was. Sets qelEditor::mapPath.
bool MapFile_Load(const char* path);

// Writes the level to path; false, with the old file untouched, when the
// level is refused or the file cannot be written.
bool MapFile_Save(const char* path);

// Gives the actor the components of its actor block (number actorIndex):
// each class found on the actor is filled, any other added, and its
// properties loaded. An actor block of one block reads nothing. False, with
// a warning, at a class that is no component.
bool ParseComponent(int32 actorIndex, qelActor& actor, const mapActorEntry_t& entry);

// Whether every component class the map's actors name is a registered
// component class; the warning names the first that is not.
bool MapFile_CheckComponentClasses(const qelMapData& map);
