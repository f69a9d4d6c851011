#include <gtest/gtest.h>

#include <QLocale>

#include "main/number_text.h"
#include "platform/errors.h"

namespace {

// Sets the locale that QLocale() gives for the lifetime of the object.
class LocaleScope {
  public:
    explicit LocaleScope(const QLocale& locale) : m_previous(QLocale()) {
        QLocale::setDefault(locale);
    }
    ~LocaleScope() { QLocale::setDefault(m_previous); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

  private:
    QLocale m_previous;
};

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(NumberText, GeneralFormatIsTheShortestFormInTheLocale) {
    struct Case {
        double value;
        const char* english;
        const char* german;
    };
    constexpr Case kCases[] = {
        {1.25, "1.25", "1,25"},
        {2.0, "2", "2"},
        {0.001, "0.001", "0,001"},
        {1.3, "1.3", "1,3"},
        {32.767, "32.767", "32,767"},
        {1234.5, "1234.5", "1234,5"},
        {1.0 / 3, "0.333333333333333", "0,333333333333333"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.english);
        {
            LocaleScope scope(kEnglish);
            EXPECT_EQ(NumberToText(c.value), c.english);
        }
        LocaleScope scope(kGerman);
        EXPECT_EQ(NumberToText(c.value), c.german);
    }
    LocaleScope scope(kEnglish);
    EXPECT_EQ(NumberToText(1300 / 1000.0), "1.3");
}

TEST(NumberText, TextsAreReadInTheLocale) {
    LocaleScope scope(kGerman);
    EXPECT_DOUBLE_EQ(TextToNumber("1,25"), 1.25);
    EXPECT_DOUBLE_EQ(TextToNumber(" 2 "), 2.0);
    EXPECT_DOUBLE_EQ(TextToNumber("0,001"), 0.001);
    LocaleScope english(kEnglish);
    EXPECT_DOUBLE_EQ(TextToNumber("1.25"), 1.25);
    EXPECT_DOUBLE_EQ(TextToNumber(".5"), 0.5);
}

TEST(NumberText, TextsThatAreNoNumberAreRefusedWithTheirText) {
    struct Case {
        const QLocale& locale;
        const char* text;
    };
    const Case kCases[] = {{kEnglish, ""},      {kEnglish, "abc"},   {kEnglish, "1.2.3"},
                           {kEnglish, "1,250"}, {kGerman, "1.25"},   {kEnglish, "inf"},
                           {kEnglish, "nan"},   {kEnglish, "1e999"}, {kEnglish, "-"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        LocaleScope scope(c.locale);
        try {
            TextToNumber(c.text);
            ADD_FAILURE() << "no error";
        } catch (const tarvelo::ConvertError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(c.text) + "' is not a valid floating point value");
        }
    }
}

TEST(NumberText, PaddingGivesThreeDecimalsWhereThereIsASeparator) {
    LocaleScope scope(kEnglish);
    EXPECT_EQ(PadToThreeDecimals("1.25"), "1.250");
    EXPECT_EQ(PadToThreeDecimals("1.5"), "1.500");
    EXPECT_EQ(PadToThreeDecimals("0.001"), "0.001");
    EXPECT_EQ(PadToThreeDecimals("0.0005"), "0.0005");
    EXPECT_EQ(PadToThreeDecimals("2"), "2");
    LocaleScope german(kGerman);
    EXPECT_EQ(PadToThreeDecimals("1,25"), "1,250");
    EXPECT_EQ(PadToThreeDecimals("1.25"), "1.25");
}

TEST(NumberText, RoundingTakesHalvesToEven) {
    constexpr double kCases[][2] = {
        {0.5, 0},       {1.5, 2},       {2.5, 2},          {1234.5, 1234}, {1235.5, 1236},
        {1234.4, 1234}, {1234.6, 1235}, {32767.49, 32767}, {-0.5, 0},      {-1.5, -2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(RoundHalfEven(c[0]), c[1]);
    }
}

}  // namespace
