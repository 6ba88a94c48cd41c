#pragma once
// The way to the desktop host's printer commands (`plugin:printer|{command}`): the host hands the
// core a function that runs one command with its request object. `reply` may run on any thread.
// Without it (tools, a core without a window) there is no printer bridge and receipts go through
// the page's print dialog.
#include "base/host_call.hpp"

namespace lumbara {

using PrinterHostReply = HostReply;
using PrinterHostCall = HostCall;

}  // namespace lumbara
