/*
 * Builds a benchmark set of manufacturers and suppliers' spellings of them from one seeded random
 * stream, so the same seed and the same order of draws give the same set. The makers list holds
 * the well-known makers first, with the Russian spelling derived from the Ukrainian one, then
 * made-up stem plus ending names, with a third word now and then, until it reaches the asked
 * count. Each maker then gets one catalog entry in a chosen script, sometimes with a legal form or
 * a country. Each alias is built afresh from a maker's bare names with random variations, and the
 * applied variations are recorded.
 */
#include "bench/suggest/SuggestVendors.h"

#include <QSet>
#include <QStringList>

#include <random>

namespace zbench {

namespace {

// Well-known makers: the Latin name and how Ukrainian suppliers write it in Cyrillic.
struct Maker {
    const char* latin;
    const char* cyrillic;
    // Index into kCountries. Index 14 is Ukraine, which the catalog step treats as a home maker.
    int country;  // index into kCountries
};

const Maker kMakers[] = {
    {"KRKA", "КРКА", 0},
    {"Gedeon Richter", "Гедеон Ріхтер", 1},
    {"Sandoz", "Сандоз", 2},
    {"Teva", "Тева", 3},
    {"Bayer", "Байєр", 4},
    {"Berlin-Chemie", "Берлін-Хемі", 4},
    {"Eichental Arzneimittel", "Айхенталь Арцнайміттель", 4},
    {"Servier", "Сервьє", 5},
    {"Sanofi", "Санофі", 5},
    {"Novartis", "Новартіс", 2},
    {"Pfizer", "Пфайзер", 6},
    {"Zentiva", "Зентіва", 7},
    {"Polpharma", "Польфарма", 8},
    {"Actavis", "Актавіс", 9},
    {"Egis", "Егіс", 1},
    {"Menarini", "Менаріні", 10},
    {"Dr. Reddy's", "Др. Редді'с", 11},
    {"Ranbaxy", "Ранбаксі", 11},
    {"Cipla", "Сіпла", 11},
    {"Stada", "Штада", 4},
    {"Hexal", "Гексал", 4},
    {"Ratiopharm", "Ратіофарм", 4},
    {"Merck", "Мерк", 4},
    {"Abbott", "Абботт", 6},
    {"Astellas", "Астеллас", 12},
    {"Boehringer Ingelheim", "Берінгер Інгельхайм", 4},
    {"Lek", "Лек", 0},
    {"Hemofarm", "Хемофарм", 13},
    {"Galenika", "Галеніка", 13},
    {"Farmak", "Фармак", 14},
    {"Darnitsa", "Дарниця", 14},
    {"Arterium", "Артеріум", 14},
    {"Yuria-Pharm", "Юрія-Фарм", 14},
    {"Zdorovye", "Здоров'я", 14},
    {"Microkhim", "Мікрохім", 14},
    {"Lekhim", "Лекхім", 14},
    {"Biopharma", "Біофарма", 14},
    {"Galychpharm", "Галичфарм", 14},
    {"Kusum", "Кусум", 11},
    {"Micro Labs", "Мікро Лабс", 11},
    {"Torrent", "Торрент", 11},
    {"Lupin", "Лупін", 11},
    {"Glenmark", "Гленмарк", 11},
    {"Wockhardt", "Вокхардт", 11},
    {"Alkaloid", "Алкалоїд", 15},
    {"Belupo", "Белупо", 16},
    {"Pliva", "Плива", 16},
    {"Medochemie", "Медокемі", 17},
    {"Grindeks", "Гріндекс", 18},
    {"Olainfarm", "Олайнфарм", 18},
    {"Takeda", "Такеда", 12},
    {"Janssen", "Янссен", 19},
    {"Orion", "Оріон", 20},
    {"Ferrer", "Феррер", 21},
    {"Esparma", "Еспарма", 4},
    {"Bionorica", "Біонорика", 4},
    {"Heel", "Хеель", 4},
    {"Dr. Theiss", "Доктор Тайсс", 4},
    {"Queisser", "Квайссер", 4},
    {"Sopharma", "Софарма", 22},
    {"Balkanpharma", "Балканфарма", 22},
    {"Terapia", "Терапія", 23},
    {"Adamed", "Адамед", 8},
    {"Aflofarm", "Афлофарм", 8},
    {"Pierre Fabre", "П'єр Фабр", 5},
    {"Ipsen", "Іпсен", 5},
    {"Mili Healthcare", "Мілі Хелскер", 24},
    {"Marion Biotech", "Маріон Біотек", 11},
    {"Ananta Medicare", "Ананта Медікеар", 11},
    {"Schwabe", "Швабе", 4},
    {"Weleda", "Веледа", 2},
    {"Jadran", "Ядран", 16},
    {"Chiesi", "К'єзі", 10},
    {"Zambon", "Замбон", 10},
    {"Worwag Pharma", "Верваг Фарма", 4},
    {"Kern Pharma", "Керн Фарма", 21},
    {"Genom Biotech", "Геном Біотек", 11},
};

// A country in Ukrainian, Russian and English.
struct Country {
    const char* ua;
    const char* ru;
    const char* en;
};

const Country kCountries[] = {
    {"Словенія", "Словения", "Slovenia"},     {"Угорщина", "Венгрия", "Hungary"},
    {"Швейцарія", "Швейцария", "Switzerland"}, {"Ізраїль", "Израиль", "Israel"},
    {"Німеччина", "Германия", "Germany"},      {"Франція", "Франция", "France"},
    {"США", "США", "USA"},                     {"Чехія", "Чехия", "Czech Republic"},
    {"Польща", "Польша", "Poland"},            {"Ісландія", "Исландия", "Iceland"},
    {"Італія", "Италия", "Italy"},             {"Індія", "Индия", "India"},
    {"Японія", "Япония", "Japan"},             {"Сербія", "Сербия", "Serbia"},
    {"Україна", "Украина", "Ukraine"},         {"Македонія", "Македония", "Macedonia"},
    {"Хорватія", "Хорватия", "Croatia"},       {"Кіпр", "Кипр", "Cyprus"},
    {"Латвія", "Латвия", "Latvia"},            {"Бельгія", "Бельгия", "Belgium"},
    {"Фінляндія", "Финляндия", "Finland"},     {"Іспанія", "Испания", "Spain"},
    {"Болгарія", "Болгария", "Bulgaria"},      {"Румунія", "Румыния", "Romania"},
    {"Велика Британія", "Великобритания", "United Kingdom"},
};

// Parts of the made-up makers: a stem, a second part, sometimes a third word.
const char* const kStems[] = {"Vita", "Medi", "Bio", "Nova", "Sana", "Lek", "Gala", "Astra", "Farm", "Ker",
                              "Delta", "Ortho", "Vero", "Tera", "Zema", "Kali", "Rome", "Uni", "Poly", "Neo",
                              "Ever", "Hema", "Lumi", "Sol", "Dolo", "Mira", "Ceti", "Bora", "Kusa", "Tori"};
const char* const kEndings[] = {"gen", "lab", "ton", "ril", "vex", "mar", "dex", "lin", "pharm", "chem",
                                "med", "zyme", "ros", "tek", "vita", "kor", "sint", "nol", "wel", "mont"};
const char* const kThirds[] = {"Pharma", "Pharmaceuticals", "Laboratories", "Healthcare", "Biotech", "Medical", "Group"};
// ... as suppliers write them in Cyrillic (Ukrainian, Russian): by sound, not letter by letter
const char* const kThirdsUa[] = {"Фарма", "Фармасьютикалс", "Лабораторіз", "Хелскеа", "Біотек", "Медікал", "Груп"};
const char* const kThirdsRu[] = {"Фарма", "Фармасьютикалз", "Лабораториз", "Хелскэр", "Биотек", "Медикал", "Групп"};

const char* const kLatinForms[] = {"GmbH", "Ltd", "LLC", "AG", "S.A.", "Inc.", "d.d.", "Pvt. Ltd.", "a.s.", "Sp. z o.o."};
const char* const kCyrillicForms[] = {"ТОВ", "ООО", "ПАТ", "ПАО", "АТ", "ЗАО", "ПрАТ"};

// Latin -> Cyrillic as a Ukrainian supplier would write a made-up name by ear.
QString cyrillicByEar(const QString& latin, bool russian)
{
    // Rules are tried in order and the first match wins, so multi-letter groups come before single
    // letters ("sch" before "sh" and "ch"). For example, "Medilab" gives "Меділаб", or "Медилаб"
    // in Russian.
    static const std::pair<const char*, const char*> rules[] = {
        {"sch", "ш"}, {"ch", "х"}, {"ph", "ф"}, {"th", "т"}, {"sh", "ш"}, {"ck", "к"}, {"ei", "ай"}, {"eu", "ой"},
        {"qu", "кв"}, {"ce", "це"}, {"ci", "ці"}, {"zy", "зи"}, {"a", "а"}, {"b", "б"}, {"c", "к"}, {"d", "д"},
        {"e", "е"}, {"f", "ф"}, {"g", "г"}, {"h", "х"}, {"i", "і"}, {"j", "й"}, {"k", "к"}, {"l", "л"},
        {"m", "м"}, {"n", "н"}, {"o", "о"}, {"p", "п"}, {"r", "р"}, {"s", "с"}, {"t", "т"}, {"u", "у"},
        {"v", "в"}, {"w", "в"}, {"x", "кс"}, {"y", "і"}, {"z", "з"},
    };
    QString out;
    const QString low = latin.toLower();
    for (int i = 0; i < low.size();) {
        bool done = false;
        for (const auto& [from, to] : rules) {
            const QString f = QString::fromLatin1(from);
            if (low.mid(i, f.size()) == f) {
                QString t = QString::fromUtf8(to);
                if (russian)
                    t.replace(QStringLiteral("і"), QStringLiteral("и"));
                // Case is read from the original text at the match start, so "Ph" gives "Ф" and a
                // capital stays on the first letter of a multi-letter replacement.
                const bool upper = latin[i].isUpper();
                out += upper ? t.left(1).toUpper() + t.mid(1) : t;
                i += int(f.size());
                done = true;
                break;
            }
        }
        // Letters without a rule of their own, such as a lone "q", or any other character, are
        // copied in lower case.
        if (!done)
            out += low[i++];
    }
    return out;
}

// Turns a Ukrainian spelling into the Russian one by swapping letters: "Байєр" becomes "Байер",
// "Здоров'я" becomes "Здоровья" and "Ріхтер" becomes "Рихтер".
QString russianOf(QString ua)
{
    ua.replace(QStringLiteral("і"), QStringLiteral("и")).replace(QStringLiteral("І"), QStringLiteral("И"));
    ua.replace(QStringLiteral("ї"), QStringLiteral("и")).replace(QStringLiteral("є"), QStringLiteral("е"));
    ua.replace(QStringLiteral("'"), QStringLiteral("ь"));
    return ua;
}

// One maker in the three scripts, kept side by side so any script can be chosen later without
// translating again.
struct Standard {
    QString latin, ua, ru;  // the maker's name in each script
    int country = 0;
};

}  // namespace

SuggestSet makeVendorSet(int names, int aliases, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    // Every random decision below goes through these two helpers and the one generator. Adding,
    // removing or reordering a draw changes every set made after it for the same seed.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto chance = [&](int percent) { return pick(100) < percent; };

    std::vector<Standard> makers;
    for (const Maker& m : kMakers)
        makers.push_back({QString::fromUtf8(m.latin), QString::fromUtf8(m.cyrillic), russianOf(QString::fromUtf8(m.cyrillic)), m.country});
    // Holds lower-cased Latin names so that a made-up name never repeats a well-known maker or an
    // earlier made-up one.
    QSet<QString> seen;
    for (const Standard& s : makers)
        seen.insert(s.latin.toLower());
    const int nCountries = int(std::size(kCountries));
    // If names is below the number of well-known makers, the loop does not run and every
    // well-known maker still goes into the catalog.
    while (int(makers.size()) < names) {
        const QString stem = QString::fromLatin1(kStems[pick(int(std::size(kStems)))]) +
                             QString::fromLatin1(kEndings[pick(int(std::size(kEndings)))]);
        // The same index picks the third word in all three scripts, so the Latin, Ukrainian and
        // Russian names stay parallel.
        const int third = chance(35) ? pick(int(std::size(kThirds))) : -1;
        QString latin = stem, ua = cyrillicByEar(stem, false), ru = cyrillicByEar(stem, true);
        if (third >= 0) {
            latin += QLatin1Char(' ') + QString::fromLatin1(kThirds[third]);
            ua += QLatin1Char(' ') + QString::fromUtf8(kThirdsUa[third]);
            ru += QLatin1Char(' ') + QString::fromUtf8(kThirdsRu[third]);
        }
        // A duplicate is thrown away and drawn again. Its draws are still used up from the stream.
        if (seen.contains(latin.toLower()))
            continue;
        seen.insert(latin.toLower());
        makers.push_back({latin, ua, ru, pick(nCountries)});
    }

    // The catalog: foreign makers mostly in Latin letters, Ukrainian ones in Cyrillic; some
    // with a legal form, some with the country.
    SuggestSet set;
    // Remembers each catalog entry's script so an alias can start from it and sometimes switch
    // away from it.
    std::vector<int> catalogScript;  // 0 Latin, 1 Ukrainian, 2 Russian
    for (size_t i = 0; i < makers.size(); ++i) {
        const Standard& m = makers[i];
        const bool home = m.country == 14;
        // Home makers are 70% Ukrainian and 30% Russian. Foreign makers are 75% Latin, and the
        // rest split evenly between Ukrainian and Russian, 12.5% each.
        const int script = home ? (chance(70) ? 1 : 2) : (chance(75) ? 0 : chance(50) ? 1 : 2);
        QString name = script == 0 ? m.latin : script == 1 ? m.ua : m.ru;
        // The legal form matches the script: Latin forms for Latin names, Cyrillic forms
        // otherwise.
        if (chance(40))
            name += QLatin1Char(' ') + QString::fromUtf8(script == 0 ? kLatinForms[pick(int(std::size(kLatinForms)))]
                                                                     : kCyrillicForms[pick(int(std::size(kCyrillicForms)))]);
        if (chance(50)) {
            const Country& c = kCountries[m.country];
            // The country's language follows the script. Latin names get the Ukrainian or the
            // English name, half and half.
            name += QStringLiteral(" (") + QString::fromUtf8(script == 2 ? c.ru : script == 1 ? c.ua : chance(50) ? c.ua : c.en) +
                    QLatin1Char(')');
        }
        // Keys run 1..N in makers order. The aliases and the benchmark's name lookup both rely on
        // key minus one being the index.
        set.names.emplace_back(qint64(i + 1), name);
        catalogScript.push_back(script);
    }

    // The suppliers' spellings.
    for (int a = 0; a < aliases; ++a) {
        // the well-known makers come up more often
        const int i = chance(40) ? pick(int(std::size(kMakers))) : pick(int(makers.size()));
        const Standard& m = makers[size_t(i)];
        QStringList did;
        int script = catalogScript[size_t(i)];
        if (chance(60)) {
            // From Latin the alias moves to Ukrainian or Russian. From Cyrillic it goes to Latin
            // 70% of the time; otherwise 3 - script swaps Ukrainian and Russian (1 becomes 2, 2
            // becomes 1).
            script = script == 0 ? 1 + pick(2) : chance(70) ? 0 : 3 - script;
            did << QStringLiteral("script");
        }
        // The alias starts from the bare name, so a legal form or country in the catalog entry is
        // left out unless added again below.
        QString text = script == 0 ? m.latin : script == 1 ? m.ua : m.ru;
        if (chance(30)) {
            // For example, "Юрія-Фарм" becomes "Юрія Фарм" and "Dr. Reddy's" becomes "Dr. Reddys".
            text.replace(QLatin1Char('-'), QLatin1Char(' '));
            text.remove(QLatin1Char('\''));
            did << QStringLiteral("punctuation");
        }
        if (chance(35)) {
            text = chance(80) ? text.toUpper() : text.toLower();
            did << QStringLiteral("case");
        }
        if (chance(45)) {
            // The form's script is drawn independently of the name's, so a Latin name can get
            // "ТОВ". It goes in front or behind, and 30% of the time the whole text, form
            // included, is wrapped in guillemets.
            const QString form = QString::fromUtf8(chance(50) ? kCyrillicForms[pick(int(std::size(kCyrillicForms)))]
                                                              : kLatinForms[pick(int(std::size(kLatinForms)))]);
            text = chance(50) ? form + QLatin1Char(' ') + text : text + (chance(50) ? QStringLiteral(", ") : QStringLiteral(" ")) + form;
            if (chance(30))
                text = QStringLiteral("«") + text + QStringLiteral("»");
            did << QStringLiteral("legal form");
        }
        if (chance(45)) {
            const Country& c = kCountries[m.country];
            // The language is drawn apart from the script. The first draw gives Ukrainian a third
            // of the time; otherwise a second draw picks Russian or English, so each gets about a
            // third.
            const QString country = QString::fromUtf8(pick(3) == 0 ? c.ua : pick(2) ? c.ru : c.en);
            text += chance(50) ? QStringLiteral(" (") + country + QLatin1Char(')') : QStringLiteral(", ") + country;
            did << QStringLiteral("country");
        }
        // With no variation the alias is the bare name in the catalog's script. It can still
        // differ from the catalog entry when that entry carries a form or a country.
        if (did.isEmpty())
            did << QStringLiteral("as in the catalog, without form and country");
        // The expected key is i + 1, matching the key given to the maker's catalog entry.
        set.aliases.push_back({text, qint64(i + 1), did.join(QStringLiteral(", "))});
    }
    return set;
}

}  // namespace zbench
