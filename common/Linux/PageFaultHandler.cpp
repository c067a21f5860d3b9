#include "common/PageFaultHandler.h"

#include <csignal>
#include <ucontext.h>

namespace {

PageFaultHandler::Owner s_owner = nullptr;
struct sigaction s_previous = {};
bool s_installed = false;

// The page-fault error code on x86-64 has bit 1 set for a write.
bool IsWrite(void* context)
{
  const auto* uc = static_cast<const ucontext_t*>(context);
  return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
}

void OnFault(int sig, siginfo_t* info, void* context)
{
  auto* uc = static_cast<ucontext_t*>(context);
  PageFaultHandler::Context fault = {info->si_addr, IsWrite(context),
                                     static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP])};
  if (s_owner && s_owner(fault))
  {
    uc->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(fault.instruction);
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

bool PageFaultHandler::Install(Owner owner)
{
  s_owner = owner;
  if (s_installed)
    return true;
  struct sigaction action = {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSEGV, &action, &s_previous) != 0)
    return false;
  s_installed = true;
  return true;
}
