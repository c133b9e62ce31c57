#pragma once
// How much memory one document may take, what its steps will take, and the
// messages that refuse a step before its memory is taken.
//
// A few kilobytes of model or document can ask for gigabytes: every object
// holds one key per frame, every camera one path sample per frame of its
// keys. Each step whose memory follows such counts (a model drop, a new
// frame count, a camera path, opening a document) works out its
// cost first and is refused, with the document unchanged, when it would
// take the document beyond the budget.
//
// The budget is half of the memory this process may use: the computer's
// physical memory, or less where the process's control group (or one of its
// parents) or its address-space limit says less. The other half stays for
// the program itself (the render job's images and meshes, the movie's kept
// frames) and for the rest of the desktop. Tests and fuzz harnesses set a
// smaller budget with SetMemoryBudget, or with the environment variable
// LORINDEL_MEMORY_BUDGET_MB (whole megabytes).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CVelmoraDoc;
class VMRCamera;
class VMRObject;
class VMRScene;

namespace model {

// The budget in bytes: the one set last with SetMemoryBudget, else the
// environment's, else half of the memory this process may use.
uint64_t MemoryBudget();
// 0 goes back to the environment's or the computer's budget.
void SetMemoryBudget(uint64_t bytes);

// The budget LORINDEL_MEMORY_BUDGET_MB's value `text` sets: a whole number
// of megabytes from 1 up to the computer's `physicalBytes`; 0 for any other
// text, for which MemoryBudget tells standard error once what it uses
// instead.
uint64_t EnvironmentBudgetBytes(std::string_view text, uint64_t physicalBytes);

// Where the control groups' file systems are mounted: the unified (v2)
// hierarchy, which hybrid systems mount apart, and the v1 memory controller.
struct ControlGroupMounts {
  std::vector<std::string> unified{"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
  std::vector<std::string> memory{"/sys/fs/cgroup/memory"};
};
// The lowest memory limit of the process's own control group and each of
// its parents, which `selfCgroup` (the text of /proc/self/cgroup) names: v2's
// memory.max and memory.high, v1's memory.limit_in_bytes. UINT64_MAX when
// none is set.
uint64_t ControlGroupMemoryLimit(const ControlGroupMounts& mounts, std::string_view selfCgroup);

// "21 GB", "1.4 GB", "520 MB", "12 KB", "300 bytes" (powers of 1024, the
// unit of LORINDEL_MEMORY_BUDGET_MB; two figures), for messages.
std::string RoundedBytes(uint64_t bytes);
// "10,000".
std::string GroupedCount(uint64_t count);

// Heap bytes of one record held through a unique_ptr in a vector: the
// pointer and the allocator's block around the record.
template <typename T>
constexpr uint64_t HeldRecordBytes() {
  // The allocator keeps a word in front of each block and rounds it to 16.
  return sizeof(std::unique_ptr<T>) + (sizeof(T) + 8 + 15) / 16 * 16;
}
// Heap bytes of one sample of one camera path (x, y and z).
constexpr uint64_t kPathSampleHeapBytes = 3 * sizeof(double);

// What the document holds now, counted as its steps count their costs.
uint64_t DocumentBytes(const CVelmoraDoc& doc);
uint64_t SceneBytes(const VMRScene& scene);
uint64_t ObjectBytes(const VMRObject& object);

// What a drop or a new frame count takes beyond what the document and the
// dropped scene hold already.
uint64_t DropBytes(const CVelmoraDoc& doc, const VMRScene& dropped);
uint64_t FrameCountBytes(const CVelmoraDoc& doc, int frameCount);

// Each returns "" when the step fits the budget beside what the document
// already holds, or the message that refuses it.
//
// A dropped model (read, not yet added) given a key per frame of `doc`.
std::string DropRefusal(const CVelmoraDoc& doc, const VMRScene& dropped, const std::string& path);
// The document's objects lengthened to `frameCount` keys.
std::string FrameCountRefusal(const CVelmoraDoc& doc, int frameCount);
// One path of `camera` (`which` names it: "position" or "target") rebuilt
// from its keys, taking `samples` samples, beside what the budgeted
// document holds (a camera knows no document of its own).
std::string CameraPathRefusal(const VMRCamera& camera, const char* which, uint64_t samples);
// A document file of `fileBytes` bytes read into memory.
std::string OpenRefusal(uint64_t fileBytes);

// The document the camera paths are weighed beside: the first one made
// (the program has one). Sets `doc` where `replacing` was set.
void SetBudgetedDocument(const CVelmoraDoc* doc, const CVelmoraDoc* replacing);

// Counts what a model file being read takes, record by record, against what
// the budget leaves beside the budgeted document, so that a small file of
// many records is refused before their memory is taken.
class ModelReadMeter {
public:
  // Starts from the file's bytes, which are held while it is read.
  explicit ModelReadMeter(uint64_t fileBytes);
  // Adds `bytes`; false once the total passes what is left.
  bool Charge(uint64_t bytes);
  bool Fits() const { return m_total <= m_left; }
  // The message that refuses the model file at `path`.
  std::string Refusal(const std::string& path) const;

private:
  uint64_t m_total = 0;
  uint64_t m_left = 0;
};

// The open document while a file is read to take its place: what it holds
// (as DocumentBytes counts it) and how to give it up to make room.
struct OpenDocumentRoom {
  uint64_t heldBytes = 0;
  std::function<void()> giveUp;
};

// Counts what a document being read takes, record list by record list (the
// file itself is read a piece at a time and not counted), and stops the
// reading once that passes the budget. One meter is in force per thread
// while CVelmoraDoc::Serialize reads; `fileBytes` is the file's size, which
// the refusal names.
//
// With `open`, the reading first takes only what the budget leaves beside
// the open document. The charge that would pass that, but not the budget,
// calls `open->giveUp` (once) and the reading goes on against the whole
// budget: the two documents never hold more than the budget together.
class LoadMeter {
public:
  explicit LoadMeter(uint64_t fileBytes, const OpenDocumentRoom* open = nullptr);
  ~LoadMeter();
  LoadMeter(const LoadMeter&) = delete;
  LoadMeter& operator=(const LoadMeter&) = delete;

  // Adds `bytes` to the meter in force (if any); throws the archive error
  // with OpenRefusal's text once the total passes the budget.
  static void Charge(uint64_t bytes);
  // Throws as Charge does when `bytes` more would pass the budget, charging
  // nothing: a list whose count alone cannot fit is refused before any of
  // it is charged, and so before the open document makes room.
  static void CheckFits(uint64_t bytes);
  // Takes back bytes charged before that the reading no longer holds.
  static void Release(uint64_t bytes);
  // What may still be charged before the open document must make room (or,
  // once it has, before the reading passes the budget); UINT64_MAX without
  // a meter in force.
  static uint64_t Room();

  // Every object of the document being read holds one key per frame: once
  // the frame count is read, a key list of any other length is refused
  // (the archive error) before its keys are charged.
  static void ExpectKeysPerObject(int32_t keys);
  static void CheckKeyCount(int32_t keys);

private:
  int64_t m_keysPerObject = -1;  // not known yet
  uint64_t m_fileBytes = 0;
  uint64_t m_total = 0;
  uint64_t m_budget = 0;
  // What the reading may take now: the budget less the open document's
  // bytes until that is given up.
  uint64_t m_left = 0;
  const OpenDocumentRoom* m_open = nullptr;
  LoadMeter* m_outer = nullptr;
};

}  // namespace model
