#pragma once
// The editor's level in and out of map files. Loading turns a map into
// editor objects (vertices, regions, static meshes, actors) in the game's
// object list and replaces whatever level was there; saving rebuilds the
// file's level blocks from the objects and carries the visibility, lightmap
// and reject tables over from the file last loaded.

#include "core/types.h"
#include "framework/kstring.h"

class qelActor;
class qelActorObject;
struct mapActorEntry_t;
struct qelMapData;

// Loads the map from disk into the editor. Every check (the file's, and
// every component class against the registry) runs first: a file that
// fails one is refused with a warning and the level in memory stays as it
// was. Sets qelEditor::mapPath.
bool MapFile_Load(const char* path, qelStr* error = nullptr);

// Writes the level to path; false, with the old file untouched, when the
// level is refused or the file cannot be written. The reason of a failed
// load or save goes to error as well as to the console.
bool MapFile_Save(const char* path, qelStr* error = nullptr);

// The level as it stands counts as saved: a load, a save and the editor's
// start mark it.
void MapFile_MarkSaved();
// Whether the level would save other than it was last loaded, saved or
// marked: an author leaving or opening another level is asked first.
bool MapFile_HasUnsavedChanges();

// Remembers what the actor's components hold now and which blocks its
// actor block (none for an actor the editor placed) gave it: a save writes
// the block's keys and the values changed since, nothing else.
void MapFile_RecordComponents(qelActorObject& actor, const mapActorEntry_t* entry);

// Gives the actor the components of its actor block (number actorIndex):
// each class found on the actor is filled, any other added, and its
// properties loaded. An actor block of one block reads nothing. False, with
// a warning, at a class that is no component.
bool ParseComponent(int32 actorIndex, qelActor& actor, const mapActorEntry_t& entry);

// Whether every component class the map's actors name is a registered
// component class; the warning names the first that is not.
bool MapFile_CheckComponentClasses(const qelMapData& map, qelStr* error = nullptr);
