#pragma once
// Shared by the job tests: a job manager with a chosen number of hardware
// threads, and cvar values that hold for a scope.

#include <string>

#include "core/cvar.h"
#include "support/scopedCvar.h"
#include "system/parallelJobManager.h"

class TestJobManager : public qelParallelJobManagerLocal {
public:
    explicit TestJobManager(int32 hardwareThreads) : m_hardwareThreads(hardwareThreads) {}

protected:
    int32 QueryHardwareThreads() const override { return m_hardwareThreads; }

private:
    int32 m_hardwareThreads;
};

// A manager started with the given hardware threads and jobs_concurrentThreads
// and shut down at the end of the scope.
class ScopedJobManager {
public:
    ScopedJobManager(int32 hardwareThreads, const char* concurrentThreads)
        : m_concurrent(jobs_concurrentThreads, concurrentThreads), m_manager(hardwareThreads) {
        m_manager.Init();
    }
    ~ScopedJobManager() { m_manager.Shutdown(); }

    TestJobManager* operator->() { return &m_manager; }
    TestJobManager& Get() { return m_manager; }

private:
    ScopedCvar m_concurrent;
    TestJobManager m_manager;
};
