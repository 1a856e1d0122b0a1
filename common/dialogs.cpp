/*
 * Every message box and question passes through ask(), which applies one caption and icon rule in
 * lookOf() and then hands the request to the current backend. That backend is a process-wide
 * pointer: it starts at the modal message-box backend, can be replaced through setBackend(), and a
 * DialogRecorder installs itself for its lifetime and restores the previous one afterwards. On a
 * platform without a screen, requests bound for the real backend go to the console backend
 * instead, so nothing blocks. Abandon() and AbandonWith() throw Abort, which the Guard/Guarded
 * wrappers catch.
 */
#include "common/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace common {
namespace {

// Maps the library's icon kinds onto Qt's; Error becomes Qt's Critical icon.
QMessageBox::Icon toQt(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::None: return QMessageBox::NoIcon;
    case DialogIcon::Information: return QMessageBox::Information;
    case DialogIcon::Warning: return QMessageBox::Warning;
    case DialogIcon::Error: return QMessageBox::Critical;
    case DialogIcon::Question: return QMessageBox::Question;
    }
    // Reached only for a value outside the enum's named cases.
    return QMessageBox::NoIcon;
}

// Real modal message boxes with Chinese button captions.
class MessageBoxBackend : public DialogBackend {
public:
    bool show(const DialogRequest& r) override
    {
        // The box starts without buttons so that only the captions added below appear; its parent
        // is whichever window is active.
        QMessageBox box(toQt(r.icon), r.caption, r.text, QMessageBox::NoButton, QApplication::activeWindow());
        QPushButton* accept = nullptr;
        switch (r.buttons) {
        case DialogButtons::Ok:
            accept = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
            break;
        case DialogButtons::OkCancel:
            accept = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
            // Escape and the window's close button count as the reject button, so they never
            // return true for a question.
            box.setEscapeButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
            break;
        case DialogButtons::YesNo:
            accept = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
            box.setEscapeButton(box.addButton(QStringLiteral("否"), QMessageBox::NoRole));
            break;
        }
        // Enter presses the accept button.
        box.setDefaultButton(accept);
        box.exec();
        // A plain message always answers true, even when the box was closed another way.
        return box.clickedButton() == accept || r.buttons == DialogButtons::Ok;
    }
};

// For programs running without a screen: a message is written to standard error, a question
// is answered "no" (the cautious answer).
class ConsoleBackend : public DialogBackend {
public:
    bool show(const DialogRequest& r) override
    {
        // Writes "caption: text", or the text alone when there is no caption.
        QTextStream(stderr) << (r.caption.isEmpty() ? QString() : r.caption + QStringLiteral(": ")) << r.text << Qt::endl;
        // Messages answer true; OkCancel and YesNo questions answer false.
        return r.buttons == DialogButtons::Ok;
    }
};

DialogBackend* realBackend()
{
    static MessageBoxBackend real;
    return &real;
}

// Returns a reference to the stored pointer so setBackend can assign it; it is initialised on
// first use to the message-box backend.
DialogBackend*& currentBackend()
{
    static DialogBackend* current = realBackend();
    return current;
}

ConsoleBackend& consoleBackend()
{
    static ConsoleBackend console;
    return console;
}

// The one rule for how a box looks, whoever asks: a caption the system uses ("提示" for
// messages and questions, "提示信息" for information, "错误" for errors) and an icon for its
// kind. A caller's explicit icon stands; a box without one takes its kind's.
DialogRequest lookOf(DialogRequest r)
{
    const QString program = QApplication::applicationDisplayName();
    // A blank caption, or one equal to the program's display name, becomes "提示".
    if (r.caption.trimmed().isEmpty() || r.caption == program) r.caption = QStringLiteral("提示");
    // Example: message(text) arrives with caption "提示", buttons Ok and no icon, so it gets
    // Information; message(text, "错误") gets Error; any question without an icon gets Question.
    if (r.icon == DialogIcon::None) {
        if (r.buttons != DialogButtons::Ok)
            r.icon = DialogIcon::Question;
        else if (r.caption == QStringLiteral("错误"))
            r.icon = DialogIcon::Error;
        else
            r.icon = DialogIcon::Information;
    }
    return r;
}

bool ask(const DialogRequest& request)
{
    const DialogRequest r = lookOf(request);
    // Without a screen nobody could answer a real box: it would wait for ever.
    if (currentBackend() == realBackend() && Dialogs::headless()) return consoleBackend().show(r);
    // A recorder or other installed backend receives the request even when headless.
    return currentBackend()->show(r);
}

}  // namespace

DialogBackend::~DialogBackend() = default;

void Dialogs::message(const QString& text)
{
    message(text, QStringLiteral("提示"));
}

void Dialogs::message(const QString& text, const QString& caption, DialogIcon icon)
{
    ask({text, caption, icon, DialogButtons::Ok});
}

void Dialogs::info(const QString& text)
{
    message(text, QStringLiteral("提示信息"), DialogIcon::Information);
}

bool Dialogs::askOkCancel(const QString& text, const QString& caption, DialogIcon icon)
{
    return ask({text, caption, icon, DialogButtons::OkCancel});
}

bool Dialogs::askYesNo(const QString& text, const QString& caption, DialogIcon icon)
{
    return ask({text, caption, icon, DialogButtons::YesNo});
}

void Dialogs::setBackend(DialogBackend* backend)
{
    // Passing null puts back the real message boxes.
    currentBackend() = backend ? backend : realBackend();
}

DialogBackend* Dialogs::backend()
{
    return currentBackend();
}

bool Dialogs::headless()
{
    const QString platform = QGuiApplication::platformName();
    // Only these two platform names count as headless.
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void Dialogs::useConsoleWhenHeadless()
{
    // Leaves any installed recorder or custom backend in place.
    if (headless() && currentBackend() == realBackend()) setBackend(&consoleBackend());
}

// Keeps the backend it replaces; nested recorders restore in reverse order as they are destroyed.
DialogRecorder::DialogRecorder() : m_previous(Dialogs::backend())
{
    Dialogs::setBackend(this);
}

DialogRecorder::~DialogRecorder()
{
    Dialogs::setBackend(m_previous);
}

bool DialogRecorder::show(const DialogRequest& request)
{
    m_requests.append(request);
    // Messages are recorded and answered true without using up a queued answer.
    if (request.buttons == DialogButtons::Ok) return true;
    // Queued answers are used in the order they were queued; once the queue is empty, every
    // question gets the default answer.
    return m_answers.isEmpty() ? m_defaultAnswer : m_answers.takeFirst();
}

QStringList DialogRecorder::texts() const
{
    QStringList out;
    for (const auto& r : m_requests) out << r.text;
    return out;
}

QString DialogRecorder::lastText() const
{
    // With nothing recorded yet, this returns a null string.
    return m_requests.isEmpty() ? QString() : m_requests.last().text;
}

const char* Abort::what() const noexcept
{
    return "action abandoned";
}

void Abandon()
{
    throw Abort();
}

void AbandonWith(const QString& text)
{
    Dialogs::message(text);
    // The message is shown before the throw, so the guard that catches Abort has nothing left to
    // report.
    throw Abort();
}

}  // namespace common
