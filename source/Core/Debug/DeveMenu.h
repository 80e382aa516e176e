#pragma once
// Developer pages: modules register pages with CDeveMenuMgr; each page lays out short texts once
// per frame and the developer view draws the collected items over the picture. Main thread only.
#include <cstdint>
#include <vector>

namespace Dovk::Core::Debug {

struct SDeveDrawItem {
  const char* text = nullptr;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int32_t size = 0;
  std::uint32_t colour = 0;  // red in the lowest byte
  void* texture = nullptr;   // null for a text item
  std::int32_t width = 0;    // texture items only
  std::int32_t height = 0;
  bool outline = false;
};

// The input a page sees: 64 button bytes and a consumed flag. A page that uses the input clears
// the buttons and sets the flag, so later pages see nothing.
struct SDeveInput {
  std::uint8_t buttons[64] = {};
  bool consumed = false;
};

class CDeveMenu {
 public:
  enum EState : std::int32_t { STATE_HIDDEN = 0, STATE_RUNNING = 1, STATE_SHOWN = 2 };

  CDeveMenu() = default;
  virtual ~CDeveMenu() = default;
  virtual void beginFrame() = 0;
  virtual bool update(SDeveInput* input) = 0;
  virtual void draw() = 0;

  // Appends a text item with the page's outline flag.
  void addDrawItem(int x, int y, std::int32_t size, std::uint32_t colour, const char* text);
  // Copies a text into the page's text pool; null (and the pool marked full) when it does not fit.
  const char* copyText(const char* text);

  std::int32_t state() const { return m_state; }
  void setState(std::int32_t state) { m_state = state; }
  const std::vector<SDeveDrawItem>& drawItems() const { return m_drawItems; }

 protected:
  std::int32_t m_state = STATE_HIDDEN;
  std::vector<SDeveDrawItem> m_drawItems;
  // The text pool, set up by pages that keep texts.
  char* m_poolWrite = nullptr;
  char* m_poolEnd = nullptr;
  bool m_outline = false;
};

// A page of formatted texts kept in a 4096-byte pool that lives for one frame.
class CDeveTextMenu : public CDeveMenu {
 public:
  static constexpr std::size_t kPoolSize = 4096;

  CDeveTextMenu();
  void beginFrame() override;

  // Formats a text into the pool and adds it at (x, y) with the current size and the colour; when
  // the pool is full the item gets a null text.
  void print(int x, int y, std::uint32_t colour, const char* format, ...) __attribute__((format(printf, 5, 6)));

  void setTextSize(std::int32_t size) { m_textSize = size; }
  std::int32_t textSize() const { return m_textSize; }
  void setColour(std::uint32_t colour) { m_colour = colour; }
  void setOutline(bool outline) { m_outline = outline; }

 protected:
  alignas(4) char m_pool[kPoolSize];
  std::int32_t m_textSize = 16;
  std::uint32_t m_colour = 0xFFFFFFFF;
};

class CDeveMenuMgr {
 public:
  static CDeveMenuMgr* s_singleton;
  static void create();
  static void release();

  CDeveMenuMgr();
  ~CDeveMenuMgr();

  // The manager owns the page from now on.
  void addPage(CDeveMenu* page) { m_pages.push_back(page); }
  // beginFrame on every page, then update on the current page and pages running or shown.
  void update(SDeveInput* input);
  // Draws the current page and the shown pages and gathers their items.
  void collectDrawItems();

  const std::vector<SDeveDrawItem>& drawItems() const { return m_drawItems; }
  const std::vector<CDeveMenu*>& pages() const { return m_pages; }
  CDeveMenu* currentPage() const { return m_currentPage; }
  void setCurrentPage(CDeveMenu* page) { m_currentPage = page; }

 private:
  std::vector<CDeveMenu*> m_pages;
  CDeveMenu* m_currentPage = nullptr;
  std::vector<SDeveDrawItem> m_drawItems;
};

}  // namespace Dovk::Core::Debug
