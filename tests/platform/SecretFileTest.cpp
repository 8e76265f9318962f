#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/SecretFile.h"

namespace {

namespace fs = std::filesystem;

const std::string kKeyText = "0a1B2c3D4e5F60718293a4b5c6d7e8f9\n";

class SecretFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        m_folder = fs::temp_directory_path() / ("udpt_secret_" + std::to_string(random()));
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string Write(const std::string& name, const std::string& content, mode_t mode)
    {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        return path.string();
    }
    fs::path m_folder;
};

// Only a private, regular, non-empty file is read; every refusal names the
// file and never its content.
TEST_F(SecretFileTest, OnlyAFileItsOwnerAloneCanReadIsRead)
{
    struct Case {
        const char* name;
        mode_t mode;
        std::string content;
        std::string reasonEnd; // "" when it is read
    };
    const Case cases[] = {
        {"owner-only", 0600, kKeyText, ""},
        {"read-only", 0400, kKeyText, ""},
        {"group-readable", 0640, kKeyText, ": make it private (chmod 600 "},
        {"others-readable", 0604, kKeyText, ": make it private (chmod 600 "},
        {"group-writable", 0620, kKeyText, ": make it private (chmod 600 "},
        {"empty", 0600, "", " is empty"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.content, c.mode);
        SecretText content;
        std::string reason;
        const bool read = ReadSecretFile(path, content, reason);
        EXPECT_EQ(read, c.reasonEnd.empty()) << c.name;
        if (read) {
            EXPECT_EQ(std::string(content.begin(), content.end()), c.content) << c.name;
            continue;
        }
        EXPECT_EQ(reason.rfind(path, 0), 0u) << reason;
        EXPECT_NE(reason.find(c.reasonEnd), std::string::npos) << reason;
        EXPECT_EQ(reason.find("0a1B2c"), std::string::npos) << reason;
        EXPECT_TRUE(content.empty()) << c.name;
    }
    SecretText content;
    std::string reason;
    EXPECT_FALSE(ReadSecretFile(m_folder.string(), content, reason));
    EXPECT_EQ(reason, m_folder.string() + " is a folder, not a file");
    EXPECT_FALSE(ReadSecretFile((m_folder / "missing").string(), content, reason));
    EXPECT_EQ(reason, (m_folder / "missing").string() + " cannot be opened: No such file or directory");
}

TEST(HexKeyTest, DigitsOfEitherCaseWithBlanksAroundThem)
{
    struct Case {
        std::string text;
        std::vector<uint8_t> key;
        std::string reason;
    };
    const Case cases[] = {
        {"0a1B", {0x0A, 0x1B}, ""},
        {"  ff00\r\n", {0xFF, 0x00}, ""},
        {"abc", {}, "the key file holds an odd number of hexadecimal digits"},
        {"ab cd", {}, "the key file holds a character that is not a hexadecimal digit (at offset 2)"},
        {"0x12", {}, "the key file holds a character that is not a hexadecimal digit (at offset 1)"},
        {" \n", {}, "the key file holds no hexadecimal digits"},
    };
    for (const Case& c : cases) {
        SecretBytes key;
        std::string reason;
        EXPECT_EQ(ParseHexKey(c.text, key, reason), c.reason.empty()) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        if (c.reason.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.end()), c.key) << c.text;
        }
    }
}

} // namespace
