// The math library's hot paths against the straightforward versions with
// std::sqrt and plain loops.

#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "math/frustum.h"

namespace {

constexpr int COUNT = 1024;

// The fixed seed gives BM_Normalize and BM_NormalizeStdSqrt the same vectors, so their times
// compare like with like. The order in which the three arguments are drawn is left to the
// compiler, so another compiler may swap components.
std::vector<qelVec3> RandomVectors() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<qelVec3> vectors(COUNT);
    for (qelVec3& v : vectors) v.Set(value(rng), value(rng), value(rng));
    return vectors;
}

// All sixteen elements are arbitrary, so no product can profit from a zero or an identity row.
// Each element of a product sums four terms of at most 2 * 2, so it stays within 16 either way.
std::vector<qelMatrix> RandomMatrices() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<qelMatrix> matrices(COUNT);
    for (qelMatrix& M : matrices) {
        for (float& element : M.m) element = value(rng);
    }
    return matrices;
}

std::vector<qelBBox> RandomBoxes() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f);
    std::uniform_real_distribution<float> size(0.5f, 10.0f);
    std::vector<qelBBox> boxes(COUNT);
    for (qelBBox& box : boxes) {
        const qelVec3 p(position(rng), position(rng), position(rng));
        // The sizes are at least 0.5, so the second corner exceeds the first on every axis and no
        // box is empty or inverted.
        box = qelBBox(p, p + qelVec3(size(rng), size(rng), size(rng)));
    }
    return boxes;
}

// A view volume: a box turned and moved so that no face is axis-aligned.
qelFrustum ViewVolume() {
    // The vector already has length 1: 0.36 + 0.64 = 1.
    qelMatrix M(0.5f, qelVec3(0.6f, 0.0f, 0.8f));
    M.SetTranslation(qelVec3(3, -2, 1));
    return qelFrustum(qelBBox(qelVec3(-20, 0, -10), qelVec3(20, 50, 10))).TransformCopy(M);
}

void BM_Normalize(benchmark::State& state) {
    std::vector<qelVec3> vectors = RandomVectors();
    for (auto _ : state) {
        for (qelVec3& v : vectors) {
            // Work on a copy: normalizing in place would leave unit vectors for every later pass
            // to measure.
            qelVec3 n = v;
            benchmark::DoNotOptimize(n.Normalize());
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_Normalize);

void BM_NormalizeStdSqrt(benchmark::State& state) {
    std::vector<qelVec3> vectors = RandomVectors();
    for (auto _ : state) {
        for (qelVec3& v : vectors) {
            qelVec3 n = v;
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A zero vector stays zero instead of being divided by zero; (3, 4, 0) has length 5
            // and becomes (0.6, 0.8, 0).
            if (length != 0.0f) n = n / length;
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_NormalizeStdSqrt);

void BM_MatrixProduct(benchmark::State& state) {
    std::vector<qelMatrix> matrices = RandomMatrices();
    for (auto _ : state) {
        // Neighbours are multiplied, so the last pair is 1022 and 1023 and a pass makes COUNT - 1
        // products, the number reported as items.
        for (int i = 0; i + 1 < COUNT; i++) {
            qelMatrix product(matrices[i], matrices[i + 1]);
            benchmark::DoNotOptimize(product);
        }
    }
    state.SetItemsProcessed(state.iterations() * (COUNT - 1));
}
BENCHMARK(BM_MatrixProduct);

void BM_MatrixProductPlainLoops(benchmark::State& state) {
    std::vector<qelMatrix> matrices = RandomMatrices();
    for (auto _ : state) {
        for (int i = 0; i + 1 < COUNT; i++) {
            const qelMatrix& a = matrices[i];
            const qelMatrix& b = matrices[i + 1];
            qelMatrix product;
            for (int r = 0; r < 4; r++) {
                for (int c = 0; c < 4; c++) {
                    float sum = 0.0f;
                    // Row r of a times column c of b: for r = 1, c = 2, elements 4 to 7 of a meet
                    // 2, 6, 10 and 14 of b, and the sum goes to element 6.
                    for (int n = 0; n < 4; n++) sum += a.m[r * 4 + n] * b.m[n * 4 + c];
                    product.m[r * 4 + c] = sum;
                }
            }
            benchmark::DoNotOptimize(product);
        }
    }
    state.SetItemsProcessed(state.iterations() * (COUNT - 1));
}
BENCHMARK(BM_MatrixProductPlainLoops);

void BM_FrustumTestBox(benchmark::State& state) {
    const qelFrustum volume = ViewVolume();
    std::vector<qelBBox> boxes = RandomBoxes();
    for (auto _ : state) {
        int visible = 0;
        for (const qelBBox& box : boxes) visible += volume.TestBox(box);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_FrustumTestBox);

// Each face plane from its corners with std::sqrt, then all eight corners of
// the box against it.
void BM_FrustumTestBoxPlainLoops(benchmark::State& state) {
    const qelFrustum volume = ViewVolume();
    std::vector<qelBBox> boxes = RandomBoxes();
    for (auto _ : state) {
        int visible = 0;
        for (const qelBBox& box : boxes) {
            qelVec3 corners[8];
            box.GetCorners(corners);
            bool inside = true;
            for (int face = 0; face < 6 && inside; face++) {
                const qelVec3& c0 = volume.FaceCorner(face, 0);
                // A diagonal of the face crossed with one of its edges is perpendicular to the
                // face. The order of the corners decides which way the normal points, and the test
                // below takes its positive side as outside.
                qelVec3 n = (volume.FaceCorner(face, 2) - c0).Cross(volume.FaceCorner(face, 1) - volume.FaceCorner(face, 2));
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                if (length != 0.0f) n = n / length;
                const float d = n.Dot(c0);
                bool allOutside = true;
                // The difference is the corner's signed distance from the plane: with d = 5, a dot
                // product of 7 gives 2, outside, and 3 gives -2, inside. Zero counts as outside,
                // and after one inside corner the remaining dot products are skipped.
                for (const qelVec3& c : corners) allOutside = allOutside && n.Dot(c) - d >= 0.0f;
                // One face with the whole box beyond it settles the answer and ends the face loop.
                // A box that no single face excludes counts as visible, even if it misses the
                // volume past an edge.
                if (allOutside) inside = false;
            }
            visible += inside;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
}
BENCHMARK(BM_FrustumTestBoxPlainLoops);

}  // namespace
