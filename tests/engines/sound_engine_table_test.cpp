#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engines/sound_engine_table.h"

namespace tarvelo {
namespace {

bool HasOuterSpace(std::string_view text) {
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

std::vector<std::vector<std::string_view>> Fields(const auto& rows) {
    std::vector<std::vector<std::string_view>> fields;
    for (const SoundEngineRow& row : rows) fields.push_back({row.title, row.engine, row.source});
    return fields;
}

// The build step must carry every row and every byte (UTF-8, quotes) into the program.
TEST(SoundEngineTableTest, CompiledRowsAreTheDataFileInItsOrder) {
    std::ifstream in(TARVELO_SOUND_ENGINE_TSV, std::ios::binary);
    ASSERT_TRUE(in) << TARVELO_SOUND_ENGINE_TSV;
    const std::string tsv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<SoundEngineRow> parsed = ParseSoundEngineTable(tsv);
    ASSERT_FALSE(parsed.empty());
    EXPECT_EQ(Fields(SoundEngineRows()), Fields(parsed));
}

// What makes the compiled reference table trustworthy for a reader of the list.
TEST(SoundEngineTableTest, CompiledTableNamesEveryGameOnceWithAnEngineAndASource) {
    const std::span<const SoundEngineRow> rows = SoundEngineRows();
    ASSERT_GT(rows.size(), 400u);
    std::set<std::string_view> titles;
    for (const SoundEngineRow& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_FALSE(row.title.empty());
        EXPECT_FALSE(row.engine.empty());
        EXPECT_FALSE(row.source.empty());
        EXPECT_FALSE(HasOuterSpace(row.title) || HasOuterSpace(row.engine));
        EXPECT_TRUE(titles.insert(row.title).second) << "listed twice";
    }
}

TEST(SoundEngineTableTest, ThirtyTwoXMarksOnlyEndTitles) {
    const std::string_view mark = " (32X)";
    int marked = 0;
    for (const SoundEngineRow& row : SoundEngineRows()) {
        SCOPED_TRACE(row.title);
        const std::string_view title = row.title;
        const std::size_t first = title.find("(32X)");
        if (first == std::string_view::npos) continue;
        ++marked;
        // The first mark being the suffix means there is no other.
        EXPECT_EQ(first, title.size() - mark.size() + 1);
        EXPECT_GT(title.size(), mark.size());
        EXPECT_TRUE(title.ends_with(mark));
    }
    EXPECT_GT(marked, 0);
}

TEST(SoundEngineTableTest, RowsComeGroupedByEngineLabel) {
    std::set<std::string_view> seen;
    std::string_view previous;
    for (const SoundEngineRow& row : SoundEngineRows()) {
        if (row.engine == previous) continue;
        EXPECT_TRUE(seen.insert(row.engine).second) << row.engine << " resumes at " << row.title;
        previous = row.engine;
    }
}

TEST(SoundEngineTableTest, ParserKeepsGapsAndSkipsTheTitleLine) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<std::vector<std::string_view>> rows;
    };
    const Case cases[] = {
        {"plain",
         "title\tengine\tsource\nA\tGEMS\ts1\nB\tTrax\ts2\n",
         {{"A", "GEMS", "s1"}, {"B", "Trax", "s2"}}},
        {"CRLF and no final newline",
         "t\te\ts\r\nA\tGEMS\ts1\r\nB\tTrax\ts2",
         {{"A", "GEMS", "s1"}, {"B", "Trax", "s2"}}},
        {"blank lines", "t\te\ts\n\nA\tGEMS\ts1\n\n", {{"A", "GEMS", "s1"}}},
        {"missing fields stay empty", "t\te\ts\nA\nB\t\ts2\n", {{"A", "", ""}, {"B", "", "s2"}}},
        {"title line only", "t\te\ts\n", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fields(ParseSoundEngineTable(c.text)), c.rows);
    }
}

}  // namespace
}  // namespace tarvelo
