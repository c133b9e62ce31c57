#pragma once
// Keeps a test of the application away from the user's real settings and
// desktop: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME point into
// one temporary folder for the life of the object. Make it before the
// QApplication, so that nothing reads the real folders first.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

// How long a test may wait for an event before it counts as hung: the time
// given, which is ample on a quiet machine, times LORINDEL_TEST_TIME_SCALE
// (set by the build: larger under the sanitizers), times 5 for a loaded
// machine of two cores. A wait ends as soon as its event has come; only a
// test that would fail anyway waits the whole time.
inline int HangGuardMs(int quietMs) {
  static const int scale = [] {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("LORINDEL_TEST_TIME_SCALE", &ok);
    return ok && value > 0 ? value : 1;
  }();
  return quietMs * 5 * scale;
}

// The QTRY_ checks wait their time (5 s unless given) scaled the same way,
// and fail at its end.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                         \
  const int qt_test_step = 50;                           \
  const int qt_test_timeoutValue = HangGuardMs(timeout); \
  { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }

class AppTestEnvironment {
public:
  AppTestEnvironment() {
    Set("HOME", m_root.path());
    Set("XDG_CONFIG_HOME", Path("config"));
    Set("XDG_DATA_HOME", Path("data"));
    Set("XDG_CACHE_HOME", Path("cache"));
    Set("XDG_RUNTIME_DIR", Path("runtime"));
    QFile::setPermissions(Path("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QString Root() const { return m_root.path(); }
  QString ConfigHome() const { return Path("config"); }
  QString DataHome() const { return Path("data"); }
  // A folder for the test's own files.
  QString Files() const { return Path("files"); }

private:
  QString Path(const char* name) const {
    const QString path = QDir(m_root.path()).filePath(name);
    QDir().mkpath(path);
    return path;
  }
  static void Set(const char* name, const QString& value) {
    ::setenv(name, value.toLocal8Bit().constData(), 1);
  }

  QTemporaryDir m_root;
};

// main() of a Qt Test binary of the application, with its environment.
#define LORINDEL_APP_TEST_MAIN(TestClass)                 \
  int main(int argc, char** argv) {                       \
    AppTestEnvironment environment;                       \
    QApplication application(argc, argv);                 \
    QApplication::setQuitOnLastWindowClosed(false);       \
    TestClass test(environment);                          \
    return QTest::qExec(&test, argc, argv);               \
  }
