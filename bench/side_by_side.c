/* Runs commands in turn, round after round, and prints for each the median
 * wall time of the whole process (fork to exit), its minor page faults and
 * its largest resident set, and its time against the first two commands.
 * Each round starts with the next command, so that no command always runs
 * right after the same other one. A second table gives each command's time
 * against the first two commands' times of the same round: the machine's
 * pace drifts over a run, and a round's commands run at nearly one pace.
 * Standard output of the commands goes to /dev/null; a command that fails
 * ends the benchmark.
 *
 * Usage: side_by_side ROUNDS WARMUP LABEL=PROGRAM [ARG...] [-- LABEL=PROGRAM [ARG...]]...
 *   Each word is one argument as given, so a path may hold blanks; a lone
 *   "--" starts the next command. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxCommands = 8, kMaxArguments = 16 };

struct command {
    const char* label;
    char* argv[kMaxArguments + 1];
    double* ms;
    long* faults;
    long* residentKiB;
};

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* One run: fills the time, faults and resident size; 0 when it exited 0. */
static int run(const struct command* c, double* ms, long* faults, long* residentKiB) {
    const double start = now_ms();
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0) _exit(127);
        execvp(c->argv[0], c->argv);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return -1;
    *ms = now_ms() - start;
    *faults = usage.ru_minflt;
    *residentKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

static int by_double(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}
static int by_long(const void* a, const void* b) {
    const long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}
static double median_double(double* values, int count) {
    qsort(values, (size_t)count, sizeof *values, by_double);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}
/* The value at `fraction` (0 to 1) of values sorted already, the nearest one. */
static double quantile(const double* sorted, int count, double fraction) {
    return sorted[(int)(fraction * (count - 1) + 0.5)];
}
static long median_long(long* values, int count) {
    qsort(values, (size_t)count, sizeof *values, by_long);
    return values[count / 2];
}

/* Takes the command that starts at args[0] (LABEL=PROGRAM, then its
 * arguments up to a lone "--" or the end); returns how many words it took,
 * or -1 when it cannot be taken. */
static int parse(char** args, int available, struct command* c, int rounds) {
    char* equals = strchr(args[0], '=');
    if (equals == NULL || equals[1] == '\0') return -1;
    *equals = '\0';
    c->label = args[0];
    c->argv[0] = equals + 1;
    int count = 1;
    while (count < available && strcmp(args[count], "--") != 0) {
        if (count == kMaxArguments) return -1;
        c->argv[count] = args[count];
        ++count;
    }
    c->argv[count] = NULL;
    c->ms = calloc((size_t)rounds, sizeof *c->ms);
    c->faults = calloc((size_t)rounds, sizeof *c->faults);
    c->residentKiB = calloc((size_t)rounds, sizeof *c->residentKiB);
    return c->ms && c->faults && c->residentKiB ? count : -1;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: side_by_side ROUNDS WARMUP LABEL=PROGRAM [ARG...] [-- LABEL=PROGRAM [ARG...]]...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]), warmup = atoi(argv[2]);
    if (rounds < 1 || warmup < 0) {
        fprintf(stderr, "side_by_side: ROUNDS must be at least 1, WARMUP at least 0\n");
        return 2;
    }
    struct command commands[kMaxCommands];
    int count = 0;
    for (int at = 3; at < argc;) {
        if (count == kMaxCommands) {
            fprintf(stderr, "side_by_side: at most %d commands\n", kMaxCommands);
            return 2;
        }
        const int taken = parse(argv + at, argc - at, &commands[count], rounds);
        if (taken < 0) {
            fprintf(stderr, "side_by_side: cannot take the command '%s' (LABEL=PROGRAM, at most %d words)\n",
                    argv[at], kMaxArguments);
            return 2;
        }
        ++count;
        at += taken + 1;  // past the "--"
    }
    for (int round = -warmup; round < rounds; ++round) {
        for (int step = 0; step < count; ++step) {
            const int i = (step + (round < 0 ? 0 : round)) % count;
            double ms;
            long faults, resident;
            if (run(&commands[i], &ms, &faults, &resident) != 0) {
                fprintf(stderr, "side_by_side: %s (%s) did not exit 0\n", commands[i].label, commands[i].argv[0]);
                return 1;
            }
            if (round < 0) continue;
            commands[i].ms[round] = ms;
            commands[i].faults[round] = faults;
            commands[i].residentKiB[round] = resident;
        }
    }
    /* Each round's time against the first and second command's of the same
     * round, taken before the times are sorted. */
    double* against[kMaxCommands][2];
    for (int i = 0; i < count; ++i) {
        for (int base = 0; base < 2; ++base) {
            against[i][base] = calloc((size_t)rounds, sizeof(double));
            if (against[i][base] == NULL) {
                fprintf(stderr, "side_by_side: no memory for %d rounds' ratios\n", rounds);
                return 1;
            }
            const struct command* by = &commands[count > 1 ? base : 0];
            for (int round = 0; round < rounds; ++round) against[i][base][round] = commands[i].ms[round] / by->ms[round];
        }
    }
    double medians[kMaxCommands];
    for (int i = 0; i < count; ++i) medians[i] = median_double(commands[i].ms, rounds);
    printf("%-24s %9s %9s %9s %13s %15s\n", "median of runs", "ms", "/ first", "/ second", "minor faults",
           "max RSS KiB");
    for (int i = 0; i < count; ++i) {
        printf("%-24s %9.2f %9.2f %9.2f %13ld %15ld\n", commands[i].label, medians[i], medians[i] / medians[0],
               count > 1 ? medians[i] / medians[1] : 1.0, median_long(commands[i].faults, rounds),
               median_long(commands[i].residentKiB, rounds));
    }
    printf("\n%-24s %21s %21s\n", "each round's time", "/ first (quartiles)", "/ second (quartiles)");
    for (int i = 0; i < count; ++i) {
        printf("%-24s", commands[i].label);
        for (int base = 0; base < 2; ++base) {
            double* r = against[i][base];
            qsort(r, (size_t)rounds, sizeof *r, by_double);
            char cell[64];
            snprintf(cell, sizeof cell, "%.2f (%.2f-%.2f)", quantile(r, rounds, 0.5), quantile(r, rounds, 0.25),
                     quantile(r, rounds, 0.75));
            printf(" %21s", cell);
        }
        printf("\n");
    }
    return 0;
}
