#pragma once
// Layout files: one line, an update statement of TCONFIG_LOADPRICE for the supplier with an
// EDRPOU code, in a file named after that code with the extension ".sql".
//
// The file is never executed. Reading accepts only a first line of exactly the written form
// (and nothing after it but line ends), takes the numbers, the check-point text and the
// EDRPOU code out of it and applies them with a parameterised update to that one
// supplier's layout row. A file of any other content changes nothing.

#include <QString>

#include <array>

namespace zfb {
class Dataset;
class Transaction;
}

namespace zprice {

// The numbers of the file in their order: FBEGINROW, FGOOD, ... FFINDCOL.
constexpr int kExchangeNumberCount = 19;
const std::array<const char*, kExchangeNumberCount>& exchangeColumns();

struct LayoutFile {
    std::array<int, kExchangeNumberCount> numbers{};
    QString checkPoints;
    QString edrpou;
};

// The line for the current row of a layout list (ibqConfig_LoadPrice: the layout columns and
// FEDRPOU).
QString fLayoutExportLine(const LayoutFile& layout);
// The file's content taken from a row of the layout list.
LayoutFile fLayoutOfRow(const zfb::Dataset& row);

// Parses the text of a layout file; false with the translated reason in *error.
bool fParseLayoutFile(const QString& text, LayoutFile* layout, QString* error);

// Writes the layout file of the current row of the layout list into folder (replacing a
// file of that name); its path in *path. A supplier without an EDRPOU code, or with one that
// is not digits, writes nothing: false with the reason in *error.
bool fExportLayout(const zfb::Dataset& row, const QString& folder, QString* path, QString* error);

enum class ImportResult { Applied, NotFound, Refused };
// Reads a layout file and applies it (committed). Applied: the supplier's key in
// *supplierId. NotFound: no supplier with that code, or no layout row for it; nothing
// changed. Refused: the file is not a layout file or the database failed; the reason in
// *error, nothing changed.
ImportResult fImportLayout(zfb::Transaction& tr, const QString& path, qint64* supplierId, QString* error);

}  // namespace zprice
