#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Explains a received HART frame in one line of text, for the optional
// decoded rendering of responses. The line always starts with "Decoded: " and
// holds these parts, separated by "; ", each only when it applies:
//   Cmd N [name]                     command (Cmd 31: with its extended number)
//   short frame | N expansion bytes  address form when not a plain long frame
//   status: ...                      response code or communication error
//   device status: 0xNN [(bits)]     or the reserved second byte
//   payload fields                   for the commands it knows, else hex
//   payload truncated: R of C bytes  fewer bytes arrived than the count says
//   payload too short: C of N bytes  the count is below the command's layout
//   check byte ok | check byte 0xNN (expected 0xMM) | check byte missing
// Texts in the frame are quoted with non-printable bytes as \xNN, so the
// result never holds a line break.

// The one-line explanation of the frame of length bytes (the frame as
// received, starting at its delimiter; nothing past length is read). Never
// fails: a frame without room for its command and byte count gives
// "Decoded: frame too short (N bytes)", a null frame counts as 0 bytes.
std::string DecodeHartReply(const uint8_t* frame, std::size_t length);

// The universal, common-practice or gateway name of a command, e.g. "Read
// Primary Variable" for 1; empty for a command without a name here.
std::string HartCommandName(unsigned command);
