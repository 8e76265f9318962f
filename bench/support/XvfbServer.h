#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// A virtual X server (Xvfb, Debian package xvfb) started for a benchmark on a
// display number it picks itself (-displayfd), local connections only. It
// inherits this process's CPU affinity: started after the process pinned
// itself, it runs on the same CPU, so the ratios count its work as the
// window's. Stopped (and reaped) when the object goes.
class XvfbServer {
public:
    // The program found on PATH; empty when it is not installed.
    static std::string Find()
    {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "/usr/bin");
        for (std::string folder; std::getline(folders, folder, ':');) {
            if (folder.empty()) continue;
            const std::string candidate = folder + "/Xvfb";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return std::string();
    }

    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the program and waits (at most 10 s) until it takes
    // connections; false, with the reason in error, when it does not.
    bool Start(const std::string& program, std::string& error)
    {
        int ready[2] = {-1, -1};
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            error = "no pipe for its display number";
            return false;
        }
        // The write end stays open in the child (dup2 clears close-on-exec).
        const int childEnd = 3;
        std::vector<std::string> arguments = {program, "-displayfd", std::to_string(childEnd), "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ready[1], childEnd);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        if (spawned != 0) {
            m_pid = -1;
            ::close(ready[0]);
            error = "it could not be started";
            return false;
        }
        m_display = ReadDisplay(ready[0]);
        ::close(ready[0]);
        if (m_display.empty()) {
            error = "it gave no display number within 10 s";
            Stop();
            return false;
        }
        return true;
    }

    // ":N", once started.
    const std::string& Display() const { return m_display; }

    // Asks the server to end, and kills it when it has not within 5 s.
    void Stop()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int turn = 0; turn < 500; ++turn) {
            const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
            if (ended == m_pid || (ended < 0 && errno != EINTR)) {
                m_pid = -1;
                return;
            }
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    // The number the server writes, and a line end, once it listens.
    static std::string ReadDisplay(int descriptor)
    {
        std::string number;
        for (int turn = 0; turn < 100; ++turn) {
            pollfd entry{descriptor, POLLIN, 0};
            const int ready = ::poll(&entry, 1, 100);
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            char buffer[32];
            const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
            if (count <= 0) break;
            number.append(buffer, static_cast<std::size_t>(count));
            if (number.find('\n') != std::string::npos) {
                number.erase(number.find('\n'));
                return number.empty() ? std::string() : ":" + number;
            }
        }
        return std::string();
    }

    pid_t m_pid = -1;
    std::string m_display;
};
