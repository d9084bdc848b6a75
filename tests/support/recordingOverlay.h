#pragma once
// The statistics overlay of a test: every row drawn while it lives, as
// "label=value", and "" for each skipped row.

#include <string>
#include <utility>
#include <vector>

#include "core/statsOverlay.h"

class RecordingOverlay : public qelStatsOverlay {
public:
    RecordingOverlay() : m_pSaved(std::exchange(g_pStatsOverlay, this)) {}
    ~RecordingOverlay() override { g_pStatsOverlay = m_pSaved; }
    RecordingOverlay(const RecordingOverlay&) = delete;
    RecordingOverlay& operator=(const RecordingOverlay&) = delete;
    void DrawLine(const qelStatsLine& line) override {
        rows.push_back(std::string(line.label ? line.label : "") + "=" + line.value.c_str());
    }
    void Skip() override { rows.push_back(""); }

    // The value of the first row of that label; "(none)" when there is none.
    std::string Value(const std::string& label) const {
        for (const std::string& row : rows) {
            if (row.rfind(label + "=", 0) == 0) return row.substr(label.size() + 1);
        }
        return "(none)";
    }

    std::vector<std::string> rows;

private:
    qelStatsOverlay* m_pSaved;
};
