#include "main/run.h"

#include <pthread.h>

#include <csignal>
#include <utility>

#include "main/application.h"
#include "main/certificates.h"
#include "main/command_line.h"
#include "main/log.h"
#include "main/log_buffer.h"
#include "main/stop_request.h"
#include "main/summary.h"

namespace ostrel::main {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrepareProcess() {
  // Every connection has threads of its own. With the usual 8 MiB each, a 32-bit machine would run
  // out of addresses at about a hundred clients. It gets 1 MiB.
  constexpr size_t kStackSize = sizeof(void*) << 18;
  pthread_attr_t defaults{};
  pthread_attr_init(&defaults);
  pthread_attr_setstacksize(&defaults, kStackSize);
  pthread_setattr_default_np(&defaults);
  pthread_attr_destroy(&defaults);

  // Whoever reads the log may go away.
  std::signal(SIGPIPE, SIG_IGN);
}

Result<> Configure(rtcfg::Store& store, LogBuffer& log) {
  RETURN_IF_ERROR(store.Read());
  const rtcfg::Logging settings = store.RLock()->logging;
  logging::SetLevel(settings.level);
  if (!settings.file_path.empty()) {
    if (const auto opened = log.WriteToFile(settings.file_path); !opened) {
      return Errorf("Opening log file failed: {}", opened.error());
    }
  }
  return {};
}

Result<> Serve(rtcfg::Store& store, const LogBuffer& log, StopRequest& stop,
               const Periods& periods) {
  LogSummary(*store.RLock());
  WarnOfUnenforcedPermissions(*store.RLock());
  WarnOfUnusableEntries(*store.RLock());
  ReportUncallableCCUAddress(*store.RLock());
  RETURN_IF_ERROR(EnsureCertificates(*store.RLock()));
  stop.CatchSignals();
  return Application(store, log, stop, periods).Run();
}

Result<> Run(const CommandLine& command_line, LogBuffer& log, const Periods& periods) {
  StopRequest stop;
  rtcfg::Store store(command_line.config, periods.save);
  Result<> outcome = Configure(store, log);
  if (outcome) {
    outcome = Serve(store, log, stop, periods);
    // A change that was answered with success and is lost makes a failed stop.
    if (auto saved = store.Write(); !saved) {
      if (outcome) {
        outcome = std::move(saved);
      } else {
        kLog.Error("{}", saved.error());
      }
    }
  }
  store.Close();
  kLog.Info("Shutting down");
  return outcome;
}

}  // namespace

int Main(std::span<char* const> arguments, const Periods& periods) {
  const auto command_line = ParseCommandLine(arguments.subspan(arguments.empty() ? 0 : 1));
  if (!command_line) {
    logging::WriteToStandardError(fmt::format("{}\n{}", command_line.error(), kUsage));
    return kExitUsage;
  }
  if (command_line->help) {
    logging::WriteToStandardError(kUsage);
    return kExitSuccess;
  }

  PrepareProcess();
  logging::SetLevel(logging::LogLevel::kError);
  LogBuffer log;
  if (const auto outcome = Run(*command_line, log, periods); !outcome) {
    kLog.Error("{}", outcome.error());
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace ostrel::main
