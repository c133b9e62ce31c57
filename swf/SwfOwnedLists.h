#pragma once
// Lists of records that their holder owns: destroying the records and
// releasing the lists' storage.

#include <cstdint>
#include <memory>
#include <vector>

// Destroys every non-null record through its virtual destructor, then frees
// the list's storage.
template <typename T>
void DeleteOwnedRecords(std::vector<std::unique_ptr<T>>& list) {
  for (auto& record : list) record.reset();
  std::vector<std::unique_ptr<T>>().swap(list);
}

// Releases every byte block, then frees the list's storage.
inline void FreeOwnedBlocks(std::vector<std::unique_ptr<uint8_t[]>>& list) {
  for (auto& block : list) block.reset();
  std::vector<std::unique_ptr<uint8_t[]>>().swap(list);
}
