#include "common/uFullsum.h"

#include <cfenv>
#include <cmath>
#include <cstdint>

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

enum class Group { Millions, Thousands, Last };

struct Scale {
    // Words by how the group ends: 10..19, last digit 1, last digit 2..4, any other.
    const char16_t* teens;
    const char16_t* one;
    const char16_t* few;
    const char16_t* other;
};

const Scale kMillions{u"міліонів", u"міліон", u"міліона", u"мілінів"};
const Scale kThousands{u"тисяч", u"тисяча", u"тисячі", u"тисяч."};
const Scale kHryvnia{u"грн.", u"грн.", u"грн.", u"грн."};
const Scale kNone{nullptr, nullptr, nullptr, nullptr};

void add(QString& out, const char16_t* word)
{
    if (word && *word) {
        out += QString::fromUtf16(word);
        out += QLatin1Char(' ');
    }
}

void groupWords(QString& out, int g, Group group, bool money)
{
    const Scale& scale = group == Group::Millions ? kMillions
                       : group == Group::Thousands ? kThousands
                       : money ? kHryvnia : kNone;
    const bool feminine = money && group != Group::Millions;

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
    if (group == Group::Thousands && g == 0)
        return;  // an empty thousands group says nothing
    if (unit == 1)
        add(out, scale.one);
    else if (unit >= 2 && unit <= 4)
        add(out, scale.few);
    else
        add(out, scale.other);
}

QString wholeWords(double value, bool money)
{
    const auto n = static_cast<std::int32_t>(std::trunc(value));
    QString out;
    if (n == 0)
        return out;
    const int millions = n / 1000000;
    const int thousands = n / 1000 % 1000;
    const int last = n % 1000;
    bool started = false;
    if (millions != 0) {
        groupWords(out, millions, Group::Millions, money);
        started = true;
    }
    if (started || thousands != 0) {
        groupWords(out, thousands, Group::Thousands, money);
        started = true;
    }
    groupWords(out, last, Group::Last, money);
    return out;
}

}  // namespace

QString fNumToWords(double number) { return wholeWords(number, false); }

QString fSumToWords(double amount)
{
    // Kopecks: the fraction times 100, an exact half going to the even neighbour.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    long kopecks = std::lrint((amount - std::trunc(amount)) * 100.0);
    std::fesetround(saved);
    double whole = std::trunc(amount);
    if (kopecks == 100) {  // 12.999999999999998 is thirteen hryvnias, not twelve and 100 kopecks
        whole += 1;
        kopecks = 0;
    }
    QString out = wholeWords(whole, true);
    if (kopecks == 0)
        return out + QStringLiteral("00 коп.");
    if (kopecks < 10)
        out += QLatin1Char('0');
    return out + QString::number(kopecks) + QStringLiteral(" коп.");
}
