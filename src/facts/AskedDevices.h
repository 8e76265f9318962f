#pragma once

#include <mutex>
#include <set>
#include <string>

#include "facts/FactObserver.h"

// The devices a run's requests named by their long address, answered or
// not: what a comparison with an older inventory may say of them (a device
// never asked was not checked). Subscribed to the run's fact stream;
// thread-safe.
class CAskedDevices : public IFactObserver {
public:
    void OnExchange(const ExchangeFact& exchange) override;

    // Whether a request named the device of this long address (as
    // LongAddressText writes it).
    bool WasAsked(const std::string& longAddress) const;

private:
    mutable std::mutex m_lock;
    std::set<std::string> m_asked;
};
