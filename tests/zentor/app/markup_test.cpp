// The retail price of an offer by the markup grid and by the line's own markup.
#include "zentor/app/uMarkup.h"

#include "tests/support/TestSupport.h"

namespace {

using zentor::MarkupOptions;

// Builds markup options with the grid switched on, filling columns from index 0 in the given
// order: thresholds go in row 0 and markups in row 1 of the VAT grid that withNds selects.
MarkupOptions gridOf(std::initializer_list<std::pair<const char*, const char*>> columns, bool withNds = false)
{
    MarkupOptions o;
    o.grid = true;
    QString(*g)[5] = withNds ? o.withNds : o.notNds;
    int c = 0;
    for (const auto& [threshold, markup] : columns) {
        g[0][c] = QString::fromUtf8(threshold);
        g[1][c] = QString::fromUtf8(markup);
        ++c;
    }
    return o;
}

TEST(RetailPrice, GridTakesTheRightmostColumnBelowThePriceByTheGoodsVat)
{
    const MarkupOptions bands = gridOf({{"0", "30"}, {"50", "25"}, {"100", "20"}});
    const MarkupOptions bands20 = gridOf({{"0", "30"}, {"50", "25"}, {"100", "20"}}, true);
    // The rightmost qualifying column wins even when its threshold is lower: for 120, column
    // 100/20 qualifies first, but column 0/30 lies to its right, so 120 × 1.3 = 156.
    const MarkupOptions unordered = gridOf({{"100", "20"}, {"0", "30"}});
    // An empty markup in the first column stops the grid, so the price passes through unchanged.
    MarkupOptions noFirst = gridOf({{"0", ""}, {"50", "25"}, {"100", "20"}});
    const struct {
        const char* what;
        const MarkupOptions& o;
        int nds;
        double price;
        double expected;
    } cases[] = {
        {"50 is not above 50: first band", bands, 7, 50, 65},
        {"just above a threshold", bands, 7, 50.01, 62.5125},
        {"top band", bands, 0, 120, 144},
        {"thresholds out of order: the rightmost qualifying column", unordered, 7, 120, 156},
        {"VAT 14 has no grid", bands, 14, 120, 120},
        {"VAT 25 has no grid", bands, 25, 120, 120},
        {"VAT 20 uses the other grid", bands, 20, 120, 120},
        {"VAT 20 grid", bands20, 20, 120, 144},
        {"empty first markup cell ends the grid", noFirst, 7, 120, 120},
    };
    for (const auto& c : cases) {
        QString error;
        // A zero recommended price and zero line markup, with line markup off, leave the grid
        // alone to decide.
        EXPECT_DOUBLE_EQ(zentor::fRetailPrice(c.o, c.nds, c.price, 0, 0, &error), c.expected) << c.what;
        EXPECT_TRUE(error.isEmpty()) << c.what;
    }
}

// With line markup on, the grid is ignored: −10 on a recommended 80 gives 72, a recommended 0
// gives 0, markup 0 keeps 70, and +15 on 200 gives 230.
TEST(RetailPrice, LineMarkupIsADiscountFromTheRecommendedPriceWhenNegativeAndWinsOverTheGrid)
{
    MarkupOptions o = gridOf({{"0", "30"}});
    o.line = true;
    const struct {
        int markup;
        double price, recommended, expected;
    } cases[] = {{-10, 70, 80, 72}, {-10, 70, 0, 0}, {0, 70, 80, 70}, {15, 200, 0, 230}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(zentor::fRetailPrice(o, 7, c.price, c.recommended, c.markup), c.expected) << c.markup << " " << c.recommended;
}

TEST(RetailPrice, ABadGridCellKeepsThePriceReachedSoFarAndSaysWhy)
{
    // The cell "5O" holds a letter O, so the grid stops after the first column (120 × 1.3 = 156)
    // and the error names that cell.
    const MarkupOptions o = gridOf({{"0", "30"}, {"5O", "25"}, {"100", "20"}});
    QString error;
    EXPECT_DOUBLE_EQ(zentor::fRetailPrice(o, 7, 120, 0, 0, &error), 156);
    EXPECT_TRUE(error.contains(QStringLiteral("5O"))) << error.toStdString();
}

TEST(WholeNumber, SignedDecimalOnly)
{
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"12", true, 12}, {" -10 ", true, -10}, {"+5", true, 5}, {"", false, 0}, {"1.5", false, 0},
                 {"abc", false, 0}, {"0x10", false, 0}, {"40000", false, 0}};
    for (const auto& c : cases) {
        int v = 0;
        QString error;
        EXPECT_EQ(zentor::fParseWholeNumber(QString::fromUtf8(c.text), &v, &error), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_FALSE(error.isEmpty()) << c.text;
    }
}

}  // namespace
