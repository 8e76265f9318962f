// Encoding, decoding and rendering of the two messages the program handles
// most: a Cmd 0 request frame in a PDU request, and its 24-byte reply.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "messages/HartFrame.h"
#include "messages/HartMessage.h"

namespace {

const std::vector<uint8_t> kCmd0Frame = BuildRequestFrame(0x1234, 0x0A0B0C, 0, nullptr, 0);

// A Cmd 0 reply datagram: the header (byte count 32), then a 24-byte long
// frame: address, command 0, byte count 15, response code, device status,
// 13 payload bytes and the check byte.
const std::vector<uint8_t> kCmd0ReplyDatagram = {
    0x01, 0x01, 0x03, 0x00, 0x00, 0x2A, 0x00, 0x20,
    0x86, 0x92, 0x34, 0x0A, 0x0B, 0x0C, 0x00, 0x0F, 0x00, 0x00,
    0xFE, 0x12, 0x34, 0x05, 0x07, 0x01, 0x02, 0x03, 0x00, 0x0A, 0x0B, 0x0C, 0x00,
    0xF5,
};

void EncodeCmd0Request(benchmark::State& state)
{
    std::array<uint8_t, kMaxEncodedMessage> buffer{};
    uint16_t tranId = 0;
    for (auto _ : state) {
        auto request = CreatePduRequest(++tranId, kCmd0Frame.data(), static_cast<int>(kCmd0Frame.size()));
        benchmark::DoNotOptimize(request->Encode(buffer.data()));
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(EncodeCmd0Request);

void BuildCmd0Frame(benchmark::State& state)
{
    for (auto _ : state) {
        auto frame = BuildRequestFrame(0x1234, 0x0A0B0C, 0, nullptr, 0);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BuildCmd0Frame);

void RenderCmd0Request(benchmark::State& state)
{
    auto request = CreatePduRequest(1, kCmd0Frame.data(), static_cast<int>(kCmd0Frame.size()));
    request->SetPrefix("01/02/24 10:11:12:13 Request: ");
    for (auto _ : state) {
        auto text = request->ToString();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(RenderCmd0Request);

void DecodeCmd0Reply(benchmark::State& state)
{
    for (auto _ : state) {
        CHartResponse response(kCmd0ReplyDatagram.data(), static_cast<int>(kCmd0ReplyDatagram.size()),
                               "01/02/24 10:11:12:13 Response:");
        benchmark::DoNotOptimize(response.GetResponseCode());
    }
}
BENCHMARK(DecodeCmd0Reply);

void RenderCmd0Reply(benchmark::State& state)
{
    CHartResponse response(kCmd0ReplyDatagram.data(), static_cast<int>(kCmd0ReplyDatagram.size()),
                           "01/02/24 10:11:12:13 Response:");
    for (auto _ : state) {
        auto text = response.ToString();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(RenderCmd0Reply);

} // namespace

BENCHMARK_MAIN();
