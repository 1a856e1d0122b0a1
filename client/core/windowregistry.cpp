#include "client/core/windowregistry.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include "common/dialogs.h"

namespace client {
namespace {

// A function-local static, so registrations made while libraries initialise find it ready.
QHash<QString, WindowFactory>& factories()
{
    static QHash<QString, WindowFactory> registry;
    return registry;
}

}  // namespace

bool RegisterWindow(const QString& name, WindowFactory factory)
{
    factories().insert(name, std::move(factory));
    return true;
}

void UnregisterWindow(const QString& name)
{
    factories().remove(name);
}

bool HasWindow(const QString& name)
{
    return factories().contains(name);
}

QStringList RegisteredWindows()
{
    QStringList names = factories().keys();
    names.sort();
    return names;
}

void SayNotProvided()
{
    common::Dialogs::info(QString::fromUtf8(kNotProvided));
}

bool OpenWindow(const QString& name, QWidget* parent)
{
    const auto it = factories().constFind(name);
    if (it == factories().constEnd() || !*it) {
        SayNotProvided();
        return false;
    }
    // Copy the factory: a window may register others while it runs.
    const WindowFactory factory = *it;
    QPointer<QDialog> window = factory(parent);
    if (!window) return false;
    window->setWindowModality(Qt::ApplicationModal);
    window->exec();
    delete window.data();  // null when the window deleted itself on closing
    return true;
}

}  // namespace client
