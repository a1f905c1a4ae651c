#pragma once

#include <cstdint>

namespace olventra::host {

// A one-line progress bar on stderr, shown only when stderr is a terminal and the work is long
// enough to be worth watching. Redraws only when the percentage changes; clears itself at the end.
class ProgressBar
{
public:
    ProgressBar(std::int64_t total, bool wanted);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(std::int64_t done);
    void finish();

private:
    std::int64_t total_;
    bool shown_;
    int lastPercent_ = -1;
};

} // namespace olventra::host
