#pragma once

#include <QDialog>
#include <QList>

class QTableWidget;

namespace client {

// The field settings "字段设置" of a list window: which columns of T_xs_zd the list shows, their
// widths and their order.
class Tzdshzhfrm : public QDialog {
    Q_OBJECT
public:
    // `listTable`: the list's table ("s_hy_ren" for the member list).
    Tzdshzhfrm(const QString& listTable, QWidget* parent = nullptr);

    QTableWidget* grid() const { return m_grid; }
    enum Column { Mch, Kd, Bs, Xsid };

    // Loads the list's rows (on showing).
    void load();
    void setAllShown(bool shown);
    // "确  定[&Y]": at least four shown, then every row written back in one command.
    void confirm();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_table;
    QTableWidget* m_grid;
    QList<qint64> m_ids;
    bool m_loaded = false;
};

}  // namespace client
