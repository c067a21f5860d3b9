// The record of one recompiler's compiled blocks: a flat array sorted by guest start address and
// searched by bisection, and the direct jumps in generated code that lead to a guest address,
// which are re-pointed whenever a block at that address appears or goes: at the block while it
// exists, else at the jump's own fallback. A block may have a second way in for jumps that bring
// some guest registers in host registers already: those jumps go there, past the loads. A block's
// jumps between parts of its own code (a loop's edges) are pointed out of it when the block goes.
#pragma once

#include <cstdint>
#include <map>

// The host code to jump to for one guest instruction word: a compiled block's first byte, or a
// stub that compiles or reports it.
using BASEBLOCK = uintptr_t;

struct BlockIndexEntry
{
  uintptr_t hostCode;
  uint32_t startAddress;
  // Guest instruction words the block covers, and bytes of host code; set by the block compiler.
  uint32_t length;
  uint32_t hostSize;
};

// The guest registers a jump brings in host registers, by host register: the index of the guest
// register it holds, 0 for none (guest register 0 is never brought).
struct CarriedRegs
{
  uint8_t guestOf[16] = {};

  bool Empty() const;
  // Every register `needed` names is here, in the same host register.
  bool Covers(const CarriedRegs& needed) const;
  // The guest registers held, one bit each.
  uint32_t GuestMask() const;
  // Only the registers holding guest registers of `mask`.
  CarriedRegs Restricted(uint32_t mask) const;
};

class BlockIndex
{
public:
  BlockIndex() = default;
  ~BlockIndex();
  BlockIndex(const BlockIndex&) = delete;
  BlockIndex& operator=(const BlockIndex&) = delete;

  // Re-points every link to `start` at `hostCode`, then inserts the block.
  BlockIndexEntry* Add(uint32_t start, uintptr_t hostCode);
  // Inserts a record after any with the same start. Null when the array cannot grow.
  BlockIndexEntry* Insert(uint32_t start, uintptr_t hostCode);
  // -1 for an empty index; otherwise the last record starting at or below `address`, or 0 when
  // every record starts above it.
  int LastIndex(uint32_t address) const;
  // Writes the rel32 displacement ending at `site` + 4 so that it leads to the block starting
  // exactly at `start` (or to `fallback` while there is none) and remembers the link. A link
  // carrying registers the block's carried entry needs goes to that entry.
  void Link(uint32_t start, uint8_t* site, uintptr_t fallback, const CarriedRegs& carried = {});
  // A link whose fallback is the compile stub.
  void Link(uint32_t start, uint8_t* site) { Link(start, site, m_compileStub); }
  // Remembers a rel32 jump inside the code of the block at `start` that leads to another part of
  // it: when the block goes, the jump is pointed at `fallback` and forgotten.
  void GuardInnerJump(uint32_t start, uint8_t* site, uintptr_t fallback);
  // Remembers a 5-byte NOP at `nop` inside the code of the block at `start`, where one part of it
  // runs on into the next: when the block goes, the NOP becomes a jump to `fallback`.
  void GuardInnerFallThrough(uint32_t start, uint8_t* nop, uintptr_t fallback);
  // Removes records `first` to `last`, pointing their links at their fallbacks (the links stay
  // remembered for a later Add of the same address) and their inner jumps at theirs.
  void Remove(int first, int last);
  // Forgets every record and link, keeping the array.
  void Reset();
  // Forgets everything and frees the array.
  void Free();

  void SetCompileStub(uintptr_t stub) { m_compileStub = stub; }
  uintptr_t CompileStub() const { return m_compileStub; }
  int Count() const { return m_count; }
  int Capacity() const { return m_capacity; }
  BlockIndexEntry& operator[](int index) { return m_records[index]; }
  const BlockIndexEntry& operator[](int index) const { return m_records[index]; }
  // Re-points every link to `start` at `target`.
  void PointLinks(uint32_t start, uintptr_t target);
  // The block at `start` (just added) also starts at `code` for jumps carrying `needed`; the links
  // that carry them are re-pointed there. Adding or removing the block forgets it.
  void SetCarriedEntry(uint32_t start, uintptr_t code, const CarriedRegs& needed);
  // Of the links to `start`, the registers of `mask` carried by the one carrying most of them.
  CarriedRegs MostCarried(uint32_t start, uint32_t mask) const;
  // What the carried entry of the block at `start` needs; empty when it has none.
  CarriedRegs CarriedNeeds(uint32_t start) const;

private:
  struct LinkSite
  {
    uint8_t* site;
    uintptr_t fallback;
    CarriedRegs carried;
  };
  struct CarriedEntry
  {
    uintptr_t code;
    CarriedRegs needed;
  };

  struct InnerJump
  {
    uint8_t* site;
    uintptr_t fallback;
    // The site is the displacement of a NOP that becomes a JMP rel32.
    bool fromNop;
  };

  std::multimap<uint32_t, LinkSite> m_links;
  std::multimap<uint32_t, InnerJump> m_innerJumps;
  std::map<uint32_t, CarriedEntry> m_carriedEntries;
  uintptr_t m_compileStub = 0;
  int m_capacity = 0;
  int m_count = 0;
  BlockIndexEntry* m_records = nullptr;
};
