#pragma once
// A statistics overlay that keeps the rows drawn on it as "label=value" (an
// empty text for a skipped row), installed while it lives.

#include <string>
#include <vector>

#include "core/statsOverlay.h"

class RecordingOverlay : public qelStatsOverlay {
public:
    RecordingOverlay() : m_pSaved(g_pStatsOverlay) { g_pStatsOverlay = this; }
    ~RecordingOverlay() override { g_pStatsOverlay = m_pSaved; }
    RecordingOverlay(const RecordingOverlay&) = delete;
    RecordingOverlay& operator=(const RecordingOverlay&) = delete;
    void DrawLine(const qelStatsLine& line) override {
        rows.push_back(std::string(line.label ? line.label : "") + "=" + line.value.c_str());
    }
    void Skip() override { rows.push_back(""); }
    std::vector<std::string> rows;

private:
    qelStatsOverlay* m_pSaved;
};
