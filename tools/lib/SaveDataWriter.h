#pragma once
// Writes save images ("savedata/savedata.sav") field by field at their file offsets, independent
// of the game's in-memory record, so tests can check the record's layout against it.
#include <cstdint>
#include <string>
#include <vector>

#include "game/framework/SaveData.h"

namespace tools {

using namespace Tavrin;

// The 100640 file bytes of the image (little-endian; padding bytes zero).
std::vector<std::uint8_t> encodeSaveImage(const stcSaveData& image);
// An image as the full reset leaves a zeroed one, with w = 1.0 in both restart positions as every
// saved copy has it.
stcSaveData freshSaveImage();
// Writes the encoded image to path, making the folders it lies in; false on a failure.
bool writeSaveImageFile(const std::string& path, const stcSaveData& image);

}  // namespace tools
