#include "password/password_commands.h"

#include "fileio/whole_file.h"
#include "password/password_store.h"
#include "platform/qt/focus_return.h"
#include "ui/command_helpers.h"
#include "ui/main_window.h"
#include "ui/password_windows.h"
#include "ui/program.h"

namespace lanxiu {
namespace {

constexpr std::string_view kWrongPassword = "密码钥匙错误，请重新输入";
constexpr std::string_view kEntriesDiffer = "两次输入的密码不一致，请重新输入。";
constexpr std::string_view kPasswordEmpty = "请输入密码，密码不能为空。";
// A character that this system cannot represent: storing a shortened password would
// store another one.
constexpr std::string_view kPasswordUnrepresentable = "密码中有本系统无法表示的字符，请换一个密码。";
// The write of the settings file failed: saying nothing would let the user believe in a
// password that was never stored.
constexpr std::string_view kStoreFailed = "密码保存失败，原密码仍然有效。";

// Runs a freshly made window as a modal dialog with its events bound, and forgets it
// when it has closed, in whatever way.
template <typename Window>
void RunModal(Program& program, QWidget*& slot, Window* window) {
    const FocusReturn back(window->parentWidget());
    slot = window;
    if (program.bindEvents != nullptr) program.bindEvents(window, program);
    window->exec();
    slot = nullptr;
    delete window;
}

LoginWindow& Login(Program& program) { return *static_cast<LoginWindow*>(program.loginWindow); }
SetPasswordWindow& SetPassword(Program& program) {
    return *static_cast<SetPasswordWindow*>(program.setPasswordWindow);
}

}  // namespace

bool TypedProgramPasswordMatches(Program& program, const QLineEdit* box) {
    const BusyPointer busy(BusyPointer::Wait::Blocked);
    // A password that this system cannot represent is not the stored one.
    const std::optional<Secret> typed = PasswordOf(box);
    return typed && VerifyProgramPassword(NativePath(program.settingsDirectory), typed->text(),
                                 program.settingsFileSeen ? AbsentSettings::NoPassword
                                                          : AbsentSettings::EmptyPassword);
}

void OpenPasswordSettings(Program& program) {
    const Text initial = InitialPassword();
    auto* window = new LoginWindow(program.mainWindow,
                                   QString::fromLatin1(initial.data(), qsizetype(initial.size())));
    RunModal(program, program.loginWindow, window);
}

void ConfirmLogin(Program& program) {
    LoginWindow& login = Login(program);
    if (!TypedProgramPasswordMatches(program, login.编辑框1))
        return SetStatus(login.标签3, kWrongPassword);
    RunModal(program, program.setPasswordWindow, new SetPasswordWindow(&login));
    login.accept();
}

void SaveNewPassword(Program& program) {
    SetPasswordWindow& window = SetPassword(program);
    const std::optional<Secret> first = PasswordOf(window.编辑框1);
    const std::optional<Secret> second = PasswordOf(window.编辑框2);
    if (!first || !second) return SetStatus(window.标签3, kPasswordUnrepresentable);
    const Secret& entry = *first;
    if (entry.text() != second->text()) return SetStatus(window.标签3, kEntriesDiffer);
    if (entry.empty()) return SetStatus(window.标签3, kPasswordEmpty);
    bool stored;
    {
        const BusyPointer busy(BusyPointer::Wait::Blocked);
        stored = StoreProgramPassword(NativePath(program.settingsDirectory), entry.text());
    }
    if (!stored) return SetStatus(window.标签3, kStoreFailed);
    program.settingsFileSeen = true;
    window.accept();
}

void CancelNewPassword(Program& program) { SetPassword(program).reject(); }

}  // namespace lanxiu
