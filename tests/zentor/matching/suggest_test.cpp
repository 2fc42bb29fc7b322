// Suggestions of standard names: what suppliers do to a name, and the index's upkeep.

#include "tests/support/TestSupport.h"
#include "zentor/matching/uSuggest.h"

#include <gtest/gtest.h>

namespace {

using zentor::SuggestIndex;
using zentor::Suggestion;

// Neighbours that differ only in dose, pack or form are there on purpose.
const std::vector<std::pair<qint64, QString>> kCatalog = {
    {1, QStringLiteral("Парацетамол табл. 500мг №10")},
    {2, QStringLiteral("Парацетамол табл. 500мг №20")},
    {3, QStringLiteral("Парацетамол табл. 200мг №10")},
    {4, QStringLiteral("Парацетамол сироп 120мг/5мл 100мл")},
    {5, QStringLiteral("Ибупрофен капс. 200мг №20")},
    {6, QStringLiteral("Ибупрофен табл. 400мг №10")},
    {7, QStringLiteral("Нурофен форте табл. 400мг №12")},
    {8, QStringLiteral("Аскорбиновая кислота драже 50мг №200")},
    {9, QStringLiteral("Корвалол капли 25мл")},
    {10, QStringLiteral("Но-шпа табл. 40мг №24")},
    {11, QStringLiteral("Мята перечная трава 50г")},
    {12, QStringLiteral("Амоксициллин капс. 500мг №16")},
    {13, QStringLiteral("Амоксиклав табл. 875мг/125мг №14")},
    {14, QStringLiteral("Эналаприл табл. 10мг №20")},
    {15, QStringLiteral("Эналаприл табл. 20мг №20")},
    {16, QStringLiteral("Цитрамон табл. №10")},
    {17, QStringLiteral("Анальгин р-р д/ин. 50% 2мл №10")},
    {18, QStringLiteral("Экстракт валерианы табл. 20мг №50")},
    {19, QStringLiteral("Ксилометазолин спрей наз. 0,1% 10мл")},
    {20, QStringLiteral("Левомеколь мазь 40г")},
    {21, QStringLiteral("Ёлка лекарственная сбор 50г")},
};

// Builds an index of the default kind over kCatalog; each test gets its own copy.
SuggestIndex catalogIndex()
{
    SuggestIndex index;
    index.build(kCatalog);
    return index;
}

struct Case {
    // Used only in failure messages, to group related aliases.
    const char* variation;
    const char* alias;
    qint64 expected;
    int minScore;  // the expected name's score at least this
};

TEST(Suggest, EachVariationFindsItsStandardNameFirst)
{
    // Suffix cases must reach the near-certain score. A minimum of 0 only checks which name comes
    // first.
    const int sure = zentor::kNearCertainScore;
    const Case cases[] = {
        {"letter case", "ПАРАЦЕТАМОЛ ТАБЛ. 500МГ №10", 1, 100},
        {"letter case", "парацетамол табл. 500мг №20", 2, 100},
        {"latin look-alikes", "ПAPAЦETAMOЛ TAБЛ. 500MГ №10", 1, 100},
        {"latin look-alikes", "Kopвaлoл кaпли 25мл", 9, 100},
        {"latin look-alikes", "HO-ШПA табл. 40мг №24", 10, 100},
        {"latin i for і", "Екстракт валepiaни табл. 20мг №50", 18, 100},
        {"и/і, ы/и", "Екстракт валеріани табл. 20мг №50", 18, 100},
        {"и/і, ending", "Аскорбінова кислота драже 50мг №200", 8, 80},
        {"е/є/э", "Еналаприл табл. 10мг №20", 14, 100},
        {"е/є/э", "Енaлaприл табл. 20мг №20", 15, 100},
        {"ё", "Елка лекарственная сбор 50г", 21, 100},
        {"apostrophe", "М'ята перечная трава 50 г", 11, 100},
        {"apostrophe", "М’ЯТА ПЕРЕЧНАЯ ТРАВА 50Г", 11, 100},
        {"form notation", "Парацетамол таб. 500мг №10", 1, 100},
        {"form notation", "Парацетамол тб 500мг №10", 1, 100},
        {"form notation", "Парацетамол таблетки 500мг №10", 1, 100},
        {"form notation", "Анальгин раствор д/ин 50% 2мл №10", 17, 100},
        {"pack notation", "Парацетамол табл. 500мг N10", 1, 100},
        {"pack notation", "Парацетамол табл. 500мг #10", 1, 100},
        {"pack notation", "Парацетамол табл. 500мг № 10", 1, 100},
        {"pack notation", "Парацетамол табл. 500мг х10", 1, 100},
        {"pack notation", "Парацетамол табл. 500мг 10шт", 1, 100},
        {"dose notation", "Парацетамол табл. 500 мг №10", 1, 100},
        {"dose notation", "Парацетамол табл. 0,5г №10", 1, 100},
        {"dose notation", "Парацетамол табл. 0.5 g №10", 1, 100},
        {"dose notation", "Парацетамол сироп 120 мг/5 мл 0,1л", 4, 100},
        {"dose decides", "Парацетамол табл. 200 мг №10", 3, 100},
        {"pack decides", "Парацетамол табл. 500мг №20", 2, 100},
        {"dose decides", "Эналаприл таб 20 мг N20", 15, 100},
        {"word order", "500мг №10 Парацетамол табл.", 1, 100},
        {"word order", "Нурофен табл. 400мг №12 форте", 7, 100},
        {"punctuation", "Ибупрофен,капс.,200мг,№20", 5, 100},
        {"punctuation", "Анальгин р-р д/ин 50% 2 мл N10", 17, 100},
        {"manufacturer suffix", "Парацетамол-Дарница табл. 500мг №10", 1, sure},
        {"manufacturer suffix", "Ибупрофен капс. 200мг №20 (Фармак)", 5, sure},
        {"manufacturer suffix", "Ибупрофен 200мг капс №20 КРКА д.д.", 5, sure},
        {"manufacturer glued", "ЭналаприлКРКА табл 10мг N20", 14, 0},
        {"abbreviation", "Амоксицил. капс. 500мг №16", 12, 0},
        {"all at once", "AMOKCИЦИЛЛИН капсули 0,5г N16 Київмедпрепарат", 12, 0},
        {"all at once", "ксилометазолін 10 мл спрей наз. 0.1%", 19, 100},
    };
    const SuggestIndex index = catalogIndex();
    for (const Case& c : cases) {
        const std::vector<Suggestion> got = index.suggest(QString::fromUtf8(c.alias));
        // ASSERT stops the test here, because reading got[0] from an empty result would be out of
        // range.
        ASSERT_FALSE(got.empty()) << c.variation << ": " << c.alias;
        EXPECT_EQ(got[0].id, c.expected) << c.variation << ": " << c.alias << " -> " << got[0].name.toStdString() << " " << got[0].score;
        EXPECT_GE(got[0].score, c.minScore) << c.variation << ": " << c.alias;
    }
}

TEST(Suggest, ManufacturersAsSuppliersWriteThem)
{
    // An index of the default kind; it must still rank these manufacturer aliases correctly.
    SuggestIndex index;
    index.build({{1, QStringLiteral("Дарница ФФ ПрАТ")},
                 {2, QStringLiteral("Фармак ПАТ")},
                 {3, QStringLiteral("КРКА д.д. Ново место")},
                 {4, QStringLiteral("Борщаговский ХФЗ ПАО")},
                 {5, QStringLiteral("Здоровье ФК ООО")},
                 {6, QStringLiteral("Здоровье народу ООО")},
                 {7, QStringLiteral("Гедеон Рихтер ОАО")},
                 {8, QStringLiteral("Киевмедпрепарат ОАО")}});
    const std::pair<const char*, qint64> cases[] = {
        {"ДАРНИЦА", 1},
        {"Дарниця ФФ", 1},
        {"ПАТ \"ФАРМАК\"", 2},
        {"KPKA, Словения", 3},  // Latin K, P
        {"Борщагівський ХФЗ", 4},
        {"ФК Здоровье", 5},
        {"Здоровье народу", 6},
        {"Гедеон Ріхтер", 7},
        {"Київмедпрепарат ПАТ", 8},
    };
    // The same names with the Manufacturers kind. Every alias must give the same first result in
    // both indexes.
    SuggestIndex byLatinSound(zentor::SuggestKind::Manufacturers);
    byLatinSound.build({{1, QStringLiteral("Дарница ФФ ПрАТ")},
                        {2, QStringLiteral("Фармак ПАТ")},
                        {3, QStringLiteral("КРКА д.д. Ново место")},
                        {4, QStringLiteral("Борщаговский ХФЗ ПАО")},
                        {5, QStringLiteral("Здоровье ФК ООО")},
                        {6, QStringLiteral("Здоровье народу ООО")},
                        {7, QStringLiteral("Гедеон Рихтер ОАО")},
                        {8, QStringLiteral("Киевмедпрепарат ОАО")}});
    for (const SuggestIndex* i : {&index, &byLatinSound})
        for (const auto& [alias, expected] : cases) {
            const std::vector<Suggestion> got = i->suggest(QString::fromUtf8(alias));
            ASSERT_FALSE(got.empty()) << alias;
            EXPECT_EQ(got[0].id, expected) << alias << " -> " << got[0].name.toStdString();
        }
}

TEST(Suggest, NearCertainOnlyWhenNothingDisagrees)
{
    const SuggestIndex index = catalogIndex();
    // a dose, a pack or the drug that no standard name has
    for (const char* alias : {"Парацетамол табл. 325мг №10", "Парацетамол табл. 500мг №50", "Ибупрофен табл. 200мг №10",
                              "Парацетамол", "Диклофенак табл. 50мг №10", "Но-шпа форте табл. 80мг №24",
                              "Ибупрофен форте табл. 400мг №10"}) {
        const std::vector<Suggestion> got = index.suggest(QString::fromUtf8(alias));
        // An empty result also passes: finding nothing at all is never near-certain.
        if (!got.empty()) {
            EXPECT_LT(got[0].score, zentor::kNearCertainScore) << alias << " -> " << got[0].name.toStdString() << " " << got[0].score;
        }
    }
    // a slip in a short name, coated for plain tablets, a cut name that fits two drugs
    SuggestIndex small;
    small.build({{1, QStringLiteral("Аевит капс. №10")},
                 {2, QStringLiteral("Ибупрофен табл. 200мг №10")},
                 {3, QStringLiteral("Гидрохлоротиазид табл. 25мг №20")},
                 {4, QStringLiteral("Гидрокортизон табл. 25мг №20")}});
    // Each alias must still rank the given name first, but below the near-certain score.
    for (const auto& [alias, first] : std::vector<std::pair<const char*, qint64>>{
             {"Ревит капс. №10", 1}, {"Ибупрофен табл. п/о 200мг №10", 2}, {"Гидро. табл. 25мг №20", 4},
             {"Ибупрофен форте табл. 200мг №10", 2}}) {
        const std::vector<Suggestion> s = small.suggest(QString::fromUtf8(alias));
        ASSERT_FALSE(s.empty()) << alias;
        EXPECT_EQ(s[0].id, first) << alias;
        EXPECT_LT(s[0].score, zentor::kNearCertainScore) << alias << " " << s[0].score;
    }
    // a differing dose still ranks the same drug above others
    const std::vector<Suggestion> got = index.suggest(QStringLiteral("Парацетамол табл. 325мг №10"));
    ASSERT_FALSE(got.empty());
    // Only the start is checked: any Парацетамол tablet name may come first when no dose matches.
    EXPECT_TRUE(got[0].name.startsWith(QStringLiteral("Парацетамол табл."))) << got[0].name.toStdString();
}

TEST(Suggest, NormalFormUnifiesNotationAndKeepsNumbersApart)
{
    using zentor::suggestNormalize;
    // Each pair must normalise to the very same string, whatever the script, case, units or word
    // order.
    const std::pair<const char*, const char*> same[] = {
        {"Парацетамол табл. 500мг №10", "10шт 0,5 Г ПАРАЦЕТАМОЛ ТАБЛЕТКИ"},
        {"Мята 1000 мкг", "мята 1мг"},
        {"Раствор 1л", "р-р 1000 мл"},
        {"Ｐａｒａｃｅｔａｍｏｌ", "paracetamol"},  // full-width forms
        {"Вітамін", "Витамин"},
        {"Гаï", "гаї"},  // Latin ï
        {"об'єм", "объем"},
    };
    for (const auto& [a, b] : same)
        EXPECT_EQ(suggestNormalize(QString::fromUtf8(a)), suggestNormalize(QString::fromUtf8(b))) << a << " / " << b;
    // Each pair must normalise differently. For example, 0,5г and 5г must stay apart, even though
    // 0,5г must equal 500мг.
    const std::pair<const char*, const char*> apart[] = {
        {"Парацетамол 500мг", "Парацетамол 50мг"},
        {"Парацетамол №10", "Парацетамол №100"},
        {"Парацетамол 5мг", "Парацетамол 5мл"},
        {"Парацетамол 0,5г", "Парацетамол 5г"},
    };
    for (const auto& [a, b] : apart)
        EXPECT_NE(suggestNormalize(QString::fromUtf8(a)), suggestNormalize(QString::fromUtf8(b))) << a << " / " << b;
}

TEST(Suggest, IndexFollowsAddRemoveAndRename)
{
    SuggestIndex index = catalogIndex();
    EXPECT_EQ(index.size(), int(kCatalog.size()));
    const QString alias = QStringLiteral("Диклофенак табл. 50мг №10");
    // Before the add, the alias either finds nothing or finds something below near-certain.
    EXPECT_TRUE(index.suggest(alias).empty() || index.suggest(alias)[0].score < zentor::kNearCertainScore);

    index.add(100, QStringLiteral("Диклофенак табл. 50мг №10"));
    EXPECT_EQ(index.size(), int(kCatalog.size()) + 1);
    ASSERT_FALSE(index.suggest(alias).empty());
    EXPECT_EQ(index.suggest(alias)[0].id, 100);
    // The exact text of an entry scores 100.
    EXPECT_EQ(index.suggest(alias)[0].score, 100);

    // a rename replaces the old text
    index.add(100, QStringLiteral("Диклофенак табл. 25мг №10"));
    EXPECT_EQ(index.size(), int(kCatalog.size()) + 1);
    EXPECT_EQ(index.suggest(QStringLiteral("Диклофенак табл. 25мг №10"))[0].id, 100);
    // The old text now only finds the renamed entry as a near match.
    EXPECT_LT(index.suggest(alias)[0].score, zentor::kNearCertainScore);

    index.remove(100);
    index.remove(100);  // twice: nothing
    EXPECT_EQ(index.size(), int(kCatalog.size()));
    // The limit 50 is above the number of entries, so every result is checked for the removed id.
    for (const Suggestion& s : index.suggest(alias, 50))
        EXPECT_NE(s.id, 100);

    // many removals (the index compacts itself) keep the rest findable
    for (qint64 id = 1; id <= 15; ++id)
        index.remove(id);
    EXPECT_EQ(index.size(), int(kCatalog.size()) - 15);
    EXPECT_EQ(index.suggest(QStringLiteral("КСИЛОМЕТАЗОЛИН спрей наз 0,1% 10 мл"))[0].id, 19);
    // The Парацетамол entries (1 to 4) are gone, so any result must come from the remaining ids
    // above 15.
    EXPECT_TRUE(index.suggest(QStringLiteral("Парацетамол табл. 500мг №10")).empty() ||
                index.suggest(QStringLiteral("Парацетамол табл. 500мг №10"))[0].id > 15);
}

TEST(Suggest, LimitOrderAndTies)
{
    SuggestIndex index;
    // equal after normalisation: the same score, shorter name first, then the lower key
    index.build({{7, QStringLiteral("Цитрамон табл. №10")}, {3, QStringLiteral("ЦИТРАМОН ТАБЛ №10")},
                 {5, QStringLiteral("Цитрамон таблетки №10")}, {9, QStringLiteral("Цитрамон табл. №6")}});
    // Limit 3 out of four names; 9, whose pack is №6, is the one left out.
    const std::vector<Suggestion> got = index.suggest(QStringLiteral("цитрамон таб N10"), 3);
    ASSERT_EQ(got.size(), 3u);
    // Names 3, 7 and 5 normalise alike and score 100. Their lengths are 17, 18 and 21 characters,
    // which gives the order 3, 7, 5.
    EXPECT_EQ(got[0].id, 3);
    EXPECT_EQ(got[1].id, 7);
    EXPECT_EQ(got[2].id, 5);
    for (const Suggestion& s : got)
        EXPECT_EQ(s.score, 100);
    // the pack the alias lacks costs every name the same
    const std::vector<Suggestion> all = index.suggest(QStringLiteral("цитрамон"), 10);
    std::vector<qint64> order;
    for (const Suggestion& s : all) {
        order.push_back(s.id);
        EXPECT_EQ(s.score, all[0].score);
    }
    // All four now score the same. Names 3 and 9 are both 17 characters long, so the lower key 3
    // comes first, followed by 7 (18) and 5 (21).
    EXPECT_EQ(order, (std::vector<qint64>{3, 9, 7, 5}));
    // A limit of 0 gives nothing, as do text made only of separators and an empty index.
    EXPECT_TRUE(index.suggest(QStringLiteral("цитрамон"), 0).empty());
    EXPECT_TRUE(index.suggest(QStringLiteral("  ;.,  ")).empty());
    EXPECT_TRUE(SuggestIndex().suggest(QStringLiteral("цитрамон")).empty());
}

}  // namespace

namespace {

// Neighbours of one another on purpose: the same stem, another legal form or country.
const std::vector<std::pair<qint64, QString>> kMakers = {
    {1, QStringLiteral("KRKA d.d. (Словенія)")},
    {2, QStringLiteral("Krewel Meuselbach GmbH")},
    {3, QStringLiteral("Eichental Arzneimittel GmbH (Німеччина)")},
    {4, QStringLiteral("Фармак ПАТ (Україна)")},
    {5, QStringLiteral("Фармакар ТОВ")},
    {6, QStringLiteral("Gedeon Richter (Угорщина)")},
    {7, QStringLiteral("Берлін-Хемі")},
    {8, QStringLiteral("Polpharma")},
    {9, QStringLiteral("Dr. Reddy's Laboratories Ltd (Індія)")},
    {10, QStringLiteral("Sandoz")},
    {11, QStringLiteral("Сандоз Фарма")},
    {12, QStringLiteral("Hemofarm")},
    {13, QStringLiteral("Zentiva k.s.")},
    {14, QStringLiteral("Mili Healthcare (Велика Британія)")},
    {15, QStringLiteral("Mili Pharma")},
};

}  // namespace

TEST(Suggest, ManufacturersAcrossScriptsLegalFormsAndCountries)
{
    // The Manufacturers kind, which must match across scripts, legal forms and countries.
    SuggestIndex index(zentor::SuggestKind::Manufacturers);
    index.build(kMakers);
    const std::pair<const char*, qint64> cases[] = {
        {"КРКА", 1},
        {"krka, Slovenia", 1},
        {"КРКА Д.Д. НОВО МЕСТО", 1},
        {"Айхенталь Арцнайміттель", 3},
        {"Айхенталь Арцнаймиттель ГмбХ, Германия", 3},
        {"ТОВ \"Фармак\"", 4},
        {"FARMAK JSC (Ukraine)", 4},
        {"ООО Фармакар", 5},
        {"Гедеон Рихтер ОАО (Венгрия)", 6},
        {"Berlin-Chemie AG", 7},
        {"BERLIN CHEMIE", 7},
        {"Польфарма", 8},
        {"Д-р Редди'с Лабораторис Лтд., Индия", 9},
        {"Сандоз", 10},
        {"SANDOZ PHARMA", 11},
        {"Гемофарм (Сербія)", 12},
        {"Зентива", 13},
        {"Мілі Хелскеа, ТОВ", 14},  // a word of the company name written by ear
        {"MILI PHARMA LTD (United Kingdom)", 15},
    };
    for (const auto& [alias, expected] : cases) {
        const std::vector<Suggestion> got = index.suggest(QString::fromUtf8(alias));
        ASSERT_FALSE(got.empty()) << alias;
        EXPECT_EQ(got[0].id, expected) << alias << " -> " << got[0].name.toStdString();
    }
    using zentor::suggestNormalize;
    const auto vendors = zentor::SuggestKind::Manufacturers;
    // With the Manufacturers kind, Latin and Cyrillic spellings normalise alike.
    EXPECT_EQ(suggestNormalize(QStringLiteral("KRKA"), vendors), suggestNormalize(QStringLiteral("КРКА"), vendors));
    EXPECT_EQ(suggestNormalize(QStringLiteral("Eichental Arzneimittel"), vendors),
              suggestNormalize(QStringLiteral("Айхенталь Арцнайміттель"), vendors));
    // The legal form and the country in brackets are dropped, so this equals the bare Latin name.
    EXPECT_EQ(suggestNormalize(QStringLiteral("ТОВ Фармак (Україна)"), vendors), suggestNormalize(QStringLiteral("Farmak"), vendors));
    // a name made only of such words keeps them; goods names keep their own folding
    EXPECT_FALSE(suggestNormalize(QStringLiteral("Україна"), vendors).isEmpty());
    // Without the Manufacturers kind, the two scripts stay apart.
    EXPECT_NE(suggestNormalize(QStringLiteral("KRKA")), suggestNormalize(QStringLiteral("КРКА")));
}

TEST(Suggest, BoundAliasRanksItsNameFirst)
{
    SuggestIndex index = catalogIndex();
    const QString alias = QStringLiteral("Парацетамол табл. 500мг №10 уп.");
    ASSERT_FALSE(index.suggest(alias).empty());
    // Without a binding, the alias does not rank id 2 first.
    EXPECT_NE(index.suggest(alias)[0].id, 2);
    // the supplier's text was bound to the pack of 20 before (a wrong pack in its list):
    // that binding wins, spelled in any case, and the other names follow
    index.addAlias(alias, 2);
    for (const QString& text : {alias, alias.toUpper()}) {
        const std::vector<Suggestion> got = index.suggest(text);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0].id, 2);
        EXPECT_EQ(got[0].score, 100);
        // The bound name appears only once, not a second time as an ordinary hit.
        EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Suggestion& s) { return s.id == 2; }), 1);
    }
    // kept over a rebuild, gone with its name
    index.build(kCatalog);
    EXPECT_EQ(index.suggest(alias)[0].id, 2);
    index.remove(2);
    EXPECT_NE(index.suggest(alias)[0].id, 2);
    // clearAliases followed by a rebuild leaves no trace of the binding.
    index.clearAliases();
    index.build(kCatalog);
    EXPECT_NE(index.suggest(alias)[0].id, 2);
}
