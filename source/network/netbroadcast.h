#pragma once
// LAN discovery: a querier sends one server query to a group address, every
// host that hears it answers with its server information, and the answers
// collect in the LAN server list that the LAN page shows and joins from.
// The query and the answers travel framed as every datagram of the session
// is; the list's texts come from whoever answered and are kept as data.

#include "framework/array.h"
#include "framework/kstring.h"
#include "system/netTransport.h"

// One answer to a LAN query.
struct qelServerListEntry {
    uint8 players = 0;
    // The host's address as the UDP transport gives it.
    netAddress_t address = 0;
    // The line the LAN page shows.
    qelStr display;
    qelStr version;
    qelStr packageKey;
    qelStr modList;
};

// The LAN search's state on the session object. Its socket and packet are
// made by the first query and kept for the rest of the run, apart from the
// socket of a network game.
struct qelLANSearch {
    static constexpr const char* GROUP_ADDRESS = "224.0.0.1";
    // Anyone on the LAN can answer: a flood of forged answers would grow the
    // list without bound.
    static constexpr uint32 MAX_SERVERS = 256;

    qelNetworkSocket* socket = nullptr;
    qelNetworkPacket* packet = nullptr;
    // The key of the last query: answers are unmasked with it, so those to
    // an earlier query fail their checksum.
    uint32 key = 0;
    qelArray<qelServerListEntry> servers{64};
    // Keep only hosts of this program's version / of this program's packages.
    bool versionFilter = false;
    bool packageFilter = false;
    // Recorded for the LAN page; the LAN list keeps the order of arrival.
    bool sortByPlayers = false;
    // Answers to the current query dropped because the list was full.
    int32 repliesDropped = 0;
    bool overflowWarned = false;
};
