#pragma once
// A main window built, wired and initialised as the program does it, in a fresh
// temporary program directory, with the scripted desktop answering its dialogs.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <ostream>

#include "app/program_state.h"
#include "app/wiring.h"
#include "platform/fake/fake_desktop.h"
#include "ui/main_window.h"
#include "ui/program.h"

// Failures show texts as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace lanxiu {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        program.usbDeviceInterfaceGuid = &UsbDeviceInterfaceGuidSlot();
        LinkCommands(program);
        window = std::make_unique<MainWindow>(desktop, enginePlugin);
        program.mainWindow = window.get();
        ConnectEvents(window.get(), program);
        RunCreatedHandler(window.get(), program);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename T = QWidget>
    T* Control(const char* name) {
        auto* w = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QTemporaryDir dir;
    FakeDesktop desktop;
    // As start-up gives it: with the system's own separators.
    Program program{desktop, QDir::toNativeSeparators(dir.path())};
    // The home page's view, as start-up would choose it: empty for the light view.
    QString enginePlugin;
    std::unique_ptr<MainWindow> window;
};

}  // namespace lanxiu
