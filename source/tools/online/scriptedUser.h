#pragma once
// "qelonline as NAME STEP...": one user of the broker driven by steps from
// the command line, printing what it sees. Tests and people use it to play a
// second machine against the game.
//
// Steps: create T, join ID, set K V, member K V, list, send ID TEXT, invite,
// wait S, leave. Printed: "user <id> <name>" once signed in, "lobby <id>"
// when one is made, "found <id>" for each listed lobby, "p2p <from> <bytes>"
// for each packet and "callback <type> <args>" for each callback.

#include <string>
#include <vector>

struct qelScriptStep {
    std::string name;
    std::vector<std::string> args;
};

// False with the reason for an unknown step or a wrong argument count.
bool ParseScriptSteps(int argc, char** argv, std::vector<qelScriptStep>& steps, std::string& error);

// The exit status: 0 when every step was done.
int RunScriptedUser(const std::string& personaName, const std::vector<qelScriptStep>& steps);
