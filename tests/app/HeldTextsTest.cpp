// An exchange's entries go out together when the reply comes at once, but
// none waits for a reply that is slow: once it has been awaited for a while,
// the request's entry is on the console and in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/DialogFixture.h"
#include "messages/HartFrame.h"
#include "support/CapturedStdout.h"

namespace {

constexpr int kReplyDelayMs = 3000;

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class HeldTextsTest : public DialogFixture {};

TEST_F(HeldTextsTest, TheRequestOfASlowReplyIsWrittenBeforeTheReplyComes)
{
    GatewaySimConfig config;
    // Cmd 1 of any device is answered late; the session start at once.
    config.faults = {SimFaultRule{SimFault::Delay, std::nullopt, 1, 0, kReplyDelayMs}};
    StartSimulator(config);
    const std::filesystem::path console = TempPath("console.txt");
    const std::filesystem::path logFile = TempPath("run.log");
    const std::string request = "MsgType: 0, MsgId: 3";
    const std::string reply = "MsgType: 1, MsgId: 3";

    CapturedStdout captured(console);
    ClientDlgOptions options;
    options.client.sendTimeoutMs = 5000;
    options.client.receiveTimeoutMs = 5000;
    options.clock = &clock;
    CClientDlg dlg(nullptr, true, options);
    ASSERT_TRUE(dlg.ConnectGateway("127.0.0.1", sim->Port(), 600000));
    ASSERT_TRUE(dlg.StartLogging(logFile.string()));
    const std::vector<uint8_t> frame = BuildRequestFrame(0x26FF, 0x000001, 1, nullptr, 0);
    std::thread exchange([&] { dlg.ExchangeAndShow(frame.data(), frame.size()); });

    // Well before the reply: the request's entry is out, the reply's not yet.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyDelayMs / 2);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = ReadText(console).find(request) != std::string::npos &&
               ReadText(logFile).find(request) != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string consoleMeanwhile = ReadText(console);
    const std::string logMeanwhile = ReadText(logFile);
    exchange.join();
    const std::string consoleAfter = captured.Take();
    const std::string logAfter = ReadText(logFile);

    EXPECT_TRUE(seen) << consoleMeanwhile;
    EXPECT_EQ(consoleMeanwhile.find(reply), std::string::npos) << consoleMeanwhile;
    EXPECT_EQ(logMeanwhile.find(reply), std::string::npos) << logMeanwhile;
    // In the end each entry is there once, the request first.
    for (const std::string* text : {&consoleAfter, &logAfter}) {
        EXPECT_EQ(CountOf(*text, request), 1u) << *text;
        EXPECT_EQ(CountOf(*text, reply), 1u) << *text;
        EXPECT_LT(text->find(request), text->find(reply)) << *text;
    }
}

} // namespace
