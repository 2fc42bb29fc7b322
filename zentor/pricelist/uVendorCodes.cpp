/*
 * Sets a manufacturer's FCODE and FCNTRCODE from one 13-character barcode by a parameterised
 * update on a statement the caller passes in and keeps.
 */
#include "zentor/pricelist/uVendorCodes.h"

#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"

bool fUpdateCodesVendors(qint64 vendorId, const QString& barcode, zfb::Query& statement, bool commit)
{
    if (barcode.size() != 13)
        return false;
    static const QString sql = QStringLiteral("UPDATE tvendors SET fcode=:fcode,fcntrcode=:fcntrcode WHERE id=:id");
    try {
        // The statement is prepared again only when it holds other SQL or is unprepared, so
        // repeated calls reuse one prepared update.
        if (statement.sql() != sql || !statement.isPrepared())
            statement.prepare(sql);
        // For 4820000123456, FCODE becomes 4820000 and FCNTRCODE becomes 482.
        statement.setText("fcode", barcode.left(7));
        statement.setText("fcntrcode", barcode.left(3));
        statement.setInt("id", vendorId);
        statement.execute();
        if (commit)
            statement.transaction().commitRetaining();
        return true;
    } catch (const zfb::Error& e) {
        zlog::trace(QStringLiteral("ERROR uRepairs.fUpdateCodesVendors-") + barcode + QStringLiteral("\r\n") + e.message());
        return false;
    }
}
