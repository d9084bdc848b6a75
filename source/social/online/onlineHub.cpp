/*
 * Runs the online service inside the process, with one model shared by the clients that Connect
 * hands out. A client's calls pass through its HubLink straight into that model, while the hub's
 * own methods set faults, inject join requests and read counters and status. Null strings become
 * empty ones on the way in.
 */
#include "social/online/qelOnlineHub.h"

#include "social/online/onlineClient.h"
#include "social/online/onlineModel.h"

namespace qelOnline {

namespace {

// Straight into the model: its own lock keeps it safe for several threads.
class HubLink final : public Link {
public:
    explicit HubLink(std::shared_ptr<Model> model) : m_model(std::move(model)) {}

    Answer Open(const std::string& personaName) override { return m_model->AddUser(personaName); }
    bool Exchange(Identity user, const Request& request, Answer& answer) override {
        // A refusal travels inside the answer, so the exchange itself counts as done even then.
        answer = m_model->Handle(user, request);
        return true;
    }
    void Close(Identity user) override { m_model->RemoveUser(user); }
    int32 ThrowFor(const char* operation) override { return m_model->ThrowFor(operation); }
    bool IsNull(const char* accessor) override { return m_model->IsNull(accessor); }

private:
    std::shared_ptr<Model> m_model;
};

}  // namespace

Hub::Hub() : m_model(std::make_shared<Model>()) {}
Hub::~Hub() = default;

std::unique_ptr<IService> Hub::Connect(const char* personaName) {
    // The link shares ownership of the model, so a client may outlive the hub.
    return std::make_unique<ServiceClient>(std::make_unique<HubLink>(m_model), personaName ? personaName : "");
}

bool Hub::SetFaults(const char* faults, std::string* error) {
    Faults parsed;
    std::string reason;
    // Parsing fills a local copy, so a bad string leaves the current faults in force.
    if (!ParseFaults(faults ? faults : "", parsed, reason)) {
        if (error) *error = reason;
        return false;
    }
    m_model->SetFaults(parsed);
    return true;
}

void Hub::SendJoinRequest(Identity to, Identity from, const char* connectionString) {
    m_model->SendJoinRequest(to, from, connectionString ? connectionString : "");
}

uint64 Hub::DroppedPackets(Identity user) const { return m_model->DroppedPackets(user); }

std::string Hub::Status() const { return m_model->Status(); }

}  // namespace qelOnline
