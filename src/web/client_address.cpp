/*
 * Picks the address a request is attributed to by gathering the hops of the forwarded headers in
 * order and searching them from the end.
 */
#include "web/client_address.hpp"

#include <vector>

namespace lumbara::web {

namespace {
std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t"));
  // Blank text is already empty here: find_last_not_of answers npos, and npos + 1 wraps to 0, a
  // valid position.
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}
}  // namespace

std::string clientAddress(const httplib::Request& request, const std::set<std::string>& trustedProxies) {
  if (!trustedProxies.contains(request.remote_addr)) return request.remote_addr;
  std::vector<std::string> hops;
  for (const auto& [name, value] : request.headers) {
    if (strcasecmp(name.c_str(), "X-Forwarded-For") != 0) continue;
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      std::string hop = trimmed(value.substr(start, comma - start));
      if (!hop.empty()) hops.push_back(hop);
      // After the last piece start becomes size + 1, which ends the loop; "a, b" gives a and b.
      start = comma + 1;
    }
  }
  // The right-most hop that is not one of ours is the client as our proxies saw it.
  for (auto it = hops.rbegin(); it != hops.rend(); ++it)
    if (!trustedProxies.contains(*it)) return *it;
  return request.remote_addr;
}

}  // namespace lumbara::web
