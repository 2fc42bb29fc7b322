#pragma once
// Record helpers that insert one catalog row by named parameters. On failure each logs
// "ERROR uInsDelUpd." + its name + "-" + the row's main text + the error, and returns false.

#include "common/Feedback.h"
#include "platform/fb/Query.h"

#include <QString>

// tgoods(id, fname, ftype).
bool fInsertGoods(qint64 id, int type, const QString& name, bool commit, zentor::Feedback* memo, zfb::Query& statement);
// tvendors(id, fname, fname_rus = fname, ftype, fcode, fcode2, fcntrcode); the codes as text.
bool fInsertVendors(qint64 id, int type, const QString& name, const QString& code1, const QString& code2,
                    const QString& countryCode, bool commit, zentor::Feedback* memo, zfb::Query& statement);
// An alias of a goods name; the key from GEN_TLISTGOODS_ID.
bool fInsertListgoods(qint64 goodsId, const QString& alias, zfb::Query& statement, bool commit, zentor::Feedback* memo);
// A goods card; always committed (retaining). The UKTZED code is cleaned first (fCleanUktzed):
// one that is not an even number of 4 to 10 digits is stored empty.
bool fInsertGoodsVendors(qint64 id, qint64 goodsId, qint64 vendorId, qint64 typeId, qint64 subtypeId, qint64 substanceId,
                         qint64 morion, int box, int markup, const QString& barcode, const QString& uktzed,
                         const QString& gauge, zfb::Query& statement, zentor::Feedback* memo);
