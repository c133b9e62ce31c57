#pragma once
// Reading and writing owned lists of records: a count, then each record.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Archive.h"

namespace model_detail {

// Reads a count (checked against the bytes left, `minRecordBytes` each) and
// that many records, each made new with its defaults and appended.
template <typename T>
void ReadList(platform::CArchive& ar, size_t minRecordBytes, std::vector<std::unique_ptr<T>>& list) {
  const int32_t count = ar.ReadCount(minRecordBytes);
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
