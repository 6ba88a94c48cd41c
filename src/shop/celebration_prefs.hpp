#pragma once
// Whether a finished sale is celebrated with an animation and a sound (meta rayakanPenjualan).
#include <string_view>
#include <tuple>

#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view RAYAKAN_PENJUALAN = "rayakanPenjualan";
}  // namespace meta

struct RayakanPrefs {
  bool animasi = true;
  bool suara = false;
  static constexpr std::string_view kRecordName = "RayakanPrefs";
  static constexpr auto fields() {
    return std::tuple{fieldOr("animasi", &RayakanPrefs::animasi), fieldOr("suara", &RayakanPrefs::suara)};
  }
};

RayakanPrefs getRayakanPrefs(ReplicaTx& tx);
// Merges the given boolean fields (`animasi`, `suara`) over the stored preferences.
RayakanPrefs setRayakanPrefs(ReplicaTx& tx, const Json& changes);

}  // namespace lumbara
