/*
 * Gathers the sample content in memory and then writes it out as the data tree under one root
 * folder. The registered parts fill one shared SampleContent, the box rows and the character bank
 * are added to it, and only then do the writers run: tables, scripts and stages, then fonts and
 * textures, then animation banks, then sound banks. The writers report failure through a bool, and
 * the entry function turns that, or a thrown standard exception, into an error text. The first
 * failure ends the run, and files written before it stay on disk.
 */
#include "tools/lib/SampleData.h"

#include <stdexcept>
#include <vector>

#include "game/framework/GameText.h"
#include "game/framework/SoundManager.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/GameFontWriter.h"
#include "tools/lib/MirrowWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleFont.h"
#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/TexturePackWriter.h"

namespace tools {

namespace {

// The name carries its own extension. The folder part of the path is the same for each table, so a
// table's place in the tree is decided here alone.
template <class T>
bool writeTable(const std::string& root, const std::string& name, const std::vector<T>& records) {
  return writeBytesFile(root + "/data/database/" + name, databaseTable(records, false));
}

// A table of records sorted by their leading id, as the game's lookups expect.
template <class T>
std::vector<T> sortedById(std::vector<T> records) {
  // The sort is stable, so records that share an id keep the order in which the content parts
  // added them.
  std::stable_sort(records.begin(), records.end(), [](const T& a, const T& b) { return a.id < b.id; });
  return records;
}

// Both language files get the same records, so the sample shows the same texts in either. For
// example "StringList" becomes StringList.dat and StringList_En.dat. The second file is not tried
// when the first fails.
template <class T>
bool writeTwins(const std::string& root, const std::string& name, const std::vector<T>& records) {
  const std::vector<T> sorted = sortedById(records);
  return writeTable(root, name + ".dat", sorted) && writeTable(root, name + "_En.dat", sorted);
}

// The tables are chained with &&, so the first one that fails keeps the later ones from being
// written. A new table belongs in one of the chains, wrapped in sortedById or written through
// writeTwins, which sorts by itself.
bool writeDatabase(const std::string& root, const SampleContent& c) {
  bool ok = writeTable(root, "Map.dat", sortedById(c.maps)) &&
            writeTable(root, "Texture.dat", sortedById(c.textures)) && writeTwins(root, "StringList", c.strings) &&
            writeTable(root, "Font.dat", sortedById(c.fonts)) &&
            writeTable(root, "StringListSe.dat", sortedById(c.sounds)) &&
            writeTable(root, "Chara.dat", sortedById(c.charas)) && writeTable(root, "Demo.dat", sortedById(c.demos));
  ok = ok && writeTable(root, "MapTable.dat", sortedById(c.mapTable)) &&
       writeTable(root, "MapTexture.dat", sortedById(c.mapTextures)) &&
       writeTable(root, "CollectionTable.dat", sortedById(c.collectionTable)) &&
       writeTable(root, "Collection.dat", sortedById(c.collections)) &&
       writeTable(root, "CollectionTexture.dat", sortedById(c.collectionTextures)) &&
       writeTable(root, "BlanAttackPattern.dat", sortedById(c.blanPatterns)) &&
       writeTable(root, "BlanAttackList.dat", sortedById(c.blanLists)) &&
       writeTable(root, "BlanAttackThorn.dat", sortedById(c.blanThorns)) &&
       writeTable(root, "ViolaAttackPattern.dat", sortedById(c.violaPatterns)) &&
       writeTable(root, "ViolaAttackList.dat", sortedById(c.violaLists)) &&
       writeTable(root, "ViolaAttackThorn.dat", sortedById(c.violaThorns)) &&
       writeTable(root, "ViolaAttackThornPattern.dat", sortedById(c.violaThornPatterns)) &&
       writeTable(root, "ViolaAttackBat.dat", sortedById(c.violaBats)) &&
       writeTable(root, "ViolaAttackKnife.dat", sortedById(c.violaKnives)) &&
       writeTable(root, "ViolaAttackKnifePattern.dat", sortedById(c.violaKnifePatterns)) &&
       writeTable(root, "ViolaChangeBg.dat", sortedById(c.violaBackgrounds)) &&
       writeTwins(root, "StringListMap", c.mapStrings) &&
       writeTwins(root, "StringListCollection", c.collectionStrings) &&
       writeTwins(root, "StringListNote", c.noteStrings) &&
       writeTable(root, "TimeAttack.dat", sortedById(c.timeAttacks)) &&
       writeTable(root, "TimeAttackTrophy.dat", sortedById(c.timeAttackTrophies));
  // The loops still run to their end after a failure, but ok is tested first, so nothing more is
  // written.
  for (const SampleScript& script : c.scripts) {
    // A script's name is a path below data/, and its text goes out byte for byte.
    ok = ok && writeBytesFile(root + "/data/" + script.name, Bytes(script.text.begin(), script.text.end()));
  }
  for (const auto& [stage, records] : c.stages) ok = ok && writeStageFile(root, stage, records, false);
  return ok;
}

bool writeFonts(const std::string& root) {
  for (int i = 0; i < Tavrin::kGameFontCount; ++i) {
    if (!writeGameFontFile(root, i, sampleGameFont(i))) return false;
  }
  return true;
}

// Puts the real resource index into every key that names the white texture (white) or one of the
// bank's further textures (which follow it).
void bindTextures(MrwSet& set, std::int32_t white, std::size_t further) {
  // Content parts cannot know a bank's final indices, so their keys hold placeholder values until
  // this step. A key is compared again after it has been rewritten, so the placeholders must stay
  // distinct from the real indices.
  for (MrwPart& part : set.parts) {
    for (MrwKey& key : part.keys) {
      if (key.resource == kSampleWhite) key.resource = white;
      for (std::size_t n = 0; n < further; ++n) {
        if (key.resource == sampleBankTexture(static_cast<int>(n)))
          key.resource = white + 1 + static_cast<std::int32_t>(n);
      }
    }
  }
}

bool writeBank(const std::string& root, int file, const std::vector<MrwSet>& sets, const std::vector<MrwGroup>& groups,
               const std::vector<MrwTexture>& textures) {
  MrwBank bank;
  // The bank's resources are its sets, its group tables, then its white 2 x 2 texture, then its
  // further textures.
  const auto white = static_cast<std::int32_t>(sets.size() + groups.size());
  // The loop takes a copy of each set, so the indices bound for this bank do not alter the
  // caller's content.
  for (MrwSet set : sets) {
    bindTextures(set, white, textures.size());
    bank.add(set);
  }
  for (const MrwGroup& group : groups) bank.add(group);
  MrwTexture texture;
  texture.name = "white";
  texture.width = texture.height = 2;
  // 16 bytes are four for each of the 2 x 2 texels, all at full value.
  texture.data.assign(16, 255);
  // The white texture has to be added before the extra ones, since bindTextures numbers them from
  // white + 1.
  bank.addTexture(texture);
  for (const MrwTexture& extra : textures) bank.addTexture(extra);
  return writeBytesFile(root + "/data/anime/" + std::to_string(file) + ".mrw", writeMrw(bank));
}

bool writeSoundBanks(const std::string& root, const SampleContent& c) {
  for (const auto& [name, bank] : c.soundBanks) {
    if (!writeBytesFile(root + "/" + Tavrin::clsSoundManager::kBankFolder + name, encodeSoundBankFile(bank))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool writeSampleDataTree(const std::string& root, std::string& error, int boxRows) {
  try {
    SampleContent content;
    // The parts all fill the same object, so they must have run before the two additions below and
    // before anything is written.
    for (const SampleContribution part : sampleContributions()) part(content);
    addSampleBoxRows(content.stages[kSampleFirstStage], kSampleFirstStage, boxRows);
    addSampleCharacterBank(content);
    if (!writeDatabase(root, content)) {
      error = "the database tables or stage files could not be written";
      return false;
    }
    if (!writeFonts(root) || !writeTexturePackFile(root, "common", content.commonTextures)) {
      error = "the fonts or the texture pack could not be written";
      return false;
    }
    for (const auto& [file, sets] : content.banks) {
      // Textures and groups are optional for a bank; a file number without an entry gets an empty
      // list.
      const auto extra = content.bankTextures.find(file);
      const auto groups = content.bankGroups.find(file);
      if (!writeBank(root, file, sets, groups != content.bankGroups.end() ? groups->second : std::vector<MrwGroup>{},
                     extra != content.bankTextures.end() ? extra->second : std::vector<MrwTexture>{})) {
        error = "the animation banks could not be written";
        return false;
      }
    }
    if (!writeSoundBanks(root, content)) {
      error = "the sound banks could not be written";
      return false;
    }
  } catch (const std::exception& fault) {
    // Font building reports bad designs and font numbers by throwing, so those messages reach the
    // caller here.
    error = fault.what();
    return false;
  }
  return true;
}

}  // namespace tools
