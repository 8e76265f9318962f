// Window mode of the real program finds the window's module from its own
// folder: in the build tree, and in an installed layout (bin/ beside lib/).
// No display is offered, so a module that is found says so and the program
// ends at once with 1; without the module the program says that instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#ifdef UDPT_WINDOW_MODULE_BINARY

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// The program without arguments, with no display in its environment, its
// standard and error output together; bounded by timeout(1).
Outcome RunWithoutDisplay(const std::filesystem::path& program)
{
    const std::string command = "timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                program.string() + "' </dev/null 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[512];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, read);
    const int wait = ::pclose(pipe);
    if (WIFEXITED(wait)) outcome.status = WEXITSTATUS(wait);
    return outcome;
}

class WindowModeE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("udpt-window-mode-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / "bin");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    const std::filesystem::path m_program{UDPT_BINARY};
    const std::filesystem::path m_module{UDPT_WINDOW_MODULE_BINARY};
    std::filesystem::path m_folder;
};

const std::string kNoDisplay = "UdpTalvane: no display to show the window on";
const std::string kNoModule = "UdpTalvane: the window cannot be shown: its module cannot be loaded (";

} // namespace

TEST_F(WindowModeE2ETest, TheBuiltProgramFindsTheBuiltModule)
{
    const Outcome outcome = RunWithoutDisplay(m_program);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output.rfind(kNoDisplay, 0), 0u) << outcome.output;
}

TEST_F(WindowModeE2ETest, AnInstalledProgramFindsTheModuleUnderLib)
{
    // The module lies where it is built relative to the program, which is
    // where it is installed relative to bin/.
    const std::filesystem::path relative = std::filesystem::relative(m_module, m_program.parent_path());
    ASSERT_EQ(relative.begin()->string(), "..") << relative;
    const std::filesystem::path installed = (m_folder / "bin" / relative).lexically_normal();
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(m_module, installed);
    std::filesystem::copy_file(m_program, m_folder / "bin" / "udptalvane");

    const Outcome outcome = RunWithoutDisplay(m_folder / "bin" / "udptalvane");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output.rfind(kNoDisplay, 0), 0u) << outcome.output;
}

TEST_F(WindowModeE2ETest, WithoutTheModuleTheProgramSaysSoAndEndsWithOne)
{
    std::filesystem::copy_file(m_program, m_folder / "bin" / "udptalvane");
    const Outcome outcome = RunWithoutDisplay(m_folder / "bin" / "udptalvane");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output.rfind(kNoModule, 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("udptalvane-window.so"), std::string::npos) << outcome.output;
}

#endif
