/*
 * Builds a repeatable test set for goods-name suggestion: a list of standard names, each with a
 * key that counts from 1, plus aliases made from those names (each carrying the key of its
 * product) and stranger aliases made from products outside the list (key 0). A product is a drug,
 * an optional qualifier, a dosage form from a fixed table, and a dose, amount and pack count taken
 * from that form. standardName renders the plain text, and AliasMaker::make renders a varied text
 * and records which variations it applied. All randomness comes from one mt19937 seeded by the
 * caller, so the same seed and counts give the same set as long as the order of draws is
 * unchanged.
 */
#include "bench/suggest/SuggestNames.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <random>

namespace zbench {

namespace {

// Drug names for the products. Names that contain a space are never cut by variation 0.
const char* const kDrugs[] = {
    "Парацетамол", "Ибупрофен", "Анальгин", "Аспирин", "Ацетилсалициловая кислота", "Цитрамон", "Диклофенак",
    "Нимесулид", "Кеторолак", "Мелоксикам", "Амоксициллин", "Амоксиклав", "Азитромицин", "Кларитромицин",
    "Ципрофлоксацин", "Левофлоксацин", "Цефтриаксон", "Доксициклин", "Метронидазол", "Флуконазол", "Ацикловир",
    "Эналаприл", "Лизиноприл", "Амлодипин", "Бисопролол", "Метопролол", "Лозартан", "Валсартан", "Аторвастатин",
    "Розувастатин", "Симвастатин", "Клопидогрел", "Варфарин", "Фуросемид", "Торасемид", "Гидрохлоротиазид",
    "Индапамид", "Спиронолактон", "Метформин", "Глибенкламид", "Гликлазид", "Омепразол", "Пантопразол",
    "Рабепразол", "Ранитидин", "Фамотидин", "Домперидон", "Лоперамид", "Дротаверин", "Но-шпа", "Мезим",
    "Панкреатин", "Креон", "Смекта", "Энтеросгель", "Лоратадин", "Цетиризин", "Дезлоратадин", "Супрастин",
    "Диазолин", "Амброксол", "Бромгексин", "Ацетилцистеин", "Лазолван", "Мукалтин", "Ксилометазолин",
    "Нафазолин", "Оксиметазолин", "Корвалол", "Валидол", "Глицин", "Пирацетам", "Фенибут", "Афобазол",
    "Валерианы экстракт", "Пустырника экстракт", "Тиотриазолин", "Милдронат", "Триметазидин", "Аспаркам",
    "Панангин", "Кальция глюконат", "Аскорбиновая кислота", "Фолиевая кислота", "Цианокобаламин", "Тиамин",
    "Пиридоксин", "Рибоксин", "Актовегин", "Церебролизин", "Дексаметазон", "Преднизолон", "Гидрокортизон",
    "Бетаметазон", "Левомеколь", "Пантенол", "Бепантен", "Клотримазол", "Тербинафин", "Хлоргексидин",
    "Мирамистин", "Фурацилин", "Йодомарин", "Левотироксин", "Эутирокс", "Нитроглицерин", "Нифедипин",
    "Каптоприл", "Верапамил", "Дигоксин", "Атенолол", "Карведилол", "Периндоприл", "Рамиприл", "Кандесартан",
    "Телмисартан", "Ловастатин", "Фенофибрат", "Ривароксабан", "Гепарин", "Троксевазин", "Детралекс",
    "Флебодиа", "Диосмин", "Карбамазепин", "Вальпроевая кислота", "Габапентин", "Прегабалин", "Амитриптилин",
    "Флуоксетин", "Сертралин", "Эсциталопрам", "Тамсулозин", "Финастерид", "Силденафил", "Ко-тримоксазол",
    "Нистатин", "Интерферон", "Арбидол", "Осельтамивир", "Римантадин", "Ингавирин", "Эргоферон", "Анаферон",
    "Тантум верде", "Стрепсилс", "Септолете", "Фарингосепт", "Гексорал", "Ревит", "Ундевит", "Компливит",
    "Супрадин", "Аевит", "Кагоцел", "Цефуроксим", "Цефиксим", "Нитрофурантоин", "Фуразидин",
    "Урсодезоксихолевая кислота", "Эссенциале", "Карсил", "Гепабене", "Лактулоза", "Бисакодил", "Сенаде",
    "Регидрон", "Активированный уголь", "Метоклопрамид", "Ондансетрон", "Баклофен", "Тизанидин", "Толперизон",
    "Мидокалм", "Кетотифен", "Эуфиллин", "Теофиллин", "Сальбутамол", "Беродуал", "Будесонид", "Флутиказон",
    "Мометазон", "Цинковая мазь", "Ихтиоловая мазь", "Вишневского линимент", "Диоксидин", "Офлоксацин",
    "Тобрамицин", "Гентамицин", "Эритромицин", "Тетрациклин", "Левомицетин", "Сульфацил натрия",
};

// About one product in five gets one of these qualifiers in makeSuggestSet.
const char* const kQualifiers[] = {"форте", "ретард", "экспресс", "д/детей", "лонг", "плюс", "актив", "мини", "нео"};

// Manufacturers appear only in aliases, never in standard names.
const char* const kMakers[] = {
    "Дарница", "Фармак", "КРКА", "Здоровье", "Борщаговский ХФЗ", "Киевмедпрепарат", "Артериум", "Тева",
    "Сандоз", "Гедеон Рихтер", "Берлин-Хеми", "Юрия-Фарм", "Лекхим", "Мибе", "Стада", "Санофи", "Байер",
    "Новартис", "Акрихин", "Зентива", "Астрафарм", "Технолог", "Микрохим", "Галичфарм", "Фитофарм",
};

// How a dose is written: a number with a unit, or a number per a volume.
enum class Dose { Mg, MgPerMl, MgPer5Ml, Percent, None };

// One dosage form: the standard spelling used in names, other spellings used by aliases, how its
// dose is written, and its choices of dose, amount and pack. A list holding only 0 means that part
// is left out.
struct Form {
    const char* standard;
    std::vector<const char*> variants;  // other ways suppliers write it
    Dose dose;
    std::vector<double> doses;
    std::vector<int> amounts;  // tube grams or bottle millilitres (0: none)
    const char* amountUnit;    // "г" or "мл"
    std::vector<int> packs;    // 0: no pack count
};

// Built once. Product::form and the per-drug form lists are positions in this table, so reordering
// it changes every set made from a given seed.
const std::vector<Form>& forms()
{
    static const std::vector<Form> f = {
        {"табл.", {"таб.", "тб", "таблетки", "табл", "TAB", "таблетки"}, Dose::Mg,
         {5, 10, 20, 25, 40, 50, 75, 100, 150, 200, 250, 300, 400, 500, 750, 1000}, {0}, "", {10, 20, 28, 30, 50, 60, 100}},
        {"табл. п/о", {"таб. п/о", "тб п/о", "таблетки п/о", "табл.п/о"}, Dose::Mg,
         {5, 10, 20, 40, 80, 100, 160, 200, 320, 500, 850, 1000}, {0}, "", {10, 14, 20, 28, 30, 56, 60, 90}},
        {"капс.", {"капсули", "капс", "капсулы", "caps."}, Dose::Mg,
         {10, 20, 25, 50, 75, 100, 150, 200, 250, 300, 500}, {0}, "", {10, 14, 16, 20, 28, 30, 60}},
        {"р-р д/ин.", {"раствор д/ин.", "розчин д/ін.", "р-р д/ин", "р-н д/ин."}, Dose::MgPerMl,
         {1, 2, 4, 5, 10, 20, 25, 40, 50, 100, 125}, {1, 2, 5, 10}, "мл", {5, 10}},
        {"сироп", {"сироп", "сир."}, Dose::MgPer5Ml, {100, 120, 125, 200, 250}, {100, 120, 150, 200}, "мл", {0}},
        {"капли", {"краплі", "кап.", "капли"}, Dose::Percent, {0.05, 0.1, 0.25, 0.5, 1, 2}, {5, 10, 15, 25, 30, 50}, "мл", {0}},
        {"мазь", {"маз.", "мазь"}, Dose::Percent, {0.05, 0.1, 1, 2, 3, 5, 10}, {15, 20, 25, 30, 40, 50}, "г", {0}},
        {"крем", {"кр.", "крем"}, Dose::Percent, {0.05, 0.1, 1, 2, 5}, {15, 20, 30, 50}, "г", {0}},
        {"гель", {"гель"}, Dose::Percent, {0.5, 1, 2, 2.5, 5}, {20, 30, 40, 50, 100}, "г", {0}},
        {"супп.", {"свечи", "супозиторії", "суппозитории", "супп"}, Dose::Mg, {50, 100, 125, 150, 250, 500}, {0}, "", {5, 6, 10}},
        {"пор. пак.", {"порошок пак.", "пор. саше", "порошок пакет"}, Dose::Mg, {500, 1000, 2000, 3000}, {0}, "", {5, 10, 20}},
        {"спрей наз.", {"спрей наз", "спрей наз."}, Dose::Percent, {0.05, 0.1}, {10, 15, 20}, "мл", {0}},
    };
    return f;
}

// form indexes forms(); an amount or pack of 0 is left out of the rendered names.
struct Product {
    QString drug;
    QString qualifier;
    int form = 0;
    double dose = 0;
    int amount = 0;
    int pack = 0;
};

// Formats with three decimals, trims trailing zeros and any dangling point, then swaps in the
// chosen point. For example, 0.05 becomes "0.050", then "0.05", then "0,05"; 500 becomes "500".
QString num(double v, QChar point = QLatin1Char(','))
{
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    s.replace(QLatin1Char('.'), point);
    return s;
}

QString u(const char* s) { return QString::fromUtf8(s); }

// For example, drug "Парацетамол", form 0, dose 500 and pack 20 give "Парацетамол табл. 500мг
// №20": the unit is glued to the number, and a tablet's amount of 0 is left out.
QString standardName(const Product& p)
{
    const Form& f = forms()[size_t(p.form)];
    QStringList parts{p.drug};
    if (!p.qualifier.isEmpty())
        parts << p.qualifier;
    parts << u(f.standard);
    switch (f.dose) {
    case Dose::Mg: parts << num(p.dose) + u("мг"); break;
    case Dose::MgPerMl: parts << num(p.dose) + u("мг/мл"); break;
    case Dose::MgPer5Ml: parts << num(p.dose) + u("мг/5мл"); break;
    case Dose::Percent: parts << num(p.dose) + u("%"); break;
    case Dose::None: break;
    }
    if (p.amount)
        parts << QString::number(p.amount) + u(f.amountUnit);
    if (p.pack)
        parts << u("№") + QString::number(p.pack);
    return parts.join(QLatin1Char(' '));
}

// Holds a reference to the caller's generator, so it must not outlive it, and every draw advances
// the shared sequence.
class AliasMaker {
public:
    explicit AliasMaker(std::mt19937& rng) : m_rng(rng) {}

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    // Uniform over 0..n-1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    template <typename T> const T& pick(const std::vector<T>& v) { return v[size_t(pick(int(v.size())))]; }

    // Returns the alias text, the key passed in, and the tags of the applied variations joined by
    // commas in the order they were applied.
    AliasCase make(const Product& p, qint64 key)
    {
        const Form& f = forms()[size_t(p.form)];
        QStringList used;
        // Each variation is tried with some chance; at least two are applied.
        std::vector<int> chosen;
        // There are twelve variations, 0 to 11. Each is drawn with a chance of 1/3 (the typo, 11,
        // with 0.15), and the whole draw repeats until at least two are chosen.
        while (chosen.size() < 2) {
            chosen.clear();
            for (int v = 0; v < 12; ++v)
                if (chance(v == 11 ? 0.15 : 0.33))
                    chosen.push_back(v);
        }
        auto on = [&](int v) { return std::find(chosen.begin(), chosen.end(), v) != chosen.end(); };

        QString drug = p.drug;
        if (on(0) && drug.size() >= 10 && !drug.contains(QLatin1Char(' '))) {  // a cut drug name
            // Keeps between 6 and size - 3 letters and adds a dot; an 11-letter name keeps 6, 7 or
            // 8.
            drug = drug.left(6 + pick(int(drug.size()) - 8)) + QLatin1Char('.');
            used << QStringLiteral("cut");
        }
        // Runs after the cut, so a cut name keeps its dot; и and И change with a chance of 0.7,
        // the other letters always.
        if (on(1)) {  // Ukrainian spelling of the drug name
            QString uk;
            for (QChar c : drug) {
                if (c == QChar(0x438) && chance(0.7))
                    c = QChar(0x456);  // и -> і
                else if (c == QChar(0x44B))
                    c = QChar(0x438);  // ы -> и
                else if (c == QChar(0x44D))
                    c = QChar(0x435);  // э -> е
                else if (c == QChar(0x42D))
                    c = QChar(0x415);  // Э -> Е
                else if (c == QChar(0x418) && chance(0.7))
                    c = QChar(0x406);  // И -> І
                uk += c;
            }
            drug = uk;
            used << QStringLiteral("uk");
        }
        if (on(11) && drug.size() >= 7) {  // a typing error in the drug name
            // at falls in 1..size-2, so the first letter is never touched and at + 1 is still
            // inside the string for the swap.
            const int at = 1 + pick(int(drug.size()) - 2);
            switch (pick(3)) {
            case 0: drug.remove(at, 1); break;                      // a letter left out
            case 1: drug.insert(at, drug[at]); break;               // a letter doubled
            default: std::swap(drug[at], drug[at + 1]); break;     // two letters swapped
            }
            used << QStringLiteral("typo");
        }
        QString maker;
        bool gluedMaker = false;
        if (on(2)) {  // manufacturer
            const QString m = u(kMakers[pick(int(std::size(kMakers)))]);
            // Only the hyphen form is glued onto the drug inside head; the other three are
            // appended to the finished alias.
            switch (pick(4)) {
            case 0: gluedMaker = true; maker = QLatin1Char('-') + m; break;
            case 1: maker = QStringLiteral(" (") + m + QLatin1Char(')'); break;
            case 2: maker = QStringLiteral(" /") + m + QLatin1Char('/'); break;
            default: maker = QLatin1Char(' ') + m; break;
            }
            used << QStringLiteral("maker");
        }
        QString form = u(f.standard);
        if (on(3)) {
            form = u(pick(f.variants));
            used << QStringLiteral("form");
        }
        QString dose;
        // Variation 4 controls spaces, the decimal point and unit spellings for both dose and
        // amount. Without it, the dose is written as in the standard name: a comma point, no
        // space, "мг".
        const bool doseNotation = on(4);
        if (doseNotation)
            used << QStringLiteral("dose");
        const QString sp = doseNotation && chance(0.5) ? QStringLiteral(" ") : QString();
        const QChar point = doseNotation && chance(0.4) ? QLatin1Char('.') : QLatin1Char(',');
        switch (f.dose) {
        case Dose::Mg:
            // Milligram doses of 100 or more may move to grams: 500 gives num(0.5), written as
            // "0,5г" or "0.5 g".
            if (doseNotation && p.dose >= 100 && chance(0.6))
                dose = num(p.dose / 1000, point) + sp + (chance(0.7) ? u("г") : u("g"));
            else
                dose = num(p.dose, point) + sp + (doseNotation && chance(0.3) ? u("mg") : u("мг"));
            break;
        case Dose::MgPerMl: dose = num(p.dose, point) + sp + u("мг/мл"); break;
        case Dose::MgPer5Ml: dose = num(p.dose, point) + sp + u("мг/5") + sp + u("мл"); break;
        case Dose::Percent: dose = num(p.dose, point) + sp + u("%"); break;
        case Dose::None: break;
        }
        QString amount;
        if (p.amount) {
            const QString unit = u(f.amountUnit);
            // Millilitre amounts of 100 or more may move to litres (150 gives "0,15л"), and gram
            // amounts may use "гр".
            if (doseNotation && unit == u("мл") && p.amount >= 100 && chance(0.3))
                amount = num(p.amount / 1000.0, point) + sp + u("л");
            else if (doseNotation && unit == u("г") && chance(0.3))
                amount = QString::number(p.amount) + sp + u("гр");
            else
                amount = QString::number(p.amount) + sp + unit;
        }
        QString pack;
        if (p.pack) {
            static const char* const packs[] = {"N%1", "#%1", "х%1", "x%1", "%1шт", "№ %1", "N %1", "%1 шт"};
            // Without variation 5 the pack is written as in the standard name, "№" followed by the
            // count.
            pack = on(5) ? u(packs[pick(int(std::size(packs)))]).arg(p.pack) : u("№") + QString::number(p.pack);
            if (on(5))
                used << QStringLiteral("pack");
        }

        // word order
        QStringList parts;
        // The drug, then the glued maker if any, then the qualifier.
        const QString head = p.qualifier.isEmpty() ? drug + (gluedMaker ? maker : QString())
                                                   : drug + (gluedMaker ? maker : QString()) + QLatin1Char(' ') + p.qualifier;
        QStringList numbers;
        for (const QString& s : {dose, amount, pack})
            if (!s.isEmpty())
                numbers << s;
        if (on(6)) {
            switch (pick(3)) {
            // Three reordered layouts; the default branch keeps the standard order of head, form
            // and numbers.
            case 0: parts << head << numbers << form; break;
            case 1: parts << form << head << numbers; break;
            default: parts << numbers << head << form; break;
            }
            used << QStringLiteral("order");
        } else {
            parts << head << form << numbers;
        }
        QString alias;
        if (on(7)) {  // punctuation
            switch (pick(3)) {
            case 0: alias = parts.join(QStringLiteral(", ")); break;
            case 1:  // dots go, a decimal point stays
                // Removes every dot not followed by a digit, so "табл." loses its dot while "0.5"
                // keeps it; the dot of a cut name goes as well.
                alias = parts.join(QLatin1Char(' ')).remove(QRegularExpression(QStringLiteral("\\.(?!\\d)")));
                break;
            default: alias = parts.join(QStringLiteral(" / ")); break;
            }
            used << QStringLiteral("punct");
        } else {
            alias = parts.join(QLatin1Char(' '));
        }
        // Appended after joining, so the punctuation variations never separate a non-glued maker
        // from the alias.
        if (!gluedMaker)
            alias += maker;
        if (on(8)) {  // letter case
            // Applied after the maker is added, so the maker changes case too.
            alias = chance(0.6) ? alias.toUpper() : alias.toLower();
            used << QStringLiteral("case");
        }
        if (on(9)) {  // Latin letters that look like Cyrillic ones
            // The two strings are parallel: the letter at position i in one pairs with position i
            // in the other, so they must stay the same length.
            static const QString cyr = QStringLiteral("АВЕКМНОРСТХаеорсхуі");
            static const QString lat = QStringLiteral("ABEKMHOPCTXaeopcxyi");
            QString mixed;
            for (QChar c : alias) {
                const qsizetype i = cyr.indexOf(c);
                mixed += i >= 0 && chance(0.5) ? lat[i] : c;
            }
            alias = mixed;
            used << QStringLiteral("latin");
        }
        if (on(10)) {  // doubled or stray blanks
            // Doubles every space and adds one at each end.
            alias.replace(QLatin1Char(' '), QStringLiteral("  "));
            alias = QLatin1Char(' ') + alias + QLatin1Char(' ');
            used << QStringLiteral("blanks");
        }
        return {alias, key, used.join(QLatin1Char(','))};
    }

private:
    std::mt19937& m_rng;
};

}  // namespace

// A name's key is products.size() right after the push, that is its 1-based position. Because the
// first `names` unique products all become names, an alias made from products[k] carries key k +
// 1.
SuggestSet makeSuggestSet(int names, int aliases, int strangers, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    AliasMaker m(rng);
    SuggestSet set;
    std::vector<Product> products;
    QSet<QString> seen;
    const int drugCount = int(std::size(kDrugs));
    // each drug comes in a few forms, some with a qualifier
    std::vector<std::vector<int>> drugForms;
    drugForms.resize(size_t(drugCount));
    for (auto& fs : drugForms) {
        // Each drug gets 2 to 5 distinct forms, which the twelve-entry form table can always
        // supply.
        const int n = 2 + m.pick(4);
        while (int(fs.size()) < n) {
            const int f = m.pick(int(forms().size()));
            if (std::find(fs.begin(), fs.end(), f) == fs.end())
                fs.push_back(f);
        }
    }
    const int wanted = names + strangers;
    // Tries are capped at 50 times the wanted count, so many repeated names cannot loop forever,
    // though fewer products may result.
    for (int tries = 0; int(products.size()) < wanted && tries < wanted * 50; ++tries) {
        Product p;
        const int d = m.pick(drugCount);
        p.drug = u(kDrugs[d]);
        if (m.chance(0.2))
            p.qualifier = u(kQualifiers[m.pick(int(std::size(kQualifiers)))]);
        p.form = m.pick(drugForms[size_t(d)]);
        const Form& f = forms()[size_t(p.form)];
        p.dose = m.pick(f.doses);
        p.amount = m.pick(f.amounts);
        p.pack = m.pick(f.packs);
        const QString name = standardName(p);
        // Skipping repeats keeps each standard name unique, so a stranger never shares a standard
        // name with a listed one.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        products.push_back(p);
        if (int(set.names.size()) < names)
            set.names.emplace_back(qint64(products.size()), name);
    }
    const int known = int(set.names.size());
    // Products are drawn at random and may repeat; there are no aliases when there are no names.
    for (int i = 0; i < aliases && known > 0; ++i) {
        const int k = m.pick(known);
        set.aliases.push_back(m.make(products[size_t(k)], qint64(k + 1)));
    }
    // Strangers come only from products beyond the listed names and carry key 0, so there can be
    // fewer than asked for.
    for (int i = known; i < int(products.size()) && int(set.strangers.size()) < strangers; ++i) {
        AliasCase c = m.make(products[size_t(i)], 0);
        set.strangers.push_back(c);
    }
    return set;
}

}  // namespace zbench
