// One QApplication for every dialog test, on the offscreen platform unless
// the test's environment names another.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

// The offscreen platform says what it cannot do (size hints, raising,
// grabbing the keyboard) for every dialog and menu shown; that says nothing
// about the dialogs.
QtMessageHandler g_previousHandler = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (g_previousHandler != nullptr) g_previousHandler(type, context, message);
}

class QtApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "dialogs_tests";
    static char* argv[] = {name, nullptr};
    g_previousHandler = qInstallMessageHandler(QuietHandler);
    m_app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { m_app.reset(); }

private:
  std::unique_ptr<QApplication> m_app;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
