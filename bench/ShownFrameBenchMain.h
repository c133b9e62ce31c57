#pragma once
// The main of a benchmark program that times the application on a main
// frame shown under the test environment: the frame and the environment are
// the benchmarks' for the whole run.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "AppTestEnvironment.h"
#include "ViewTestScene.h"

inline int RunBenchmarksOnShownFrame(int argc, char** argv, viewtest::ShownFrame*& shownFrame,
                                     AppTestEnvironment** environmentOut = nullptr) {
  AppTestEnvironment environment;
  if (environmentOut != nullptr) *environmentOut = &environment;
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  viewtest::ShownFrame shown;
  if (!shown.Show()) return 1;
  shownFrame = &shown;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  shownFrame = nullptr;
  shown.Reset();
  if (environmentOut != nullptr) *environmentOut = nullptr;
  return 0;
}
