#pragma once
// A scripted desktop for tests: dialogs answer from queues that the test fills,
// and every shell request is recorded.
#include <deque>
#include <vector>

#include "platform/desktop.h"
#include "platform/fake/fake_folder_system.h"

namespace lanxiu {

class FakeDesktop final : public Desktop {
public:
    struct DialogCall {
        QString title;
        QString fileName;  // the name preset when the dialog was shown
    };
    struct Message {
        QString text;
        Icon icon;
    };

    // Answers for the next dialogs, taken in order; nullopt cancels. A dialog
    // shown with no answer queued counts as cancelled and is recorded as such.
    std::deque<std::optional<QString>> openAnswers, saveAnswers, folderAnswers;

    std::vector<DialogCall> openCalls, saveCalls, folderCalls;
    std::vector<QString> openedFolders, openedUrls;
    std::vector<QStringList> startedProcesses;  // program first, then its arguments
    std::vector<Message> messages;
    // Answers for the next questions, taken in order; with none queued, the safe one (no).
    std::deque<bool> askAnswers;
    std::vector<QString> questions;
    // The real folders of the test's temporary tree, with its scripted layer.
    FakeFolderSystem fakeFolders;

    std::optional<QString> OpenFileDialog(QWidget*, const QString& title,
                                          const QString& fileName) override {
        return Answer(openCalls, openAnswers, title, fileName);
    }
    std::optional<QString> SaveFileDialog(QWidget*, const QString& title,
                                          const QString& fileName) override {
        return Answer(saveCalls, saveAnswers, title, fileName);
    }
    std::optional<QString> BrowseForFolder(QWidget*, const QString& title) override {
        return Answer(folderCalls, folderAnswers, title, QString());
    }
    void OpenFolder(const QString& path) override { openedFolders.push_back(path); }
    void OpenUrl(const QString& address) override { openedUrls.push_back(address); }
    void StartProcess(const QString& program, const QStringList& arguments) override {
        startedProcesses.push_back(QStringList{program} + arguments);
    }
    void ShowMessage(QWidget*, const QString& text, Icon icon) override {
        messages.push_back({text, icon});
    }
    bool Ask(QWidget*, const QString& text, const QString&, const QString&) override {
        questions.push_back(text);
        if (askAnswers.empty()) return false;
        const bool yes = askAnswers.front();
        askAnswers.pop_front();
        return yes;
    }
    FolderSystem& folders() override { return fakeFolders; }

private:
    static std::optional<QString> Answer(std::vector<DialogCall>& calls,
                                         std::deque<std::optional<QString>>& answers,
                                         const QString& title, const QString& fileName) {
        calls.push_back({title, fileName});
        if (answers.empty()) return std::nullopt;
        const bool confirmed = answers.front().has_value();
        const QString path = answers.front().value_or(QString());
        answers.pop_front();
        return confirmed ? std::optional<QString>(path) : std::nullopt;
    }
};

}  // namespace lanxiu
