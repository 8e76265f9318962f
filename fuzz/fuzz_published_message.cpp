// Reads any bytes as a published message (the header's type set to 2): its
// flaw, its words, the decoder's line with and without a publisher's name,
// and its facts. Nothing past the input may be read; each line is one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "facts/FactStream.h"
#include "messages/HartReplyDecoder.h"
#include "session/PublishedFlaw.h"
#include "transcript/PublishedTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 1024) return 0;
    // On the heap at exactly its size, so a read past it is caught.
    std::vector<uint8_t> message(data, data + size);
    if (message.size() > 1) message[1] = 2;
    const PublishedFlaw flaw = FindPublishedFlaw(message.data(), message.size());
    const std::string words = PublishedFlawText(flaw, 1);
    if (words.find_first_of("\r\n") != std::string::npos) std::abort();
    HartReplyContext context;
    context.publisher = "PT-101";
    for (const HartReplyContext& each : {HartReplyContext{}, context}) {
        const std::string line = DecodeHartMessage(message.data(), message.size(), each);
        if (line.rfind("Decoded: ", 0) != 0 || line.find_first_of("\r\n") != std::string::npos) std::abort();
    }
    CFactStream facts;
    facts.OnReply(message.data(), message.size(), HartReplyContext{}, 1000);
    return 0;
}
