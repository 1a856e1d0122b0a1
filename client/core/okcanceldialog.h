#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QKeyEvent;
class QPushButton;

namespace client {

// The save and cancel buttons of a small window, right-aligned in `row`. Neither takes Enter
// (no auto-default), which moves between fields.
struct SaveCancelButtons {
    QPushButton* save;
    QPushButton* cancel;
    QHBoxLayout* row;
};
SaveCancelButtons MakeSaveCancelButtons(QWidget* parent, const QString& saveCaption = QStringLiteral("确定(F2)"),
                                        const QString& saveName = QStringLiteral("save_Button"));

// F2 presses `save`, Esc presses `cancel`; true when the key was one of them.
bool PressSaveCancelKey(const QKeyEvent* event, QPushButton* save, QPushButton* cancel);

// A small modal dialog that saves once: "确定(F2)" (`ok_Button`) runs save() through the action
// guard, "取消(Esc)" (`cl_Button`) closes it; F2 and Esc press them. Neither button takes Enter,
// which moves between fields.
class OkCancelDialog : public QDialog {
    Q_OBJECT
public:
    explicit OkCancelDialog(QWidget* parent = nullptr);

    // The confirmed action; abandons on a refusal.
    virtual void save() = 0;

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    // The two buttons at the right end of a row, for the window's layout to take.
    QHBoxLayout* buttonRow();
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QHBoxLayout* m_row;
};

}  // namespace client
