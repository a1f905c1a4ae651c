#include "host/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace olventra::host {

ProgressBar::ProgressBar(std::int64_t total, bool wanted)
    : total_(total), shown_(wanted && total > 0 && isatty(STDERR_FILENO) == 1)
{}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(std::int64_t done)
{
    if (!shown_)
        return;
    const int percent = static_cast<int>(100 * std::min(done, total_) / total_);
    if (percent == lastPercent_)
        return;
    lastPercent_ = percent;
    constexpr int width = 40;
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\rrendering [%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::finish()
{
    if (!shown_)
        return;
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
    shown_ = false;
}

} // namespace olventra::host
