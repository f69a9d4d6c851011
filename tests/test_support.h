#pragma once

// Small helpers shared by the test programs: a temporary folder and file fixtures.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace tarvelo::test {

using Bytes = std::vector<std::uint8_t>;

// Sets an environment variable for the life of the object.
class ScopedEnvironment final {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Makes permission bits bind this thread even when it runs as root (as CI does): the two
// capabilities that let root read and search any folder leave its effective set for the life of
// the object. Capabilities belong to a thread; the folder code under test runs on this one.
class ScopedPermissionChecks final {
  public:
    ScopedPermissionChecks() {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ScopedPermissionChecks() {
        if (m_lowered) ::syscall(SYS_capset, &m_header, m_saved);
    }
    ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

  private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvelo-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Read-only files and folders must not keep the tree alive.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ::chmod(it->path().c_str(), 0755);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// The names a folder holds, "." and ".." aside.
inline std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `action` and gives the IoError it threw as (code, text); (0, "") when none.
inline std::pair<int, std::string> IoFailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const IoError& e) {
        return {e.code(), e.what()};
    }
    return {0, ""};
}

inline void MakeReadOnly(const std::string& path) {
    ::chmod(path.c_str(), 0444);
}

// Writes `text` into `image` at `offset`, growing nothing: the image must be large enough.
inline void Put(Bytes& image, std::size_t offset, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        image.at(offset + i) = static_cast<std::uint8_t>(text[i]);
}

inline void PutBigEndian16(Bytes& image, std::size_t offset, std::uint16_t value) {
    image.at(offset) = static_cast<std::uint8_t>(value >> 8);
    image.at(offset + 1) = static_cast<std::uint8_t>(value & 0xFF);
}

inline void PutBigEndian32(Bytes& image, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image.at(offset + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The checksum as the console computes it: big-endian words from 0x200, mod 65536.
inline std::uint16_t ExpectedChecksum(const Bytes& image) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0x200; i < image.size(); i += 2)
        sum += (std::uint32_t{image[i]} << 8) | (i + 1 < image.size() ? image[i + 1] : 0);
    return static_cast<std::uint16_t>(sum);
}

// CalcChecksum's sum byte by byte, the reference its fast form is checked against: bytes at even
// indexes count 256 times, at odd ones once, from `first` to `last`.
inline std::int32_t CalcChecksumReference(std::int32_t first, std::int32_t last,
                                          std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (std::int64_t i = first; i <= last; ++i)
        sum += (i % 2 == 0) ? std::uint32_t{data[static_cast<std::size_t>(i)]} * 256u
                            : data[static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(sum);
}

// A plain cartridge image of `size` bytes (at least 512) with a typical header, a game body of
// varying bytes and a stored checksum that is wrong unless `validChecksum`.
inline Bytes MakeRomImage(std::size_t size = 4096, bool validChecksum = false) {
    Bytes image(size, 0);
    for (std::size_t i = 0x200; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Put(image, 0x100, "SEGA MEGA DRIVE ");
    Put(image, 0x110, "(C)SEGA 1991.APR");
    Put(image, 0x120, std::string("TEST GAME DOMESTIC") + std::string(30, ' '));
    Put(image, 0x150, std::string("TEST GAME OVERSEAS") + std::string(30, ' '));
    Put(image, 0x180, "GM 00001009-00");
    Put(image, 0x190, "J               ");
    PutBigEndian32(image, 0x1A0, 0);
    PutBigEndian32(image, 0x1A4, static_cast<std::uint32_t>(size - 1));
    Put(image, 0x1BC, std::string(12, ' '));
    Put(image, 0x1C8, std::string(40, ' '));
    Put(image, 0x1F0, "JUE             ");
    std::uint16_t sum = ExpectedChecksum(image);
    PutBigEndian16(image, 0x18E, validChecksum ? sum : static_cast<std::uint16_t>(sum ^ 0x5A5A));
    return image;
}

// An SMD image: 512-byte header (block count byte 0, split flag byte 2) and `blocks` blocks.
// A plain image with the domestic title "ПРИВЕТ МИР" in code page 1251, the overseas one
// "魔界村 ソニック" in Shift-JIS, and a copyright field where a letter follows 0x9F and 0x98
// (which code page 1251 leaves out) stands.
inline Bytes MakeCyrillicAndJapaneseTitledImage() {
    Bytes image = MakeRomImage(4096);
    Put(image, 0x120, std::string("\xCF\xD0\xC8\xC2\xC5\xD2 \xCC\xC8\xD0") + std::string(38, ' '));
    Put(image, 0x150,
        std::string("\x96\x82\x8A\x45\x91\xBA \x83\x5C\x83\x6A\x83\x62\x83\x4E") +
            std::string(33, ' '));
    Put(image, 0x110,
        "(C)X\x9F"
        "A\x98 2024    ");
    return image;
}

inline Bytes MakeSmdImage(int blocks, std::uint8_t blockByte, std::uint8_t splitFlag = 0) {
    Bytes image(512 + static_cast<std::size_t>(blocks) * 16384);
    image[0] = blockByte;
    image[1] = 3;
    image[2] = splitFlag;
    image[8] = 0xAA;
    image[9] = 0xBB;
    for (std::size_t i = 512; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 9));
    return image;
}

// The SMD copier image of a plain image: a 512-byte header (byte 0 the low 8 bits of the block
// count, the copier's mark 0xAA 0xBB at bytes 8 and 9 when `marked`) and each 16 KiB block with
// its odd bytes in the first half and its even bytes in the second. The plain image is padded
// with 0x00 to whole blocks.
inline Bytes MakeSmdOf(Bytes plain, bool marked = true) {
    plain.resize((plain.size() + 16383) / 16384 * 16384, 0);
    const std::size_t blocks = plain.size() / 16384;
    Bytes smd(512, 0);
    smd[0] = static_cast<std::uint8_t>(blocks & 0xFF);
    smd[1] = 3;
    if (marked) {
        smd[8] = 0xAA;
        smd[9] = 0xBB;
    }
    smd.resize(512 + plain.size());
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t j = 0; j < 8192; ++j) {
            smd[512 + b * 16384 + j] = plain[b * 16384 + 2 * j + 1];
            smd[512 + b * 16384 + 8192 + j] = plain[b * 16384 + 2 * j];
        }
    return smd;
}

// The image with the two bytes of every complete pair exchanged.
inline Bytes SwapPairs(Bytes bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

}  // namespace tarvelo::test
