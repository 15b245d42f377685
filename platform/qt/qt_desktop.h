#pragma once
#include "platform/desktop.h"
#include "platform/system_folder_system.h"

namespace lanxiu {

// The desktop as Qt offers it on every platform.
class QtDesktop final : public Desktop {
public:
    std::optional<QString> SaveFileDialog(QWidget* owner, const QString& title,
                                          const QString& fileName) override;
    std::optional<QStringList> OpenFilesDialog(QWidget* owner, const QString& title,
                                               const QString& fileName) override;
    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title,
                                           const QString& folder) override;
    void OpenFolder(const QString& path) override;
    void OpenUrl(const QString& address) override;
    void StartProcess(const QString& program, const QStringList& arguments) override;
    void ShowMessage(QWidget* owner, const QString& text, Icon icon,
                     const QString& details) override;
    bool Ask(QWidget* owner, const QString& text, const QString& yes, const QString& no) override;
    std::optional<int> Choose(QWidget* owner, const QString& text,
                              const QStringList& answers) override;
    FolderSystem& folders() override { return folders_; }

private:
    SystemFolderSystem folders_;
};

}  // namespace lanxiu
