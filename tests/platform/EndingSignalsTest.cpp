// The catch of the signals that end the program: the first is only noted,
// a second one ends the program as it would have without the catch, an
// ignored one stays ignored, and the handlers found come back.
#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

#include "platform/EndingSignals.h"

namespace {

using Handler = void (*)(int);

Handler CurrentHandler(int signalNumber)
{
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

// A handler of the test's own, the one the catch finds.
volatile sig_atomic_t g_foundHandlerCalls = 0;
extern "C" void CountCall(int)
{
    g_foundHandlerCalls = g_foundHandlerCalls + 1;
}

// Puts a signal's handler back as it was when the test began.
class SavedHandler {
public:
    explicit SavedHandler(int signalNumber) : m_signal(signalNumber) { ::sigaction(m_signal, nullptr, &m_saved); }
    ~SavedHandler() { ::sigaction(m_signal, &m_saved, nullptr); }
    SavedHandler(const SavedHandler&) = delete;
    SavedHandler& operator=(const SavedHandler&) = delete;

private:
    int m_signal;
    struct sigaction m_saved {};
};

class EndingSignalsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(EndingSignalsTest, TheFirstSignalIsOnlyNotedAndTheHandlersFoundComeBack)
{
    const int signalNumber = GetParam();
    SavedHandler saved(signalNumber);
    std::signal(signalNumber, CountCall);
    g_foundHandlerCalls = 0;
    {
        CEndingSignalCatch caught;
        EXPECT_EQ(CaughtEndingSignal(), 0);
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_EQ(CaughtEndingSignal(), signalNumber);
        EXPECT_EQ(g_foundHandlerCalls, 0);
        // The second one does what the handler found does (here: counts).
        ASSERT_EQ(::raise(signalNumber), 0);
        EXPECT_EQ(g_foundHandlerCalls, 1);
        EXPECT_EQ(CaughtEndingSignal(), signalNumber);
    }
    EXPECT_EQ(CurrentHandler(signalNumber), &CountCall);
    // Noted still after the catch, for the program to end by it.
    EXPECT_EQ(CaughtEndingSignal(), signalNumber);
    // A new catch begins with nothing noted.
    CEndingSignalCatch next;
    EXPECT_EQ(CaughtEndingSignal(), 0);
}

TEST_P(EndingSignalsTest, ASecondSignalEndsTheProgramAtOnce)
{
    const int signalNumber = GetParam();
    EXPECT_EXIT(
        {
            std::signal(signalNumber, SIG_DFL);
            CEndingSignalCatch caught;
            ::raise(signalNumber);
            ::raise(signalNumber);
            ::_exit(0);
        },
        ::testing::KilledBySignal(signalNumber), "");
}

TEST_P(EndingSignalsTest, EndBySignalEndsTheProgramByThatSignal)
{
    const int signalNumber = GetParam();
    EXPECT_EXIT(
        {
            CEndingSignalCatch caught;
            ::raise(signalNumber);
            EndBySignal(CaughtEndingSignal());
            ::_exit(0);
        },
        ::testing::KilledBySignal(signalNumber), "");
}

TEST_P(EndingSignalsTest, AnIgnoredSignalStaysIgnored)
{
    const int signalNumber = GetParam();
    SavedHandler saved(signalNumber);
    std::signal(signalNumber, SIG_IGN);
    CEndingSignalCatch caught;
    EXPECT_EQ(CurrentHandler(signalNumber), SIG_IGN);
    ASSERT_EQ(::raise(signalNumber), 0);
    EXPECT_EQ(CaughtEndingSignal(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

} // namespace
