#pragma once
// device::XdgUrlOpener: the desktop opener. Starts `xdg-open URL` (found on PATH) with
// posix_spawnp and an argument vector — never through a shell — and does not wait for it;
// finished children are reaped on later calls and at destruction. Open fails (logged)
// when xdg-open cannot be started; what the handler then does is not observed.
#include <sys/types.h>
#include <vector>

#include "platform/device/UrlOpener.h"

namespace device {

class XdgUrlOpener final : public UrlOpener {
public:
    // _program: the handler to start, "xdg-open" unless a tool wants another.
    explicit XdgUrlOpener(std::string _program = "xdg-open");
    ~XdgUrlOpener() override;

protected:
    bool Launch(const std::string& _url) override;

private:
    void ReapFinished();
    std::string program;
    std::vector<pid_t> children;
};

} // namespace device
