// BPDUs as in-memory records, the time-stamped copies ports keep in their
// logs and queues, and the one text form in which a BPDU is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <string>
#include <vector>

#include "sim/object.h"
#include "stp/identifiers.h"

class StpPort;

namespace bpdu {
inline constexpr std::uint8_t kTypeConfig = 0;
inline constexpr std::uint8_t kTypeRst = 2;
inline constexpr std::uint8_t kTypeTcn = 0x80;

// The 802.1w flags octet.
inline constexpr std::uint32_t kTc = 1u << 0;
inline constexpr std::uint32_t kProposal = 1u << 1;
inline constexpr int kRoleShift = 2;
inline constexpr std::uint32_t kRoleMask = 3u << kRoleShift;
inline constexpr std::uint32_t kLearning = 1u << 4;
inline constexpr std::uint32_t kForwarding = 1u << 5;
inline constexpr std::uint32_t kAgreement = 1u << 6;
inline constexpr std::uint32_t kTcAck = 1u << 7;

// Values of the two role bits.
inline constexpr std::uint32_t kRoleUnknown = 0;
inline constexpr std::uint32_t kRoleAltBackup = 1;
inline constexpr std::uint32_t kRoleRoot = 2;
inline constexpr std::uint32_t kRoleDesignated = 3;
}  // namespace bpdu

struct Bpdu {
  std::uint16_t protocolId = 0;
  std::uint8_t version = 0;
  std::uint8_t type = 0;
  std::uint32_t flags = 0;
  StpPriVect vector;
  StpTimes times;
  std::uint8_t version1Length = 0;

  std::uint32_t RoleBits() const { return (flags & bpdu::kRoleMask) >> bpdu::kRoleShift; }
  bool Has(std::uint32_t flag) const { return (flags & flag) != 0; }

  // The fields in record order; the flags word whole or, when asked, as its
  // eight bits one by one.
  void Serialize(Archive& ar, bool flagBitsOneByOne);
  static constexpr std::size_t ArchivedSize(bool flagBitsOneByOne) {
    return 2 + 1 + 1 + (flagBitsOneByOne ? 8 * 4 : 4) + StpPriVect::kArchivedSize + StpTimes::kArchivedSize + 1;
  }
  // The same fields for Archive::IoPlain.
  template <class Io>
  void Fields(Io& io, bool flagBitsOneByOne) {
    io(protocolId);
    io(version);
    io(type);
    if (flagBitsOneByOne) {
      for (std::uint32_t bit = 0; bit < 8; ++bit) {
        bool on = (flags >> bit) & 1u;
        io(on);
        if constexpr (!Io::kStoring) flags = on ? (flags | (1u << bit)) : (flags & ~(1u << bit));
      }
    } else {
      io(flags);
    }
    vector.Fields(io);
    times.Fields(io);
    io(version1Length);
  }
};

bool operator==(const Bpdu& a, const Bpdu& b);

// One logged BPDU: the record with bridgePortId overwritten, when the port
// sent or accepted it, and on which LAN (0 when detached).
struct StpBpduTs {
  Bpdu bpdu;
  std::int32_t time = 0;
  std::int32_t lanNumber = 0;

  static constexpr std::size_t kArchivedSize = Bpdu::ArchivedSize(false) + 4 + 4;
  template <class Io>
  void Fields(Io& io) {
    bpdu.Fields(io, false);
    io(time);
    io(lanNumber);
  }

  // The logged copy of a BPDU.
  static StpBpduTs Of(const Bpdu& b, std::int32_t time, std::int32_t lanNumber);
  friend bool operator==(const StpBpduTs& a, const StpBpduTs& b) {
    return a.bpdu == b.bpdu && a.time == b.time && a.lanNumber == b.lanNumber;
  }
};

// A growable array of logged BPDUs, embedded in a port and serialised in
// place; it reports CObject's run-time class.
class StpBpduTsAy : public CObject {
 public:
  static constexpr std::size_t kGrowBy = 5;

  StpBpduTsAy() = default;
  void Serialize(Archive& ar) override;
  // Into an array just made, as reading it back would fill it.
  void CopyFrom(const StpBpduTsAy& from) {
    if (!from.items_.empty()) items_ = from.items_;
  }
  // The same into a byte copy of `from`, whose storage is not its own.
  void SettleMoved(const StpBpduTsAy& from) { ::new (&items_) std::vector<StpBpduTs>(from.items_); }

  // Appends a zeroed element and returns it.
  StpBpduTs& Add();
  void Add(const StpBpduTs& entry) { Add() = entry; }
  // Size 0, storage released.
  void RemoveAll();
  // Size 0, storage kept for the next entries: a live port's queues and
  // logs fill and empty every few milliseconds.
  void Clear() { items_.clear(); }

  bool IsEmpty() const { return items_.empty(); }
  std::size_t GetSize() const { return items_.size(); }
  const StpBpduTs& operator[](std::size_t i) const { return items_[i]; }
  StpBpduTs& operator[](std::size_t i) { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const StpBpduTs& Last() const { return items_.back(); }

  friend bool operator==(const StpBpduTsAy& a, const StpBpduTsAy& b) { return a.items_ == b.items_; }

 private:
  std::vector<StpBpduTs> items_;
};

// The text forms of a BPDU, appended to a text or written to a stream in
// one write; the stream's format state does not change them.
// The body text of a BPDU.
void AppendBpdu(std::string& out, const Bpdu& b);
void FormatBpdu(std::ostream& os, const Bpdu& b);
// The start of a port's BPDU line: its prefix, the direction and the LAN;
// two spaces and the body follow.
void AppendBpduLineHead(std::string& out, const StpPort& port, std::int32_t lanNumber, bool received);
// One BPDU line of a port, as the activity list shows it.
void AppendBpduLine(std::string& out, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received);
void FormatBpduLine(std::ostream& os, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received);
// The same, with the port's world's time in front: a line of the trace.
void TraceBpdu(std::ostream& os, const StpPort& port, const Bpdu& b, std::int32_t lanNumber, bool received);
// The line prefix of a port: its bridge's short text, ".", the port number.
void AppendLinePrefix(std::string& out, const StpPort& port);
void WriteLinePrefix(std::ostream& os, const StpPort& port);
