#include "zentor/matching/uSuggest.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// How a name becomes comparable:
//   1. "№" becomes "#", apostrophes and the hard sign go (м'ята = мята), then ICU's NFKC with
//      case folding (letter case, full-width and ligature forms, invisible characters).
//   2. The text is cut into words, numbers (a decimal comma or point inside) and "#".
//   3. Each word: Latin letters that look like Cyrillic ones become Cyrillic (in a word with a
//      Cyrillic letter, or made only of such letters), Ukrainian and Russian spellings are
//      folded (і ї ы -> и, є э ё -> е, ґ -> г), and known abbreviations of dosage forms and
//      units take one spelling ("табл." "таб." "тб" "tab" "таблетки" -> "таб").
//   4. A number with a unit becomes a dose in a base unit ("0,5г" = "500 мг" = "500мг"); "#",
//      "N", "х" or "x" before a number, or "шт" after it, make a pack count ("№10" = "N10").
// The tokens are compared as a set, so word order and punctuation do not matter.
//
// Scoring: every word of the standard name looks for its best partner among the alias's
// words (equal, one the abbreviation of the other, or close by character trigrams); the
// words weigh by how rare they are among the standard names. Most of the score is how much
// of the standard name the alias covers, a little is how much of the alias the standard
// name explains (an appended manufacturer costs little). Numbers must agree: a different
// dose or pack count costs much, a missing one some. 100 only for the same token set; a
// near-certain score needs the weighty words found as written (or cut short) and no runner-up
// about as good.
//
// Manufacturers are written in either script ("KRKA", "КРКА", "Айхенталь" for "Eichental"),
// so their words are compared by their Latin sound instead: ICU's "Any-Latin; Latin-ASCII"
// brings both scripts to Latin letters, then a few spelling rules fold what the two scripts
// write differently (ch/х -> h, z/ц -> c, c before a hard vowel -> k, h/г -> g, j/y/й -> i,
// a leading y or j before a vowel goes, ei/ай -> ai, w -> v, doubled letters). Legal forms
// ("ТОВ", "GmbH", "S.A.") and countries ("(Словенія)", ", Germany") are dropped; "Pharma"
// and its kin weigh little.
//
// Candidates: an inverted index from character trigrams of the words and from the whole
// number tokens to the names; the names sharing the most (rarity-weighted) keys with the
// alias are scored in full.
namespace zentor {

namespace {

enum class Kind : unsigned char { Word, Number, Dose, Pack };

struct Token {
    std::u16string text;  // canonical form
    Kind kind = Kind::Word;
    double value = 0;     // numbers: the value in the base unit
    int dim = 0;          // doses: 1 mass (mg), 2 volume (ml), 3 units (ME), 4 percent
};

// ---- normalisation ----

const icu::Normalizer2* nfkcCasefold()
{
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* inst = icu::Normalizer2::getNFKCCasefoldInstance(status);
        return U_SUCCESS(status) ? inst : nullptr;
    }();
    return n;
}

QString foldText(const QString& text)
{
    QString pre;
    pre.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x2116:  // №
            pre += QLatin1String(" # ");
            break;
        case 0x27: case 0x60: case 0xB4: case 0x2018: case 0x2019: case 0x02BC: case 0x02B9: case 0x2032:
        case 0x44A: case 0x42A:  // ъ Ъ: об'єм / объем
            break;
        default:
            pre += c;
        }
    }
    const icu::Normalizer2* n = nfkcCasefold();
    if (!n)
        return pre.toCaseFolded();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString src(reinterpret_cast<const UChar*>(pre.utf16()), int32_t(pre.size()));
    const icu::UnicodeString out = n->normalize(src, status);
    if (U_FAILURE(status))
        return pre.toCaseFolded();
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

bool isCyrillic(char16_t c) { return c >= 0x400 && c <= 0x4FF; }

// Latin letter (already case-folded) -> the Cyrillic letter it looks like; 0 for none.
char16_t cyrillicTwin(char16_t c)
{
    switch (c) {
    case u'a': return u'а';
    case u'b': return u'в';
    case u'c': return u'с';
    case u'e': return u'е';
    case u'h': return u'н';
    case u'i': return u'і';
    case u'k': return u'к';
    case u'm': return u'м';
    case u'o': return u'о';
    case u'p': return u'р';
    case u't': return u'т';
    case u'x': return u'х';
    case u'y': return u'у';
    case u'ï': return u'ї';
    case u'ë': return u'ё';
    default: return 0;
    }
}

char16_t foldSpelling(char16_t c)
{
    switch (c) {
    case u'і': case u'ї': case u'ы': return u'и';
    case u'є': case u'э': case u'ё': return u'е';
    case u'ґ': return u'г';
    default: return c;
    }
}

// Canonical spellings of dosage forms and units, keyed by the folded word.
const std::unordered_map<std::u16string, std::u16string>& synonyms()
{
    static const std::unordered_map<std::u16string, std::u16string> map = [] {
        std::unordered_map<std::u16string, std::u16string> m;
        auto add = [&](std::u16string canon, std::initializer_list<const char16_t*> words) {
            for (const char16_t* w : words)
                m[w] = canon;
        };
        // forms (Latin words are given after the look-alike step: "tab" -> "тав")
        add(u"таб", {u"таб", u"табл", u"тб", u"таблетка", u"таблетки", u"таблеток", u"таблетках", u"тав", u"tabl", u"tablets"});
        add(u"капс", {u"капс", u"капсула", u"капсули", u"капсул", u"капсулах", u"caps"});
        add(u"капли", {u"капли", u"крапли", u"крап", u"кап", u"капель"});
        add(u"амп", {u"амп", u"ампула", u"ампули", u"ампул", u"ампулах"});
        add(u"фл", {u"фл", u"флак", u"флакон", u"флаконе", u"флакони"});
        add(u"супп", {u"супп", u"суп", u"супоз", u"суппозитории", u"супозитории", u"свечи", u"свечки", u"свички"});
        add(u"сусп", {u"сусп", u"суспензия", u"суспензия", u"суспензии"});
        add(u"пор", {u"пор", u"порош", u"порошок", u"порошки", u"порошке"});
        add(u"рр", {u"рр", u"раствор", u"розчин"});
        add(u"сир", {u"сир", u"сироп"});
        add(u"аер", {u"аер", u"аерозоль", u"аерозол"});
        add(u"пак", {u"пак", u"пакет", u"пакети", u"пакетики", u"пакетик", u"саше"});
        add(u"покр", {u"покр", u"покрит", u"покрити", u"покритие", u"вкрит", u"вкрити"});
        add(u"обол", {u"обол", u"оболочкой", u"оболонкою"});
        add(u"крем", {u"крем", u"кр"});
        add(u"мазь", {u"мазь", u"маз"});
        // units
        add(u"мг", {u"мг", u"mg"});
        add(u"мкг", {u"мкг", u"mcg", u"µg", u"μg", u"ug"});
        add(u"г", {u"г", u"гр", u"g"});
        add(u"мл", {u"мл", u"ml"});
        add(u"л", {u"л", u"l"});
        add(u"ме", {u"ме", u"мо", u"од", u"iu"});
        add(u"шт", {u"шт", u"штук", u"штуки"});
        return m;
    }();
    return map;
}

// Words of dosage forms and of product variants (folded): they tell one product from
// another, so they are never taken for a manufacturer's name appended to the alias.
bool isFormWord(const std::u16string& w)
{
    static const std::u16string forms[] = {
        u"таб", u"капс", u"капли", u"амп", u"фл", u"супп", u"сусп", u"пор", u"рр", u"сир", u"аер", u"пак", u"покр",
        u"обол", u"крем", u"мазь", u"по", u"гель", u"спрей", u"драже", u"линимент", u"настоика", u"настойка", u"гранули",
        u"пластир", u"пластирь", u"форте", u"ретард", u"плюс", u"нео", u"екстра", u"макс", u"лонг", u"актив",
        u"детей", u"дитей", u"мини", u"експресс", u"експрес", u"дуо", u"комби", u"кидс", u"беби", u"лаит", u"лайт",
        u"ультра", u"супер", u"мите"};
    return std::find(std::begin(forms), std::end(forms), w) != std::end(forms);
}

// Legal forms of companies (folded): they tell little about which manufacturer is meant.
bool isLegalForm(const std::u16string& w)
{
    static const std::u16string forms[] = {u"ооо", u"оао", u"зао", u"пао", u"пат", u"прат", u"ват", u"зат", u"ат", u"ао",
                                           u"тов", u"чао", u"пп", u"дп", u"фф", u"фк", u"хфз", u"ltd", u"llc", u"gmbh",
                                           u"inc", u"ag", u"sa", u"со", u"кг", u"спа", u"лтд"};
    return std::find(std::begin(forms), std::end(forms), w) != std::end(forms);
}

std::u16string foldWord(std::u16string w)
{
    bool cyr = false, twins = true;
    for (char16_t c : w) {
        if (isCyrillic(c))
            cyr = true;
        else if (!cyrillicTwin(c))
            twins = false;
    }
    if (cyr || twins) {
        for (char16_t& c : w)
            if (char16_t t = cyrillicTwin(c))
                c = t;
    }
    for (char16_t& c : w)
        c = foldSpelling(c);
    const auto& syn = synonyms();
    if (auto it = syn.find(w); it != syn.end())
        return it->second;
    return w;
}

std::u16string numberText(double v)
{
    const double r = std::round(v * 1000.0) / 1000.0;
    QString s = QString::number(r, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s.toStdU16String();
}

std::u16string packText(double v)
{
    std::u16string s(1, u'#');
    s += numberText(v);
    return s;
}

std::vector<Token> tokenize(const QString& text)
{
    const std::u16string s = foldText(text).toStdU16String();
    struct Raw {
        std::u16string text;
        int type;  // 0 word, 1 number, 2 '#', 3 '%'
        double value;
    };
    std::vector<Raw> raw;
    const size_t n = s.size();
    size_t i = 0;
    auto digit = [&](size_t k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
    while (i < n) {
        const char16_t c = s[i];
        if (digit(i)) {
            size_t j = i;
            while (digit(j))
                ++j;
            if (j + 1 < n && (s[j] == u',' || s[j] == u'.') && digit(j + 1)) {
                ++j;
                while (digit(j))
                    ++j;
            }
            std::u16string num = s.substr(i, j - i);
            std::replace(num.begin(), num.end(), u',', u'.');
            raw.push_back({num, 1, QString::fromStdU16String(num).toDouble()});
            i = j;
        } else if (QChar(c).isLetter()) {
            size_t j = i;
            while (j < n && (QChar(s[j]).isLetter() || QChar(s[j]).isMark()))
                ++j;
            raw.push_back({foldWord(s.substr(i, j - i)), 0, 0});
            i = j;
        } else {
            if (c == u'#')
                raw.push_back({u"#", 2, 0});
            else if (c == u'%')
                raw.push_back({u"%", 3, 0});
            ++i;
        }
    }

    struct Unit {
        const char16_t* name;
        int dim;
        double factor;
        const char16_t* base;
    };
    static const Unit units[] = {
        {u"мг", 1, 1, u"мг"},      {u"г", 1, 1000, u"мг"}, {u"мкг", 1, 0.001, u"мг"},
        {u"мл", 2, 1, u"мл"},      {u"л", 2, 1000, u"мл"}, {u"ме", 3, 1, u"ме"},
        {u"%", 4, 1, u"%"},
    };
    auto unitOf = [&](const std::u16string& w) -> const Unit* {
        for (const Unit& u : units)
            if (w == u.name)
                return &u;
        return nullptr;
    };

    std::vector<Token> out;
    for (size_t k = 0; k < raw.size(); ++k) {
        const Raw& r = raw[k];
        const Raw* next = k + 1 < raw.size() ? &raw[k + 1] : nullptr;
        if (r.type == 1) {
            if (next && (next->type == 0 || next->type == 3)) {
                if (const Unit* u = unitOf(next->text)) {
                    const double v = r.value * u->factor;
                    out.push_back({numberText(v) + u->base, Kind::Dose, v, u->dim});
                    ++k;
                    continue;
                }
                if (next->text == u"шт") {
                    out.push_back({packText(r.value), Kind::Pack, r.value, 0});
                    ++k;
                    continue;
                }
            }
            out.push_back({numberText(r.value), Kind::Number, r.value, 0});
        } else if (r.type == 2 || (r.type == 0 && (r.text == u"n" || r.text == u"х"))) {
            if (next && next->type == 1) {
                out.push_back({packText(next->value), Kind::Pack, next->value, 0});
                ++k;
            }
        } else if (r.type == 0) {
            // "п/о", "п/об" (coated) are cut into two words
            if (r.text == u"п" && next && next->type == 0 && (next->text == u"о" || next->text == u"об")) {
                out.push_back({u"по", Kind::Word, 0, 0});
                ++k;
                continue;
            }
            // "р-р", "р-н" (solution) are cut into two words
            if (r.text == u"р" && next && next->type == 0 && (next->text == u"р" || next->text == u"н")) {
                out.push_back({u"рр", Kind::Word, 0, 0});
                ++k;
                continue;
            }
            out.push_back({r.text, Kind::Word, 0, 0});
        }
    }
    return out;
}

// ---- manufacturers ----

// The Latin sound of one lower-case ASCII word (see the top of the file).
std::u16string soundWord(const std::u16string& in)
{
    std::u16string w;
    w.reserve(in.size() + 2);
    const size_t n = in.size();
    auto at = [&](size_t i) { return i < n ? in[i] : char16_t(0); };
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = in[i], next = at(i + 1);
        if (c == u's' && next == u'h' && at(i + 2) == u'c' && at(i + 3) == u'h') {
            w += u's';  // shch (щ)
            i += 3;
        } else if (c == u's' && next == u'c' && at(i + 2) == u'h') {
            w += u's';
            i += 2;
        } else if (next == u'h' && (c == u's' || c == u'z' || c == u'c' || c == u'k' || c == u'p' || c == u't' || c == u'g')) {
            w += c == u's' ? u's' : c == u'z' ? u'c' : c == u'p' ? u'f' : c == u't' ? u't' : c == u'g' ? u'g' : u'g';
            ++i;  // ch, kh -> h, which folds with g below
        } else if ((c == u'c' && next == u'k') || (c == u't' && (next == u'z' || next == u's'))) {
            w += c == u'c' ? u'k' : u'c';
            ++i;
        } else if (c == u'q') {
            w += u'k';
        } else if (c == u'w') {
            w += u'v';
        } else if (c == u'x') {
            w += u"ks";
        } else if (c == u'z') {
            w += u'c';
        } else if (c == u'h') {
            w += u'g';
        } else if (c == u'j' || c == u'y') {
            w += u'i';
        } else {
            w += c;
        }
    }
    // c before a hard vowel or a consonant sounds k
    for (size_t i = 0; i < w.size(); ++i)
        if (w[i] == u'c') {
            const char16_t next = i + 1 < w.size() ? w[i + 1] : char16_t(0);
            if (next != u'e' && next != u'i')
                w[i] = u'k';
        }
    // a leading y or j before a vowel is in the Cyrillic letter (Yuria, Jadran: Юрія, Ядран)
    if (w.size() > 2 && w[0] == u'i' && (w[1] == u'a' || w[1] == u'e' || w[1] == u'o' || w[1] == u'u'))
        w.erase(0, 1);
    std::u16string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        // ei, ej (Eichental, Айхенталь) -> ai
        if (w[i] == u'e' && i + 1 < w.size() && w[i + 1] == u'i') {
            out += u'a';
            continue;
        }
        if (!out.empty() && out.back() == w[i])
            continue;  // doubled letters
        out += w[i];
    }
    return out;
}

const icu::Transliterator* toLatin()
{
    thread_local std::unique_ptr<icu::Transliterator> t = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> inst(
            icu::Transliterator::createInstance(icu::UnicodeString(u"Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(inst) : nullptr;
    }();
    return t.get();
}

// The words (lower-case ASCII letters) and numbers of a text in Latin letters; a run of
// single letters ("S.A.", "d.o.o.") is one word.
std::vector<std::u16string> latinWords(const QString& text)
{
    std::u16string s = foldText(text).toStdU16String();
    const bool ascii = std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
    if (!ascii) {
        // Latin look-alike letters are the Cyrillic ones in a word of both scripts, and in a
        // word of look-alikes only ("KPKA, Словения") when no other word is plainly Latin.
        struct Span {
            size_t from, to;
            bool cyr, twins;
        };
        std::vector<Span> spans;
        bool plainLatin = false;
        for (size_t i = 0; i < s.size();) {
            if (!QChar(s[i]).isLetter()) {
                ++i;
                continue;
            }
            Span sp{i, i, false, true};
            while (sp.to < s.size() && QChar(s[sp.to]).isLetter()) {
                if (isCyrillic(s[sp.to]))
                    sp.cyr = true;
                else if (!cyrillicTwin(s[sp.to]))
                    sp.twins = false;
                ++sp.to;
            }
            plainLatin = plainLatin || (!sp.cyr && !sp.twins);
            spans.push_back(sp);
            i = sp.to;
        }
        for (const Span& sp : spans)
            if (sp.cyr || (sp.twins && !plainLatin))
                for (size_t k = sp.from; k < sp.to; ++k)
                    if (char16_t t = cyrillicTwin(s[k]))
                        s[k] = t;
        // Word by word, each word once: manufacturers share most of their words ("Фарма", "ТОВ").
        if (const icu::Transliterator* t = toLatin()) {
            thread_local std::unordered_map<std::u16string, std::u16string> seen;
            if (seen.size() > 200000)
                seen.clear();
            std::u16string out;
            out.reserve(s.size() + 8);
            for (size_t i = 0; i < s.size();) {
                if (s[i] < 0x80) {
                    out += s[i++];
                    continue;
                }
                size_t j = i;
                while (j < s.size() && (s[j] >= 0x80 || QChar(s[j]).isLetter()))
                    ++j;
                const std::u16string word = s.substr(i, j - i);
                auto it = seen.find(word);
                if (it == seen.end()) {
                    icu::UnicodeString u(reinterpret_cast<const UChar*>(word.data()), int32_t(word.size()));
                    t->transliterate(u);
                    it = seen.emplace(word, std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), size_t(u.length()))).first;
                }
                out += it->second;
                i = j;
            }
            s.swap(out);
        }
    }
    std::vector<std::u16string> words;
    bool lastSingle = false;
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        char16_t c = s[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        const bool letter = c >= u'a' && c <= u'z';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !digit) {
            // a blank or a dot keeps a run of single letters; anything else ends it
            if (c != u' ' && c != u'.')
                lastSingle = false;
            ++i;
            continue;
        }
        size_t j = i;
        std::u16string w;
        while (j < n) {
            char16_t d = s[j];
            if (d >= u'A' && d <= u'Z')
                d = char16_t(d - u'A' + u'a');
            if (letter && (d == u'\'' || d == 0x2B9 || d == 0x2BA || d == u'"') && j + 1 < n) {
                ++j;  // the soft and hard signs: "Pol'farma"
                continue;
            }
            if (!(letter ? (d >= u'a' && d <= u'z') : (d >= u'0' && d <= u'9')))
                break;
            w += d;
            ++j;
        }
        const bool single = letter && w.size() == 1;
        if (single && lastSingle && !words.empty())
            words.back() += w;
        else
            words.push_back(w);
        lastSingle = single;
        i = j;
    }
    return words;
}

// The sound of each listed spelling (several scripts), for the sets below.
std::unordered_set<std::u16string> soundSet(std::initializer_list<const char16_t*> spellings)
{
    std::unordered_set<std::u16string> set;
    for (const char16_t* sp : spellings)
        for (const std::u16string& w : latinWords(QString::fromStdU16String(sp)))
            set.insert(soundWord(w));
    return set;
}

bool isVendorNoise(const std::u16string& sound)
{
    static const std::unordered_set<std::u16string> noise = soundSet({
        // legal forms
        u"ТОВ", u"ООО", u"ПАО", u"ПАТ", u"ПрАТ", u"АТ", u"АО", u"ЗАО", u"ОАО", u"ВАТ", u"ЗАТ", u"ЧАО", u"ЧП", u"ПП", u"ДП",
        u"ФФ", u"ТДВ", u"КП", u"НВФ", u"НПФ", u"НВО", u"НПО", u"ГмбХ", u"GmbH", u"Ltd", u"Limited", u"LLC", u"AG", u"S.A.",
        u"SA", u"Inc", u"Corp", u"Corporation", u"Co", u"KG", u"SpA", u"S.p.A.", u"Plc", u"BV", u"B.V.", u"NV", u"N.V.",
        u"AB", u"AS", u"A.S.", u"A/S", u"Oy", u"d.d.", u"d.o.o.", u"s.r.o.", u"Sp. z o.o.", u"Pvt", u"Private",
        u"S.L.", u"SAS", u"SRL", u"S.R.L.", u"Д.Д.", u"Лтд", u"ЛЛС", u"Інк", u"Инк", u"Корп", u"КГ", u"АГ", u"СА", u"С.А.",
        u"ГмбХ", u"Со", u"Ко", u"и", u"&", u"and", u"unt", u"und",
        // countries
        u"Україна", u"Украина", u"Ukraine", u"Словенія", u"Словения", u"Slovenia", u"Німеччина", u"Германия",
        u"Germany", u"Deutschland", u"Індія", u"Индия", u"India", u"Польща", u"Польша", u"Poland", u"Polska",
        u"Угорщина", u"Венгрия", u"Hungary", u"Франція", u"Франция", u"France", u"Швейцарія", u"Швейцария",
        u"Switzerland", u"Австрія", u"Австрия", u"Austria", u"Італія", u"Италия", u"Italy", u"Іспанія", u"Испания",
        u"Spain", u"Чехія", u"Чехия", u"Czech", u"Czechia", u"Республіка", u"Республика", u"Republic", u"Ізраїль",
        u"Израиль", u"Israel", u"США", u"USA", u"Великобританія", u"Великобритания", u"Британія", u"Британия",
        u"Britain", u"UK", u"England", u"Англія", u"Англия", u"Kingdom", u"Нідерланди", u"Нидерланды", u"Netherlands",
        u"Голландія", u"Голландия", u"Holland", u"Бельгія", u"Бельгия", u"Belgium", u"Данія", u"Дания", u"Denmark",
        u"Фінляндія", u"Финляндия", u"Finland", u"Швеція", u"Швеция", u"Sweden", u"Норвегія", u"Норвегия", u"Norway",
        u"Китай", u"China", u"Корея", u"Korea", u"Японія", u"Япония", u"Japan", u"Туреччина", u"Турция", u"Turkey",
        u"Білорусь", u"Беларусь", u"Belarus", u"Росія", u"Россия", u"Russia", u"Латвія", u"Латвия", u"Latvia",
        u"Литва", u"Lithuania", u"Естонія", u"Эстония", u"Estonia", u"Болгарія", u"Болгария", u"Bulgaria",
        u"Румунія", u"Румыния", u"Romania", u"Хорватія", u"Хорватия", u"Croatia", u"Сербія", u"Сербия", u"Serbia",
        u"Греція", u"Греция", u"Greece", u"Португалія", u"Португалия", u"Portugal", u"Ірландія", u"Ирландия",
        u"Ireland", u"Канада", u"Canada", u"Єгипет", u"Египет", u"Egypt", u"Йорданія", u"Иордания", u"Jordan",
        u"Пакистан", u"Pakistan", u"Казахстан", u"Kazakhstan", u"Молдова", u"Moldova", u"Грузія", u"Грузия",
        u"Словаччина", u"Словакия", u"Slovakia", u"Кіпр", u"Кипр", u"Cyprus", u"Мальта", u"Malta", u"Бангладеш",
        u"Bangladesh", u"В'єтнам", u"Вьетнам", u"Vietnam", u"Аргентина", u"Argentina", u"Бразилія", u"Бразилия",
        u"Brazil", u"Австралія", u"Австралия", u"Australia", u"Індонезія", u"Индонезия", u"Indonesia",
        u"Македонія", u"Македония", u"Macedonia", u"Ісландія", u"Исландия", u"Iceland", u"Туніс", u"Тунис",
        u"Tunisia", u"Марокко", u"Morocco", u"Сінгапур", u"Сингапур", u"Singapore", u"Тайвань", u"Taiwan",
        u"Таїланд", u"Таиланд", u"Thailand", u"Іран", u"Иран", u"Iran", u"Ліхтенштейн", u"Лихтенштейн",
        u"Liechtenstein", u"Люксембург", u"Luxembourg", u"Узбекистан", u"Uzbekistan", u"Азербайджан",
        u"Azerbaijan", u"Вірменія", u"Армения", u"Armenia",
    });
    return noise.count(sound) > 0;
}

// Countries of two words ("Велика Британія", "United Kingdom"): the first word is noise only
// next to the second or to a country.
bool isCountryPrefix(const std::u16string& sound)
{
    static const std::unordered_set<std::u16string> prefixes =
        soundSet({u"Велика", u"Великая", u"United", u"Great", u"South", u"Південна", u"Южная", u"Республіка",
                  u"Республика", u"Republic", u"Saudi", u"Саудівська", u"Саудовская", u"Arab"});
    return prefixes.count(sound) > 0;
}

bool isCountryAfterPrefix(const std::u16string& sound)
{
    static const std::unordered_set<std::u16string> second =
        soundSet({u"Kingdom", u"States", u"Britain", u"Британія", u"Британия", u"Korea", u"Корея", u"Africa",
                  u"Африка", u"Arabia", u"Аравія", u"Аравия", u"Emirates", u"Emirats"});
    return second.count(sound) > 0;
}

// Words many manufacturers share ("Pharma", "Фарм", "Laboratories"): they count little.
bool isWeakVendorWord(const std::u16string& sound)
{
    static const std::unordered_set<std::u16string> weak =
        soundSet({u"Pharma", u"Pharm", u"Фарма", u"Фарм", u"Farma", u"Pharmaceutical", u"Pharmaceuticals",
                  u"Pharmaceutica", u"Фармацевтична", u"Фармацевтическая", u"Фармасьютикалс", u"Company",
                  u"Компанія", u"Компания", u"Industries", u"Завод", u"Фабрика", u"Хімфармзавод", u"Химфармзавод",
                  u"ХФЗ"});
    return weak.count(sound) > 0;
}

// Words of company names that suppliers write by ear in Cyrillic ("Хелскеа" for "Healthcare"):
// each spelling's sound -> the sound of the first one.
const std::unordered_map<std::u16string, std::u16string>& vendorSynonyms()
{
    static const std::unordered_map<std::u16string, std::u16string> map = [] {
        std::unordered_map<std::u16string, std::u16string> m;
        const std::initializer_list<std::initializer_list<const char16_t*>> groups = {
            {u"Healthcare", u"Хелскеа", u"Хелскер", u"Хелскэр", u"Хелскеар", u"Хелфкеа", u"Хелскея"},
            {u"Group", u"Груп", u"Групп", u"Гроуп"},
            {u"Pharmaceuticals", u"Фармасьютикалс", u"Фармасьютікалс", u"Фармасьютикалз", u"Фармасютикалс",
             u"Фармацевтикалс", u"Фармацевтікалс"},
            {u"Pharmaceutical", u"Фармасьютикал", u"Фармасьютікал", u"Фармацевтикал"},
            {u"Laboratories", u"Лабораторіз", u"Лабораториз", u"Лабораторіс", u"Лабораторис", u"Labs", u"Лабс"},
            {u"Laboratory", u"Лабораторі", u"Лаборатори"},
            {u"Biotech", u"Біотек", u"Биотек", u"Біотех", u"Биотех"},
            {u"Medical", u"Медікал", u"Медикал"},
            {u"Medicare", u"Медікеар", u"Медикеар", u"Медікер", u"Медикэр"},
            {u"Chemicals", u"Кемікалс", u"Кемикалс"},
            {u"Industries", u"Індастріз", u"Индастриз"},
            {u"International", u"Інтернешнл", u"Интернешнл", u"Інтернешнал", u"Интернешнал"},
            {u"Products", u"Продактс", u"Продакс"},
            {u"Dr", u"Доктор", u"Др", u"Doctor"},
        };
        for (const auto& group : groups) {
            std::u16string canon;
            for (const char16_t* spelling : group) {
                const std::vector<std::u16string> words = latinWords(QString::fromStdU16String(spelling));
                if (words.size() != 1)
                    continue;  // one word only
                const std::u16string sound = soundWord(words.front());
                if (canon.empty())
                    canon = sound;
                m.emplace(sound, canon);
            }
        }
        return m;
    }();
    return map;
}

std::vector<Token> tokenizeVendor(const QString& text)
{
    std::vector<Token> out, noise;
    const std::vector<std::u16string> words = latinWords(text);
    std::vector<std::u16string> sounds;
    const auto& synonyms = vendorSynonyms();
    for (const std::u16string& w : words) {
        if (w[0] >= u'0' && w[0] <= u'9') {
            sounds.push_back(w);
            continue;
        }
        std::u16string sound = soundWord(w);
        if (auto it = synonyms.find(sound); it != synonyms.end())
            sound = it->second;
        sounds.push_back(std::move(sound));
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const bool number = words[i][0] >= u'0' && words[i][0] <= u'9';
        Token t{sounds[i], number ? Kind::Number : Kind::Word, 0, 0};
        if (number)
            t.value = QString::fromStdU16String(words[i]).toDouble();
        const bool dropped =
            !number && (isVendorNoise(t.text) || (isCountryPrefix(t.text) && i + 1 < sounds.size() &&
                                                  (isVendorNoise(sounds[i + 1]) || isCountryAfterPrefix(sounds[i + 1]))) ||
                        (isCountryAfterPrefix(t.text) && i > 0 && isCountryPrefix(sounds[i - 1])));
        (dropped ? noise : out).push_back(std::move(t));
    }
    // a name made only of such words keeps them
    return out.empty() ? noise : out;
}

// The token texts in a fixed order: equal for texts that differ only in order.
std::vector<std::u16string> canonicalSet(const std::vector<Token>& tokens)
{
    std::vector<std::u16string> v;
    v.reserve(tokens.size());
    for (const Token& t : tokens)
        v.push_back(t.text);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// ---- trigrams ----

using Key = std::uint64_t;
constexpr Key kNumberKeyTag = Key(1) << 63;

std::vector<Key> trigrams(const std::u16string& word)
{
    std::u16string p;
    p.reserve(word.size() + 2);
    p += char16_t(2);
    p += word;
    p += char16_t(3);
    std::vector<Key> v;
    for (size_t i = 0; i + 2 < p.size(); ++i)
        v.push_back((Key(p[i]) << 32) | (Key(p[i + 1]) << 16) | Key(p[i + 2]));
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The optimal string alignment distance (insertions, deletions, changes, swaps of
// neighbours), or limit + 1 once it is known to be above limit.
int editDistance(const std::u16string& a, const std::u16string& b, int limit)
{
    const int n = int(a.size()), m = int(b.size());
    if (std::abs(n - m) > limit)
        return limit + 1;
    std::vector<int> prev2(size_t(m + 1)), prev(size_t(m + 1)), cur(size_t(m + 1));
    for (int j = 0; j <= m; ++j)
        prev[size_t(j)] = j;
    int prevMin = 0;
    for (int i = 1; i <= n; ++i) {
        cur[0] = i;
        int rowMin = cur[0];
        for (int j = 1; j <= m; ++j) {
            const int cost = a[size_t(i - 1)] == b[size_t(j - 1)] ? 0 : 1;
            int v = std::min({prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1, prev[size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && a[size_t(i - 1)] == b[size_t(j - 2)] && a[size_t(i - 2)] == b[size_t(j - 1)])
                v = std::min(v, prev2[size_t(j - 2)] + 1);
            cur[size_t(j)] = v;
            rowMin = std::min(rowMin, v);
        }
        // a swap looks two rows back, so stop only when two rows in a row are over the limit
        if (rowMin > limit && prevMin > limit)
            return limit + 1;
        prevMin = rowMin;
        prev2.swap(prev);
        prev.swap(cur);
    }
    return std::min(prev[size_t(m)], limit + 1);
}

Key numberKey(const std::u16string& text)
{
    return kNumberKeyTag | (std::hash<std::u16string>{}(text) & ~kNumberKeyTag);
}

double dice(const std::vector<Key>& a, const std::vector<Key>& b)
{
    if (a.empty() || b.empty())
        return 0;
    size_t i = 0, j = 0, common = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] < b[j])
            ++i;
        else if (b[j] < a[i])
            ++j;
        else {
            ++common;
            ++i;
            ++j;
        }
    }
    return 2.0 * double(common) / double(a.size() + b.size());
}

struct Word {
    std::u16string text;
    std::vector<Key> grams;
};

// How alike two words are, 0..1.
double wordSimilarity(const Word& a, const Word& b)
{
    if (a.text == b.text)
        return 1;
    const Word& shorter = a.text.size() <= b.text.size() ? a : b;
    const Word& longer = &shorter == &a ? b : a;
    // an abbreviation ("амоксицил." for "амоксициллин") or a glued suffix ("парацетамолдарница")
    if (shorter.text.size() >= 4 && longer.text.compare(0, shorter.text.size(), shorter.text) == 0)
        return 0.9;
    double d = dice(a.grams, b.grams);
    if (d < 0.5)
        d = 0;
    if (d >= 0.85 || shorter.text.size() < 5)
        return d;
    // a typing error: a letter left out, doubled, changed or two swapped
    const size_t ls = shorter.text.size(), ll = longer.text.size();
    const int allowed = ls >= 9 ? 2 : 1;
    if (ll - ls <= 2) {
        const int dist = editDistance(shorter.text, longer.text, allowed);
        // one slip in a long word is still that word; in a short one it may be another ("Ревит", "Аевит")
        if (dist <= allowed)
            d = std::max(d, dist == 1 ? (ls >= 8 ? 0.9 : 0.85) : 0.8);
    }
    // a cut word with a typing error ("гидрко." for "гидрокортизон"): against the start of the other
    if (ll > ls + 1) {
        for (size_t n = ls - 1; n <= ls + 1; ++n)
            if (editDistance(shorter.text, longer.text.substr(0, n), 1) <= 1) {
                d = std::max(d, 0.8);
                break;
            }
    }
    return d;
}

struct Entry {
    qint64 id = 0;
    QString name;
    bool alive = false;
    std::vector<Token> numbers;
    std::vector<Word> words;
    std::vector<std::u16string> canon;
    int keyCount = 0;  // its keys in the inverted index
};

std::vector<Token> tokenize(const QString& text, SuggestKind kind)
{
    return kind == SuggestKind::Manufacturers ? tokenizeVendor(text) : tokenize(text);
}

std::u16string aliasKey(const std::vector<std::u16string>& canon)
{
    std::u16string key;
    for (const std::u16string& t : canon) {
        key += t;
        key += char16_t(1);
    }
    return key;
}

}  // namespace

struct SuggestIndex::Impl {
    explicit Impl(SuggestKind k) : kind(k) {}
    SuggestKind kind;
    std::vector<Entry> entries;
    std::unordered_map<qint64, int> slotOf;
    std::unordered_map<Key, std::vector<int>> postings;  // may hold dead slots
    std::unordered_map<std::u16string, int> wordDf;      // names holding the word
    std::unordered_map<std::u16string, std::vector<qint64>> aliases;  // normal form -> standard names
    int alive = 0;
    std::vector<Key> scratchKeys;

    void analyse(const QString& text, std::vector<Token>& numbers, std::vector<Word>& words,
                 std::vector<std::u16string>& canon) const
    {
        const std::vector<Token> tokens = tokenize(text, kind);
        canon = canonicalSet(tokens);
        for (const Token& t : tokens) {
            if (t.kind == Kind::Word) {
                if (std::none_of(words.begin(), words.end(), [&](const Word& w) { return w.text == t.text; }))
                    words.push_back({t.text, trigrams(t.text)});
            } else if (std::none_of(numbers.begin(), numbers.end(), [&](const Token& x) { return x.text == t.text; })) {
                numbers.push_back(t);
            }
        }
    }

    void insert(qint64 id, const QString& name)
    {
        Entry e;
        e.id = id;
        e.name = name;
        e.alive = true;
        analyse(name, e.numbers, e.words, e.canon);
        std::vector<Key>& keys = scratchKeys;
        keys.clear();
        for (const Word& w : e.words) {
            ++wordDf[w.text];
            keys.insert(keys.end(), w.grams.begin(), w.grams.end());
        }
        for (const Token& t : e.numbers)
            keys.push_back(numberKey(t.text));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        e.keyCount = int(keys.size());
        const int slot = int(entries.size());
        for (Key k : keys)
            postings[k].push_back(slot);
        slotOf[id] = slot;
        entries.push_back(std::move(e));
        ++alive;
    }

    void erase(qint64 id)
    {
        auto it = slotOf.find(id);
        if (it == slotOf.end())
            return;
        Entry& e = entries[size_t(it->second)];
        e.alive = false;
        for (const Word& w : e.words)
            if (--wordDf[w.text] <= 0)
                wordDf.erase(w.text);
        e.words.clear();
        e.numbers.clear();
        e.canon.clear();
        e.name.clear();
        slotOf.erase(it);
        --alive;
        // Rebuild the postings when the dead slots make up most of them.
        if (entries.size() > 64 && size_t(alive) * 2 < entries.size())
            compact();
    }

    void compact()
    {
        std::vector<Entry> old;
        old.swap(entries);
        postings.clear();
        slotOf.clear();
        wordDf.clear();
        alive = 0;
        for (Entry& e : old)
            if (e.alive)
                insert(e.id, e.name);
    }

    double idf(const std::u16string& word) const
    {
        auto it = wordDf.find(word);
        const double df = it == wordDf.end() ? 0 : it->second;
        return std::log(1.0 + (alive + 1.0) / (df + 1.0));
    }

    // A word's weight: its rarity among the standard names; single letters ("д/ин") count little.
    // Legal forms of companies ("ООО", "ПАТ") count little too.
    double weight(const std::u16string& word) const { return idf(word) * wordFactor(word); }
    double wordFactor(const std::u16string& word) const
    {
        if (word.size() < 2)
            return 0.3;
        if (kind == SuggestKind::Manufacturers)
            return isWeakVendorWord(word) ? 0.3 : 1.0;
        return isLegalForm(word) ? 0.25 : 1.0;
    }

    int score(const std::vector<Token>& numbers, const std::vector<Word>& words,
              const std::vector<std::u16string>& canon, const std::vector<double>& aliasIdf,
              const std::vector<char>& aliasKnown, const Entry& e) const
    {
        if (canon == e.canon)
            return 100;
        // words
        double coveredS = 0, totalS = 0, guessedS = 0;
        std::vector<double> bestA(words.size(), 0);
        for (const Word& s : e.words) {
            double best = 0;
            for (size_t a = 0; a < words.size(); ++a) {
                const double sim = wordSimilarity(s, words[a]);
                best = std::max(best, sim);
                bestA[a] = std::max(bestA[a], sim);
            }
            const double w = weight(s.text);
            coveredS += w * best;
            totalS += w;
            if (best < 0.9)
                guessedS = std::max(guessedS, w);
        }
        double coveredA = 0, totalA = 0;
        int unexplained = 0;
        for (size_t a = 0; a < words.size(); ++a) {
            coveredA += aliasIdf[a] * bestA[a];
            totalA += aliasIdf[a];
            if (bestA[a] < 0.5 && aliasKnown[a] && words[a].text.size() >= 2 && !isLegalForm(words[a].text))
                ++unexplained;
        }
        const double fs = totalS > 0 ? coveredS / totalS : (words.empty() ? 1 : 0);
        const double fa = totalA > 0 ? coveredA / totalA : (e.words.empty() ? 1 : 0);
        // A word of the alias that other standard names use and this one lacks ("форте")
        // points to another product.
        double value = (0.75 * fs + 0.25 * fa) * std::pow(0.93, unexplained);

        // numbers: a dose agrees with a dose of the same kind or a bare number of its value
        auto sameKind = [](const Token& x, const Token& y) {
            if (x.kind == Kind::Dose && y.kind == Kind::Dose)
                return x.dim == y.dim;
            return x.kind == y.kind;
        };
        auto agrees = [](const Token& x, const Token& y) {
            if (x.text == y.text)
                return true;
            const bool bare = x.kind == Kind::Number || y.kind == Kind::Number;
            return bare && x.kind != y.kind && std::abs(x.value - y.value) < 1e-9;
        };
        int conflicts = 0, missing = 0, extra = 0;
        std::vector<char> used(numbers.size(), 0);
        for (const Token& s : e.numbers) {
            bool found = false;
            for (size_t a = 0; a < numbers.size() && !found; ++a)
                if (!used[a] && agrees(s, numbers[a]))
                    used[a] = 1, found = true;
            if (found)
                continue;
            const bool clash = std::any_of(numbers.begin(), numbers.end(), [&](const Token& a) { return sameKind(s, a); });
            clash ? ++conflicts : ++missing;
        }
        for (size_t a = 0; a < numbers.size(); ++a) {
            if (used[a])
                continue;
            const bool clash = std::any_of(e.numbers.begin(), e.numbers.end(), [&](const Token& s) { return sameKind(s, numbers[a]); });
            if (!clash)
                ++extra;
        }
        value *= std::pow(0.6, conflicts) * std::pow(0.88, missing) * std::pow(0.93, extra);
        int result = std::clamp(int(std::lround(100 * value)), 0, 99);
        // A weighty word that was only guessed (a typing error, not just cut short) is no
        // certainty: "Ревит" is one letter from "Аевит".
        if (totalS > 0 && guessedS >= 0.2 * totalS)
            result = std::min(result, kNearCertainScore - 1);
        return result;
    }
};

SuggestIndex::SuggestIndex(SuggestKind kind) : d(std::make_unique<Impl>(kind)) {}
SuggestIndex::~SuggestIndex() = default;
SuggestIndex::SuggestIndex(SuggestIndex&&) noexcept = default;
SuggestIndex& SuggestIndex::operator=(SuggestIndex&&) noexcept = default;

void SuggestIndex::build(const std::vector<std::pair<qint64, QString>>& names)
{
    auto fresh = std::make_unique<Impl>(d->kind);
    fresh->aliases.swap(d->aliases);
    d = std::move(fresh);
    d->entries.reserve(names.size());
    d->slotOf.reserve(names.size());
    d->postings.reserve(names.size() / 2);
    d->wordDf.reserve(names.size() / 4);
    for (const auto& [id, name] : names) {
        if (d->slotOf.count(id))
            d->erase(id);
        d->insert(id, name);
    }
}

void SuggestIndex::add(qint64 id, const QString& name)
{
    d->erase(id);
    d->insert(id, name);
}

void SuggestIndex::remove(qint64 id) { d->erase(id); }

int SuggestIndex::size() const { return d->alive; }

SuggestKind SuggestIndex::kind() const { return d->kind; }

void SuggestIndex::addAlias(const QString& alias, qint64 id)
{
    std::vector<Token> numbers;
    std::vector<Word> words;
    std::vector<std::u16string> canon;
    d->analyse(alias, numbers, words, canon);
    if (!canon.empty())
        d->aliases[aliasKey(canon)].push_back(id);
}

void SuggestIndex::clearAliases() { d->aliases.clear(); }

std::vector<Suggestion> SuggestIndex::suggest(const QString& text, int limit) const
{
    std::vector<Suggestion> out;
    if (limit <= 0 || d->alive == 0)
        return out;
    std::vector<Token> numbers;
    std::vector<Word> words;
    std::vector<std::u16string> canon;
    d->analyse(text, numbers, words, canon);
    if (canon.empty())
        return out;
    std::vector<qint64> bound;
    if (auto it = d->aliases.find(aliasKey(canon)); it != d->aliases.end())
        for (qint64 id : it->second)
            if (d->slotOf.count(id) && std::find(bound.begin(), bound.end(), id) == bound.end())
                bound.push_back(id);

    // candidates: rarity-weighted count of shared keys, over the square root of the name's keys
    std::vector<Key> keys;
    for (const Word& w : words)
        keys.insert(keys.end(), w.grams.begin(), w.grams.end());
    for (const Token& t : numbers)
        keys.push_back(numberKey(t.text));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<float> acc(d->entries.size(), 0.f);
    std::vector<int> touched;
    const double n = double(d->entries.size());
    for (Key k : keys) {
        auto it = d->postings.find(k);
        if (it == d->postings.end())
            continue;
        const float w = float(std::log(1.0 + n / double(it->second.size())));
        for (int slot : it->second) {
            if (acc[size_t(slot)] == 0.f)
                touched.push_back(slot);
            acc[size_t(slot)] += w;
        }
    }
    std::vector<std::pair<float, int>> ranked;
    ranked.reserve(touched.size());
    for (int slot : touched) {
        const Entry& e = d->entries[size_t(slot)];
        if (e.alive)
            ranked.emplace_back(acc[size_t(slot)] / std::sqrt(float(std::max(e.keyCount, 1))), slot);
    }
    constexpr size_t kCandidates = 100;
    const size_t take = std::min(ranked.size(), kCandidates);
    std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(take), ranked.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
    ranked.resize(take);

    // Words of the alias that no standard name has (mostly a manufacturer or a supplier's
    // note, unless it names a dosage form) weigh half an average known word.
    std::vector<double> aliasIdf;
    std::vector<char> aliasKnown;
    double knownSum = 0;
    int knownCount = 0;
    for (const Word& w : words) {
        const bool known = d->wordDf.count(w.text) > 0 || isFormWord(w.text);
        aliasKnown.push_back(known ? 1 : 0);
        aliasIdf.push_back(d->weight(w.text));
        if (known) {
            knownSum += aliasIdf.back();
            ++knownCount;
        }
    }
    const double unknownWeight = 0.5 * (knownCount > 0 ? knownSum / knownCount : 1.0);
    for (size_t a = 0; a < words.size(); ++a)
        if (!aliasKnown[a])
            aliasIdf[a] = unknownWeight * d->wordFactor(words[a].text);
    for (const auto& [rough, slot] : ranked) {
        const Entry& e = d->entries[size_t(slot)];
        const int s = d->score(numbers, words, canon, aliasIdf, aliasKnown, e);
        if (s > 0)
            out.push_back({e.id, e.name, s});
    }
    std::sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.name.size() != b.name.size())
            return a.name.size() < b.name.size();
        return a.id < b.id;
    });
    // Two names about as good as each other: neither is near-certain (unless equal to the text).
    if (out.size() >= 2 && out[0].score >= kNearCertainScore && out[0].score < 100 && out[1].score >= out[0].score - 2) {
        for (Suggestion& s : out)
            if (s.score >= kNearCertainScore && s.score < 100)
                s.score = kNearCertainScore - 1;
    }
    // Names the text is already bound to as an alias come first, as certain.
    if (!bound.empty()) {
        std::vector<Suggestion> first;
        for (qint64 id : bound)
            first.push_back({id, d->entries[size_t(d->slotOf.at(id))].name, 100});
        for (Suggestion& s : out)
            if (std::find(bound.begin(), bound.end(), s.id) == bound.end())
                first.push_back(std::move(s));
        out.swap(first);
    }
    if (int(out.size()) > limit)
        out.resize(size_t(limit));
    return out;
}

QString suggestNormalize(const QString& text, SuggestKind kind)
{
    QStringList parts;
    for (const std::u16string& t : canonicalSet(tokenize(text, kind)))
        parts << QString::fromStdU16String(t);
    return parts.join(QLatin1Char(' '));
}

}  // namespace zentor
