// Translation of the field labels of a data module from section "Add".

#include "common/uLang.h"
#include "common/uLangData.h"
#include "platform/fb/Dataset.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(uLangData, TranslatesFieldLabelsOfTheModulesDatasets)
{
    ztest::ProgramFolder home;
    // "Наименование" is given in both [General] and [Add]; the expected "Name" shows that labels
    // come from [Add] only.
    home.write("lang/english.ini", QStringLiteral("[General]\nНаименование=Window name\n[Add]\nНаименование=Name\nЦена=Price\nprice_raw=Raw price\n").toUtf8());
    // ItemIndex 2 picks the english.ini written above.
    home.write("zentor.ini", "[Main]\nrgTypeLanguage.ItemIndex=2\n");
    ASSERT_TRUE(fLoadLangValues(home.file("zentor.ini")));

    // Both datasets are children of module, so the module finds them and deletes them at the end.
    QObject module;
    auto* goods = new zfb::Dataset(&module);
    goods->defineField("fname").displayLabel = QStringLiteral("Наименование");
    goods->defineField("fprice").displayLabel = QStringLiteral("Цена");
    goods->defineField("fother").displayLabel = QStringLiteral("Прочее");
    auto* memory = new zfb::Dataset(&module);
    // The key is looked up under the field name "price_raw", and label() then returns the
    // translation.
    memory->defineField("price_raw");  // no label: the field name is looked up
    memory->open();
    EXPECT_TRUE(fLoadDataModuleLang(&module));
    EXPECT_EQ(goods->field("fname").displayLabel, QStringLiteral("Name"));
    EXPECT_EQ(goods->field("fprice").displayLabel, QStringLiteral("Price"));
    // A label with no entry in [Add] keeps its own text.
    EXPECT_EQ(goods->field("fother").displayLabel, QStringLiteral("Прочее"));
    EXPECT_EQ(memory->field("price_raw").label(), QStringLiteral("Raw price"));

    home.write("zentor.ini", "[Main]\nrgTypeLanguage.ItemIndex=0\n");  // russian.ini is missing
    fLoadLangValues(home.file("zentor.ini"));
    // Without a file for the chosen language the call returns false, and labels keep their last
    // translation rather than going back.
    EXPECT_FALSE(fLoadComponentsLang(QList<zfb::Dataset*>{goods}));
    EXPECT_EQ(goods->field("fname").displayLabel, QStringLiteral("Name"));
}
