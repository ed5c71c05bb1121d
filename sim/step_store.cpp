#include "sim/step_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

// A delta is the size of the new archive, then edits until it is whole:
// a count of bytes of its own and the bytes, a signed move of the read
// position in the old archive, and a count of bytes copied from there.
// Counts are LEB128; the move is zigzag-coded.

namespace {

constexpr std::size_t kMinCopy = 8;    // shorter runs in common are cheaper as bytes
constexpr std::size_t kNearby = 32;    // how far an edit in place is looked past
constexpr std::size_t kWindow = 1024;  // how far moved bytes are looked for
constexpr std::size_t kProbe = 16;     // bytes that must agree where moved bytes resume
constexpr std::size_t kZeroRun = 64;   // zeros in common that show an edit in place
constexpr std::size_t kAgree = 32;     // bytes in common that show where moved bytes resume

std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many bytes a and b have in common from the start, up to n.
std::size_t CommonRun(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t k = 0;
  while (k + 8 <= n) {
    const std::uint64_t x = Load8(a + k) ^ Load8(b + k);
    if (x) {
      if constexpr (std::endian::native == std::endian::little)
        return k + static_cast<std::size_t>(std::countr_zero(x)) / 8;
      break;
    }
    k += 8;
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

void PutCount(StepBytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutMove(StepBytes& out, std::int64_t v) {
  PutCount(out, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

// The same into room made already.
constexpr std::size_t kCountMost = 10;
void PutCount(std::uint8_t*& p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
}

void PutMove(std::uint8_t*& p, std::int64_t v) {
  PutCount(p, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

[[noreturn]] void Damaged() { throw std::logic_error("step store: damaged delta"); }

std::uint64_t GetCount(const std::uint8_t*& p, const std::uint8_t* end) {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) Damaged();
    const std::uint8_t b = *p++;
    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  Damaged();
}

std::int64_t GetMove(const std::uint8_t*& p, const std::uint8_t* end) {
  const std::uint64_t z = GetCount(p, end);
  return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
}

// Where the old bytes resume after an edit that moved them: the table
// holds, for the 8-byte values of the old bytes ahead, their nearest
// offset, stamped with the search that wrote it.
class Resync {
 public:
  // (bytes of the new archive taken as its own, offset ahead in the old),
  // or false when nothing within the window agrees.
  bool Find(const StepBytes& from, std::size_t j, const StepBytes& to, std::size_t i, std::size_t& ahead,
            std::size_t& oldAhead) {
    ++stamp_;
    const std::size_t oldEnd = std::min(from.size(), j + kWindow);
    if (oldEnd < j + kProbe || to.size() < i + kProbe) return false;
    for (std::size_t b = oldEnd - kProbe + 1; b-- > j;) {
      const std::uint64_t v = Load8(from.data() + b);
      if (v == 0) continue;  // zeros resume anywhere
      Slot& s = slots_[Hash(v)];
      s.stamp = stamp_;
      s.offset = static_cast<std::uint32_t>(b - j);
    }
    const std::size_t newEnd = std::min(to.size() - kProbe + 1, i + kWindow);
    // Ports archive much alike, so bytes that agree may belong to another
    // port: the resumption that costs the fewest bytes skipped on either
    // side wins, among those that then agree for a while.
    std::size_t best = SIZE_MAX;
    for (std::size_t a = i; a < newEnd && a - i < best; ++a) {
      const std::uint64_t v = Load8(to.data() + a);
      if (v == 0) continue;
      const Slot& s = slots_[Hash(v)];
      if (s.stamp != stamp_) continue;
      const std::size_t cost = (a - i) + s.offset;
      if (cost >= best) continue;
      const std::size_t b = j + s.offset;
      if (CommonRun(to.data() + a, from.data() + b, std::min(to.size() - a, from.size() - b)) < kAgree) continue;
      best = cost;
      ahead = a - i;
      oldAhead = s.offset;
    }
    if (best != SIZE_MAX) return true;
    return false;
  }

 private:
  static constexpr int kBits = 12;
  struct Slot {
    std::uint32_t stamp = 0;
    std::uint32_t offset = 0;
  };
  static std::size_t Hash(std::uint64_t v) { return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kBits)); }
  std::array<Slot, std::size_t{1} << kBits> slots_{};
  std::uint32_t stamp_ = 0;
};

}  // namespace

void EncodeStepDelta(const StepBytes& from, const StepBytes& to, StepBytes& out) {
  static thread_local Resync resync;
  const std::size_t n = to.size(), m = from.size();
  PutCount(out, n);
  std::size_t i = 0, j = 0;         // positions in the new and the old archive
  std::size_t own = 0, ownOld = 0;  // where the bytes of its own began, in both
  auto emit = [&](std::size_t copy) {
    PutCount(out, i - own);
    out.insert(out.end(), to.begin() + static_cast<std::ptrdiff_t>(own), to.begin() + static_cast<std::ptrdiff_t>(i));
    PutMove(out, static_cast<std::int64_t>(j) - static_cast<std::int64_t>(ownOld));
    PutCount(out, copy);
  };
  while (i < n) {
    const std::size_t run = j < m ? CommonRun(to.data() + i, from.data() + j, std::min(n - i, m - j)) : 0;
    if (run >= kMinCopy || (run > 0 && i + run == n)) {
      emit(run);
      i += run;
      j += run;
      own = i;
      ownOld = j;
      continue;
    }
    // A value changed in place: the old bytes resume a little further on.
    bool found = false;
    // Runs of zeros agree at any shift, so they alone do not show it.
    for (std::size_t d = 1; d <= kNearby && i + d + kMinCopy <= n && j + d + kMinCopy <= m; ++d) {
      const std::uint64_t v = Load8(to.data() + i + d);
      if (v == Load8(from.data() + j + d) &&
          (v != 0 || CommonRun(to.data() + i + d, from.data() + j + d, std::min(n - i - d, m - j - d)) >= kZeroRun)) {
        i += d;
        j += d;
        found = true;
        break;
      }
    }
    if (found) continue;
    // Bytes were inserted or removed: look for where the old ones resume.
    std::size_t ahead = 0, oldAhead = 0;
    if (resync.Find(from, j, to, i, ahead, oldAhead)) {
      if (ahead == 0 && oldAhead == 0) ahead = 1;  // a coincidence at the mismatch itself: move on
      i += ahead;
      j += oldAhead;
      continue;
    }
    const std::size_t step = std::min(kWindow, n - i);
    i += step;
    j = std::min(m, j + step);
  }
  if (own < n) emit(0);
}

void DecodeStepDelta(const StepBytes& from, const std::uint8_t* delta, std::size_t size, StepBytes& to) {
  const std::uint8_t* p = delta;
  const std::uint8_t* const end = delta + size;
  const std::uint64_t n = GetCount(p, end);
  if (n > (std::uint64_t{1} << 40)) Damaged();
  to.resize(static_cast<std::size_t>(n));
  std::size_t i = 0;
  std::int64_t j = 0;
  while (i < n) {
    const std::uint64_t own = GetCount(p, end);
    if (own > n - i || own > static_cast<std::uint64_t>(end - p)) Damaged();
    if (own) std::memcpy(to.data() + i, p, static_cast<std::size_t>(own));
    p += own;
    i += static_cast<std::size_t>(own);
    j += GetMove(p, end);
    const std::uint64_t copy = GetCount(p, end);
    if (copy > n - i || j < 0 || static_cast<std::uint64_t>(j) > from.size() ||
        copy > from.size() - static_cast<std::uint64_t>(j))
      Damaged();
    if (copy) std::memcpy(to.data() + i, from.data() + j, static_cast<std::size_t>(copy));
    i += static_cast<std::size_t>(copy);
    j += static_cast<std::int64_t>(copy);
  }
  if (p != end) Damaged();
}

bool StepStore::KeyDue() const {
  std::size_t since = 0;
  std::int64_t edits = 0;
  for (std::size_t i = records_.size(); i-- > 0;) {
    if (records_[i].key) {
      if (since + 1 < kKeyEvery) return false;
      return since + 1 >= kKeyAtMost || edits >= kKeyWeight * static_cast<std::int64_t>(records_[i].data.size());
    }
    ++since;
    edits += static_cast<std::int64_t>(records_[i].data.size());
  }
  return true;
}

std::int64_t StepStore::Cost(const Record& r) { return static_cast<std::int64_t>(sizeof r + r.data.capacity()); }

void StepStore::EditLast(const std::vector<Edit>& edits, std::size_t newSize) {
  // The old bytes between two edits move by what the edits before them
  // changed: those that move left are moved first, in order, then those
  // that move right, from the end, so that none is written over before it
  // moved.
  const std::size_t m = last_.size();
  if (newSize > m) last_.resize(newSize);
  std::uint8_t* const b = last_.data();
  auto grown = [&](std::size_t i) {
    return static_cast<std::ptrdiff_t>(edits[i].size) - static_cast<std::ptrdiff_t>(edits[i].oldSize);
  };
  // The old bytes after edit i, up to the next edit, moved by `by`.
  auto move = [&](std::size_t i, std::ptrdiff_t by) {
    const std::size_t begin = edits[i].at + edits[i].oldSize;
    const std::size_t end = i + 1 < edits.size() ? edits[i + 1].at : m;
    if (end > begin) std::memmove(b + begin + by, b + begin, end - begin);
  };
  std::ptrdiff_t shift = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    shift += grown(i);
    if (shift < 0) move(i, shift);
  }
  for (std::size_t i = edits.size(); i-- > 0;) {
    if (shift > 0) move(i, shift);
    shift -= grown(i);
  }
  // Each edit's bytes where it now begins.
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const Edit& e = edits[i];
    if (e.size) std::memcpy(b + static_cast<std::ptrdiff_t>(e.at) + shift, e.bytes, e.size);
    shift += grown(i);
  }
  if (newSize < m) last_.resize(newSize);
}

void StepStore::Append(StepBytes bytes) {
  if (!records_.empty()) Last();
  Record r;
  if (!KeyDue()) {
    EncodeStepDelta(last_, bytes, r.data);
    // A step that shares little with the one before is kept whole.
    if (r.data.size() > bytes.size() / 2) r.data.clear();
  }
  if (r.data.empty()) {
    r.key = true;
    r.data = bytes;
  }
  r.data.shrink_to_fit();
  held_ += Cost(r);
  records_.push_back(std::move(r));
  last_ = std::move(bytes);
  whole_ = true;
}

const StepBytes& StepStore::Last() {
  if (!whole_) last_ = records_.empty() ? StepBytes() : Bytes(records_.size() - 1);
  whole_ = true;
  return last_;
}

bool StepStore::AppendEdits(const std::vector<Edit>& edits, StepBytes* whole) {
  const std::size_t m = Last().size();
  std::size_t n = m, owned = 0, taken = 0;
  bool resized = false;
  for (const Edit& e : edits) {
    n = n - e.oldSize + e.size;
    (e.from == kOwn ? owned : taken) += e.size;
    resized = resized || e.size != e.oldSize;
  }
  Record r;
  const bool keyDue = KeyDue();
  if (!keyDue) {
    // Written into room for the most it can take, then taken at its size.
    const std::size_t most = owned + kCountMost * (6 * edits.size() + 4);
    if (delta_.size() < most) delta_.resize(most);
    std::uint8_t* p = delta_.data();
    PutCount(p, n);
    // Bytes of its own, then `copy` old bytes from `at`; the decoder's read
    // position in the old archive is `read`. A part that would hold
    // nothing (a removal right before another edit or at the end) is left
    // out: the next part's move passes over what it skipped.
    std::size_t read = 0;
    auto put = [&](const std::uint8_t* own, std::size_t ownSize, std::size_t at, std::size_t copy) {
      if (ownSize == 0 && copy == 0) return;
      PutCount(p, ownSize);
      if (ownSize) std::memcpy(p, own, ownSize);
      p += ownSize;
      PutMove(p, static_cast<std::int64_t>(at) - static_cast<std::int64_t>(read));
      PutCount(p, copy);
      read = at + copy;
    };
    // Bytes of an edit wait for the old bytes copied after them.
    const std::uint8_t* own = nullptr;
    std::size_t ownSize = 0, next = 0;  // where the old bytes after the edit before begin
    for (const Edit& e : edits) {
      if (e.from == kOwn) {
        put(own, ownSize, next, e.at - next);
        own = e.bytes;
        ownSize = e.size;
      } else {
        if (e.at != next) {
          put(own, ownSize, next, e.at - next);
          ownSize = 0;
        }
        put(own, ownSize, e.from, e.size);
        ownSize = 0;
      }
      next = e.at + e.oldSize;
    }
    put(own, ownSize, next, m - next);
    r.data.assign(delta_.data(), p);
  }
  if (whole) {
    last_.swap(*whole);
  } else {
    const std::vector<Edit>* apply = &edits;
    if (taken) {
      // Bytes taken from elsewhere in the archive are gathered before any
      // edit moves them.
      gathered_.clear();
      gathered_.reserve(taken);
      gatheredEdits_.assign(edits.begin(), edits.end());
      for (Edit& e : gatheredEdits_) {
        if (e.from == kOwn) continue;
        const std::uint8_t* bytes = last_.data() + e.from;
        e.bytes = gathered_.data() + gathered_.size();
        e.from = kOwn;
        gathered_.insert(gathered_.end(), bytes, bytes + e.size);
      }
      apply = &gatheredEdits_;
    }
    EditLast(*apply, n);
  }
  // A step that shares little with the one before is kept whole.
  if (keyDue || r.data.size() > n / 2) {
    r.key = true;
    r.data = last_;
  }
  r.data.shrink_to_fit();
  held_ += Cost(r);
  records_.push_back(std::move(r));
  return resized;
}

void StepStore::DropLast() { TruncateTo(records_.size() - 1); }

void StepStore::TruncateTo(std::size_t count) {
  if (count >= records_.size()) return;
  for (std::size_t i = count; i < records_.size(); ++i) held_ -= Cost(records_[i]);
  records_.resize(count);
  whole_ = false;
  if (recentIndex_ != kNone && recentIndex_ >= count) {
    recent_.clear();
    recentIndex_ = kNone;
  }
}

void StepStore::Apply(std::size_t i, StepBytes& bytes, StepBytes& scratch) const {
  const Record& r = records_[i];
  if (r.key) {
    bytes = r.data;
    return;
  }
  DecodeStepDelta(bytes, r.data.data(), r.data.size(), scratch);
  bytes.swap(scratch);
}

StepBytes StepStore::Bytes(std::size_t i) const {
  if (i + 1 == records_.size() && whole_) return last_;
  std::size_t key = i;
  while (!records_[key].key) --key;
  // Steps are mostly shown one after another: go on from the one rebuilt
  // last when it lies between the key and this step.
  const bool onwards = recentIndex_ != kNone && recentIndex_ >= key && recentIndex_ <= i;
  StepBytes bytes = onwards ? recent_ : StepBytes(), scratch;
  for (std::size_t k = onwards ? recentIndex_ + 1 : key; k <= i; ++k) Apply(k, bytes, scratch);
  recent_ = bytes;
  recentIndex_ = i;
  return bytes;
}

StepStore::Reader::Reader(const StepStore& store, std::size_t first) : store_(store), next_(first) {
  if (first > 0 && first <= store.Count()) bytes_ = store.Bytes(first - 1);
}

bool StepStore::Reader::Next() {
  if (next_ >= store_.Count()) return false;
  store_.Apply(next_++, bytes_, scratch_);
  return true;
}
