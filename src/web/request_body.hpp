#pragma once
// Request bodies read within a limit, whatever their framing: a Content-Length or a chunked body
// stops being read (and is refused) as soon as it passes the limit, so a client can never make the
// server hold more than that.
#include <httplib.h>

#include <cstddef>
#include <string>

#include "base/error.hpp"

namespace lumbara::web {

// TooLarge past `limit`; Invalid when the connection broke before the body was complete.
Result<std::string> readBody(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit);

// Gives memory freed by a large request back to the system.
void releaseFreedMemory(std::size_t bodySize);

}  // namespace lumbara::web
