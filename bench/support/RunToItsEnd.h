#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

// Where a spawned program's standard output and error go: a descriptor of
// this process, or /dev/null for -1. Its input is always /dev/null.
struct ChildOutputs {
    int out = -1;
    int err = -1;
};

// Runs the program (arguments[0], a path) with those outputs and waits for
// it, for at most timeLimit, past which it is killed; true when it exited
// with status 0. The wait sleeps until the program ends (no polling turns),
// so it takes nothing from the CPU the program runs on.
inline bool RunToItsEnd(const std::vector<std::string>& arguments, ChildOutputs outputs = {},
                        std::chrono::milliseconds timeLimit = std::chrono::seconds(60))
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputs.out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputs.out, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (outputs.err >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputs.err, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;

    // The end of the child is awaited on a descriptor of it, within the limit.
    const int childDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (childDescriptor >= 0) {
        pollfd watched{childDescriptor, POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&watched, 1, static_cast<int>(timeLimit.count()));
        } while (ready < 0 && errno == EINTR);
        close(childDescriptor);
        if (ready == 0) kill(child, SIGKILL);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
