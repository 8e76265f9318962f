// Cuts any byte stream into messages, the stream delivered whole and cut at
// every byte: the messages found, and where a byte count below 8 or above the
// limit ends the stream, must not depend on where the stream was cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/StreamFraming.h"

namespace {

constexpr std::size_t kLimit = 511;

struct Cut {
    std::vector<std::size_t> lengths; // of the whole messages, in order
    StreamFrameState end = StreamFrameState::NeedMore;
};

// Feeds the stream in pieces of at most piece bytes, as a receiver that asks
// for no more than the next message needs.
Cut CutStream(const uint8_t* data, std::size_t size, std::size_t piece)
{
    Cut cut;
    std::vector<uint8_t> pending;
    std::size_t offset = 0;
    for (;;) {
        const StreamFrame frame = CutStreamFrame(pending.data(), pending.size(), kLimit);
        if (frame.state == StreamFrameState::Whole) {
            if (frame.length < kStreamHeaderSize || frame.length > kLimit || frame.length > pending.size()) std::abort();
            cut.lengths.push_back(frame.length);
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frame.length));
            continue;
        }
        if (frame.state != StreamFrameState::NeedMore) {
            cut.end = frame.state;
            return cut;
        }
        if (frame.length <= pending.size() || frame.length > kLimit) std::abort();
        if (offset == size) return cut;
        std::size_t take = frame.length - pending.size();
        if (take > piece) take = piece;
        if (take > size - offset) take = size - offset;
        // An exact-size copy, so ASan sees a read past what is there.
        std::vector<uint8_t> grown(pending);
        grown.insert(grown.end(), data + offset, data + offset + take);
        pending.swap(grown);
        offset += take;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    const Cut whole = CutStream(data, size, size == 0 ? 1 : size);
    for (std::size_t piece = 1; piece <= 9 && piece < size; ++piece) {
        const Cut pieces = CutStream(data, size, piece);
        if (pieces.lengths != whole.lengths || pieces.end != whole.end) std::abort();
    }
    return 0;
}
