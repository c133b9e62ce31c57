#include "platform/gfx/CBitmapPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

using platform::CBitmap;
using platform::CBitmapPool;

// Counts the bytes the pool's charges hold, and refuses a charge that would
// pass `limit`.
struct Ledger {
  size_t held = 0;
  size_t limit = SIZE_MAX;
  size_t refused = 0;

  CBitmapPool::Charge Charge() {
    return [this](size_t bytes) -> std::shared_ptr<void> {
      if (held + bytes > limit) {
        ++refused;
        throw std::bad_alloc();
      }
      held += bytes;
      return std::shared_ptr<void>(nullptr, [this, bytes](void*) { held -= bytes; });
    };
  }
};

// The first byte of each pixel set to `value`.
void Scribble(CBitmap& bitmap, uint8_t value) {
  for (size_t i = 0; i < bitmap.ByteCount(); i += 4) bitmap.Bits()[i] = value;
}

bool IsBlack(const CBitmap& bitmap) {
  for (size_t i = 0; i < bitmap.ByteCount(); ++i)
    if (bitmap.Bits()[i] != (i % 4 == 3 ? 0xFF : 0)) return false;
  return true;
}

TEST(CBitmapPoolTest, LendsOnlyWhatWasReservedAndWeighsEachBitmapOnce) {
  Ledger ledger;
  CBitmapPool pool(4, 3, 3, ledger.Charge());
  bool stale = true;
  // Nothing reserved: nothing lent, nothing counted.
  EXPECT_EQ(pool.Lend(stale), nullptr);
  EXPECT_EQ(ledger.held, 0u);

  pool.Reserve(3);
  EXPECT_EQ(ledger.held, 3 * pool.BitmapBytes());
  // Reserving again what is ready already counts nothing more.
  pool.Reserve(3);
  EXPECT_EQ(pool.Charged(), 3u);
  std::vector<std::unique_ptr<CBitmap>> lent;
  for (int i = 0; i < 3; ++i) {
    lent.push_back(pool.Lend(stale));
    ASSERT_NE(lent.back(), nullptr);
    EXPECT_FALSE(stale);
    EXPECT_EQ(lent.back()->Width(), 4);
    EXPECT_EQ(lent.back()->Height(), 3);
    EXPECT_TRUE(IsBlack(*lent.back()));
  }
  EXPECT_EQ(pool.Lend(stale), nullptr);
  // While all three are lent, the next frame's three are new ones.
  pool.Reserve(3);
  EXPECT_EQ(ledger.held, 6 * pool.BitmapBytes());
}

TEST(CBitmapPoolTest, ABitmapGivenBackIsLentAgainWithItsPixelsAndNothingNewCounted) {
  Ledger ledger;
  CBitmapPool pool(5, 2, 3, ledger.Charge());
  pool.Reserve(1);
  bool stale = false;
  std::unique_ptr<CBitmap> bitmap = pool.Lend(stale);
  ASSERT_NE(bitmap, nullptr);
  Scribble(*bitmap, 0x42);
  const uint8_t* pixels = bitmap->Bits();
  pool.GiveBack(std::move(bitmap));
  EXPECT_EQ(pool.Idle(), 1u);
  pool.Reserve(1);
  EXPECT_EQ(ledger.held, pool.BitmapBytes());
  std::unique_ptr<CBitmap> again = pool.Lend(stale);
  ASSERT_NE(again, nullptr);
  // The same memory, with what the last user left: the borrower must overwrite it.
  EXPECT_TRUE(stale);
  EXPECT_EQ(again->Bits(), pixels);
  EXPECT_EQ(again->Bits()[0], 0x42);
}

TEST(CBitmapPoolTest, BitmapsBeyondTheKeptOnesAndOfAnotherSizeAreFreedWithTheirCharge) {
  const struct {
    const char* name;
    int keptIdle;
    int givenBack;
    int otherSize;  // of the given back, how many have another size
    size_t idle;
    int otherWidth = 7, otherHeight = 4;  // the pool's are 6 x 4
  } cases[] = {
      {"all kept", 3, 3, 0, 3},
      {"one beyond", 2, 3, 0, 2},
      {"none kept", 0, 3, 0, 0},
      {"another width", 3, 3, 2, 1},
      {"the same width, another height", 3, 3, 2, 1, 6, 5},
      {"the same width, a lower height", 3, 3, 3, 0, 6, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    CBitmapPool pool(6, 4, size_t(c.keptIdle), ledger.Charge());
    pool.Reserve(3);
    std::vector<std::unique_ptr<CBitmap>> lent;
    bool stale = false;
    for (int i = 0; i < 3; ++i) lent.push_back(pool.Lend(stale));
    for (int i = 0; i < c.otherSize; ++i)
      ASSERT_TRUE(lent[size_t(i)]->CreateBitmap(c.otherWidth, c.otherHeight));
    for (int i = 0; i < c.givenBack; ++i) pool.GiveBack(std::move(lent[size_t(i)]));
    EXPECT_EQ(pool.Idle(), c.idle);
    EXPECT_EQ(pool.Charged(), c.idle);
    EXPECT_EQ(ledger.held, c.idle * pool.BitmapBytes());
  }
}

TEST(CBitmapPoolTest, ARefusedReservationCountsNothingAndLendsNothingNew) {
  Ledger ledger;
  CBitmapPool pool(8, 8, 3, ledger.Charge());
  // Room for two bitmaps, three asked.
  ledger.limit = 2 * pool.BitmapBytes();
  EXPECT_THROW(pool.Reserve(3), std::bad_alloc);
  EXPECT_EQ(ledger.refused, 1u);
  EXPECT_EQ(ledger.held, 0u);
  EXPECT_EQ(pool.Charged(), 0u);
  bool stale = false;
  EXPECT_EQ(pool.Lend(stale), nullptr);
  // With room again the same reservation is granted.
  ledger.limit = SIZE_MAX;
  pool.Reserve(3);
  EXPECT_EQ(ledger.held, 3 * pool.BitmapBytes());
}

TEST(CBitmapPoolTest, BitmapsMadeAheadAreLentBlackOnTheirOwnChargesAndNoneBeyond) {
  const struct {
    const char* name;
    size_t madeAhead;
    size_t lent;
    size_t limitBitmaps;  // room in the ledger, in bitmaps
  } cases[] = {
      {"all lent", 3, 3, 8},
      {"some lent", 6, 2, 8},
      {"one", 1, 1, 8},
      {"refused", 3, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    std::vector<std::unique_ptr<CBitmap>> lent;
    {
      CBitmapPool pool(9, 7, 3, ledger.Charge());
      ledger.limit = c.limitBitmaps * pool.BitmapBytes();
      if (c.madeAhead > c.limitBitmaps) {
        // Nothing reserved and nothing made: the frames make theirs as they go.
        EXPECT_THROW(pool.MakeAhead(c.madeAhead), std::bad_alloc);
        EXPECT_EQ(ledger.held, 0u);
        bool stale = true;
        EXPECT_EQ(pool.Lend(stale), nullptr);
        continue;
      }
      pool.MakeAhead(c.madeAhead);
      EXPECT_EQ(pool.Charged(), c.madeAhead);
      EXPECT_EQ(ledger.held, c.madeAhead * pool.BitmapBytes());
      for (size_t i = 0; i < c.lent; ++i) {
        bool stale = true;
        lent.push_back(pool.Lend(stale));
        ASSERT_NE(lent.back(), nullptr);
        EXPECT_FALSE(stale);
        EXPECT_EQ(lent.back()->Width(), 9);
        EXPECT_EQ(lent.back()->Height(), 7);
        EXPECT_TRUE(IsBlack(*lent.back()));
      }
      // The rest are made meanwhile.
      pool.WaitForMadeAhead(c.madeAhead - c.lent, nullptr);
      // Reserving what is made ahead already counts nothing more.
      pool.Reserve(c.madeAhead - c.lent);
      EXPECT_EQ(pool.Charged(), c.madeAhead);
      EXPECT_EQ(pool.Idle(), c.madeAhead - c.lent);
      // A bitmap given back while the ones made ahead wait is kept only
      // within the idle ones the pool keeps.
      if (!lent.empty()) {
        pool.GiveBack(std::move(lent.back()));
        lent.pop_back();
        const size_t waiting = c.madeAhead - c.lent;
        const size_t idle = waiting < 3 ? waiting + 1 : waiting;
        EXPECT_EQ(pool.Idle(), idle);
        EXPECT_EQ(pool.Charged(), lent.size() + idle);
      }
      // No bitmap beyond those made ahead: nothing more was reserved.
      for (size_t i = pool.Idle(); i > 0; --i) {
        bool stale = false;
        lent.push_back(pool.Lend(stale));
        ASSERT_NE(lent.back(), nullptr);
      }
      bool stale = false;
      EXPECT_EQ(pool.Lend(stale), nullptr);
      EXPECT_EQ(ledger.held, lent.size() * pool.BitmapBytes());
    }
  }
}

TEST(CBitmapPoolTest, AWaitForTheBitmapsMadeAheadEndsWhenTheyAreThereOrWhenStopped) {
  Ledger ledger;
  // Large enough to take a while to make.
  CBitmapPool pool(1500, 1500, 3, ledger.Charge());
  pool.MakeAhead(3);
  // Stopped: back at once, whatever is made.
  pool.WaitForMadeAhead(3, [] { return true; });
  pool.WaitForMadeAhead(3, nullptr);
  EXPECT_EQ(pool.Idle(), 3u);
  // With every one made, nothing is waited for: also not for more.
  pool.WaitForMadeAhead(5, nullptr);
  bool stale = true;
  std::unique_ptr<CBitmap> bitmap = pool.Lend(stale);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_FALSE(stale);
  EXPECT_TRUE(IsBlack(*bitmap));
}

TEST(CBitmapPoolTest, MadeReadyMakesOnlyWhatTheIdleOnesLackOnTheCallingThread) {
  Ledger ledger;
  CBitmapPool pool(6, 5, 3, ledger.Charge());
  pool.Reserve(1);
  bool stale = false;
  std::unique_ptr<CBitmap> given = pool.Lend(stale);
  ASSERT_NE(given, nullptr);
  Scribble(*given, 0x17);
  pool.GiveBack(std::move(given));
  // One idle: two more are made, and charged.
  pool.MakeReady(3);
  EXPECT_EQ(pool.Idle(), 3u);
  EXPECT_EQ(pool.Charged(), 3u);
  EXPECT_EQ(ledger.held, 3 * pool.BitmapBytes());
  // Ready already: nothing more.
  pool.MakeReady(3);
  EXPECT_EQ(pool.Charged(), 3u);
  int staleOnes = 0;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<CBitmap> bitmap = pool.Lend(stale);
    ASSERT_NE(bitmap, nullptr);
    if (stale) {
      ++staleOnes;
      EXPECT_EQ(bitmap->Bits()[0], 0x17);
    } else {
      EXPECT_TRUE(IsBlack(*bitmap));
    }
  }
  EXPECT_EQ(staleOnes, 1);
  EXPECT_EQ(pool.Lend(stale), nullptr);
  // Refused: nothing counted, nothing made.
  ledger.limit = ledger.held;
  EXPECT_THROW(pool.MakeReady(1), std::bad_alloc);
  EXPECT_EQ(pool.Charged(), 3u);
}

TEST(CBitmapPoolTest, ThePoolGoingFreesItsIdleBitmapsAndTheirCharges) {
  Ledger ledger;
  std::unique_ptr<CBitmap> kept;
  {
    CBitmapPool pool(3, 3, 3, ledger.Charge());
    pool.Reserve(3);
    bool stale = false;
    pool.GiveBack(pool.Lend(stale));
    kept = pool.Lend(stale);
    EXPECT_EQ(ledger.held, 3 * pool.BitmapBytes());
  }
  // Also the charges of bitmaps still lent go with the pool.
  EXPECT_EQ(ledger.held, 0u);
  EXPECT_NE(kept, nullptr);
}

TEST(CBitmapPoolTest, BitmapsComeBackFromAnotherThread) {
  Ledger ledger;
  CBitmapPool pool(16, 16, 3, ledger.Charge());
  for (int frame = 0; frame < 20; ++frame) {
    pool.Reserve(3);
    std::vector<std::unique_ptr<CBitmap>> lent;
    bool stale = false;
    for (int i = 0; i < 3; ++i) {
      lent.push_back(pool.Lend(stale));
      ASSERT_NE(lent.back(), nullptr);
      // What the frame draws is its own, whatever the bitmap held before.
      Scribble(*lent.back(), uint8_t(frame));
    }
    std::thread back([&] {
      for (auto& bitmap : lent) {
        EXPECT_EQ(bitmap->Bits()[0], uint8_t(frame));
        pool.GiveBack(std::move(bitmap));
      }
    });
    back.join();
  }
  // One frame's three bitmaps served every frame.
  EXPECT_EQ(pool.Charged(), 3u);
  EXPECT_EQ(ledger.held, 3 * pool.BitmapBytes());
}

}  // namespace
