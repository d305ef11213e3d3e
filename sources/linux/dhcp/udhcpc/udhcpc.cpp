#include "udhcpc.h"

#include "sources/linux/system/processes.h"

namespace varnholt {
namespace {

// The short options of udhcpc that take a value, as its help lists them.
constexpr std::string_view kShortWithValue = "isptTArOxFVHhcP";
// Its long options that take a value, given in the next argument unless
// written "--name=value".
constexpr std::string_view kLongWithValue[] = {
    "--interface", "--script",  "--pidfile",  "--retries", "--timeout",   "--tryagain", "--request",
    "--request-option", "--vendorclass", "--hostname", "--clientid", "--fqdn", "--client-port",
};

std::vector<std::string_view> Arguments(std::string_view cmdline) {
    std::vector<std::string_view> arguments;
    while (!cmdline.empty()) {
        const std::size_t end = cmdline.find('\0');
        arguments.push_back(cmdline.substr(0, end));
        if (end == std::string_view::npos) break;
        cmdline.remove_prefix(end + 1);
    }
    return arguments;
}

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool TakesValue(std::string_view longOption) {
    for (std::string_view name : kLongWithValue) {
        if (name == longOption) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> UdhcpcInterface(std::string_view cmdline) {
    const std::vector<std::string_view> arguments = Arguments(cmdline);
    std::size_t first = 1;  // the first argument after the program's name
    if (arguments.empty()) return std::nullopt;
    if (BaseName(arguments[0]) == "busybox") {
        if (arguments.size() < 2 || BaseName(arguments[1]) != "udhcpc") return std::nullopt;
        first = 2;
    } else if (BaseName(arguments[0]) != "udhcpc") {
        return std::nullopt;
    }
    std::string interface = "eth0";
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (argument == "--") break;
        if (argument.substr(0, 2) == "--") {
            const std::size_t equals = argument.find('=');
            const std::string_view name = argument.substr(0, equals);
            if (name == "--interface" && equals != std::string_view::npos) {
                interface = argument.substr(equals + 1);
            } else if (name == "--interface" && hasNext) {
                interface = arguments[++i];
            } else if (equals == std::string_view::npos && TakesValue(name)) {
                ++i;
            }
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-') continue;
        // A cluster of short options ("-fqi eth0"): the first that takes a
        // value takes the rest of the argument, or else the next one.
        for (std::size_t at = 1; at < argument.size(); ++at) {
            const char option = argument[at];
            if (option == 'a') break;  // -a[MSEC]: the rest is its value
            if (kShortWithValue.find(option) == std::string_view::npos) continue;
            const std::string_view value = at + 1 < argument.size() ? argument.substr(at + 1)
                                           : hasNext                 ? arguments[++i]
                                                                     : std::string_view();
            if (option == 'i' && !value.empty()) interface = value;
            break;
        }
    }
    if (interface.empty()) return std::nullopt;
    return interface;
}

std::optional<std::string_view> UdhcpcPidInterface(std::string_view fileName) {
    return NameBetween(fileName, "udhcpc.", ".pid");
}

void MarkRunningUdhcpcs(const RootFiles& files, LeaseCandidates& candidates, DhcpClientProcesses& processes,
                        bool linkInQuestion) {
    for (const std::string& entry : files.List("run")) {
        const auto name = UdhcpcPidInterface(entry);
        const auto index = name ? candidates.IndexOf(*name) : std::nullopt;
        if (!index || !PidFileNamesLiveProcess(files, "run/" + entry, {"udhcpc", "busybox"})) continue;
        candidates.From([&] { return "udhcpc's pid file " + files.Path("run/" + entry) + " (a live udhcpc)"; });
        candidates.RunsDhcp(*index, DhcpClient::kUdhcpc);
    }
    if (!linkInQuestion) return;
    for (const ProcessCommandLine& process : processes.UdhcpcCommandLines()) {
        const auto interface = UdhcpcInterface(process.arguments);
        const auto index = interface ? candidates.IndexOf(*interface) : std::nullopt;
        if (!index || !InThisNamespace(files, process.pid)) continue;
        candidates.From([&] { return "udhcpc process " + process.pid + " (its command line names the link)"; });
        candidates.RunsDhcp(*index, DhcpClient::kUdhcpc);
    }
}

}  // namespace varnholt
