// qelanim: writes the ".anim" file a text description names (see
// animDescription.h) through the engine's own writer, so the file has the
// layout the game reads.
//
//   qelanim <description.txt> <output.anim>
//
// What it promises: animations in the order of the description, whose ids
// must not decrease (the game finds an id by binary search; several may
// share one); every node keyed in every frame; the output is the same bytes
// for the same description. A failed run names the file and line and
// leaves no output: the file is written beside its place and renamed, by
// the rule every tool keeps (system/outputFile.h): never over the
// description, a folder or a file the user may not write.

#include <cstdio>
#include <cstring>
#include <string>

#include "animDescription.h"
#include "system/outputFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qelanim <description.txt> <output.anim>\n");
        return 2;
    }
    // An output the rule refuses (a FIFO among them) is named before the
    // description is read.
    if (const int32 refusal = Sys_OutputRefusal(argv[2])) {
        std::fprintf(stderr, "qelanim: cannot write %s: %s; it is left as it was\n", argv[2],
                     Sys_FailureText(refusal));
        return 1;
    }
    std::string text;
    std::string error;
    if (!Sys_ReadToolInput(argv[1], "a description", text, error)) {
        std::fprintf(stderr, "qelanim: %s\n", error.c_str());
        return 1;
    }
    animBlock_s block;
    if (!ParseAnimDescription(text, block, error)) {
        std::fprintf(stderr, "qelanim: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (Sys_SameFile(argv[1], argv[2])) {
        std::fprintf(stderr, "qelanim: cannot write %s: it is the description; it is left as it was\n", argv[2]);
        return 1;
    }
    const int32 failure = Sys_ReplaceFile(argv[2], [&block](const char* written) {
        return qelAnimManager::WriteAnimFile(&block, written);
    });
    if (failure != 0) {
        std::fprintf(stderr, "qelanim: cannot write %s: %s; it is left as it was\n", argv[2], Sys_FailureText(failure));
        return 1;
    }
    return 0;
}
