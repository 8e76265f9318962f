#pragma once

#include <memory>
#include <string>

#include "platform/FileError.h"

class CCaptureFile;
class CCsvRecording;
class CGatewaySession;
class CJsonRecording;
class CMqttPublisher;
class ISessionSink;
struct MqttPublisherSettings;

// The outputs of one gateway session: the capture of its datagrams and the
// recordings of its facts (CSV, JSON lines, MQTT). Their notes go to the
// session's sink, stamped. Used on the session's thread; made after the
// session and ended before it.
class CSessionOutputs {
public:
    CSessionOutputs(CGatewaySession& session, ISessionSink& sink);
    // Ends the recordings, then the session (the gateway is told, and the
    // capture still sees it), then the capture.
    ~CSessionOutputs();
    CSessionOutputs(const CSessionOutputs&) = delete;
    CSessionOutputs& operator=(const CSessionOutputs&) = delete;

    // Writes every datagram the client sends and takes from now on into a
    // pcap file at path (created, or emptied), replacing any capture running.
    // A write that fails later stops the capture with the stamped message
    // "Capture stopped: <reason>."; the exchange goes on.
    SinkOpenResult StartCapture(const std::string& path);
    // Ends the capture; true when one was running until now.
    bool StopCapture();
    bool IsCapturing() const;
    // Records every process value from now on into a CSV file at path (an
    // existing one replaced), replacing any recording running. A write that
    // fails later stops it with "CSV recording stopped: <reason>.".
    SinkOpenResult StartCsvRecording(const std::string& path);
    void StopCsvRecording();
    bool IsRecordingCsv() const;
    // Records every exchange, device and process value from now on into a
    // JSON-lines file or FIFO at path (CJsonRecording), replacing any such
    // recording running. A write that fails later stops it with "JSON
    // recording stopped: <reason>.".
    SinkOpenResult StartJsonRecording(const std::string& path);
    void StopJsonRecording();
    bool IsRecordingJson() const;
    // Publishes every device and process value from now on to an MQTT
    // broker (CMqttPublisher), the gateway's level named by the session's
    // gateway, replacing any publisher running. Fails (with the reason) only
    // when the MQTT library cannot be loaded or refuses the settings; a
    // broker that is away is no failure. Its notes are stamped messages.
    SinkOpenResult StartMqttPublishing(const MqttPublisherSettings& settings);
    // Flushes what is held for at most the settings' time and ends it.
    void FinishMqttPublishing();
    bool IsPublishingMqtt() const { return m_pMqtt != nullptr; }

private:
    CGatewaySession& m_session;
    ISessionSink& m_sink;
    // Kept after a failed write, closed, until the next start or stop.
    std::unique_ptr<CCaptureFile> m_pCapture;
    std::unique_ptr<CCsvRecording> m_pCsv;
    std::unique_ptr<CJsonRecording> m_pJson;
    std::unique_ptr<CMqttPublisher> m_pMqtt;
};
