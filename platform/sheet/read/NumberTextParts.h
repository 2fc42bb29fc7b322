#pragma once
// Pieces the number, date and format texts share (NumberText.cpp, DateText.cpp,
// NumberFormat.cpp); not for the readers.

#include "platform/sheet/read/NumberText.h"

#include <string>

namespace zsheet {

// The digits before the decimal point ("" for 0.x), and `count` digits after it.
std::string intDigits(const Decimal& d);
std::string fracDigits(const Decimal& d, int count);

// Two digits of v (00..99).
inline void put2(std::string& out, int v)
{
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace zsheet
