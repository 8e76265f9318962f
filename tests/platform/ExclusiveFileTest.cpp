#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ExclusiveFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExclusiveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "udpt_file_XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_dir = name.data();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_dir / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // The cause code of the failed open of path, or -1 when it opened.
    static int CauseOfOpen(const std::string& path)
    {
        try {
            CExclusiveFile file(path);
        } catch (const CFileError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            return error.GetCause();
        }
        return -1;
    }

    fs::path m_dir;
};

TEST_F(ExclusiveFileTest, CreatesAppendsAndNeverTruncates)
{
    std::string name = PathOf("a.log");
    {
        CExclusiveFile file(name);
        file.Write("one ");
        EXPECT_EQ(file.GetPath(), name);
    }
    {
        CExclusiveFile file(name);
        file.Write(std::string_view("two\0", 4));
        file.Write("", 0);
    }
    EXPECT_EQ(ReadWhole(name), std::string("one two\0", 8));
}

TEST_F(ExclusiveFileTest, FailedOpensGiveTheirCause)
{
    ::mkfifo(PathOf("fifo").c_str(), 0600);
    fs::create_directory(PathOf("dir"));
    std::ofstream(PathOf("plain")) << "x";
    struct Case {
        std::string path;
        int cause;
    };
    const Case cases[] = {
        {PathOf("missing/a.log"), kFileCauseBadPath},
        {PathOf("plain/a.log"), kFileCauseBadPath}, // a file used as a directory
        {PathOf("dir"), kFileCauseInvalidFile},
        {PathOf("fifo"), kFileCauseInvalidFile}, // refused at once, never waits for a reader
        {PathOf(std::string(300, 'n')), kFileCauseBadPath},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CauseOfOpen(c.path), c.cause) << c.path;
    }
}

TEST_F(ExclusiveFileTest, NoPermissionIsAccessDenied)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    fs::create_directory(PathOf("locked"));
    std::ofstream(PathOf("locked/old.log")) << "x";
    fs::permissions(PathOf("locked/old.log"), fs::perms::owner_read);
    fs::permissions(PathOf("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(CauseOfOpen(PathOf("locked/new.log")), kFileCauseAccessDenied);
    EXPECT_EQ(CauseOfOpen(PathOf("locked/old.log")), kFileCauseAccessDenied);
}

TEST_F(ExclusiveFileTest, ASecondOpenerIsRefusedWhileTheFirstLives)
{
    std::string name = PathOf("a.log");
    auto first = std::make_unique<CExclusiveFile>(name);
    EXPECT_EQ(CauseOfOpen(name), kFileCauseSharingViolation);

    // Closing an unrelated descriptor of the same file keeps the lock.
    int other = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ::close(other);
    EXPECT_EQ(CauseOfOpen(name), kFileCauseSharingViolation);

    // A symbolic link to the file is the same file.
    fs::create_symlink(name, PathOf("link.log"));
    EXPECT_EQ(CauseOfOpen(PathOf("link.log")), kFileCauseSharingViolation);

    // The refused openers touched nothing.
    first->Write("kept");
    first.reset();
    EXPECT_EQ(CauseOfOpen(name), -1);
    EXPECT_EQ(ReadWhole(name), "kept");
}

TEST_F(ExclusiveFileTest, AFailedWriteThrowsNamingTheFileCutsItsBytesOffAndUnlocks)
{
    std::string name = PathOf("a.log");
    std::ofstream(name, std::ios::binary) << "held"; // an earlier run's
    CExclusiveFile file(name);
    file.Write("ab");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8; // two bytes of the next write fit
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string text;
    int cause = -1;
    try {
        file.Write("0123456789");
    } catch (const CFileError& error) {
        text = error.what();
        cause = error.GetCause();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(text, "Failed writing the file " + name + ": File too large");
    EXPECT_EQ(cause, kFileCauseDiskFull);
    // The file ends where the last whole write ended, and is closed: the
    // lock has gone, and nothing more reaches it.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadWhole(name), "heldab");
    EXPECT_EQ(CauseOfOpen(name), -1);
    EXPECT_THROW(file.Write("!"), CFileError);
    EXPECT_EQ(ReadWhole(name), "heldab");
}

} // namespace
