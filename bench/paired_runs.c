/* Times two commands in alternating pairs and prints the median of each and
 * the median of the per-pair ratios. Each command runs in DIR with its
 * standard input from INPUT and its standard output and error on /dev/null.
 * Usage: paired_runs PAIRS DIR INPUT PROGRAM-A PROGRAM-B */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Wall time of one whole run, from fork to the end of the child. */
static double timeRun(const char* dir, const char* input, const char* program)
{
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input, O_RDONLY);
        const int null = open("/dev/null", O_WRONLY);
        if (in < 0 || null < 0 || chdir(dir) != 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(program, program, (char*)NULL);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double elapsed = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", program);
        exit(1);
    }
    return elapsed;
}

static int compare(const void* a, const void* b)
{
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count)
{
    qsort(values, (size_t)count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2.0;
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s PAIRS DIR INPUT PROGRAM-A PROGRAM-B\n", argv[0]);
        return 2;
    }
    const int pairs = atoi(argv[1]);
    if (pairs < 1) {
        return 2;
    }
    double* a = malloc(sizeof(double) * (size_t)pairs);
    double* b = malloc(sizeof(double) * (size_t)pairs);
    double* ratio = malloc(sizeof(double) * (size_t)pairs);
    if (!a || !b || !ratio) {
        return 1;
    }
    for (int i = 0; i < 20; ++i) { /* warm the caches */
        timeRun(argv[2], argv[3], argv[4]);
        timeRun(argv[2], argv[3], argv[5]);
    }
    for (int i = 0; i < pairs; ++i) {
        /* Alternate which one goes first, so neither always runs warmer. */
        if (i % 2 == 0) {
            a[i] = timeRun(argv[2], argv[3], argv[4]);
            b[i] = timeRun(argv[2], argv[3], argv[5]);
        } else {
            b[i] = timeRun(argv[2], argv[3], argv[5]);
            a[i] = timeRun(argv[2], argv[3], argv[4]);
        }
        ratio[i] = a[i] / b[i];
    }
    printf("median wall time: %.1f us (%s), %.1f us (%s)\n", median(a, pairs) * 1e6, argv[4],
           median(b, pairs) * 1e6, argv[5]);
    printf("median ratio of paired runs: %.3f\n", median(ratio, pairs));
    free(a);
    free(b);
    free(ratio);
    return 0;
}
