/*
 * Keeps a small JSON object in local storage that maps normalized e-mail addresses to tenant ids.
 * Looking up and remembering share the same normalizing and reading steps, so differences in ASCII
 * case or outer spaces still reach the same entry.
 */
#include "session/tenant_hint.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace lumbara {

namespace {
// Insertion order is the recency order, so the hint is read and written in order.
nlohmann::ordered_json readHints(KeyValueStorage& local) {
  auto text = local.getItem(TENANT_HINT_KEY);
  if (!text) return nlohmann::ordered_json::object();
  // With exceptions off, broken text gives a discarded value, which is not an object and so falls
  // back to an empty one.
  auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::ordered_json::object();
}
}  // namespace

std::string normalizeEmail(std::string_view email) {
  auto begin = std::find_if_not(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c); });
  auto end = std::find_if_not(email.rbegin(), email.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  // For text made only of spaces, begin lies past end, hence the check that yields an empty
  // string.
  return asciiLowercase(std::string(begin, begin < end ? end : begin));
}

std::optional<std::string> tenantHintFor(KeyValueStorage& local, std::string_view email) {
  auto hints = readHints(local);
  auto found = hints.find(normalizeEmail(email));
  if (found == hints.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

void rememberTenantHint(KeyValueStorage& local, std::string_view email, std::string_view tenantId) {
  std::string key = normalizeEmail(email);
  if (key.empty()) return;
  auto hints = readHints(local);
  // Erasing first lets a known address move to the end as the newest. With 8 other addresses
  // stored, skip is 1: the oldest is dropped, 7 are kept and the new entry makes 8 again.
  hints.erase(key);
  nlohmann::ordered_json kept = nlohmann::ordered_json::object();
  std::size_t skip = hints.size() > TENANT_HINT_MAX - 1 ? hints.size() - (TENANT_HINT_MAX - 1) : 0;
  for (const auto& [address, tenant] : hints.items())
    if (skip > 0)
      --skip;
    else
      kept[address] = tenant;
  kept[key] = std::string(tenantId);
  (void)local.setItem(TENANT_HINT_KEY, kept.dump());  // storage errors are ignored: the hint only helps
}

}  // namespace lumbara
