#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A folder of its own in the temporary folder, named from the prefix,
// removed with everything in it when the object goes; Path() is empty when
// it could not be made.
class RunFolder {
public:
    explicit RunFolder(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
