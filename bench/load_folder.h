#pragma once

// A folder as a large collection leaves it: one folder in 200 entries, the rest files of mixed
// case and type (.bin, .gen, .smd, .txt, .md), created in an order unrelated to the listing's.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::bench {

inline constexpr int kLoadEntries = 20000;

inline std::vector<std::string> LoadFolderNames(int entries) {
    static const char* const kPrefixes[] = {"game", "Game", "SONIC", "road_", "x"};
    static const char* const kExtensions[] = {".bin", ".GEN", ".smd", ".txt", ".Bin", ".md"};
    std::vector<std::string> names;
    for (int i = 0; i < entries - entries / 200; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%06d%s", kPrefixes[i % 5], (i * 7919) % 1000003,
                      kExtensions[i % 6]);
        names.push_back(name);
    }
    return names;
}

// Fills `folder`, which must be empty.
inline void MakeLoadFolder(const std::string& folder, int entries = kLoadEntries) {
    std::vector<std::string> files = LoadFolderNames(entries);
    std::shuffle(files.begin(), files.end(), std::mt19937(20000));
    for (int i = 0; i < entries / 200; ++i) {
        std::string path = folder + "/" + (i % 2 ? "Dir" : "dir") + std::to_string(i * 37 % 10007);
        if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + path);
    }
    for (const std::string& name : files) {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
        ::close(fd);
    }
}

}  // namespace tarvelo::bench
