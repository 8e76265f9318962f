#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text for a terminal: the bytes a file put into a text (a request line's
// echo) must not drive the terminal. Pure.

// Whether the text holds a control character a terminal would act on: a byte
// below 0x20 other than tab and the line ends (LF, and CR right before LF),
// or DEL (0x7F). Bytes from 0x80 up are left to the terminal's character set.
bool HoldsTerminalControls(std::string_view text);

// The text with every such control character shown as "\xNN" (two upper-case
// hex digits, "\x1B" for ESC); tab, LF and CR LF stay as they are.
std::string EscapeTerminalControls(std::string_view text);
