#pragma once
// Reading and writing owned lists of records: a count, then each record.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/MemoryBudget.h"
#include "platform/Archive.h"

namespace model_detail {

// Records read in the first piece of a list; each later piece is as long
// as the list is by then, so that the list's storage grows by doubling.
constexpr size_t kFirstPieceRecords = 1024;

// Reads `count` more records into `list` a piece at a time: each piece is
// charged to the document being read (`bytesEach` a record, and the list's
// old storage while it moves) before it is read, by `readOne`, which appends
// one record or throws. A list that cannot fit the budget at all is refused
// first. No piece takes more than the reading may take before the open
// document must make room, so that a record found wrong while both still
// fit is found with the open document still there.
template <typename List, typename ReadOne>
void ReadInPieces(List& list, int32_t count, uint64_t bytesEach, ReadOne&& readOne) {
  if (count <= 0) return;
  model::LoadMeter::CheckFits(uint64_t(count) * bytesEach);
  const size_t end = list.size() + size_t(count);
  size_t piece = kFirstPieceRecords;
  while (list.size() < end) {
    size_t n = std::min(end - list.size(), piece);
    const uint64_t moved = uint64_t(list.capacity()) * sizeof(typename List::value_type);
    const uint64_t room = model::LoadMeter::Room();
    if (room > moved)
      n = std::max<size_t>(1, size_t(std::min<uint64_t>(n, (room - moved) / bytesEach)));
    model::LoadMeter::Charge(uint64_t(n) * bytesEach + moved);
    list.reserve(list.size() + n);
    model::LoadMeter::Release(moved);
    for (size_t i = 0; i < n; ++i) readOne();
    piece = std::max(piece, list.size());
  }
}

// Reads `count` records, each made new with its defaults, read, passed to
// `check` (which throws on a record the program never writes) and appended.
template <typename T, typename Check>
void ReadRecords(platform::CArchive& ar, int32_t count, std::vector<std::unique_ptr<T>>& list,
                 Check&& check) {
  ReadInPieces(list, count, model::HeldRecordBytes<T>(), [&] {
    auto item = std::make_unique<T>();
    item->Serialize(ar);
    check(*item);
    list.push_back(std::move(item));
  });
}

template <typename T>
void ReadRecords(platform::CArchive& ar, int32_t count, std::vector<std::unique_ptr<T>>& list) {
  ReadRecords(ar, count, list, [](const T&) {});
}

// Reads a count (checked against the bytes left, `minRecordBytes` each, and
// its records' memory against the budget of a document being read) and that
// many records as ReadRecords does.
template <typename T, typename... Check>
void ReadList(platform::CArchive& ar, size_t minRecordBytes, std::vector<std::unique_ptr<T>>& list,
              Check&&... check) {
  ReadRecords(ar, ar.ReadCount(minRecordBytes), list, std::forward<Check>(check)...);
}

template <typename T>
void WriteList(platform::CArchive& ar, const std::vector<std::unique_ptr<T>>& list) {
  ar << static_cast<int32_t>(list.size());
  for (const auto& item : list) item->Serialize(ar);
}

}  // namespace model_detail
