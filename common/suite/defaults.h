// The values kx-main stores in the common area (and a satellite started with
// --db uses for development).
#pragma once
#include <string>

#include "common/suite/common_area.h"

namespace kx {

struct DefaultsOptions {
    bool mono = false;
    bool sound = true;
    std::string insertText1;
    std::string insertText2;
};

// Colours, key codes, character sets, texts, printer codes, type and mode
// constants, flags. Does not touch the database members.
void FillCommonDefaults(CommonArea& c, const DefaultsOptions& opts);

// Opens the database named by its base name or one of its three file names
// (with or without a path, any case) and fills the running common area's
// database members: field table, file names, record lengths, recordCount,
// entry-form members, dataPath, databaseName, sortInfoFileName, last sort.
// Throws SuiteError with a message naming the file and the fault.
void LoadDatabaseIntoCommonArea(const std::string& base);

// Epson ESC/P codes: regular (10 cpi), elite (12 cpi), compressed, 6 and 8 lpi.
extern const char* const kPrinterCodes[5];

}  // namespace kx
