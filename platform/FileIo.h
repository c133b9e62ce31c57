#pragma once
// Whole-file reading and safe writing for the document, model and export files.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Reads the whole file into `out`. Returns false (and leaves `out` empty)
// when the file cannot be opened or read, or is larger than `maxBytes`
// (the document reader passes its memory budget).
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out,
                   uint64_t maxBytes = uint64_t(1) << 31);

// Replaces the file at `path` by `bytes` as one step: the bytes go to a
// temporary file of a unique name in the same folder, which is synced and
// renamed over the file. A symbolic link at `path` stays and the file it
// leads to is replaced; the file keeps its permission bits (a new file gets
// those the file-creation mask allows). On any failure (disk full, read-only
// folder, a file the user may not write) the old file stays byte for byte,
// the temporary file is removed and false is returned. A device or pipe at
// `path` is written in place; a folder is refused.
// Why a write failed: the file could not be created or put in its place, or
// the bytes could not all be written (a full disk).
enum class WriteFailure { none, cannotCreate, writeFailed };
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         WriteFailure* failure = nullptr);

}  // namespace platform
