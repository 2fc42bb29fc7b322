// Writes the sample price lists of three suppliers and the demo catalog they load into:
//
//   optima_farm.xlsx      "Оптіма-Фарм": a title block above the header, supplier codes in
//                         the forms suppliers write them (12345, 123-00456, П-12345), two
//                         barcodes in one cell, prices with VAT; looked up by supplier code
//   venta.xls             "Вента Дистрибуція": prices without VAT and a VAT column
//                         ("ПДВ 7%" / "ПДВ 20%"), group headings; looked up by barcode
//   medservis_zahid.csv   "Медсервіс Захід": semicolon text in CP1251, decimal commas;
//                         looked up by Morion code
//   demo_catalog.sql      the suppliers, their layouts, standard goods names, manufacturers,
//                         goods cards with barcodes and Morion codes, and the aliases under
//                         which the suppliers write them (UTF-8; see README.md)
//
// Every name, firm and code is invented. Usage: make_pricelists [FOLDER] (default: the
// current folder).

#include "tests/platform/sheet/read/SheetFixtures.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringEncoder>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Maker {
    const char* name;   // standard manufacturer name
    const char* alias;  // how the suppliers write it
    const char* prefix; // 7-digit barcode prefix (the manufacturer's code)
};

const Maker kMakers[] = {
    {"Фармаліс", "ФАРМАЛІС ТОВ", "4823017"},
    {"Борисфен Фарма", "Борисфен-Фарма", "4820152"},
    {"Дніпромед", "Днепромед", "4823094"},
    {"Полісся-Фарм", "Полесье-Фарм", "4820211"},
    {"Таврика Лабораторіз", "Tavrika Labs", "4820063"},
    {"Медовест", "МЕДОВЕСТ", "4823129"},
    {"Nordavia Pharma", "Нордавія Фарма", "5904371"},
    {"Helvamed AG", "Хельвамед", "7680532"},
};

struct Item {
    const char* name;       // standard goods name
    int maker;              // index into kMakers
    const char* optima;     // how "Оптіма-Фарм" writes the name
    const char* venta;      // how "Вента" writes it
    const char* medservis;  // how "Медсервіс" writes it
    int morion;
    double price;           // purchase price without VAT
    int nds;
    const char* uktzed;
};

// The catalog; the last items are not in it (new goods for the comparison window).
const Item kItems[] = {
    {"Парацетамол табл. 500мг №10", 0, "ПАРАЦЕТАМОЛ ТАБ. 500МГ №10", "Парацетамол таблетки 500 мг №10", "Парацетамол т. 500мг N10", 512034, 12.40, 7, "3004 90 00 00"},
    {"Ібупрофен табл. 200мг №50", 1, "ІБУПРОФЕН ТАБ. 200МГ №50", "Ибупрофен таблетки 200 мг №50", "Ибупрофен т. 200мг N50", 512118, 48.90, 7, "3004 90 00 00"},
    {"Аскорбінова кислота драже 50мг №50", 2, "АСКОРБІНОВА К-ТА ДРАЖЕ 50МГ №50", "Аскорбиновая кислота драже 50 мг №50", "Аскорбинка драже 50мг N50", 512245, 21.15, 20, "2936 27 00 00"},
    {"Лоратадин табл. 10мг №10", 0, "ЛОРАТАДИН ТАБ. 10МГ №10", "Лоратадин таблетки 10 мг №10", "Лоратадин т. 10мг N10", 512307, 35.70, 7, "3004 90 00 00"},
    {"Омепразол капс. 20мг №30", 3, "ОМЕПРАЗОЛ КАПС. 20МГ №30", "Омепразол капсулы 20 мг №30", "Омепразол к. 20мг N30", 512419, 64.20, 7, "3004 90 00 00"},
    {"Амлодипін табл. 5мг №30", 4, "АМЛОДИПІН ТАБ. 5МГ №30", "Амлодипин таблетки 5 мг №30", "Амлодипин т. 5мг N30", 512552, 57.35, 7, "3004 90 00 00"},
    {"Метформін табл. 500мг №60", 6, "МЕТФОРМІН ТАБ. 500МГ №60", "Метформин таблетки 500 мг №60", "Метформин т. 500мг N60", 512671, 88.00, 7, "3004 90 00 00"},
    {"Цетиризин краплі 10мг/мл 20мл", 7, "ЦЕТИРИЗИН КРАПЛІ 10МГ/МЛ 20МЛ", "Цетиризин капли 10 мг/мл 20 мл", "Цетиризин кап. 10мг/мл 20мл", 512780, 142.60, 7, "3004 90 00 00"},
    {"Бинт марлевий стерильний 7м х 14см", 3, "БИНТ СТЕР. 7М Х 14СМ", "Бинт марлевый стерильный 7 м х 14 см", "Бинт стер. 7х14", 512893, 18.25, 20, "3005 90 10 00"},
    {"Вата медична гігроскопічна 100г", 3, "ВАТА МЕД. 100Г", "Вата медицинская 100 г", "Вата мед. 100г", 512904, 27.80, 20, "3005 90 10 00"},
    {"Шприц 5мл з голкою 0,7мм", 5, "ШПРИЦ 5МЛ З ГОЛКОЮ 0,7ММ", "Шприц 5 мл с иглой 0,7 мм", "Шприц 5мл игла 0,7", 513016, 3.45, 20, "9018 31 10 00"},
    {"Лейкопластир котушка 1х500см", 5, "ЛЕЙКОПЛАСТИР 1Х500СМ", "Лейкопластырь катушка 1х500 см", "Пластырь 1х500", 513127, 24.10, 20, "3005 10 00 00"},
    {"Вітамін D3 краплі 500МО/мл 10мл", 6, "ВІТАМІН D3 КРАПЛІ 500МО/МЛ 10МЛ", "Витамин D3 капли 500 МЕ/мл 10 мл", "Вит. D3 кап. 500МЕ 10мл", 513238, 119.90, 20, "2936 29 00 00"},
    {"Магній B6 табл. №50", 2, "МАГНІЙ B6 ТАБ. №50", "Магний B6 таблетки №50", "Магний B6 т. N50", 513349, 76.45, 20, "2106 90 92 00"},
    {"Панкреатин табл. 25ОД №50", 2, "ПАНКРЕАТИН ТАБ. 25ОД №50", "Панкреатин таблетки 25 ЕД №50", "Панкреатин т. N50", 513450, 39.60, 7, "3004 90 00 00"},
    {"Вугілля активоване табл. 250мг №10", 0, "ВУГІЛЛЯ АКТИВ. ТАБ. 250МГ №10", "Уголь активированный таблетки 250 мг №10", "Уголь акт. т. 250мг N10", 513561, 6.90, 7, "3004 90 00 00"},
    {"Лоперамід капс. 2мг №10", 1, "ЛОПЕРАМІД КАПС. 2МГ №10", "Лоперамид капсулы 2 мг №10", "Лоперамид к. 2мг N10", 513672, 17.35, 7, "3004 90 00 00"},
    {"Ацетилцистеїн пор. 200мг №20", 7, "АЦЕТИЛЦИСТЕЇН ПОР. 200МГ №20", "Ацетилцистеин порошок 200 мг №20", "АЦЦ пор. 200мг N20", 513783, 131.20, 7, "3004 90 00 00"},
    {"Диклофенак гель 1% 40г", 4, "ДИКЛОФЕНАК ГЕЛЬ 1% 40Г", "Диклофенак гель 1% 40 г", "Диклофенак гель 40г", 513894, 44.75, 7, "3004 90 00 00"},
    {"Хлоргексидин р-н 0,05% 100мл", 3, "ХЛОРГЕКСИДИН Р-Н 0,05% 100МЛ", "Хлоргексидин раствор 0,05% 100 мл", "Хлоргексидин 0,05% 100мл", 513905, 15.60, 7, "3004 90 00 00"},
    {"Перекис водню р-н 3% 100мл", 3, "ПЕРЕКИС ВОДНЮ 3% 100МЛ", "Перекись водорода раствор 3% 100 мл", "Перекись 3% 100мл", 514016, 9.80, 7, "2847 00 00 00"},
    {"Дротаверин табл. 40мг №20", 1, "ДРОТАВЕРИН ТАБ. 40МГ №20", "Дротаверин таблетки 40 мг №20", "Дротаверин т. 40мг N20", 514127, 22.45, 7, "3004 90 00 00"},
    {"Еналаприл табл. 10мг №20", 4, "ЕНАЛАПРИЛ ТАБ. 10МГ №20", "Эналаприл таблетки 10 мг №20", "Эналаприл т. 10мг N20", 514238, 19.30, 7, "3004 90 00 00"},
    {"Натрію хлорид р-н 0,9% 200мл", 5, "НАТРІЮ ХЛОРИД 0,9% 200МЛ", "Натрия хлорид раствор 0,9% 200 мл", "Натрия хлорид 0,9% 200мл", 514349, 29.95, 7, "3004 90 00 00"},
    {"Азитроміцин капс. 250мг №6", 6, "АЗИТРОМІЦИН КАПС. 250МГ №6", "Азитромицин капсулы 250 мг №6", "Азитромицин к. 250мг N6", 514450, 97.50, 7, "3004 20 00 00"},
    {"Флуконазол капс. 150мг №1", 0, "ФЛУКОНАЗОЛ КАПС. 150МГ №1", "Флуконазол капсулы 150 мг №1", "Флуконазол к. 150мг N1", 514561, 26.40, 7, "3004 90 00 00"},
    // not in the catalog
    {"Мелоксикам табл. 15мг №20", 4, "МЕЛОКСИКАМ ТАБ. 15МГ №20", "Мелоксикам таблетки 15 мг №20", "Мелоксикам т. 15мг N20", 514672, 58.10, 7, "3004 90 00 00"},
    {"Амоксицилін капс. 500мг №20", 6, "АМОКСИЦИЛІН КАПС. 500МГ №20", "Амоксициллин капсулы 500 мг №20", "Амоксициллин к. 500мг N20", 514783, 84.30, 7, "3004 10 00 00"},
    {"Глюкоза р-н д/інф. 5% 200мл", 5, "ГЛЮКОЗА Р-Н Д/ІНФ. 5% 200МЛ", "Глюкоза раствор 5% 200 мл", "Глюкоза 5% 200мл", 514894, 31.25, 7, "3004 90 00 00"},
    {"Валеріани екстракт табл. 20мг №50", 2, "ВАЛЕРІАНИ ЕКСТР. ТАБ. 20МГ №50", "Валерианы экстракт таблетки 20 мг №50", "Валериана т. 20мг N50", 514905, 13.85, 7, "3004 90 00 00"},
};
constexpr int kInCatalog = 26;

struct Supplier {
    const char* name;
    const char* fullName;
    const char* edrpou;
};
const Supplier kSuppliers[] = {
    {"Оптіма-Фарм", "ТОВ «Оптіма-Фарм»", "31245678"},
    {"Вента Дистрибуція", "ТОВ «Вента Дистрибуція»", "32456789"},
    {"Медсервіс Захід", "ПП «Медсервіс Захід»", "33567890"},
};

// An EAN-13 of the manufacturer's prefix, an item number and its check digit.
std::string ean13(const char* prefix, int item)
{
    char twelve[16];
    std::snprintf(twelve, sizeof twelve, "%s%05d", prefix, item % 100000);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return std::string(twelve) + char('0' + (10 - sum % 10) % 10);
}
std::string barcodeOf(int i) { return ean13(kMakers[kItems[i].maker].prefix, 100 + i * 7); }

double serial(const QDate& d) { return double(QDate(1899, 12, 30).daysTo(d)); }
QDate expiry(int i) { return QDate(2026, 3, 31).addMonths(6 + (i * 5) % 30); }
double round2(double v) { return std::floor(v * 100 + 0.5) / 100; }

std::string q(const std::string& s)  // an SQL text literal
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

using sheetfx::Cell;

// "Оптіма-Фарм": .xlsx, title block in rows 1-4, header in row 6.
sheetfx::Book optima()
{
    sheetfx::Book b;
    b.formats = {"General", "0", "#,##0.00", "dd.mm.yyyy"};
    sheetfx::Sheet s{"Прайс", {}, {{0, 0, 0, 9}}};
    auto text = [&](int r, int c, const std::string& t) { s.cells.push_back(Cell{Cell::Text, r, c, t, 0, 0, {}, {}}); };
    auto num = [&](int r, int c, double v, int f) { s.cells.push_back(Cell{Cell::Number, r, c, {}, v, f, {}, {}}); };
    text(0, 0, "ТОВ «Оптіма-Фарм»");
    text(1, 0, "Прайс-лист на 15.12.2026");
    text(2, 0, "м. Київ, вул. Складська, 12, тел. (044) 555-01-23");
    text(3, 0, "Ціни вказано з ПДВ, грн");
    const char* heads[] = {"Код", "Найменування", "Виробник", "Штрих-код", "Код Моріон", "Ціна з ПДВ", "Кількість", "ПДВ", "Термін придатності", "УКТЗЕД"};
    for (int c = 0; c < 10; ++c)
        text(5, c, heads[c]);
    int r = 6;
    for (int i = 0; i < int(std::size(kItems)); ++i) {
        if (i % 9 == 4)
            continue;  // not every supplier has everything
        const Item& it = kItems[i];
        if (i == 3)
            text(r, 0, "123-00" + std::to_string(450 + i));
        else if (i == 5)
            text(r, 0, "П-" + std::to_string(12340 + i));
        else
            num(r, 0, 10200 + i * 3, 1);
        text(r, 1, it.optima);
        text(r, 2, kMakers[it.maker].alias);
        if (i == 7)
            text(r, 3, ean13(kMakers[it.maker].prefix, 999) + ", " + barcodeOf(i));  // old and current barcode
        else
            num(r, 3, std::stod(barcodeOf(i)), 1);
        num(r, 4, it.morion, 1);
        num(r, 5, round2(it.price * (1 + it.nds / 100.0) * 1.02), 2);
        num(r, 6, 5 + (i * 13) % 90, 0);
        num(r, 7, it.nds, 0);
        s.cells.push_back(Cell{Cell::Date, r, 8, {}, serial(expiry(i)), 3, {}, {}});
        text(r, 9, it.uktzed);
        ++r;
    }
    num(r, 0, 10999, 1);
    text(r, 1, "ТЕРМОМЕТР ЕЛЕКТРОННИЙ (немає в наявності)");
    text(r, 2, kMakers[7].alias);
    num(r, 5, 0, 2);  // no price: skipped
    b.sheets = {s};
    return b;
}

// "Вента Дистрибуція": .xls, title in rows 1-2, header in row 3, group headings.
sheetfx::Book venta()
{
    sheetfx::Book b;
    b.formats = {"General", "0", "0.00", "dd.mm.yyyy"};
    sheetfx::Sheet s{"Лист1", {}, {}};
    auto text = [&](int r, int c, const std::string& t) { s.cells.push_back(Cell{Cell::Text, r, c, t, 0, 0, {}, {}}); };
    auto num = [&](int r, int c, double v, int f) { s.cells.push_back(Cell{Cell::Number, r, c, {}, v, f, {}, {}}); };
    text(0, 0, "Прайс-лист Вента Дистрибуция");
    text(1, 0, "Действителен с 15.12.2026");
    const char* heads[] = {"Наименование", "Производитель", "Штрихкод", "Цена без НДС", "НДС", "Остаток", "Годен до"};
    for (int c = 0; c < 7; ++c)
        text(2, c, heads[c]);
    int r = 3;
    bool medicines = false, supplies = false;
    for (int i = 0; i < int(std::size(kItems)); ++i) {
        if (i % 7 == 2)
            continue;
        const Item& it = kItems[i];
        const bool medical = std::string(it.uktzed).rfind("3005", 0) == 0 || std::string(it.uktzed).rfind("9018", 0) == 0;
        if (!medical && !medicines) {
            text(r++, 0, "ЛЕКАРСТВЕННЫЕ СРЕДСТВА");  // a heading: no price, skipped
            medicines = true;
        }
        if (medical && !supplies) {
            text(r++, 0, "ИЗДЕЛИЯ МЕДИЦИНСКОГО НАЗНАЧЕНИЯ");
            supplies = true;
        }
        text(r, 0, it.venta);
        text(r, 1, kMakers[it.maker].name);
        num(r, 2, std::stod(barcodeOf(i)), 1);
        num(r, 3, round2(it.price * 0.99), 2);
        text(r, 4, it.nds == 7 ? "ПДВ 7%" : "ПДВ 20%");
        num(r, 5, 2 + (i * 17) % 60, 0);
        s.cells.push_back(Cell{Cell::Date, r, 6, {}, serial(expiry(i + 3)), 3, {}, {}});
        ++r;
    }
    b.sheets = {s};
    return b;
}

// "Медсервіс Захід": CP1251 semicolon text, header in row 1, decimal commas.
QByteArray medservis()
{
    QStringList lines{QStringLiteral("Морион;Товар;Производитель;Цена;Кол-во;Срок годности;Ед.изм;")};
    for (int i = 0; i < int(std::size(kItems)); ++i) {
        if (i % 5 == 1)
            continue;
        const Item& it = kItems[i];
        const QString price = QString::number(round2(it.price * (1 + it.nds / 100.0) * 1.01), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
        lines << QStringLiteral("%1;%2;%3;%4;%5;%6;%7;")
                     .arg(it.morion)
                     .arg(QString::fromUtf8(it.medservis), QString::fromUtf8(kMakers[it.maker].alias), price)
                     .arg(1 + (i * 11) % 40)
                     .arg(expiry(i + 1).toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("уп"));
    }
    return QStringEncoder("windows-1251").encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

std::string catalogSql()
{
    std::string s;
    s += "-- Demo catalog for the sample price lists: suppliers, their layouts, goods names,\n"
         "-- manufacturers, goods cards and the aliases under which the suppliers write them.\n"
         "-- Every name, firm and code is invented. UTF-8; apply to a workspace with\n"
         "--   isql-fb -ch UTF8 -i demo_catalog.sql WORKSPACE.fdb\n\n";
    for (const Supplier& sp : kSuppliers)
        s += "INSERT INTO tsuppliers(fname,ffullname,fedrpou) VALUES(" + q(sp.name) + "," + q(sp.fullName) + "," + q(sp.edrpou) + ");\n";
    // layouts: first row (the heading row), the columns, lookup column, VAT in prices, check points
    struct Layout {
        const char* edrpou;
        const char* columns;
        const char* values;
    } layouts[] = {
        {"31245678", "fbeginrow,fcodeout,fgood,fvendor,fbarcode,fmorion,fprice,ftotal,fnds,ffitdate,fuktzed,fwithnds,fcurrency,ffindcol,fcheckprice",
         "6,1,2,3,4,5,6,7,8,9,10,1,1,3,'1;1;ТОВ «Оптіма-Фарм»;2;6;Найменування;'"},
        {"32456789", "fbeginrow,fgood,fvendor,fbarcode,fprice,fnds,ftotal,ffitdate,fwithnds,fcurrency,ffindcol,fcheckprice",
         "3,1,2,3,4,5,6,7,0,1,1,'1;3;Наименование;4;3;Цена без НДС;'"},
        {"33567890", "fbeginrow,fmorion,fgood,fvendor,fprice,ftotal,ffitdate,fguage,fwithnds,fcurrency,ffindcol,fcheckprice",
         "1,1,2,3,4,5,6,7,1,1,2,'1;1;Морион;2;1;Товар;'"},
    };
    for (const Layout& l : layouts)
        s += std::string("INSERT INTO tconfig_loadprice(fsuppliers_id,") + l.columns + ") SELECT id," + l.values +
             " FROM tsuppliers WHERE fedrpou=" + q(l.edrpou) + ";\n";
    s += "\n";
    for (const Maker& m : kMakers) {
        const std::string prefix = m.prefix;
        s += "INSERT INTO tvendors(fname,fname_rus,ftype,fcode,fcntrcode) VALUES(" + q(m.name) + "," + q(m.name) + ",0," + prefix +
             "," + prefix.substr(0, 3) + ");\n";
        s += "INSERT INTO tlistvendors(fname,fvendors_id) SELECT " + q(m.alias) + ",id FROM tvendors WHERE fname=" + q(m.name) + ";\n";
    }
    s += "\n";
    for (int i = 0; i < kInCatalog; ++i) {
        const Item& it = kItems[i];
        std::string uktzed = it.uktzed;
        uktzed.erase(std::remove(uktzed.begin(), uktzed.end(), ' '), uktzed.end());
        s += "INSERT INTO tgoods(fname,fname_rus,ftype) VALUES(" + q(it.name) + "," + q(it.name) + ",0);\n";
        s += "INSERT INTO tgoodsvendors(fgoods_id,fvendors_id,fbarcode,fmorion,fuzdk,fnds,fbox) SELECT g.id,v.id," + q(barcodeOf(i)) +
             "," + std::to_string(it.morion) + "," + q(uktzed) + "," + std::to_string(it.nds) +
             ",1 FROM tgoods g,tvendors v WHERE g.fname=" + q(it.name) + " AND v.fname=" + q(kMakers[it.maker].name) + ";\n";
        // the suppliers' spellings
        for (const char* alias : {it.optima, it.venta})
            s += "INSERT INTO tlistgoods(fname,fgoods_id) SELECT " + q(alias) + ",id FROM tgoods WHERE fname=" + q(it.name) + ";\n";
    }
    s += "\nCOMMIT;\n";
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    bool ok = write(out.filePath(QStringLiteral("optima_farm.xlsx")), QByteArray::fromStdString(sheetfx::makeXlsx(optima())));
    ok &= write(out.filePath(QStringLiteral("venta.xls")), QByteArray::fromStdString(sheetfx::makeXls(venta())));
    ok &= write(out.filePath(QStringLiteral("medservis_zahid.csv")), medservis());
    ok &= write(out.filePath(QStringLiteral("demo_catalog.sql")), QByteArray::fromStdString(catalogSql()));
    return ok ? 0 : 1;
}
