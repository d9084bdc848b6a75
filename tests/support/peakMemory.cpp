#include "support/peakMemory.h"

#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when absent.
int64 StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = field + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
    }
    return -1;
}

}  // namespace

PeakMemory::PeakMemory() {
    // Writing 5 to clear_refs restarts the high-water mark from the
    // resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    m_startBytes = StatusBytes("VmRSS");
}

int64 PeakMemory::RiseInBytes() const { return StatusBytes("VmHWM") - m_startBytes; }
