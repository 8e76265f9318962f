#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CHartResponse;

// What device discovery needs of the program around it: the one road of a
// HART request, the place its texts go, and the Device Tag list. The dialog
// implements it; tests can use a small fake.
class IDiscoveryHost {
public:
    virtual ~IDiscoveryHost() = default;

    // Sends the frame to the gateway and passes on the exchange's texts;
    // gives the response, or none when the exchange failed. Raises an error
    // carrying its text for invalid arguments.
    virtual std::unique_ptr<CHartResponse> ExchangeFrame(const uint8_t* frame, std::size_t frameLength) = 0;
    // Reports a text (stamped when asked).
    virtual void AddMessage(std::string text, bool timestamp) = 0;
    // Reports a HART response's rendering (and its explanation while
    // responses are decoded).
    virtual void AddResponseMessage(const CHartResponse& response) = 0;
    // The Device Tag list: a tag appended, an entry selected.
    virtual void AddDeviceTag(const std::string& tag) = 0;
    virtual void SelectDeviceTag(int index) = 0;
};
