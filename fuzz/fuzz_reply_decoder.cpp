// Explains any bytes as a received HART frame and as a whole message, given
// the request it answers. The input's first byte says how many of the bytes
// after it are the request frame (and its low bit whether the reply comes
// from the gateway); the rest is the reply. Each explanation must be one line
// starting with "Decoded: ", and nothing past the input may be read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/HartReplyDecoder.h"

namespace {

void Check(const std::string& line)
{
    if (line.rfind("Decoded: ", 0) != 0) std::abort();
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // A frame carried in a message holds at most 512 bytes.
    if (size > 1024) return 0;
    const std::size_t requestSize = size == 0 ? 0 : std::min<std::size_t>((data[0] >> 1) % 16, size - 1);
    const std::size_t offset = size == 0 ? 0 : 1;
    // On the heap at exactly their sizes, so a read past either is caught.
    const std::vector<uint8_t> request(data + offset, data + offset + requestSize);
    const std::vector<uint8_t> reply(data + offset + requestSize, data + size);
    HartReplyContext context;
    context.request = ReadHartReplyRequest(request.data(), request.size());
    context.fromGateway = size > 0 && (data[0] & 1) != 0;
    Check(DecodeHartReply(reply.data(), reply.size(), context));
    Check(DecodeHartMessage(reply.data(), reply.size(), context));
    Check(DecodeHartReply(data, size));
    return 0;
}
