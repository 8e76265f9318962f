// Explains any bytes as a received HART frame. The explanation must be one
// line starting with "Decoded: ", and nothing past the input may be read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/HartReplyDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // A frame carried in a message holds at most 512 bytes.
    if (size > 1024) return 0;
    // On the heap at exactly the input's size, so a read past it is caught.
    const std::vector<uint8_t> frame(data, data + size);
    const std::string line = DecodeHartReply(frame.data(), frame.size());
    if (line.rfind("Decoded: ", 0) != 0) std::abort();
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
}
