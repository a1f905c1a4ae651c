#pragma once

#include "platform/file_chooser.h"

#include <string>
#include <utility>
#include <vector>

namespace olventra::testing {

// A file chooser whose user is the test: it records what was asked and answers when told, as a
// platform's run loop would deliver the answer of a real one.
class FakeFileChooser final : public platform::FileChooser
{
public:
    std::vector<platform::ChooserRequest> requests;
    bool opens = true; // false: no chooser can be opened
    int cancels = 0;   // choosers cancelled while open

    bool start(const platform::ChooserRequest& request, Completion done) override
    {
        if (running() || !opens)
            return false;
        requests.push_back(request);
        done_ = std::move(done);
        return true;
    }
    bool running() const override { return static_cast<bool>(done_); }
    void cancel() override
    {
        if (done_)
            ++cancels;
        done_ = nullptr;
    }

    // The user answers the open chooser.
    void answer(platform::ChooserResult result, std::string path = {})
    {
        if (const Completion done = std::exchange(done_, nullptr))
            done({result, std::move(path)});
    }

private:
    Completion done_;
};

} // namespace olventra::testing
