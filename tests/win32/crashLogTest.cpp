// The crash log's pieces that do not need a fault: names of faults, memory
// amounts and the time stamp.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "win32/crashLog.h"

namespace crashLogTest {

struct FaultCase {
    const char* name;
    int signal;
    int signalCode;
    bool inGuardArea;
    uint32_t code;
    const char* text;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase FAULT_CASES[] = {
    {"null access", SIGSEGV, SEGV_MAPERR, false, 0xC0000005, "an Access Violation"},
    {"guard page", SIGSEGV, SEGV_ACCERR, true, 0xC00000FD, "a Stack Overflow"},
    {"misaligned bus access", SIGBUS, BUS_ADRALN, false, 0x80000002, "a Data Type Misalignment"},
    {"other bus error", SIGBUS, BUS_OBJERR, false, 0xC0000006, "an In-Page Error"},
    {"integer divide", SIGFPE, FPE_INTDIV, false, 0xC0000094, "an Integer Divide by Zero"},
    {"integer overflow", SIGFPE, FPE_INTOVF, false, 0xC0000095, "an Integer Overflow"},
    {"float divide", SIGFPE, FPE_FLTDIV, false, 0xC000008E, "a Float Divide by Zero"},
    {"float overflow", SIGFPE, FPE_FLTOVF, false, 0xC0000091, "a Float Overflow"},
    {"float underflow", SIGFPE, FPE_FLTUND, false, 0xC0000093, "a Float Underflow"},
    {"float inexact", SIGFPE, FPE_FLTRES, false, 0xC000008F, "a Float Inexact Result"},
    {"float invalid", SIGFPE, FPE_FLTINV, false, 0xC0000090, "a Float Invalid Operation"},
    {"subscript range", SIGFPE, FPE_FLTSUB, false, 0xC000008C, "an Array Bounds Exceeded"},
    {"privileged opcode", SIGILL, ILL_PRVOPC, false, 0xC0000096, "a Privileged Instruction"},
    {"illegal operand", SIGILL, ILL_ILLOPN, false, 0xC000001D, "an Illegal Instruction"},
    {"breakpoint", SIGTRAP, SI_KERNEL, false, 0x80000003, "a Breakpoint"},
};

class CrashFaultNames : public testing::TestWithParam<FaultCase> {};

TEST_P(CrashFaultNames, SignalGivesCodeAndText) {
    const FaultCase& c = GetParam();
    const uint32_t code = Crash_ExceptionCode(c.signal, c.signalCode, c.inGuardArea);
    EXPECT_EQ(code, c.code);
    EXPECT_STREQ(Crash_ExceptionName(code), c.text);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashFaultNames, testing::ValuesIn(FAULT_CASES));

TEST(CrashLog, CodesOutsideTheSignalsHaveTheirOwnLabels) {
    EXPECT_STREQ(Crash_ExceptionName(0xE06D7363), "a C++ Exception");
    EXPECT_STREQ(Crash_ExceptionName(0x12345678), "an Unknown");
}

TEST(CrashLog, MemoryIsRoundedUpToWholeMegabytes) {
    const struct {
        uint64_t bytes;
        uint64_t megabytes;
    } cases[] = {{0, 0}, {1, 1}, {1048576, 1}, {1048577, 2}, {16ull << 30, 16384}};
    for (const auto& c : cases) EXPECT_EQ(Crash_BytesToMB(c.bytes), c.megabytes) << c.bytes;
}

TEST(CrashLog, TimeIsMonthDayYearWithEvenSeconds) {
    struct tm local = {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    char text[64];
    Crash_FormatTime(local, text, sizeof(text));
    EXPECT_STREQ(text, "3/7/2026 09:05:06");

    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
    Crash_FormatTime(local, text, sizeof(text));
    EXPECT_STREQ(text, "12/31/2026 23:59:58");
}

}  // namespace crashLogTest