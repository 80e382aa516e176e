#pragma once
// The load item of one database or stage file: reads the whole file, then parses it into its
// record table (sorted insert). One item per file, on load queue 1.
//
// A file that cannot be opened or read, or that is short or damaged, is reported on the debug
// output ("Database: <path>: <why>\n") and leaves the table unchanged; the item completes either
// way, so the queue goes on. Main thread only, like every load item.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/DatabaseFile.h"
#include "game/framework/LoadQueue.h"
#include "source/File/File.h"

namespace Tavrin {

// The file part shared by every record kind: the file is opened through the engine's file manager
// (default route, ring 0, past the file cache) and read whole on its checker thread; the item
// polls until the file is idle.
class clsLoadQueueDatabaseFile : public clsLoadQueue {
 public:
  explicit clsLoadQueueDatabaseFile(std::string path);
  ~clsLoadQueueDatabaseFile() override;
  // Opens the file and requests a read of all of it into the buffer.
  void start() override;
  // True once the read has finished (or the file could not be opened).
  bool isComplete() override;
  void finish() override { parse(); }
  int getKind() const override { return kLoadKindDatabase; }

  virtual void parse() = 0;
  const std::string& path() const { return path_; }

 protected:
  // The whole file, or null with the reason reported when it could not be read.
  const std::vector<std::uint8_t>* fileBytes();
  void reportRefusal(const stcDbFileResult& result) const;

 private:
  std::vector<std::uint8_t> buffer_;
  std::string path_;
  Dovk::File::CFileRef file_;  // retained; empty until started, and when the open failed
};

template <class T>
class clsLoadQueueDatabase : public clsLoadQueueDatabaseFile {
 public:
  // A table that outlives the item (the static tables of g_dbTables).
  clsLoadQueueDatabase(std::vector<T>& table, std::string path)
      : clsLoadQueueDatabaseFile(std::move(path)), table_(std::shared_ptr<std::vector<T>>(), &table) {}
  // A table the item keeps alive until it has filled it (a stage slot's table).
  clsLoadQueueDatabase(std::shared_ptr<std::vector<T>> table, std::string path)
      : clsLoadQueueDatabaseFile(std::move(path)), table_(std::move(table)) {}

  void parse() override {
    const std::vector<std::uint8_t>* bytes = fileBytes();
    if (bytes == nullptr) return;
    const stcDbFileResult result = dbParseTable(bytes->data(), bytes->size(), *table_, kDbBlockDecoder);
    if (!result) reportRefusal(result);
  }

 private:
  std::shared_ptr<std::vector<T>> table_;
};

}  // namespace Tavrin
