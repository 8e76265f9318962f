#pragma once

// A real MQTT broker for the tests (the system's mosquitto), started on a
// free loopback port with a configuration file of its own, and its clients
// mosquitto_sub and mosquitto_pub to read and write what it holds. Every
// wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class MqttBroker {
public:
    static constexpr const char* kBroker = "/usr/sbin/mosquitto";
    static constexpr const char* kSubscriber = "/usr/bin/mosquitto_sub";
    static constexpr const char* kPublisher = "/usr/bin/mosquitto_pub";

    // Whether the broker and its clients are installed (scripts/setup.sh).
    static bool Installed()
    {
        return ::access(kBroker, X_OK) == 0 && ::access(kSubscriber, X_OK) == 0 && ::access(kPublisher, X_OK) == 0;
    }

    // A free loopback TCP port (asked of the system, then let go).
    static int FreePort()
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 0;
        if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(probe);
        return port;
    }

    explicit MqttBroker(std::filesystem::path folder) : m_folder(std::move(folder)), m_port(FreePort())
    {
        std::ofstream(m_folder / "broker.conf") << "listener " << m_port << " 127.0.0.1\n"
                                                << "allow_anonymous true\n"
                                                << "persistence false\n";
    }
    ~MqttBroker() { Stop(); }
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    int Port() const { return m_port; }
    // The broker's process while it runs (else -1).
    pid_t Pid() const { return m_pid; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }

    // Starts it and waits (at most 5 s) until it takes connections.
    bool Start()
    {
        const std::string config = (m_folder / "broker.conf").string();
        m_pid = Spawn({kBroker, "-c", config}, m_folder / "broker.log");
        for (int i = 0; i < 250 && m_pid > 0; ++i) {
            if (Accepts()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Ends it (SIGTERM, after a SIGCONT for one paused) and waits for it.
    void Stop()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // Stops it where it is (SIGSTOP), as a broker that has fallen behind
    // does: its connections stay open and nothing is answered; Resume goes on.
    void Pause() const
    {
        if (m_pid > 0) ::kill(m_pid, SIGSTOP);
    }
    void Resume() const
    {
        if (m_pid > 0) ::kill(m_pid, SIGCONT);
    }

    // The retained messages under filter, a line each: "<retained flag>
    // <topic> <payload>" (mosquitto_sub -F '%r %t %p'), read for at most
    // a second.
    std::vector<std::string> Retained(const std::string& filter) const
    {
        const std::filesystem::path out = m_folder / "retained.txt";
        Wait(Spawn({kSubscriber, "-h", "127.0.0.1", "-p", std::to_string(m_port), "-t", filter, "-F", "%r %t %p",
                    "--retained-only", "-W", "1"},
                   out));
        return ReadLines(out);
    }

    // Publishes one message (not retained).
    void Publish(const std::string& topic, const std::string& payload) const
    {
        Wait(Spawn({kPublisher, "-h", "127.0.0.1", "-p", std::to_string(m_port), "-t", topic, "-m", payload},
                   m_folder / "publish.txt"));
    }

    // A subscriber that writes every message under filter, with the retained
    // flag it was published with (MQTT 5's retain-as-published), to a file;
    // for at most 30 s.
    class Subscription {
    public:
        Subscription(const MqttBroker& broker, const std::string& filter, const std::string& name)
            : m_out(broker.m_folder / name)
        {
            m_pid = Spawn({kSubscriber, "-h", "127.0.0.1", "-p", std::to_string(broker.m_port), "-t", filter, "-F",
                           "%r %t %p", "-V", "5", "--retain-as-published", "-W", "30"},
                          m_out);
        }
        ~Subscription() { End(); }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        std::vector<std::string> Lines() const { return ReadLines(m_out); }
        // Waits (at most timeoutMs) until a line holds text.
        bool WaitFor(const std::string& text, int timeoutMs = 5000) const
        {
            for (int waited = 0; waited < timeoutMs; waited += 20) {
                for (const std::string& line : Lines())
                    if (line.find(text) != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        }
        void End()
        {
            if (m_pid <= 0) return;
            ::kill(m_pid, SIGTERM);
            Wait(m_pid);
            m_pid = -1;
        }

    private:
        std::filesystem::path m_out;
        pid_t m_pid = -1;
    };

    // Subscribes under filter and waits until the subscription is in place
    // (a marker published under it came back).
    std::unique_ptr<Subscription> Subscribe(const std::string& prefix, const std::string& name = "live.txt") const
    {
        auto subscription = std::make_unique<Subscription>(*this, prefix + "/#", name);
        for (int i = 0; i < 50; ++i) {
            Publish(prefix + "/ready", "ready");
            if (subscription->WaitFor(prefix + "/ready", 100)) return subscription;
        }
        return subscription;
    }

private:
    static pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static void Wait(pid_t pid)
    {
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
    }

    static std::vector<std::string> ReadLines(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    bool Accepts() const
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool accepted = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return accepted;
    }

    std::filesystem::path m_folder;
    int m_port;
    pid_t m_pid = -1;
};
