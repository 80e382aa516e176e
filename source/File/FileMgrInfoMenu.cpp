/*
 * Shows file manager figures as text and handles the buttons that open and scroll its file list.
 * update turns the input record into two members, the list switch and the scroll offset; draw
 * reads them and queries the manager afresh on each call, so no file data is kept in between. The
 * queue counts appear whenever a manager exists, the totals and rows just while the list is on.
 */
#include "source/File/FileMgrInfoMenu.h"

#include <cstring>

#include "source/File/FileMgr.h"

namespace Dovk::File {

namespace {
// Clearing the buttons as well as setting the flag means a later reader of the same record finds
// nothing pressed, even if it ignores consumed.
void consume(Core::Debug::SDeveInput* input) {
  std::memset(input->buttons, 0, sizeof input->buttons);
  input->consumed = true;
}
}  // namespace

bool CFileMgrInfoMenu::update(Core::Debug::SDeveInput* input) {
  if (input == nullptr) return false;
  if (input->buttons[46] != 0 && input->buttons[56] != 0) {
    m_listShown = !m_listShown;
    consume(input);
    return false;
  }
  if (!m_listShown) return false;
  if (input->buttons[35] != 0) ++m_scroll;
  if (input->buttons[34] != 0 && m_scroll > 0) --m_scroll;
  consume(input);
  return false;
}

void CFileMgrInfoMenu::draw() {
  CFileMgr* manager = CFileMgr::s_singleton;
  if (manager == nullptr) return;
  print(0, 0, 0xFFFFFF00u, "File Mgr Info (START+L Btn To FileList On/Off)");
  print(0, 16, 0xFFFFFFFFu, "async commands %d", static_cast<int>(manager->queuedCount(FILE_RING_ASYNC)));
  print(0, 32, 0xFFFFFFFFu, "async high commands %d", static_cast<int>(manager->queuedCount(FILE_RING_ASYNC_HIGH)));
  print(0, 48, 0xFFFFFFFFu, "sync high commands %d", static_cast<int>(manager->queuedCount(FILE_RING_SYNC)));
  if (!m_listShown) return;

  double onMemory = 0.0;
  double total = 0.0;
  double totalPacked = 0.0;
  int withDescriptor = 0;
  // The totals take in files scrolled out of view too, hence a separate pass before the rows.
  for (std::int32_t i = 0; i < manager->madeCount(); ++i) {
    CFile& file = manager->fileAt(i);
    if (file.state() == CFile::STATE_CLOSED || file.openedByCache()) continue;
    if (file.buffer() != nullptr) onMemory += file.size() / 1024.0;
    total += file.size() / 1024.0;
    totalPacked += file.packedSize() / 1024.0;
    if (file.descriptor() >= 0) ++withDescriptor;
  }
  print(0, 96, 0xFFFFFFFFu, "OnMemory %.2fKB", onMemory);
  print(0, 112, 0xFFFFFFFFu, "%-48s sz:%10.2fKB csz:%10.2fKB P_Open:%d", "total", total, totalPacked,
        withDescriptor + 2);
  int y = 128;
  std::int32_t shown = 0;
  for (std::int32_t i = 0; i < manager->madeCount() && y < 448; ++i) {
    CFile& file = manager->fileAt(i);
    if (file.state() == CFile::STATE_CLOSED || file.openedByCache()) continue;
    // shown counts files that pass the filter, not pool indexes: with m_scroll 2 the first two
    // such files are skipped and the third lands at y 128.
    if (shown++ < m_scroll) continue;
    print(0, y, 0xFFFFFFFFu, "%s%s%-48s sz:%10.2fKB csz:%10.2fKB", file.descriptor() >= 0 ? "P" : " ",
          file.buffer() != nullptr ? "*" : " ", file.name(), file.size() / 1024.0, file.packedSize() / 1024.0);
    y += 16;
  }
}

}  // namespace Dovk::File
