// Build step: turns the sound-engine TSV into a C++ source holding the rows as static data, so
// that neither program reads a file or a resource for them at run time.
//
//   generate_sound_engine_table IN.tsv OUT.cpp

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "engines/sound_engine_table.h"

namespace {

// Every byte that is not plain printable ASCII becomes a three-digit octal escape: a hex escape
// would swallow a following hex digit, and UTF-8 must reach the program byte for byte.
std::string CppLiteral(std::string_view text) {
    std::string literal = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
            literal += c;
            continue;
        }
        const char escape[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)),
                               char('0' + (byte & 7))};
        literal.append(escape, sizeof escape);
    }
    return literal + "\"";
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "generate_sound_engine_table: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: generate_sound_engine_table IN.tsv OUT.cpp");
    const std::string inPath = argv[1];
    const std::string outPath = argv[2];

    std::ifstream in(inPath, std::ios::binary);
    const std::string tsv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) return Fail(inPath + ": cannot be read");
    const std::vector<tarvelo::SoundEngineRow> rows = tarvelo::ParseSoundEngineTable(tsv);
    // An empty table would build a program whose list is silently blank.
    if (rows.empty()) return Fail(inPath + ": no rows");

    std::ostringstream cpp;
    cpp << "// Generated from " << std::filesystem::path(inPath).filename().string()
        << " at build time; do not edit.\n\n"
        << "#include \"engines/sound_engine_table.h\"\n\n"
        << "namespace tarvelo {\n\n"
        << "namespace {\n\n"
        << "constexpr SoundEngineRow kRows[] = {\n";
    for (const tarvelo::SoundEngineRow& row : rows)
        cpp << "    {" << CppLiteral(row.title) << ", " << CppLiteral(row.engine) << ", "
            << CppLiteral(row.source) << "},\n";
    cpp << "};\n\n"
        << "}  // namespace\n\n"
        << "std::span<const SoundEngineRow> SoundEngineRows() {\n"
        << "    return kRows;\n"
        << "}\n\n"
        << "}  // namespace tarvelo\n";

    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << cpp.str();
    out.close();
    if (!out) return Fail(outPath + ": cannot be written");
    return 0;
}
