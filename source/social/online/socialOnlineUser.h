#pragma once
// The names of the users of the online service: the local user's identity
// and name, and other users' names, kept once asked for (a name changes only
// when the service says so) for the whole run. A returned name is at most 29
// characters and is overwritten by the next call of the same operation.

#include "core/types.h"
#include "social/online/qelOnline.h"

class qelOnlineUser {
public:
    static constexpr uint32 NAME_BUFFER_SIZE = 30;

    // Starts listening for name changes; true on success.
    static bool InitUser();
    static void ReleaseUser();
    // Forgets the local identity and every name: the next service may be
    // another user's.
    static void ForgetUsers();

    // 0 while the service does not know it.
    static qelOnline::Identity GetLocalUserID();
    // "" when unknown.
    static const char* GetLocalUserName();
    static const char* GetRemoteUserName(qelOnline::Identity user);
};
