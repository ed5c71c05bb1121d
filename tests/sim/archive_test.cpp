/*
 * Checks what survives a trip through an archive: callbacks, root objects and host references.
 * Each trip writes to one Archive, takes its bytes and reads them with a second. Callbacks travel
 * as table indices rather than addresses, so these numbers must stay fixed for stored bytes to
 * keep their meaning.
 */
#include <gtest/gtest.h>

#include "kernel_fixtures.h"
#include "sim/archive.h"
#include "sim/callbacks.h"
#include "sim/lan.h"
#include "sim/rstring.h"
#include "sim/scenario.h"
#include "sim/task.h"

namespace {

void SomeForeignFunction(CObject*, const void*, int) {}

std::uint32_t WrittenIndex(SimCallback fn) {
  Archive ar;
  WriteCallback(ar, fn);
  Archive in(ar.TakeBytes());
  return in.Read32();
}

// Writes the raw index, so that numbers WriteCallback would not produce can be tried as well.
SimCallback ReadBack(std::uint32_t index) {
  Archive ar;
  ar.Write32(index);
  Archive in(ar.TakeBytes());
  return ReadCallback(in);
}

TEST(CallbackArchive, NoOpIsAlwaysWrittenAsFour) { EXPECT_EQ(WrittenIndex(NoOpCallback), 4u); }

TEST(CallbackArchive, FunctionOutsideTheTableIsWrittenAsDeadBeefAndReadsAsNoOp) {
  EXPECT_EQ(WrittenIndex(SomeForeignFunction), 0xDEADBEEFu);
  EXPECT_EQ(ReadBack(0xDEADBEEF), &NoOpCallback);
}

TEST(CallbackArchive, NoOpIndicesAndOutOfRangeReadAsNoOp) {
  for (std::uint32_t index : {4u, 5u, 6u, 9u, 12u, 13u, 16u, 1000u}) EXPECT_EQ(ReadBack(index), &NoOpCallback) << index;
}

TEST(CallbackArchive, KernelEntriesKeepTheirIndices) {
  SimWorld world(nullptr);
  Task task;  // destroyed before the world whose ring holds its timers
  task.Init(world.timerService, kTaskRunLimit, kTaskWindowMs, NoOpCallback, nullptr);
  EXPECT_EQ(WrittenIndex(task.runTimer->callback), 7u);
  EXPECT_EQ(WrittenIndex(task.windowTimer->callback), 8u);
  EXPECT_EQ(ReadBack(7), task.runTimer->callback);
  EXPECT_EQ(ReadBack(8), task.windowTimer->callback);
  EXPECT_EQ(WrittenIndex(LanBroadcastFn), 15u);
}

TEST(CallbackArchive, OnlyTheBridgeModelSlotsCanBeInstalled) {
  // Refused are no-op entries, the kernel's own 7, 8 and 15, and the negative index.
  for (int index : {4, 5, 6, 7, 8, 9, 12, 13, 15, 16, -1}) EXPECT_FALSE(SimCallbackTable::Install(index, SomeForeignFunction)) << index;
}

TEST(ObjectArchive, ClassMismatchThrowsAndNullRoundTrips) {
  RString s("text");
  Archive out;
  out.WriteRoot(&s);
  Archive in(out.TakeBytes());
  try {
    in.ReadRoot(SIM_RUNTIME_CLASS(SimWorld));
    FAIL() << "expected a class mismatch";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.cause(), ArchiveException::kBadClass);
  }

  Archive nullOut;
  nullOut.WriteRoot(nullptr);
  // A null root carries no class to compare, so it reads as null whatever class is asked for.
  Archive nullIn(nullOut.TakeBytes());
  EXPECT_EQ(nullIn.ReadRoot(SIM_RUNTIME_CLASS(SimWorld)), nullptr);
}

TEST(ObjectArchive, TruncatedBufferThrowsEndOfFile) {
  Archive ar;
  ar.Write8(1);
  Archive in(ar.TakeBytes());
  // One byte is there where four are needed; the read must throw rather than return a partial
  // value.
  EXPECT_THROW(in.Read32(), ArchiveException);
}

TEST(ObjectArchive, HostReferenceIsSharedAndCounted) {
  auto* shape = new host::HostObject;
  host::HostRef original(shape);
  {
    Archive out;
    out.IoHostRef(original);
    Archive in(out.TakeBytes());
    host::HostRef copy;
    in.IoHostRef(copy);
    EXPECT_EQ(copy, original);
    // The two references are original and copy; the archives add none, so original must stay alive
    // until the read.
    EXPECT_EQ(shape->RefCount(), 2);
  }
  EXPECT_EQ(shape->RefCount(), 1);
}

}  // namespace
