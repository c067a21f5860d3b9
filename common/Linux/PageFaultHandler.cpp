#include "common/PageFaultHandler.h"

#include <cpuid.h>
#include <csignal>
#include <cstring>
#include <ucontext.h>

// The thread leaves the signal handler into this routine as if the faulting instruction had
// called it, below the interrupted code's 128-byte red zone and four words: the write bit, the
// fault address, the deferred work, the resume address. The handler cannot write them there while
// the system's signal frame (which holds the interrupted vector state) may lie there, so it
// writes them, with the interrupted stack pointer, below its own frame; the routine first moves
// them into place. It then keeps the flags, every general register and the whole extended state,
// runs the work through vemuxPageFaultRunDeferred, and returns to the resume address with the
// stack as it was.
extern "C" {
__attribute__((visibility("hidden"))) void vemuxPageFaultTrampoline();
__attribute__((visibility("hidden"), used)) uint64_t vemuxPageFaultXsaveBytes = 0;
__attribute__((visibility("hidden"), used)) void vemuxPageFaultRunDeferred(uint64_t* gpr, uint8_t* xsave);
}

asm(R"(
  .text
  .p2align 4
  .globl vemuxPageFaultTrampoline
  .hidden vemuxPageFaultTrampoline
  .type vemuxPageFaultTrampoline, @function
vemuxPageFaultTrampoline:
  .intel_syntax noprefix
  push rax
  push rcx
  mov rax, qword ptr [rsp + 48]
  lea rax, [rax - 176]
  mov rcx, qword ptr [rsp + 16]
  mov qword ptr [rax + 16], rcx
  mov rcx, qword ptr [rsp + 24]
  mov qword ptr [rax + 24], rcx
  mov rcx, qword ptr [rsp + 32]
  mov qword ptr [rax + 32], rcx
  mov rcx, qword ptr [rsp + 40]
  mov qword ptr [rax + 40], rcx
  mov rcx, qword ptr [rsp + 8]
  mov qword ptr [rax + 8], rcx
  mov rcx, qword ptr [rsp]
  mov qword ptr [rax], rcx
  mov rsp, rax
  pop rcx
  pop rax
  pushfq
  push r15
  push r14
  push r13
  push r12
  push r11
  push r10
  push r9
  push r8
  push rdi
  push rsi
  push rbp
  push rsp
  push rbx
  push rdx
  push rcx
  push rax
  mov rbx, rsp
  mov rax, rsp
  sub rax, qword ptr [rip + vemuxPageFaultXsaveBytes]
  and rax, -64
  mov rsp, rax
  xor eax, eax
  mov qword ptr [rsp + 512], rax
  mov qword ptr [rsp + 520], rax
  mov qword ptr [rsp + 528], rax
  mov qword ptr [rsp + 536], rax
  mov qword ptr [rsp + 544], rax
  mov qword ptr [rsp + 552], rax
  mov qword ptr [rsp + 560], rax
  mov qword ptr [rsp + 568], rax
  mov eax, -1
  mov edx, -1
  xsave64 [rsp]
  mov rdi, rbx
  mov rsi, rsp
  call vemuxPageFaultRunDeferred
  mov eax, -1
  mov edx, -1
  xrstor64 [rsp]
  mov rsp, rbx
  pop rax
  pop rcx
  pop rdx
  pop rbx
  lea rsp, [rsp + 8]
  pop rbp
  pop rsi
  pop rdi
  pop r8
  pop r9
  pop r10
  pop r11
  pop r12
  pop r13
  pop r14
  pop r15
  popfq
  lea rsp, [rsp + 24]
  ret 128
  .att_syntax prefix
  .size vemuxPageFaultTrampoline, . - vemuxPageFaultTrampoline
)");

namespace {

PageFaultHandler::Owner s_owner = nullptr;
struct sigaction s_previous = {};
bool s_installed = false;

constexpr uint64_t kRedZone = 128;
constexpr uint64_t kFrameWords = 4;
// A handler frame this close below the interrupted stack pointer is on the same stack; the words
// go this far below it, out of reach of what runs before the handler returns.
constexpr uint64_t kSameStackReach = uint64_t{1} << 20;
constexpr uint64_t kBelowHandler = 32768;

// The page-fault error code on x86-64 has bit 1 set for a write.
bool IsWrite(void* context)
{
  const auto* uc = static_cast<const ucontext_t*>(context);
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
}

// The size of the extended state XSAVE writes for the features the system enabled, with room to
// align it; 0 when the processor or system has no XSAVE.
uint64_t XsaveBytes()
{
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE))
    return 0;
  if (!__get_cpuid_count(0xD, 0, &a, &b, &c, &d) || b < 576)
    return 0;
  return b + 64;
}

// The words the trampoline reads. On the interrupted stack the system's signal frame lies below
// the red zone, so they go well below the handler's own frame there; on another stack (an
// alternate signal stack) they go straight where the trampoline wants them.
__attribute__((no_sanitize("address", "thread"), noinline)) void RedirectToTrampoline(
  ucontext_t* uc, const PageFaultHandler::Context& fault)
{
  const uint64_t rsp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
  const uint64_t here = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
  const bool sameStack = here < rsp && rsp - here < kSameStackReach;
  const uint64_t at = sameStack ? ((here - kBelowHandler) & ~uint64_t{15}) : rsp - kRedZone - kFrameWords * 8;
  auto* frame = reinterpret_cast<uint64_t*>(at);
  frame[0] = fault.is_write ? 1 : 0;
  frame[1] = reinterpret_cast<uint64_t>(fault.fault_address);
  frame[2] = reinterpret_cast<uint64_t>(fault.deferred);
  frame[3] = fault.instruction;
  frame[4] = rsp;
  uc->uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(at);
  uc->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<uint64_t>(&vemuxPageFaultTrampoline));
}

// Without XSAVE the interrupted state cannot be kept whole outside the handler: the work runs
// here, on the registers the system saved.
void RunInHandler(ucontext_t* uc, PageFaultHandler::Context& fault)
{
  static constexpr int kGreg[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                                    REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  uint64_t gpr[16];
  for (int i = 0; i < 16; i++)
    gpr[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[kGreg[i]]);
  fault.gpr = gpr;
  fault.xmm = reinterpret_cast<uint8_t(*)[16]>(uc->uc_mcontext.fpregs->_xmm);
  fault.deferred(fault);
  for (int i = 0; i < 16; i++)
  {
    if (i != 4)
      uc->uc_mcontext.gregs[kGreg[i]] = static_cast<greg_t>(gpr[i]);
  }
  uc->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(fault.instruction);
}

void OnFault(int sig, siginfo_t* info, void* context)
{
  auto* uc = static_cast<ucontext_t*>(context);
  PageFaultHandler::Context fault = {info->si_addr, IsWrite(context),
                                     static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]), nullptr, nullptr,
                                     nullptr};
  if (s_owner && s_owner(fault))
  {
    if (!fault.deferred)
      uc->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(fault.instruction);
    else if (vemuxPageFaultXsaveBytes)
      RedirectToTrampoline(uc, fault);
    else
      RunInHandler(uc, fault);
    return;
  }
  if (s_previous.sa_flags & SA_SIGINFO)
  {
    s_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (s_previous.sa_handler != SIG_DFL && s_previous.sa_handler != SIG_IGN)
  {
    s_previous.sa_handler(sig);
    return;
  }
  // Returning re-runs the access, which now faults under the default action.
  signal(sig, SIG_DFL);
}

} // namespace

void vemuxPageFaultRunDeferred(uint64_t* gpr, uint8_t* xsave)
{
  uint64_t* const frame = gpr + 17;
  gpr[4] = reinterpret_cast<uint64_t>(frame) + kFrameWords * 8 + kRedZone;
  // XMM state left in its initial form was not written; it is all zeros.
  uint64_t features = 0;
  std::memcpy(&features, xsave + 512, 8);
  if (!(features & 2))
  {
    std::memset(xsave + 160, 0, 256);
    features |= 2;
    std::memcpy(xsave + 512, &features, 8);
  }
  PageFaultHandler::Context context = {reinterpret_cast<void*>(frame[1]),
                                       frame[0] != 0,
                                       static_cast<uintptr_t>(frame[3]),
                                       reinterpret_cast<void (*)(PageFaultHandler::Context&)>(frame[2]),
                                       gpr,
                                       reinterpret_cast<uint8_t(*)[16]>(xsave + 160)};
  context.deferred(context);
  frame[3] = context.instruction;
}

bool PageFaultHandler::Install(Owner owner)
{
  s_owner = owner;
  if (s_installed)
    return true;
  vemuxPageFaultXsaveBytes = XsaveBytes();
  struct sigaction action = {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSEGV, &action, &s_previous) != 0)
    return false;
  s_installed = true;
  return true;
}
