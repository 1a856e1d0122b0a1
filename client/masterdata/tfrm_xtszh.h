#pragma once

#include <QDialog>
#include <QList>

#include <utility>

#include "client/masterdata/settingsrules.h"

class QCheckBox;
class QTabWidget;

namespace client {

class CatalogueListPage;
class GridEditPage;
class ReceiptLayout;
class StaffGroup;

// The system settings window ("系统参数设置"): business parameters, receipt layout, local
// settings of this computer and the SMS settings, on pages shown by the operator's
// permissions. Each page writes only through its own save; a refused save writes nothing.
class TFrm_xtszh : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_xtszh(QWidget* parent = nullptr);

    QTabWidget* pages() const { return m_pages; }
    bool pageShown(int index) const;
    ReceiptLayout* receiptLayout() const { return m_receipt; }
    StaffGroup* staffGroup() const { return m_staff; }

    // Hides pages by permission, reads the local settings and every parameter. Abandons when
    // the server fails.
    void load();

    // The saves of the pages ("保存(F2)", "确定"...); each abandons on a refusal.
    void saveCardPage();
    void saveReceiptPage();
    void saveOtherPage();
    void savePhotoNames();
    void markLocalBranch();
    void testSms();
    void saveSmsServer();
    void saveReminders();
    void saveBirthMemo();
    void saveAnniversaryMemo();
    // The SMS service's notifications: the login state (a successful login marks the service as
    // in use on this computer), a submitted message, a reply.
    void smsLoginState(int state, int error, const QString& errorText);
    void smsSubmitted(int error, const QString& errorText, qint64 sequence, quint64 messageId);
    void smsReply(const QString& sender, const QString& text, const QString& extension);

    // The page values as the checks see them.
    CardPage cardPage() const;
    ReceiptPage receiptPage() const;
    OtherPage otherPage() const;

    // Where the birthday and anniversary message texts are kept.
    static QString memoPath(const QString& fileName);

protected:
    // F2 and F3: the action of the current page (none on pages without one).
    void pageKey(int key);

private:
    QWidget* buildCardPage();
    QWidget* buildReceiptPage();
    QWidget* buildCustomPage();
    QWidget* buildOtherPage();
    QWidget* buildSmsPage();
    // A catalogue edited in its grid, in a group on page `page`, read whenever it becomes current.
    QWidget* gridGroup(const QString& caption, QWidget* holder, GridEditPage* grid, int page);
    QWidget* catalogueGroup(const QString& caption, CatalogueListPage* list, int page);
    void applyPermissions();
    void loadParams();
    void loadLocalBranch();
    void onPageChanged(int index);
    [[noreturn]] void refuse(const Refusal& refusal);
    QCheckBox* flagBox(int sn) const;
    QCheckBox* box(const char* name) const;
    QString text(const char* name) const;

    QTabWidget* m_pages;
    ReceiptLayout* m_receipt = nullptr;
    StaffGroup* m_staff = nullptr;
    QString m_storedCardPassword;
    QList<std::pair<int, CatalogueListPage*>> m_catalogues;  // page index, list
    QList<std::pair<int, GridEditPage*>> m_grids;           // page index, grid-edited list
};

}  // namespace client
