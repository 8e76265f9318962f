#pragma once

#include <string>

// A shared library loaded into the program at run time, unloaded with this
// object. Its symbols stay private to it (they never stand in for the
// program's own).
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library at path, resolving all its symbols now. False when
    // it cannot be loaded; error then holds the system loader's reason (which
    // names the file). Unloads a library loaded before.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return m_handle != nullptr; }
    // The address of the symbol named; nullptr when the library has none or
    // none is loaded.
    void* Symbol(const char* name) const;

private:
    void Close();

    void* m_handle = nullptr;
};
