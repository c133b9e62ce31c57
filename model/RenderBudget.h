#pragma once
// What a render job holds beside the document, weighed against the memory
// budget (model/MemoryBudget.h) while it grows.
//
// A frame of a few objects can ask for gigabytes: objects that lie in one
// another face by face (a model whose parts were all placed at its centre)
// give intersection points by the million, and every later step copies
// them. The job's steps charge what they are about to hold to the meter of
// the job before they take it; once the total would pass what the budget
// leaves beside the document, the charge throws RenderTooLarge and the job
// ends with RenderRefusal's message. A failed allocation inside a job ends
// it with the same message.

#include <atomic>
#include <cstdint>
#include <new>
#include <string>

class CVelmoraDoc;

namespace model {

// "The render needs more memory than this computer can give it ...": the
// text that ends a render job. `left` is what the budget left the job beside
// the document; 0 when an allocation failed before the budget was reached.
std::string RenderRefusal(uint64_t left);

// What a charge throws once the job would pass what is left to it. A
// std::bad_alloc, so that whatever ends a job on a failed allocation ends it
// on this too; what() is RenderRefusal's text.
class RenderTooLarge : public std::bad_alloc {
public:
  explicit RenderTooLarge(uint64_t left);
  const char* what() const noexcept override { return m_text; }
  uint64_t Left() const { return m_left; }

private:
  uint64_t m_left = 0;
  char m_text[320] = {};
};

// The message that ends a job on `failure`: a refusal's own text, else
// RenderRefusal(0).
std::string RenderFailureText(const std::bad_alloc& failure);

// Counts the bytes one render job holds. One meter is in force per thread
// from its construction to its destruction; the job's steps charge the meter
// in force on the worker, and hand it to the tasks they run in parallel.
// What the kept frames hold (KeptFrameBytes) counts as taken from what is
// available to the job.
class RenderMeter {
public:
  // A meter for a job of `doc`: the budget less what the document holds now.
  explicit RenderMeter(const CVelmoraDoc& doc);
  // A meter that lets the job take `available` bytes.
  explicit RenderMeter(uint64_t available);
  ~RenderMeter();
  RenderMeter(const RenderMeter&) = delete;
  RenderMeter& operator=(const RenderMeter&) = delete;

  // The meter in force on the calling thread, or null.
  static RenderMeter* InForce();

  // Adds `bytes`; throws RenderTooLarge, counting nothing, when the total
  // and the kept frames' bytes would pass what is available. Any thread.
  void Charge(uint64_t bytes);
  // Takes back bytes charged before. Any thread.
  void Release(uint64_t bytes);

  uint64_t Held() const { return m_held.load(); }
  // The most the meter has held at once.
  uint64_t Peak() const { return m_peak.load(); }
  uint64_t Available() const { return m_available; }

  // What each intersection point and each intersection line costs the steps
  // after the search (their copies in the job's meshes). The search charges
  // these with the points and lines it keeps, so that a job whose points
  // would not fit its meshes ends while it searches, not after.
  void SetLaterCosts(uint64_t perPoint, uint64_t perLine) {
    m_laterPointBytes = perPoint;
    m_laterLineBytes = perLine;
  }
  // What the job will charge after its search, whatever the search finds,
  // while the points and lines stay charged (the rest of its meshes): the
  // search's first look weighs it with them.
  void SetLaterMeshBytes(uint64_t bytes) { m_laterMeshBytes = bytes; }
  uint64_t LaterMeshBytes() const { return m_laterMeshBytes; }
  uint64_t LaterPointBytes() const { return m_laterPointBytes; }
  uint64_t LaterLineBytes() const { return m_laterLineBytes; }
  // What linking charges for each intersection line it makes: the record
  // and its pointer, and its later copies.
  uint64_t LineBytes() const;

  // Whether `bytes` more than the meter holds now stay within what is
  // available, whatever the kept frames hold (they may be written and go
  // while the job runs): for weighing what a job will certainly charge
  // before it charges it.
  bool HasRoomFor(uint64_t bytes) const;

private:
  uint64_t m_available = 0;
  uint64_t m_laterPointBytes = 0;
  uint64_t m_laterLineBytes = 0;
  uint64_t m_laterMeshBytes = 0;
  std::atomic<uint64_t> m_held{0};
  std::atomic<uint64_t> m_peak{0};
  RenderMeter* m_outer = nullptr;
};

// Bytes that finished frames hold beside the running job while they wait to
// be written: a movie's frames with their images, queued for the export's
// thread. The job's meter counts them as taken, so the job and the frames
// before it share what the budget leaves beside the document. Released when
// the holder goes.
class KeptFrameBytes {
public:
  KeptFrameBytes() = default;
  // Charges `bytes` for a frame of `doc`; throws RenderTooLarge, charging
  // nothing, when these, the other kept frames and the jobs running now
  // would pass what the budget leaves beside the document.
  KeptFrameBytes(const CVelmoraDoc& doc, uint64_t bytes);
  ~KeptFrameBytes() { Release(); }
  KeptFrameBytes(KeptFrameBytes&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
  KeptFrameBytes& operator=(KeptFrameBytes&& other) noexcept;
  KeptFrameBytes(const KeptFrameBytes&) = delete;
  KeptFrameBytes& operator=(const KeptFrameBytes&) = delete;

  uint64_t Bytes() const { return m_bytes; }
  // What all kept frames hold now.
  static uint64_t Total();

private:
  void Release();
  uint64_t m_bytes = 0;
};

// Bytes the program keeps between jobs so that the next one starts sooner
// (the images' off-screen target of the last export): weighed as the kept
// frames are, against what the budget leaves beside the document, the kept
// frames and the running jobs, and counted as taken by both while held.
// Released when the holder goes.
class LastingBytes {
public:
  LastingBytes() = default;
  // Charges `bytes` beside `doc`; throws RenderTooLarge, charging nothing,
  // when there is no room for them.
  LastingBytes(const CVelmoraDoc& doc, uint64_t bytes);
  ~LastingBytes() { Release(); }
  LastingBytes(LastingBytes&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
  LastingBytes& operator=(LastingBytes&& other) noexcept;
  LastingBytes(const LastingBytes&) = delete;
  LastingBytes& operator=(const LastingBytes&) = delete;

  uint64_t Bytes() const { return m_bytes; }
  // What all holders keep now.
  static uint64_t Total();

private:
  void Release();
  uint64_t m_bytes = 0;
};

// Bytes held while a step runs: charged to a meter (none: nothing counted)
// as the step takes them and released together when the holder goes.
class MeteredBytes {
public:
  explicit MeteredBytes(RenderMeter* meter) : m_meter(meter) {}
  ~MeteredBytes() { Clear(); }
  MeteredBytes(const MeteredBytes&) = delete;
  MeteredBytes& operator=(const MeteredBytes&) = delete;

  // Charges `bytes`; throws as RenderMeter::Charge does.
  void Add(uint64_t bytes);
  // Releases everything added so far.
  void Clear();
  uint64_t Bytes() const { return m_bytes; }

private:
  RenderMeter* m_meter = nullptr;
  uint64_t m_bytes = 0;
};

}  // namespace model
