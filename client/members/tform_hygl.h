#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace common {
class DataSet;
}

namespace client {

// The mnemonic code of a member: the trimmed code followed by the pinyin initials of the
// trimmed name.
QString MemberMnemonic(const QString& code, const QString& name);

// Card issue and fingerprint enrolment for a member code, provided by the card and fingerprint
// windows. While unset, "发卡" and "采集指纹" stay disabled.
using MemberCodeAction = std::function<void(QWidget* parent, const QString& memberCode)>;
void SetMemberCardIssueAction(MemberCodeAction action);
void SetMemberFingerprintAction(MemberCodeAction action);

// The member editor "会员管理": the member's fields, lunar dates, photo and custom fields. Modes:
// 1 add, 2 edit (the list's current row), 3 view (no saving, photo fixed).
class TForm_hygl : public QDialog {
    Q_OBJECT
public:
    // `list` is the member list's data set (its current row is edited in mode 2 and refreshed
    // after a save); it may be null in mode 3, where `code` names the member to show.
    TForm_hygl(int mode, common::DataSet* list, QWidget* parent = nullptr, const QString& code = QString());
    ~TForm_hygl() override;

    // Value lists, custom fields and the photo; done when the window is first shown.
    void load();
    // The save in the order: mnemonic, lunar names, field checks, duplicate code, fingerprint
    // box; then the member row, its custom values and its photo in one transaction; the value
    // lists; then ready for the next member (add) or closed (edit).
    void save();
    // A picture file chosen for the member ("浏览", "拍照"); an empty path unmarks.
    void setPhotoFile(const QString& path);

    int mode() const { return m_mode; }
    QGroupBox* form() const { return m_form; }
    QTableWidget* customGrid() const { return m_custom; }
    // Sets the content of the custom field `name`; false when there is no such field.
    bool setCustomValue(const QString& name, const QString& value);
    QString customValue(const QString& name) const;
    const QByteArray& photoBytes() const { return m_photoBytes; }
    bool photoShown() const;
    QString addedCode() const { return m_addedCode; }
    QPushButton* cardButton() const { return m_cardButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addEdit(const QString& column, const QString& caption, int row, int col);
    QLineEdit* addHidden(const QString& column);
    QComboBox* addCombo(const QString& column, const QString& caption, int row, int col, bool editable);
    void fillValueList(QComboBox* combo, int list);
    void saveValueList(QComboBox* combo, int list);
    void setLunarNames(QLineEdit* date, QCheckBox* flag, const QString& column);
    void showPhoto(const QByteArray& bytes, const char* format);
    void browsePhoto();
    void takePhoto();
    void issueCard();
    void enrolFingerprint();
    QString customSql(const QString& code) const;

    int m_mode;
    common::DataSet* m_list;
    std::unique_ptr<common::DataSet> m_own;  // the member shown in view mode
    QString m_oldCode;
    bool m_loaded = false;
    bool m_zwAtOpen = false;
    bool m_nationTyped = false;
    bool m_zhjTyped = false;
    bool m_photoChosen = false;
    QByteArray m_photoBytes;
    QString m_photoExt;
    QString m_addedCode;

    QGroupBox* m_form;
    QLineEdit* m_bh;
    QLineEdit* m_mch;
    QComboBox* m_sex;
    QComboBox* m_nation;
    QLineEdit* m_birth;
    QCheckBox* m_birthflag;
    QLineEdit* m_jnrq;
    QCheckBox* m_jnrqflag;
    QComboBox* m_zhj;
    QLineEdit* m_zjm;
    QLineEdit* m_gsbh;
    QLineEdit* m_rq;
    QCheckBox* m_zwflag;
    QLabel* m_photo;
    QPushButton* m_browse;
    QPushButton* m_shoot;
    QTableWidget* m_custom;
    QPushButton* m_saveButton;
    QPushButton* m_cancelButton;
    QPushButton* m_cardButton;
    QPushButton* m_fingerButton;
    QLabel* m_note;
};

}  // namespace client
