#pragma once
// Amounts and counts in Ukrainian words, for cash documents.

#include <QString>

#include <cstdint>

// "<hryvnias in words>грн. <kopecks>коп.", e.g. 21.50 -> "двадцять одна грн. 50 коп.".
// Every amount below 10^18 in size reads out (billions, trillions and quadrillions with
// their plural forms); a negative amount starts with "мінус ". An amount that is not a
// number or is 10^18 or more in size gives an empty text.
QString fSumToWords(double amount);
// The same for an exact money value in 1/10000 (the money type of uUtils): every value of
// that type reads out, its kopecks rounded from the 4 decimals (a half to the even neighbour).
QString fSumToWordsUnits(std::int64_t units);
// The whole part in words (masculine), each word followed by a blank; empty for 0 and for
// the values fSumToWords refuses; a negative number starts with "мінус ".
QString fNumToWords(double number);
