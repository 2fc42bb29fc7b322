/*
 * Maps a directory dataset's tag to the stored procedure that gives it new keys, by position in a
 * fixed table that starts at tag 11.
 */
#include "common/workspace/uCatalogCodes.h"

#include <iterator>

namespace zws {

namespace {

// The key procedures of the directory datasets, from tag kFirstKeyTag on.
const char* const kKeyProcedures[] = {
    "SP_GEN_TSUPPLIERS_ID", "SP_GEN_TCLIENTS_ID", "SP_GEN_TVENDORS_ID",  "SP_GEN_TGOODS_ID",      "SP_GEN_TUSERS_ID",
    "SP_GEN_TSALES_ID",     "SP_GENSALES_ID",     "SP_GEN_TLISTVENDORS_ID", "SP_GEN_TLISTGOODS_ID", "SP_GEN_TCODEOUT_ID",
    "SP_GEN_TPAYMENT_ID",   "SP_GEN_TSTORES_ID",  "SP_GEN_TKASSA_ID",    "SP_GEN_TMORION_ID",     "SP_GEN_TDEFECTURE_ID",
    "SP_GEN_TTYPE_ID",      "SP_GEN_TSUBTYPE_ID", "SP_GEN_TSUBSTANCE_ID", "SP_GEN_TDOCTORS_ID",   "SP_GEN_TGOODSVENDORS_ID",
    "SP_GEN_TPARAMS_ID",    "SP_GEN_TINVOICEITEMS_ID",
};
constexpr int kFirstKeyTag = 11;

}  // namespace

QString keyProcedureOfTag(int tag)
{
    const int i = tag - kFirstKeyTag;
    // Tags below 11 or past the table's end give empty text. Tag 14 gives index 3,
    // SP_GEN_TGOODS_ID.
    if (i < 0 || i >= int(std::size(kKeyProcedures)))
        return {};
    return QLatin1String(kKeyProcedures[i]);
}

}  // namespace zws
