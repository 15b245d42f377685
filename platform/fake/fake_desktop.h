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
        QString details;
    };

    // Answers for the next dialogs, taken in order; nullopt cancels. A dialog
    // shown with no answer queued counts as cancelled and is recorded as such.
    std::deque<std::optional<QString>> openAnswers, saveAnswers, folderAnswers;
    // For the open dialog of several files: taken first while any is queued, else the
    // single open answers serve (one path each).
    std::deque<std::optional<QStringList>> openManyAnswers;
    // Answers for the next questions of several answers (an index, nullopt for none);
    // with none queued, none.
    std::deque<std::optional<int>> chooseAnswers;
    std::vector<QStringList> choices;  // each question's text, then its answers
    std::vector<QString> folderStarts;  // where each folder picker was asked to open

    std::vector<DialogCall> openCalls, saveCalls, folderCalls;
    std::vector<QString> openedFolders, openedUrls;
    std::vector<QStringList> startedProcesses;  // program first, then its arguments
    std::vector<Message> messages;
    // Answers for the next questions, taken in order; with none queued, the safe one (no).
    std::deque<bool> askAnswers;
    std::vector<QString> questions;
    // The real folders of the test's temporary tree, with its scripted layer.
    FakeFolderSystem fakeFolders;

    std::optional<QString> SaveFileDialog(QWidget*, const QString& title,
                                          const QString& fileName) override {
        return Answer(saveCalls, saveAnswers, title, fileName);
    }
    std::optional<QStringList> OpenFilesDialog(QWidget*, const QString& title,
                                               const QString& fileName) override {
        if (openManyAnswers.empty()) {
            const std::optional<QString> one = Answer(openCalls, openAnswers, title, fileName);
            return one ? std::optional<QStringList>(QStringList{*one}) : std::nullopt;
        }
        openCalls.push_back({title, fileName});
        const bool confirmed = openManyAnswers.front().has_value();
        const QStringList paths = openManyAnswers.front().value_or(QStringList());
        openManyAnswers.pop_front();
        return confirmed ? std::optional<QStringList>(paths) : std::nullopt;
    }
    std::optional<QString> BrowseForFolder(QWidget*, const QString& title,
                                           const QString& folder) override {
        folderStarts.push_back(folder);
        return Answer(folderCalls, folderAnswers, title, QString());
    }
    void OpenFolder(const QString& path) override { openedFolders.push_back(path); }
    void OpenUrl(const QString& address) override { openedUrls.push_back(address); }
    void StartProcess(const QString& program, const QStringList& arguments) override {
        startedProcesses.push_back(QStringList{program} + arguments);
    }
    void ShowMessage(QWidget*, const QString& text, Icon icon, const QString& details) override {
        messages.push_back({text, icon, details});
    }
    bool Ask(QWidget*, const QString& text, const QString&, const QString&) override {
        questions.push_back(text);
        if (askAnswers.empty()) return false;
        const bool yes = askAnswers.front();
        askAnswers.pop_front();
        return yes;
    }
    std::optional<int> Choose(QWidget*, const QString& text, const QStringList& answers) override {
        choices.push_back(QStringList{text} + answers);
        if (chooseAnswers.empty()) return std::nullopt;
        const std::optional<int> answer = chooseAnswers.front();
        chooseAnswers.pop_front();
        return answer;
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
