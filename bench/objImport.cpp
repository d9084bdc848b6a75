// "convertobj" on generated OBJ models of 2,000 and 8,000 triangles against
// lexing the same files alone. Each triangle has a normal of its own, so
// every shared position is split: the split is the part whose cost grows
// with the corners. A second model stacks 30,000 or 60,000 corners on one
// position, each with a normal of its own, the case a split that searches a
// position's corners for each corner makes quadratic. A third holds 97 or
// 390 spiral faces of 256 corners, cut along their outlines. No
// window: the progress line is not drawn.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/cvar.h"
#include "core/lexer.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "tools/obj/objImport.h"

namespace {

std::string Name(int triangles) { return "models/grid" + std::to_string(triangles) + ".obj"; }

// A square grid of quads, two triangles each, every triangle with its own normal.
std::string GridObj(int triangles) {
    int side = 1;
    while (2 * side * side < triangles) side++;
    std::string text = "mtllib grid.mtl\nvt 0 0\nvt 1 0\nvt 0 1\n";
    for (int y = 0; y <= side; y++) {
        for (int x = 0; x <= side; x++) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    }
    text += "usemtl stone\n";
    int written = 0;
    for (int y = 0; y < side && written < triangles; y++) {
        for (int x = 0; x < side && written < triangles; x++) {
            const int a = y * (side + 1) + x + 1;
            const int b = a + 1;
            const int c = a + side + 1;
            const int d = c + 1;
            const int pair[2][3] = {{a, b, c}, {b, d, c}};
            for (const auto& corners : pair) {
                if (written == triangles) break;
                written++;
                text += "vn 0 0." + std::to_string(written % 10) + " 1\nf";
                for (int k = 0; k < 3; k++) {
                    text += " " + std::to_string(corners[k]) + "/" + std::to_string(k + 1) + "/" +
                            std::to_string(written);
                }
                text += "\n";
            }
        }
    }
    return text;
}

std::string StackName(int corners) { return "models/stack" + std::to_string(corners) + ".obj"; }

// Triangles whose three corners all lie on position 1, every corner with a
// normal of its own (a vertex each: the mesh keeps under 65,536).
std::string StackObj(int corners) {
    std::string text = "mtllib grid.mtl\nv 0 0 0\nvt 0 0\nusemtl stone\n";
    for (int n = 1; n <= corners; n++) text += "vn 0 0." + std::to_string(n % 10) + " 1\n";
    for (int n = 1; n <= corners; n += 3) {
        text += "f 1/1/" + std::to_string(n) + " 1/1/" + std::to_string(n + 1) + " 1/1/" + std::to_string(n + 2) + "\n";
    }
    return text;
}

std::string SpiralName(int faces) { return "models/spiral" + std::to_string(faces) + ".obj"; }

// Faces of 256 corners, all on one outline (the mesh keeps under 65,536
// vertices): a thin strip wound ten times round a spiral, out along one
// side and back along the other. Its only ears are at the strip's inner
// end; every other convex corner's triangle holds a corner of the other
// side, found only well along the list, so a cut that looked for the next
// ear from the first corner again would take time growing with the cube of
// the corners.
std::string SpiralObj(int faces) {
    constexpr int CORNERS = 256;
    const double growth = std::log(1.08) / 6.283185307179586;
    std::string text = "mtllib grid.mtl\nvt 0 0\nvn 0 0 1\nusemtl stone\n";
    auto corner = [&](int k, double scale) {
        const double angle = 0.5 * k;
        const double radius = 10.0 * std::exp(growth * angle) * scale;
        text += "v " + std::to_string(radius * std::cos(angle)) + " " + std::to_string(radius * std::sin(angle)) +
                " 0\n";
    };
    for (int k = 0; k < CORNERS / 2; k++) corner(k, 1.02);
    for (int k = CORNERS / 2 - 1; k >= 0; k--) corner(k, 1.0);
    std::string face = "f";
    for (int k = 1; k <= CORNERS; k++) face += " " + std::to_string(k) + "/1/1";
    for (int f = 0; f < faces; f++) text += face + "\n";
    return text;
}

class GeneratedModels {
public:
    GeneratedModels() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelobjbench-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_folder / "models");
        std::ofstream(m_folder / "models/grid.mtl") << "newmtl stone\nmap_Kd stone.png\n";
        std::ofstream(m_folder / "models/stone.png") << "picture";
        for (int triangles : {2000, 8000}) std::ofstream(m_folder / Name(triangles)) << GridObj(triangles);
        for (int corners : {30000, 60000}) std::ofstream(m_folder / StackName(corners)) << StackObj(corners);
        for (int faces : {97, 390}) std::ofstream(m_folder / SpiralName(faces)) << SpiralObj(faces);
        // The file system's start takes the base path its own way: set ours after it.
        g_pPakFile->Init();
        qf_basepath.Set(m_folder.c_str());
        developer.Set("1");
    }
    ~GeneratedModels() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

void Models() { static GeneratedModels models; }

void ConvertEachTime(benchmark::State& state, const std::string& name) {
    Models();
    for (auto _ : state) {
        qelObjImport importer;
        if (!importer.Convert(name.c_str(), "materials/bench")) state.SkipWithError("the model was not converted");
    }
}

void BM_ConvertObj(benchmark::State& state) { ConvertEachTime(state, Name(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ConvertObj)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Corners on one position: the time should double with the corners, not
// grow fourfold.
void BM_ConvertObjStackedCorners(benchmark::State& state) {
    ConvertEachTime(state, StackName(static_cast<int>(state.range(0))));
    state.counters["corners"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ConvertObjStackedCorners)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond);

// Concave faces of 256 corners: the cut's time grows with the faces, and
// per face with about the square of its corners.
void BM_ConvertObjConcaveFaces(benchmark::State& state) {
    ConvertEachTime(state, SpiralName(static_cast<int>(state.range(0))));
    state.counters["faces"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ConvertObjConcaveFaces)->Arg(97)->Arg(390)->Unit(benchmark::kMillisecond);

// The baseline: the same file read and cut into tokens, nothing more.
void BM_LexObj(benchmark::State& state) {
    Models();
    const std::string name = Name(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        void* data = nullptr;
        const int32 length = g_pPakFile->OpenFile(name.c_str(), &data, g_tagFile);
        qelLexer* lexer = g_parser.OpenBuffer(name.c_str(), static_cast<char*>(data), length);
        lexer->SetFlags(LEXFL_UNKNOWN_SYMBOLS | LEXFL_QUOTE_CHAR);
        int64_t tokens = 0;
        for (lexer->ReadToken(); !lexer->IsEndToken(); lexer->ReadToken()) tokens++;
        g_parser.Close();
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(BM_LexObj)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
