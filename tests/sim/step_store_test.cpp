// Steps kept as what differs come back byte for byte, cost about what
// differs, and a damaged delta is refused rather than read out of bounds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "sim/step_store.h"

namespace {

StepBytes Noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  StepBytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen() % 7 == 0 ? gen() : 0);  // archives are mostly zeros
  return b;
}

struct EditCase {
  const char* name;
  std::function<void(StepBytes&)> edit;
  std::size_t atMost;  // bytes the delta may take
};

std::ostream& operator<<(std::ostream& os, const EditCase& c) { return os << c.name; }

class StepDelta : public ::testing::TestWithParam<EditCase> {};

TEST_P(StepDelta, RebuildsTheNewBytesAndCostsWhatDiffers) {
  const StepBytes from = Noise(20000, 7);
  StepBytes to = from;
  GetParam().edit(to);
  StepBytes delta;
  EncodeStepDelta(from, to, delta);
  StepBytes back;
  DecodeStepDelta(from, delta.data(), delta.size(), back);
  EXPECT_EQ(back, to);
  EXPECT_LE(delta.size(), GetParam().atMost);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, StepDelta,
    ::testing::Values(
        EditCase{"unchanged", [](StepBytes&) {}, 8},
        EditCase{"values_changed_in_place",
                 [](StepBytes& b) {
                   for (std::size_t i = 100; i < b.size(); i += 500) b[i] ^= 0x5a;
                 },
                 40 * 8},
        // A log that grew by an entry moves everything after it.
        EditCase{"bytes_inserted",
                 [](StepBytes& b) {
                   const StepBytes entry = Noise(47, 3);
                   b.insert(b.begin() + 5000, entry.begin(), entry.end());
                   b.insert(b.begin() + 15000, entry.begin(), entry.end());
                 },
                 2 * 47 + 40},
        EditCase{"bytes_removed",
                 [](StepBytes& b) {
                   b.erase(b.begin() + 3000, b.begin() + 3047);
                   b.erase(b.begin() + 12000, b.begin() + 12094);
                 },
                 40},
        EditCase{"grown_at_the_end", [](StepBytes& b) { b.resize(b.size() + 300, 9); }, 320},
        EditCase{"cut_short", [](StepBytes& b) { b.resize(1000); }, 16},
        EditCase{"emptied", [](StepBytes& b) { b.clear(); }, 4},
        EditCase{"nothing_in_common", [](StepBytes& b) { b = Noise(b.size(), 99); }, 30000}),
    [](const auto& edit) { return std::string(edit.param.name); });

TEST(StepDelta, FromNothingIsTheBytesThemselves) {
  const StepBytes to = Noise(3000, 5);
  StepBytes delta, back;
  EncodeStepDelta({}, to, delta);
  DecodeStepDelta({}, delta.data(), delta.size(), back);
  EXPECT_EQ(back, to);
}

TEST(StepDelta, ADamagedDeltaIsRefused) {
  const StepBytes from = Noise(4000, 1);
  StepBytes to = from;
  to[2000] ^= 1;
  StepBytes delta;
  EncodeStepDelta(from, to, delta);
  StepBytes back;
  StepBytes cut(delta.begin(), delta.end() - 1);
  EXPECT_THROW(DecodeStepDelta(from, cut.data(), cut.size(), back), std::logic_error);
  EXPECT_THROW(DecodeStepDelta(StepBytes(10), delta.data(), delta.size(), back), std::logic_error)
      << "copies reaching past the old bytes";
}

// A run of steps, some growing, with keys between: every step reads back,
// at random and in order, also after the last ones are dropped.
TEST(StepStoreTest, EveryStepReadsBackAtRandomInOrderAndAfterACut) {
  std::vector<StepBytes> steps{Noise(5000, 11)};
  std::mt19937 gen(4);
  for (int i = 1; i < 3 * static_cast<int>(StepStore::kKeyEvery) + 5; ++i) {
    StepBytes next = steps.back();
    next[gen() % next.size()] ^= 0x21;
    if (i % 5 == 0) next.insert(next.begin() + static_cast<long>(gen() % next.size()), 40, 7);
    if (i % 7 == 0) next.erase(next.begin() + 100, next.begin() + 140);
    steps.push_back(next);
  }
  StepStore store;
  for (const StepBytes& s : steps) store.Append(s);
  ASSERT_EQ(store.Count(), steps.size());
  for (std::size_t i : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{57}, steps.size() - 1})
    EXPECT_EQ(store.Bytes(i), steps[i]) << "step " << i;
  StepStore::Reader reader(store, 0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(reader.Next());
    ASSERT_EQ(reader.Bytes(), steps[i]) << "step " << i;
  }
  EXPECT_FALSE(reader.Next());
  EXPECT_LT(store.HeldBytes(), static_cast<std::int64_t>(steps.size() * steps[0].size() / 4))
      << "steps cost what differs";

  const std::int64_t before = store.HeldBytes();
  store.TruncateTo(40);
  EXPECT_LT(store.HeldBytes(), before);
  store.Append(steps[3]);
  EXPECT_EQ(store.Bytes(39), steps[39]);
  EXPECT_EQ(store.Bytes(40), steps[3]);
  StepStore::Reader from(store, 38);
  ASSERT_TRUE(from.Next());
  EXPECT_EQ(from.Bytes(), steps[38]);
}

// Steps read one after another go on from the one rebuilt last; that one
// must not outlive a cut: steps appended again in its place read back as
// themselves, not as what stood there before.
TEST(StepStoreTest, InOrderReadsGoOnFromTheLastAndACutForgetsIt) {
  // Three runs of steps apart, each a step the one before with a byte changed.
  std::vector<std::vector<StepBytes>> runs;
  for (std::uint32_t seed : {31u, 32u, 33u}) {
    std::vector<StepBytes> run{Noise(4000, seed)};
    for (int i = 1; i < 2 * static_cast<int>(StepStore::kKeyEvery) + 9; ++i) {
      run.push_back(run.back());
      run.back()[static_cast<std::size_t>(i) * seed % run.back().size()] ^= 0x5a;
    }
    runs.push_back(std::move(run));
  }
  std::vector<StepBytes> held = runs[0];
  StepStore store;
  for (const StepBytes& b : held) store.Append(b);
  for (std::size_t i = 0; i + 1 < held.size(); ++i) ASSERT_EQ(store.Bytes(i), held[i]) << "in order, step " << i;
  for (std::size_t i : {std::size_t{50}, std::size_t{20}, std::size_t{21}, std::size_t{70}})
    EXPECT_EQ(store.Bytes(i), held[i]) << "back and on, step " << i;
  // Cut after step 40, then before the first: the step read last lay after the cut.
  for (std::size_t cut : {std::size_t{40}, std::size_t{0}}) {
    const std::vector<StepBytes>& again = runs[cut == 0 ? 2 : 1];
    ASSERT_EQ(store.Bytes(70), held[70]);
    store.TruncateTo(cut);
    for (std::size_t i = cut; i < again.size(); ++i) {
      store.Append(again[i]);
      held[i] = again[i];
    }
    for (std::size_t i : {std::size_t{70}, std::size_t{41}, std::size_t{39}, std::size_t{40}})
      EXPECT_EQ(store.Bytes(i), held[i]) << "after a cut at " << cut << ", step " << i;
  }
}

// Steps appended as edits of the one before: values changed in place, a
// log grown or shrunk, a removal at the very end, edits side by side; each
// step reads back whole, at random and in order, across keys.
TEST(StepStoreTest, StepsAppendedAsEditsReadBackAcrossKeys) {
  using Edits = std::vector<StepStore::Edit>;
  const StepBytes bytes = Noise(3000, 21);
  const StepBytes grown = Noise(60, 22);
  // Each row: the edits of one step, as (at, old size, new bytes).
  struct Row {
    const char* name;
    std::function<Edits(const StepBytes& last)> edits;
  };
  const std::vector<Row> rows = {
      {"in_place", [&](const StepBytes&) { return Edits{{10, 4, grown.data(), 4}, {900, 2, grown.data() + 4, 2}}; }},
      {"grown", [&](const StepBytes&) { return Edits{{500, 10, grown.data(), 60}}; }},
      {"shrunk", [&](const StepBytes&) { return Edits{{100, 60, grown.data(), 5}}; }},
      {"removed_at_the_end", [&](const StepBytes& last) { return Edits{{last.size() - 7, 7, nullptr, 0}}; }},
      {"removed_then_replaced_side_by_side",
       [&](const StepBytes&) { return Edits{{0, 3, nullptr, 0}, {3, 5, grown.data(), 9}, {8, 0, grown.data(), 2}}; }},
      {"nothing", [&](const StepBytes&) { return Edits{}; }},
  };
  StepStore store;
  store.Append(bytes);
  std::vector<StepBytes> expected{bytes};
  std::vector<std::string> names{"first"};
  for (std::size_t i = 0; i < 2 * StepStore::kKeyEvery + 3; ++i) {
    const Row& row = rows[i % rows.size()];
    const Edits edits = row.edits(expected.back());
    StepBytes want;
    std::size_t j = 0;
    for (const StepStore::Edit& e : edits) {
      want.insert(want.end(), expected.back().begin() + static_cast<long>(j), expected.back().begin() + static_cast<long>(e.at));
      want.insert(want.end(), e.bytes, e.bytes + e.size);
      j = e.at + e.oldSize;
    }
    want.insert(want.end(), expected.back().begin() + static_cast<long>(j), expected.back().end());
    store.AppendEdits(edits);
    ASSERT_EQ(store.Last(), want) << row.name;
    expected.push_back(want);
    names.push_back(row.name);
  }
  for (std::size_t i = expected.size(); i-- > 0;) EXPECT_EQ(store.Bytes(i), expected[i]) << "step " << i << " " << names[i];
  StepStore::Reader reader(store, 0);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(reader.Next());
    ASSERT_EQ(reader.Bytes(), expected[i]) << "step " << i << " " << names[i];
  }
  EXPECT_LT(store.HeldBytes(), static_cast<std::int64_t>(4 * bytes.size() + expected.size() * 200))
      << "steps between keys cost what their edits hold";
}

// The last archive is edited in place while steps are appended as edits:
// edits that grow one place far, removals of long runs or of the archive's
// first third, many small edits that move the bytes after them both ways,
// and bytes taken from elsewhere in the archive, before and after the
// edit, as a moved record's are. After every step the last archive is the
// step; steps dropped from the end are rebuilt and edited on; and every
// step, the keys among them, reads back.
TEST(StepStoreTest, EditsInPlaceThatMoveGrowOrTakeBytesKeepTheLastArchive) {
  using Edits = std::vector<StepStore::Edit>;
  std::mt19937 gen(12);
  StepBytes own = Noise(40000, 13);
  auto at = [&](std::size_t n) { return n ? static_cast<std::size_t>(gen() % n) : 0; };
  // Each row: the edits of one step, apart and in order, as (at, old size,
  // new size, where in the last archive the new bytes lie or kOwn).
  using Parts = std::vector<std::array<std::size_t, 4>>;
  constexpr std::size_t kOwn = StepStore::kOwn;
  struct Row {
    const char* name;
    std::function<Parts(std::size_t size)> edits;
  };
  const std::vector<Row> rows = {
      {"grown_far_in_one_place", [&](std::size_t size) { return Parts{{at(size), 3, 20000, kOwn}}; }},
      {"long_run_removed",
       [&](std::size_t size) {
         const std::size_t from = at(size / 2);
         return Parts{{from, std::min<std::size_t>(9000, size - from), 10, kOwn}};
       }},
      {"many_small_in_place_and_resized",
       [&](std::size_t size) {
         Parts e;
         for (std::size_t a = at(50); a + 40 < size; a += 37 + at(700)) e.push_back({a, 4, gen() % 3 ? 4 : at(12), kOwn});
         return e;
       }},
      {"first_third_removed_then_refilled",
       [&](std::size_t size) { return Parts{{0, size / 3, 0, kOwn}, {size / 3, 0, 6000, kOwn}, {size - 1, 1, 1, kOwn}}; }},
      {"records_moved_in_both_directions",
       [&](std::size_t size) {
         const std::size_t a = size / 4, b = size / 2, n = std::min<std::size_t>(5000, size / 8);
         // Two records trade places, one with bytes of its own between two runs of its old ones.
         return Parts{{a, n, n, b}, {b, 0, n / 2, a}, {b, 0, 7, kOwn}, {b, n, n - n / 2 - 7, a + n / 2 + 7}};
       }},
  };
  StepStore store;
  std::vector<StepBytes> expected{Noise(30000, 14)};
  store.Append(expected.back());
  for (std::size_t i = 0; i < 3 * StepStore::kKeyEvery; ++i) {
    const Row& row = rows[i % rows.size()];
    const StepBytes& last = expected.back();
    Edits edits;
    StepBytes want;
    std::size_t j = 0;
    for (const auto& [a, oldSize, size, from] : row.edits(last.size())) {
      const std::uint8_t* bytes = from == kOwn ? own.data() + at(own.size() - size) : last.data() + from;
      edits.push_back({a, oldSize, from == kOwn ? bytes : nullptr, size, from});
      want.insert(want.end(), last.begin() + static_cast<long>(j), last.begin() + static_cast<long>(a));
      want.insert(want.end(), bytes, bytes + size);
      j = a + oldSize;
    }
    want.insert(want.end(), last.begin() + static_cast<long>(j), last.end());
    // Now and then the step is dropped once and appended again.
    if (i % 7 == 3) {
      store.AppendEdits(edits);
      store.DropLast();
    }
    store.AppendEdits(edits);
    ASSERT_EQ(store.Last(), want) << row.name << ", step " << i;
    expected.push_back(std::move(want));
  }
  for (std::size_t i = expected.size(); i-- > 0;) ASSERT_EQ(store.Bytes(i), expected[i]) << "step " << i;
  StepStore::Reader reader(store, 0);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(reader.Next());
    ASSERT_EQ(reader.Bytes(), expected[i]) << "step " << i;
  }
}

}  // namespace
