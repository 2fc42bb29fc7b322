#include "common/uFullsum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

struct WordsCase {
    bool money;
    double value;
    const char* expected;
};

class AmountInWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(AmountInWords, MatchesTheDocumentWording)
{
    const WordsCase& c = GetParam();
    const QString got = c.money ? fSumToWords(c.value) : fNumToWords(c.value);
    EXPECT_EQ(got.toStdString(), std::string(c.expected)) << "value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmountInWords,
    ::testing::Values(WordsCase{true, 1.00, "одна грн. 00 коп."}, WordsCase{true, 2.00, "дві грн. 00 коп."},
                      WordsCase{true, 21.50, "двадцять одна грн. 50 коп."},
                      WordsCase{true, 112.05, "сто дванадцять грн. 05 коп."},
                      WordsCase{true, 1000, "одна тисяча грн. 00 коп."},
                      WordsCase{true, 15000, "п\"ятнадцять тисяч грн. 00 коп."},
                      WordsCase{true, 25000, "двадцять п\"ять тисяч. грн. 00 коп."},
                      WordsCase{true, 2000000, "два міліона грн. 00 коп."},
                      WordsCase{true, 5000000, "п\"ять мілінів грн. 00 коп."},
                      WordsCase{true, 1000005, "один міліон п\"ять грн. 00 коп."},
                      WordsCase{true, 13000000, "тринадцять міліонів грн. 00 коп."},
                      WordsCase{true, 342999.99, "триста сорок дві тисячі дев\"ятсот дев\"яносто дев\"ять грн. 99 коп."},
                      WordsCase{true, 0.07, "07 коп."}, WordsCase{true, 0, "00 коп."},
                      WordsCase{true, 0.125, "12 коп."},  // a half goes to the even neighbour
                      // kopecks that round up to a whole hryvnia carry into the words
                      WordsCase{true, 12.999999999999998, "тринадцять грн. 00 коп."},
                      WordsCase{true, 999.999, "одна тисяча грн. 00 коп."},
                      WordsCase{false, 2, "два "}, WordsCase{false, 12, "дванадцять "},
                      WordsCase{false, 21, "двадцять один "}, WordsCase{false, 2001.9, "два тисячі один "},
                      WordsCase{false, 0, ""}));

// Past the millions, carries into the billions, the sign and the values that have no words.
// None of these may read outside the word tables (the sanitizer build checks that).
INSTANTIATE_TEST_SUITE_P(
    LargeAndNegative, AmountInWords,
    ::testing::Values(
        WordsCase{true, 999999999.99,
                  "дев\"ятсот дев\"яносто дев\"ять мілінів дев\"ятсот дев\"яносто дев\"ять тисяч. "
                  "дев\"ятсот дев\"яносто дев\"ять грн. 99 коп."},
        // the kopecks carry the amount to one billion; empty lower groups say nothing
        WordsCase{true, 999999999.995, "один мільярд грн. 00 коп."},
        WordsCase{true, 999999999.996, "один мільярд грн. 00 коп."},
        WordsCase{true, 1e9, "один мільярд грн. 00 коп."},
        WordsCase{true, 11e9 + 5, "одиннадцять мільярдів п\"ять грн. 00 коп."},
        WordsCase{true, 2147483648.0,
                  "два мільярди сто сорок сім мілінів чотириста вісімдесят три тисячі шістсот сорок вісім грн. 00 коп."},
        // the largest money value as a double (its nearest double ends in .625)
        WordsCase{true, 922337203685477.5807,
                  "дев\"ятсот двадцять два трильйони триста тридцять сім мільярдів двісті три міліона "
                  "шістсот вісімдесят п\"ять тисяч. чотириста сімдесят сім грн. 62 коп."},
        WordsCase{true, 2.5e15, "два квадрильйони п\"ятсот трильйонів грн. 00 коп."},
        WordsCase{true, 120e15, "сто двадцять квадрильйонів грн. 00 коп."},
        WordsCase{true, -21.50, "мінус двадцять одна грн. 50 коп."},
        WordsCase{true, -0.07, "мінус 07 коп."},
        WordsCase{true, -0.001, "00 коп."},  // nothing left to be negative
        WordsCase{true, -1e9, "мінус один мільярд грн. 00 коп."},
        WordsCase{false, -21, "мінус двадцять один "},
        WordsCase{false, 2147483648.0, "два мільярди сто сорок сім мілінів чотириста вісімдесят три тисячі шістсот сорок вісім "},
        WordsCase{false, -0.5, ""},
        // no words: 10^18 and more, infinities, not a number
        WordsCase{true, 1e18, ""}, WordsCase{true, -1e30, ""},
        WordsCase{true, std::numeric_limits<double>::infinity(), ""},
        WordsCase{true, std::numeric_limits<double>::quiet_NaN(), ""},
        WordsCase{false, 1e18, ""}, WordsCase{false, std::numeric_limits<double>::quiet_NaN(), ""}));

TEST(AmountInWordsUnits, ReadsEveryValueOfTheMoneyType)
{
    const char* top = "дев\"ятсот двадцять два трильйони триста тридцять сім мільярдів двісті три міліона "
                      "шістсот вісімдесят п\"ять тисяч. чотириста сімдесят сім грн. ";
    const struct {
        std::int64_t units;
        std::string expected;
    } cases[] = {
        {std::numeric_limits<std::int64_t>::max(), std::string(top) + "58 коп."},  // .5807
        {std::numeric_limits<std::int64_t>::min(), "мінус " + std::string(top) + "58 коп."},  // .5808
        {0, "00 коп."},
        {215000, "двадцять одна грн. 50 коп."},
        {1250, "12 коп."},   // an exact half of a kopeck goes to the even neighbour
        {1350, "14 коп."},
        {1251, "13 коп."},
        {9999999999950, "один мільярд грн. 00 коп."},  // 999,999,999.995 carries
        {-700, "мінус 07 коп."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fSumToWordsUnits(c.units).toStdString(), c.expected) << c.units;
}
