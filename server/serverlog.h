#pragma once

#include <QString>

namespace server {

// The server's log: one line per event on standard error ("vmhygl_server: " + text), from any
// thread. Never given a password or a digest.
void ServerLog(const QString& text);

}  // namespace server
