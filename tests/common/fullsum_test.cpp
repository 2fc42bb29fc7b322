#include "common/uFullsum.h"

#include <gtest/gtest.h>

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
