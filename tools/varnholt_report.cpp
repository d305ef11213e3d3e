// varnholt-report: prints the adapter report for scripts, one line each, or
// as one JSON document (--json).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/safe_text.h"
#include "report/adapter_evidence.h"
#include "report/adapter_json.h"
#include "report/adapter_report.h"
#include "report/stream_line_list.h"
#include "version.h"

// The adapter source of the platform the program is built for.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "sources/windows/system_dlls.h"
#include "sources/windows/windows_source.h"
using SystemAdapterSource = varnholt::WindowsAdapterSource;
#else
#include <signal.h>

#include "sources/linux/source.h"
using SystemAdapterSource = varnholt::LinuxAdapterSource;
#endif

namespace {

constexpr char kUsage[] =
    "Usage: varnholt-report [--json | --explain | --help | --version]\n"
    "Prints the IPv4 configuration of every network adapter, one block of\n"
    "Label=value lines per adapter, each block closed by an empty line;\n"
    "with --json, as one JSON document; with --explain, the sources each\n"
    "adapter's facts come from and whether each counted.\n";

// Writes `text` to standard output and flushes it. On failure says on
// standard error what could not be written and why, and returns false.
bool WriteOut(std::string_view text, const char* what) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    std::fprintf(stderr, "varnholt-report: cannot write %s: %s\n", what, std::strerror(errno));
    return false;
}

void PrintFailure(const Exception& failure) {
    std::fprintf(stderr, "varnholt-report: %s\n", failure.Message().c_str());
}

// Lines that `write(source, lines)` writes from the system's adapter
// source go out as they come, through a buffer of fixed size. The adapter
// query comes before the first line, so a failed report writes nothing.
template <typename Write>
int PrintLines(bool explain, Write write) {
    varnholt::StreamLineList lines(stdout);
    try {
        SystemAdapterSource source;
        if (explain) source.Explain();
        write(source, lines);
        lines.Finish();
    } catch (const Exception& failure) {
        PrintFailure(failure);
        return 1;
    }
    return 0;
}

int PrintReport() {
    return PrintLines(false, [](SystemAdapterSource& source, varnholt::LineList& lines) {
        varnholt::WriteAdapterReport(source, lines);
    });
}

// Each adapter's evidence, written as the report's lines are.
int PrintEvidence() {
    return PrintLines(true, [](SystemAdapterSource& source, varnholt::LineList& lines) {
        varnholt::WriteAdapterEvidence(source, source, lines);
    });
}

// Standard output through its stdio buffer, piece by piece; after the first
// failure nothing more is written and the failure's errno is kept.
class StandardOutput : public varnholt::TextSink {
public:
    void Write(std::string_view text) override {
        if (error_ == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Failed();
    }
    // Flushes what is buffered; false, with the message on standard error,
    // when any of it could not be written.
    bool Finish() {
        if (error_ == 0 && std::fflush(stdout) != 0) Failed();
        if (error_ == 0) return true;
        std::fprintf(stderr, "varnholt-report: cannot write the report: %s\n", std::strerror(error_));
        return false;
    }

private:
    void Failed() { error_ = errno != 0 ? errno : EIO; }

    int error_ = 0;
};

// The adapter query comes before the first piece is written, so a failure
// of the report leaves standard output empty.
int PrintJsonReport() {
    // A document of many adapters runs to megabytes: written in pieces of
    // 64 KiB, not of the pipe's 4 KiB.
    static char buffer[64 * 1024];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    StandardOutput out;
    try {
        SystemAdapterSource source;
        varnholt::WriteAdapterJson(source, out);
    } catch (const Exception& failure) {
        PrintFailure(failure);
        return 1;
    }
    return out.Finish() ? 0 : 1;
}

int UsageError(const std::string& complaint) {
    std::fprintf(stderr, "varnholt-report: %s\n%s", complaint.c_str(), kUsage);
    return 2;
}

// An argument as a usage error shows it: escaped as a report value is, so
// that a terminal escape sequence, a line break or bytes that are not UTF-8
// are shown, not acted on.
std::string Shown(std::string_view argument) { return "'" + varnholt::VisibleText(argument) + "'"; }

int Run(int argc, char** argv) {
    if (argc == 1) return PrintReport();
    const std::string_view option = argv[1];
    if (option != "--help" && option != "--version" && option != "--json" && option != "--explain") {
        return UsageError("unknown argument " + Shown(option));
    }
    if (argc > 2) {
        return UsageError("extra argument " + Shown(argv[2]) + " after " + Shown(option) + ", which stands alone");
    }
    if (option == "--help") return WriteOut(kUsage, "the help text") ? 0 : 1;
    if (option == "--version") {
        return WriteOut("varnholt-report " VARNHOLT_VERSION "\n", "the version") ? 0 : 1;
    }
    if (option == "--explain") return PrintEvidence();
    return PrintJsonReport();
}

#ifndef _WIN32
// When the reader of the output goes away (`| head -1`), the next write ends
// the program by SIGPIPE, as it ends other filters, silently: whatever the
// parent left the signal at, ignored or blocked, it is set back to its
// default and let through.
void EndBySigpipeWhenTheReaderGoes() {
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    varnholt::RestrictDllSearchToSystem32();
    // Lines end in a bare newline on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    EndBySigpipeWhenTheReaderGoes();
#endif
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "varnholt-report: %s\n", failure.what());
        return 1;
    }
}
