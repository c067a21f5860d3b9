#pragma once

#include <cstdint>
#include <cstring>

namespace x86Emitter {

// Where this thread writes machine code; every emit function writes at it and moves it past what
// it wrote. Nothing checks it against the end of a code area.
extern thread_local constinit uint8_t* CodePointer;
// When set, RBX holds this value inside generated code and host addresses close to it are
// reached as RBX plus a displacement. Null turns that addressing off.
extern thread_local constinit uint8_t* CodeBase;

void SetCodePointer(uint8_t* pointer);
uint8_t* GetCodePointer();
// Skips bytes without writing them.
void AdvanceCodePointer(uint32_t count);
void SetCodeBase(void* base);
uint8_t* GetCodeBase();

// Raw little-endian output.
inline void EmitByte(uint8_t value)
{
  *CodePointer++ = value;
}
inline void EmitWord(uint16_t value)
{
  std::memcpy(CodePointer, &value, sizeof(value));
  CodePointer += sizeof(value);
}
inline void EmitDword(uint32_t value)
{
  std::memcpy(CodePointer, &value, sizeof(value));
  CodePointer += sizeof(value);
}
inline void EmitQword(uint64_t value)
{
  std::memcpy(CodePointer, &value, sizeof(value));
  CodePointer += sizeof(value);
}

} // namespace x86Emitter
