// The pool that hands a job's large arrays to the next job: an array given
// back is taken over by a later job that asks for no more than it holds and
// not much less, small arrays are left to the heap, and the pool never keeps
// more than its limit. Each case starts from empty pools: the render tests
// before it in the process leave arrays of other types there.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/JobArrayPool.h"

namespace {

using Array = lineart::FillArray<uint64_t>;
using Pool = lineart::JobArrayPool<Array>;

constexpr size_t kMegabyte = size_t(1) << 20;
constexpr size_t kPerMegabyte = kMegabyte / sizeof(uint64_t);

// An array of `megabytes` with its storage's address.
struct Given {
  Array array;
  const uint64_t* data;
};

Given Make(size_t megabytes) {
  Given given{Array(megabytes * kPerMegabyte), nullptr};
  given.data = given.array.data();
  return given;
}

TEST(JobArrayPool, ALaterTakeGetsTheStorageThatFitsBest) {
  lineart::DropPooledJobArrays();
  Given large = Make(8), middle = Make(4);
  Pool::GiveBack(large.array);
  Pool::GiveBack(middle.array);
  EXPECT_EQ(large.array.capacity(), 0u);
  EXPECT_EQ(lineart::PooledJobBytes(), 12 * kMegabyte);
  const struct {
    size_t elements;
    const uint64_t* storage;  // null: fresh storage
  } takes[] = {
      {3 * kPerMegabyte, middle.data},  // the least room that suffices
      {5 * kPerMegabyte, large.data},   // only the large one suffices
      {1 * kPerMegabyte, nullptr},      // both taken by now
  };
  std::vector<Array> taken;
  for (const auto& take : takes) {
    taken.push_back(Pool::Take(take.elements));
    EXPECT_GE(taken.back().capacity(), take.elements);
    EXPECT_TRUE(taken.back().empty());
    if (take.storage) {
      EXPECT_EQ(taken.back().data(), take.storage) << take.elements;
    } else {
      EXPECT_NE(taken.back().data(), large.data);
      EXPECT_NE(taken.back().data(), middle.data);
    }
  }
  EXPECT_EQ(lineart::PooledJobBytes(), 0u);
}

TEST(JobArrayPool, DroppingFreesWhatEveryPoolKeeps) {
  lineart::DropPooledJobArrays();
  Given words = Make(2);
  lineart::FillArray<uint8_t> bytes(3 * kMegabyte);
  Pool::GiveBack(words.array);
  lineart::JobArrayPool<lineart::FillArray<uint8_t>>::GiveBack(bytes);
  EXPECT_EQ(lineart::PooledJobBytes(), 5 * kMegabyte);
  lineart::DropPooledJobArrays();
  EXPECT_EQ(lineart::PooledJobBytes(), 0u);
}

TEST(JobArrayPool, ASmallRequestDoesNotHoldALargeArray) {
  lineart::DropPooledJobArrays();
  Given large = Make(16);
  Pool::GiveBack(large.array);
  Array small = Pool::Take(2 * kPerMegabyte);
  EXPECT_NE(small.data(), large.data);
  EXPECT_EQ(lineart::PooledJobBytes(), 16 * kMegabyte);
  lineart::DropPooledJobArrays();
  EXPECT_EQ(lineart::PooledJobBytes(), 0u);
}

TEST(JobArrayPool, SmallArraysGoToTheHeapAndThePoolStaysWithinItsLimit) {
  lineart::DropPooledJobArrays();
  Array tiny(16);
  Pool::GiveBack(tiny);
  EXPECT_EQ(tiny.capacity(), 0u);
  EXPECT_EQ(lineart::PooledJobBytes(), 0u);
  // Arrays of a quarter of the limit each: the fifth pushes out the first.
  const size_t quarter = lineart::PoolLimit() / 4 / kMegabyte;
  std::vector<Given> given;
  for (int i = 0; i < 5; ++i) given.push_back(Make(quarter));
  for (Given& g : given) {
    Pool::GiveBack(g.array);
    EXPECT_LE(lineart::PooledJobBytes(), lineart::PoolLimit());
  }
  EXPECT_EQ(lineart::PooledJobBytes(), 4 * quarter * kMegabyte);
  std::vector<const uint64_t*> kept;
  for (int i = 0; i < 4; ++i) kept.push_back(Pool::Take(quarter * kPerMegabyte).data());
  for (int i = 1; i < 5; ++i) EXPECT_NE(std::find(kept.begin(), kept.end(), given[i].data), kept.end()) << i;
  // One larger than the limit is never kept.
  Given huge = Make(lineart::PoolLimit() / kMegabyte + 1);
  Pool::GiveBack(huge.array);
  EXPECT_EQ(lineart::PooledJobBytes(), 0u);
}

// Under a small memory budget the pool keeps an eighth of it: what it keeps
// between jobs never crowds out what the budget lets a document take.
TEST(JobArrayPool, KeepsNoMoreThanAnEighthOfTheBudget) {
  lineart::DropPooledJobArrays();
  model::SetMemoryBudget(64 * kMegabyte);
  EXPECT_EQ(lineart::PoolLimit(), 8 * kMegabyte);
  std::vector<Given> given;
  for (int i = 0; i < 3; ++i) given.push_back(Make(4));
  for (Given& g : given) Pool::GiveBack(g.array);
  EXPECT_EQ(lineart::PooledJobBytes(), 8 * kMegabyte);
  Given nine = Make(9);
  Pool::GiveBack(nine.array);
  EXPECT_EQ(lineart::PooledJobBytes(), 8 * kMegabyte);
  lineart::DropPooledJobArrays();
  model::SetMemoryBudget(0);  // the computer's budget again
}

}  // namespace
