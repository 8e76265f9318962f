#include "transcript/PublishedTexts.h"

#include "text/Format.h"

std::string PublishedFlawText(PublishedFlaw flaw, uint64_t count)
{
    const unsigned long long so = count;
    switch (flaw) {
    case PublishedFlaw::None:
        return {};
    case PublishedFlaw::NotAFrame:
        return FormatText("Published message without a HART reply frame (%llu so far): nothing of it is taken.", so);
    case PublishedFlaw::CutShort:
        return FormatText("Published message cut short (%llu so far): fewer bytes came than its frame's byte count "
                          "says; what did not come whole is not taken.",
                          so);
    case PublishedFlaw::WrongCheckByte:
        return FormatText("Published message with a wrong check byte (%llu so far): its values are not taken.", so);
    }
    return {};
}

std::string PublishedNotShownText(uint64_t notShown, uint64_t total)
{
    return FormatText("%llu more published messages came (%llu in all); not shown one by one, their values are "
                      "recorded.",
                      static_cast<unsigned long long>(notShown), static_cast<unsigned long long>(total));
}

std::string PublishedFlawedNotShownText(uint64_t flawed, uint64_t total)
{
    return FormatText("%llu of them were flawed (%llu flawed in all); their values are not taken.",
                      static_cast<unsigned long long>(flawed), static_cast<unsigned long long>(total));
}
