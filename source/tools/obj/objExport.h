#pragma once
// "exportobj <file.staticmesh>" and "exportanimobj <file.skinnedmesh>
// [<file.anim>]": a mesh loaded as the game loads it, written into the
// working folder as "<name>.obj" and "<name>.mtl" (name: the mesh's file
// name up to its first '.') with a copy of each section's texture, for other
// programs to read, and for "convertobj" to read back into the same mesh.
// Positions are divided by 256 back into OBJ units; texture coordinates are
// in OBJ's convention (v as the mesh file holds it); every corner of an "f"
// line repeats its vertex number three times. The MTL names each material
// by its own name (for a static mesh, the name its file gives the section,
// so that a material that does not exist keeps its name), with a "map_Kd"
// line only when it has a texture. Each section has a material entry of its
// own: a name an earlier section already took is written with '@' and the
// section's number after it ("materials/props/crate@1"), which "convertobj"
// takes off again.
//
// exportanimobj poses the skinned mesh first: each vertex moves by its
// bone's matrix, built from the first key of the animation file's second
// entry (anims/<name>.anim unless a file is given), children after their
// parent. A child list that names a bone out of range or reaches a bone
// twice, a vertex on a bone past the skeleton, an animation file with fewer
// than two entries and a file that cannot be created are warnings; then
// nothing more is written. So is a mesh or animation that is not there or
// does not load, and an OBJ or MTL that would be the mesh or animation
// itself (a loose file of that name in the working folder). The OBJ and
// MTL are put in place together (system/outputPair.h); texture copies go in
// place as each is written. A written export says so ("exportobj: wrote
// crate.obj and crate.mtl"). Asked for before the game has started (in
// autoexec.cfg), an export is held as the builds are and runs once the
// renderer is up.

#include "core/types.h"
#include "framework/kstring.h"

class qelObjExport {
public:
    // True when the files were written.
    static bool ExportStatic(const char* meshName);
    static bool ExportSkinned(const char* meshName, const char* animName);

    // What sets a section's material entry apart from an earlier one of the same name.
    static constexpr char APART_MARK = '@';
    // "<name>@<section>".
    static qelStr NameApart(const char* name, int32 section);
    // The name without the mark and number NameApart adds; any other as it is.
    static qelStr SharedName(const qelStr& name);

    // The mesh's file name up to its first '.': "models/crate.staticmesh" gives "crate".
    static qelStr BaseName(const char* meshName);
    // "anims/<base name>.anim".
    static qelStr DefaultAnimName(const char* meshName);
};
