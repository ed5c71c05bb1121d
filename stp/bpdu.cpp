#include "stp/bpdu.h"

#include <iomanip>
#include <ostream>

#include "sim/archive.h"
#include "sim/scenario.h"
#include "sim/timer.h"
#include "sim/world.h"
#include "stp/bridge.h"
#include "stp/port.h"

void Bpdu::Serialize(Archive& ar, bool flagBitsOneByOne) {
  ar.IoPlain(ArchivedSize(flagBitsOneByOne), [&](auto& io) { Fields(io, flagBitsOneByOne); });
}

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
  if (items_.size() == items_.capacity()) items_.reserve(items_.size() + kGrowBy);
  return items_.emplace_back();
}

void StpBpduTsAy::RemoveAll() {
  if (items_.capacity() == 0) return;
  std::vector<StpBpduTs>().swap(items_);
}

void StpBpduTsAy::Serialize(Archive& ar) {
  std::uint32_t count = static_cast<std::uint32_t>(items_.size());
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

}  // namespace

void FormatBpdu(std::ostream& os, const Bpdu& b) {
  std::ios_base::fmtflags saved = os.flags();
  os << std::hex << std::nouppercase << unsigned{b.version};
  os.flags(saved);
  if (b.version > 2) {
    os << "invalid version!";
    return;
  }
  if (b.type == bpdu::kTypeTcn) {
    os << "tcn                                         .";
    return;
  }
  if (b.type != bpdu::kTypeConfig && b.type != bpdu::kTypeRst) {
    os << ' ' << static_cast<char>(b.type) << " ??? Unknown type!";
    return;
  }
  const bool rst = b.type == bpdu::kTypeRst;
  os << (rst ? 'r' : 'c') << "  " << Flag(b, bpdu::kTc, 't');
  if (rst) {
    os << Flag(b, bpdu::kProposal, 'P') << RoleWord(b.RoleBits()) << Flag(b, bpdu::kLearning, 'L')
       << Flag(b, bpdu::kForwarding, 'F') << Flag(b, bpdu::kAgreement, 'A') << Flag(b, bpdu::kTcAck, 'a');
  } else {
    os << ". .... ..." << Flag(b, bpdu::kTcAck, 'a');
  }
  os << "  " << b.vector << "  " << b.times;
}

void WriteLinePrefix(std::ostream& os, const StpPort& port) {
  WriteShortBridge(os, BridgeUnique::OfBridge(port.bridge->bridgeNumber));
  std::ios_base::fmtflags flags = os.flags();
  char fill = os.fill();
  os << '.' << std::hex << std::nouppercase << std::setfill('0') << std::setw(2) << unsigned{port.portNumber};
  os.flags(flags);
  os.fill(fill);
}

namespace {

void WriteBpduLine(std::ostream& os, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received) {
  WriteLinePrefix(os, port);
  std::ios_base::fmtflags flags = os.flags();
  char fill = os.fill();
  os << (received ? '<' : '>') << std::hex << std::nouppercase << std::setfill(' ') << std::setw(2)
     << lanNumber << "  ";
  os.flags(flags);
  os.fill(fill);
  FormatBpdu(os, b);
  os << '\n';
  os.flush();
}

}  // namespace

void FormatBpduLine(std::ostream& os, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received) {
  WriteBpduLine(os, port, b, lanNumber, received);
}

void TraceBpdu(std::ostream& os, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received) {
  os << "   " << *port.bridge->world->timerService << "  ";
  WriteBpduLine(os, port, b, lanNumber, received);
}
