#pragma once
// Work the program holds that is not yet kept on disk (the level editor's
// changed level). The commands that would throw it away ("map", "newGame",
// "quit") ask its holder first: the holder may keep the command back, ask
// the user, and run the command's line again once the answer lets it go.

class qelUnsavedWork {
public:
    virtual ~qelUnsavedWork() = default;
    // True when the command being run (its words read through Cmd_Argv) is
    // kept back and must not go on now.
    virtual bool HoldsCommand() = 0;
};

// The holder while it runs, else null.
extern qelUnsavedWork* g_pUnsavedWork;

// Called first by a command that would throw the work away: true when the
// command must stop here.
bool UnsavedWork_HoldsCommand();
