#pragma once

// The cases where an SMD conversion's output needs care (privilege, owner, a link, a long name,
// a failure over an old file or over none), shared by the window's tests and the command
// line's: each drives the conversion its own way and words the failure its own way.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rom/smd_convert.h"
#include "test_support.h"

namespace tarvelo::test {

class ConversionWriteCases {
  public:
    enum class Failure { kNone, kShortOverOld, kShortOverNothing };

    struct Case {
        const char* what;
        std::string name;  // of the image, without ".smd"
        const Bytes* input;
        std::function<void(const std::string& folder, const std::string& output)> prepare;
        const Bytes* expected;  // the output's bytes after the run
        unsigned mode;
        Failure failure;
        bool needsRoot = false;
    };

    ConversionWriteCases() {
        m_shortSmd = m_smd;
        m_shortSmd.resize(512 + 16384 + 100);  // one complete block of two
        WriteFile(m_reference / "full.smd", m_smd);
        WriteFile(m_reference / "short.smd",
                  Bytes(m_shortSmd.begin(), m_shortSmd.begin() + 512 + 16384));
        m_converted = ReadFile(ConvertSmdToBin(m_reference / "full.smd", 2));
        m_oneBlock = ReadFile(ConvertSmdToBin(m_reference / "short.smd", 1));
    }

    const Bytes& old() const { return m_old; }

    std::vector<Case> cases() const {
        const Bytes& old = m_old;
        return {
            {"setuid old output", "game", &m_smd,
             [&old](const std::string&, const std::string& out) {
                 WriteFile(out, old);
                 ::chmod(out.c_str(), 04755);
             },
             &m_converted, 0755, Failure::kNone},
            {"another user's old output", "game", &m_smd,
             [&old](const std::string&, const std::string& out) {
                 WriteFile(out, old);
                 ::chmod(out.c_str(), 0640);
                 ASSERT_EQ(::chown(out.c_str(), 1234, 5678), 0);
             },
             &m_converted, 0640, Failure::kNone, true},
            {"link at the output", "game", &m_smd,
             [&old](const std::string& folder, const std::string& out) {
                 WriteFile(folder + "/victim", old);
                 ASSERT_EQ(::symlink("victim", out.c_str()), 0);
             },
             &m_converted, 0644, Failure::kNone},
            {"name of 250 bytes", std::string(246, 'l'), &m_smd,
             [](const std::string&, const std::string&) {}, &m_converted, 0644, Failure::kNone},
            {"short image over an old output", "game", &m_shortSmd,
             [&old](const std::string&, const std::string& out) {
                 WriteFile(out, old);
                 ::chmod(out.c_str(), 0600);
             },
             &m_old, 0600, Failure::kShortOverOld},
            {"short image, no old output", "game", &m_shortSmd,
             [](const std::string&, const std::string&) {}, &m_oneBlock, 0644,
             Failure::kShortOverNothing},
        };
    }

    // Empties `folder` and puts the case's image and whatever stood at its output there;
    // returns the names the folder must hold after the run.
    static std::set<std::string> Prepare(const Case& c, const std::string& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove_all(entry.path());
        WriteFile(folder + "/" + c.name + ".smd", *c.input);
        c.prepare(folder, folder + "/" + c.name + ".bin");
        std::set<std::string> names = FolderEntries(folder);
        names.insert(c.name + ".bin");
        return names;
    }

    // The output is a regular file of the case's mode, owner and bytes; a link's target is
    // untouched, and the folder holds nothing else (no temporary file).
    void ExpectOutcome(const Case& c, const std::string& folder,
                       const std::set<std::string>& names) const {
        const std::string output = folder + "/" + c.name + ".bin";
        struct stat st {};
        ASSERT_EQ(::lstat(output.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.needsRoot) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
        EXPECT_EQ(ReadFile(output), *c.expected);
        if (std::filesystem::exists(folder + "/victim")) {
            EXPECT_EQ(ReadFile(folder + "/victim"), m_old);
        }
        EXPECT_EQ(FolderEntries(folder), names);
    }

  private:
    const TempDir m_reference;
    const Bytes m_smd = MakeSmdImage(2, 2);
    Bytes m_shortSmd;
    Bytes m_converted;
    Bytes m_oneBlock;
    const Bytes m_old = Bytes(100, 0xEE);
};

}  // namespace tarvelo::test
