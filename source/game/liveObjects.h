#pragma once
// The addresses of the game objects and components that exist now, kept by
// their constructors and destructors. Scripts hold plain handles to these
// objects and may keep one past the object's deletion; a handle is looked up
// here before anything is read through it. A new object built at a freed
// address passes as live: the lookup keeps calls memory-safe, it does not
// tell a reused address from the old object.

class qelObject;

class qelLiveObjects {
public:
    static void Add(const qelObject* object);
    static void Remove(const qelObject* object);
    static bool Contains(const qelObject* object);
};
