/* Starts COUNT idle processes of assorted names, command lines and owners,
 * as a busy machine holds them, and returns once every one of them has
 * taken its name, its command line and its owner; they stay, doing
 * nothing, until they are killed (the benchmarks start them inside a
 * process namespace of their own, whose end ends them all).
 *
 * The processes are forked, not started anew, so that ten thousand of them
 * cost little memory. Each takes its name with PR_SET_NAME and writes its
 * command line over the arguments of this program, which PADDING makes
 * long enough; one in three then runs as a normal user (uid 1000) and one
 * in three as nobody. The names cycle through the DHCP clients the report
 * looks for (udhcpc, connmand, dhcpcd, dhclient, with long command lines
 * on links that do not exist) and common programs.
 *
 * Usage: idle_processes COUNT PADDING
 * Exit code 0 when all COUNT run; otherwise 1 and what failed. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

static const char* const kNames[] = {"udhcpc", "bash",   "connmand", "sleep",  "dhcpcd",
                                     "python3", "dhclient", "cron",   "sshd",   "firefox"};
enum { kNameCount = sizeof kNames / sizeof kNames[0] };
/* A vendor class long enough to make udhcpc's command line about 800 bytes. */
static const char kVendor[] =
    "bench-vendor-class-0123456789-abcdefghijklmnopqrstuvwxyz-0123456789-abcdefghijklmnopqrstuvwxyz-"
    "bench-vendor-class-0123456789-abcdefghijklmnopqrstuvwxyz-0123456789-abcdefghijklmnopqrstuvwxyz-"
    "bench-vendor-class-0123456789-abcdefghijklmnopqrstuvwxyz-0123456789-abcdefghijklmnopqrstuvwxyz-"
    "bench-vendor-class-0123456789-abcdefghijklmnopqrstuvwxyz-0123456789-abcdefghijklmnopqrstuvwxyz-"
    "bench-vendor-class-0123456789-abcdefghijklmnopqrstuvwxyz-0123456789-abcdefghijklmnopqrstuvwxyz-"
    "bench-vendor-class-0123456789-abcdefghijklmnopqrstuvwxyz-0123456789-abcdefghijklmnopqrstuvwxyz-"
    "bench-vendor-class-0123456789-abcdefghijklmnopqrstuvwxyz-0123456789-abcdefghijklmnopqrstuvwxyz-";

/* Writes the command line of process `n` with name `name` to `out`, each
 * word ended by a NUL; returns its length. */
static size_t command_line(int n, const char* name, char* out, size_t size) {
    if (strcmp(name, "udhcpc") == 0) {
        snprintf(out, size, "udhcpc\n-b\n-i\nidle%d\n-s\n/usr/share/udhcpc/default.script\n-p\n/run/udhcpc.idle%d.pid"
                 "\n-x\nhostname:bench-machine-with-a-long-host-name-%d\n-O\nstaticroutes\n-O\nsearch\n-V\n%.*s", n, n, n,
                 600, kVendor);
    } else if (strcmp(name, "dhclient") == 0) {
        snprintf(out, size, "/sbin/dhclient\n-4\n-v\n-pf\n/run/dhclient.idle%d.pid\n-lf\n"
                 "/var/lib/dhcp/dhclient.idle%d.leases\n-I\n-df\n/var/lib/dhcp/dhclient6.idle%d.leases\nidle%d", n, n, n, n);
    } else if (strcmp(name, "dhcpcd") == 0) {
        snprintf(out, size, "dhcpcd\n-4\n-b\n-q\n--noarp\n--hostname\nbench-machine-%d\nidle%d", n, n);
    } else if (strcmp(name, "connmand") == 0) {
        snprintf(out, size, "/usr/sbin/connmand\n-n\n--nodnsproxy\n--noplugin=vpn,wifi\n-i\nidle%d", n);
    } else {
        snprintf(out, size, "%s\n--idle\n%d", name, n);
    }
    const size_t length = strlen(out) + 1;
    for (char* at = out; *at != '\0'; ++at) {
        if (*at == '\n') *at = '\0';
    }
    return length;
}

/* In the child: takes name, command line and owner, says so on `ready`,
 * and waits to be killed. */
static void become(int n, char** argv, int ready) {
    const char* name = kNames[n % kNameCount];
    prctl(PR_SET_NAME, name, 0, 0, 0);
    /* The arguments lie one after another: their whole span is the space
     * for the new command line, NULs after it. */
    char* start = argv[0];
    char* end = argv[2] + strlen(argv[2]);
    char line[2048];
    size_t length = command_line(n, name, line, sizeof line);
    memset(start, 0, (size_t)(end - start));
    if (length > (size_t)(end - start)) length = (size_t)(end - start);
    memcpy(start, line, length);
    if (n % 3 == 1 && (setgid(1000) != 0 || setuid(1000) != 0)) _exit(3);
    if (n % 3 == 2 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const char one = 1;
    if (write(ready, &one, 1) != 1) _exit(4);
    close(ready);
    for (;;) pause();
}

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[1]) < 1 || strlen(argv[2]) < 2048) {
        fprintf(stderr, "usage: idle_processes COUNT PADDING (COUNT at least 1, PADDING at least 2048 characters)\n");
        return 2;
    }
    const int count = atoi(argv[1]);
    int ready[2];
    if (pipe(ready) != 0) {
        perror("idle_processes: pipe");
        return 1;
    }
    /* A holder forks them and stays as their parent; this process waits
     * for their word and returns. */
    const pid_t holder = fork();
    if (holder < 0) {
        perror("idle_processes: fork");
        return 1;
    }
    if (holder == 0) {
        close(ready[0]);
        setsid();
        signal(SIGCHLD, SIG_IGN);  /* none is left a zombie */
        for (int n = 0; n < count; ++n) {
            const pid_t child = fork();
            if (child < 0) {
                fprintf(stderr, "idle_processes: fork of process %d of %d: %s\n", n + 1, count, strerror(errno));
                break;
            }
            if (child == 0) become(n, argv, ready[1]);
        }
        close(ready[1]);
        prctl(PR_SET_NAME, "idle-holder", 0, 0, 0);
        for (;;) pause();
    }
    close(ready[1]);
    int started = 0;
    char word[256];
    for (;;) {
        const ssize_t got = read(ready[0], word, sizeof word);
        if (got > 0) {
            started += (int)got;
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    if (started != count) {
        fprintf(stderr, "idle_processes: only %d of %d processes started\n", started, count);
        return 1;
    }
    printf("%d idle processes, held by process %d\n", count, (int)holder);
    return 0;
}
