#pragma once
// Evidence left behind when the program fails: numbered assertion dumps with
// a backtrace of the calling thread.

class qelStr;

// Writes "assert_%04d.txt" under the base path with the text and a backtrace.
// A dump that cannot be written is skipped silently.
void Sys_WriteBacktrace(const char* text);

// The first dump name under the base path that does not exist yet (number 9999
// again when all are taken).
void Sys_FindAssertFileName(qelStr& outPath);
