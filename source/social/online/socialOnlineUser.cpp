/*
 * Answers user names and the local user's identity from a cache, asking the service when the cache
 * has no answer and keeping what it learns. Local and remote names share s_names, so the listener
 * made by InitUser refreshes both in the same way. ReleaseUser drops that listener but keeps the
 * cache; ForgetUsers empties the cache and has to run before a service with another user starts.
 */
#include "social/online/socialOnlineUser.h"

#include <cstring>
#include <map>
#include <string>

#include "social/online/socialOnlineHeapObject.h"
#include "social/online/socialOnlineUtils.h"

namespace {

class qelOnlinePersonaDataChangedListener final : public qelOnline::PersonaDataChangedListener,
                                                  public qelOnlineHeapObject {
public:
    void OnPersonaDataChanged(qelOnline::Identity user, uint32 changeBits) override;
};

qelOnline::Identity s_localUser = 0;
// True once a non-zero identity has been read; until then callers ask the service again.
bool s_localUserKnown = false;
std::map<qelOnline::Identity, std::string> s_names;
char s_localName[qelOnlineUser::NAME_BUFFER_SIZE];
char s_remoteName[qelOnlineUser::NAME_BUFFER_SIZE];
qelOnlinePersonaDataChangedListener* s_pPersonaListener = nullptr;

qelOnline::IFriends* Friends() {
    qelOnline::IService* service = qelOnline::Factory::GetInstance();
    return service ? service->Friends() : nullptr;
}

qelOnline::IUser* User() {
    qelOnline::IService* service = qelOnline::Factory::GetInstance();
    return service ? service->User() : nullptr;
}

// Copies a name into one of the 30-byte buffers, cut to fit.
void CopyName(char (&buffer)[qelOnlineUser::NAME_BUFFER_SIZE], const char* name) {
    std::strncpy(buffer, name ? name : "", sizeof(buffer));
    // strncpy writes no terminator when the name fills the buffer: a 40-byte name keeps its first
    // 29 bytes.
    buffer[sizeof(buffer) - 1] = '\0';
}

// The pointer leads into the map's own string. Adding other users leaves it valid; a new name for
// this user or ForgetUsers may not.
const char* CachedName(qelOnline::Identity user) {
    const auto found = s_names.find(user);
    return found == s_names.end() ? nullptr : found->second.c_str();
}

void qelOnlinePersonaDataChangedListener::OnPersonaDataChanged(qelOnline::Identity user, uint32 changeBits) {
    if ((changeBits & qelOnline::PERSONA_CHANGE_NAME) == 0 || user == 0) return;
    qelOnlineGuarded([user] {
        char name[qelOnlineUser::NAME_BUFFER_SIZE] = {};
        if (qelOnline::IFriends* friends = Friends()) CopyName(name, friends->GetUserPersonaName(user));
        // An empty result, as from a missing friends service, does not displace the name already
        // cached.
        if (name[0] != '\0') s_names[user] = name;
    });
}

}  // namespace

bool qelOnlineUser::InitUser() {
    ReleaseUser();  // a second start listens once all the same
    return qelOnlineGuarded([] { s_pPersonaListener = new qelOnlinePersonaDataChangedListener; });
}

void qelOnlineUser::ReleaseUser() { qelOnlineRelease(s_pPersonaListener); }

void qelOnlineUser::ForgetUsers() {
    s_localUser = 0;
    s_localUserKnown = false;
    s_names.clear();
}

qelOnline::Identity qelOnlineUser::GetLocalUserID() {
    if (s_localUserKnown) return s_localUser;
    qelOnlineGuarded([] {
        if (qelOnline::IUser* user = User()) s_localUser = user->GetUserID();
        // An identity of 0 is not kept as known, so a call made too early does not fix the answer.
        s_localUserKnown = s_localUser != 0;
    });
    return s_localUser;
}

const char* qelOnlineUser::GetLocalUserName() {
    s_localName[0] = '\0';
    if (s_localUserKnown) {
        if (const char* cached = CachedName(s_localUser)) return cached;
    }
    qelOnlineGuarded([] {
        if (qelOnline::IFriends* friends = Friends()) {
            CopyName(s_localName, friends->GetPersonaName());
            qelOnlineLogPrint("Local user name set to '%s'\n", s_localName);
        }
        qelOnline::IUser* user = User();
        if (!user) return;
        if (!s_localUserKnown) {
            s_localUser = user->GetUserID();
            // Without an identity there is no key to cache the name under, but s_localName already
            // holds it and is still returned.
            if (s_localUser == 0) return;
            s_localUserKnown = true;
        }
        if (s_localName[0] != '\0') s_names[s_localUser] = s_localName;
    });
    return s_localName;
}

const char* qelOnlineUser::GetRemoteUserName(qelOnline::Identity user) {
    // Emptied on every call, even one the cache answers, so a pointer to this buffer from an
    // earlier call loses its text. A failed lookup returns it empty and caches nothing, so the
    // next call asks again.
    s_remoteName[0] = '\0';
    if (user != 0) {
        if (const char* cached = CachedName(user)) return cached;
    }
    qelOnlineGuarded([user] {
        if (qelOnline::IFriends* friends = Friends()) {
            CopyName(s_remoteName, friends->GetUserPersonaName(user));
            qelOnlineLogPrint("Remote user %llu name retrieved as '%s'\n", static_cast<unsigned long long>(user),
                              s_remoteName);
        }
        if (s_remoteName[0] != '\0') s_names[user] = s_remoteName;
    });
    return s_remoteName;
}
