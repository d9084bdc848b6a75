#pragma once
// Input over SDL. For now it pumps SDL's events and turns the quit request
// (the window's close button, SIGTERM) into the orderly shutdown.

#include "system/input.h"

class qelInputSDL : public qelInput {
public:
    static constexpr uint32 EVENT_RING_SIZE = 4096;

    qelInputSDL();

    void PollInput() override;
};
