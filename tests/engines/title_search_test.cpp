#include <gtest/gtest.h>

#include <string_view>

#include "engines/title_search.h"

namespace tarvelo {
namespace {

TEST(TitleSearchTest, FindsTheTextInAnyCaseAndNothingElse) {
    struct Case {
        std::string_view title;
        std::string_view text;
        bool found;
    };
    const Case cases[] = {
        {"Sonic the Hedgehog", "", true},
        {"Sonic the Hedgehog", "SONIC THE", true},
        {"Sonic the Hedgehog", "hedgehog", true},
        {"Sonic the Hedgehog", "sonic  the", false},
        {"Sonic", "Sonic the Hedgehog", false},
        {"", "a", false},
        // Beyond ASCII, both ways and in the middle of a word.
        {"F\xC3\xA9rias Frustradas", "F\xC3\x89RIAS", true},
        {"F\xC3\x89RIAS", "f\xC3\xA9rias", true},
        {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB6\xD0\xA3", true},  // Cyrillic "Жук" by "жУ"
        {"F\xC3\xA9rias", "Ferias", false},
        // A stray byte matches only itself, never the start or the end of a sequence.
        {"A\xFF"
         "B",
         "a\xFF"
         "b",
         true},
        {"F\xC3\xA9rias", "\xC3", false},
        {"F\xC3\xA9rias", "\xA9", false},
        {"Cut \xC3", "cut \xC3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.title << "' / '" << c.text << "'");
        EXPECT_EQ(TitleContains(c.title, c.text), c.found);
    }
}

}  // namespace
}  // namespace tarvelo
