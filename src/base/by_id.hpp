#pragma once
// Records kept by their id, found by any text view of it.
#include <functional>
#include <map>
#include <string>

namespace lumbara {

template <class T>
using ById = std::map<std::string, T, std::less<>>;

}  // namespace lumbara
