#pragma once

#include <string>

// The one converter of the texts devices send (tags, long tags, descriptors:
// Latin-1 as received) into the UTF-8 every sink writes: CSV, JSON lines,
// the broker's payloads, the inventory.

// Latin-1 bytes as UTF-8 (every byte is one character).
std::string Latin1ToUtf8(const std::string& latin1);
