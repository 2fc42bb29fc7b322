#pragma once
// Fills a suggestion index with the standard names of the workspace: goods names, or
// manufacturers when `vendors` is set. False with the database's text in *error.

#include "zentor/matching/uSuggest.h"

#include <QString>

class TdmPrice;

bool fBuildSuggestIndex(TdmPrice& dm, bool vendors, zentor::SuggestIndex& index, QString* error);
