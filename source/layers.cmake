# The engine's layers, lowest first; source/<layer>/CMakeLists.txt declares
# each one, its folders and the layers it sees. The rule they keep: framework,
# math, core, system, win32 and rhi never see the renderer, the game, the
# network, the online services or the user interface; the renderer's front
# end never sees the game (only renderer/scene, which draws the game's world,
# does). Lower layers that need something of a higher one declare an
# interface the higher one implements.
set(QEL_LAYER_FOLDERS
  framework math core system win32 rhi
  movie renderer renderer/scene
  social network game ui)

# Composition roots: the places that wire the layers together. Each keeps its
# folder, belongs to no layer, may include any layer and is compiled into the
# top-level targets (qel_roots, the program).
# The session loop: runs every subsystem's part of a frame in order.
qel_composition_root(core/sessionLocal.cpp)
# System start-up and shutdown: brings every subsystem up and down in order.
qel_composition_root(system/sdl/systemSDL.cpp)
# The program entry.
qel_composition_root(main.cpp)

# Upward includes that exist today and are being removed. The build lets the
# headers named here through for every layer and the check holds each file to
# its own lines; an entry whose include is gone fails the check, so that the
# list only shrinks. When it is empty, delete this block.
# The statistics overlays and the console draw with the renderer's font and
# 2D drawing instead of handing their lines to the renderer.
qel_layer_exception(core/console.cpp renderer/renderFont.h)
qel_layer_exception(core/consoleCanvas.cpp renderer/batchedVertices.h)
qel_layer_exception(core/consoleCanvas.cpp renderer/draw2D.h)
qel_layer_exception(core/consoleCanvas.cpp renderer/renderFont.h)
qel_layer_exception(core/consoleCanvas.cpp renderer/renderResources.h)
qel_layer_exception(core/jobTask.cpp renderer/renderFont.h)
qel_layer_exception(core/jobTask.cpp renderer/statsLine.h)
qel_layer_exception(core/memHeap.cpp renderer/renderFont.h)
qel_layer_exception(core/memHeap.cpp renderer/statsLine.h)
qel_layer_exception(core/profiler.cpp renderer/debugText.h)
qel_layer_exception(core/profiler.cpp renderer/statsLine.h)
qel_layer_exception(core/sessionServices.cpp renderer/debugText.h)
qel_layer_exception(core/sessionServices.cpp renderer/draw2D.h)
qel_layer_exception(core/sessionServices.cpp renderer/image.h)
qel_layer_exception(core/sessionServices.cpp renderer/renderResources.h)
qel_layer_exception(core/sessionServices.cpp renderer/statsLine.h)
qel_layer_exception(core/sessionServices.cpp game/gameLoop.h)
qel_layer_exception(core/sessionServices.cpp ui/ui.h)
# The console reaches the SDL system object instead of the system interface.
qel_layer_exception(core/console.cpp system/sdl/systemSDL.h)
# The rendering interface derives its shaders from the renderer's resource.
qel_layer_exception(rhi/rhiResources.h renderer/resource.h)
qel_layer_exception(rhi/opengl/rhiShaderManagerGL.h renderer/resource.h)
qel_layer_exception(rhi/d3d11/rhiShaderManagerD3D11.h renderer/resource.h)
# The front end reads the game's state (bloom, saturation, screen blur,
# post-processing, materials, start-up).
qel_layer_exception(renderer/material.cpp game/gameLoop.h)
qel_layer_exception(renderer/render.cpp game/gameLoop.h)
qel_layer_exception(renderer/postprocess/bloom.cpp game/gameLoop.h)
qel_layer_exception(renderer/postprocess/bloom.cpp game/mapInfo.h)
qel_layer_exception(renderer/postprocess/postProcess.cpp game/gameLoop.h)
qel_layer_exception(renderer/postprocess/saturation.cpp game/gameLoop.h)
qel_layer_exception(renderer/postprocess/saturation.cpp game/mapInfo.h)
qel_layer_exception(renderer/postprocess/screenMotionBlur.cpp game/cinemaPlayer.h)
