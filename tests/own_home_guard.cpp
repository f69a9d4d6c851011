// A test program started by hand rather than through ctest's launcher still never reaches the
// user's home: before main runs it takes a home of its own, as the launcher would give it.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class OwnHomeGuard final {
  public:
    OwnHomeGuard() {
        const char* home = std::getenv("HOME");
        if (home != nullptr && std::string(home).find("/tarvelo-test-home.") != std::string::npos) {
            return;  // the launcher has already given one
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/tarvelo-test-home.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        m_home = pattern;
        setenv("HOME", m_home.c_str(), 1);
        for (const auto& [variable, folder] :
             {std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CONFIG_HOME", "/config"},
              std::pair{"XDG_CACHE_HOME", "/cache"}, std::pair{"XDG_RUNTIME_DIR", "/runtime"}}) {
            const std::string path = m_home + folder;
            if (mkdir(path.c_str(), 0700) != 0) std::abort();
            setenv(variable, path.c_str(), 1);
        }
    }
    ~OwnHomeGuard() {
        if (m_home.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
    OwnHomeGuard(const OwnHomeGuard&) = delete;
    OwnHomeGuard& operator=(const OwnHomeGuard&) = delete;

  private:
    std::string m_home;
};

const OwnHomeGuard ownHomeGuard;

}  // namespace
