#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A connection to an MQTT broker through the system's libmosquitto, which is
// loaded (at run time, only when a connection is made) from the shared
// library named by kMqttLibraryName. Not thread-safe: one thread makes every
// call (the publisher's); the broker's answers arrive in Loop.

inline constexpr const char* kMqttLibraryName = "libmosquitto.so.1";

struct MqttConnectionSettings {
    std::string host;
    int port = 1883;
    std::string clientId;
    // TLS, the broker's certificate always verified: against caFile, or the
    // system's certificates when it is empty.
    bool tls = false;
    std::string caFile;
    std::string user;     // none when empty
    std::string password;
    // What the broker publishes (retained, QoS 1) when the connection is lost
    // without a clean end.
    std::string willTopic;
    std::string willPayload;
    int keepAliveSeconds = 30;
};

class CMqttConnection {
public:
    // Loads the library and makes a client with these settings; nothing is
    // sent yet. None, with error in words, when the library cannot be loaded
    // or lacks what is needed, or refuses a setting.
    static std::unique_ptr<CMqttConnection> Create(const MqttConnectionSettings& settings, std::string& error);
    ~CMqttConnection();
    CMqttConnection(const CMqttConnection&) = delete;
    CMqttConnection& operator=(const CMqttConnection&) = delete;

    // Starts a connection (again, after one was lost) without waiting for
    // it: true when the attempt is under way, false with error in words.
    bool Connect(std::string& error);
    // Sends and receives for at most timeoutMs. False when the connection
    // is down (the caller connects again); LastFailure then says why.
    bool Loop(int timeoutMs);
    // Why the connection last went down or was refused, in words ("Connection
    // refused", "Connection Refused: not authorised."); empty before any.
    const std::string& LastFailure() const { return m_lastFailure; }
    // The broker accepted the connection and it has not been lost since.
    bool IsConnected() const { return m_connected; }
    // Hands one message to the connection (QoS 1), written at once (the
    // library holds none back: the caller bounds how many are in flight);
    // false when it is not taken (not connected, or refused).
    bool Publish(const std::string& topic, const std::string& payload, bool retain);
    // While on, what Publish writes is held by the system and leaves when it
    // is turned off, the messages together in as few segments as fit (the
    // socket's TCP_CORK); nothing while not connected.
    void HoldWrites(bool hold);
    // Messages published and not yet acknowledged by the broker.
    std::size_t Unacknowledged() const { return m_unacknowledged; }
    // Ends the connection cleanly (the will is not published).
    void Disconnect();

    struct Api;

private:
    CMqttConnection() = default;
    static void OnConnect(void* client, void* self, int result);
    static void OnDisconnect(void* client, void* self, int result);
    static void OnPublish(void* client, void* self, int messageId);
    // One turn of a connection that is up: its socket waited on, what came
    // read, what waits written, the keep-alive kept; the library's result.
    int ConnectedTurn(int timeoutMs);

    std::unique_ptr<Api> m_api;
    void* m_client = nullptr;
    MqttConnectionSettings m_settings;
    bool m_connected = false;
    bool m_started = false;
    std::string m_lastFailure;
    // The broker answered the connection made last (accepted or refused).
    bool m_answered = false;
    std::size_t m_unacknowledged = 0;
};
