#include "batch/RunnerHost.h"

#include "messages/HartMessage.h"

std::unique_ptr<CHartResponse> IRunnerHost::ExchangeFrameAndShowResponse(const uint8_t* frame, std::size_t frameLength)
{
    std::unique_ptr<CHartResponse> response = ExchangeFrame(frame, frameLength);
    if (response) AddResponseMessage(*response);
    return response;
}
