#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "rom/smd_header.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;
using namespace std::chrono_literals;

namespace {

class SmdHeaderTest : public ::testing::Test {
  protected:
    // The code and text of the IoError that reading the SMD header of `path` throws; (0, "")
    // when none.
    static std::pair<int, std::string> SmdFailureOf(const std::string& path) {
        try {
            ReadSmdHeader(path);
        } catch (const IoError& e) {
            return {e.code(), e.what()};
        }
        return {0, ""};
    }
    TempDir m_dir;
};

}  // namespace

TEST_F(SmdHeaderTest, BlockCountAndSplitFlag) {
    struct Case {
        const char* what;
        Bytes bytes;
        SmdInfo_ info;
    };
    Bytes header(512, 0);
    auto withHeader = [&](std::uint8_t blocks, std::uint8_t split) {
        Bytes b = header;
        b[0] = blocks;
        b[2] = split;
        b[1] = 0xFF;  // byte 1 is not the split flag
        return b;
    };
    const Case cases[] = {
        {"0 stands for 256", withHeader(0, 0), {256, false, 256 * 16384 + 512, 512}},
        {"8 blocks", withHeader(8, 0), {8, false, 8 * 16384 + 512, 512}},
        {"255 blocks", withHeader(255, 0x40), {255, false, 255 * 16384 + 512, 512}},
        {"split 0xFF", withHeader(1, 0xFF), {1, true, 16384 + 512, 512}},
        {"split 0x40", withHeader(1, 0x40), {1, false, 16384 + 512, 512}},
        {"split 0xFE", withHeader(1, 0xFE), {1, false, 16384 + 512, 512}},
        {"whole image", MakeSmdImage(2, 2, 0xFF), {2, true, 2 * 16384 + 512, 2 * 16384 + 512}},
        {"three bytes", {8, 0, 0xFF}, {8, true, 8 * 16384 + 512, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(m_dir / "a.smd", c.bytes);
        EXPECT_EQ(ReadSmdHeader(m_dir / "a.smd"), c.info);
    }
}

TEST_F(SmdHeaderTest, FileShorterThanTheSplitFlagIsReadBeyondEnd) {
    for (const Bytes& bytes : {Bytes{}, Bytes{8}, Bytes{0, 0xFF}}) {
        SCOPED_TRACE(bytes.size());
        WriteFile(m_dir / "short.smd", bytes);
        EXPECT_EQ(
            SmdFailureOf(m_dir / "short.smd"),
            (std::pair<int, std::string>{io_code::kReadBeyondEnd, "Read beyond end of file"}));
    }
}

TEST_F(SmdHeaderTest, OpenFailuresCarryCodeAndText) {
    std::filesystem::create_directory(m_dir / "folder.smd");
    ASSERT_EQ(::mkfifo((m_dir / "x.smd").c_str(), 0644), 0);
    struct Case {
        std::string path;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {m_dir / "missing.smd", ENOENT, "File not found"},
        {m_dir / "folder.smd", io_code::kAccessDenied, "File access denied"},
        {m_dir / "x.smd", io_code::kAccessDenied, "File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto task = std::async(std::launch::async, [&] { return SmdFailureOf(c.path); });
        if (task.wait_for(5s) != std::future_status::ready) {
            // Release a reader stuck on the FIFO so that the test fails instead of hanging.
            int fd = ::open(c.path.c_str(), O_RDWR | O_NONBLOCK);
            task.wait();
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "the open blocked";
        }
        EXPECT_EQ(task.get(), (std::pair<int, std::string>{c.code, c.text}));
    }
}

TEST_F(SmdHeaderTest, FileOf2GiBIsRefusedAsTooLarge) {
    const std::string path = m_dir / "huge.smd";
    WriteFile(path, MakeSmdImage(0, 8, 0xFF));
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{1} << 31), 0);
    EXPECT_EQ(SmdFailureOf(path), (std::pair<int, std::string>{27, "File too large"}));
}
