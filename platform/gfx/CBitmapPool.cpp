#include "platform/gfx/CBitmapPool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// A black bitmap of the size; null without the memory for it.
std::unique_ptr<CBitmap> NewBitmap(int width, int height) {
  try {
    auto bitmap = std::make_unique<CBitmap>();
    if (bitmap->CreateBitmap(width, height)) return bitmap;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

}  // namespace

CBitmapPool::CBitmapPool(int width, int height, size_t keptIdle, Charge charge)
    : m_width(width), m_height(height), m_keptIdle(keptIdle), m_charge(std::move(charge)) {}

CBitmapPool::~CBitmapPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopMaking = true;
  }
  if (m_maker.joinable()) m_maker.join();
}

void CBitmapPool::MakeAhead(size_t count) {
  if (count == 0 || m_maker.joinable()) return;
  Reserve(count);
  size_t making = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Charged and neither lent nor made yet.
    const size_t unmade =
        m_charges.size() - m_lent - m_idle.size() - m_madeAhead.size() - m_makingAhead;
    making = std::min(count, unmade);
    if (making == 0) return;
    m_makingAhead += making;
  }
  // The makings the thread does not get to are taken back.
  auto giveUp = [this](size_t left) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_makingAhead -= left;
    m_madeOne.notify_all();
  };
  try {
    m_maker = std::thread([this, making, giveUp] {
      size_t left = making;
      while (left > 0) {
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          if (m_stopMaking) break;
        }
        --left;
        // Without memory the rest are made as they are lent, if at all.
        if (!MakeOneAhead()) break;
      }
      giveUp(left);
    });
  } catch (const std::system_error&) {
    giveUp(making);
  }
}

bool CBitmapPool::MakeOneAhead() {
  std::unique_ptr<CBitmap> bitmap = NewBitmap(m_width, m_height);
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_makingAhead;
  bool made = false;
  if (bitmap != nullptr) {
    try {
      m_madeAhead.push_back(std::move(bitmap));
      made = true;
    } catch (const std::bad_alloc&) {
    }
  }
  m_madeOne.notify_all();
  return made;
}

void CBitmapPool::MakeReady(size_t count) {
  Reserve(count);
  size_t making = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t ready = m_idle.size() + m_madeAhead.size();
    const size_t unmade = m_charges.size() - m_lent - ready - m_makingAhead;
    making = ready >= count ? 0 : std::min(count - ready, unmade);
    m_makingAhead += making;
  }
  for (; making > 0; --making) MakeOneAhead();
}

void CBitmapPool::WaitForMadeAhead(size_t count, const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_makingAhead > 0 && m_madeAhead.size() + m_idle.size() < count && !(stop && stop()))
    m_madeOne.wait_for(lock, std::chrono::milliseconds(5));
}

void CBitmapPool::Reserve(size_t count) {
  std::vector<std::shared_ptr<void>> added;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Charged and not lent: idle, or reserved and not yet made.
    const size_t ready = m_charges.size() - m_lent;
    if (ready >= count) return;
    added.reserve(count - ready);
    for (size_t i = ready; i < count; ++i)
      added.push_back(m_charge ? m_charge(BitmapBytes()) : nullptr);
    m_charges.insert(m_charges.end(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
  }
}

std::unique_ptr<CBitmap> CBitmapPool::Lend(bool& stale) {
  stale = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A bitmap on its way is not made twice.
    m_madeOne.wait(
        lock, [this] { return !m_madeAhead.empty() || m_makingAhead == 0 || !m_idle.empty(); });
    if (!m_madeAhead.empty()) {
      std::unique_ptr<CBitmap> bitmap = std::move(m_madeAhead.back());
      m_madeAhead.pop_back();
      ++m_lent;
      return bitmap;
    }
    if (!m_idle.empty()) {
      std::unique_ptr<CBitmap> bitmap = std::move(m_idle.back());
      m_idle.pop_back();
      ++m_lent;
      stale = true;
      return bitmap;
    }
    if (m_charges.size() <= m_lent + m_madeAhead.size() + m_makingAhead) return nullptr;
    // Counted as lent while it is made, so that no other call takes its charge.
    ++m_lent;
  }
  std::unique_ptr<CBitmap> bitmap = NewBitmap(m_width, m_height);
  if (bitmap == nullptr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_lent;
  }
  return bitmap;
}

void CBitmapPool::GiveBack(std::unique_ptr<CBitmap> bitmap) {
  if (bitmap == nullptr) return;
  std::shared_ptr<void> freed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lent > 0) --m_lent;
    const bool fits = bitmap->Width() == m_width && bitmap->Height() == m_height;
    if (fits && m_idle.size() + m_madeAhead.size() < m_keptIdle) {
      try {
        m_idle.push_back(std::move(bitmap));
        return;
      } catch (const std::bad_alloc&) {
        // No room in the list: the bitmap goes.
      }
    }
    // The bitmap goes, and with it one charge.
    if (m_charges.size() > m_lent + m_idle.size() + m_madeAhead.size() + m_makingAhead) {
      freed = std::move(m_charges.back());
      m_charges.pop_back();
    }
  }
  // Freed outside the lock.
  bitmap.reset();
}

size_t CBitmapPool::Idle() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_idle.size() + m_madeAhead.size();
}

size_t CBitmapPool::Charged() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_charges.size();
}

}  // namespace platform
