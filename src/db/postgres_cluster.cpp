/*
 * Runs a private PostgreSQL server in a folder of its own, reached through a Unix socket. Starting
 * finds the installed programs, prepares the folders, creates the data folder on first use and
 * then starts the server or adopts one already running there. The server programs run as child
 * processes with their output going to one log file. A started flag decides whether the destructor
 * stops the server.
 */
#include "db/postgres_cluster.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "db/pg.hpp"

namespace lumbara {

namespace fs = std::filesystem;

namespace {
// Picks the greatest version folder that has initdb in it. best points at the bin folder, so its
// parent's name is the version: 16 replaces 15. Without an installation the directory error is
// swallowed and the path stays empty, which start reports.
fs::path postgresBinDir() {
  fs::path best;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(entry.path() / "bin" / "initdb") &&
        (best.empty() || entry.path().filename() > best.parent_path().filename()))
      best = entry.path() / "bin";
  return best;
}
}  // namespace

// Waits for the program to end and treats anything but exit code 0 as failure, so it also serves
// as a yes or no test. execv does not search PATH, so the program needs its full path.
Result<void> PostgresCluster::run(const std::vector<std::string>& argv) const {
  std::vector<std::string> full;
  if (runAs_) full = {"/usr/sbin/runuser", "-u", *runAs_, "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  // The pointers refer into full, which must not change from here on; execv needs the closing
  // null.
  std::vector<char*> args;
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return fail(ErrorCategory::Unavailable, "fork failed");
  if (child == 0) {
    int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
      // The copies made by dup2 stay open across execv, while the original descriptor closes
      // itself through O_CLOEXEC.
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    execv(args[0], args.data());
    // Reached when execv fails. _exit leaves without running the parent's exit handlers or
    // flushing its copied buffers a second time.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait; it is then repeated, so the child is still collected.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return fail(ErrorCategory::Unavailable,
                fmt::format("{} failed (see {})", fs::path(argv[0]).filename().string(), log_.string()));
  return {};
}

Result<std::unique_ptr<PostgresCluster>> PostgresCluster::start(const ClusterOptions& options) {
  std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
  cluster->bin_ = postgresBinDir();
  if (cluster->bin_.empty())
    return fail(ErrorCategory::Unavailable, "PostgreSQL server programs not found under /usr/lib/postgresql");
  std::error_code ec;
  fs::create_directories(options.dir, ec);
  cluster->data_ = options.dir / "pgdata";
  cluster->socket_ = options.dir / "run";
  cluster->log_ = options.dir / "postgres.log";
  fs::create_directories(cluster->socket_, ec);

  if (geteuid() == 0) {
    // initdb and the server refuse root: they run as an unprivileged account that owns the folder.
    passwd* account = getpwnam(options.runAs.c_str());
    if (!account)
      return fail(ErrorCategory::Unavailable,
                  fmt::format("account {} not found for the private PostgreSQL cluster", options.runAs));
    cluster->runAs_ = options.runAs;
    for (const auto& path : {options.dir, cluster->socket_})
      if (chown(path.c_str(), account->pw_uid, account->pw_gid) != 0)
        return fail(ErrorCategory::Unavailable, fmt::format("cannot hand {} to {}", path.string(), options.runAs));
    // Data left from an earlier run may belong to another account, and the server refuses a data
    // folder it does not own. lchown changes a symbolic link itself, not its target.
    if (fs::exists(cluster->data_)) {
      for (const auto& entry : fs::recursive_directory_iterator(cluster->data_, ec))
        lchown(entry.path().c_str(), account->pw_uid, account->pw_gid);
      lchown(cluster->data_.c_str(), account->pw_uid, account->pw_gid);
    }
    // The log is created here and handed over, because pg_ctl opens it as the unprivileged
    // account.
    int logFd = ::open(cluster->log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd >= 0) {
      fchown(logFd, account->pw_uid, account->pw_gid);
      ::close(logFd);
    }
    // Owning the folder is not enough if a parent cannot be entered. Trying it as that account
    // gives a clear message here instead of a failure inside initdb.
    if (cluster->run({"/usr/bin/test", "-w", cluster->socket_.string()}).has_value() == false)
      return fail(ErrorCategory::Unavailable,
                  fmt::format("the PostgreSQL account {} cannot reach {}; choose a data folder it can enter "
                              "(every parent folder needs search permission) or give a database URL",
                              options.runAs, options.dir.string()));
  }
  chmod(options.dir.c_str(), 0700);
  chmod(cluster->socket_.c_str(), 0700);

  // initdb writes PG_VERSION, so its presence means the data folder has been set up and must not
  // be initialised again.
  if (!fs::exists(cluster->data_ / "PG_VERSION")) {
    std::vector<std::string> initdb = {(cluster->bin_ / "initdb").string(),
                                       "-D",
                                       cluster->data_.string(),
                                       "-U",
                                       "postgres",
                                       "-A",
                                       "trust",
                                       "-E",
                                       "UTF8",
                                       "--locale=C.UTF-8",
                                       "--no-instructions"};
    if (!options.durable) initdb.push_back("--no-sync");
    RETURN_IF_ERROR(cluster->run(initdb));
  }

  // A server left running by an owner that died is taken over rather than started twice.
  if (cluster->run({(cluster->bin_ / "pg_ctl").string(), "-D", cluster->data_.string(), "status"})) {
    // started_ stays false on this path, which keeps the destructor from stopping the server.
    if (options.leaveRunningServer) return cluster;  // not ours to stop
    diag::warn("[postgres]", "taking over the cluster already running in {}", cluster->data_.string());
    cluster->started_ = true;
    return cluster;
  }

  // An empty listen_addresses turns TCP off, leaving the socket in the run folder as the way in.
  std::string serverOptions =
      fmt::format("-c listen_addresses='' -c unix_socket_directories='{}'", cluster->socket_.string());
  // Trades crash safety for speed: after a power loss or system crash the data may be unusable.
  if (!options.durable) serverOptions += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
  if (auto started = cluster->run({(cluster->bin_ / "pg_ctl").string(), "-D", cluster->data_.string(), "-l",
                                   cluster->log_.string(), "-w", "-t", "60", "-o", serverOptions, "start"});
      !started)
    return std::unexpected(started.error());
  // Set after a successful start, so a failed one does not make the destructor try to stop
  // anything.
  cluster->started_ = true;
  return cluster;
}

PostgresCluster::~PostgresCluster() {
  if (!started_) return;
  // Fast mode disconnects clients and rolls back their open transactions instead of waiting for
  // them to leave.
  if (auto stopped = run({(bin_ / "pg_ctl").string(), "-D", data_.string(), "-m", "fast", "-w", "stop"}); !stopped)
    diag::warn("[postgres]", "could not stop the private cluster: {}", stopped.error().message);
}

// libpq takes a host that begins with a slash as the folder of a Unix socket, not as a network
// name.
std::string PostgresCluster::conninfo(std::string_view database) const {
  return fmt::format("host={} dbname={} user=postgres", socket_.string(), database);
}

// An existing database is left as it is and counts as success, so this can be called on each
// start.
Result<void> PostgresCluster::createDatabase(const std::string& name) {
  ASSIGN_OR_RETURN(auto admin, pg::Connection::open(conninfo()));
  ASSIGN_OR_RETURN(auto exists, admin->exec("SELECT 1 FROM pg_database WHERE datname = $1", {name}));
  if (!exists.empty()) return {};
  // Identifiers cannot be parameters; the name is quoted as an identifier.
  std::string quoted = "\"";
  // A double quote inside the name is doubled: a"b becomes "a""b".
  for (char c : name) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  RETURN_IF_ERROR(admin->exec("CREATE DATABASE " + quoted));
  return {};
}

}  // namespace lumbara
