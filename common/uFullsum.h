#pragma once
// Amounts and counts in Ukrainian words, for cash documents.

#include <QString>

// "<hryvnias in words>грн. <kopecks>коп.", e.g. 21.50 -> "двадцять одна грн. 50 коп.".
QString fSumToWords(double amount);
// The whole part in words (masculine), each word followed by a blank; empty for 0.
QString fNumToWords(double number);
