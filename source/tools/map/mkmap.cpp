// The map builder: turns a level description into a level map file, or
// saves a map again as the editor would, without an editor.
//
//   qelmap <description.txt> <output.map> [folder ...]
//   qelmap -resave <in.map> <out.map> [folder ...]
//
// The folders are what the game's package will hold (the data folder and the
// made-data folder): actor definitions and static meshes are read from them
// the way the game reads its package, a later folder's file winning over an
// earlier one's. Guarantees:
// - the same description and folders give the same bytes;
// - the map is written under a temporary name beside the output, baked and
//   read back there with the checking reader, and renamed into place only
//   when it passes: a failed build leaves whatever the output path held, so
//   the build never packs a broken map;
// - a description that is empty or describes no region is refused before
//   anything is written; a folder that does not exist, or is a file, is
//   refused naming it; the output's folder is made when missing, and taken
//   away again (when still empty) after a refusal;
// - the output is written by the rule of every tool (system/outputFile.h):
//   the description itself, or an existing map the user may not write, or
//   one in such a folder, is refused and stays as it is; a replaced map
//   keeps its mode;
// - the temporaries beside the output (the folders' package, the staged map
//   and its writer's temporaries, each under a fresh name
//   "<out>.<random>.tmp" that no file had) are removed however the run
//   ends, by SIGTERM, SIGINT or SIGHUP too; a full disk fails with the
//   system's reason and the old map stays;
// - a description that says bakelightmaps gets its lightmap block baked by
//   the lightmap builder from the written map (its lights, sun and meshes),
//   one line a section on standard output, before the map is read back;
// - a mistake in the description fails naming the file and line; a class the
//   engine does not build yet is left out with a note naming the line.
// A resave reads the map from disk through the checking reader, gives its
// placements the bounds of the folders' meshes, and lays its blocks out as
// the editor does (sets merged, edges linked, the grid laid again, the
// tables carried over from the input), keeping the actors' component
// blocks as read: a level whose derivations are sound comes out byte for
// byte the same. A map the reader refuses fails naming its block, and
// nothing is written.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/pakFile.h"
#include "game/actors/actorFactory.h"
#include "game/levelData/mapBuild.h"
#include "game/levelData/mapDisk.h"
#include "game/levelData/mapEdit.h"
#include "game/levelData/mapReader.h"
#include "game/levelData/mapWriter.h"
#include "system/outputFile.h"
#include "system/parallelJobManager.h"
#include "tools/common/toolSystem.h"
#include "tools/lightmap/lightmap.h"
#include "tools/map/engineClasses.h"
#include "tools/map/mapBuilder.h"
#include "tools/map/mapDescription.h"
#include "zipWriter.h"

namespace fs = std::filesystem;

namespace {

bool ReadWhole(const fs::path& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    out = text.str();
    return static_cast<bool>(file) || file.eof();
}

// The folders as one package the engine mounts: the actor definitions and
// meshes are then read exactly as the game reads them. 0, or why the
// package could not be made.
int32 PackFolders(const std::vector<fs::path>& folders, const fs::path& package) {
    ZipWriter writer;
    std::vector<std::string> names;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError)) continue;
            const std::string name = fs::relative(it->path(), *folder).generic_string();
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            std::string data;
            if (!ReadWhole(it->path(), data)) {
                // Other build steps write their files into the same folder while
                // the level is made: one that went away between the listing and
                // the read was a temporary file, never one the level names.
                if (!fs::exists(it->path(), typeError)) continue;
                return errno ? errno : EIO;
            }
            names.push_back(name);
            writer.Add(name, data);
        }
        if (error) return error.value();
    }
    const std::string bytes = writer.Build();
    return Sys_WriteBytes(package.c_str(), bytes.data(), bytes.size()) ? 0 : errno;
}

// Every region's centroid lies inside its own triangle, and every component
// class is one of the engine's.
bool CheckMap(const qelMapData& map, const qelMapDescription& description, std::string& error) {
    for (uint32 r = 0; r < map.regions.Length(); r++) {
        mapBuildRegion_t region;
        for (int32 v = 0; v < 3; v++) region.points[v] = map.regions[r].points[v];
        qelVec3 vertices[3];
        MapBuild_RegionVertices(map.points, region, vertices);
        const qelVec3 centroid = (vertices[0] + vertices[1] + vertices[2]) * (1.0f / 3.0f);
        if (!qelTrianglePlane_ContainsXY(vertices, centroid.x, centroid.y)) {
            error = std::string(description.fileName.c_str()) + ":" +
                    std::to_string(description.triangles[r].line) + ": the triangle's centroid is not inside it";
            return false;
        }
    }
    for (const mapActorEntry_t& actor : map.actors) {
        for (const mapComponentEntry_t& component : actor.components) {
            if (!EngineClass_IsKnown(component.className.c_str())) {
                error = std::string("component class ") + component.className.c_str() + " is no engine class";
                return false;
            }
        }
    }
    return true;
}

// What the run leaves beside the output until it ends well: the folders'
// package, the staged map and its writers' temporaries (each noted as it is
// made; one placed is no longer there to take away), and the folders made
// for the output (deepest first). Kept as plain paths, so that the signal
// handler can take them away with async-signal-safe calls only.
struct leftovers_t {
    static constexpr int32 FILES = 8;
    static constexpr int32 MAX_FOLDERS = 32;
    char files[FILES][PATH_MAX] = {};
    char folders[MAX_FOLDERS][PATH_MAX] = {};
    volatile sig_atomic_t fileCount = 0;
    volatile sig_atomic_t folderCount = 0;
    volatile sig_atomic_t keepFolders = 0;
};
leftovers_t s_leftovers;

void SetPath(char* into, const std::string& path) { std::snprintf(into, PATH_MAX, "%s", path.c_str()); }

void RemoveLeftovers() {
    for (sig_atomic_t i = 0; i < s_leftovers.fileCount; i++) unlink(s_leftovers.files[i]);
    if (s_leftovers.keepFolders) return;
    // rmdir takes a folder only while it is empty.
    for (sig_atomic_t i = 0; i < s_leftovers.folderCount; i++) rmdir(s_leftovers.folders[i]);
}

// The folders' package (the first temporary made), removed as soon as the
// engine has let go of it.
void RemovePackage() {
    if (s_leftovers.fileCount > 0) unlink(s_leftovers.files[0]);
}

// Each temporary noted as it is made: the path is whole before it counts.
void NoteTemporary(const char* temporary) {
    if (s_leftovers.fileCount == leftovers_t::FILES) return;
    SetPath(s_leftovers.files[s_leftovers.fileCount], temporary);
    s_leftovers.fileCount = s_leftovers.fileCount + 1;
}

void OnStopSignal(int signal) {
    RemoveLeftovers();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Notes the temporaries of a build into the output and removes them, and the
// folders made for it, however the run ends.
void TakeCareOfLeftovers() {
    Sys_WatchTemporaries(NoteTemporary);
    std::atexit(RemoveLeftovers);
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) std::signal(stop, OnStopSignal);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "qelmap: %s\n", message.c_str());
    return 1;
}

// The output's folder, made when missing (each folder made is noted, to be
// taken away again when the run fails); false with the reason.
bool MakeOutputFolder(const fs::path& output, std::string& problem) {
    const fs::path folder = output.parent_path();
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return true;
    for (fs::path missing = folder; !missing.empty() && !fs::exists(missing, error); missing = missing.parent_path()) {
        if (s_leftovers.folderCount == leftovers_t::MAX_FOLDERS || missing == missing.parent_path()) break;
        SetPath(s_leftovers.folders[s_leftovers.folderCount], missing.string());
        s_leftovers.folderCount = s_leftovers.folderCount + 1;
    }
    fs::create_directories(folder, error);
    if (!error) return true;
    problem = "cannot make the output's folder " + folder.string() + ": " + error.message();
    return false;
}

// Why the output may not be written, as the game's builders judge it: a
// folder, the description itself, or a map or folder the user may not
// write; empty when it may be.
std::string OutputRefusal(const fs::path& output, const char* description) {
    std::error_code error;
    if (fs::is_directory(output, error)) return output.string() + " is a folder, not a map";
    std::string reason;
    if (description && Sys_SameFile(description, output.c_str())) {
        reason = "it is the description";
    } else if (const int32 refusal = Sys_OutputRefusal(output.c_str())) {
        reason = Sys_FailureText(refusal);
    }
    if (reason.empty()) return {};
    return "cannot write " + output.string() + ": " + reason + "; it stays as it is";
}

// The folders' package mounted for the run; false, with the reason, when a
// folder does not exist or the package cannot be made.
bool MountFolders(const std::vector<fs::path>& folders, const fs::path& output, std::string& problem) {
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (fs::is_directory(folder, error)) continue;
        const bool exists = fs::exists(folder, error);
        problem = "the folder " + folder.string() + (exists ? " is a file, not a folder" : " does not exist");
        return false;
    }
    if (!MakeOutputFolder(output, problem)) return false;
    std::string package;
    int32 failure = Sys_MakeTemporary(output.c_str(), package);
    if (failure == 0) failure = PackFolders(folders, package);
    if (failure != 0) {
        problem = "cannot write " + output.string() + ": " + Sys_FailureText(failure) + "; it stays as it is";
        return false;
    }
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(package.c_str(), false);
    return true;
}


void PrintSection(int32 section, int32 sections, int32 texels, void*) {
    std::printf("qelmap: lightmaps: section %d of %d, %d texels\n", section + 1, sections, texels);
    std::fflush(stdout);
}

// Bakes the written map's lightmaps on the job manager and puts them into
// its block 7; false with error set when the map or the block is refused.
bool BakeLightmaps(const char* path, qelStr& error) {
    qelLightmapBuilder builder(path);
    if (!builder.IsLoaded()) {
        error = builder.LoadError();
        return false;
    }
    builder.LoadLights(builder.Map());
    g_pParallelJobManager->Init();
    Lightmap_RunJobs(&builder, PrintSection);
    g_pParallelJobManager->Shutdown();
    qelBlockArchive block;
    builder.WriteLightmapBlock(block);
    void* data = nullptr;
    int32 size = 0;
    block.GetData(&data, &size);
    return MapFile_ReplaceBlock(path, mapFile::BLOCK_LIGHTMAPS, data, size, error);
}

// What is wrong with the map written at the path: unreadable, refused by
// the checking reader or failing the checks; empty when it is sound.
std::string ReadBackProblem(const fs::path& path, const qelMapDescription& description) {
    std::string written;
    if (!ReadWhole(path, written)) return "cannot read the map back";
    qelMapData read;
    mapReadReport_t report;
    if (!MapFile_Read(written.data(), static_cast<int32>(written.size()), read, report)) {
        return std::string("the written map does not read back: ") + report.error.c_str();
    }
    std::string problem;
    CheckMap(read, description, problem);
    return problem;
}

// The built map: written, baked, read back and checked under a temporary
// name, which becomes the output only when every step passed.
std::string WriteCheckedMap(const qelMapData& map, const qelMapDescription& description, const fs::path& output) {
    std::string staging;
    if (const int32 failure = Sys_MakeTemporary(output.c_str(), staging)) {
        return "cannot write " + output.string() + ": " + Sys_FailureText(failure) + "; it stays as it is";
    }
    qelBlockArchive archive;
    MapFile_Build(map, archive);
    qelStr error;
    // The writer's words name the staged file: the user knows the output.
    auto asOutput = [&staging, &output](const qelStr& said) {
        std::string text = said.c_str();
        if (const size_t at = text.find(staging); at != std::string::npos) text.replace(at, staging.size(), output.string());
        return text + "; it stays as it is";
    };
    if (!MapFile_WriteArchive(archive, staging.c_str(), error)) {
        unlink(staging.c_str());
        return asOutput(error);
    }
    // The meshes the lightmaps are baked on are read from the folders' package.
    std::string problem;
    if (description.bakeLightmaps && !BakeLightmaps(staging.c_str(), error)) {
        problem = std::string("lightmaps: ") + asOutput(error);
    }
    g_pPakFile->Shutdown();
    RemovePackage();
    if (problem.empty()) problem = ReadBackProblem(staging, description);
    // A replaced map keeps its mode, as the game's builders keep it.
    if (problem.empty()) {
        if (const int32 failure = Sys_PlaceFile(staging.c_str(), output.c_str(), outputSync_t::TO_DISK)) {
            problem = "cannot write " + output.string() + ": " + Sys_FailureText(failure);
        }
    }
    std::error_code ignored;
    if (!problem.empty()) fs::remove(staging, ignored);
    return problem;
}

int Resave(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qelmap -resave <in.map> <out.map> [folder ...]\n");
        return 2;
    }
    const char* input = argv[2];
    const char* output = argv[3];
    // Saving a map again in place is the editor's save: the map is read whole first.
    const std::string refusal = OutputRefusal(output, nullptr);
    if (!refusal.empty()) return Fail(refusal);
    TakeCareOfLeftovers();
    qelMapData map;
    mapReadReport_t report;
    if (!MapFile_ReadDisk(input, map, report)) return Fail(std::string(input) + ": " + report.error.c_str());
    std::string problem;
    if (!MountFolders(std::vector<fs::path>(argv + 4, argv + argc), output, problem)) return Fail(problem);
    mapEditLevel_t level;
    MapEdit_FromMapData(map, MapBuilder_MeshBounds, level);
    g_pPakFile->Shutdown();
    RemovePackage();
    // The save's warnings say why it failed.
    if (!MapEdit_Save(level, output, input)) return 1;
    s_leftovers.keepFolders = 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qelmap <description.txt> <output.map> [folder ...]\n"
                             "       qelmap -resave <in.map> <out.map> [folder ...]\n");
        return 2;
    }
    qelToolSystem system("qelmap");
    g_pSystem = &system;
    if (std::string(argv[1]) == "-resave") return Resave(argc, argv);
    const fs::path output = argv[2];
    std::error_code error;
    if (fs::is_directory(argv[1], error)) {
        return Fail(std::string(argv[1]) + " is a folder, not a description; nothing is written");
    }
    std::string text;
    if (!ReadWhole(argv[1], text)) return Fail(std::string("cannot read ") + argv[1] + ": " + Sys_FailureText(errno));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return Fail(std::string(argv[1]) + " is empty; nothing is written");
    }

    std::string problem = OutputRefusal(output, argv[1]);
    if (!problem.empty()) return Fail(problem);
    TakeCareOfLeftovers();
    if (!MountFolders(std::vector<fs::path>(argv + 3, argv + argc), output, problem)) return Fail(problem);
    g_pActorFactory->LoadDefinitions();

    qelMapDescription description;
    MapDescription_Parse(argv[1], text.data(), static_cast<int32>(text.size()), description);
    if (description.triangles.Length() == 0) {
        return Fail(std::string(argv[1]) + " describes no region; nothing is written");
    }
    qelMapBuilder builder;
    qelMapData map;
    const bool built = builder.Build(description, map);
    for (const qelStr& note : builder.Notes()) std::printf("qelmap: note: %s\n", note.c_str());
    if (!built) return Fail(builder.Error().c_str());

    problem = WriteCheckedMap(map, description, output);
    if (!problem.empty()) return Fail(problem);
    s_leftovers.keepFolders = 1;
    return 0;
}
