#include "common/emitter/CodeBuffer.h"

#include "common/emitter/CodePosition.h"

#include <cstdio>
#include <string>

#include <sys/mman.h>

CodeBuffer::CodeBuffer(size_t size, uintptr_t hint)
  : m_capacity(size), m_saved_pointer(x86Emitter::GetCodePointer()), m_saved_base(x86Emitter::GetCodeBase())
{
  void* const mapped = mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                            MAP_PRIVATE | MAP_ANONYMOUS | (hint ? MAP_FIXED_NOREPLACE : 0), -1, 0);
  m_start = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
  x86Emitter::SetCodePointer(m_start);
}

CodeBuffer::~CodeBuffer()
{
  x86Emitter::SetCodePointer(m_saved_pointer);
  x86Emitter::SetCodeBase(m_saved_base);
  if (m_start)
    munmap(m_start, m_capacity);
}

std::vector<uint8_t> CodeBuffer::Bytes() const
{
  return std::vector<uint8_t>(m_start, x86Emitter::GetCodePointer());
}

size_t CodeBuffer::Size() const
{
  return static_cast<size_t>(x86Emitter::GetCodePointer() - m_start);
}

void CodeBuffer::Rewind()
{
  x86Emitter::SetCodePointer(m_start);
}

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
  std::string text;
  char byte[4];
  for (uint8_t b : bytes)
  {
    std::snprintf(byte, sizeof(byte), text.empty() ? "%02x" : " %02x", b);
    text += byte;
  }
  return text;
}
