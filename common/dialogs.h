#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <utility>

#include "common/export.h"

namespace common {

enum class DialogIcon { None, Information, Warning, Error, Question };
enum class DialogButtons { Ok, OkCancel, YesNo };

struct DialogRequest {
    QString text;
    QString caption;
    DialogIcon icon = DialogIcon::None;
    DialogButtons buttons = DialogButtons::Ok;
};

// Shows a request and answers it: true for OK or Yes.
class VMCOMMON_EXPORT DialogBackend {
public:
    virtual ~DialogBackend();
    virtual bool show(const DialogRequest& request) = 0;
};

// Every message box and question of the system goes through here, so that tests can record
// them instead of blocking on a modal box.
class VMCOMMON_EXPORT Dialogs {
public:
    // Plain message: one OK button, the application's title as caption, no icon.
    static void message(const QString& text);
    static void message(const QString& text, const QString& caption, DialogIcon icon = DialogIcon::None);
    // Information box: caption "提示信息", information icon.
    static void info(const QString& text);
    static bool askOkCancel(const QString& text, const QString& caption, DialogIcon icon = DialogIcon::Question);
    static bool askYesNo(const QString& text, const QString& caption, DialogIcon icon = DialogIcon::Question);

    // The backend in use; null restores the real message boxes.
    static void setBackend(DialogBackend* backend);
    static DialogBackend* backend();
    // True on a platform without a screen (offscreen, minimal): nobody could answer a box.
    static bool headless();
    // On such a platform, messages go to standard error and questions are answered "no".
    static void useConsoleWhenHeadless();
};

// Records every request instead of showing it and answers questions from a queue
// (then with `defaultAnswer`). Installs itself for its lifetime.
class VMCOMMON_EXPORT DialogRecorder : public DialogBackend {
public:
    DialogRecorder();
    ~DialogRecorder() override;
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    bool show(const DialogRequest& request) override;

    void queueAnswer(bool answer) { m_answers.append(answer); }
    void setDefaultAnswer(bool answer) { m_defaultAnswer = answer; }

    const QList<DialogRequest>& requests() const { return m_requests; }
    QStringList texts() const;
    QString lastText() const;
    void clear() { m_requests.clear(); }

private:
    DialogBackend* m_previous;
    QList<DialogRequest> m_requests;
    QList<bool> m_answers;
    bool m_defaultAnswer = true;
};

// The silent abandonment of an action: thrown after a routine has shown its message;
// the guard around every event handler swallows it without a further message.
struct VMCOMMON_EXPORT Abort : std::exception {
    const char* what() const noexcept override;
};

[[noreturn]] VMCOMMON_EXPORT void Abandon();
// Shows a plain message, then abandons the action.
[[noreturn]] VMCOMMON_EXPORT void AbandonWith(const QString& text);

// Runs an event handler; an Abort ends it quietly. Returns false when it was abandoned.
template <typename F>
bool Guarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const Abort&) {
        return false;
    }
}

// Wraps a handler for connect(): `connect(button, &QPushButton::clicked, this, Guard([this] { save(); }));`
template <typename F>
auto Guard(F handler)
{
    return [handler = std::move(handler)]() mutable { Guarded(handler); };
}

}  // namespace common
