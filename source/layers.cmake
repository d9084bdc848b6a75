# The engine's layers, lowest first; source/<layer>/CMakeLists.txt declares
# each one, its folders and the layers it sees. The rule they keep: framework,
# math, core, system, win32 and rhi never see the renderer, the game, the
# network, the online services or the user interface; the renderer's front
# end never sees the game (only renderer/scene, which draws the game's world,
# does). Lower layers that need something of a higher one declare an
# interface the higher one implements. The tools (the editor and the map
# builders) stand above everything and see every layer; nothing below them
# sees them.
set(QEL_LAYER_FOLDERS
  framework math core system win32 rhi
  movie renderer renderer/scene
  social network game script ui tools)

# Composition roots: the places that wire the layers together. Each keeps its
# folder, belongs to no layer, may include any layer and is compiled into the
# top-level targets (qel_roots, the program).
# The session loop: runs every subsystem's part of a frame in order.
qel_composition_root(core/sessionLocal.cpp)
# System start-up and shutdown: brings every subsystem up and down in order.
qel_composition_root(system/sdl/systemSDL.cpp)
# The program entry.
qel_composition_root(main.cpp)

# Upward includes that remain. The build lets the headers named here through
# for every layer and the check holds each file to its own lines; an entry
# whose include is gone fails the check, so that the list only shrinks.
