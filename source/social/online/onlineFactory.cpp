// The factory's one instance and the listener registrar.

#include <algorithm>

#include "social/online/qelOnline.h"

namespace qelOnline {

namespace {

// A static inside a function is built at first use, so the factory also works during the start-up
// of other files' globals.
std::unique_ptr<IService>& Instance() {
    static std::unique_ptr<IService> s_instance;
    return s_instance;
}

}  // namespace

// An installed service counts as the instance, so the broker client is created only when there is
// none.
IService* Factory::CreateInstance() {
    if (!Instance()) Instance() = CreateBrokerClient();
    return Instance().get();
}

IService* Factory::GetInstance() { return Instance().get(); }

void Factory::ResetInstance() { Instance().reset(); }

// The previous service is destroyed, and pointers to it become invalid.
void Factory::InstallInstance(std::unique_ptr<IService> service) { Instance() = std::move(service); }

void Registrar::Register(listenerType_t type, IListener* listener) {
    // Ignoring duplicates means a listener hears an event once, and a single Unregister removes
    // it.
    if (!listener || IsRegistered(type, listener)) return;
    m_entries.push_back({type, listener});
}

void Registrar::Unregister(listenerType_t type, IListener* listener) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& entry) { return entry.type == type && entry.listener == listener; }),
                    m_entries.end());
}

bool Registrar::IsRegistered(listenerType_t type, const IListener* listener) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& entry) { return entry.type == type && entry.listener == listener; });
}

// Returns a copy in registration order, which callers can walk while entries change.
std::vector<IListener*> Registrar::Listeners(listenerType_t type) const {
    std::vector<IListener*> listeners;
    for (const Entry& entry : m_entries) {
        if (entry.type == type) listeners.push_back(entry.listener);
    }
    return listeners;
}

}  // namespace qelOnline
