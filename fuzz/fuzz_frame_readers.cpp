// Runs the three payload readers and the packed-ASCII decoder over a frame
// buffer of 512 bytes: the input, then zeros. They may refuse the frame with
// the error that carries a text; they must never read outside the buffer.
// The check of a reply frame's check byte reads the input alone, exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/HartDevice.h"
#include "messages/HartFrame.h"
#include "messages/HartPayloadReaders.h"
#include "text/TextError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // On the heap at exactly 512 bytes, so a read past it is caught.
    std::vector<uint8_t> frame(kFrameBufferSize, 0);
    std::copy_n(data, std::min(size, kFrameBufferSize), frame.begin());

    CHartDevice gateway(0, 0, 0, nullptr);
    try {
        auto device = CreateHartDevice(frame.data(), &gateway);
        (void)device->GetDeviceId();
    } catch (const CTextError&) {
    }
    try {
        const std::string tag = GetHARTDeviceTag(frame.data());
        (void)tag.size();
    } catch (const CTextError&) {
    }
    try {
        (void)GetGatewayNumOfDevices(frame.data());
    } catch (const CTextError&) {
    }
    // Exactly the input's bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> exact(data, data + size);
    (void)HoldsFrameWithRightCheckByte(exact.data(), exact.size());
    const uint8_t count = size > 0 ? data[0] : 0;
    const std::string text = UnpackAscii(frame.data() + 1, count);
    (void)text.size();
    return 0;
}
