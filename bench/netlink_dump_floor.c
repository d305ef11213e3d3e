/* The kernel's own share of a report: asks for the three dumps that
 * varnholt-report reads (links without statistics, IPv4 addresses, the IPv4
 * routes of the main table), reads each to its end and parses nothing. With
 * -6, the four that the JSON report needs instead: links, IPv4 addresses,
 * IPv6 addresses and the routes of both families. Exit code 0 when every
 * dump ended with NLMSG_DONE; with -v it prints how many messages each
 * gave. */
#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef SOL_NETLINK
#define SOL_NETLINK 270
#endif

/* One receive holds one batch of dump messages. */
static unsigned char buffer[32 * 1024] __attribute__((aligned(4)));

struct request {
    struct nlmsghdr header;
    union {
        struct ifinfomsg link;
        struct ifaddrmsg address;
        struct rtmsg route;
    } body;
    struct rtattr extMaskHeader;
    unsigned extMask;
};

static int send_dump(int fd, int type, int family, unsigned seq) {
    struct request request;
    memset(&request, 0, sizeof request);
    request.header.nlmsg_type = (unsigned short)type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    size_t body = 0;
    if (type == RTM_GETLINK) {
        request.body.link.ifi_family = AF_UNSPEC;
        body = sizeof request.body.link;
    } else if (type == RTM_GETADDR) {
        request.body.address.ifa_family = (unsigned char)family;
        body = sizeof request.body.address;
    } else {
        request.body.route.rtm_family = (unsigned char)family;
        request.body.route.rtm_table = RT_TABLE_MAIN;
        body = sizeof request.body.route;
    }
    size_t length = NLMSG_LENGTH(body);
    if (type == RTM_GETLINK) {
        /* The attribute follows the aligned body. */
        struct rtattr attribute = {RTA_LENGTH(sizeof(unsigned)), IFLA_EXT_MASK};
        unsigned mask = RTEXT_FILTER_SKIP_STATS;
        unsigned char* at = (unsigned char*)&request + NLMSG_ALIGN(length);
        memcpy(at, &attribute, sizeof attribute);
        memcpy(at + RTA_LENGTH(0), &mask, sizeof mask);
        length = NLMSG_ALIGN(length) + RTA_LENGTH(sizeof mask);
    }
    request.header.nlmsg_len = (unsigned)length;
    return send(fd, &request, length, 0) == (ssize_t)length ? 0 : -1;
}

/* Reads one dump to its end; the number of messages, or -1. */
static long read_dump(int fd, unsigned seq) {
    long messages = 0;
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        size_t left = (size_t)got;
        for (unsigned char* at = buffer; left >= sizeof(struct nlmsghdr);) {
            const struct nlmsghdr* header = (const struct nlmsghdr*)at;
            if (header->nlmsg_len < sizeof(struct nlmsghdr) || header->nlmsg_len > left) break;
            const size_t step = NLMSG_ALIGN(header->nlmsg_len) < left ? NLMSG_ALIGN(header->nlmsg_len) : left;
            at += step;
            left -= step;
            if (header->nlmsg_seq != seq) continue;
            if (header->nlmsg_type == NLMSG_DONE) return messages;
            if (header->nlmsg_type == NLMSG_ERROR) {
                errno = EPROTO;
                return -1;
            }
            ++messages;
        }
    }
}

struct dump {
    int type;
    int family;
    const char* name;
};

/* The text report's dumps, and with -6 the JSON report's. */
static const struct dump text_dumps[] = {
    {RTM_GETLINK, AF_UNSPEC, "links"},
    {RTM_GETADDR, AF_INET, "IPv4 addresses"},
    {RTM_GETROUTE, AF_INET, "IPv4 routes"},
};
static const struct dump json_dumps[] = {
    {RTM_GETLINK, AF_UNSPEC, "links"},
    {RTM_GETADDR, AF_INET, "IPv4 addresses"},
    {RTM_GETADDR, AF_INET6, "IPv6 addresses"},
    {RTM_GETROUTE, AF_UNSPEC, "routes"},
};

int main(int argc, char** argv) {
    int verbose = 0, ipv6 = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-v") == 0) verbose = 1;
        if (strcmp(argv[i], "-6") == 0) ipv6 = 1;
    }
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        perror("netlink_dump_floor: socket");
        return 1;
    }
    const int on = 1;
    setsockopt(fd, SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof on);
    const struct dump* dumps = ipv6 ? json_dumps : text_dumps;
    const unsigned count = ipv6 ? sizeof json_dumps / sizeof *json_dumps : sizeof text_dumps / sizeof *text_dumps;
    for (unsigned i = 0; i < count; ++i) {
        long messages;
        if (send_dump(fd, dumps[i].type, dumps[i].family, i + 1) != 0 || (messages = read_dump(fd, i + 1)) < 0) {
            fprintf(stderr, "netlink_dump_floor: %s: %s\n", dumps[i].name, strerror(errno));
            return 1;
        }
        if (verbose) printf("%s: %ld messages\n", dumps[i].name, messages);
    }
    close(fd);
    return 0;
}
