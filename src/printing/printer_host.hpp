#pragma once
// The way to the desktop host's printer commands (`plugin:printer|{command}`): the host hands the
// core a function that runs one command with its request object. `reply` may run on any thread.
// Without it (tools, a core without a window) there is no printer bridge and receipts go through
// the page's print dialog.
#include <functional>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace lumbara {

using PrinterHostReply = std::function<void(Result<Json>)>;
using PrinterHostCall = std::function<void(std::string_view command, const Json& args, PrinterHostReply reply)>;

}  // namespace lumbara
