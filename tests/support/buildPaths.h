#pragma once
// Where the build put what the tests start and read. The paths belong to one
// build folder, so they are written into a file of that folder
// (tests/buildPaths.cpp there) instead of onto every test file's command
// line: a test file then compiles to the same object in every clone, and the
// compiler cache serves one clone's objects to the next. A program that
// defines a path itself (a benchmark) keeps its own.

namespace buildpaths {
extern const char* const gameExe;
extern const char* const gamePackage;
extern const char* const dataDir;
extern const char* const testsDir;
extern const char* const madeDataDir;
extern const char* const meshTool;
extern const char* const mapTool;
extern const char* const animTool;
extern const char* const textureTool;
extern const char* const smaaTool;
extern const char* const wavTool;
extern const char* const pakTool;
extern const char* const datacheckTool;
extern const char* const onlineTool;
extern const char* const fontTool;
extern const char* const noiseTool;
}  // namespace buildpaths

#ifndef QEL_GAME_EXE
#define QEL_GAME_EXE buildpaths::gameExe
#endif
#ifndef QEL_GAME_PACKAGE
#define QEL_GAME_PACKAGE buildpaths::gamePackage
#endif
#ifndef QEL_DATA_DIR
#define QEL_DATA_DIR buildpaths::dataDir
#endif
#ifndef QEL_TESTS_DIR
#define QEL_TESTS_DIR buildpaths::testsDir
#endif
#ifndef QEL_MADE_DATA_DIR
#define QEL_MADE_DATA_DIR buildpaths::madeDataDir
#endif
#ifndef QEL_MESH_TOOL
#define QEL_MESH_TOOL buildpaths::meshTool
#endif
#ifndef QEL_MAP_TOOL
#define QEL_MAP_TOOL buildpaths::mapTool
#endif
#ifndef QEL_ANIM_TOOL
#define QEL_ANIM_TOOL buildpaths::animTool
#endif
#ifndef QEL_TEXTURE_TOOL
#define QEL_TEXTURE_TOOL buildpaths::textureTool
#endif
#ifndef QEL_SMAA_TOOL
#define QEL_SMAA_TOOL buildpaths::smaaTool
#endif
#ifndef QEL_WAV_TOOL
#define QEL_WAV_TOOL buildpaths::wavTool
#endif
#ifndef QEL_PAK_TOOL
#define QEL_PAK_TOOL buildpaths::pakTool
#endif
#ifndef QEL_DATACHECK_TOOL
#define QEL_DATACHECK_TOOL buildpaths::datacheckTool
#endif
#ifndef QEL_ONLINE_TOOL
#define QEL_ONLINE_TOOL buildpaths::onlineTool
#endif
#ifndef QEL_FONT_TOOL
#define QEL_FONT_TOOL buildpaths::fontTool
#endif
#ifndef QEL_NOISE_TOOL
#define QEL_NOISE_TOOL buildpaths::noiseTool
#endif
