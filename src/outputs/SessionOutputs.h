#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "outputs/MqttPublisher.h"
#include "outputs/SessionOutput.h"
#include "platform/FileError.h"

class CGatewaySession;
class IMessageSink;

// The outputs a session may have, one of each at a time.
enum class OutputKind {
    Capture, // every datagram into a pcap file (CCaptureFile)
    Csv,     // every process value into a CSV file (CCsvRecording)
    Json,    // every exchange, device and value into JSON lines (CJsonRecording)
    Mqtt,    // every device and value to an MQTT broker (CMqttPublisher)
    Stats,   // the exchanges counted by outcome (CExchangeStats)
};
inline constexpr std::size_t kOutputKinds = 5;

// What an output is opened with: the file's path, or the broker's settings.
struct OutputSettings {
    std::string path;
    MqttPublisherSettings mqtt;
};

// The outputs of one gateway session, opened, registered and ended in one
// way: each is an ISessionOutput, told the session's events and the facts of
// its replies from its opening to its end. A failure later (a write that
// failed) closes it, and says so once in a stamped message to the session's
// sink, "<Capture|CSV recording|JSON recording> stopped: <reason>."; the
// exchanges go on. The broker's notes go where its settings say, else its
// note at the end is a stamped message too. Used on the
// session's thread; made after the session and ended before it.
class CSessionOutputs {
public:
    CSessionOutputs(CGatewaySession& session, IMessageSink& sink);
    // Ends the outputs but the capture (without waiting for a broker), then
    // the session (the gateway is told, and the capture still sees it), then
    // the capture.
    ~CSessionOutputs();
    CSessionOutputs(const CSessionOutputs&) = delete;
    CSessionOutputs& operator=(const CSessionOutputs&) = delete;

    // Opens an output of the kind from now on, replacing (ending first) any
    // such output open. A file is created (an existing one replaced); a
    // broker that is away is no failure, only an MQTT library that cannot
    // be loaded or refuses the settings. The result holds the reason when it
    // could not be opened (then none of the kind is open).
    SinkOpenResult Open(OutputKind kind, const OutputSettings& settings);
    // Ends the output of the kind (Finish: a broker is given what is held);
    // true when one was open until now (not closed by a failure).
    bool Close(OutputKind kind);
    // Ends it as Close does, and gives how many of what it was told never
    // reached where it goes (a broker's values; 0 when none is open).
    std::size_t Finish(OutputKind kind);
    // True while one is open (not after Close or a failure).
    bool IsOpen(OutputKind kind) const;
    // What the output of the kind has to say at the end of a run (empty
    // when there is none, or it has nothing to say).
    std::string Summary(OutputKind kind) const;
    // The MQTT publisher while one is open (for its counts); none otherwise.
    CMqttPublisher* Mqtt();
    // Whether an output was closed by a failure since these outputs were
    // made: the run's data is not all there.
    bool AnyOutputStopped() const { return m_bOutputStopped; }

private:
    // Unregisters and ends the output of the kind, finishing it when asked;
    // gives what the finished output did not deliver.
    std::size_t Remove(OutputKind kind, bool finish);

    CGatewaySession& m_session;
    IMessageSink& m_sink;
    // Kept after a failure, closed, until the next open or close.
    std::array<std::unique_ptr<ISessionOutput>, kOutputKinds> m_outputs;
    bool m_bOutputStopped = false;
};
