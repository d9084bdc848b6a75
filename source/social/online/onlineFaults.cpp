/*
 * Turns the text of a fault list into a Faults record and answers which error type an operation
 * should throw. ParseFaults splits the text at commas, and ApplyOne sorts each item into a flag, a
 * null accessor, a thrown error or, through ApplyValued, a numbered reason. Names of operations
 * and accessors are checked during parsing, so a misspelt one is refused instead of never taking
 * effect.
 */
#include "social/online/onlineFaults.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "social/online/onlineCalls.h"

namespace qelOnline {

namespace {

// Operations that never reach the model, which a "throw:" fault may name too.
const char* const CLIENT_OPERATIONS[] = {"Init", "ProcessData", "Shutdown", "GetUserID", "GetPersonaName"};
const char* const ACCESSORS[] = {"User", "Friends", "Matchmaking", "Networking", "Stats", "ListenerRegistrar"};

bool IsOperationName(const std::string& name) {
    for (const char* client : CLIENT_OPERATIONS) {
        if (name == client) return true;
    }
    for (int32 op = 0; op < OP_COUNT; op++) {
        if (name == OperationName(static_cast<op_t>(op))) return true;
    }
    return false;
}

bool IsAccessorName(const std::string& name) {
    for (const char* accessor : ACCESSORS) {
        if (name == accessor) return true;
    }
    return false;
}

// A decimal number from 0 to 1,000,000: reasons and results are small.
bool ReadNumber(const std::string& text, int32& value) {
    // Seven digits at most keep strtol's result within an int32; 9999999 converts without trouble
    // and is then refused by the limit below.
    if (text.empty() || text.size() > 7) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = static_cast<int32>(std::strtol(text.c_str(), nullptr, 10));
    return value <= 1000000;
}

std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        // Empty items are skipped: "a,,b" gives "a" and "b", and an empty text gives no items at
        // all.
        if (end > start) items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

bool ApplyValued(const std::string& name, const std::string& value, Faults& faults) {
    if (name == "list") {
        faults.listIo = value == "io";
        return faults.listIo;
    }
    // The slots are optional so that a reason of 0 differs from no fault.
    std::optional<int32>* slot = name == "auth"       ? &faults.auth
                                 : name == "create"   ? &faults.create
                                 : name == "join"     ? &faults.join
                                 : name == "retrieve" ? &faults.retrieve
                                 : name == "store"    ? &faults.store
                                                      : nullptr;
    int32 number = 0;
    if (!slot || !ReadNumber(value, number)) return false;
    *slot = number;
    return true;
}

bool ApplyOne(const std::string& item, Faults& faults) {
    // The assignment is intended: it sets the flag and returns true.
    if (item == "authlost") return faults.authLost = true;
    if (item == "offline") return faults.offline = true;
    if (item.rfind("null:", 0) == 0) {
        const std::string accessor = item.substr(5);
        if (!IsAccessorName(accessor)) return false;
        faults.nulls.insert(accessor);
        return true;
    }
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string name = item.substr(0, equals);
    const std::string value = item.substr(equals + 1);
    if (name.rfind("throw:", 0) == 0) {
        const std::string operation = name.substr(6);
        int32 type = 0;
        // For "throw:LobbyJoin=2" the operation is "LobbyJoin" and the type 2. The bound keeps the
        // cast below from going past ERROR_RUNTIME.
        if (!IsOperationName(operation) || !ReadNumber(value, type) || type > ERROR_RUNTIME) return false;
        faults.throws[operation] = static_cast<errorType_t>(type);
        return true;
    }
    return ApplyValued(name, value, faults);
}

}  // namespace

int32 Faults::ThrowFor(const char* operation) const {
    // This runs on each client call, so the usual empty map is answered before a string is built
    // for the lookup.
    if (throws.empty()) return -1;
    const auto found = throws.find(operation);
    return found == throws.end() ? -1 : found->second;
}

bool ParseFaults(const std::string& text, Faults& faults, std::string& error) {
    // Parsing into a fresh record keeps the caller's faults intact on an error; on success they
    // are replaced, not merged.
    Faults parsed;
    for (const std::string& item : SplitAtCommas(text)) {
        if (!ApplyOne(item, parsed)) {
            error = "unknown fault or bad value: '" + item + "'";
            return false;
        }
    }
    faults = parsed;
    return true;
}

}  // namespace qelOnline
