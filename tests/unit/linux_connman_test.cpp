// Which of ConnMan's services count: the states in which a service is
// connected or connecting, and only a connmand of this network namespace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connman.h"
#include "sources/linux/dhcp/client_processes.h"
#include "testing/temp_root.h"

namespace varnholt {
namespace {

// ConnMan's service states (its doc/service-api.txt): a service asks for or
// holds an address from association to online; idle, failure and
// disconnect hold none.
TEST(ConnmanStates, ConnectedAndConnectingServicesCountIdleOnesDoNot) {
    struct Case {
        const char* state;
        bool active;
    };
    const std::vector<Case> cases = {
        {"idle", false},        {"failure", false}, {"association", true}, {"configuration", true},
        {"ready", true},        {"online", true},   {"disconnect", false}, {"", false},
        {"Online", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnmanServiceActive(c.state), c.active) << '"' << c.state << '"';
}

// connmand is looked for among the processes: one of another network
// namespace serves other links, whatever its name.
TEST(ConnmanProcess, OnlyAConnmandOfThisNetworkNamespaceRunsHere) {
    // A namespace is one file: ours is process 70's where it links to it.
    struct Case {
        const char* what;
        std::string comm;
        bool sameNamespace;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"connmand here", "connmand\n", true, true},
        {"connmand of another namespace", "connmand\n", false, false},
        {"another program here", "connmand-vpn\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempRoot root;
        root.Write("var/lib/connman/.keep", "");
        root.Write("proc/70/comm", c.comm);
        root.Write("proc/70/ns/net", "theirs");
        if (c.sameNamespace) {
            root.Symlink("proc/thread-self/ns/net", "../../70/ns/net");
        } else {
            root.Write("proc/thread-self/ns/net", "ours");
        }
        const RootFiles files(root.Path());
        DhcpClientProcesses processes(files);
        EXPECT_EQ(processes.ConnmanRuns(), c.runs);
    }
}

}  // namespace
}  // namespace varnholt
