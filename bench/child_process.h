// A piece of a benchmark run in a child process of its own, so that its peak resident size
// and its processor time are its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

/// What the child wrote, with its peak resident size and its user and system time.
struct ChildOutput {
    std::string text;
    double peakMegabytes = 0;
    double cpuSeconds = 0;
};

/// Runs `work` in a forked child, which writes its results to the stream given; throws when
/// the child cannot be made or does not end well.
inline ChildOutput runInChildProcess(const std::function<void(std::FILE* out)>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("no child process");
    if (child == 0) {
        close(fds[0]);
        std::FILE* out = fdopen(fds[1], "w");
        work(out);
        std::fclose(out);
        _exit(0);
    }
    close(fds[1]);
    ChildOutput output;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.text.append(buffer, std::size_t(got));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process failed");
    output.peakMegabytes = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    output.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return output;
}
