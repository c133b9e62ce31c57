#pragma once
// Whole-file reading and safe writing for the document, model and export files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Reads the whole file into `out`. Returns false (and leaves `out` empty)
// when the file cannot be opened or read, or is larger than `maxBytes`
// (the document reader passes its memory budget).
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out,
                   uint64_t maxBytes = uint64_t(1) << 31);

// Why a file could not be opened for reading, from the error that
// CArchive::OpenFile gives (EINVAL: not a regular file), as one sentence.
std::string ReadFailureReason(int error, const std::string& path);

// Why a write failed: the file could not be created or put in its place,
// the bytes could not all be written (a full disk, a reader that went away),
// the file is a pipe that no program reads, or the path names a folder or a
// disk.
enum class WriteFailure { none, cannotCreate, writeFailed, noReader, notAFile };

// A file written in pieces and put in its place as one step.
//
// Open() takes the file's place. A regular file (or a new one) is written
// to a temporary file of a unique name beside it, which Commit() syncs and
// renames over it: a symbolic link at the path stays and the file it leads
// to is replaced, keeping its permission bits (a new file gets those the
// file-creation mask allows). A file the user could not write in place is
// refused, though its folder would allow the rename. The temporary file's
// name holds its writer's process id, and Open() first removes those of the
// same file whose writers no longer run (killed half-way), never one of a
// writer still running.
//
// A pipe (FIFO) is opened once, without waiting, and refused when no
// program reads it; a character device (/dev/null) is written in place. A
// folder or a block device is refused: a disk is never written over. What
// goes to a pipe or a device is kept in an unlinked temporary file until
// Commit() copies it there, so WriteAt() works for every target.
//
// Any failure keeps the old file byte for byte and removes the temporary
// file; Failure(), Error() and Reason() say why. The program ignores
// SIGPIPE, so a reader that stops early is a failed write.
class AtomicFileWriter {
public:
  AtomicFileWriter() = default;
  // An uncommitted write is abandoned.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::string& path);
  // Appends; false once any step has failed.
  bool Write(const void* data, size_t size);
  // Overwrites bytes already written (a header patched at the end).
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Puts the file in its place; false keeps the old file.
  bool Commit();
  // Removes the temporary file; the old file stays.
  void Abandon();

  bool IsOpen() const { return m_fd >= 0; }
  uint64_t Size() const { return m_size; }
  const std::string& Path() const { return m_path; }
  WriteFailure Failure() const { return m_failure; }
  // The system's error number of the failed step, 0 when there is none.
  int Error() const { return m_error; }
  // Why the write failed, as one sentence.
  std::string Reason() const;

private:
  bool Fail(WriteFailure why, int error);
  bool Flush();
  bool CopyStagedTo(int fd);

  std::string m_path;
  std::string m_target;  // the file at the end of the path's links
  std::string m_temp;    // the temporary file's name, empty when staged unlinked
  std::vector<uint8_t> m_buffer;
  int m_fd = -1;      // the temporary file
  int m_device = -1;  // the pipe or device the bytes go to at the end
  uint64_t m_size = 0;
  WriteFailure m_failure = WriteFailure::none;
  int m_error = 0;
  // The rename found its folder, or the temporary file, removed.
  bool m_folderGone = false;
  bool m_fileGone = false;
};

// Replaces the file at `path` by `bytes` as one step, with an
// AtomicFileWriter.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         WriteFailure* failure = nullptr);

}  // namespace platform
