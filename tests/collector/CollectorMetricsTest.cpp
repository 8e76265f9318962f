#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "collector/CollectorMetrics.h"
#include "support/HttpGet.h"

namespace {

// The samples of a scrape in the text format: "name{labels}" to its value
// (comments left out).
std::map<std::string, std::string> Samples(const std::string& body)
{
    std::map<std::string, std::string> samples;
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.rfind(' ');
        if (space == std::string::npos) continue;
        samples[line.substr(0, space)] = line.substr(space + 1);
    }
    return samples;
}

TEST(CollectorMetricsTest, AScrapeReadsWhatTheGatewaysToldIt)
{
    CCollectorMetrics metrics("127.0.0.1:0");
    ASSERT_GT(metrics.Port(), 0);
    const MetricDevice pt{"north", "2601000ABC", "PT-101"};
    metrics.SetProcessValue(pt, "PV", "bar", 2.5);
    metrics.SetHealth(pt, Ne107Category::OutOfSpecification);
    metrics.CountExchange(pt, MetricOutcome::Answered);
    metrics.CountExchange(pt, MetricOutcome::Answered);
    metrics.CountExchange(pt, MetricOutcome::TimedOut);
    metrics.ObserveRoundTrip("north", 0.004);
    metrics.SetSessionOpen("north", true);
    metrics.CountSkippedPolls("north", 3);
    metrics.SetMqttQueue("north", 7, 1);

    const std::string answer = HttpGetLoopback(metrics.Port(), "/metrics");
    ASSERT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer;
    const auto samples = Samples(HttpBody(answer));
    const auto sample = [&samples, &answer](const std::string& name) {
        const auto found = samples.find(name);
        EXPECT_NE(found, samples.end()) << name << " not in\n" << answer;
        return found == samples.end() ? std::string() : found->second;
    };
    const std::string device = "gateway=\"north\",long_address=\"2601000ABC\",tag=\"PT-101\"";
    EXPECT_EQ(sample("udptalvane_process_value{" + device + ",unit=\"bar\",variable=\"PV\"}"), "2.5");
    EXPECT_EQ(sample("udptalvane_device_health{" + device + "}"), "2");
    // (Labels come in the order of their names.)
    const std::string address = "gateway=\"north\",long_address=\"2601000ABC\",";
    EXPECT_EQ(sample("udptalvane_exchanges_total{" + address + "outcome=\"answered\",tag=\"PT-101\"}"), "2");
    EXPECT_EQ(sample("udptalvane_exchanges_total{" + address + "outcome=\"timed_out\",tag=\"PT-101\"}"), "1");
    EXPECT_EQ(sample("udptalvane_round_trip_seconds_count{gateway=\"north\"}"), "1");
    EXPECT_EQ(sample("udptalvane_round_trip_seconds_bucket{gateway=\"north\",le=\"0.005\"}"), "1");
    EXPECT_EQ(sample("udptalvane_round_trip_seconds_bucket{gateway=\"north\",le=\"0.0025\"}"), "0");
    EXPECT_EQ(sample("udptalvane_session_open{gateway=\"north\"}"), "1");
    EXPECT_EQ(sample("udptalvane_polls_skipped_total{gateway=\"north\"}"), "3");
    EXPECT_EQ(sample("udptalvane_mqtt_queue_depth{gateway=\"north\"}"), "7");
    EXPECT_EQ(sample("udptalvane_mqtt_dropped_total{gateway=\"north\"}"), "1");
}

TEST(CollectorMetricsTest, AnAddressThatCannotBeListenedOnIsSaidInWords)
{
    CCollectorMetrics first("127.0.0.1:0");
    const std::string taken = "127.0.0.1:" + std::to_string(first.Port());
    try {
        CCollectorMetrics second(taken);
        ADD_FAILURE() << "a port in use was listened on";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("the metrics cannot be served on " + taken, 0), 0u)
            << error.what();
    }
    EXPECT_EQ(CCollectorMetrics("").Port(), 0);
}

} // namespace
