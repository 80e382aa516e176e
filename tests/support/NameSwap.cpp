#include "tests/support/NameSwap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

NameSwapper::NameSwapper(std::string target, std::vector<Source> sources)
    : target_(std::move(target)), sources_(std::move(sources)) {
  thread_ = std::thread([this] {
    const std::string staged = target_ + ".swap";
    for (std::size_t next = 0; !done_.load(); next = (next + 1) % sources_.size()) {
      const Source& source = sources_[next];
      ::unlink(staged.c_str());
      const int made = source.symbolic ? ::symlink(source.path.c_str(), staged.c_str())
                                       : ::link(source.path.c_str(), staged.c_str());
      if (made == 0 && std::rename(staged.c_str(), target_.c_str()) == 0) swaps_.fetch_add(1);
    }
    ::unlink(staged.c_str());
  });
}

NameSwapper::~NameSwapper() {
  done_ = true;
  thread_.join();
}

FifoWaitBackstop::FifoWaitBackstop(std::vector<std::string> fifos, std::chrono::seconds limit)
    : fifos_(std::move(fifos)), limit_(limit), lastStep_(std::chrono::steady_clock::now()) {
  thread_ = std::thread([this] { watch(); });
}

FifoWaitBackstop::~FifoWaitBackstop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FifoWaitBackstop::step() {
  std::lock_guard lock(mutex_);
  lastStep_ = std::chrono::steady_clock::now();
}

void FifoWaitBackstop::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Once released, every later wait is freed at once: the test has failed and only ends.
    const auto deadline = lastStep_ + limit_;
    if (!released_ && std::chrono::steady_clock::now() < deadline) {
      wake_.wait_until(lock, deadline);
      continue;
    }
    released_ = true;
    // An open waiting for the other end of a FIFO returns once that end has been opened, even if
    // it is closed again at once; opened for both reading and writing, the FIFO frees either kind.
    lock.unlock();
    for (const std::string& fifo : fifos_) {
      const int end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (end >= 0) ::close(end);
    }
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(10));
  }
}

}  // namespace testsupport
