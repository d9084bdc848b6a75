#pragma once
// Console variables: the engine's named settings. Every module declares the
// cvars it reads as static records, which link themselves into one registry
// before main starts. A cvar holds its value as text; the typed reads convert
// it and cache the kind read last. A virtual cvar keeps no text of its own:
// its getter and setter produce and accept the value.

#include <cstdio>

#include "core/cvarSystem.h"
#include "core/types.h"

class qelStr;
template <typename T>
class qelArray;

enum : uint32 {
    CVF_BOOL = 0x1,
    CVF_INT = 0x2,
    CVF_FLOAT = 0x4,
    CVF_STRING = 0x8,
    CVF_SAVED = 0x10,    // written to the configuration file
    CVF_RUNTIME = 0x20,  // the record was allocated with new; Cvar_Shutdown deletes it
    CVF_HIDDEN = 0x40,   // left out of listings, completion and the configuration file
    CVF_VIRTUAL = 0x100  // value held by the getter and setter
};

class qelCvar {
public:
    using callback_t = void (*)(qelCvar* cvar);
    using getter_t = const char* (*)(qelCvar* cvar);
    using setter_t = void (*)(qelCvar* cvar, const char* text);

    // Declared range 0..1.
    qelCvar(const char* name, const char* defaultValue, const char* description, uint32 flags,
            callback_t callback = nullptr);
    qelCvar(const char* name, const char* defaultValue, const char* description, uint32 flags, float min,
            float max, callback_t callback = nullptr);
    // Virtual and hidden: the value lives behind the getter and setter.
    qelCvar(const char* name, const char* defaultValue, const char* description, getter_t get, setter_t set);

    qelCvar(const qelCvar&) = delete;
    qelCvar& operator=(const qelCvar&) = delete;

    void Register(const char* name, const char* defaultValue, const char* description, uint32 flags, float min,
                  float max, callback_t callback, getter_t get, setter_t set);

    // Case-insensitive lookup; null when no cvar has the name.
    static qelCvar* Find(const char* name);
    // The first record in registration order.
    static qelCvar* First();
    static int32 Count();

    void Set(const char* text);
    void SetFloat(float value);
    void SetInt(int32 value);
    // A value that is not the player's: the command line's for this start,
    // or one the engine makes (a clamp, a page showing the current state).
    // The configuration goes on saving the value the player gave, until the
    // player sets the cvar (a file, the console, a menu). Whatever a change
    // callback sets while it runs is not the player's either.
    void SetForThisStart(const char* text);
    // False while a SetForThisStart runs: a change callback then knows the
    // change was not the player's.
    static bool PlayersChange();
    // What the configuration file keeps: the player's value.
    const char* SavedValue();

    const char* GetValue();
    bool GetBool();
    int32 GetInt();
    float GetFloat();

    bool IsVirtual() const { return (flags & CVF_VIRTUAL) != 0; }

    enum cacheKind_t : int32 { CACHE_NONE = 0, CACHE_BOOL = 1, CACHE_INT = 2, CACHE_FLOAT = 4 };

    const char* name;
    char* value;  // points at defaultValue until the first Set
    const char* description;
    const char* defaultValue;
    uint32 flags;
    float min;  // declared for readers; the registry never clamps
    float max;
    bool valueAllocated;
    char* heldValue;  // the player's value while the command line's stands; null otherwise
    qelCvar* next;
    qelCvar* hashNext;
    uint32 hash;
    callback_t callback;
    getter_t getValue;
    setter_t setValue;
    int32 cachedKind;
    union {
        bool b;
        int32 i;
        float f;
    } cachedValue;

private:
    void RecomputeCache(int32 kind);
    void ReleaseHeldValue();
    // The player's value is kept before a set that is not the player's.
    void KeepPlayersValue();
};

// Set by name; an unknown name is a warning and changes nothing.
void Cvar_Set(const char* name, const char* text);
void Cvar_Set(const char* name, float value);
void Cvar_Set(const char* name, int32 value);

// Applies the "-setvar" pairs of the command line.
void Cvar_Init();
// The "-setvar" pairs again, after a configuration file has run: the
// command line wins over every file. An unknown name was reported by the
// first pass, so later passes pass over it quietly.
void Cvar_ApplyCommandLine(bool warnUnknown);
// Deletes the records allocated at run time.
void Cvar_Shutdown();
// Writes a "seta" line for every saved, visible cvar.
void Cvar_WriteConfig(FILE* file);
// Appends (and prints) the visible cvar names that begin with the prefix.
void Cvar_CompleteName(const char* prefix, qelArray<qelStr>& list);

// Console command handlers.
void Cvar_ListVars_f();
void Cvar_Seta_f();

// Cvars of the package file system (defined there), read by many modules.
extern qelCvar developer;
extern qelCvar qf_basepath;
