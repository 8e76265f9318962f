#include "outputs/SessionOutputs.h"

#include <exception>

#include "outputs/CaptureFile.h"
#include "outputs/CsvRecording.h"
#include "outputs/JsonRecording.h"
#include "outputs/MqttPublisher.h"
#include "outputs/MqttTopics.h"
#include "session/GatewaySession.h"
#include "session/SessionSink.h"
#include "text/Format.h"
#include "text/TextError.h"

namespace {

// Opens a sink (open throws CFileError, or another error, when it cannot)
// and gives what that came to.
template <typename Open>
SinkOpenResult OpenSink(Open open)
{
    try {
        open();
    } catch (const CFileError& error) {
        return SinkOpenResult::Failed(CutErrorText(error.what()), {error.GetCause(), error.GetOsError()});
    } catch (const std::exception& error) {
        return SinkOpenResult::Failed(CutErrorText(error.what()), {});
    }
    return SinkOpenResult::Opened();
}

} // namespace

CSessionOutputs::CSessionOutputs(CGatewaySession& session, ISessionSink& sink) : m_session(session), m_sink(sink)
{
}

CSessionOutputs::~CSessionOutputs()
{
    StopCsvRecording();
    StopJsonRecording();
    if (m_pMqtt) {
        m_session.Facts().Unsubscribe(m_pMqtt.get());
        m_pMqtt.reset();
    }
    if (!m_pCapture) return;
    // A session still open ends with the gateway told, while the capture
    // that sees its datagrams is still there.
    try {
        m_session.CloseSession();
    } catch (...) {
    }
    m_session.Client().SetDatagramTap(nullptr);
    m_pCapture.reset();
}

SinkOpenResult CSessionOutputs::StartCapture(const std::string& path)
{
    StopCapture();
    const SinkOpenResult opened = OpenSink([&] {
        m_pCapture = std::make_unique<CCaptureFile>(path, [this](const std::string& reason) {
            // Called in the middle of an exchange, which goes on: the note
            // comes before the exchange's own texts, and the client sees no
            // more of the dead capture.
            m_session.Client().SetDatagramTap(nullptr);
            m_sink.AddMessage(FormatText("Capture stopped: %s.", CutErrorText(reason).c_str()), true);
        }, m_session.Clock());
    });
    if (opened) m_session.Client().SetDatagramTap(m_pCapture.get());
    return opened;
}

bool CSessionOutputs::StopCapture()
{
    const bool wasCapturing = IsCapturing();
    m_session.Client().SetDatagramTap(nullptr);
    m_pCapture.reset();
    return wasCapturing;
}

bool CSessionOutputs::IsCapturing() const
{
    return m_pCapture && m_pCapture->IsOpen();
}

SinkOpenResult CSessionOutputs::StartCsvRecording(const std::string& path)
{
    StopCsvRecording();
    const SinkOpenResult opened = OpenSink([&] {
        m_pCsv = std::make_unique<CCsvRecording>(path, [this](const std::string& reason) {
            // Called while the stream tells its observers: the recording only
            // says so here; it stays subscribed, closed, until stopped.
            m_sink.AddMessage(FormatText("CSV recording stopped: %s.", CutErrorText(reason).c_str()), true);
        }, m_session.Clock());
    });
    if (opened) m_session.Facts().Subscribe(m_pCsv.get());
    return opened;
}

void CSessionOutputs::StopCsvRecording()
{
    if (!m_pCsv) return;
    m_session.Facts().Unsubscribe(m_pCsv.get());
    m_pCsv.reset();
}

bool CSessionOutputs::IsRecordingCsv() const
{
    return m_pCsv && m_pCsv->IsOpen();
}

SinkOpenResult CSessionOutputs::StartJsonRecording(const std::string& path)
{
    StopJsonRecording();
    const SinkOpenResult opened = OpenSink([&] {
        m_pJson = std::make_unique<CJsonRecording>(path, [this](const std::string& reason) {
            m_sink.AddMessage(FormatText("JSON recording stopped: %s.", CutErrorText(reason).c_str()), true);
        }, m_session.Clock());
    });
    if (opened) m_session.Facts().Subscribe(m_pJson.get());
    return opened;
}

void CSessionOutputs::StopJsonRecording()
{
    if (!m_pJson) return;
    m_session.Facts().Unsubscribe(m_pJson.get());
    m_pJson.reset();
}

bool CSessionOutputs::IsRecordingJson() const
{
    return m_pJson && m_pJson->IsOpen();
}

SinkOpenResult CSessionOutputs::StartMqttPublishing(const MqttPublisherSettings& settings)
{
    FinishMqttPublishing();
    const SinkOpenResult opened = OpenSink([&] {
        m_pMqtt = std::make_unique<CMqttPublisher>(
            settings,
            [this] {
                const CVelnClient& client = m_session.Client();
                return MqttGatewayLevel(client.GetAddress(), client.GetPort() & 0xFFFF);
            },
            [this](const std::string& note) { m_sink.AddMessage(note, true); }, m_session.Clock());
    });
    if (opened) m_session.Facts().Subscribe(m_pMqtt.get());
    return opened;
}

void CSessionOutputs::FinishMqttPublishing()
{
    if (!m_pMqtt) return;
    m_session.Facts().Unsubscribe(m_pMqtt.get());
    m_pMqtt->Finish();
    m_pMqtt.reset();
}
