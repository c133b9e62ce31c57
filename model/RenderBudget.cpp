/*
 * Keeps three process-wide atomic totals (kept frames, running jobs' meters, lasting bytes) and,
 * per thread, a chain of render meters. Every charge weighs what it adds together with the other
 * totals against what the budget leaves beside the document, and loops on compare_exchange until
 * it either records its bytes or throws RenderTooLarge. A meter's constructor makes it the
 * thread's meter in force, and its destructor restores the one before and takes its held bytes out
 * of the job total. KeptFrameBytes and LastingBytes charge on construction and release on
 * destruction or move assignment, while MeteredBytes groups charges to one meter so they are
 * released together.
 */
#include "model/RenderBudget.h"

#include <cstdio>

#include "model/CIntersectLine.h"
#include "model/MemoryBudget.h"

namespace model {

namespace {

// Meters nest through m_outer, so they must be destroyed in the reverse order of their
// construction.
thread_local RenderMeter* t_meter = nullptr;

// What the kept frames hold, and what the meters of the running jobs hold.
std::atomic<uint64_t> g_keptFrameBytes{0};
std::atomic<uint64_t> g_jobBytes{0};
// What is kept between jobs (LastingBytes).
std::atomic<uint64_t> g_lastingBytes{0};

// Stops at zero instead of wrapping: a budget of 4 GB with 5 GB held gives 0.
uint64_t Left(uint64_t budget, uint64_t held) { return budget > held ? budget - held : 0; }

constexpr const char* kRenderNeedsMore =
    "The render needs more memory than this computer can give it";
constexpr const char* kRenderStopped = " The render was stopped; the document is unchanged.";

void FormatRefusal(uint64_t left, char* text, size_t size) {
  // 0 marks a failed allocation, so the message gives no figure.
  if (left == 0) {
    std::snprintf(text, size, "%s.%s", kRenderNeedsMore, kRenderStopped);
    return;
  }
  const std::string figure = RoundedBytes(left);
  std::snprintf(text, size,
                "%s: its intersection lines, meshes and images would take more than the %s left "
                "beside the document.%s",
                kRenderNeedsMore, figure.c_str(), kRenderStopped);
}

}  // namespace

std::string RenderRefusal(uint64_t left) {
  // The same size as RenderTooLarge's m_text; snprintf cuts longer text.
  char text[320];
  FormatRefusal(left, text, sizeof text);
  return text;
}

RenderTooLarge::RenderTooLarge(uint64_t left) : m_left(left) {
  FormatRefusal(left, m_text, sizeof m_text);
}

std::string RenderFailureText(const std::bad_alloc& failure) {
  if (const auto* refusal = dynamic_cast<const RenderTooLarge*>(&failure)) return refusal->what();
  return RenderRefusal(0);
}

RenderMeter::RenderMeter(const CVelmoraDoc& doc) : RenderMeter(0) {
  m_available = Left(MemoryBudget(), DocumentBytes(doc));
}

RenderMeter::RenderMeter(uint64_t available) : m_available(available), m_outer(t_meter) {
  t_meter = this;
}

RenderMeter::~RenderMeter() {
  // Returns everything this meter still holds to the job total; m_held itself is left as it is.
  g_jobBytes.fetch_sub(m_held.load());
  t_meter = m_outer;
}

RenderMeter* RenderMeter::InForce() { return t_meter; }

void RenderMeter::Charge(uint64_t bytes) {
  const uint64_t kept = g_keptFrameBytes.load() + g_lastingBytes.load();
  uint64_t held = m_held.load();
  for (;;) {
    // The tests are ordered so that no subtraction wraps. With available 100, bytes 30, held 50
    // and kept 30: 70 is left after bytes, 20 after held, and kept 30 is over that, so it throws
    // with nothing counted.
    if (bytes > m_available || held > m_available - bytes || kept > m_available - bytes - held)
      throw RenderTooLarge(m_available);
    // On failure held is reloaded with another thread's total, and the test runs again.
    if (m_held.compare_exchange_weak(held, held + bytes)) break;
  }
  g_jobBytes.fetch_add(bytes);
  uint64_t peak = m_peak.load();
  // Stops once the peak is at least this total, even when another thread raised it.
  while (peak < held + bytes && !m_peak.compare_exchange_weak(peak, held + bytes)) {
  }
}

uint64_t RenderMeter::LineBytes() const {
  // The record as HeldRecordBytes counts it, one more pointer, and the later copies SetLaterCosts
  // gave.
  return HeldRecordBytes<CIntersectLine>() + sizeof(void*) + m_laterLineBytes;
}

bool RenderMeter::HasRoomFor(uint64_t bytes) const {
  const uint64_t held = m_held.load();
  // Unlike Charge, this ignores the kept frames and lasting bytes.
  return bytes <= m_available && held <= m_available - bytes;
}

void RenderMeter::Release(uint64_t bytes) {
  m_held.fetch_sub(bytes);
  g_jobBytes.fetch_sub(bytes);
}

KeptFrameBytes::KeptFrameBytes(const CVelmoraDoc& doc, uint64_t bytes) {
  const uint64_t available = Left(MemoryBudget(), DocumentBytes(doc));
  uint64_t kept = g_keptFrameBytes.load();
  for (;;) {
    const uint64_t taken = kept + g_jobBytes.load() + g_lastingBytes.load();
    if (bytes > available || taken > available - bytes) throw RenderTooLarge(available);
    if (g_keptFrameBytes.compare_exchange_weak(kept, kept + bytes)) break;
  }
  m_bytes = bytes;
}

KeptFrameBytes& KeptFrameBytes::operator=(KeptFrameBytes&& other) noexcept {
  if (this != &other) {
    // Gives up this holder's own charge before taking the other's, so neither is counted twice.
    Release();
    m_bytes = other.m_bytes;
    other.m_bytes = 0;
  }
  return *this;
}

uint64_t KeptFrameBytes::Total() { return g_keptFrameBytes.load(); }

void KeptFrameBytes::Release() {
  if (m_bytes != 0) g_keptFrameBytes.fetch_sub(m_bytes);
  m_bytes = 0;
}

LastingBytes::LastingBytes(const CVelmoraDoc& doc, uint64_t bytes) {
  const uint64_t available = Left(MemoryBudget(), DocumentBytes(doc));
  uint64_t lasting = g_lastingBytes.load();
  for (;;) {
    const uint64_t taken = lasting + g_keptFrameBytes.load() + g_jobBytes.load();
    if (bytes > available || taken > available - bytes) throw RenderTooLarge(available);
    if (g_lastingBytes.compare_exchange_weak(lasting, lasting + bytes)) break;
  }
  m_bytes = bytes;
}

LastingBytes& LastingBytes::operator=(LastingBytes&& other) noexcept {
  if (this != &other) {
    Release();
    m_bytes = other.m_bytes;
    other.m_bytes = 0;
  }
  return *this;
}

uint64_t LastingBytes::Total() { return g_lastingBytes.load(); }

void LastingBytes::Release() {
  if (m_bytes != 0) g_lastingBytes.fetch_sub(m_bytes);
  m_bytes = 0;
}

void MeteredBytes::Add(uint64_t bytes) {
  if (m_meter == nullptr) return;
  m_meter->Charge(bytes);
  // Counted only after Charge succeeds, so a refused charge is never released later.
  m_bytes += bytes;
}

void MeteredBytes::Clear() {
  if (m_meter != nullptr && m_bytes != 0) m_meter->Release(m_bytes);
  m_bytes = 0;
}

}  // namespace model
