#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <array>

#include "common/dataset.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace client {

// "会员跟踪服务卡": the follow-up items and up to three photos of one visit of a member, saved
// under the visit time of the member list window; "浏览" pages through the earlier visits.
class Tform_hy_gzkfw : public QDialog {
    Q_OBJECT
public:
    Tform_hy_gzkfw(const QString& memberCode, const QString& branch, const QString& visitTime,
                   QWidget* parent = nullptr);

    // The items and the photo slots' captions.
    void load();
    // Replaces the visit's record and its photo row in one transaction; closes.
    void save();
    // History: the member's visits, positioned at the last.
    void history();
    void first();
    void prior();
    void next();
    void last();

    bool setItemValue(const QString& item, const QString& value);
    QString itemValue(const QString& item) const;
    // A picture file for slot 0..2; an empty path clears the slot.
    bool setSlotFile(int slot, const QString& path);
    QString slotCaption(int slot) const;
    bool slotShown(int slot) const;
    QString visitText() const;
    common::DataSet& visits() { return m_visits; }
    common::DataSet& images() { return m_images; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Slot {
        QLabel* caption = nullptr;
        QLabel* picture = nullptr;
        QPushButton* browse = nullptr;
        QPushButton* shoot = nullptr;
        QByteArray bytes;
        QString ext;
    };
    void showPicture(int slot, const QByteArray& bytes, const QString& ext);
    void showCurrent();
    void browse(int slot);
    void shoot(int slot);

    QString m_code;
    QString m_branch;
    QString m_visitTime;
    QTableWidget* m_items;
    std::array<Slot, 3> m_slots;
    QLabel* m_dateLabel;
    QPushButton* m_saveButton;
    QPushButton* m_historyButton;
    std::array<QPushButton*, 4> m_moveButtons{};
    common::DataSet m_visits;
    common::DataSet m_images;
};

}  // namespace client
