#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace client {

// "照片": the photo of one member, or nothing when the member has none.
class Tfrm_photop : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_photop(QWidget* parent = nullptr);

    // Reads and shows the photo of `code`; true when there was one that could be decoded.
    bool showMember(const QString& code);
    bool hasPicture() const;

private:
    QLabel* m_image;
};

}  // namespace client
