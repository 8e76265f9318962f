#include "platform/MqttConnection.h"

#include <cerrno>
#include <mutex>

#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/FileError.h"
#include "platform/SharedLibrary.h"

// The library's functions the connection calls, found by name once loaded.
struct CMqttConnection::Api {
    SharedLibrary library;
    decltype(&mosquitto_lib_init) libInit = nullptr;
    decltype(&mosquitto_new) create = nullptr;
    decltype(&mosquitto_destroy) destroy = nullptr;
    decltype(&mosquitto_will_set) willSet = nullptr;
    decltype(&mosquitto_username_pw_set) userSet = nullptr;
    decltype(&mosquitto_tls_set) tlsSet = nullptr;
    decltype(&mosquitto_connect_async) connect = nullptr;
    decltype(&mosquitto_reconnect_async) reconnect = nullptr;
    decltype(&mosquitto_disconnect) disconnect = nullptr;
    decltype(&mosquitto_publish) publish = nullptr;
    decltype(&mosquitto_loop) loop = nullptr;
    decltype(&mosquitto_socket) socket = nullptr;
    decltype(&mosquitto_max_inflight_messages_set) inFlightSet = nullptr;
    decltype(&mosquitto_loop_read) loopRead = nullptr;
    decltype(&mosquitto_loop_write) loopWrite = nullptr;
    decltype(&mosquitto_loop_misc) loopMisc = nullptr;
    decltype(&mosquitto_want_write) wantWrite = nullptr;
    decltype(&mosquitto_connect_callback_set) connectCallback = nullptr;
    decltype(&mosquitto_disconnect_callback_set) disconnectCallback = nullptr;
    decltype(&mosquitto_publish_callback_set) publishCallback = nullptr;
    decltype(&mosquitto_strerror) errorText = nullptr;
    decltype(&mosquitto_connack_string) refusalText = nullptr;

    template <typename Function>
    bool Find(Function& function, const char* name, std::string& missing)
    {
        function = reinterpret_cast<Function>(library.Symbol(name));
        if (!function) missing = name;
        return function != nullptr;
    }

    // The words for a result of the library's (for MOSQ_ERR_ERRNO: errno's).
    std::string Words(int result) const
    {
        if (result == MOSQ_ERR_ERRNO) return SystemErrorText(errno);
        // Without the library's closing period: the words go inside ours.
        std::string words = errorText(result);
        if (!words.empty() && words.back() == '.') words.pop_back();
        return words;
    }
};

namespace {

constexpr int kQos = 1;

} // namespace

std::unique_ptr<CMqttConnection> CMqttConnection::Create(const MqttConnectionSettings& settings, std::string& error)
{
    std::unique_ptr<CMqttConnection> connection(new CMqttConnection());
    connection->m_settings = settings;
    connection->m_api = std::make_unique<Api>();
    Api& api = *connection->m_api;
    std::string reason;
    if (!api.library.Open(kMqttLibraryName, reason)) {
        error = "the MQTT library cannot be loaded (" + reason + ")";
        return nullptr;
    }
    std::string missing;
    const bool found = api.Find(api.libInit, "mosquitto_lib_init", missing) &&
                       api.Find(api.create, "mosquitto_new", missing) &&
                       api.Find(api.destroy, "mosquitto_destroy", missing) &&
                       api.Find(api.willSet, "mosquitto_will_set", missing) &&
                       api.Find(api.userSet, "mosquitto_username_pw_set", missing) &&
                       api.Find(api.tlsSet, "mosquitto_tls_set", missing) &&
                       api.Find(api.connect, "mosquitto_connect_async", missing) &&
                       api.Find(api.reconnect, "mosquitto_reconnect_async", missing) &&
                       api.Find(api.disconnect, "mosquitto_disconnect", missing) &&
                       api.Find(api.publish, "mosquitto_publish", missing) &&
                       api.Find(api.loop, "mosquitto_loop", missing) &&
                       api.Find(api.socket, "mosquitto_socket", missing) &&
                       api.Find(api.inFlightSet, "mosquitto_max_inflight_messages_set", missing) &&
                       api.Find(api.loopRead, "mosquitto_loop_read", missing) &&
                       api.Find(api.loopWrite, "mosquitto_loop_write", missing) &&
                       api.Find(api.loopMisc, "mosquitto_loop_misc", missing) &&
                       api.Find(api.wantWrite, "mosquitto_want_write", missing) &&
                       api.Find(api.connectCallback, "mosquitto_connect_callback_set", missing) &&
                       api.Find(api.disconnectCallback, "mosquitto_disconnect_callback_set", missing) &&
                       api.Find(api.publishCallback, "mosquitto_publish_callback_set", missing) &&
                       api.Find(api.errorText, "mosquitto_strerror", missing) &&
                       api.Find(api.refusalText, "mosquitto_connack_string", missing);
    if (!found) {
        error = std::string("the MQTT library ") + kMqttLibraryName + " has no " + missing;
        return nullptr;
    }
    // Initialising twice is harmless; it is never undone, as other
    // connections of the process may still use the library.
    static std::once_flag initialised;
    std::call_once(initialised, [&] { api.libInit(); });

    mosquitto* client = api.create(settings.clientId.c_str(), true, connection.get());
    if (!client) {
        error = "the MQTT client cannot be made (" + SystemErrorText(errno) + ")";
        return nullptr;
    }
    connection->m_client = client;
    api.connectCallback(client, [](mosquitto* c, void* self, int result) { OnConnect(c, self, result); });
    api.disconnectCallback(client, [](mosquitto* c, void* self, int result) { OnDisconnect(c, self, result); });
    api.publishCallback(client, [](mosquitto* c, void* self, int id) { OnPublish(c, self, id); });
    // The caller bounds what is in flight: every message handed over is
    // written at once, none held back by the library to be sent one by one
    // as the acknowledgements come.
    int result = api.inFlightSet(client, 0);
    if (result == MOSQ_ERR_SUCCESS && !settings.willTopic.empty()) {
        result = api.willSet(client, settings.willTopic.c_str(), static_cast<int>(settings.willPayload.size()),
                             settings.willPayload.data(), kQos, true);
    }
    if (result == MOSQ_ERR_SUCCESS && !settings.user.empty())
        result = api.userSet(client, settings.user.c_str(), settings.password.c_str());
    if (result == MOSQ_ERR_SUCCESS && settings.tls) {
        // No CA file: the system's certificates (the library's default path).
        result = api.tlsSet(client, settings.caFile.empty() ? nullptr : settings.caFile.c_str(),
                            settings.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    }
    if (result != MOSQ_ERR_SUCCESS) {
        error = "the MQTT client refuses its settings (" + api.Words(result) + ")";
        return nullptr;
    }
    return connection;
}

CMqttConnection::~CMqttConnection()
{
    if (m_client) m_api->destroy(static_cast<mosquitto*>(m_client));
}

bool CMqttConnection::Connect(std::string& error)
{
    auto* client = static_cast<mosquitto*>(m_client);
    m_connected = false;
    m_unacknowledged = 0;
    m_lastFailure.clear();
    m_answered = false;
    const int result = m_started ? m_api->reconnect(client)
                                 : m_api->connect(client, m_settings.host.c_str(), m_settings.port,
                                                  m_settings.keepAliveSeconds);
    if (result != MOSQ_ERR_SUCCESS) {
        error = m_api->Words(result);
        m_lastFailure = error;
        return false;
    }
    m_started = true;
    return true;
}

int CMqttConnection::ConnectedTurn(int timeoutMs)
{
    auto* client = static_cast<mosquitto*>(m_client);
    const int fd = m_api->socket(client);
    if (fd < 0) return MOSQ_ERR_NO_CONN;
    pollfd wait{fd, static_cast<short>(POLLIN | (m_api->wantWrite(client) ? POLLOUT : 0)), 0};
    if (::poll(&wait, 1, timeoutMs) < 0 && errno != EINTR) return MOSQ_ERR_ERRNO;
    int result = MOSQ_ERR_SUCCESS;
    if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0) result = m_api->loopRead(client, 1);
    if (result == MOSQ_ERR_SUCCESS && m_api->wantWrite(client)) result = m_api->loopWrite(client, 1);
    if (result == MOSQ_ERR_SUCCESS) result = m_api->loopMisc(client);
    return result;
}

bool CMqttConnection::Loop(int timeoutMs)
{
    // Once connected (without TLS, whose handshake the library's own turn
    // drives), a turn waits on the connection's socket alone: the library's
    // turn also waits on the socket pair it writes a byte to for every
    // message, and takes one byte a turn, so every message costs a turn.
    const int result = m_connected && !m_settings.tls ? ConnectedTurn(timeoutMs)
                                                       : m_api->loop(static_cast<mosquitto*>(m_client), timeoutMs, 1);
    if (result == MOSQ_ERR_SUCCESS) return true;
    // A refusal in the broker's answer (OnConnect) is kept as it was said.
    if (m_lastFailure.empty()) {
        m_lastFailure = m_api->Words(result);
        if (result == MOSQ_ERR_TLS) {
            m_lastFailure += ": does the broker's port speak TLS?";
        } else if (result == MOSQ_ERR_CONN_LOST && !m_answered) {
            m_lastFailure += " before the broker answered: does its port speak MQTT?";
        }
    }
    m_connected = false;
    return false;
}

bool CMqttConnection::Publish(const std::string& topic, const std::string& payload, bool retain)
{
    if (!m_connected) return false;
    const int result = m_api->publish(static_cast<mosquitto*>(m_client), nullptr, topic.c_str(),
                                      static_cast<int>(payload.size()), payload.data(), kQos, retain);
    if (result != MOSQ_ERR_SUCCESS) return false;
    ++m_unacknowledged;
    return true;
}

void CMqttConnection::HoldWrites(bool hold)
{
    if (!m_connected) return;
    const int fd = m_api->socket(static_cast<mosquitto*>(m_client));
    if (fd < 0) return;
    const int on = hold ? 1 : 0;
    // A socket that refuses it sends each write at once, as without.
    static_cast<void>(::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on));
}

void CMqttConnection::Disconnect()
{
    static_cast<void>(m_api->disconnect(static_cast<mosquitto*>(m_client)));
    m_connected = false;
}

void CMqttConnection::OnConnect(void*, void* self, int result)
{
    auto* connection = static_cast<CMqttConnection*>(self);
    connection->m_connected = result == 0;
    connection->m_answered = true;
    if (result == 0) return;
    connection->m_lastFailure = connection->m_api->refusalText(result);
    if (!connection->m_lastFailure.empty() && connection->m_lastFailure.back() == '.') connection->m_lastFailure.pop_back();
}

void CMqttConnection::OnDisconnect(void*, void* self, int)
{
    static_cast<CMqttConnection*>(self)->m_connected = false;
}

void CMqttConnection::OnPublish(void*, void* self, int)
{
    auto* connection = static_cast<CMqttConnection*>(self);
    if (connection->m_unacknowledged > 0) --connection->m_unacknowledged;
}
