// Decodes any datagram as a response, renders it and reads its response code.
// A refused datagram must fail with the error that carries a text, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "messages/HartMessage.h"
#include "text/TextError.h"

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
    } catch (const CTextError&) {
    }
    return 0;
}
