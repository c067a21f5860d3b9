#include "common/emitter/CodeBuffer.h"

#include "common/emitter/CodePosition.h"

#include <cstdio>
#include <string>

#include <sys/mman.h>

ScopedCodePosition::ScopedCodePosition() : m_pointer(x86Emitter::GetCodePointer()), m_base(x86Emitter::GetCodeBase())
{
}

ScopedCodePosition::~ScopedCodePosition()
{
  x86Emitter::SetCodePointer(m_pointer);
  x86Emitter::SetCodeBase(m_base);
}

CodeBuffer::CodeBuffer(size_t size, uintptr_t hint) : m_capacity(size)
{
  void* const mapped = mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                            MAP_PRIVATE | MAP_ANONYMOUS | (hint ? MAP_FIXED_NOREPLACE : 0), -1, 0);
  m_start = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
  x86Emitter::SetCodePointer(m_start);
}

CodeBuffer::~CodeBuffer()
{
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
