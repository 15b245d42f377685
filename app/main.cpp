#include <QApplication>
#include <cstdlib>

#include "app/program_state.h"
#include "app/startup.h"
#include "platform/device_setup.h"
#include "platform/process_hygiene.h"
#include "platform/qt/qt_desktop.h"
#include "ui/program.h"

int main(int argc, char** argv) {
    std::atexit(lanxiu::ReleaseProgramState);
    // Typed passwords and users' plain content pass through this process: no core file
    // may keep them.
    lanxiu::DisableCoreDumps();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the web view needs it
    // Start-up and shutdown write nothing to disk, not even compiled shaders.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QApplication app(argc, argv);
    lanxiu::PrepareToolkit(app);
    lanxiu::QtDesktop desktop;
    const auto deviceSetup = lanxiu::MakeSystemDeviceSetup();
    lanxiu::Program program{desktop, QCoreApplication::applicationDirPath()};
    program.deviceSetup = deviceSetup.get();
    return lanxiu::RunProgram(program);
}
