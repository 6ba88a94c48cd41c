#pragma once
// A private PostgreSQL cluster owned by this process: created once in its folder, reachable only
// through a unix socket in that folder, stopped when the owner goes away. Used by the reference
// service for its storage, and as a throwaway cluster by anything that needs a scratch database.
// Run as root, the cluster's processes run under an unprivileged account ("postgres").
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace lumbara {

struct ClusterOptions {
  std::filesystem::path dir;       // holds pgdata/, run/ (the socket) and postgres.log
  bool durable = true;             // false: no fsync, for scratch clusters
  std::string runAs = "postgres";  // used only when this process is root
  // A one-shot command beside a running service: a server found running is used and left running.
  bool leaveRunningServer = false;
};

class PostgresCluster {
 public:
  static Result<std::unique_ptr<PostgresCluster>> start(const ClusterOptions& options);
  ~PostgresCluster();  // stops the server

  // libpq connection string for a database of this cluster.
  std::string conninfo(std::string_view database = "postgres") const;
  Result<void> createDatabase(const std::string& name);

 private:
  PostgresCluster() = default;
  Result<void> run(const std::vector<std::string>& argv) const;
  std::filesystem::path bin_, data_, socket_, log_;
  std::optional<std::string> runAs_;
  bool started_ = false;
};

}  // namespace lumbara
