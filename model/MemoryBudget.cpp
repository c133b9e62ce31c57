/*
 * Decides how much memory a document may hold and refuses work that would pass that amount.
 * MemoryBudget takes a value set in code first, then LORINDEL_MEMORY_BUDGET_MB, then half of the
 * memory the process may use: physical memory, capped by control-group and address-space limits.
 * DocumentBytes and its helpers estimate, record by record, the heap a document holds. Each
 * Refusal function compares a planned growth with the budget less that estimate and returns empty
 * text when the growth fits. While a file is read, the innermost LoadMeter on the thread collects
 * charges and throws DocumentTooLarge once they pass the budget.
 */
#include "model/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "model/CVelmoraDoc.h"
#include "platform/Archive.h"

namespace model {

namespace {

// The budget given to SetMemoryBudget; 0 means none is set, so MemoryBudget falls through to the
// environment and then to the computer's share.
std::atomic<uint64_t> g_setBudget{0};
// The document whose held bytes the camera-path check and ModelReadMeter subtract from the budget;
// it changes only through SetBudgetedDocument's compare-exchange.
std::atomic<const CVelmoraDoc*> g_budgetedDocument{nullptr};
// The innermost LoadMeter on this thread; each meter keeps the one it hides in m_outer, so in
// nested loads only the innermost is charged.
thread_local LoadMeter* t_meter = nullptr;

// Sticks at the maximum instead of wrapping, so an enormous charge still reads as over any budget.
uint64_t Saturating(uint64_t a, uint64_t b) { return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b; }
// Saturates as well: 2^40 records of 2^30 bytes give the maximum, not a small wrapped product.
uint64_t Product(uint64_t a, uint64_t b) { return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b; }
// The room left, 0 when held already meets or passes the budget.
uint64_t Left(uint64_t budget, uint64_t held) { return budget > held ? budget - held : 0; }

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMegabyte = uint64_t(1) << 20;

// A limit in bytes from a control-group file; "max" or no file is no limit.
uint64_t ControlGroupLimit(const std::string& file) {
  std::ifstream in(file);
  std::string text;
  // Only the first whitespace-separated word is read; a missing or unreadable file fails the read
  // and counts as no limit.
  if (!(in >> text) || text.empty() || text == "max") return kNoLimit;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  // Only a word that strtoull reads to its end counts, so "0", or a word with trailing letters
  // such as "512M", is no limit.
  return end != nullptr && *end == '\0' && value > 0 ? value : kNoLimit;
}

// The lowest of `files` in the group at `path` under each of `roots` and in
// each of its parents up to the root.
uint64_t LowestOnTheWay(const std::vector<std::string>& roots, std::string_view path,
                        std::initializer_list<const char*> files) {
  // The group's folders from the root down; a path that leaves the root
  // (a group outside this namespace) is read at the root only.
  std::vector<std::string> folders{""};
  // For the path "/a/b" the folders become "", "/a" and "/a/b", so a limit set on any ancestor
  // group also caps this one; empty and "." parts add nothing.
  for (size_t start = 0; start < path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      folders.resize(1);
      break;
    }
    if (!part.empty() && part != ".") folders.push_back(folders.back() + "/" + std::string(part));
    start = slash + 1;
  }
  uint64_t lowest = kNoLimit;
  // Every file is read in every folder under every root, and the lowest limit found wins.
  for (const std::string& root : roots) {
    for (const std::string& folder : folders) {
      for (const char* file : files)
        lowest = std::min(lowest, ControlGroupLimit(root + folder + "/" + file));
    }
  }
  return lowest;
}

uint64_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  // When sysconf cannot tell, 4 GiB is assumed.
  return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(1) << 32;
}

// The memory this process may use: physical memory, less where the control
// group or the address-space limit says less.
uint64_t UsableMemory() {
  uint64_t usable = PhysicalMemory();
  std::ifstream in("/proc/self/cgroup");
  const std::string self{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  usable = std::min(usable, ControlGroupMemoryLimit(ControlGroupMounts{}, self));
  rlimit as{};
  // The soft address-space limit caps the usable memory too, unless it is unlimited.
  if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) usable = std::min<uint64_t>(usable, as.rlim_cur);
  return usable;
}

uint64_t ComputerBudget() {
  // A function-local static, so it is worked out once per process; later changes to the limits are
  // not seen.
  static const uint64_t computer = UsableMemory() / 2;
  return computer;
}

// The environment's budget, 0 for none. A value that sets none is told on
// standard error once, with the budget used instead.
uint64_t EnvironmentBudget() {
  const char* text = std::getenv("LORINDEL_MEMORY_BUDGET_MB");
  if (text == nullptr) return 0;
  static std::mutex mutex;
  static std::string lastText;
  static uint64_t lastBytes = 0;
  static bool read = false;
  const std::lock_guard lock(mutex);
  // The environment is read on every call, but the text is parsed, and a bad value reported, only
  // when it differs from the last text seen.
  if (read && lastText == text) return lastBytes;
  read = true;
  lastText = text;
  lastBytes = EnvironmentBudgetBytes(lastText, PhysicalMemory());
  // A return of 0 makes MemoryBudget fall back to ComputerBudget, which is the budget the message
  // names.
  if (lastBytes == 0) {
    std::fprintf(
        stderr,
        "LORINDEL_MEMORY_BUDGET_MB=\"%s\" is not a whole number of megabytes from 1 to %s; "
        "using a memory budget of %s instead.\n",
        lastText.c_str(), GroupedCount(PhysicalMemory() / kMegabyte).c_str(),
        RoundedBytes(ComputerBudget()).c_str());
  }
  return lastBytes;
}

template <typename T>
uint64_t Held(size_t count) {
  // The count times the bytes one record holds, saturating on overflow.
  return Product(count, HeldRecordBytes<T>());
}

// The heap block of a string too long to live in its own object, as the
// document reader weighs it.
uint64_t TextBytes(const std::string& s) {
  // A string whose capacity is larger than an empty string's has left its own object; its heap
  // block is the capacity plus the terminator. With an inline capacity of 15, a capacity of 40
  // weighs 41 bytes, and a 10-character string weighs 0.
  return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

template <typename T>
uint64_t NameBytes(const std::vector<std::unique_ptr<T>>& list) {
  uint64_t bytes = 0;
  for (const auto& item : list) bytes += TextBytes(item->m_name);
  return bytes;
}

uint64_t CameraBytes(const VMRCamera& camera) {
  uint64_t bytes = HeldRecordBytes<VMRCamera>() + Held<VMRCameraKey>(camera.m_keys.size());
  bytes += TextBytes(camera.m_name) + NameBytes(camera.m_keys);
  for (const auto* path : {&camera.m_positionPathX, &camera.m_positionPathY, &camera.m_positionPathZ,
                           &camera.m_targetPathX, &camera.m_targetPathY, &camera.m_targetPathZ}) {
    // The six sample paths are weighed by capacity, not by size, since that is what their heap
    // blocks hold.
    bytes += path->capacity() * sizeof(double);
  }
  return bytes;
}

// The archive error that stops a document whose reading would pass the
// budget, with the reason as its text.
class DocumentTooLarge : public platform::ArchiveException {
public:
  // The text is made when the exception is thrown, so it names the budget in force at that moment.
  explicit DocumentTooLarge(uint64_t fileBytes)
      : ArchiveException(badCount), m_text(OpenRefusal(fileBytes)) {}
  const char* what() const noexcept override { return m_text.c_str(); }

private:
  std::string m_text;
};

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The end all refusals share: what the document may still take.
std::string CanGive(uint64_t left) {
  return "; this computer can give the document about " + RoundedBytes(left) + " more.";
}

}  // namespace

// A set budget outranks the environment, which outranks half of the usable memory.
uint64_t MemoryBudget() {
  if (const uint64_t set = g_setBudget.load(); set != 0) return set;
  if (const uint64_t environment = EnvironmentBudget(); environment != 0) return environment;
  return ComputerBudget();
}

void SetMemoryBudget(uint64_t bytes) { g_setBudget.store(bytes); }

uint64_t EnvironmentBudgetBytes(std::string_view text, uint64_t physicalBytes) {
  // Digits only: no sign, no unit, no spaces.
  if (text.empty() || text.size() > 19 ||
      text.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  const uint64_t megabytes = std::stoull(std::string(text));
  return megabytes > 0 && megabytes <= physicalBytes / kMegabyte ? megabytes * kMegabyte : 0;
}

uint64_t ControlGroupMemoryLimit(const ControlGroupMounts& mounts, std::string_view selfCgroup) {
  uint64_t lowest = kNoLimit;
  // Each line is "hierarchy:controllers:path"; v2's has hierarchy 0 and no controllers.
  for (size_t start = 0; start < selfCgroup.size();) {
    size_t newline = selfCgroup.find('\n', start);
    if (newline == std::string_view::npos) newline = selfCgroup.size();
    const std::string_view line = selfCgroup.substr(start, newline - start);
    start = newline + 1;
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    // A line without two colons is skipped.
    if (second == std::string_view::npos) continue;
    const std::string_view hierarchy = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    // A cgroup v2 line such as "0::/user.slice" is read under the unified roots, where both
    // memory.max and memory.high cap the group.
    if (hierarchy == "0" && controllers.empty()) {
      lowest =
          std::min(lowest, LowestOnTheWay(mounts.unified, path, {"memory.max", "memory.high"}));
      continue;
    }
    // v1 controllers are split on commas, so "cpu,memory" matches; the bound includes the end so
    // that the last name is tested.
    for (size_t c = 0; c <= controllers.size();) {
      size_t comma = controllers.find(',', c);
      if (comma == std::string_view::npos) comma = controllers.size();
      if (controllers.substr(c, comma - c) == "memory") {
        lowest = std::min(lowest, LowestOnTheWay(mounts.memory, path, {"memory.limit_in_bytes"}));
      }
      c = comma + 1;
    }
  }
  return lowest;
}

std::string RoundedBytes(uint64_t bytes) {
  // Units of 1024, as LORINDEL_MEMORY_BUDGET_MB counts its megabytes, so that
  // a budget of 64 is told as 64 MB.
  static const struct {
    double size;
    const char* unit;
  } units[] = {{double(uint64_t(1) << 30), "GB"}, {double(kMegabyte), "MB"}, {1024.0, "KB"}};
  // The largest unit is chosen in which the value is at least 999.5 of the next smaller one:
  // 1,048,576,000 bytes (1000 MB) become "1.0 GB", 64 MiB becomes "64 MB", and 999 bytes fall
  // through to "999 bytes".
  for (const auto& u : units) {
    const double value = double(bytes) / u.size;
    // Two figures; a value that would round to 1000 or more of the next
    // smaller unit is told in this one.
    if (value * 1024.0 < 999.5) continue;
    char text[32];
    // One decimal below 9.95, none from there on: 5.25 GB reads "5.2 GB" or "5.3 GB" as printf
    // rounds it, and 12.4 GB reads "12 GB".
    std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, u.unit);
    return text;
  }
  return std::to_string(bytes) + " bytes";
}

std::string GroupedCount(uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  // A comma goes before each digit that leaves a multiple of three digits after it: 1234567
  // becomes "1,234,567".
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

uint64_t ObjectBytes(const VMRObject& o) {
  uint64_t bytes = HeldRecordBytes<VMRObject>();
  // Both the local and the world lists are weighed, since each object holds both.
  bytes += Held<VMRVertex>(o.m_vertices.size() + o.m_worldVertices.size());
  bytes += Held<VMRFace>(o.m_faces.size() + o.m_worldFaces.size());
  bytes += Held<ptd_ObjectKey>(o.m_keys.size());
  bytes += Held<CIntersectPoint>(o.m_intersectPoints.size()) + Held<CIntersectLine>(o.m_intersectLines.size());
  bytes += TextBytes(o.m_name) + TextBytes(o.m_materialName) + TextBytes(o.m_material.m_name);
  return bytes;
}

uint64_t SceneBytes(const VMRScene& scene) {
  uint64_t bytes = HeldRecordBytes<VMRScene>();
  for (const auto& object : scene.m_objects) bytes += ObjectBytes(*object);
  bytes += Held<VMRMaterial>(scene.m_materials.size()) + Held<VMRCameraKey>(scene.m_cameraKeys.size());
  bytes += Held<VMRSceneLight>(scene.m_sceneLights.size());
  // The string objects themselves; their heap blocks are added below through TextBytes.
  bytes += scene.m_materialNames.size() * sizeof(std::string);
  bytes +=
      NameBytes(scene.m_materials) + NameBytes(scene.m_cameraKeys) + NameBytes(scene.m_sceneLights);
  for (const std::string& name : scene.m_materialNames) bytes += TextBytes(name);
  return bytes;
}

uint64_t DocumentBytes(const CVelmoraDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& scene : doc.m_scenes) bytes += SceneBytes(*scene);
  for (const auto& camera : doc.m_cameras) bytes += CameraBytes(*camera);
  bytes += Held<VMRLight>(doc.m_lights.size()) + NameBytes(doc.m_lights);
  return bytes;
}

uint64_t DropBytes(const CVelmoraDoc& doc, const VMRScene& dropped) {
  const uint64_t frames = doc.m_frameCount > 0 ? uint64_t(doc.m_frameCount) : 0;
  // A key per frame for every object, and the world mesh at the current frame.
  uint64_t need = Held<ptd_ObjectKey>(dropped.m_objects.size() * frames);
  for (const auto& o : dropped.m_objects) {
    need += Held<VMRVertex>(o->m_vertices.size()) + Held<VMRFace>(o->m_faces.size());
  }
  return need;
}

std::string DropRefusal(const CVelmoraDoc& doc, const VMRScene& dropped, const std::string& path) {
  const uint64_t frames = doc.m_frameCount > 0 ? uint64_t(doc.m_frameCount) : 0;
  const uint64_t need = DropBytes(doc, dropped);
  // The dropped scene is already in memory, so it is counted as held alongside the document.
  const uint64_t left = Left(MemoryBudget(), DocumentBytes(doc) + SceneBytes(dropped));
  if (need <= left) return "";
  return "Dropping " + FileName(path) + " needs about " + RoundedBytes(need) + " for its " +
         GroupedCount(dropped.m_objects.size()) + " objects at " + GroupedCount(frames) + " frames" +
         CanGive(left) + " The model was not added.";
}

uint64_t FrameCountBytes(const CVelmoraDoc& doc, int frameCount) {
  const uint64_t frames = frameCount > 0 ? uint64_t(frameCount) : 0;
  uint64_t newKeys = 0;
  for (const auto& scene : doc.m_scenes) {
    for (const auto& o : scene->m_objects) {
      // Only objects with fewer keys than frames gain any: at 300 frames an object with 100 keys
      // needs 200 more, and one with 400 needs none.
      if (frames > o->m_keys.size()) newKeys += frames - o->m_keys.size();
    }
  }
  // The new keys, and the interpolation's samples of one object at a time.
  return Held<ptd_ObjectKey>(newKeys) + (newKeys > 0 ? 3 * sizeof(float) * frames : 0);
}

std::string FrameCountRefusal(const CVelmoraDoc& doc, int frameCount) {
  const uint64_t frames = frameCount > 0 ? uint64_t(frameCount) : 0;
  const uint64_t objects = uint64_t(doc.GetObjectCount());
  const uint64_t need = FrameCountBytes(doc, frameCount);
  const uint64_t left = Left(MemoryBudget(), DocumentBytes(doc));
  if (need <= left) return "";
  return "Changing to " + GroupedCount(frames) + " frames needs about " + RoundedBytes(need) + " for the " +
         GroupedCount(objects) + " objects" + CanGive(left) + " The scene settings were not changed.";
}

std::string CameraPathRefusal(const VMRCamera& camera, const char* which, uint64_t samples) {
  const uint64_t need = Product(samples, kPathSampleHeapBytes);
  // The camera's own path of this kind is replaced by the new one.
  const bool position = std::string_view(which) == "position";
  const uint64_t own = (position ? camera.m_positionPathX : camera.m_targetPathX).capacity() * kPathSampleHeapBytes;
  const CVelmoraDoc* doc = g_budgetedDocument.load();
  // With no budgeted document, only this camera counts as held.
  const uint64_t held = doc != nullptr ? DocumentBytes(*doc) : CameraBytes(camera);
  // The camera's current path of this kind is subtracted from what is held, since the new path
  // replaces it.
  const uint64_t left = Left(MemoryBudget(), held > own ? held - own : 0);
  if (need <= left) return "";
  return std::string("Rebuilding the ") + which + " path of the camera " + camera.m_name + " needs about " +
         RoundedBytes(need) + " for its " + GroupedCount(camera.m_keys.size()) + " keys" + CanGive(left) +
         " The path stays as it was.";
}

void SetBudgetedDocument(const CVelmoraDoc* doc, const CVelmoraDoc* replacing) {
  // The swap happens only while the budgeted document is still `replacing`, so clearing with
  // (nullptr, doc) leaves alone a document budgeted since then.
  g_budgetedDocument.compare_exchange_strong(replacing, doc);
}

std::string OpenRefusal(uint64_t fileBytes) {
  return "The document needs more memory than this computer can give it: more than " +
         RoundedBytes(MemoryBudget()) + " for what its " + RoundedBytes(fileBytes) + " file holds.";
}

ModelReadMeter::ModelReadMeter(uint64_t fileBytes) : m_total(fileBytes) {
  const CVelmoraDoc* doc = g_budgetedDocument.load();
  // The room is the budget less the budgeted document; the file's size starts the total.
  m_left = Left(MemoryBudget(), doc != nullptr ? DocumentBytes(*doc) : 0);
}

// The charge saturates, and Fits judges the new total.
bool ModelReadMeter::Charge(uint64_t bytes) {
  m_total = Saturating(m_total, bytes);
  return Fits();
}

std::string ModelReadMeter::Refusal(const std::string& path) const {
  return "Reading " + FileName(path) +
         " needs more memory for its objects than this computer can give the " +
         "document (about " + RoundedBytes(m_left) + " more). The model was not read.";
}

LoadMeter::LoadMeter(uint64_t fileBytes, const OpenDocumentRoom* open)
    : m_fileBytes(fileBytes),
      m_budget(MemoryBudget()),
      m_left(open != nullptr ? Left(m_budget, open->heldBytes) : m_budget),
      m_open(open),
      m_outer(t_meter) {
  // Pushes this meter onto the thread's chain; meters must be destroyed on the same thread, in the
  // reverse order of their construction.
  t_meter = this;
}

LoadMeter::~LoadMeter() { t_meter = m_outer; }

void LoadMeter::Charge(uint64_t bytes) {
  LoadMeter* meter = t_meter;
  if (meter == nullptr) return;
  meter->m_total = Saturating(meter->m_total, bytes);
  // Within the room beside the open document, nothing more happens.
  if (meter->m_total <= meter->m_left) return;
  // The text names the file's size, which the meter started from.
  if (meter->m_total > meter->m_budget) throw DocumentTooLarge(meter->m_fileBytes);
  // It fits the budget, not beside the open document: that goes first.
  const OpenDocumentRoom* open = std::exchange(meter->m_open, nullptr);
  meter->m_left = meter->m_budget;
  if (open != nullptr && open->giveUp) open->giveUp();
}

void LoadMeter::CheckFits(uint64_t bytes) {
  const LoadMeter* meter = t_meter;
  // Tests a planned charge against the whole budget without adding it to the total.
  if (meter != nullptr && Saturating(meter->m_total, bytes) > meter->m_budget)
    throw DocumentTooLarge(meter->m_fileBytes);
}

void LoadMeter::Release(uint64_t bytes) {
  // The subtraction stops at 0, so releasing more than was charged leaves a total of 0.
  if (LoadMeter* meter = t_meter) meter->m_total -= std::min(bytes, meter->m_total);
}

uint64_t LoadMeter::Room() {
  const LoadMeter* meter = t_meter;
  // With no meter there is no limit; otherwise the room beside what is charged, 0 once the total
  // passes it.
  return meter == nullptr ? std::numeric_limits<uint64_t>::max()
                          : Left(meter->m_left, meter->m_total);
}

void LoadMeter::ExpectKeysPerObject(int32_t keys) {
  if (LoadMeter* meter = t_meter) meter->m_keysPerObject = keys;
}

void LoadMeter::CheckKeyCount(int32_t keys) {
  const LoadMeter* meter = t_meter;
  // A negative expectation turns the check off; otherwise any other key count is refused as a bad
  // count.
  if (meter != nullptr && meter->m_keysPerObject >= 0 && keys != meter->m_keysPerObject)
    throw platform::ArchiveException(platform::ArchiveException::badCount);
}

}  // namespace model
