#pragma once

// A host of the request-file runner and of device discovery for their tests:
// a gateway session on it, and every text as a window-mode dialog's pane gets
// it (stamped when asked, each followed by an empty line; none while the
// runner's own log file is open), to the log while logging is active.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "batch/RequestRunner.h"
#include "batch/RunnerHost.h"
#include "discovery/DeviceDiscovery.h"
#include "discovery/DiscoveryHost.h"
#include "log/MessageLog.h"
#include "log/Timestamp.h"
#include "platform/FileError.h"
#include "session/GatewaySession.h"
#include "transcript/Transcript.h"

class RecordingHost : public IRunnerHost, public IDiscoveryHost {
public:
    explicit RecordingHost(GatewaySessionOptions options = {}, std::function<void(uint32_t)> sleep = {},
                           std::function<bool()> endRunAsked = {})
        : session(std::move(options)), transcript(session, static_cast<IMessageSink&>(*this)),
          runner(session, *this, std::move(sleep), {}, std::move(endRunAsked)), discovery(session, *this)
    {
    }

    void AddMessage(std::string text, bool timestamp) override
    {
        std::string line = timestamp ? StampText(session.Clock(), text) : std::move(text);
        if (logActive) {
            try {
                log.LogMessage(line, false);
            } catch (const CFileError&) {
                logActive = false;
                runner.OnLogStopped();
            }
        }
        if (!runner.IsRunnerLogging()) messages += line + "\r\n\r\n";
    }
    CMessageLog& Log() override { return log; }
    void SetLogActive(bool active) override { logActive = active; }
    bool IsConsoleMode() const override { return false; }
    void ScheduleLoopPass(uint32_t pauseMs) override { scheduledPasses.push_back(pauseMs); }
    void RestoreRunControls(bool reenableApply) override { restoredRuns.push_back(reenableApply); }
    void AddDeviceTag(const std::string& tag) override { tags.push_back(tag); }
    void SelectDeviceTag(int index) override { selectedTag = index; }

    std::string messages;
    CMessageLog log;
    bool logActive = false;
    std::vector<uint32_t> scheduledPasses;
    std::vector<bool> restoredRuns;
    std::vector<std::string> tags;
    int selectedTag = -1;

    CGatewaySession session;
    CTranscript transcript;
    CRequestRunner runner;
    CDeviceDiscovery discovery;
};
