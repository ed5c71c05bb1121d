// The archives of a scenario's recorded steps, kept as what differs.
//
// Consecutive steps archive mostly the same bytes: most of a step is the
// previous one with some values changed, and BPDU logs that grew or shrank
// move the bytes after them. Each step is therefore kept as edits of the
// step before (runs copied from it, bytes of its own), and every so often
// as a whole archive, a key, so that any step is rebuilt from the nearest
// key before it with a bounded number of edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using StepBytes = std::vector<std::uint8_t>;

// The edits that turn `from` into `to`, appended to `out`.
void EncodeStepDelta(const StepBytes& from, const StepBytes& to, StepBytes& out);
// `to` rebuilt from `from` and the edits; a damaged delta throws
// std::logic_error rather than read or write out of bounds.
void DecodeStepDelta(const StepBytes& from, const std::uint8_t* delta, std::size_t size, StepBytes& to);

class StepStore {
 public:
  // A key follows this many steps after the one before, or later while the
  // edits since it hold less than kKeyWeight keys, up to kKeyAtMost steps:
  // a large world whose steps change little spends less on its keys, and
  // any step is still rebuilt from a key and a bounded number of edits.
  static constexpr std::size_t kKeyEvery = 32;
  static constexpr std::int64_t kKeyWeight = 4;
  static constexpr std::size_t kKeyAtMost = 256;

  // Appends the archive of the next step.
  void Append(StepBytes bytes);
  // One change of the last step's archive: `oldSize` bytes at `at` give
  // way to `size` bytes: those at `bytes`, or with `from` the last
  // archive's own that lay there (a record moved), as they were before
  // any edit of the step.
  static constexpr std::size_t kOwn = SIZE_MAX;
  struct Edit {
    std::size_t at;
    std::size_t oldSize;
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t from = kOwn;
  };
  // Appends the next step as the last one with these edits, in order of
  // `at` and apart; whether any changed a size. Costs what the edits hold,
  // but for moving the bytes after the first that changed a size once, in
  // place, and the copies of the periodic keys. `whole`, when given, is
  // the result already, taken rather than made again.
  bool AppendEdits(const std::vector<Edit>& edits, StepBytes* whole = nullptr);
  // The archive of the last step appended.
  const StepBytes& Last();
  // Forgets the last step appended.
  void DropLast();
  // Keeps the first `count` steps.
  void TruncateTo(std::size_t count);

  std::size_t Count() const { return records_.size(); }
  // The archive of step i, counted from 0.
  StepBytes Bytes(std::size_t i) const;
  // What the steps hold, in bytes.
  std::int64_t HeldBytes() const { return held_; }

  // Reads the archives in order, each from the one before.
  class Reader {
   public:
    Reader(const StepStore& store, std::size_t first);
    // The archive of the next step; false after the last.
    bool Next();
    const StepBytes& Bytes() const { return bytes_; }

   private:
    const StepStore& store_;
    std::size_t next_;
    StepBytes bytes_;
    StepBytes scratch_;
  };

 private:
  struct Record {
    bool key = false;
    StepBytes data;  // the archive itself for a key, else the edits
  };
  static std::int64_t Cost(const Record& r);
  // Whether the next step appended is kept whole.
  bool KeyDue() const;
  // Rebuilds the archive of step i from the one of step i - 1 (or none).
  void Apply(std::size_t i, StepBytes& bytes, StepBytes& scratch) const;
  // The edits done on `last_`, which holds the archive before them.
  void EditLast(const std::vector<Edit>& edits, std::size_t newSize);

  std::vector<Record> records_;
  // The archive of the last step, which the next one is encoded against;
  // `whole_` while it holds it, else it must be rebuilt first.
  StepBytes last_;
  bool whole_ = false;
  StepBytes delta_;  // room for the edits of the next step appended
  // The bytes edits take from elsewhere in the last archive, gathered
  // before it changes, and the edits that then hold them.
  StepBytes gathered_;
  std::vector<Edit> gatheredEdits_;
  // The archive Bytes rebuilt last, and its step, which the next call goes
  // on from when it can.
  static constexpr std::size_t kNone = SIZE_MAX;
  mutable StepBytes recent_;
  mutable std::size_t recentIndex_ = kNone;
  std::int64_t held_ = 0;
};
