/*
 * Drives a reader through Linux SCSI generic requests. Open wraps a device node, Execute turns one
 * Exchange into an SG_IO request and reports the bytes moved, and RemovableDisks lists candidate
 * nodes for the finder.
 */
#include "sgiotransport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <fstream>

namespace fpreader {

std::unique_ptr<SgIoTransport> SgIoTransport::Open(const std::string& devicePath)
{
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<SgIoTransport>(new SgIoTransport(fd));
}

SgIoTransport::~SgIoTransport()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool SgIoTransport::Execute(const Exchange& exchange, std::uint32_t& transferred)
{
    transferred = 0;
    // The block is copied because the request holds a non-const pointer to the command bytes.
    CommandBlock block = exchange.block;
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = static_cast<unsigned char>(block.size());
    io.cmdp = block.data();
    // No sense buffer is given, so sense data is not collected.
    io.mx_sb_len = 0;
    io.sbp = nullptr;
    io.dxfer_len = exchange.length;
    io.dxferp = exchange.data;
    if (exchange.length == 0)
        io.dxfer_direction = SG_DXFER_NONE;
    else
        io.dxfer_direction = exchange.direction == Direction::kIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    // SG_IO takes its time-out in milliseconds.
    io.timeout = exchange.timeoutSeconds * 1000;
    if (::ioctl(m_fd, SG_IO, &io) < 0) return false;
    // A time-out or a transport failure of the host counts as a refused request.
    if (io.host_status != 0 || (io.driver_status & 0x0F) != 0) return false;
    // resid is the count not transferred, and a negative value is clamped to 0. For example,
    // asking 0x4800 with resid 0x800 reports 0x4000, a short read that ReadWithStatus retries.
    transferred = exchange.length - std::uint32_t(std::max(0, io.resid));
    return true;
}

std::vector<std::string> RemovableDisks()
{
    std::vector<std::string> disks;
    DIR* dir = ::opendir("/sys/block");
    if (dir == nullptr) return disks;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Skips "." and ".." and any hidden entries.
        if (name.empty() || name[0] == '.') continue;
        std::ifstream removable("/sys/block/" + name + "/removable");
        int flag = 0;
        // An unreadable or non-1 flag leaves the disk out.
        if (removable >> flag && flag == 1) disks.push_back("/dev/" + name);
    }
    ::closedir(dir);
    // Sorting gives a fixed probe order, since readdir order is unspecified.
    std::sort(disks.begin(), disks.end());
    return disks;
}

}  // namespace fpreader
