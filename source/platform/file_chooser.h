#pragma once

#include <functional>
#include <string>
#include <vector>

namespace olventra::platform {

enum class ChooserMode { openFile, saveFile };

// One entry of the chooser's file type list: what the user reads and the pattern it matches.
struct ChooserFilter {
    std::string label;   // "OLVENTRA preset (*.opreset)"
    std::string pattern; // "*.opreset"
};

struct ChooserRequest {
    ChooserMode mode = ChooserMode::openFile;
    std::string title;
    std::vector<ChooserFilter> filters;
};

// How a chooser ended: a path, a plain cancel, or a chooser that failed (could not open, or gave
// an answer that is no path).
enum class ChooserResult { chosen, cancelled, failed };

struct ChooserAnswer {
    ChooserResult result = ChooserResult::cancelled;
    std::string path; // only when chosen; UTF-8
};

// The desktop's file chooser, asked without waiting: the host's UI thread never runs a modal
// loop for it. Each platform's view supplies one and serves its answers from the host's run loop
// and its own timer. One chooser at a time.
class FileChooser
{
public:
    using Completion = std::function<void(const ChooserAnswer&)>;

    virtual ~FileChooser() = default;

    // Opens a chooser. `done` is called exactly once, later, from the platform's run loop or
    // timer (never from inside start), unless cancel() comes first. False when a chooser is
    // already open or none could be opened; `done` is then never called.
    virtual bool start(const ChooserRequest& request, Completion done) = 0;

    // A chooser is open and its answer still due.
    virtual bool running() const = 0;

    // Ends an open chooser and drops its answer: `done` is not called. Nothing when none is open.
    virtual void cancel() = 0;
};

} // namespace olventra::platform
