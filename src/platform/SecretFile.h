#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SecretMemory.h"

// Files that hold a secret (a pre-shared key, a password): read only when
// nobody but their owner can read them, as ssh does for its keys.

// Reads the whole file at path. False, with the reason in words naming the
// file (never its content), when it cannot be opened, is not a regular file
// (a folder, a FIFO), can be read by its group or by others, or is empty.
[[nodiscard]] bool ReadSecretFile(const std::string& path, SecretText& content, std::string& reason);

// A key written as hexadecimal digits (either case; blanks and line ends
// around it ignored, none inside it). False, with the reason in words (never
// the digits), for an odd count of digits, any other character, or no digits.
[[nodiscard]] bool ParseHexKey(std::string_view text, SecretBytes& key, std::string& reason);

// Overwrites a text that held a secret, so its bytes do not linger.
void WipeSecretText(SecretText& text);

// The key of a key file: ReadSecretFile, then ParseHexKey, the file's text
// wiped either way. False with the reason of the step that refused it. With
// the key read, the process is kept from dumps (KeepProcessFromDumps).
[[nodiscard]] bool ReadHexKeyFile(const std::string& path, SecretBytes& key, std::string& reason);
