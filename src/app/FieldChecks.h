#pragma once

#include <string>

// The checks of data exchange that every view applies the same way.

// The warnings shown when a field fails its check.
inline constexpr const char* kIntegerWarning = "Please enter an integer.";
inline constexpr const char* kCmdRangeWarning = "Please enter an integer between 0 and 65535.";
inline constexpr const char* kDataLengthWarning = "Please enter no more than 254 characters.";

inline constexpr int kMinCmd = 0;
inline constexpr int kMaxCmd = 65535;
inline constexpr std::size_t kMaxDataChars = 254;

// The Port field's range: a port outside it is refused with "Invalid Port
// number." (never wrapped onto another port).
inline constexpr int kMinPortField = 1;
inline constexpr int kMaxPortField = 65535;
inline constexpr bool IsPortInRange(int port)
{
    return port >= kMinPortField && port <= kMaxPortField;
}

// Reads a field's text as a decimal integer: optional blanks, an optional
// sign, digits, optional blanks, nothing else, within the 32-bit range.
// Gives false (and leaves value alone) for anything else.
bool ParseFieldInteger(const std::string& text, int& value);
