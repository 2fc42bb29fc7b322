#pragma once
// The catalog codes of the workspace: which stored procedure gives a new key to a directory
// dataset, by the dataset's tag (the directories of every deliverable use the same tags).

#include <QString>

namespace zws {

// "SP_GEN_TGOODS_ID" for 14; empty for a tag without one.
QString keyProcedureOfTag(int tag);

}  // namespace zws
