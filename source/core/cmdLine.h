#pragma once
// Command lines made again from the words of the command being run, for a
// module that keeps a command back and runs it later.

class qelStr;

// The command being run as a line that runs it again: every word quoted, so
// a path with spaces stays one word.
qelStr Cmd_QuotedLine();
