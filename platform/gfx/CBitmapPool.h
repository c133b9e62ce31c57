#pragma once
// Bitmaps of one size lent to the frames of an export and given back when
// a frame is done with them, so that the next frame draws into memory that
// is already there instead of fresh pages. The pool counts what it holds:
// each bitmap it has made or may make holds a charge, a token the charge
// function gives, taken before the bitmap is lent and dropped when the
// bitmap is freed. Lending happens on one thread; bitmaps come back from
// any thread. Bitmaps may be made ahead on a thread of the pool's own, so
// that the first frames do not pay for fresh memory on the lending thread.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/CBitmap.h"

namespace platform {

class CBitmapPool {
public:
  // The token that counts `bytes` while it lives; the function throws
  // (std::bad_alloc) when the memory may not be taken.
  using Charge = std::function<std::shared_ptr<void>(size_t bytes)>;

  // Bitmaps of width x height; at most `keptIdle` of them are kept while
  // no frame uses them, the rest are freed as they come back.
  CBitmapPool(int width, int height, size_t keptIdle, Charge charge);
  CBitmapPool(const CBitmapPool&) = delete;
  CBitmapPool& operator=(const CBitmapPool&) = delete;
  // Waits for the bitmaps being made ahead.
  ~CBitmapPool();

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  size_t BitmapBytes() const { return size_t(m_width) * size_t(m_height) * 4; }

  // Makes sure `count` bitmaps can be lent without anything more being
  // counted: idle ones first, then charges for new ones. Throws what the
  // charge throws, nothing charged anew then.
  void Reserve(size_t count);
  // A bitmap of the pool's size: an idle one, whose pixels are what its
  // last user left (`stale` true), or a new black one made on a charge
  // reserved before. Null when neither is there, or there is no memory.
  std::unique_ptr<CBitmap> Lend(bool& stale);
  // Reserves `count` bitmaps and makes them, black, on a thread of the
  // pool's own; Lend takes them as they are ready, and waits for one being
  // made rather than make one more. Throws what the charge throws, nothing
  // reserved or made then. Without a thread the bitmaps are made as lent.
  void MakeAhead(size_t count);
  // Makes sure `count` bitmaps can be lent without making one, reserving
  // (as Reserve, throwing what the charge throws) and making on the calling
  // thread what is missing. Lend waits for a bitmap being made here rather
  // than make one more.
  void MakeReady(size_t count);
  // Waits until `count` bitmaps can be lent without making one, or no more
  // are being made ahead, or `stop` returns true (asked every few
  // milliseconds): the wait for fresh memory goes to the caller's thread.
  void WaitForMadeAhead(size_t count, const std::function<bool()>& stop);
  // A bitmap lent before comes back; kept for the next frame while fewer
  // than `keptIdle` wait, otherwise freed with its charge.
  void GiveBack(std::unique_ptr<CBitmap> bitmap);

  // Bitmaps idle now, and charges held (lent, idle and reserved bitmaps).
  size_t Idle() const;
  size_t Charged() const;

private:
  // One bitmap made on the calling thread for a making counted in
  // m_makingAhead, and put with those made ahead; false without memory.
  bool MakeOneAhead();

  const int m_width;
  const int m_height;
  const size_t m_keptIdle;
  const Charge m_charge;
  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<CBitmap>> m_idle;
  // Made ahead and not lent yet: black.
  std::vector<std::unique_ptr<CBitmap>> m_madeAhead;
  size_t m_makingAhead = 0;  // reserved for the thread that makes them
  bool m_stopMaking = false;
  std::condition_variable m_madeOne;
  std::thread m_maker;
  std::vector<std::shared_ptr<void>> m_charges;
  size_t m_lent = 0;
};

}  // namespace platform
