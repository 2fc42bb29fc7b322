#include "common/uFullsum.h"

#include <cfenv>
#include <cmath>

namespace {

const char16_t* const kHundreds[] = {u"", u"сто", u"двісті", u"триста", u"чотириста", u"п\"ятсот",
                                     u"шістсот", u"сімсот", u"вісімсот", u"дев\"ятсот"};
const char16_t* const kTeens[] = {u"десять", u"одиннадцять", u"дванадцять", u"тринадцять", u"чотирнадцять",
                                  u"п\"ятнадцять", u"шістнадцять", u"сімнадцять", u"вісімнадцять",
                                  u"дев\"ятнадцять"};
const char16_t* const kTens[] = {u"", u"", u"двадцять", u"тридцять", u"сорок", u"п\"ятдесят",
                                 u"шістдесят", u"сімдесят", u"вісімдесят", u"дев\"яносто"};
const char16_t* const kUnitsMasc[] = {u"", u"один", u"два", u"три", u"чотири", u"п\"ять",
                                      u"шість", u"сім", u"вісім", u"дев\"ять"};
const char16_t* const kUnitsFem[] = {u"", u"одна", u"дві", u"три", u"чотири", u"п\"ять",
                                     u"шість", u"сім", u"вісім", u"дев\"ять"};

struct Scale {
    // Words by how the group ends: 10..19, last digit 1, last digit 2..4, any other.
    const char16_t* teens;
    const char16_t* one;
    const char16_t* few;
    const char16_t* other;
};

// The groups of three digits from the highest down; the last entry is the group of units.
// The million and thousand words are the ones the printed documents have always carried.
const Scale kHigher[] = {
    {u"квадрильйонів", u"квадрильйон", u"квадрильйони", u"квадрильйонів"},  // 10^15
    {u"трильйонів", u"трильйон", u"трильйони", u"трильйонів"},              // 10^12
    {u"мільярдів", u"мільярд", u"мільярди", u"мільярдів"},                  // 10^9
    {u"міліонів", u"міліон", u"міліона", u"мілінів"},                       // 10^6
    {u"тисяч", u"тисяча", u"тисячі", u"тисяч."},                            // 10^3
};
constexpr int kHigherCount = int(sizeof(kHigher) / sizeof(kHigher[0]));
const Scale kHryvnia{u"грн.", u"грн.", u"грн.", u"грн."};
const Scale kNone{nullptr, nullptr, nullptr, nullptr};

// Amounts are read out below 10^18 (six groups of three digits).
constexpr std::uint64_t kLimit = 1000000000000000000ULL;
constexpr double kLimitDouble = 1e18;
const QString kMinus = QStringLiteral("мінус ");

void add(QString& out, const char16_t* word)
{
    if (word && *word) {
        out += QString::fromUtf16(word);
        out += QLatin1Char(' ');
    }
}

void groupWords(QString& out, int g, const Scale& scale, bool feminine)
{
    add(out, kHundreds[g / 100]);
    const int rest = g % 100;
    if (rest >= 10 && rest <= 19) {
        add(out, kTeens[rest - 10]);
        add(out, scale.teens);
        return;
    }
    add(out, kTens[rest / 10]);
    const int unit = rest % 10;
    add(out, feminine ? kUnitsFem[unit] : kUnitsMasc[unit]);
    if (unit == 1)
        add(out, scale.one);
    else if (unit >= 2 && unit <= 4)
        add(out, scale.few);
    else
        add(out, scale.other);
}

// n < kLimit. Empty for 0; with money the last group always ends in "грн. ".
QString wholeWords(std::uint64_t n, bool money)
{
    QString out;
    if (n == 0)
        return out;
    int groups[kHigherCount + 1];
    for (int i = kHigherCount; i >= 0; --i) {
        groups[i] = int(n % 1000);
        n /= 1000;
    }
    for (int i = 0; i < kHigherCount; ++i) {
        if (groups[i] == 0)
            continue;  // an empty group says nothing
        // The thousand is feminine in money amounts (as the hryvnia); the larger scales are masculine.
        const bool feminine = money && i == kHigherCount - 1;
        groupWords(out, groups[i], kHigher[i], feminine);
    }
    groupWords(out, groups[kHigherCount], money ? kHryvnia : kNone, money);
    return out;
}

QString sumWords(bool negative, std::uint64_t whole, long kopecks)
{
    if (kopecks >= 100) {  // 12.999999999999998 is thirteen hryvnias, not twelve and 100 kopecks
        whole += 1;
        kopecks = 0;
    }
    QString out = (negative && (whole != 0 || kopecks != 0)) ? kMinus : QString();
    out += wholeWords(whole, true);
    if (kopecks < 10)
        out += QLatin1Char('0');
    return out + QString::number(kopecks) + QStringLiteral(" коп.");
}

}  // namespace

QString fNumToWords(double number)
{
    if (!(std::fabs(number) < kLimitDouble))  // also NaN
        return QString();
    const auto whole = static_cast<std::uint64_t>(std::trunc(std::fabs(number)));
    if (whole == 0)
        return QString();
    return (number < 0 ? kMinus : QString()) + wholeWords(whole, false);
}

QString fSumToWords(double amount)
{
    const double a = std::fabs(amount);
    if (!(a < kLimitDouble))
        return QString();
    const double whole = std::trunc(a);
    // Kopecks: the fraction times 100, an exact half going to the even neighbour.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long kopecks = std::lrint((a - whole) * 100.0);
    std::fesetround(saved);
    return sumWords(amount < 0, static_cast<std::uint64_t>(whole), kopecks);
}

QString fSumToWordsUnits(std::int64_t units)
{
    // The magnitude without overflow for the most negative value.
    const std::uint64_t mag = units < 0 ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    const std::uint64_t whole = mag / 10000;
    const std::uint64_t rest = mag % 10000;
    long kopecks = long(rest / 100);
    const std::uint64_t below = rest % 100;
    if (below > 50 || (below == 50 && kopecks % 2 == 1))
        ++kopecks;
    return sumWords(units < 0, whole, kopecks);
}
