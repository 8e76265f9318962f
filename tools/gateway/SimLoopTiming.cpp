/*
 * Turns character counts into milliseconds, rounding up once per exchange.
 */
#include "gateway/SimLoopTiming.h"

int64_t LoopCharactersMs(unsigned characters)
{
    const int64_t bits = static_cast<int64_t>(characters) * kLoopBitsPerCharacter;
    // 28 characters are 308 bits: 308000 / 1200 is 256.67, so 257 ms.
    return (bits * 1000 + kLoopBitsPerSecond - 1) / kLoopBitsPerSecond;
}

int64_t SimLoopExchangeMs(const SimLoopExchange& exchange, int turnaroundMs)
{
    if (exchange.replyCharacters == 0) {
        return LoopCharactersMs(exchange.requestCharacters + kSlaveTimeOutCharacters);
    }
    return LoopCharactersMs(exchange.requestCharacters + exchange.replyCharacters) + turnaroundMs;
}
