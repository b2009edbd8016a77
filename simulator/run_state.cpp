// The status line of the simulator's model code, routed to a settable function, and the
// fault that stopped a run.
#include "simulator/run_state.h"

#include <cstdio>

namespace {
StatusFunction g_status;
std::string g_fault;
}

void SetStatusFunction(StatusFunction function) { g_status = std::move(function); }

void ShowStatus(const std::string& text, bool keep)
{
    if (g_status)
        g_status(text, keep);
    else if (!text.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
}

void NoteRunFault(const std::string& what)
{
    if (g_fault.empty())
        g_fault = what;
}

const std::string& RunFault() { return g_fault; }

void ClearRunFault() { g_fault.clear(); }
