// Image decoding: a 1024 x 1024 RGBA PNG through qelImage against libpng
// alone (its simplified reader into one buffer), and a 1024 x 1024 32-bit
// TGA against memcpy of its bytes.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "renderer/image.h"

namespace {

// A single pixel pattern is encoded once, in memory, as both a PNG and a TGA, and the four
// benchmarks read those shared bytes, so no disk access is timed. Each qelImage decode is paired
// with a baseline that handles the same input.
constexpr int SIDE = 1024;

struct Fixtures {
    std::vector<uint8> png;
    std::vector<uint8> tga;

    static Fixtures& Get() {
        static Fixtures fixtures;
        return fixtures;
    }

private:
    Fixtures() {
        std::vector<uint8> pixels(static_cast<size_t>(SIDE) * SIDE * 4);
        // A row is 4096 bytes and i * 7 repeats every 256, so only the shifted term makes rows
        // differ: byte 0 is 0, byte 4096 is 0 ^ 2 = 2.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8>((i * 7) ^ (i >> 11));
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = SIDE;
        image.height = SIDE;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only reports the size needed; the second call writes into the
        // buffer resized to it.
        png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
        png.resize(size);
        png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);

        // An 18-byte header for uncompressed true colour, 32 bits a pixel with 8 of alpha. The
        // sizes are little-endian: 1024 is stored as 0, 4.
        tga.assign(18, 0);
        tga[2] = 2;
        tga[12] = tga[14] = SIDE & 0xFF;
        tga[13] = tga[15] = SIDE >> 8;
        tga[16] = 32;
        tga[17] = 8;
        tga.insert(tga.end(), pixels.begin(), pixels.end());
    }
};

void BM_DecodePNG(benchmark::State& state) {
    const std::vector<uint8>& png = Fixtures::Get().png;
    for (auto _ : state) {
        qelImage image;
        image.Decode("bench.png", png.data(), png.size());
        benchmark::DoNotOptimize(image.m_pData);
    }
}
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond);

void BM_LibpngAlone(benchmark::State& state) {
    const std::vector<uint8>& png = Fixtures::Get().png;
    // Allocated once outside the loop, so the baseline does not pay for its output buffer.
    std::vector<uint8> out(static_cast<size_t>(SIDE) * SIDE * 4);
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, png.data(), png.size());
        // Must come between the two calls: the first fills in the file's own format, and this asks
        // the second for RGBA.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);

void BM_DecodeTGA(benchmark::State& state) {
    const std::vector<uint8>& tga = Fixtures::Get().tga;
    for (auto _ : state) {
        qelImage image;
        image.Decode("bench.tga", tga.data(), tga.size());
        benchmark::DoNotOptimize(image.m_pData);
    }
}
BENCHMARK(BM_DecodeTGA)->Unit(benchmark::kMillisecond);

void BM_MemcpyTGABytes(benchmark::State& state) {
    const std::vector<uint8>& tga = Fixtures::Get().tga;
    for (auto _ : state) {
        // The vector zeroes its bytes first, so each pass times an allocation and a fill as well
        // as the copy.
        std::vector<uint8> copy(tga.size());
        std::memcpy(copy.data(), tga.data(), tga.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_MemcpyTGABytes)->Unit(benchmark::kMillisecond);

}  // namespace
