// rollfile: asks the running Web server to cycle its access log, its error
// log or both. A successful run writes nothing at all.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "serverwindow.h"

namespace {

[[maybe_unused]] __attribute__((used)) const char kModuleDescription[] = "WBSRV Logfile Cycler";
constexpr char kVersion[] = "V1.0/06-Jun-94";
constexpr char kOptionLetters[] = "aeh";
constexpr int kOptionsEnded = -1;
// Every way rollfile fails ends with -1 (255 to the shell), so a caller that
// checks for it, a Tikora task's failure line among them, needs one number;
// a missing display is one more reason the request could not be made.
constexpr int kFailureStatus = -1;

// The option scanner's state lives for the whole program, as the classic
// scanner's does: one pass over one argument vector.
int OptionIndex = 1;              // next argument to examine
int OptionPosition = 1;           // character inside that argument
int OptionLast = 0;               // last option character examined
char *OptionArgument = nullptr;  // argument of an option that takes one

enum class OptionError { Illegal, NeedsArgument };
constexpr const char *kOptionErrorText[] = {
    ": illegal option -- ",             // OptionError::Illegal
    ": option requires an argument -- ",  // OptionError::NeedsArgument
};

void ReportOptionError(char *const argv[], OptionError error, int c) {
    std::fprintf(stderr, "%s%s%c\n", argv[0], kOptionErrorText[int(error)], c);
}

bool IsOptionLetter(const char *letters, int c) { return c != '\0' && std::strchr(letters, c); }

// Answers the next option letter, '?' for an error, or -1 when the options
// have ended (at "--", at a word that does not begin with '-', or at the end).
int NextOption(int argc, char *const argv[], const char *letters) {
    if (OptionIndex < argc && std::strcmp(argv[OptionIndex], "-") == 0) {
        ++OptionIndex;
        return IsOptionLetter(letters, '-') ? '-' : '?';
    }
    if (OptionPosition == 1) {
        if (OptionIndex >= argc || argv[OptionIndex][0] != '-') return kOptionsEnded;
        if (std::strcmp(argv[OptionIndex], "--") == 0) {
            ++OptionIndex;
            return kOptionsEnded;
        }
    }
    const char *word = argv[OptionIndex];
    int c = static_cast<unsigned char>(word[OptionPosition]);
    OptionLast = c;
    const char *letter = IsOptionLetter(letters, c) && c != ':' ? std::strchr(letters, c) : nullptr;
    if (!letter) {
        ReportOptionError(argv, OptionError::Illegal, c);
        if (word[++OptionPosition] == '\0') {
            ++OptionIndex;
            OptionPosition = 1;
        }
        return '?';
    }
    if (letter[1] == ':') {
        if (word[OptionPosition + 1] != '\0') {
            OptionArgument = const_cast<char *>(&word[OptionPosition + 1]);
            ++OptionIndex;
        } else if (++OptionIndex >= argc) {
            ReportOptionError(argv, OptionError::NeedsArgument, c);
            OptionPosition = 1;
            return '?';
        } else {
            OptionArgument = argv[OptionIndex++];
        }
        OptionPosition = 1;
        return c;
    }
    if (word[++OptionPosition] == '\0') {
        OptionPosition = 1;
        ++OptionIndex;
    }
    OptionArgument = nullptr;
    return c;
}

[[noreturn]] void PrintUsage() {
    std::printf("\nrollfile %s\nusage:\n", kVersion);
    std::printf("    rollfile [-a] [-e] [-h]\n\n");
    std::printf("-a  Cycle the access log\n");
    std::printf("-e  Cycle the error log\n");
    std::printf("-h  Show this information (also '-?')\n\n");
    std::printf("If no options given, cycles only the access log.\n");
    std::printf("NOTE: The server must be running for this to work.\n\n");
    std::printf("Active log(s) renamed as \".001\", and previous old log(s) renamed\n");
    std::printf("from \".001\" to \".002\" and so forth up to 30 cycles. The\n");
    std::printf("oldest is deleted.\n");
    std::exit(kFailureStatus);
}

BOOL CycleServerLogs(int flags) {
    HWND server = FindServerWindow();
    if (!server) return FALSE;
    return PostMessage(server, WM_CYCLELOGS, WPARAM(flags), 0);
}

}  // namespace

int main(int argc, char *argv[]) {
    SaveModuleInstance(LocateModuleInstance());
    int flags = 0;
    for (int c; (c = NextOption(argc, argv, kOptionLetters)) != kOptionsEnded;) {
        switch (c) {
        case 'a':
            flags |= CYCLE_ACCESS_LOG;
            break;
        case 'e':
            flags |= CYCLE_ERROR_LOG;
            break;
        case 'h':
        case '?':
            PrintUsage();
        default:
            break;
        }
    }
    if (flags == 0) flags = CYCLE_ACCESS_LOG;
    if (!ServerDisplayReachable("rollfile")) return kFailureStatus;
    if (!CycleServerLogs(flags)) {
        std::printf("It doesn't appear that the Web server 'wbsrv' is running.\n");
        PrintUsage();
    }
    return 0;
}
