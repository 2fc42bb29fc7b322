#pragma once
// Orders: the order quantities of the price lines (tprice.FORDER), the order of one supplier
// frozen into the order archive (torderarch with its torderarchitems), the order form made
// from the blank, the mail to the supplier, and order quantities loaded from a workbook.
//
// Every routine works on the data module's one transaction and tells the user through the
// Feedback; none touches a window. A routine that changes several rows does it as one unit
// of work: inside a savepoint, committed retaining at its end; when a step fails the
// savepoint is rolled back, so nothing of it stays and the caller's earlier work is kept.
// Failures are logged as "Ошибка-" + the text and given back in *error.

#include "common/Feedback.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class TdmPrice;

namespace zentor {

// "Создать заказ": copies the ordered lines (FORDER > 0) of the supplier into a new archive
// entry (sum, now, unsent) with one item per line, in the order of the ordered-lines list,
// and clears the supplier's quantities. Without ordered lines: "Данных по запросу не
// найдено", false. *archiveId receives the new entry's key.
bool fCreateOrder(TdmPrice& dm, qint64 supplierId, Feedback& fb, qint64* archiveId = nullptr, QString* error = nullptr);

// "Обнулить заказ": asks "Вы действительно хотите очистить заказ по поставщику "name"?" and
// on yes clears the supplier's quantities. Without ordered lines: "Данных по запросу не
// найдено". True when the quantities were cleared.
bool fClearOrder(TdmPrice& dm, qint64 supplierId, const QString& supplierName, Feedback& fb, QString* error = nullptr);

// "Пересчитать заказы": every ordered quantity goes to the present line (FTYPE 1) of its goods
// with the highest FTOTAL, then the lowest price; of two quantities of one goods the later
// one (by line key) stays. A goods without a present line keeps its quantity where it was.
// The progress counts the quantities.
bool fRecalcOrders(TdmPrice& dm, Feedback& fb, QString* error = nullptr);

// "Изменить": the quantity `text` (a whole number, 0 or more) replaces `oldQuantity` on the
// supplier's ordered line of the goods with the supplier code `codeOut` (null for none).
// Another text is refused with "Неверное количество-" + text, nothing changed.
bool fChangeOrder(TdmPrice& dm, qint64 supplierId, qint64 goodsId, const QVariant& codeOut, qint64 oldQuantity,
                  const QString& text, Feedback& fb, QString* error = nullptr);

// The double click in the lines of the current goods: `quantity` goes to price line `priceId`
// and every other line of goods `goodsId` loses its quantity.
bool fMoveOrder(TdmPrice& dm, qint64 goodsId, qint64 priceId, qint64 quantity, Feedback& fb, QString* error = nullptr);

// "Подкорректировать": every item of the archive entry puts its quantity back on the
// supplier's line of its goods (the line of the item's supplier code when the supplier has
// several), then the entry and its items are deleted. An item whose goods the supplier no
// longer offers refuses the whole correction (the entry stays), naming the goods.
bool fCorrectOrder(TdmPrice& dm, qint64 archiveId, Feedback& fb, QString* error = nullptr);

// "Удалить заказ": deletes the archive entry together with its items.
bool fDeleteOrder(TdmPrice& dm, qint64 archiveId, Feedback& fb, QString* error = nullptr);

// The order form of an archive entry from the blank "order0.xls" as fFindBlank looks it up
// (blankFolder, then the program's own blanks; the log says when there is none and the form
// is plain): saved to `target`, or opened for the user when target is empty ("Окрыть в
// Excel"). A target where the blank is looked for is refused.
bool fOrderForm(TdmPrice& dm, qint64 archiveId, const QString& target, const QString& blankFolder, Feedback& fb,
                QString* error = nullptr);

// The sending part of the mail settings (the first row of TCONFIG_EMAIL), the password
// opened with the installation's key.
struct OrderMailSettings {
    QString fromName, fromAddress, host, port, login, password;
};
// fCheckEmail: an SMTP host, login and password are set; otherwise "Отсутствуют настройки
// эл.почты". keyFile opens a protected password.
bool fCheckEmail(TdmPrice& dm, const QString& keyFile, OrderMailSettings* settings, QString* error = nullptr);

// The send methods of the settings (" Методы отправки ").
enum class SendMethod { WithoutCheck = 0, WithCheck = 1, Localized = 2 };

// "Отправить заказ": checks the mail settings and the supplier's mailbox (each missing one
// with a text of its own), asks before sending an order already sent (No the default; on No
// nothing happens and the result is false), writes the order form
// to the program folder (formFile, "order0.xlsx" there), mails it with the subject "ORDER-" +
// key by the method, and marks the entry sent (fConfigSending): "без проверки" whatever the
// outcome, the other two only after a successful send. True when the entry was marked sent.
struct SendOrderContext {
    SendMethod method = SendMethod::Localized;
    QString blankFolder;
    QString formFile;  // where the form to send is written
    QString keyFile;   // opens the stored mail password
};
bool fSendOrder(TdmPrice& dm, qint64 archiveId, const SendOrderContext& context, Feedback& fb, QString* error = nullptr);

// Marks the archive entry sent: its date becomes now, its send mark 1.
bool fConfigSending(TdmPrice& dm, qint64 archiveId, Feedback& fb, QString* error = nullptr);

// "Загрузить заказ из файла": the workbook's rows after the heading hold a goods name and a
// quantity. Each name is looked up exactly (letter case counts) among the standard names of
// the price lines, then among their aliases, the cheapest line first, and the quantity set
// there. Names found nowhere go to notFoundFile (one a line); then the duplicate names repair
// runs with the highest key surviving. A row whose quantity is not a whole number ends the
// import with "Ошибка в строке-" + row + " " + reason (the rows before it stay).
bool fLoadOrder(TdmPrice& dm, const QString& fileName, const QString& notFoundFile, Feedback& fb,
                QStringList* notFound = nullptr, QString* error = nullptr);

// The file of the names fLoadOrder did not find: "notfount.txt" in the export folder
// (fExportFolder of the setting leExportFolder).
QString fNotFoundFile(const QString& exportFolder);

}  // namespace zentor
