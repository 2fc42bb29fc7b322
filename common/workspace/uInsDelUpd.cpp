/*
 * Inserts rows into the goods, vendors, name-list and goods-vendor tables through a query the
 * caller passes in. Each insert hands its SQL and a binding lambda to one helper. The helper
 * closes, prepares, binds, executes and, when asked, commits. It turns any standard exception into
 * a logged error line and a false result.
 */
#include "common/workspace/uInsDelUpd.h"

#include "common/uUtils.h"
#include "platform/fb/Database.h"
#include "common/workspace/uSQLFunc.h"

namespace {

// The statement is closed before it is prepared again, so the same query can be passed from one
// insert to the next. Binding follows prepare. Only std::exception is caught; anything else
// propagates.
template <typename Bind>
bool run(const char* helper, const QString& mainText, const QString& sql, bool commit, zentor::Feedback* memo,
         zfb::Query& statement, Bind&& bind)
{
    try {
        statement.close();
        statement.prepare(sql);
        bind(statement);
        statement.execute();
        // commitRetaining commits the work but keeps the transaction open for the statements that
        // follow.
        if (commit)
            statement.transaction().commitRetaining();
        return true;
    } catch (const std::exception& e) {
        // The log line names the routine and the row (its name or its id), with the database's
        // error text on a second line. Nothing is rethrown, so the caller sees only false.
        pLogLine(memo, QStringLiteral("ERROR uInsDelUpd.") + QLatin1String(helper) + QLatin1Char('-') + mainText +
                           QStringLiteral("\r\n") + zfb::errorText(e));
        return false;
    }
}

}  // namespace

bool fInsertGoods(qint64 id, int type, const QString& name, bool commit, zentor::Feedback* memo, zfb::Query& statement)
{
    return run("fInsertGoods", name, QStringLiteral("INSERT INTO tgoods(id,fname,ftype)VALUES(:id,:fname,:ftype)"), commit,
               memo, statement, [&](zfb::Query& q) {
                   q.setInt("id", id);
                   q.setText("fname", name);
                   q.setInt("ftype", type);
               });
}

bool fInsertVendors(qint64 id, int type, const QString& name, const QString& code1, const QString& code2,
                    const QString& countryCode, bool commit, zentor::Feedback* memo, zfb::Query& statement)
{
    return run("fInsertVendors", name,
               QStringLiteral("INSERT INTO tvendors(id,fname,fname_rus,ftype,fcode,fcode2,fcntrcode)"
                              "VALUES(:id,:fname,:fname_rus,:ftype,:fcode,:fcode2,:fcntrcode)"),
               commit, memo, statement, [&](zfb::Query& q) {
                   q.setInt("id", id);
                   q.setText("fname", name);
                   // The Russian-name column receives the same name as the main one.
                   q.setText("fname_rus", name);
                   q.setInt("ftype", type);
                   // Empty codes are stored as null (a number column cannot take an empty text).
                   auto code = [&](const char* p, const QString& v) {
                       // A code made only of spaces counts as empty; any other code is stored
                       // trimmed.
                       if (v.trimmed().isEmpty())
                           q.setNull(QLatin1String(p));
                       else
                           q.setText(QLatin1String(p), v.trimmed());
                   };
                   code("fcode", code1);
                   code("fcode2", code2);
                   code("fcntrcode", countryCode);
               });
}

bool fInsertListgoods(qint64 goodsId, const QString& alias, zfb::Query& statement, bool commit, zentor::Feedback* memo)
{
    // The list row's id comes from the generator inside the statement, so no id is passed in, and
    // each call takes the next value.
    return run("fInsertListgoods", alias,
               QStringLiteral("INSERT INTO tlistgoods(id,fname,fgoods_id)VALUES(GEN_ID(GEN_TLISTGOODS_ID,1),:fname,:fgoods_id)"),
               commit, memo, statement, [&](zfb::Query& q) {
                   q.setText("fname", alias);
                   q.setInt("fgoods_id", goodsId);
               });
}

bool fInsertGoodsVendors(qint64 id, qint64 goodsId, qint64 vendorId, qint64 typeId, qint64 subtypeId, qint64 substanceId,
                         qint64 morion, int box, int markup, const QString& barcode, const QString& uktzed,
                         const QString& gauge, zfb::Query& statement, zentor::Feedback* memo)
{
    // This row is named in the log by its id, since it has no name. This insert always commits;
    // there is no commit flag.
    return run("fInsertGoodsVendors", QString::number(id),
               QStringLiteral("INSERT INTO tgoodsvendors(id,fgoods_id,fvendors_id,ftype_id,fsubtype_id,fsubstance_id,"
                              "fmorion,fbox,fmarkup,fbarcode,fuzdk,fgauge)VALUES(:id,:fgoods_id,:fvendors_id,:ftype_id,"
                              ":fsubtype_id,:fsubstance_id,:fmorion,:fbox,:fmarkup,:fbarcode,:fuzdk,:fgauge)"),
               true, memo, statement, [&](zfb::Query& q) {
                   q.setInt("id", id);
                   q.setInt("fgoods_id", goodsId);
                   q.setInt("fvendors_id", vendorId);
                   q.setInt("ftype_id", typeId);
                   q.setInt("fsubtype_id", subtypeId);
                   q.setInt("fsubstance_id", substanceId);
                   q.setInt("fmorion", morion);
                   q.setInt("fbox", box);
                   q.setInt("fmarkup", markup);
                   q.setText("fbarcode", barcode);
                   // The customs code is stored cleaned, so a code that does not clean to an even
                   // 4 to 10 digits is stored as the empty text fCleanUktzed returns.
                   q.setText("fuzdk", fCleanUktzed(uktzed));
                   q.setText("fgauge", gauge);
               });
}
