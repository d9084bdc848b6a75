#pragma once
// The C preprocessor (the static mcpp library) run over a file of the package
// file system. The library opens its files itself and has no open hook, so
// the program is linked with --wrap=fopen,--wrap=__xstat,--wrap=getcwd: while
// a run is active the wrappers answer from the package file system under a
// virtual root folder (getcwd), and at all other times they pass through.
//
// #include "name" looks in the including file's folder first, then at the
// package root. Nothing outside the package file system is ever read.
//
// Every file is checked before the library reads it: lines it cannot hold
// and directives it mishandles (see preprocessorCheck.h) are fatal errors
// naming the file and line. Includes nest at most 32 files deep (the run
// then stops with a report and no output), and a run keeps at most 64 KiB
// of the library's reports.

#include "core/types.h"
#include "framework/kstring.h"

template <typename T>
class qelArray;

class qelPreprocessor {
public:
    struct result_t {
        char* pOutput = nullptr;  // tagged-heap block (tag "static"), NUL-terminated
        int32 outputLength = 0;
        qelStr diagnostics;       // everything the preprocessor reported
    };

    // The folder the preprocessor believes it runs in; package names are
    // given to it below this folder and taken back without it.
    static constexpr const char* VIRTUAL_ROOT = "/qelpak";

    // Preprocesses the file with the given defines (empty ones are left out).
    // False, with nothing to free, when the file is missing (a warning says
    // so) or the preprocessor produced no output. With line markers the
    // output keeps the library's lines `#line N "file"` wherever the text
    // changes file or skips lines (comments, blank runs, #if): readers that
    // report lines to people map them back through these.
    static bool Run(const char* path, const qelArray<qelStr>& defines, result_t& result, bool lineMarkers = false);

    // True while a run is active (the wrappers then answer from packages).
    static bool IsActive();
};
