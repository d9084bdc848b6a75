#pragma once
// The online service inside this process: one model, any number of users,
// each reached through a service of its own. A test plays host and guest in
// one process, installs one user's service as the factory's instance, and
// injects failures.

#include <memory>
#include <string>

#include "social/online/qelOnline.h"

namespace qelOnline {

class Model;

class Hub {
public:
    Hub();
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // A service for a new user of that persona name (null or empty: as a
    // broker client's); the user exists from its Init to its Shutdown (or
    // destruction). The service may outlive the hub.
    std::unique_ptr<IService> Connect(const char* personaName);

    // Replaces the injected failures (see onlineFaults.h); false, keeping the
    // old ones, for an unknown name or bad value.
    bool SetFaults(const char* faults, std::string* error = nullptr);
    // A join request, as the service's own interface would send one.
    void SendJoinRequest(Identity to, Identity from, const char* connectionString);
    // Packets dropped at the user for want of room.
    uint64 DroppedPackets(Identity user) const;
    // The broker's status lines, without its client count.
    std::string Status() const;

private:
    std::shared_ptr<Model> m_model;
};

}  // namespace qelOnline
