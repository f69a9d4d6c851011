#include "rom/file_kind.h"

#include <gtest/gtest.h>

using namespace tarvelo;

TEST(FileKind, TheNameAnnouncesTheKind) {
    struct Case {
        const char* name;
        ImageName kind;
    };
    constexpr Case kCases[] = {
        {"game.bin", ImageName::kPlain}, {"GAME.GEN", ImageName::kPlain},
        {"a/b.Bin", ImageName::kPlain},  {"copy.smd", ImageName::kSmd},
        {"COPY.SMD", ImageName::kSmd},   {"x.smd.bin", ImageName::kPlain},
        {"x.bin.smd", ImageName::kSmd},  {"game.md", ImageName::kNone},
        {"game.bin2", ImageName::kNone}, {"bin", ImageName::kNone},
        {"a.bin/b", ImageName::kNone},   {"", ImageName::kNone},
        {".bin", ImageName::kPlain},     {"game.b\xC3\xADn", ImageName::kNone},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageNameOf(c.name), c.kind);
    }
}
