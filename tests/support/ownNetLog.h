#pragma once
// The traffic log "net.log" is opened once a program, below the base path
// in force at its first line. The cases that read it write that first line
// with the base path on a folder of this test program's own, so that test
// programs running at once (ctest -j, two checkouts' runs) never write or
// read each other's log.

#include <string>

#include "core/cvar.h"
#include "network/network.h"
#include "support/scopedCvar.h"
#include "support/tempDir.h"

extern qelCvar net_logpredict;

// The path of this program's traffic log.
inline const std::string& OwnNetLogPath() {
    static TempDir folder;
    static const std::string path = [] {
        ScopedCvar base(qf_basepath, folder.Path().c_str());
        ScopedCvar on(net_logpredict, "1");
        qelNetwork::NetLog("");
        return folder.File("net.log");
    }();
    return path;
}
