#include "outputs/SessionOutputs.h"

#include <exception>
#include <functional>

#include "outputs/CaptureFile.h"
#include "outputs/CsvRecording.h"
#include "outputs/ExchangeStats.h"
#include "outputs/JsonRecording.h"
#include "outputs/MqttTopics.h"
#include "session/GatewaySession.h"
#include "log/MessageSink.h"
#include "text/Format.h"
#include "text/TextError.h"

namespace {

// What the outputs are made with, besides their settings.
struct OutputContext {
    const IClock& clock;
    // A failure that closed the output, with its reason.
    std::function<void(const std::string& reason)> failed;
    // A note of the output's own (the broker's), stamped as it is.
    std::function<void(const std::string& note)> note;
    // The gateway's topic level (MQTT).
    std::function<std::string()> gateway;
};

// Each kind of output: the name its failure note gives it (and its words
// for the failure), whether it takes the facts of the replies, and how it is
// made.
struct OutputMaker {
    const char* name;
    const char* words;
    bool takesFacts;
    std::unique_ptr<ISessionOutput> (*make)(const OutputSettings& settings, const OutputContext& context);
};

const OutputMaker kOutputMakers[kOutputKinds] = {
    {"Capture", "capture", false,
     [](const OutputSettings& settings, const OutputContext& context) -> std::unique_ptr<ISessionOutput> {
         return std::make_unique<CCaptureFile>(settings.path, context.failed, context.clock);
     }},
    {"CSV recording", "CSV recording", true,
     [](const OutputSettings& settings, const OutputContext& context) -> std::unique_ptr<ISessionOutput> {
         return std::make_unique<CCsvRecording>(settings.path, context.failed, context.clock);
     }},
    {"JSON recording", "JSON recording", true,
     [](const OutputSettings& settings, const OutputContext& context) -> std::unique_ptr<ISessionOutput> {
         return std::make_unique<CJsonRecording>(settings.path, context.failed, context.clock);
     }},
    {"MQTT", "MQTT publishing", true,
     [](const OutputSettings& settings, const OutputContext& context) -> std::unique_ptr<ISessionOutput> {
         return std::make_unique<CMqttPublisher>(settings.mqtt, context.gateway, context.note, context.clock);
     }},
    {"Statistics", "statistics", false,
     [](const OutputSettings&, const OutputContext&) -> std::unique_ptr<ISessionOutput> {
         return std::make_unique<CExchangeStats>();
     }},
};

std::size_t IndexOf(OutputKind kind)
{
    return static_cast<std::size_t>(kind);
}

} // namespace

CSessionOutputs::CSessionOutputs(CGatewaySession& session, IMessageSink& sink) : m_session(session), m_sink(sink)
{
}

CSessionOutputs::~CSessionOutputs()
{
    for (std::size_t i = 0; i < kOutputKinds; ++i)
        if (static_cast<OutputKind>(i) != OutputKind::Capture) Remove(static_cast<OutputKind>(i), false);
    if (!m_outputs[IndexOf(OutputKind::Capture)]) return;
    // A session still open ends with the gateway told, while the capture
    // that sees its datagrams is still there.
    try {
        m_session.CloseSession();
    } catch (...) {
    }
    Remove(OutputKind::Capture, false);
}

SinkOpenResult CSessionOutputs::Open(OutputKind kind, const OutputSettings& settings)
{
    Remove(kind, true);
    const OutputMaker& maker = kOutputMakers[IndexOf(kind)];
    const OutputContext context{
        m_session.Clock(),
        [this, name = maker.name, words = maker.words](const std::string& reason) {
            // Told in the middle of an exchange, which goes on: the note comes
            // before the exchange's own texts; the words also go where a
            // script looks for failures.
            const std::string cut = CutErrorText(reason);
            m_bOutputStopped = true;
            m_sink.AddMessage(FormatText("%s stopped: %s.", name, cut.c_str()), true);
            m_sink.Explain(
                FormatText("the %s stopped: %s; what it holds is whole, nothing more goes to it", words, cut.c_str()));
        },
        [this](const std::string& note) { m_sink.AddMessage(note, true); },
        [this] {
            const CVelnClient& client = m_session.Client();
            return MqttGatewayLevel(client.GetAddress(), client.GetPort() & 0xFFFF);
        },
    };
    std::unique_ptr<ISessionOutput>& output = m_outputs[IndexOf(kind)];
    try {
        output = maker.make(settings, context);
    } catch (const CFileError& error) {
        return SinkOpenResult::Failed(CutErrorText(error.what()), {error.GetCause(), error.GetOsError()});
    } catch (const std::exception& error) {
        return SinkOpenResult::Failed(CutErrorText(error.what()), {});
    }
    m_session.AddObserver(*output);
    if (maker.takesFacts) m_session.Facts().Subscribe(output.get());
    return SinkOpenResult::Opened();
}

bool CSessionOutputs::Close(OutputKind kind)
{
    const bool wasOpen = IsOpen(kind);
    Remove(kind, true);
    return wasOpen;
}

bool CSessionOutputs::IsOpen(OutputKind kind) const
{
    const std::unique_ptr<ISessionOutput>& output = m_outputs[IndexOf(kind)];
    return output && output->IsOpen();
}

CMqttPublisher* CSessionOutputs::Mqtt()
{
    if (!IsOpen(OutputKind::Mqtt)) return nullptr;
    return dynamic_cast<CMqttPublisher*>(m_outputs[IndexOf(OutputKind::Mqtt)].get());
}

std::string CSessionOutputs::Summary(OutputKind kind) const
{
    const std::unique_ptr<ISessionOutput>& output = m_outputs[IndexOf(kind)];
    return output ? output->Summary() : std::string();
}

std::size_t CSessionOutputs::Finish(OutputKind kind)
{
    return Remove(kind, true);
}

std::size_t CSessionOutputs::Remove(OutputKind kind, bool finish)
{
    std::unique_ptr<ISessionOutput>& output = m_outputs[IndexOf(kind)];
    if (!output) return 0;
    m_session.Facts().Unsubscribe(output.get());
    m_session.RemoveObserver(*output);
    std::size_t undelivered = 0;
    if (finish) {
        output->Finish();
        undelivered = output->Undelivered();
    }
    output.reset();
    return undelivered;
}
