#pragma once
// Whole-file reading and safe writing for the document, model and export files.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Reads the whole file into `out`. Returns false (and leaves `out` empty)
// when the file cannot be opened or read, or is larger than `maxBytes`.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out,
                   uint64_t maxBytes = uint64_t(1) << 31);

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`, so that a failed write never leaves a half-written file behind.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace platform
