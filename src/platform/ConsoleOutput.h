#pragma once

#include <string_view>

// The console echo: standard output, written straight through.
//
// The text goes out as data (never as a format), whole, and is flushed at once.
// A reader that went away (a closed pipe) or any other write failure drops
// the text silently; SIGPIPE is ignored from the first call on, so a closed
// reader cannot end the program. Texts of concurrent callers never interleave.
void WriteConsoleText(std::string_view text);

// Prints a prompt (such as "Enter any key to exit...") the same way: as it
// stands, with no line end added, flushed at once; failures are dropped.
void WriteConsolePrompt(std::string_view prompt);

// Writes a text to standard error the same way (whole, flushed, never
// interleaved with the texts above, failures dropped), as it stands.
void WriteErrorText(std::string_view text);

// Whether standard output is a terminal, asked once (at the first call): the
// program never points standard output elsewhere.
bool StandardOutputIsTerminal();
