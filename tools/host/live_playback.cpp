#include "host/live_playback.h"

#include "host/render_extension.h"
#include "host/renderer.h"
#include "host/tool_error.h"

#include <unistd.h>

#include <chrono>
#include <string>

namespace olventra::host {

namespace {

using Clock = std::chrono::steady_clock;

// Paces the renderer to real time while a LivePlayback runs; claims no command-line options.
class RealTimePacing final : public RenderExtension
{
public:
    void describeOptions(std::ostream&) const override {}
    bool parseOption(const std::vector<std::string>&, std::size_t&) override { return false; }
    bool enabled() const override { return active.load(std::memory_order_acquire); }

    void prepare(RenderContext& context) override
    {
        context.processMode = Steinberg::Vst::kRealtime;
        sampleRate_ = context.sampleRate;
        origin_ = Clock::now();
    }

    void afterBlock(RenderContext&, const Steinberg::Vst::ProcessData& data, std::int64_t firstFrame) override
    {
        playing.store(true, std::memory_order_release);
        if (stopRequested.load(std::memory_order_acquire))
            throw ToolError("playback stopped");
        const double due = static_cast<double>(firstFrame + data.numSamples) / sampleRate_;
        const auto until = origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due));
        // Sleep in short steps so that a stop request is answered quickly.
        while (Clock::now() < until && !stopRequested.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
    }

    std::atomic<bool> active{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> playing{false};

private:
    double sampleRate_ = 48000.0;
    Clock::time_point origin_{};
};

RealTimePacing pacing;
const RenderExtensionRegistration registration{pacing};

} // namespace

LivePlayback::LivePlayback(hosting::PluginInstance& plugin, const std::filesystem::path& file,
                           std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialValues)
    : plugin_(plugin), input_(file), initialValues_(std::move(initialValues))
{}

LivePlayback::~LivePlayback()
{
    try {
        stop();
    } catch (...) {
    }
}

double LivePlayback::seconds() const
{
    return static_cast<double>(input_.frames()) / static_cast<double>(input_.sampleRate());
}

bool LivePlayback::playing() const
{
    return pacing.playing.load(std::memory_order_acquire) || finished();
}

void LivePlayback::start()
{
    if (audio_.joinable())
        return;
    pacing.stopRequested = false;
    pacing.playing = false;
    pacing.active = true;
    plugin_.handler().forwardEdits(&edits_);
    auto play = [this] {
        try {
            // The rendered audio is not kept: the writer's temporary file is never committed, and
            // the writer removes it.
            const std::filesystem::path unused =
                std::filesystem::temp_directory_path() / ("olventra-play-" + std::to_string(::getpid()) + ".wav");
            AudioFileWriter output(unused, input_.info());
            RenderJob job{plugin_, input_, nullptr, output,       initialValues_, {},
                          512,     false,  false,   std::nullopt, &edits_};
            job.outputs = &outputs_;
            render(job);
        } catch (...) {
            if (!pacing.stopRequested.load())
                failure_ = std::current_exception();
        }
        // Nothing reads the queue any more: the controller's own values are all there is now.
        plugin_.handler().forwardEdits(nullptr);
        finished_.store(true, std::memory_order_release);
    };
    try {
        audio_ = std::thread(play);
    } catch (...) {
        plugin_.handler().forwardEdits(nullptr);
        throw;
    }
}

void LivePlayback::deliverOutputs(Steinberg::Vst::IEditController& controller)
{
    hosting::ParameterEditQueue::Edit edit;
    while (outputs_.pop(edit))
        controller.setParamNormalized(edit.id, edit.value);
}

void LivePlayback::stop()
{
    if (audio_.joinable()) {
        pacing.stopRequested = true;
        audio_.join();
        pacing.active = false;
    }
    if (failure_) {
        auto failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

} // namespace olventra::host
