#include "platform/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bytes/DecimalText.h"

bool ReadSecretFile(const std::string& path, SecretText& content, std::string& reason)
{
    content.clear();
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        reason = path + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool readable = fstat(descriptor, &status) == 0;
    if (!readable) {
        reason = path + " cannot be read: " + std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        reason = path + (S_ISDIR(status.st_mode) ? " is a folder, not a file" : " is not a regular file");
        readable = false;
    } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        reason = path + " can be read or written by others than its owner: make it private (chmod 600 " + path + ")";
        readable = false;
    }
    // No secret file is larger than a page; one that is grows in secret memory.
    content.reserve(4096);
    char buffer[4096];
    while (readable) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            reason = path + " cannot be read: " + std::strerror(errno);
            readable = false;
            break;
        }
        if (count == 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    WipeSecret(buffer, sizeof buffer);
    close(descriptor);
    if (readable && content.empty()) {
        reason = path + " is empty";
        readable = false;
    }
    if (!readable) WipeSecretText(content);
    return readable;
}

bool ParseHexKey(std::string_view text, SecretBytes& key, std::string& reason)
{
    key.clear();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.empty()) {
        reason = "the key file holds no hexadecimal digits";
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (digit(text[i]) < 0) {
            reason = "the key file holds a character that is not a hexadecimal digit (at offset ";
            AppendDecimal(reason, static_cast<long long>(i));
            reason += ")";
            return false;
        }
    }
    if (text.size() % 2 != 0) {
        reason = "the key file holds an odd number of hexadecimal digits";
        return false;
    }
    key.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2)
        key.push_back(static_cast<uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
    return true;
}

void WipeSecretText(SecretText& text)
{
    // The room a short text takes inside the object too.
    WipeSecret(text.data(), text.capacity());
    text.clear();
}

bool ReadHexKeyFile(const std::string& path, SecretBytes& key, std::string& reason)
{
    SecretText text;
    const bool read = ReadSecretFile(path, text, reason) && ParseHexKey(text, key, reason);
    WipeSecretText(text);
    // A key in memory: no core file or tracer may read it.
    if (read) (void)KeepProcessFromDumps();
    return read;
}
