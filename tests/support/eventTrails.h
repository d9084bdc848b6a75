#pragma once
// The game keeps no trail of its action events unless
// asked; a fixture that reads them holds one of these.

class ScopedEventTrails {
public:
    ScopedEventTrails() { Switch(true); }
    ~ScopedEventTrails() { Switch(false); }
    ScopedEventTrails(const ScopedEventTrails&) = delete;
    ScopedEventTrails& operator=(const ScopedEventTrails&) = delete;

private:
    static void Switch(bool on);
};
