#include <gtest/gtest.h>

#include "platform/errors.h"
#include "rom/checksum.h"
#include "rom/rom_header.h"
#include "test_support.h"

using namespace tarvelo;
using namespace tarvelo::test;

TEST(RomHeader, ReadsTypicalHeader) {
    TempDir dir;
    Bytes image = MakeRomImage(4096);
    WriteFile(dir / "a.bin", image);
    ReadRomHeader(dir / "a.bin");
    EXPECT_EQ(RomInfo.Platform, "SEGA MEGA DRIVE ");
    EXPECT_EQ(RomInfo.RomType, "GM");
    EXPECT_EQ(RomInfo.Version, " 00001009-0");
    EXPECT_EQ(RomInfo.FileSize, 4096);
    EXPECT_EQ(RomInfo.FileCrc, ExpectedChecksum(image));
    EXPECT_NE(RomInfo.HdrCrc, RomInfo.FileCrc);
}
