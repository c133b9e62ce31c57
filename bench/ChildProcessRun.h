#pragma once
// Runs a benchmark's step in a child process of its own, so that a step that
// would take the machine ends there, and reports the child's wall time, its
// peak resident memory and its exit code as the benchmark's counters.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace bench {

// Each iteration forks and runs `child`, which ends with _exit(code). The
// counters: peak_rss_MB, and outcome, the exit code when it is at most
// `lastOutcome`, else lastOutcome + 1 (killed, aborted, another code).
inline void RunInChildProcess(benchmark::State& state, const std::function<void()>& child,
                              int lastOutcome) {
  double peakMegabytes = 0.0;
  int outcome = -1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      child();
      ::_exit(lastOutcome + 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    outcome = WIFEXITED(status) && WEXITSTATUS(status) <= lastOutcome ? WEXITSTATUS(status)
                                                                      : lastOutcome + 1;
  }
  state.counters["peak_rss_MB"] = peakMegabytes;
  state.counters["outcome"] = outcome;
}

}  // namespace bench
