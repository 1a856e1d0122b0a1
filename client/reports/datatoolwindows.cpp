/*
 * Registers the data-tool windows by name with the window registry, each as a factory that builds
 * its window under the given parent.
 */
#include "client/reports/datatoolwindows.h"

#include <QDialog>

#include "client/cards/tform_card_gl.h"
#include "client/core/windowregistry.h"
#include "client/members/tform_hyxx.h"
#include "client/reports/tform_back.h"
#include "client/reports/tform_data_gl.h"
#include "client/reports/tform_dr_data.h"
#include "client/reports/tfrm_downloads.h"

namespace client {

void RegisterDataToolWindows()
{
    RegisterWindow(QStringLiteral("数据管理"), [](QWidget* parent) { return new TForm_data_gl(parent); });
    // Upload and download share Tfrm_downloads and differ only in the mode passed.
    RegisterWindow(QStringLiteral("上传文件"),
                   [](QWidget* parent) { return new Tfrm_downloads(Tfrm_downloads::Mode::Upload, parent); });
    RegisterWindow(QStringLiteral("下载文件"),
                   [](QWidget* parent) { return new Tfrm_downloads(Tfrm_downloads::Mode::Download, parent); });
    RegisterWindow(QString::fromUtf8(windownames::kBackup), [](QWidget* parent) { return new TForm_back(parent); });
    // The imports take the field order from the list window that opens them.
    RegisterWindow(QString::fromUtf8(windownames::kCardImport), [](QWidget* parent) {
        // qobject_cast gives null when the parent is not the card list window, and ImportFields
        // then receives nullptr; the import goes into s_card.
        const auto* list = qobject_cast<TForm_card_gl*>(parent);
        return new TForm_dr_data(QStringLiteral("s_card"), ImportFields(list ? list->grid() : nullptr), parent);
    });
    RegisterWindow(QString::fromUtf8(windownames::kMemberImport), [](QWidget* parent) {
        // Same for the member list, with the s_hy_ren table.
        const auto* list = qobject_cast<TForm_hyxx*>(parent);
        return new TForm_dr_data(QStringLiteral("s_hy_ren"), ImportFields(list ? list->grid() : nullptr), parent);
    });
}

}  // namespace client
