// The new goods window and the name matching window, offscreen over a temporary workspace:
// the held-back near matches of "Добавить все позиции", add-selected without a selection,
// matching opened from the comparison window with its suggestions, and screenshots.

#include "tests/support/TestSupport.h"
#include "tests/zentor/matching/NewLinesDesk.h"
#include "zentor/matching/windows/TfmCompare.h"
#include "zentor/matching/windows/TfmPriceMatching.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace zentor;

namespace {

const QString kAspirin = QStringLiteral("Аспирин 500мг №10");

class MatchingWindowsTest : public ::testing::Test, public ztest::NewLinesDesk {
protected:
    void SetUp() override
    {
        compare.setup(&dm, &lines, &fb, nullptr, &matching);
        compare.setSource(source);
    }
    void shot(QWidget& w, const QString& name)
    {
        const QString folder = QString::fromLocal8Bit(qgetenv("ZENTOR_BIN_DIR")) + QStringLiteral("/../screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        w.resize(1280, 720);
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    TfmPriceMatching matching;
    TfmCompare compare;
};

TEST_F(MatchingWindowsTest, AddAllHoldsBackNearCertainMatchesForTheUser)
{
    goods(kAspirin);
    vendor(QStringLiteral("Байер"));
    add({.good = QStringLiteral("Ксилонорм 0,1%"), .vendor = QStringLiteral("Байер"), .code = QStringLiteral("1")});
    add({.good = QStringLiteral("АСПИРИН 500мг  №10"), .vendor = QStringLiteral("Байер"), .code = QStringLiteral("2")});
    add({.good = kAspirin, .vendor = QStringLiteral("Байер"), .code = QStringLiteral("3")});
    compare.prepare(QStringLiteral("Добавлено 3 товаров"));

    // nothing selected
    compare.aAddSelectedExecute();
    EXPECT_EQ(prompter.told, QStringList{QStringLiteral("Данных по запросу не найдено")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), 0);

    // the near match goes first, marked; the user declines: nothing is added
    compare.aAddAllExecute();
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tprice")), 0);
    lines.first();
    EXPECT_EQ(lines.asString(QStringLiteral("foldgoods")), QStringLiteral("АСПИРИН 500мг  №10"));
    EXPECT_TRUE(compare.markOf(QStringLiteral("АСПИРИН 500мг  №10"), QStringLiteral("Байер")).contains(kAspirin));
    EXPECT_EQ(compare.markOf(QStringLiteral("Ксилонорм 0,1%"), QStringLiteral("Байер")), QString());
    shot(compare, QStringLiteral("new_goods_ru"));

    // yes: the other lines are added, the marked one stays and the window stays open
    prompter.answers = {true};
    compare.aAddAllExecute();
    EXPECT_EQ(rows(QStringLiteral("SELECT fcodeout FROM tprice ORDER BY fcodeout")), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname=?"), {QStringLiteral("АСПИРИН 500мг  №10")}), 0);
    EXPECT_TRUE(compare.isVisible());
    EXPECT_TRUE(fb.lines.last().endsWith(QStringLiteral("Успешно выполнено-2"))) << fb.lines.last().toStdString();

    // the user decides for the marked line by selecting it
    compare.grid()->selectRow(0);
    compare.aAddSelectedExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname=?"), {QStringLiteral("АСПИРИН 500мг  №10")}), 1);
    EXPECT_EQ(compare.markOf(QStringLiteral("АСПИРИН 500мг  №10"), QStringLiteral("Байер")), QString());
}

// Without the main window's log the comparison window asks its own questions: merging two
// standard names from there is asked as a destructive question (No by default).
TEST_F(MatchingWindowsTest, MergeAskedFromTheComparisonWindowKeepsNoAsDefault)
{
    TfmCompare alone;
    alone.setup(&dm, &lines, nullptr, nullptr, &matching);
    alone.setSource(source);
    goods(QStringLiteral("Аспирин"));
    goods(QStringLiteral("Аспирин табл."));
    add({.good = QStringLiteral("Аспирин X"), .vendor = QStringLiteral("Байер"), .code = QStringLiteral("1")});
    alone.prepare(QStringLiteral("Добавлено 1 товаров"));
    bool shown = false;
    alone.execDialog = [&](QDialog* d) {
        shown = true;
        auto* standard = matching.findChild<QTableView*>(QStringLiteral("dbgStandart"));
        matching.findChild<QLineEdit*>(QStringLiteral("edFilter"))->setText(QStringLiteral("Аспирин"));
        EXPECT_EQ(standard->model()->rowCount(), 2);
        standard->selectAll();
        matching.mergeStandard();
        d->done(0);
        return 0;
    };
    alone.aCompareGoodsExecute();
    EXPECT_TRUE(shown);
    ASSERT_EQ(prompter.destructive.size(), 1) << prompter.asked.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompter.destructive[0].startsWith(QStringLiteral("Заменить"))) << prompter.destructive[0].toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tgoods WHERE fname LIKE 'Аспирин%'")), 2);  // answered No
}

TEST_F(MatchingWindowsTest, MatchingFromTheComparisonWindowWithSuggestions)
{
    const qint64 aspirin = goods(kAspirin);
    for (int i = 0; i < 30; ++i)
        goods(QStringLiteral("Название %1").arg(i, 2, 10, QLatin1Char('0')));
    const qint64 bayer = vendor(QStringLiteral("Байер"));
    add({.good = QStringLiteral("АМОКСИЦИЛЛИНКЛАВУЛАНАТ500125МГ"), .vendor = QStringLiteral("Байер"), .v = bayer});
    add({.good = QStringLiteral("аспирин  500МГ №10"), .vendor = QStringLiteral("Байер"), .v = bayer, .code = QStringLiteral("7"),
         .comment = QStringLiteral("Таблетки, 10 штук в блистере")});
    add({.good = QStringLiteral("Новое средство"), .vendor = QStringLiteral("Новый изготовитель")});
    compare.prepare(QStringLiteral("Добавлено 3 товаров"));

    bool shown = false;
    compare.execDialog = [&](QDialog* d) {
        EXPECT_EQ(d, &matching);
        shown = true;
        // an alias of 30 characters without a blank: empty box, the whole list
        EXPECT_EQ(matching.findChild<QLineEdit*>(QStringLiteral("edFilter"))->text(), QString());
        EXPECT_EQ(matching.matching()->standard().recordCount(), 32);  // with the placeholder name
        EXPECT_EQ(matching.matching()->matching().recordCount(), 3);
        // the next alias: its suggestions, the first one bound by Ctrl+1
        matching.matching()->matching().setCurrentRow(1);
        auto* suggest = matching.findChild<QListWidget*>(QStringLiteral("lbxSuggest"));
        EXPECT_GE(suggest->count(), 1);
        EXPECT_TRUE(suggest->count() > 0 && suggest->item(0)->text().endsWith(kAspirin));
        EXPECT_EQ(matching.findChild<QLabel*>(QStringLiteral("lbDescription"))->text(), QStringLiteral("Таблетки, 10 штук в блистере"));
        shot(matching, QStringLiteral("matching_ru"));
        matching.bindSuggestion(0);
        EXPECT_EQ(matching.matching()->matching().rowValue(1, 0).toLongLong(), aspirin);
        EXPECT_EQ(matching.findChild<QLineEdit*>(QStringLiteral("edFilter"))->text(), QStringLiteral("Новое"));
        // a double click on a standard name binds the current alias ("Новое средство")
        auto* standard = matching.findChild<QTableView*>(QStringLiteral("dbgStandart"));
        matching.findChild<QLineEdit*>(QStringLiteral("edFilter"))->setText(QStringLiteral("Название 07"));
        EXPECT_EQ(matching.matching()->standard().recordCount(), 1);
        QApplication::processEvents();
        const QPoint at = standard->visualRect(standard->model()->index(0, 1)).center();
        QTest::mouseClick(standard->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(standard->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(matching.matching()->matching().rowValue(2, 1).toString(), QStringLiteral("Название 07"));
        d->done(0);
        return 0;
    };
    compare.aCompareGoodsExecute();
    EXPECT_TRUE(shown);
    // closing saved: the bound line is completed and left the list
    EXPECT_EQ(compare.status(), QStringLiteral("Остаток-2"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tlistgoods WHERE fname='Новое средство'")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT p.fcodeout,gv.fgoods_id FROM tprice p JOIN tgoodsvendors gv ON gv.id=p.fgoodsvendors_id")),
              QStringList{QStringLiteral("7|%1").arg(aspirin)});
    EXPECT_EQ(count(QStringLiteral("SELECT fgoods_id FROM tlistgoods WHERE fname=?"), {QStringLiteral("аспирин  500МГ №10")}), aspirin);
}

}  // namespace

namespace {

TEST_F(MatchingWindowsTest, PrefillThatFindsNothingShowsTheWholeListOnTheBestSuggestion)
{
    for (int i = 0; i < 40; ++i)
        goods(QStringLiteral("Аналог %1").arg(i, 2, 10, QLatin1Char('0')));
    const qint64 acid = goods(QStringLiteral("Кислота ацетилсалициловая табл. 500мг №10"));
    const qint64 bayer = vendor(QStringLiteral("Байер"));
    // the Ukrainian spelling: its first word is in no standard name
    add({.good = QStringLiteral("Ацетилсаліцилова кислота 500мг №10"), .vendor = QStringLiteral("Байер"), .v = bayer,
         .code = QStringLiteral("5")});
    add({.good = QStringLiteral("Аналог 07"), .vendor = QStringLiteral("Байер"), .v = bayer, .code = QStringLiteral("6")});
    compare.prepare(QStringLiteral("Добавлено 2 товаров"));

    bool shown = false;
    compare.execDialog = [&](QDialog* d) {
        shown = true;
        auto* standard = matching.findChild<QTableView*>(QStringLiteral("dbgStandart"));
        auto* box = matching.findChild<QLineEdit*>(QStringLiteral("edFilter"));
        zfb::Dataset& names = matching.matching()->standard();
        EXPECT_EQ(box->text(), QStringLiteral("Ацетилсаліцилова"));
        EXPECT_EQ(names.recordCount(), 42);  // the whole list, with the placeholder name
        EXPECT_EQ(names.asInt(QStringLiteral("id")), acid);  // after the 40 others
        EXPECT_EQ(names.currentRow(), 40);
        EXPECT_EQ(standard->currentIndex().row(), names.currentRow());
        shot(matching, QStringLiteral("matching_prefill_fallback_ru"));
        // binding by a double click takes that name; the next prefill finds its names again
        matching.bindStandard();
        EXPECT_EQ(matching.matching()->matching().rowValue(0, 0).toLongLong(), acid);
        EXPECT_EQ(box->text(), QStringLiteral("Анало"));
        EXPECT_EQ(names.recordCount(), 40);
        d->done(0);
        return 0;
    };
    compare.aCompareGoodsExecute();
    EXPECT_TRUE(shown);
}

}  // namespace
