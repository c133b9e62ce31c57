#pragma once
// Reading and writing owned lists of records: a count, then each record.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/MemoryBudget.h"
#include "platform/Archive.h"

namespace model_detail {

// Reads a count (checked against the bytes left, `minRecordBytes` each, and
// its records' memory against the budget of a document being read) and that
// many records, each made new with its defaults and appended.
template <typename T>
void ReadList(platform::CArchive& ar, size_t minRecordBytes, std::vector<std::unique_ptr<T>>& list) {
  const int32_t count = ar.ReadCount(minRecordBytes);
  if (count <= 0) return;
  model::LoadMeter::Charge(uint64_t(count) * model::HeldRecordBytes<T>());
  list.reserve(list.size() + size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    auto item = std::make_unique<T>();
    item->Serialize(ar);
    list.push_back(std::move(item));
  }
}

template <typename T>
void WriteList(platform::CArchive& ar, const std::vector<std::unique_ptr<T>>& list) {
  ar << static_cast<int32_t>(list.size());
  for (const auto& item : list) item->Serialize(ar);
}

}  // namespace model_detail
