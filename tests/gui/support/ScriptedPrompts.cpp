/*
 * Answers prompts from a queue and keeps a record of each one. The answer methods append to
 * script_; a prompt method builds a Record and gives it to next, which stores it and compares its
 * kind and title with the front of the queue. A match is moved to current_ and read from there,
 * while a mismatch gives null, which the prompt turns into its dismissed result. runWithProgress
 * also runs a job on a worker thread while the calling thread delivers messages, and the two meet
 * in a ProgressState. The script itself has no lock, so queue answers and show prompts on one
 * thread.
 */
#include "tests/gui/support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vk::test {

ScriptedPrompts::~ScriptedPrompts()
{
    // An answer passed over by a mismatch stays queued, so it can be reported here as well.
    for (const Answer& a : script_)
        ADD_FAILURE() << "scripted " << kindName(a.kind) << " \"" << a.title << "\" was never shown";
}

const char* ScriptedPrompts::kindName(Kind kind)
{
    switch (kind) {
    case Kind::OpenFile:
        return "open-file chooser";
    case Kind::SaveFile:
        return "save-file chooser";
    case Kind::Alert:
        return "alert";
    case Kind::OkCancel:
        return "OK/Cancel question";
    case Kind::Text:
        return "text box";
    case Kind::Menu:
        return "popup menu";
    case Kind::Dialog:
        return "dialog";
    case Kind::Progress:
        return "progress window";
    }
    // Reached only by a value outside the enumerators. With no default label, the compiler can
    // warn when a new kind is left out.
    return "prompt";
}

// Copies the items into plain values, so a record can be read after the menu itself is gone.
std::vector<ScriptedPrompts::MenuItem> ScriptedPrompts::itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item& item = it.getItem();
        MenuItem m;
        m.id = item.itemID;
        m.text = item.text;
        m.enabled = item.isEnabled;
        m.ticked = item.isTicked;
        m.separator = item.isSeparator;
        m.header = item.isSectionHeader;
        // Submenus are copied the same way, to whatever depth the menu has.
        if (item.subMenu != nullptr)
            m.submenu = itemsOf(*item.subMenu);
        items.push_back(std::move(m));
    }
    return items;
}

void ScriptedPrompts::answerOpenFile(const juce::String& title, const juce::File& file)
{
    // The values follow the field order of Answer: kind, title, file, ok, text, id, dialog,
    // progress. A field added in the middle would shift them in all the answer methods.
    script_.push_back({Kind::OpenFile, title, file, false, {}, 0, {}, {}});
}

void ScriptedPrompts::answerSaveFile(const juce::String& title, const juce::File& file)
{
    script_.push_back({Kind::SaveFile, title, file, false, {}, 0, {}, {}});
}

void ScriptedPrompts::acknowledgeAlert(const juce::String& title)
{
    script_.push_back({Kind::Alert, title, {}, true, {}, 0, {}, {}});
}

void ScriptedPrompts::answerOkCancel(const juce::String& title, bool ok)
{
    script_.push_back({Kind::OkCancel, title, {}, ok, {}, 0, {}, {}});
}

void ScriptedPrompts::answerText(const juce::String& title, std::optional<juce::String> text)
{
    script_.push_back({Kind::Text, title, {}, false, std::move(text), 0, {}, {}});
}

void ScriptedPrompts::answerMenu(int id)
{
    // showMenu records an empty title too, so menus are matched by kind alone.
    script_.push_back({Kind::Menu, {}, {}, false, {}, id, {}, {}});
}

void ScriptedPrompts::answerDialog(const juce::String& title, std::function<int(gui::MVModalDialogPanel&)> answer)
{
    script_.push_back({Kind::Dialog, title, {}, false, {}, 0, std::move(answer), {}});
}

// Fills what prompts have in common. The caller sets the rest, and untouched fields keep their
// defaults.
ScriptedPrompts::Record ScriptedPrompts::recordOf(Kind kind, const juce::String& title, const juce::String& text,
                                                  const juce::StringArray& buttons)
{
    Record r;
    r.kind = kind;
    r.title = title;
    r.text = text;
    r.buttons = buttons;
    return r;
}

const ScriptedPrompts::Answer* ScriptedPrompts::next(Record record)
{
    // Copied first, because the record is moved away before the comparison.
    const Kind kind = record.kind;
    const juce::String title = record.title;
    // Recorded before the match, so shown() lists unexpected prompts too.
    shown_.push_back(std::move(record));
    // A mismatch leaves the queue as it was. With an alert "A" and then a text box "B" queued,
    // showing "B" first fails, and "A" is still the only prompt that will match next.
    if (script_.empty() || script_.front().kind != kind || script_.front().title != title) {
        ADD_FAILURE() << "unexpected " << kindName(kind) << " \"" << title << "\""
                      << (script_.empty() ? juce::String(" (the script expected nothing more)")
                                          : " (the script expected the " + juce::String(kindName(script_.front().kind))
                                                + " \"" + script_.front().title + "\")");
        return nullptr;
    }
    // Moved out because pop_front destroys the front entry. The returned pointer refers to
    // current_, which the next matching prompt overwrites.
    current_ = std::move(script_.front());
    script_.pop_front();
    return &current_;
}

juce::File ScriptedPrompts::chooseFileToOpen(const juce::String& title, const juce::File& startFolder,
                                             const juce::String& patterns)
{
    Record r = recordOf(Kind::OpenFile, title, patterns);
    r.startFolder = startFolder;
    const Answer* a = next(std::move(r));
    // An unexpected prompt and a scripted cancel both give an empty File; only the test failure
    // tells them apart.
    return a != nullptr ? a->file : juce::File();
}

juce::File ScriptedPrompts::chooseFileToSave(const juce::String& title, const juce::File& startFolder,
                                             const juce::String& patterns, bool warnAboutOverwriting)
{
    Record r = recordOf(Kind::SaveFile, title, patterns);
    r.startFolder = startFolder;
    r.warnAboutOverwriting = warnAboutOverwriting;
    const Answer* a = next(std::move(r));
    return a != nullptr ? a->file : juce::File();
}

void ScriptedPrompts::showAlert(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                const juce::String& buttonText)
{
    Record r = recordOf(Kind::Alert, title, message, juce::StringArray(buttonText));
    r.icon = icon;
    // An alert has no result, so the answer only serves to check that the alert was expected.
    next(std::move(r));
}

bool ScriptedPrompts::askOkCancel(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& okText, const juce::String& cancelText)
{
    Record r = recordOf(Kind::OkCancel, title, message, juce::StringArray(okText, cancelText));
    r.icon = icon;
    const Answer* a = next(std::move(r));
    return a != nullptr && a->ok;
}

std::optional<juce::String> ScriptedPrompts::askText(const gui::TextRequest& request)
{
    Record r
        = recordOf(Kind::Text, request.title, request.message, juce::StringArray(request.okText, request.cancelText));
    r.icon = request.icon;
    r.label = request.label;
    r.initialText = request.initialText;
    const Answer* a = next(std::move(r));
    // nullopt means cancelled. An empty string is a real answer.
    return a != nullptr ? a->text : std::nullopt;
}

int ScriptedPrompts::showMenu(const juce::PopupMenu& menu, juce::Component* target)
{
    Record r = recordOf(Kind::Menu, {});
    r.menu = itemsOf(menu);
    // Kept as a bare pointer: compare it, but use the component only while it exists.
    r.target = target;
    const Answer* a = next(std::move(r));
    return a != nullptr ? a->id : 0;
}

int ScriptedPrompts::runDialog(gui::MVModalDialogPanel& content, const juce::String& title, int width, int height)
{
    Record r = recordOf(Kind::Dialog, title);
    r.width = width;
    r.height = height;
    const Answer* a = next(std::move(r));
    // An empty function would throw when called, so it counts as a dismissal.
    if (a == nullptr || !a->dialog)
        return 0;
    // Sized before the answer runs, so the panel is laid out when the answer works its controls.
    content.setSize(width, height);
    return a->dialog(content);
}

// ---- Work behind a progress window ---------------------------------------------

void ScriptedPrompts::answerProgress(const juce::String& title, std::function<bool(const ProgressEvent&)> cancelWhen)
{
    script_.push_back({Kind::Progress, title, {}, false, {}, 0, {}, std::move(cancelWhen)});
}

void ScriptedPrompts::cancelProgress()
{
    if (progress_ != nullptr)
        progress_->cancel();
}

ScriptedPrompts::ProgressRun ScriptedPrompts::lastProgressRun() const
{
    // This copy keeps the state alive while it is read, even if another job replaces progress_.
    const std::shared_ptr<ProgressState> state = progress_;
    if (state == nullptr)
        return {};
    std::lock_guard<std::mutex> guard(state->lock);
    ProgressRun run = state->run;
    // The job's own record never has this flag set; it is filled in here from the atomic.
    run.cancelled = state->cancelled;
    return run;
}

namespace {

// The worker's side: every report is an event the script may cancel at.
class ScriptedReport final : public gui::ProgressReport {
public:
    explicit ScriptedReport(ScriptedPrompts::ProgressState& state)
        : state_(state)
    {}

    bool shouldStop() override
    {
        // Reported before the flag is read, so a cancel decided at this check makes this same call
        // return true.
        report(ScriptedPrompts::ProgressEvent::Check, {}, 0.0);
        return state_.cancelled;
    }
    void setProgress(double progress) override { report(ScriptedPrompts::ProgressEvent::Progress, {}, progress); }
    void setStatusMessage(const juce::String& message) override
    {
        report(ScriptedPrompts::ProgressEvent::Status, message, 0.0);
    }

private:
    // Runs on the worker thread. The event is built and stored under the lock, but cancelWhen is
    // called after it is released, so the script may call lastProgressRun without a deadlock.
    void report(ScriptedPrompts::ProgressEvent::Kind kind, const juce::String& status, double progress)
    {
        ScriptedPrompts::ProgressEvent event;
        {
            std::lock_guard<std::mutex> guard(state_.lock);
            ScriptedPrompts::ProgressRun& run = state_.run;
            if (kind == ScriptedPrompts::ProgressEvent::Status) {
                run.statuses.add(status);
                // The count restarts with each status: two checks under one status are numbered 1
                // and 2, and the first check after the next status is 1 again.
                checks_ = 0;
            } else if (kind == ScriptedPrompts::ProgressEvent::Progress) {
                run.progress.push_back(progress);
            } else {
                ++checks_;
            }
            event.kind = kind;
            // Empty until the first status arrives.
            event.status = run.statuses.isEmpty() ? juce::String() : run.statuses[run.statuses.size() - 1];
            event.checksInStatus = checks_;
            // Read before cancelWhen is asked, so the event that causes the cancel is itself
            // stored with false here.
            event.cancelled = state_.cancelled;
            run.events.push_back(event);
        }
        // Once a cancel has come, the script is not asked again.
        if (!event.cancelled && state_.cancelWhen && state_.cancelWhen(event))
            state_.cancel();
    }

    ScriptedPrompts::ProgressState& state_;
    int checks_ = 0;
};

} // namespace

// Returns true only if no cancel came. An unexpected job still runs, but already cancelled, so its
// first shouldStop gives true.
bool ScriptedPrompts::runWithProgress(const juce::String& title, gui::ProgressJob& job)
{
    const Answer* a = next(recordOf(Kind::Progress, title));
    auto state = std::make_shared<ProgressState>();
    if (a == nullptr)
        state->cancel(); // not expected: dismissed at once
    else
        state->cancelWhen = a->progress;
    progress_ = state; // before the worker starts: its cancels see it

    ScriptedReport report(*state);
    juce::WaitableEvent finished(true); // stays signalled: asked again after a cancel
    // The worker uses locals of this method by reference, so the method must not return before the
    // join below.
    std::thread worker([&] {
        job.run(report);
        finished.signal();
    });
    // The modal loop: posted messages are delivered until the job ends or
    // the user cancels.
    while (!state->cancelled && !finished.wait(0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    // cancel() stores the time before the flag, so once the flag is seen the time is there to
    // read.
    if (state->cancelled) {
        // As the framework does: the message thread waits for the worker,
        // delivering nothing meanwhile.
        const bool ended = finished.wait(cancelPatienceMs_);
        {
            // From the press (on whichever thread) to the worker's end.
            const std::chrono::steady_clock::time_point cancelledAt{
                std::chrono::steady_clock::duration(state->cancelledAt.load())};
            // Locked because a worker past the patience may still be adding reports.
            std::lock_guard<std::mutex> guard(state->lock);
            state->run.endedByItself = ended;
            // Taken when the wait returns. If the patience ran out, this is the time up to that
            // point, although the job goes on.
            state->run.stopMs
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelledAt).count();
        }
        // One that did not end within the patience gets the message loop
        // back, so that the test fails instead of hanging.
        while (!finished.wait(0))
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    // The job has signalled its end by now, so this waits only for the thread to wind up.
    worker.join();
    return !state->cancelled;
}

} // namespace vk::test
