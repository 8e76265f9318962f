#include "gateway/SimBursts.h"

#include <algorithm>

#include "text/TextError.h"

namespace {

// Digits only, at most maxDigits of them; false for anything else.
bool ReadDigits(const std::string& text, std::size_t maxDigits, int64_t& value)
{
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::vector<std::string> SplitColons(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

uint32_t ReadDeviceId(const std::string& text, const std::string& description)
{
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 6) throw CTextError("--burst: not a device ID: \"" + description + "\"");
    uint32_t value = 0;
    for (char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else throw CTextError("--burst: not a device ID: \"" + description + "\"");
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

SimBurst ParseSimBurst(const std::string& description)
{
    const std::vector<std::string> parts = SplitColons(description);
    if (parts.size() < 3 || parts.size() > 4) {
        throw CTextError("--burst: not DEV:CMD:PERIOD_MS: \"" + description + "\"");
    }
    SimBurst burst;
    burst.deviceId = ReadDeviceId(parts[0], description);
    int64_t command = 0;
    if (!ReadDigits(parts[1], 3, command) || command > 253) {
        throw CTextError("--burst: not a command from 0 to 253: \"" + description + "\"");
    }
    burst.command = static_cast<uint8_t>(command);

    const std::string& period = parts[2];
    const std::size_t point = period.find('.');
    int64_t whole = 0;
    int64_t fraction = 0;
    const std::string wholeText = period.substr(0, point);
    std::string fractionText = point == std::string::npos ? std::string() : period.substr(point + 1);
    const bool wholeOk = ReadDigits(wholeText, 7, whole);
    const bool fractionOk = point == std::string::npos || ReadDigits(fractionText, 3, fraction);
    if (!wholeOk || !fractionOk) {
        throw CTextError("--burst: not a period in milliseconds: \"" + description + "\"");
    }
    for (std::size_t digits = fractionText.size(); digits < 3; ++digits) fraction *= 10;
    burst.periodUs = whole * 1000 + fraction;
    if (burst.periodUs < kMinBurstPeriodUs || burst.periodUs > kMaxBurstPeriodUs) {
        throw CTextError("--burst: the period is not from 0.1 to 3600000 ms: \"" + description + "\"");
    }
    if (parts.size() == 4) {
        if (parts[3] == "bad-check") {
            burst.defect = SimBurstDefect::BadCheck;
        } else if (parts[3] == "truncated") {
            burst.defect = SimBurstDefect::Truncated;
        } else {
            throw CTextError("--burst: unknown flaw \"" + parts[3] + "\" (bad-check or truncated)");
        }
    }
    return burst;
}

void SimBurstSchedule::Start(const std::vector<SimBurst>& bursts, int64_t startUs)
{
    m_periodUs.clear();
    m_nextUs.clear();
    for (const SimBurst& burst : bursts) {
        const int64_t period = std::clamp(burst.periodUs, kMinBurstPeriodUs, kMaxBurstPeriodUs);
        m_periodUs.push_back(period);
        m_nextUs.push_back(startUs + period);
    }
}

std::vector<std::size_t> SimBurstSchedule::TakeDue(int64_t nowUs)
{
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < m_nextUs.size(); ++i) {
        unsigned taken = 0;
        while (m_nextUs[i] <= nowUs && taken < kMaxBurstCatchUp) {
            due.push_back(i);
            m_nextUs[i] += m_periodUs[i];
            ++taken;
        }
        if (m_nextUs[i] <= nowUs) {
            const int64_t behind = (nowUs - m_nextUs[i]) / m_periodUs[i] + 1;
            m_skipped += static_cast<uint64_t>(behind);
            m_nextUs[i] += behind * m_periodUs[i];
        }
    }
    return due;
}

void SimBurstSchedule::Postpone(std::size_t index, int64_t notBeforeUs)
{
    if (index < m_nextUs.size() && m_nextUs[index] < notBeforeUs) m_nextUs[index] = notBeforeUs;
}

int64_t SimBurstSchedule::NextDueUs() const
{
    if (m_nextUs.empty()) return -1;
    return *std::min_element(m_nextUs.begin(), m_nextUs.end());
}
