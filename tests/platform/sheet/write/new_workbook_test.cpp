// New workbooks: typed cells, borders on empty cells, a refused cell does not stop the rest.
#include "platform/sheet/write/NewWorkbook.h"

#include "platform/sheet/write/BlankWorkbook.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using zsheet::CellValue;

TEST(NewWorkbook, WritesTypedRowsAndGoesOnAfterARefusedCell)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/new.xlsx").toStdString();
    {
        zsheet::NewWorkbook wb(path);
        ASSERT_TRUE(wb.ok()) << wb.errorText();
        wb.setTextColumn(2);
        EXPECT_TRUE(wb.writeRow(1, {CellValue::str("№"), CellValue::str("Код")}, true));
        EXPECT_TRUE(wb.writeRow(2, {CellValue::num(1), CellValue::str("0012"), CellValue::empty(),
                                    CellValue::dateTime(2024, 1, 31, 12), CellValue::formula("=A2*2")}));
        // Beyond the last row of a sheet: refused, the workbook stays usable.
        EXPECT_FALSE(wb.writeRow(2000000, {CellValue::num(1)}));
        EXPECT_FALSE(wb.errorText().empty());
        EXPECT_TRUE(wb.ok());
        EXPECT_TRUE(wb.writeRow(3, {CellValue::num(2.5), CellValue::str(std::string(40000, 'x'))}));
        std::string error;
        ASSERT_TRUE(wb.close(&error)) << error;
    }
    zsheet::BlankWorkbook back;
    std::string error;
    ASSERT_TRUE(back.open(path, &error)) << error;
    EXPECT_EQ(back.cellText(1, 2), "Код");
    EXPECT_EQ(back.cellText(2, 2), "0012");
    EXPECT_EQ(back.cellText(2, 4), "45322.5");
    EXPECT_EQ(back.cellFormula(2, 5), "A2*2");
    EXPECT_EQ(back.cellText(3, 1), "2.5");
    EXPECT_EQ(back.cellText(3, 2).size(), 32767u);  // cut to what a cell holds
    EXPECT_EQ(back.usedRange(), "A1:E3");            // the empty C2 carries its border
    EXPECT_EQ(back.lastRow(), 3);
}

TEST(NewWorkbook, AFolderThatDoesNotExistIsReported)
{
    zsheet::NewWorkbook wb("/nonexistent-folder/x.xlsx");
    EXPECT_TRUE(wb.writeRow(1, {CellValue::num(1)}) || !wb.ok());
    std::string error;
    EXPECT_FALSE(wb.close(&error));
    EXPECT_FALSE(error.empty());
}
