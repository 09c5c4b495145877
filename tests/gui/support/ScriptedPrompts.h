#pragma once
// The tests' UiPrompts: answers each prompt from a script queued by the test,
// in order, and records every prompt shown (its kind, title, text, buttons;
// a menu's items; a dialog's size). A prompt the script did not expect, of
// another kind or with another title, fails the test and names its title;
// it is answered as a dismissal. Answers left over when the fake goes fail
// the test too.
#include "gui/kit/MVModalDialog.h"
#include "gui/kit/UiPrompts.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <vector>

namespace vk::test {

class ScriptedPrompts final : public gui::UiPrompts {
public:
    enum class Kind { OpenFile, SaveFile, Alert, OkCancel, Text, Menu, Dialog, Progress };

    // One item of a menu shown, as the menu holds it.
    struct MenuItem {
        int id = 0;
        juce::String text;
        bool enabled = true, ticked = false, separator = false, header = false;
        std::vector<MenuItem> submenu;
    };

    struct Record {
        Kind kind = Kind::Alert;
        juce::String title; // file choosers, alerts, questions, text boxes, dialogs
        juce::String text; // the message; a chooser's patterns
        juce::StringArray buttons; // as given (empty: the framework's)
        juce::String label, initialText; // text boxes
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        juce::File startFolder; // file choosers
        bool warnAboutOverwriting = false;
        std::vector<MenuItem> menu; // menus
        juce::Component* target = nullptr;
        int width = 0, height = 0; // dialogs
    };

    ScriptedPrompts() = default;
    ~ScriptedPrompts() override;

    // The script: each call queues the answer to the next prompt of that
    // kind and title. A default-constructed File cancels a chooser, nullopt
    // a text box; a menu answers an item id (0 dismisses it); a dialog's
    // answer gets the content panel (press its buttons there) and returns
    // the loop's result.
    void answerOpenFile(const juce::String& title, const juce::File& file);
    void answerSaveFile(const juce::String& title, const juce::File& file);
    void acknowledgeAlert(const juce::String& title);
    void answerOkCancel(const juce::String& title, bool ok);
    void answerText(const juce::String& title, std::optional<juce::String> text);
    void answerMenu(int id);
    void answerDialog(const juce::String& title, std::function<int(gui::MVModalDialogPanel& content)> answer);

    // Work behind a progress window: the job runs on a thread of its own
    // while this (the message thread) delivers posted messages. Each report
    // of the job (a stop check, a progress, a status) is an event; the first
    // one at which `cancelWhen` answers true cancels, as the user pressing
    // "Cancel" at that moment (never when it is empty). After a cancel the
    // message thread waits for the worker, delivering nothing, as the
    // framework does; a worker that does not end within the patience (or
    // the caller's timeout, when shorter) counts as killed.
    struct ProgressEvent {
        enum Kind { Check, Progress, Status } kind = Check;
        juce::String status; // the status shown at that moment
        int checksInStatus = 0; // stop checks since that status was set, this one included
        bool cancelled = false; // a cancel had come before
    };
    struct ProgressRun {
        juce::StringArray statuses;
        std::vector<double> progress;
        std::vector<ProgressEvent> events;
        bool cancelled = false;
        bool endedByItself = true;
        double stopMs = 0.0; // from the cancel to the worker's end
    };
    void answerProgress(const juce::String& title, std::function<bool(const ProgressEvent&)> cancelWhen = {});
    // The user presses "Cancel" now (any thread: a fake's hook on the message
    // thread, for instance). Nothing without a running job.
    void cancelProgress();
    void setCancelPatienceMs(int ms) { cancelPatienceMs_ = ms; }
    // The last job's reports (safe while it runs).
    ProgressRun lastProgressRun() const;

    // Shared by the runner and the job's reports.
    struct ProgressState {
        std::mutex lock;
        ProgressRun run;
        std::function<bool(const ProgressEvent&)> cancelWhen;
        std::atomic<bool> cancelled{false};
        // When "Cancel" was pressed (steady clock, in its ticks; 0 before).
        std::atomic<int64_t> cancelledAt{0};
        void cancel()
        {
            cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
            cancelled = true;
        }
    };

    const std::vector<Record>& shown() const { return shown_; }
    size_t pending() const { return script_.size(); }

    juce::File chooseFileToOpen(const juce::String& title, const juce::File& startFolder,
                                const juce::String& patterns) override;
    juce::File chooseFileToSave(const juce::String& title, const juce::File& startFolder, const juce::String& patterns,
                                bool warnAboutOverwriting) override;
    void showAlert(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                   const juce::String& buttonText) override;
    bool askOkCancel(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                     const juce::String& okText, const juce::String& cancelText) override;
    std::optional<juce::String> askText(const gui::TextRequest& request) override;
    int showMenu(const juce::PopupMenu& menu, juce::Component* target) override;
    int runDialog(gui::MVModalDialogPanel& content, const juce::String& title, int width, int height) override;
    bool runWithProgress(const juce::String& title, gui::ProgressJob& job) override;

    static const char* kindName(Kind kind);
    // A menu's items, submenus included (what showMenu records).
    static std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu);

private:
    struct Answer {
        Kind kind;
        juce::String title;
        juce::File file;
        bool ok = false;
        std::optional<juce::String> text;
        int id = 0;
        std::function<int(gui::MVModalDialogPanel&)> dialog;
        std::function<bool(const ProgressEvent&)> progress;
    };

    static Record recordOf(Kind kind, const juce::String& title, const juce::String& text = {},
                           const juce::StringArray& buttons = {});
    // Records the prompt and takes the answer scripted for it; null (and a
    // test failure) when the script expected something else.
    const Answer* next(Record record);

    std::deque<Answer> script_;
    std::vector<Record> shown_;
    Answer current_;
    std::shared_ptr<ProgressState> progress_;
    int cancelPatienceMs_ = 10000;
};

} // namespace vk::test
