/*
 * Compares, archives and prints BPDU records and the logged copies made of them. The text forms
 * are built in layers: AppendBpdu makes the body, AppendBpduLineHead the part before it, and
 * AppendBpduLine joins the two. The stream forms fill one buffer per thread and write it in a
 * single call. LineBuffer clears and hands out the same string each time, so a function still
 * holding it may call the Append forms but no other function that takes the buffer.
 */
#include "stp/bpdu.h"

#include <cstring>
#include <ostream>
#include <string>

#include "sim/archive.h"
#include "sim/scenario.h"
#include "sim/text_append.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"

void Bpdu::Serialize(Archive& ar, bool flagBitsOneByOne) {
  ar.IoPlain(ArchivedSize(flagBitsOneByOne), [&](auto& io) { Fields(io, flagBitsOneByOne); });
}

// BpduTrace reuses a body text when two records are equal here, so each field that AppendBpdu
// shows has to take part.
bool operator==(const Bpdu& a, const Bpdu& b) {
  return a.protocolId == b.protocolId && a.version == b.version && a.type == b.type && a.flags == b.flags &&
         ComparePriVect(a.vector, b.vector, true) == 0 && a.times == b.times &&
         a.version1Length == b.version1Length;
}

StpBpduTs StpBpduTs::Of(const Bpdu& b, std::int32_t time, std::int32_t lanNumber) {
  StpBpduTs entry;
  entry.bpdu = b;
  entry.bpdu.vector.bridgePortId = kBpduCopyPortId;
  entry.time = time;
  entry.lanNumber = lanNumber;
  return entry;
}

StpBpduTs& StpBpduTsAy::Add() {
  // Room grows by kGrowBy at a time. Once an addition has to make room, the entries move and
  // references returned by earlier calls no longer hold.
  if (items_.size() == items_.capacity()) items_.reserve(items_.size() + kGrowBy);
  return items_.emplace_back();
}

void StpBpduTsAy::RemoveAll() {
  if (items_.capacity() == 0) return;
  // Swapping with a temporary frees the storage, which clear() would keep.
  std::vector<StpBpduTs>().swap(items_);
}

void StpBpduTsAy::Serialize(Archive& ar) {
  std::uint32_t count = static_cast<std::uint32_t>(items_.size());
  // Loading replaces count with the archived one. A zero count alone is therefore no reason to
  // return: loading it into a filled array must go on and empty the array.
  ar.Io32(count);
  // Most logs and queues are empty, and so is an array just made.
  if (count == 0 && items_.empty()) return;
  const std::size_t bytes = count * StpBpduTs::kArchivedSize;
  if (ar.IsLoading()) {
    // A damaged count fails here, before making room for it.
    ar.Require(bytes);
    RemoveAll();
    items_.resize(count);
  }
  ar.IoPlain(bytes, [this](auto& io) {
    for (auto& e : items_) e.Fields(io);
  });
}

namespace {

// Each word is six characters long, spaces included, because AppendBpdu copies exactly six. The
// argument is already shifted down: flags 0x0c give 3, " Dsgn ".
const char* RoleWord(std::uint32_t roleBits) {
  switch (roleBits) {
    case bpdu::kRoleAltBackup:
      return " AltB ";
    case bpdu::kRoleRoot:
      return " Root ";
    case bpdu::kRoleDesignated:
      return " Dsgn ";
    default:
      return " Unkn ";
  }
}

char Flag(const Bpdu& b, std::uint32_t flag, char on) { return b.Has(flag) ? on : '-'; }

// Each thread's lines are made in one buffer that keeps its room.
std::string& LineBuffer() {
  thread_local std::string buffer;
  buffer.clear();
  return buffer;
}

}  // namespace

void AppendBpdu(std::string& out, const Bpdu& b) {
  text::AppendHex(out, b.version);
  if (b.version > 2) {
    out += "invalid version!";
    return;
  }
  if (b.type == bpdu::kTypeTcn) {
    out += "tcn                                         .";
    return;
  }
  if (b.type != bpdu::kTypeConfig && b.type != bpdu::kTypeRst) {
    out += ' ';
    out += static_cast<char>(b.type);
    out += " ??? Unknown type!";
    return;
  }
  // The type and flags are made apart and go in one append.
  const bool rst = b.type == bpdu::kTypeRst;
  // A template of fixed columns; a Configuration BPDU keeps the dots where only RST has flags. An
  // RST with flags 0x3c (designated, learning, forwarding) becomes "r  -- Dsgn LF--  ".
  char flags[] = "c  t. .... ...a  ";
  if (rst) {
    flags[0] = 'r';
    flags[4] = Flag(b, bpdu::kProposal, 'P');
    std::memcpy(flags + 5, RoleWord(b.RoleBits()), 6);
    flags[11] = Flag(b, bpdu::kLearning, 'L');
    flags[12] = Flag(b, bpdu::kForwarding, 'F');
    flags[13] = Flag(b, bpdu::kAgreement, 'A');
  }
  // Both types carry the two topology change flags, so these are set outside the RST branch.
  flags[3] = Flag(b, bpdu::kTc, 't');
  flags[14] = Flag(b, bpdu::kTcAck, 'a');
  out.append(flags, sizeof flags - 1);
  AppendPriVect(out, b.vector);
  out += "  ";
  AppendTimes(out, b.times);
}

void FormatBpdu(std::ostream& os, const Bpdu& b) {
  std::string& text = LineBuffer();
  AppendBpdu(text, b);
  text::Write(os, text);
}

void AppendLinePrefix(std::string& out, const StpPort& port) {
  AppendShortBridge(out, BridgeUnique::OfBridge(port.bridge->bridgeNumber));
  out += '.';
  text::AppendHex(out, port.portNumber, 2, '0');
}

void WriteLinePrefix(std::ostream& os, const StpPort& port) {
  std::string& text = LineBuffer();
  AppendLinePrefix(text, port);
  text::Write(os, text);
}

void AppendBpduLineHead(std::string& out, const StpPort& port, std::int32_t lanNumber, bool received) {
  AppendLinePrefix(out, port);
  out += received ? '<' : '>';
  text::AppendHex(out, static_cast<std::uint32_t>(lanNumber), 2);
}

void AppendBpduLine(std::string& out, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received) {
  AppendBpduLineHead(out, port, lanNumber, received);
  out += "  ";
  AppendBpdu(out, b);
  out += '\n';
}

void FormatBpduLine(std::ostream& os, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received) {
  std::string& text = LineBuffer();
  AppendBpduLine(text, port, b, lanNumber, received);
  text::Write(os, text);
}

// The clock is read through the port's bridge, its world and the timer service, so all three must
// be set. BpduTrace::Trace builds the same layout from kept pieces; change both together.
void TraceBpdu(std::ostream& os, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received) {
  std::string& text = LineBuffer();
  text += "   ";
  AppendClock(text, *port.bridge->world->timerService);
  text += "  ";
  AppendBpduLine(text, port, b, lanNumber, received);
  text::Write(os, text);
}
