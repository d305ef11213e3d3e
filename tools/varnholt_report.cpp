// varnholt-report: prints the adapter report for scripts, one line each.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/exception.h"
#include "report/adapter_report.h"
#include "report/string_line_list.h"
#include "version.h"

// The adapter source of the platform the program is built for.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "sources/windows/system_dlls.h"
#include "sources/windows/windows_source.h"
using SystemAdapterSource = varnholt::WindowsAdapterSource;
#else
#include "sources/linux/source.h"
using SystemAdapterSource = varnholt::LinuxAdapterSource;
#endif

namespace {

constexpr char kUsage[] =
    "Usage: varnholt-report [--help | --version]\n"
    "Prints the IPv4 configuration of every network adapter, one block of\n"
    "Label=value lines per adapter, each block closed by an empty line.\n";

int PrintReport() {
    varnholt::StringLineList lines;
    try {
        SystemAdapterSource source;
        varnholt::WriteAdapterReport(source, lines);
    } catch (const Exception& failure) {
        std::fprintf(stderr, "varnholt-report: %s\n", failure.Message().c_str());
        return 1;
    }
    const std::string text = lines.Text("\n");
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "varnholt-report: cannot write the report: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    varnholt::RestrictDllSearchToSystem32();
    // Lines end in a bare newline on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("varnholt-report %s\n", VARNHOLT_VERSION);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "varnholt-report: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    try {
        return PrintReport();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "varnholt-report: %s\n", failure.what());
        return 1;
    }
}
