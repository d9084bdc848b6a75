/*
 * Turns a fault record into a text log, in two phases. Crash_PrepareLog runs first and fills the
 * static paths, user name and system facts, because the writing phase runs inside a signal handler
 * and only reads them. Crash_WriteLog then opens the file and calls the Write functions in the
 * order their sections appear. They send their text through LogPrintf into one static buffer,
 * which FlushLog empties into the file. The buffer, its fill count and the file descriptor are
 * shared without a lock, so one log at a time can be written. Memory around the fault is read with
 * SafeRead, since it may be unmapped.
 */
#include "win32/crashLog.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* CRASH_LOG_NAME = "CRASHLOG.TXT";
constexpr const char* UNKNOWN = "Unknown";
constexpr size_t PATH_SIZE = 520;
constexpr size_t BUFFER_SIZE = 8192;
// Pending output goes to the file before it could outgrow the buffer.
constexpr size_t FLUSH_THRESHOLD = 7168;
constexpr int MAX_FRAMES = 256;
// The handler's own frames (and the signal trampoline) above the fault.
constexpr int HANDLER_FRAMES = 16;
constexpr int CODE_BYTES = 16;
constexpr uintptr_t STACK_DUMP_SIZE = 24 * 1024;
constexpr int WORDS_PER_LINE = 4;
constexpr int PROCESSOR_TYPE_X86_64 = 8664;
// Set in the page fault's error code when the access was a write.
constexpr greg_t PAGE_FAULT_WRITE = 0x2;
// The saved context carries the stack segment (in the top of REG_CSGSFS).
constexpr unsigned long CONTEXT_HAS_SS = 0x2;

// The text carries its own article because WriteHeader puts it straight into "caused %s
// Exception".
struct qelExceptionName {
    uint32_t code;
    const char* text;
};

constexpr qelExceptionName EXCEPTION_NAMES[] = {
    {0x40010005, "a Ctrl+C"},
    {0x40010008, "a Ctrl+Brk"},
    {0x80000002, "a Data Type Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In-Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Non-continuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "an Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failure"},
    {0xE06D7363, "a C++ Exception"},
};

// Prepared before any fault: nothing below may allocate once the handler runs.
char s_logPath[PATH_SIZE];
char s_exePath[PATH_SIZE];
char s_exeName[PATH_SIZE];
char s_userName[256];
bool s_haveOsVersion = false;
unsigned s_osVersion[3];
long s_processorCount = 0;
void (*s_logHook)() = nullptr;

// -1 while no log is open; FlushLog writes to whatever descriptor is here.
int s_logFile = -1;
char s_buffer[BUFFER_SIZE];
// Count of pending bytes in s_buffer, kept below BUFFER_SIZE so that the terminator of vsnprintf
// has a place.
size_t s_fill = 0;

void CopyText(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

const char* FileNamePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Derives all three path strings from the link to the running executable. For "/opt/game/run.bin"
// the log path is "/opt/game/CRASHLOG.TXT" and the name is "run".
void PreparePaths() {
    ssize_t length = readlink("/proc/self/exe", s_exePath, sizeof(s_exePath) - 1);
    const size_t nameLength = std::strlen(CRASH_LOG_NAME);
    // readlink returns -1 on failure and does not terminate its result. The sum also keeps the log
    // path within its buffer: with a 12-character log name, a link of up to 507 characters is
    // accepted.
    if (length <= 0 || static_cast<size_t>(length) + nameLength >= sizeof(s_logPath)) {
        CopyText(s_exePath, sizeof(s_exePath), UNKNOWN);
        CopyText(s_logPath, sizeof(s_logPath), UNKNOWN);
        CopyText(s_exeName, sizeof(s_exeName), UNKNOWN);
        return;
    }
    s_exePath[length] = '\0';
    const char* fileName = FileNamePart(s_exePath);
    // Includes the final slash, so the log name can follow the folder directly.
    const size_t folderLength = static_cast<size_t>(fileName - s_exePath);
    std::snprintf(s_logPath, sizeof(s_logPath), "%.*s%s", static_cast<int>(folderLength), s_exePath, CRASH_LOG_NAME);
    CopyText(s_exeName, sizeof(s_exeName), fileName);
    char* extension = std::strrchr(s_exeName, '.');
    // A dot in first place is part of the name, not the start of an extension, and is kept.
    if (extension && extension != s_exeName) *extension = '\0';
}

void PrepareSystemFacts() {
    // getpwuid may read the user database and allocate, so the name is looked up here and copied
    // out of the library's static record.
    const passwd* user = getpwuid(getuid());
    CopyText(s_userName, sizeof(s_userName), user && user->pw_name ? user->pw_name : UNKNOWN);

    utsname names;
    s_haveOsVersion = false;
    if (uname(&names) == 0) {
        // Zeroed first because two parsed numbers are enough: a release of "6.8" is logged as
        // 6.8.0, while text after the third number is ignored.
        s_osVersion[0] = s_osVersion[1] = s_osVersion[2] = 0;
        s_haveOsVersion = std::sscanf(names.release, "%u.%u.%u", &s_osVersion[0], &s_osVersion[1], &s_osVersion[2]) >= 2;
    }
    s_processorCount = sysconf(_SC_NPROCESSORS_ONLN);
}

// Memory that may not be mapped is read through the kernel, which reports
// an unreadable range instead of faulting.
bool SafeRead(uintptr_t address, void* out, size_t size) {
    iovec local = {out, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    // A partly readable range returns fewer bytes than asked and counts as a failure, so callers
    // use the output only when it is complete.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// write() may take only part of the data, so the loop goes on from where it stopped. On an error
// the rest is dropped, and the buffer is emptied either way so that later sections can still be
// tried.
void FlushLog() {
    size_t written = 0;
    while (written < s_fill) {
        ssize_t count = write(s_logFile, s_buffer + written, s_fill - written);
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    s_fill = 0;
}

__attribute__((format(printf, 1, 2))) void LogPrintf(const char* format, ...) {
    // At or below the threshold, at least 8192 - 7168 = 1024 bytes are free for the next piece of
    // text.
    if (s_fill > FLUSH_THRESHOLD) FlushLog();
    va_list args;
    va_start(args, format);
    int count = std::vsnprintf(s_buffer + s_fill, sizeof(s_buffer) - s_fill, format, args);
    va_end(args);
    if (count <= 0) return;
    // vsnprintf returns the length it wanted, not what it stored. When the text was cut, the fill
    // moves to the terminator at the end of the buffer, which the next text overwrites.
    s_fill += static_cast<size_t>(count) < sizeof(s_buffer) - s_fill ? static_cast<size_t>(count)
                                                                      : sizeof(s_buffer) - s_fill - 1;
}

unsigned long long Reg(const ucontext_t* context, int index) {
    return static_cast<unsigned long long>(context->uc_mcontext.gregs[index]);
}

uintptr_t InstructionPointer(const qelCrashRecord& record) { return Reg(record.context, REG_RIP); }

void WriteHeader(const qelCrashRecord& record) {
    const uintptr_t ip = InstructionPointer(record);
    Dl_info module = {};
    const char* moduleName = UNKNOWN;
    // dladdr finds the loaded object that contains the address. It fails for an address outside
    // all of them, such as a jump through a bad pointer, and the name stays "Unknown".
    if (dladdr(reinterpret_cast<void*>(ip), &module) && module.dli_fname && module.dli_fname[0]) {
        moduleName = FileNamePart(module.dli_fname);
    }
    // REG_CSGSFS packs several 16-bit selectors into one register slot, with the code segment
    // lowest.
    const unsigned codeSegment = Reg(record.context, REG_CSGSFS) & 0xFFFF;
    LogPrintf("%s caused %s Exception (0x%08x)\r\nin module %s at %04x:%016llx\r\n\r\n", s_exeName,
              Crash_ExceptionName(record.code), record.code, moduleName, codeSegment,
              static_cast<unsigned long long>(ip));

    char timeText[64] = "";
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) Crash_FormatTime(local, timeText, sizeof(timeText));
    LogPrintf("Error occurred at %s.\r\n", timeText);
    LogPrintf("%s, run by %s.\r\n", s_exePath, s_userName);
}

void WriteSystem() {
    if (s_haveOsVersion) {
        LogPrintf("Operating system: %u.%u.%u\r\n", s_osVersion[0], s_osVersion[1], s_osVersion[2]);
    } else {
        LogPrintf("Operating system unknown\r\n");
    }
    LogPrintf("%ld processor%s, type %d.\r\n", s_processorCount, s_processorCount >= 2 ? "s" : "",
              PROCESSOR_TYPE_X86_64);

    struct sysinfo memory;
    // Without these figures the log goes on with its next section.
    if (sysinfo(&memory) != 0) return;
    // sysinfo gives its sizes in multiples of mem_unit bytes, so each is scaled before it is
    // converted to megabytes.
    const uint64_t unit = memory.mem_unit;
    const uint64_t total = memory.totalram * unit;
    const uint64_t available = (memory.freeram + memory.bufferram) * unit;
    // Rounded down, with a total of 0 guarded against division: 8000 in total with 2500 available
    // gives 5500 * 100 / 8000 = 68.
    const int inUse = total ? static_cast<int>((total - available) * 100 / total) : 0;
    LogPrintf("%d%% memory in use.\r\n", inUse);
    LogPrintf("%llu MB physical memory.\r\n", static_cast<unsigned long long>(Crash_BytesToMB(total)));
    LogPrintf("%llu MB physical memory free.\r\n", static_cast<unsigned long long>(Crash_BytesToMB(available)));
    LogPrintf("%llu MB page file.\r\n", static_cast<unsigned long long>(Crash_BytesToMB(memory.totalswap * unit)));
    LogPrintf("%llu MB paging file free.\r\n",
              static_cast<unsigned long long>(Crash_BytesToMB(memory.freeswap * unit)));
}

void WriteAccessViolation(const qelCrashRecord& record) {
    // Other faults, a stack overflow included, get no such line.
    if (record.code != CRASH_ACCESS_VIOLATION) return;
    const bool written = (record.context->uc_mcontext.gregs[REG_ERR] & PAGE_FAULT_WRITE) != 0;
    LogPrintf("Access violation at %016llx. The memory could not be %s.\r\n",
              static_cast<unsigned long long>(record.faultAddress), written ? "written" : "read");
}

void WriteContext(const ucontext_t* c) {
    const unsigned long long segments = Reg(c, REG_CSGSFS);
    LogPrintf("\r\nContext:\r\n");
    if (c->uc_flags & CONTEXT_HAS_SS) {
        LogPrintf("SegCs:        0x%08llx SegSs: 0x%08llx\r\n", segments & 0xFFFF, (segments >> 48) & 0xFFFF);
    } else {
        LogPrintf("SegCs:        0x%08llx\r\n", segments & 0xFFFF);
    }
    // The kernel may supply no floating-point state, in which case the pointer is null and 0 is
    // logged.
    const unsigned mxcsr = c->uc_mcontext.fpregs ? c->uc_mcontext.fpregs->mxcsr : 0;
    LogPrintf("MxCsr: 0x%08x EFlags: 0x%08llx\r\n", mxcsr, Reg(c, REG_EFL));
    LogPrintf("Rax: 0x%016llx Rcx: 0x%016llx Rdx: 0x%016llx\r\n", Reg(c, REG_RAX), Reg(c, REG_RCX), Reg(c, REG_RDX));
    LogPrintf("Rbx: 0x%016llx Rsp: 0x%016llx Rbp: 0x%016llx\r\n", Reg(c, REG_RBX), Reg(c, REG_RSP), Reg(c, REG_RBP));
    LogPrintf("Rsi: 0x%016llx Rdi: 0x%016llx R8:  0x%016llx\r\n", Reg(c, REG_RSI), Reg(c, REG_RDI), Reg(c, REG_R8));
    LogPrintf("R9:  0x%016llx R10: 0x%016llx R11: 0x%016llx\r\n", Reg(c, REG_R9), Reg(c, REG_R10), Reg(c, REG_R11));
    LogPrintf("R12: 0x%016llx R13: 0x%016llx R14: 0x%016llx\r\n", Reg(c, REG_R12), Reg(c, REG_R13), Reg(c, REG_R14));
    LogPrintf("R15: 0x%016llx Rip: 0x%016llx\r\n", Reg(c, REG_R15), Reg(c, REG_RIP));
}

void WriteCodeBytes(const qelCrashRecord& record) {
    LogPrintf("\r\nBytes at CS:IP:\r\n");
    const uintptr_t ip = InstructionPointer(record);
    for (int i = 0; i < CODE_BYTES; i++) {
        unsigned char byte;
        if (SafeRead(ip + i, &byte, 1)) {
            LogPrintf("%02x ", byte);
        } else {
            LogPrintf("?? ");
        }
    }
}

void WriteFrame(void* frame) {
    LogPrintf("%016llx\r\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frame)));
}

// The unwinder walks through the signal frame into the faulting code: the
// frames above the faulting instruction are the handler's own and are skipped.
void WriteBacktrace(const qelCrashRecord& record) {
    LogPrintf("\r\n\r\nBacktrace:\r\n");
    void* frames[MAX_FRAMES + HANDLER_FRAMES];
    const int count = backtrace(frames, MAX_FRAMES + HANDLER_FRAMES);
    if (count <= 0) {
        LogPrintf("Could not access stack.\r\n");
        return;
    }
    void* const ip = reinterpret_cast<void*>(InstructionPointer(record));
    int first = 0;
    while (first < count && frames[first] != ip) first++;
    if (first == count) {
        // The walk did not reach the fault: keep the fault and everything walked.
        WriteFrame(ip);
        first = 0;
    }
    // The limit counts from the first frame written, not from the start of the array.
    for (int i = first; i < count && i - first < MAX_FRAMES; i++) WriteFrame(frames[i]);
    LogPrintf("\r\n");
}

void WriteStackLine(uintptr_t address, const uint64_t* words, int wordCount) {
    LogPrintf("0x%016llx: ", static_cast<unsigned long long>(address));
    for (int i = 0; i < WORDS_PER_LINE; i++) {
        if (i < wordCount) {
            LogPrintf("%016llx ", static_cast<unsigned long long>(words[i]));
        } else {
            LogPrintf("         ");
        }
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(words);
    for (int i = 0; i < wordCount * 8; i++) {
        LogPrintf("%c", bytes[i] >= 32 && bytes[i] <= 126 ? bytes[i] : '.');
    }
    LogPrintf("\r\n");
}

// Dumps upward from the stack pointer, four 8-byte words a line, for at most 24 KB or 768 lines.
void WriteStack(const qelCrashRecord& record) {
    LogPrintf("\r\nStack:\r\n");
    const uintptr_t sp = Reg(record.context, REG_RSP);
    uintptr_t end = sp + STACK_DUMP_SIZE;
    // Stops at the thread's stack top when that is nearer. An unknown top of 0 fails the first
    // test and leaves the full size.
    if (record.stackTop > sp && record.stackTop < end) end = record.stackTop;
    for (uintptr_t line = sp; line + 8 <= end; line += WORDS_PER_LINE * 8) {
        // The last line may be short: with 20 bytes left it holds 2 words, and the odd 4 bytes are
        // left out.
        const uintptr_t left = (end - line) / 8;
        const int wordCount = left < WORDS_PER_LINE ? static_cast<int>(left) : WORDS_PER_LINE;
        uint64_t words[WORDS_PER_LINE];
        if (!SafeRead(line, words, static_cast<size_t>(wordCount) * 8)) {
            LogPrintf("Could not access stack.\r\n");
            break;
        }
        WriteStackLine(line, words, wordCount);
    }
    LogPrintf("\r\n");
}

}  // namespace

void Crash_PrepareLog() {
    PreparePaths();
    PrepareSystemFacts();
    void* frames[4];
    backtrace(frames, 4);
    // Loads the time zone ahead of the fault, for the localtime_r call in WriteHeader.
    tzset();
}

bool Crash_WriteLog(const qelCrashRecord& record) {
    // O_TRUNC replaces the log of an earlier crash, and O_SYNC makes each write wait until the
    // data has reached the storage.
    s_logFile = open(s_logPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_SYNC | O_CLOEXEC, 0644);
    if (s_logFile < 0) return false;
    s_fill = 0;

    WriteHeader(record);
    WriteSystem();
    // Puts the fault and system lines in the file before the sections that touch the faulting
    // state, so they survive a second fault there.
    FlushLog();
    if (s_logHook) s_logHook();
    WriteAccessViolation(record);
    WriteContext(record.context);
    WriteCodeBytes(record);
    WriteBacktrace(record);
    WriteStack(record);
    LogPrintf("\r\n===== [end of %s] =====\r\n", CRASH_LOG_NAME);

    FlushLog();
    close(s_logFile);
    s_logFile = -1;
    return true;
}

void Crash_SetLogHook(void (*hook)()) { s_logHook = hook; }

// A signal or si_code without a match gives 0, which is not in the name table, so the log calls it
// "an Unknown" exception.
uint32_t Crash_ExceptionCode(int signal, int signalCode, bool inGuardArea) {
    switch (signal) {
        case SIGSEGV:
            return inGuardArea ? CRASH_STACK_OVERFLOW : CRASH_ACCESS_VIOLATION;
        case SIGBUS:
            return signalCode == BUS_ADRALN ? CRASH_DATATYPE_MISALIGNMENT : CRASH_IN_PAGE_ERROR;
        case SIGILL:
            return signalCode == ILL_PRVOPC ? CRASH_PRIVILEGED_INSTRUCTION : CRASH_ILLEGAL_INSTRUCTION;
        case SIGTRAP:
            return CRASH_BREAKPOINT;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV: return 0xC0000094;
                case FPE_INTOVF: return 0xC0000095;
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                case FPE_FLTRES: return 0xC000008F;
                case FPE_FLTINV: return 0xC0000090;
                case FPE_FLTSUB: return 0xC000008C;
                default: return 0;
            }
        default:
            return 0;
    }
}

const char* Crash_ExceptionName(uint32_t code) {
    for (const qelExceptionName& name : EXCEPTION_NAMES) {
        if (name.code == code) return name.text;
    }
    return "an Unknown";
}

// Adding one byte less than a megabyte before the shift rounds up: 1 byte gives 1, 1048576 gives 1
// and 1048577 gives 2.
uint64_t Crash_BytesToMB(uint64_t bytes) { return (bytes + 0xFFFFF) >> 20; }

void Crash_FormatTime(const struct tm& local, char* out, size_t size) {
    // struct tm counts months from 0 and years from 1900. Clearing the lowest bit turns 37 seconds
    // into 36.
    std::snprintf(out, size, "%d/%d/%d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec & ~1);
}
