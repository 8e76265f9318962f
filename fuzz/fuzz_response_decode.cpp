// Decodes any datagram as a response, renders it and reads its response code
// and its frame, as the client's decoding does once for every reply; the
// decoder's line and the facts of the response, read from that value, must
// be those its bytes give. A refused datagram must fail with the error that
// carries a text, nothing else.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "facts/ReplyFacts.h"
#include "messages/HartMessage.h"
#include "messages/HartReplyDecoder.h"
#include "text/TextError.h"

namespace {

// The same facts, a value's number compared by its bits (a NaN is one).
bool SameFacts(ReplyFacts left, ReplyFacts right)
{
    if (left.values.size() != right.values.size()) return false;
    for (std::size_t i = 0; i < left.values.size(); ++i) {
        if (std::bit_cast<uint32_t>(left.values[i].value) != std::bit_cast<uint32_t>(right.values[i].value)) return false;
        left.values[i].value = right.values[i].value = 0;
    }
    return left == right;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The client receives at most 520 bytes; a little more shows the cut too.
    if (size > 2 * kMaxEncodedMessage) return 0;
    try {
        CHartResponse response(data, static_cast<int>(size), "F Response:");
        if (response.GetDataLength() > kMaxMessageData) std::abort();
        if (size >= kMessageHeaderSize && response.GetDataLength() > size - kMessageHeaderSize) std::abort();
        const std::string text = response.ToString();
        if (text.empty() || text.back() == '\n') std::abort();
        volatile uint8_t code = response.GetResponseCode();
        (void)code;
        const HartReplyFrame& frame = response.Frame();
        if (frame.start + frame.length > response.GetDataLength()) std::abort();
        if (frame.hasStatus && frame.at.payload + frame.payloadSize > frame.length) std::abort();
        HartReplyContext context;
        context.fromGateway = (size & 1) != 0;
        if (DecodeHartResponse(response, context) != DecodeHartMessage(data, size, context)) std::abort();
        CReplyFactsReader reader;
        if (!SameFacts(reader.Read(response, context, 1), ReadReplyFacts(data, size, context, 1))) std::abort();
    } catch (const CTextError&) {
    }
    return 0;
}
