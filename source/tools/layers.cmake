# The tools layer: the level editor and, beside it, the map builders. Each
# folder is a library of its own (one layer each), so that a program can take
# one builder alone; every one of them sees every layer of the engine, and
# no engine layer sees them.
set(QEL_TOOLS_SEES framework math core system win32 rhi movie renderer renderer/scene
  social network game script ui/toolkit ui)

# The level editor: its loop state, its objects and its map loading and saving.
qel_layer(tools/editor SEES ${QEL_TOOLS_SEES})
# The OBJ tools: "convertobj" makes a static mesh of an OBJ model, "exportobj"
# and "exportanimobj" write meshes out as OBJ models; a concave polygon is
# cut by the editor's shape triangulation; an export asked for before the
# game has started is held as the builds are.
qel_layer(tools/obj SEES ${QEL_TOOLS_SEES} tools/editor tools/progress)
# The build progress window the map builders show while their worker runs,
# and the holding of builds asked for before the game's interface is up.
qel_layer(tools/progress SEES ${QEL_TOOLS_SEES})
# The sprite sheet maker: "makesprite" packs a folder's pictures onto one
# sheet, drawing them on a worker shown in the progress window.
qel_layer(tools/sprite SEES ${QEL_TOOLS_SEES} tools/progress)
# The lightmap builder: bakes a map's lights and sun into lightmap pages;
# qelmap and the game's "buildlightmap" run it. The command shows the build
# in the progress window and reloads the map into the editor when it runs.
qel_layer(tools/lightmap SEES ${QEL_TOOLS_SEES} tools/progress tools/editor)
# The visibility builder: "buildvis" renders every region's views in the
# game's window and writes the map's visibility rows.
qel_layer(tools/visibility SEES ${QEL_TOOLS_SEES} tools/progress)
# The reject builder: "buildreject" computes which collision regions can see
# which on the job threads, shown in the progress window, and rewrites the
# map's reject block; it reloads the map into the editor when the editor runs.
qel_layer(tools/reject SEES ${QEL_TOOLS_SEES} tools/progress tools/editor)
