#include "common/emitter/CodePosition.h"

namespace x86Emitter {

thread_local constinit uint8_t* CodePointer = nullptr;
thread_local constinit uint8_t* CodeBase = nullptr;

void SetCodePointer(uint8_t* pointer)
{
  CodePointer = pointer;
}

uint8_t* GetCodePointer()
{
  return CodePointer;
}

void AdvanceCodePointer(uint32_t count)
{
  CodePointer += count;
}

void SetCodeBase(void* base)
{
  CodeBase = static_cast<uint8_t*>(base);
}

uint8_t* GetCodeBase()
{
  return CodeBase;
}

} // namespace x86Emitter
