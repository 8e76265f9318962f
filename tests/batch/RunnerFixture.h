#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/ClientDlg.h"
#include "log/Timestamp.h"
#include "support/FixedClock.h"
#include "support/RecordingHost.h"
#include "support/RecordingView.h"
#include "gateway/GatewaySimulator.h"

// A gateway simulator on a free loopback port, a temporary folder for request
// and log files, a fixed clock, and a sleep that only records its calls.
class RunnerFixture : public ::testing::Test {
protected:
    static constexpr LocalTime kNow = FixedClock::kDefaultTime;

    void SetUp() override
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() /
                ("udpt_runner_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_dir);
        GatewaySimConfig config;
        config.port = 0;
        config.devices = Devices();
        config.faults = Faults();
        config.maxSessions = MaxSessions();
        m_sim = std::make_unique<GatewaySimulator>(config);
        m_sim->Start();
    }

    void TearDown() override
    {
        m_sim->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Devices behind the simulated gateway and its fault rules.
    virtual std::vector<SimDevice> Devices() const { return {}; }
    virtual std::vector<SimFaultRule> Faults() const { return {}; }
    // The sessions the simulated gateway holds at once (0: no limit).
    virtual unsigned MaxSessions() const { return 0; }

    // A dialog with short time-outs and the recording sleep; window mode when
    // a view is given and consoleMode is clear; the request file read as
    // requestFile says.
    std::unique_ptr<CClientDlg> MakeDialog(IClientView* view, bool consoleMode = false,
                                           RequestFileReadOptions requestFile = {})
    {
        ClientDlgOptions options;
        options.requestFile = std::move(requestFile);
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.clock = &clock;
        options.sleep = [this](uint32_t milliseconds) { sleeps.push_back(milliseconds); };
        return std::make_unique<CClientDlg>(view, consoleMode, std::move(options));
    }

    // The runner on a recording host, with the same time-outs and sleep.
    std::unique_ptr<RecordingHost> MakeHost()
    {
        GatewaySessionOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.clock = &clock;
        return std::make_unique<RecordingHost>(
            std::move(options), [this](uint32_t milliseconds) { sleeps.push_back(milliseconds); });
    }

    // Writes the lines, CR LF between them, into a file of the folder; gives its path.
    std::string WriteRequestFile(const std::string& name, const std::vector<std::string>& lines) const
    {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
        return WriteBytes(name, text);
    }

    std::string WriteBytes(const std::string& name, const std::string& bytes) const
    {
        std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string GatewayLine() const { return "GWIPADDR=127.0.0.1," + std::to_string(m_sim->Port()); }

    // A program text as AddMessage stamps it, with its paragraph end.
    static std::string Stamped(const std::string& text) { return FormatTimestamp(kNow, text) + "\r\n\r\n"; }

    static std::size_t CountOf(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    FixedClock clock;
    std::unique_ptr<GatewaySimulator> m_sim;
    std::vector<uint32_t> sleeps;

private:
    std::filesystem::path m_dir;
};
