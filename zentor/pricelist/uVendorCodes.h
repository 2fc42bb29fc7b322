#pragma once
// A manufacturer's codes taken from one of its barcodes.

#include <QString>

namespace zfb {
class Query;
}

// When the barcode has exactly 13 characters, sets the manufacturer's code (FCODE) to its
// first 7 characters and its country code (FCNTRCODE) to its first 3, by one parameterised
// update on the statement, and commits retaining when `commit` is set; true then. Any other
// length does nothing and gives false. A failure traces
// "ERROR uRepairs.fUpdateCodesVendors-" + barcode + the error and gives false.
bool fUpdateCodesVendors(qint64 vendorId, const QString& barcode, zfb::Query& statement, bool commit = true);
