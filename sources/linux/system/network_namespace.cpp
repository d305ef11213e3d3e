#include "sources/linux/system/network_namespace.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace varnholt {
namespace {

// The identity (device and inode) of a file below the root, or false.
bool Identify(const RootFiles& files, const std::string& relative, struct stat& info) {
    return ::stat(files.Path(relative).c_str(), &info) == 0;
}

// Compares the file `name` of the calling thread's proc folder with process
// `pid`'s. thread-self: a thread may have entered a namespace of its own
// (setns), and the netlink socket is opened in the thread's; kernels before
// 3.17 lack it, and there the process's own is compared.
NamespaceMatch CompareWithProcess(const RootFiles& files, std::string_view pid, const std::string& name) {
    struct stat own {}, other {};
    if (!Identify(files, "proc/thread-self/" + name, own) && !Identify(files, "proc/self/" + name, own)) {
        return NamespaceMatch::kUnknown;
    }
    if (!Identify(files, "proc/" + std::string(pid) + "/" + name, other)) return NamespaceMatch::kUnknown;
    return own.st_dev == other.st_dev && own.st_ino == other.st_ino ? NamespaceMatch::kSame : NamespaceMatch::kOther;
}

}  // namespace

NamespaceMatch NetworkNamespaceOfProcess(const RootFiles& files, std::string_view pid) {
    // Two processes share a network namespace exactly when their ns/net
    // files are one (same device and inode). Reading another process's
    // needs the right to inspect it; without it, proc's net folder, which
    // shows each process the files of its own network namespace, tells as
    // well: each namespace has its own net/dev entry, with an inode of its own.
    const NamespaceMatch byNamespaceFile = CompareWithProcess(files, pid, "ns/net");
    if (byNamespaceFile != NamespaceMatch::kUnknown) return byNamespaceFile;
    return CompareWithProcess(files, pid, "net/dev");
}

NamespaceMatch NetworkNamespaceOfInit(const RootFiles& files) { return NetworkNamespaceOfProcess(files, "1"); }

IndexedFiles IndexedFilesFor(NamespaceMatch match) {
    return match == NamespaceMatch::kOther ? IndexedFiles::kIgnore : IndexedFiles::kRead;
}

}  // namespace varnholt
