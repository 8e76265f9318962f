#include "facts/AskedDevices.h"

void CAskedDevices::OnExchange(const ExchangeFact& exchange)
{
    if (!exchange.longAddress) return;
    std::string text = LongAddressText(*exchange.longAddress);
    std::lock_guard<std::mutex> hold(m_lock);
    m_asked.insert(std::move(text));
}

bool CAskedDevices::WasAsked(const std::string& longAddress) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_asked.count(longAddress) != 0;
}
