#pragma once

namespace client {

// Registers the data tools: "数据管理", "上传文件", "下载文件", the backup window and the
// imports of the member list and the card register.
void RegisterDataToolWindows();

}  // namespace client
