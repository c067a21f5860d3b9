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

} // namespace x86Emitter
