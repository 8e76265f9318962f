#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "transcript/ExchangeReport.h"
#include "support/FixedClock.h"
#include "log/Timestamp.h"

namespace {

class ExchangeReportTest : public ::testing::Test {
protected:
    FixedClock clock{LocalTime{2026, 3, 4, 5, 6, 7, 8}};
};

TEST_F(ExchangeReportTest, StartsEmptyWithSessionStatus0x80)
{
    CExchangeReport report(clock);
    EXPECT_EQ(report.GetRequestText(), "");
    EXPECT_EQ(report.GetResponseText(), "");
    EXPECT_EQ(report.GetSessionStatus(), 0x80);
}

TEST_F(ExchangeReportTest, LinesJoinWithCrLfPerSide)
{
    CExchangeReport report(clock);
    report.AddText("first", true, false);
    report.AddText("Close the Veln socket.", false, true);
    report.AddText("second", true, true);
    report.AddText("rendering\r\nsecond line", false, false);

    EXPECT_EQ(report.GetRequestText(), "first\r\n03/04/2026 05:06:07:08 second.");
    // A stamped text that already ends with a period shows two.
    EXPECT_EQ(report.GetResponseText(),
              "03/04/2026 05:06:07:08 Close the Veln socket..\r\nrendering\r\nsecond line");
}

} // namespace

TEST_F(ExchangeReportTest, TheObserverSeesEachLineAsWrittenAndTheTextsStayTheSame)
{
    CExchangeReport watched(clock);
    CExchangeReport plain(clock);
    std::vector<std::pair<std::string, bool>> seen;
    watched.SetLineObserver([&seen](std::string_view line, bool requestSide) { seen.emplace_back(line, requestSide); });
    for (CExchangeReport* report : {&watched, &plain}) {
        report->AddText("one", true, false);
        report->AddText("two", false, false);
        report->AddText("three", true, false);
    }
    EXPECT_EQ(watched.GetRequestText(), plain.GetRequestText());
    EXPECT_EQ(watched.GetResponseText(), plain.GetResponseText());
    const std::vector<std::pair<std::string, bool>> expected = {{"one", true}, {"two", false}, {"three", true}};
    EXPECT_EQ(seen, expected);
}
