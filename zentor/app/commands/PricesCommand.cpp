// zentor --prices [--config INI] [--supplier NAME] [--nds N] [--all] [--filter TEXT]
// Prints the consolidated price list as the prices page builds it: the goods list with the
// display modes of the settings file ([Main] chbOnlyGood.Checked, chbShowMorion.Checked,
// chbFindGoods.Checked), the supplier, VAT and availability filters of the command line
// (--all drops "Наличие") and the text of the "Фильтр" mode, then for each goods row its
// offers with the retail price of the markup options ([Price] chbGradacia.Checked,
// chbMarkup.Checked, the grids sgnotNDS<row><col>, sgwithNDS<row><col>). Read only.
//
// Output: UTF-8, ";"-separated, a header line, one line per offer. With --sheet FILE the
// comparison sheet of the same list is written to FILE (.xlsx) instead, and two lines say
// where and how many rows. Exit status 0; 1 when the workspace cannot be opened, the list
// cannot be built or the sheet not written, or the supplier (none with a price list by that
// name) or VAT rate (not 0, 7 or 20) would give no offer; 2 for a wrong command line.

#include "zentor/app/commands/Commands.h"

#include "common/Feedback.h"
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "common/uUtils.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Os.h"
#include "zentor/app/commands/uCommandSettings.h"
#include "zentor/app/uConfig.h"
#include "zentor/app/uMarkup.h"
#include "zentor/app/uPriceSheet.h"
#include "zentor/app/uPriceView.h"
#include "zentor/db/TdmPrice.h"

#include <QFileInfo>

#include <cstdio>

namespace {

const char* kUsage =
    "Usage: zentor --prices [--config INI] [--supplier NAME] [--nds N] [--all] [--filter TEXT] [--sheet FILE]\n";

QString money(const QVariant& v) { return v.isValid() ? QString::number(v.toDouble(), 'f', 2) : QString(); }

QStringList suppliersWithPrices(TdmPrice& dm)
{
    QStringList names;
    zfb::Query q(dm.taTemp());
    q.prepare(QStringLiteral("SELECT distinct(sp.fname) FROM tsuppliers sp,tprice lp WHERE sp.id=lp.fsuppliers_id ORDER BY sp.fname"));
    q.open();
    while (q.next())
        if (!q.asString(0).isEmpty())
            names << q.asString(0);
    return names;
}

}  // namespace

int runPrices(const QStringList& args)
{
    QString config, supplier, filterText, sheetFile;
    int nds = -1;
    bool all = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString ndsText;
        if (a == QLatin1String("--all")) {
            all = true;
        } else if ((a == QLatin1String("--config") && value(&config)) || (a == QLatin1String("--supplier") && value(&supplier)) ||
                   (a == QLatin1String("--filter") && value(&filterText)) ||
                   (a == QLatin1String("--sheet") && value(&sheetFile) && !sheetFile.isEmpty())) {
        } else if (a == QLatin1String("--nds") && value(&ndsText)) {
            bool ok = false;
            nds = ndsText.toInt(&ok);
            if (!ok || nds < 0) {
                std::fprintf(stderr, "--nds %s: not a VAT rate\n%s", ndsText.toUtf8().constData(), kUsage);
                return 2;
            }
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!zentor::fResolveCommandConfig(&config))
        return 2;

    zentor::fStartCommandLog(QStringLiteral("--prices"), config, nullptr);
    // The VAT box offers the rates of the price lines; another one would print no offer at all.
    if (nds >= 0 && nds != 0 && nds != 7 && nds != 20) {
        std::fprintf(stderr, "%s\n", (fTrs(QStringLiteral("Нет такой ставки НДС (0, 7 или 20)-")) + QString::number(nds)).toUtf8().constData());
        return 1;
    }
    const zini::IniFile ini(config);
    const QString mainSection = QStringLiteral("Main"), price = QStringLiteral("Price");
    TdmPriceOptions options;
    options.onlyGood = ini.readBool(mainSection, QStringLiteral("chbOnlyGood.Checked"), true);
    options.showMorion = ini.readBool(mainSection, QStringLiteral("chbShowMorion.Checked"), false);
    options.findGoods = ini.readBool(mainSection, QStringLiteral("chbFindGoods.Checked"), true);
    zentor::MarkupOptions markup;
    markup.grid = ini.readBool(price, QStringLiteral("chbGradacia.Checked"), false);
    markup.line = ini.readBool(price, QStringLiteral("chbMarkup.Checked"), false);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            const QString cell = QString::number(r) + QString::number(c);
            markup.notNds[r][c] = ini.readString(price, QStringLiteral("sgnotNDS") + cell);
            markup.withNds[r][c] = ini.readString(price, QStringLiteral("sgwithNDS") + cell);
        }

    // Messages of the data module go to standard error; standard output holds the list only.
    TdmPrice dm;
    dm.setOptions(options);
    dm.setSupplierChoice(supplier);
    // The data module's own lines stay out of the output: a failure is printed here.
    zentor::NullFeedback quiet;
    QString error;
    if (!zentor::fOpenWorkspaceFromIni(ini, config, dm, quiet, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    if (!supplier.isEmpty() && supplier != QStringLiteral("Все") && supplier != fTrs(QStringLiteral("Все"))) {
        // Only the suppliers with a price list are in the supplier box.
        QStringList known;
        try {
            known = suppliersWithPrices(dm);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", (fTrs(QStringLiteral("Ошибка-")) + QString::fromUtf8(e.what())).toUtf8().constData());
            return 1;
        }
        if (!known.contains(supplier)) {
            std::fprintf(stderr, "%s\n%s\n", (fTrs(QStringLiteral("Нет прайса поставщика-")) + supplier).toUtf8().constData(),
                         (fTrs(QStringLiteral("Поставщики с прайсами-")) + known.join(QStringLiteral(", "))).toUtf8().constData());
            dm.disconnectDatabase();
            return 1;
        }
    }
    if (!zentor::fRefreshPriceStatistics(dm.taTemp(), &error))
        zlog::trace(QStringLiteral("ERROR zentor --prices statistics-") + error);
    QStringList calcErrors;
    dm.retailPriceRule = [&markup, &calcErrors](TdmPrice& d, zfb::Dataset& o) {
        try {
            zentor::pRetailPriceOfOffer(d, o, markup);
        } catch (const std::exception& e) {
            calcErrors << QString::fromUtf8(e.what());
        }
    };

    zentor::PriceListFilter f;
    f.mode = zentor::fPriceListMode(options.onlyGood, options.showMorion);
    f.supplier = supplier;
    f.nds = nds;
    f.present = !all;
    f.search = filterText;
    int status = 0;
    if (!sheetFile.isEmpty()) {
        zentor::PriceSheetOptions o;
        o.filter = f;
        o.findGoods = options.findGoods;
        o.markup = markup;
        const QString path = QFileInfo(sheetFile).absoluteFilePath();
        int rows = 0;
        if (zentor::fExportPriceSheet(dm.taTemp(), o, path, quiet, &rows, &error)) {
            const QString out = fTrs(QStringLiteral("Сохраняем файл-")) + path + QLatin1Char('\n') +
                                fTrs(QStringLiteral("Всего записей-")) + QString::number(rows) + QLatin1Char('\n');
            std::fputs(out.toUtf8().constData(), stdout);
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            status = 1;
        }
        dm.disconnectDatabase();
        return status;
    }
    try {
        zfb::Dataset& goods = dm.ibqPrice();
        zfb::Dataset& offers = dm.ibqOrder();
        zentor::pApplyPriceList(goods, zentor::fBuildPriceList(f));
        goods.open();
        std::string out = "ID;Наименование;Изготовитель;Поставщик;Цена;Цена(роз.);Цена(реком.);НДС;Наличие;Заказ\n";
        for (int row = 0; row < goods.recordCount(); ++row) {
            goods.setCurrentRow(row);
            const QString head = goods.asString(QStringLiteral("ID")) + QLatin1Char(';') + goods.asString(QStringLiteral("FGOOD"));
            const QString vat = goods.asString(QStringLiteral("FNDS"));
            for (int o = 0; o < offers.recordCount(); ++o) {
                offers.setCurrentRow(o);
                const QStringList fields = {head,
                                            offers.asString(QStringLiteral("FVENDOR")),
                                            offers.asString(QStringLiteral("FSUPPLIER")),
                                            money(offers.value(QStringLiteral("FPRICE"))),
                                            money(offers.value(QStringLiteral("FPRICE_OUT"))),
                                            money(offers.value(QStringLiteral("FPRICEOUT"))),
                                            vat,
                                            offers.asString(QStringLiteral("FTYPE")),
                                            offers.asString(QStringLiteral("FORDER"))};
                QString line = fields.join(QLatin1Char(';'));
                line.replace(QLatin1Char('\n'), QLatin1Char(' '));
                out += line.toStdString();
                out += '\n';
            }
            if (out.size() > (1 << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", (fTrs(QStringLiteral("Ошибка-")) + QString::fromUtf8(e.what())).toUtf8().constData());
        status = 1;
    }
    calcErrors.removeDuplicates();
    for (const QString& e : calcErrors)
        std::fprintf(stderr, "%s\n", (QStringLiteral("Открыть ibqPrice.Open - ОШИБКА ") + e).toUtf8().constData());
    dm.disconnectDatabase();
    return status;
}
