// The texts of a 40-row list drawn every frame: looked up in the toolkit's
// text cache (rendered once, then found again) against rendered anew into a
// surface each frame. Items are rows a frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/toolkit/toolkit.h"

namespace {

constexpr const char* FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32 ROWS = 40;

// The toolkit core with DejaVu Sans at 14 points as its default font.
class ListTexts {
public:
    ListTexts() {
        qelTkInitCore("bench", QEL_TK_SOFT_TIMERS);
        qelTkFont* font = qelTkFont::Fetch(FONT_FILE, 14);
        if (font) {
            qelTkSetDefaultFont(font);
            font->Release();
        }
        char row[64];
        for (int32 i = 0; i < ROWS; i++) {
            std::snprintf(row, sizeof(row), "Row %02d: setting value %d", i, i * 37 % 101);
            m_rows.push_back(row);
        }
    }
    ~ListTexts() { qelTkDestroyCore(); }
    bool Ready() const { return qelTkDefaultFont() != nullptr; }
    const std::vector<std::string>& Rows() const { return m_rows; }

private:
    std::vector<std::string> m_rows;
};

void BM_ListTextsThroughCache(benchmark::State& state) {
    ListTexts list;
    if (!list.Ready()) return state.SkipWithError("DejaVu Sans is not installed");
    qelTkWidget* widget = qelTkWidget::New(nullptr, g_tkWidgetClass, 0);
    {
        qelTkTextCache cache(widget);
        for (auto _ : state) {
            for (const std::string& row : list.Rows()) benchmark::DoNotOptimize(cache.Get(row.c_str()));
        }
    }
    widget->Destroy();
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ListTextsThroughCache)->Unit(benchmark::kMicrosecond);

void BM_ListTextsRenderedAnew(benchmark::State& state) {
    ListTexts list;
    if (!list.Ready()) return state.SkipWithError("DejaVu Sans is not installed");
    for (auto _ : state) {
        for (const std::string& row : list.Rows()) {
            qelTkSurface* surface = qelTkRenderText(row.c_str());
            benchmark::DoNotOptimize(surface);
            qelTkSurface::Free(surface);
        }
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ListTextsRenderedAnew)->Unit(benchmark::kMicrosecond);

}  // namespace
