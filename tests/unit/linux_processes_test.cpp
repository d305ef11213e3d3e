// Which processes and pid files count as a DHCP client's evidence, on
// fixture roots: root's, alive, of this network namespace, named in a pid
// file only root can have written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sources/linux/system/processes.h"
#include "sources/linux/system/users.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

using testing::TempRoot;

// The four numbers on the Uid line are the real, effective, saved and file system user ids, all
// root's here.
constexpr char kAlive[] = "Name:\tdhclient\nState:\tS (sleeping)\nTgid:\t42\nUid:\t0\t0\t0\t0\n";

// The defaults describe a process of our own namespace that does not count, so a case that is to
// count has to say so.
struct ProcessCase {
    const char* what;
    std::string status;        // proc/42/status
    bool sameNamespace = true;  // proc/42/ns/net: ours, another, or none
    // When false, the test makes no proc/42/ns/net at all, and sameNamespace has no effect.
    bool namespaceReadable = true;
    bool counts = false;
};

TEST(LinuxProcesses, OnlyALiveRootProcessOfThisNamespaceCounts) {
    // Two rows have a Uid line that mixes root with user 1000, once in the real id and once in the
    // effective one. Neither may count, so it is not enough that one of the two is root's. A
    // missing State or Uid line also means no.
    const std::vector<ProcessCase> cases = {
        {"root's, sleeping", kAlive, true, true, true},
        {"root's, running", "State:\tR (running)\nUid:\t0\t0\t0\t0\n", true, true, true},
        {"a zombie (exited, not yet reaped)", "State:\tZ (zombie)\nUid:\t0\t0\t0\t0\n", true, true, false},
        {"dead", "State:\tX (dead)\nUid:\t0\t0\t0\t0\n", true, true, false},
        {"another user's", "State:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\n", true, true, false},
        {"a user's set-user-id program (effective uid 0)", "State:\tS (sleeping)\nUid:\t1000\t0\t0\t0\n", true,
         true, false},
        {"root's real uid, another effective one", "State:\tS (sleeping)\nUid:\t0\t1000\t1000\t1000\n", true, true,
         false},
        {"no Uid line", "State:\tS (sleeping)\n", true, true, false},
        {"no State line", "Uid:\t0\t0\t0\t0\n", true, true, false},
        {"of another network namespace", kAlive, false, true, false},
        {"whose network namespace cannot be read", kAlive, true, false, false},
    };
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        root.Write("proc/42/status", c.status);
        // This file stands for the network namespace of the reading thread, with which that of
        // process 42 is compared.
        root.Write("proc/thread-self/ns/net", "ours");
        if (c.namespaceReadable) {
            if (c.sameNamespace) {
                // The target is relative to proc/42/ns, so it leads to proc/thread-self/ns/net,
                // and both paths reach the same file.
                root.Symlink("proc/42/ns/net", "../../thread-self/ns/net");
            } else {
                // A separate file with other content, so that it differs from ours in both
                // respects.
                root.Write("proc/42/ns/net", "theirs");
            }
        }
        EXPECT_EQ(LiveProcessOf(RootFiles(root.Path()), "42", {0}), c.counts);
    }
    // A privilege-separation user counts where the caller names it.
    TempRoot root;
    // All four ids are 101, so the result depends only on whether the caller's list holds 101.
    root.Write("proc/42/status", "State:\tS (sleeping)\nUid:\t101\t101\t101\t101\n");
    root.Write("proc/thread-self/ns/net", "ours");
    root.Symlink("proc/42/ns/net", "../../thread-self/ns/net");
    EXPECT_FALSE(LiveProcessOf(RootFiles(root.Path()), "42", {0}));
    EXPECT_TRUE(LiveProcessOf(RootFiles(root.Path()), "42", {0, 101}));
    root.Write("run/dhcpcd.pid", "42\n");
    root.Write("proc/42/comm", "dhcpcd\n");
    // Without a list of users only root's processes count, so a daemon that has dropped to its own
    // user must be named by the caller, as on the next line.
    EXPECT_FALSE(PidFileNamesLiveProcess(RootFiles(root.Path()), "run/dhcpcd.pid", {"dhcpcd"}));
    EXPECT_TRUE(PidFileNamesLiveProcess(RootFiles(root.Path()), "run/dhcpcd.pid", {"dhcpcd"}, {0, 101}));
}

// A pid file is evidence only where no one but root (the root folder's
// owner) can have written it, and only of a live process of root's of the
// right name: a pid reused by another user's process of that name is none.
TEST(LinuxProcesses, APidFileCountsOnlyWhereRootWroteItForARootProcess) {
    struct Case {
        const char* what;
        mode_t mode;
        bool symlink;
        std::string comm, status;
        bool counts;
    };
    // Each row that must not count differs from the first in one respect only: the mode, the link,
    // the program name or the status. A wrong result thus points to the check that failed.
    const std::vector<Case> cases = {
        {"root's pid file, root's dhclient", 0644, false, "dhclient\n", kAlive, true},
        {"a pid file that the group may write", 0664, false, "dhclient\n", kAlive, false},
        {"a pid file that anyone may write", 0646, false, "dhclient\n", kAlive, false},
        {"a symbolic link to a pid file", 0644, true, "dhclient\n", kAlive, false},
        {"the pid now another program's", 0644, false, "sleep\n", kAlive, false},
        {"the pid reused by another user's dhclient", 0644, false, "dhclient\n",
         "State:\tS (sleeping)\nUid:\t1000\t1000\t1000\t1000\n", false},
        {"a zombie dhclient named in a leftover pid file", 0644, false, "dhclient\n",
         "State:\tZ (zombie)\nUid:\t0\t0\t0\t0\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        root.Write("run/real.pid", "42\n");
        // The mode is set explicitly because the one a new file gets depends on the umask. It goes
        // to the real file, so in the symbolic link case the target is a proper 0644 file and only
        // the link can be the reason for refusal.
        ASSERT_EQ(::chmod((root.Path() + "/run/real.pid").c_str(), c.mode), 0);
        if (c.symlink) root.Symlink("run/dhclient.pid", "real.pid");
        const std::string pidFile = c.symlink ? "run/dhclient.pid" : "run/real.pid";
        root.Write("proc/42/comm", c.comm);
        root.Write("proc/42/status", c.status);
        root.Write("proc/thread-self/ns/net", "ours");
        // The namespace is ours in every case here, so it cannot be what decides.
        root.Symlink("proc/42/ns/net", "../../thread-self/ns/net");
        EXPECT_EQ(PidFileNamesLiveProcess(RootFiles(root.Path()), pidFile, {"dhclient"}), c.counts);
    }
}

TEST(LinuxProcesses, APidFileOfAnotherOwnerIsNoneOfRoots) {
    // An ordinary user cannot give a file away, so the chown below would fail.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempRoot root;
    root.Write("run/dhclient.pid", "42\n");
    const RootFiles files(root.Path());
    // Checked before the change of owner, so that the refusal afterwards can come only from the
    // owner.
    EXPECT_TRUE(PidFileOfRoot(files, "run/dhclient.pid"));
    ASSERT_EQ(::chown((root.Path() + "/run/dhclient.pid").c_str(), 1000, 1000), 0);
    EXPECT_FALSE(PidFileOfRoot(files, "run/dhclient.pid")) << "a file of user 1000 below root's folder";
}

TEST(LinuxUsers, LooksUpASystemUserByName) {
    TempRoot root;
    // systemd-networkx has the wanted name as its prefix and another id, and the last line has no
    // fields at all. Looking up "systemd", a prefix of two entries, must find nothing, so only a
    // whole name matches.
    root.Write("etc/passwd", "root:x:0:0:root:/root:/bin/bash\nsystemd-network:x:998:998:systemd Network "
                             "Management:/:/usr/sbin/nologin\nsystemd-networkx:x:5:5::/:/bin/false\nbroken\n");
    const RootFiles files(root.Path());
    EXPECT_EQ(SystemUserId(files, "systemd-network"), 998u);
    // Root's id 0 is a real answer, distinct from the nullopt of an unknown name. Callers must
    // test for a value, not for zero.
    EXPECT_EQ(SystemUserId(files, "root"), 0u);
    EXPECT_EQ(SystemUserId(files, "systemd"), std::nullopt);
    EXPECT_EQ(SystemUserId(files, "broken"), std::nullopt);
    EXPECT_EQ(SystemUserId(files, ""), std::nullopt);
    // Below a folder that does not exist there is no etc/passwd, and even root is then unknown.
    EXPECT_EQ(SystemUserId(RootFiles(root.Path() + "/nothing"), "root"), std::nullopt);
}

}  // namespace
}  // namespace varnholt
