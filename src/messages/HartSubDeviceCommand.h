#pragma once

#include <cstdint>
#include <vector>

#include "messages/HartIoChannel.h"

// Cmd 77 (Send Command to Sub-Device, HCF_SPEC-151): a request to a
// sub-device of a HART 7 I/O system, carried to the I/O system by its own
// long address. Its data: the I/O card, the channel, the preambles the I/O
// system is to send, then the sub-device's frame from its delimiter to its
// last data byte (the I/O system makes its check byte).

// The preambles asked for on the sub-device's loop.
constexpr uint8_t kSubDeviceCommandPreambles = 5;

// The Cmd 77 request frame to the I/O system (its expanded device type and
// device ID) that carries the request frame (delimiter first, with its check
// byte as BuildRequestFrame makes it) to the sub-device on the card and
// channel. Raises CTextError "Cmd 77 cannot carry a request of N bytes." when
// the frame does not fit in one request's 255 data bytes, or is no frame.
std::vector<uint8_t> WrapInSubDeviceCommand(uint16_t expandedDeviceType, uint32_t deviceId, HartIoChannel where,
                                            const std::vector<uint8_t>& frame);
