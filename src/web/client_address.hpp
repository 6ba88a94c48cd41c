#pragma once
// The address a request came from: the peer's, or, when the peer is a trusted proxy (a TLS
// terminator in front of the service), the last address in X-Forwarded-For that is not a trusted
// proxy. Forwarded headers from anyone else are ignored, so a client cannot choose its address.
#include <httplib.h>

#include <set>
#include <string>

namespace lumbara::web {

std::string clientAddress(const httplib::Request& request, const std::set<std::string>& trustedProxies);

}  // namespace lumbara::web
