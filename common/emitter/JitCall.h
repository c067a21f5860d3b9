#pragma once

// Generated code keeps the Windows x64 calling convention: every host function it calls, and
// every pointer through which host code enters it, is declared with this.
#define VEMUX_JIT_CALL __attribute__((ms_abi))

namespace x86Emitter {

// The address of a host function that generated code may call. It is made only from a function
// declared VEMUX_JIT_CALL: passing a function of the host's own convention does not compile.
class HostFunction
{
public:
  template <typename Result, typename... Args>
  HostFunction(Result(VEMUX_JIT_CALL* function)(Args...))
    : m_address(reinterpret_cast<const void*>(function))
  {
  }

  const void* Address() const { return m_address; }

private:
  const void* m_address;
};

// The address of a host function of the host's own convention that takes no arguments. Under
// System V it need not keep RSI, RDI or XMM6-XMM15, which generated code's convention keeps, so
// generated code calls it only where no register but RBX, RBP and R12-R15 holds a value.
class HostConventionFunction
{
public:
  template <typename Result>
  HostConventionFunction(Result (*function)()) : m_address(reinterpret_cast<const void*>(function))
  {
  }

  const void* Address() const { return m_address; }

private:
  const void* m_address;
};

} // namespace x86Emitter
