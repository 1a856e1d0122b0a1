#pragma once

#include <QString>

class QWidget;

namespace client {

// A refused entry: the message and the objectName of the field that gets the focus (empty: none).
struct Refusal {
    QString message;
    QString field;
};

// Shows the refusal, puts the focus on its field among `window`'s descendants, and abandons.
[[noreturn]] void Refuse(QWidget* window, const Refusal& refusal);

}  // namespace client
