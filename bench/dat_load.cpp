// Loading a DAT of 10,000 games, in each format, and building the digest index over it,
// against reading the same file's bytes: the goal is well under 50 ms for the whole load.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dat/dat_file.h"
#include "dat/dat_index.h"
#include "dat/image_hashes.h"
#include "median_reporter.h"
#include "platform/byte_file.h"
#include "platform/hex_text.h"
#include "test_support.h"

namespace {

using namespace tarvelo;

constexpr int kGames = 10000;

// Names and digests shaped like a console DAT's: long names with regions, every digest.
std::string MakeDat(bool xml) {
    std::string text = xml ? "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Bench"
                             "</name>\n\t\t<version>1</version>\n\t</header>\n"
                           : "clrmamepro (\n\tname \"Bench\"\n\tversion 1\n)\n\n";
    std::uint8_t seed[4] = {0, 0, 0, 0};
    for (int i = 0; i < kGames; ++i) {
        seed[0] = static_cast<std::uint8_t>(i);
        seed[1] = static_cast<std::uint8_t>(i >> 8);
        dat::ImageHasher hasher;
        hasher.Update(seed, sizeof seed);
        const auto h = hasher.Finish();
        const std::string name = "Game Number " + std::to_string(i) + " (USA, Europe) (Rev " +
                                 std::to_string(i % 3) + ")";
        const std::string size = std::to_string(131072 << (i % 6));
        if (xml) {
            text += "\t<game name=\"" + name + "\">\n\t\t<description>" + name +
                    "</description>\n\t\t<rom name=\"" + name + ".md\" size=\"" + size +
                    "\" crc=\"" + HexCrc32(h.crc32) + "\" md5=\"" + dat::HexDigest(h.md5) +
                    "\" sha1=\"" + dat::HexDigest(h.sha1) + "\" sha256=\"" +
                    dat::HexDigest(h.sha256) + "\" status=\"verified\"/>\n\t</game>\n";
        } else {
            text += "game (\n\tname \"" + name + "\"\n\tdescription \"" + name +
                    "\"\n\trom ( name \"" + name + ".md\" size " + size + " crc " +
                    HexCrc32(h.crc32) + " md5 " + dat::HexDigest(h.md5) + " sha1 " +
                    dat::HexDigest(h.sha1) + " sha256 " + dat::HexDigest(h.sha256) +
                    " flags verified )\n)\n\n";
        }
    }
    return text + (xml ? "</datafile>\n" : "");
}

struct Fixture {
    test::TempDir dir;
    std::string xmlPath = dir / "bench.xml";
    std::string textPath = dir / "bench.dat";
    Fixture() {
        test::WriteFile(xmlPath, MakeDat(true));
        test::WriteFile(textPath, MakeDat(false));
    }
};

Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

void LoadAndIndex(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::vector<dat::DatFile> dats;
        dats.push_back(dat::LoadDat(path));
        const dat::DatIndex index(dats);
        benchmark::DoNotOptimize(index.RomCount());
    }
}

void BM_LoadXmlDat(benchmark::State& state) {
    LoadAndIndex(state, Files().xmlPath);
}
void BM_LoadTextDat(benchmark::State& state) {
    LoadAndIndex(state, Files().textPath);
}

// The baseline: the XML file's bytes read whole, as the load reads them.
void BM_ReadXmlBytes(benchmark::State& state) {
    for (auto _ : state) {
        ByteFile file = ByteFile::OpenRead(Files().xmlPath);
        std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
        file.ReadExact(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
    }
}

TARVELO_MEDIAN_BENCHMARK(BM_LoadXmlDat, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_LoadTextDat, kMillisecond);
TARVELO_MEDIAN_BENCHMARK(BM_ReadXmlBytes, kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return tarvelo::bench::RunBenchmarks(argc, argv, [&](tarvelo::bench::MedianReporter& reporter) {
        std::printf("DAT of %d games: XML %.2f ms, text %.2f ms (goal: under 50 ms)\n", kGames,
                    reporter.Median("BM_LoadXmlDat"), reporter.Median("BM_LoadTextDat"));
        reporter.PrintRatio("BM_LoadXmlDat", "BM_ReadXmlBytes");
    });
}
